/*
 * Runs the card edition's background rounds: the timer calls slotSNMPPollDevInfo every kRoundMs,
 * which takes the device list from the source and hands it to round. round refreshes the shared
 * live list, asks the book which devices may get a job, builds each job's request and starts an
 * SnmpTask on the private pool. Each job reports through postResult, queued onto the GUI thread,
 * where the book turns the outcome into a verdict that decides between decoding, giving the device
 * up, or nothing. stop() makes later results ignored and clears the running marks, because dropped
 * jobs never report.
 */
#include "link/cardbackgroundpoller.h"

#include "app/appcontext.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "decode/snmpdataparser.h"
#include "link/imodbustaskmgr.h"
#include "link/snmptask.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"

#include <QDebug>
#include <QTimer>

CardBackgroundPoller::CardBackgroundPoller(QObject* parent)
    : QObject(parent)
    , m_builder(new IModbusTaskMgr(this))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kRoundMs);
    connect(m_timer, &QTimer::timeout, this, &CardBackgroundPoller::slotSNMPPollDevInfo);
}

CardBackgroundPoller::~CardBackgroundPoller()
{
    // Stopping here drains the pool while the live list its jobs hold is still alive.
    stop();
}

void CardBackgroundPoller::setDeviceSource(DeviceSource source)
{
    m_source = std::move(source);
}

void CardBackgroundPoller::start()
{
    m_stopped = false;
    m_timer->start();
}

void CardBackgroundPoller::stop()
{
    // Set first, so results already queued towards postResult are dropped.
    m_stopped = true;
    m_timer->stop();
    // Emptying the live list before clearing the pool makes the running jobs see their device gone
    // and end, so waitForDone does not wait on whole requests.
    m_live.clear();
    m_pool.clear();
    m_pool.waitForDone();
    // jobs dropped from the queue never report
    m_book.clearRunning();
}

bool CardBackgroundPoller::isActive() const
{
    return m_timer->isActive();
}

void CardBackgroundPoller::slotSNMPPollDevInfo()
{
    // Without a source the timer ticks do nothing.
    if (m_source)
        round(m_source());
}

void CardBackgroundPoller::round(const QList<CardPollDevice>& devices)
{
    // A round clears the stop mark, so the results of jobs it starts are acted on even when it is
    // called directly after stop().
    m_stopped = false;
    QStringList live;
    for (const CardPollDevice& device : devices) {
        if (device.connState == DeviceConnState::Conn)
            live << device.name;
    }
    // Replaced before any job of this round starts, so every new job sees the current set of
    // connected devices.
    m_live.replace(live);

    const int language = getLanguageId();
    bool first = true;
    bool started = false;
    for (const CardPollDevice& device : devices) {
        // Polled devices are skipped here.
        if (device.connState != DeviceConnState::Conn || device.polled)
            continue;
        // admit still runs for every later device even once the first start was refused, so a
        // device seen for the first time gets its state this round.
        if (m_book.admit(device.name) != CardPollBook::Admission::Ready)
            continue;
        if (!first && !started)
            continue; // the round's first job found no free thread

        EXmlParser::DeviceProfile profile;
        // With no profile the kind is 0, so such a device walks through kind 0's requests.
        const int cardKind = AppContext::instance().getDeviceProfile(device.name, profile) ? profile.cardInfo.cardKind : 0;
        m_builder->setDeviceName(device.name);
        m_builder->setHostAddress(device.ipAddress);
        const IModbusTaskMgr::Task request =
            CardPollBook::request(*m_builder, cardKind, m_book.jobState(device.name).counter);
        // jobEnded advances the counter, so the next round asks for the following step instead of
        // retrying the refused one (counter 3 refused gives counter 4).
        if (!request) {
            // refused by the builder (logged there): go on with the next one
            m_book.jobEnded(device.name);
            continue;
        }

        auto* job = new SnmpTask(nullptr, m_live.lock(), m_live.list());
        job->setTask(*request, language);
        // Queued, so postResult runs in the GUI thread that owns the book and the decoder.
        connect(job, &SnmpTask::finished, this, &CardBackgroundPoller::postResult, Qt::QueuedConnection);
        if (first) {
            first = false;
            // A refused first job is freed and never marked running; started stays false, so the
            // rest of the round is skipped.
            if (!m_pool.tryStart(job)) {
                delete job;
                continue;
            }
            started = true;
        } else {
            m_pool.start(job);
        }
        // The mark is set after the start; postResult is queued to this thread, so it cannot run
        // before this line.
        m_book.jobStarted(device.name);
    }
}

void CardBackgroundPoller::postResult(QString body, bool ok, QString deviceName, int kind)
{
    if (m_stopped)
        return;
    // The running mark is cleared and the counter advanced whatever the outcome.
    m_book.jobEnded(deviceName);
    QString parseError;
    const CardPollBook::Verdict verdict = m_book.record(deviceName, ok, kind, body, &parseError);
    if (!parseError.isEmpty())
        qWarning().noquote() << QStringLiteral("--->JSON parse error:") + parseError;
    switch (verdict) {
    case CardPollBook::Verdict::Decode:
        // Without a decoder the answer is dropped.
        if (SnmpDataParser* parser = AppContext::instance().snmpDataParser())
            parser->dispatchReply(deviceName, static_cast<quint8>(kind), body);
        break;
    case CardPollBook::Verdict::GiveUp:
        emit deviceGivenUp(deviceName);
        if (SnmpDataParser* parser = AppContext::instance().snmpDataParser())
            parser->publishDeviceCleared(deviceName);
        showPromptBox(communicationFailedText(deviceName));
        break;
    case CardPollBook::Verdict::NotJson:
    case CardPollBook::Verdict::Failed:
    case CardPollBook::Verdict::NotCounted:
        break;
    }
}
