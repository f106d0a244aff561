#include "monitor/cardsearch.h"

#include "app/processend.h"
#include "monitor/carddiscovery.h"
#include "monitor/searchipthread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimer>

CardSearch::CardSearch(QObject* parent)
    : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kTimeLimitMs);
    connect(m_timer, &QTimer::timeout, this, &CardSearch::timeLimitReached);
    // Before any owner's own handler of the quit, which may stop the search.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CardSearch::quitting);
}

CardSearch::~CardSearch()
{
    halt(m_stopGraceMs);
    noteLeftRunning();
}

void CardSearch::setTimeLimit(int ms)
{
    m_timer->setInterval(ms);
}

void CardSearch::setGraces(int stopMs, int quitMs)
{
    m_stopGraceMs = static_cast<unsigned long>(stopMs);
    m_quitGraceMs = static_cast<unsigned long>(quitMs);
}

void CardSearch::start()
{
    if (isChecking())
        return;
    stop();
    const quint64 generation = ++m_generation;
    auto available = std::make_shared<std::atomic<bool>>(false);
    QThread* check = QThread::create([available] { available->store(CardDiscovery::serviceAvailable()); });
    check->setObjectName(QStringLiteral("dnssd check"));
    m_checkThread = check;
    // Queued: the thread emits finished itself.
    connect(check, &QThread::finished, this,
            [this, generation, available] { checkDone(generation, available->load()); });
    check->start();
}

void CardSearch::checkDone(quint64 generation, bool available)
{
    if (generation != m_generation || !m_checkThread)
        return; // joined by stop() meanwhile
    joinCheck(ULONG_MAX); // it has finished
    if (!available) {
        qDebug().noquote() << QStringLiteral("---> card search: the DNS-SD service does not answer");
        emit serviceUnavailable();
        return;
    }
    startWorker();
}

void CardSearch::startWorker()
{
    const quint64 generation = m_generation;
    m_worker = new searchIpThread;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("card search"));
    m_worker->moveToThread(m_thread);
    // The worker quits its own thread once its browse has ended there.
    connect(m_worker, &searchIpThread::RequestExit, m_thread, &QThread::quit, Qt::DirectConnection);
    connect(this, &CardSearch::SigStartThread, m_worker, &searchIpThread::SlotSearchIp, Qt::QueuedConnection);
    connect(this, &CardSearch::SigExitThread, m_worker, &searchIpThread::SlotEmitRequestExit,
            Qt::QueuedConnection);
    connect(
        m_worker, &searchIpThread::SigSnmpIpAddrInfo, this,
        [this, generation](const QString& address) {
            if (generation != m_generation || !m_worker)
                return;
            m_timer->stop();
            emit addressFound(address);
        },
        Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
    m_timer->start();
    emit SigStartThread();
}

void CardSearch::timeLimitReached()
{
    if (!isSearching())
        return;
    stop();
    emit searchFailed();
}

void CardSearch::joinCheck(unsigned long waitMs)
{
    if (!m_checkThread)
        return;
    if (m_checkThread->wait(waitMs)) {
        delete m_checkThread;
    } else {
        disconnect(m_checkThread, nullptr, this, nullptr);
        // Once its call returns, the thread object goes with the next turn
        // of an event loop, if one still runs.
        connect(m_checkThread, &QThread::finished, m_checkThread, &QObject::deleteLater);
        leaveRunning(m_checkThread, QStringLiteral("the DNS-SD check of the card search"));
    }
    m_checkThread = nullptr;
}

void CardSearch::leaveRunning(QThread* thread, const QString& what)
{
    qDebug().noquote() << QStringLiteral("---> card search: left to end by itself: ") + what;
    m_leftRunning.append(qMakePair(QPointer<QThread>(thread), what));
}

void CardSearch::noteLeftRunning()
{
    for (const auto& left : qAsConst(m_leftRunning)) {
        if (left.first && left.first->isRunning())
            ProcessEnd::noteAbandoned(left.second);
    }
    m_leftRunning.clear();
}

bool CardSearch::halt(unsigned long waitMs)
{
    m_timer->stop();
    ++m_generation;
    joinCheck(waitMs);
    if (!m_worker)
        return false;
    emit SigExitThread();
    if (m_thread->wait(waitMs)) {
        delete m_thread;
        delete m_worker;
    } else {
        // Busy in a browser call: once the call returns, the thread's event
        // loop ends, the worker goes in its own thread and the thread object
        // with the next turn of an event loop, if one still runs.
        searchIpThread* worker = m_worker;
        disconnect(worker, nullptr, this, nullptr);
        connect(m_thread, &QThread::finished, m_thread, [worker] { delete worker; }, Qt::DirectConnection);
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_thread->quit();
        leaveRunning(m_thread, QStringLiteral("the card search"));
    }
    m_thread = nullptr;
    m_worker = nullptr;
    return true;
}

void CardSearch::quitting()
{
    halt(m_quitGraceMs);
    noteLeftRunning();
}

void CardSearch::stop()
{
    if (halt(m_stopGraceMs))
        emit stopped();
}
