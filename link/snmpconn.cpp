#include "link/snmpconn.h"

#include "app/appcontext.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "decode/snmpdataparser.h"
#include "link/cardrequest.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using ModbusProtocal::ModbTaskStruct;

SNMPConn::SNMPConn(QObject* parent)
    : IModbusConnMode(parent)
{
    // The send tick is armed anew after each tick and after each post made
    // outside a tick, so two posts are never less than one tick apart (a
    // repeating timer keeps its schedule and fires sooner after a late tick).
    // It runs only while a request is queued or in flight.
    m_sendTimer = new QTimer(this);
    m_sendTimer->setTimerType(Qt::PreciseTimer);
    m_sendTimer->setSingleShot(true);
    m_replyTimer = new QTimer(this);
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    m_replyTimer->setSingleShot(true);
    initConnections();
}

SNMPConn::~SNMPConn() = default;

QNetworkAccessManager* SNMPConn::manager()
{
    // Made at the first post: a network access manager loads the network
    // plug-ins (and asks the desktop bus for them), which a program that
    // never reaches a card need not wait for at start.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        // The card sets its session cookie on the login answer; a stored
        // cookie would travel in place of the envelope's "Cookie" header.
        m_manager->setCookieJar(new CardRequest::NoCookieJar(m_manager));
        connect(m_manager, &QNetworkAccessManager::finished, this, &SNMPConn::slotGetSnmpData);
    }
    return m_manager;
}

void SNMPConn::initConnections()
{
    connect(m_sendTimer, &QTimer::timeout, this, &SNMPConn::slotTimeOut);
    connect(m_replyTimer, &QTimer::timeout, this, &SNMPConn::slotResTimeOut);
}

void SNMPConn::addTask(const ModbTaskStruct& task, bool periodic)
{
    (periodic ? m_periodicQueue : m_realTimeQueue).append(task);
    startSendTimer();
}

void SNMPConn::clearPeriodicTasks()
{
    m_periodicQueue.clear();
}

int SNMPConn::periodicTaskCount()
{
    return m_periodicQueue.size();
}

void SNMPConn::clearRealTimeTasks()
{
    m_realTimeQueue.clear();
}

void SNMPConn::removeDeviceTasks(const QString deviceName)
{
    if (m_state == Waiting)
        m_state = Idle;
    auto ofDevice = [&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; };
    m_periodicQueue.erase(std::remove_if(m_periodicQueue.begin(), m_periodicQueue.end(), ofDevice),
                          m_periodicQueue.end());
    m_realTimeQueue.erase(std::remove_if(m_realTimeQueue.begin(), m_realTimeQueue.end(), ofDevice),
                          m_realTimeQueue.end());
}

void SNMPConn::stopReplyTimer()
{
    if (m_replyTimer->isActive())
        m_replyTimer->stop();
}

void SNMPConn::startSendTimer()
{
    if (m_ticking)
        return;
    m_ticking = true;
    // One tick after the last post, or at once when that is past.
    const qint64 since = m_lastPost.isValid() ? m_lastPost.elapsed() : qint64(kSendTickMs);
    m_sendTimer->start(int(qBound<qint64>(0, kSendTickMs - since, kSendTickMs)));
}

void SNMPConn::stopSendTimer()
{
    m_ticking = false;
    m_sendTimer->stop();
}

bool SNMPConn::sendTimerActive() const
{
    return m_sendTimer->isActive();
}

void SNMPConn::restartReplyTimer(int ms)
{
    stopReplyTimer();
    m_replyTimer->start(ms);
}

void SNMPConn::setRequestHeaders(QNetworkRequest& request, const QString& url, const QString& token)
{
    CardRequest::setHeaders(request, QUrl(url, QUrl::TolerantMode), token, getLanguageId(),
                            CardRequest::TokenHeader::WhenPresent);
}

void SNMPConn::deliverReply(const QString& body, const QStringList& attribute)
{
    SnmpDataParser* parser = AppContext::instance().snmpDataParser();
    if (!parser)
        return;
    bool numeric = false;
    const uint kind = attribute.value(1).toUInt(&numeric, 10);
    parser->dispatchReply(attribute.value(0), static_cast<quint8>(numeric ? kind & 0xFF : 0), body);
}

bool SNMPConn::postCurrentTask()
{
    const QUrl url = CardRequest::checkedUrl(m_currentTask.url);
    if (!url.isValid()) {
        qWarning().noquote() << QStringLiteral("---> card request of kind %1 for %2 not sent: \"%3\" is not a card URL")
                                    .arg(m_currentTask.funcCode)
                                    .arg(m_currentTask.deviceName,
                                         QUrl(m_currentTask.url).toString(QUrl::RemoveUserInfo));
        return false;
    }
    QNetworkRequest request;
    CardRequest::setRoute(request, m_currentTask.deviceName, m_currentTask.funcCode);
    setRequestHeaders(request, url.toString(QUrl::FullyEncoded), m_currentTask.token);
    request.setTransferTimeout(CardRequest::isFileDownload(m_currentTask.funcCode) ? kLateDownloadMs
                                                                                    : kLateAnswerMs);
    manager()->post(request, CardRequest::formBody(m_currentTask.params));
    m_lastPost.restart();
    return true;
}

void SNMPConn::slotTimeOut()
{
    sendTick();
    if (!m_ticking)
        return;
    if (m_state == Idle && m_realTimeQueue.isEmpty() && m_periodicQueue.isEmpty())
        stopSendTimer();
    else
        m_sendTimer->start(kSendTickMs);
}

void SNMPConn::sendTick()
{
    if (m_state == Idle) {
        QList<ModbTaskStruct>& queue = m_realTimeQueue.isEmpty() ? m_periodicQueue : m_realTimeQueue;
        if (queue.isEmpty())
            return;
        m_currentTask = queue.takeFirst();
        m_state = Taken;
    }
    if (m_state == Taken) {
        if (!postCurrentTask()) {
            m_state = Idle;
            return;
        }
        m_state = Waiting;
        restartReplyTimer(kReplyWaitMs);
    }
}

void SNMPConn::slotGetSnmpData(QNetworkReply* reply)
{
    const QStringList attribute = CardRequest::routeOf(reply->request());
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray bytes = error == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->abort();
    reply->deleteLater();
    if (error != QNetworkReply::NoError) {
        // The reply time-out decides what follows.
        qDebug().noquote() << QStringLiteral("--->") + CardRequest::networkErrorText(error);
        return;
    }
    const QString body = CardRequest::answerText(bytes);
    const QString deviceName = attribute.value(0);
    QString why;
    const bool decodable = CardRequest::isDecodableAnswer(attribute.value(1).toInt(), body, &why);
    // Settled before the answer goes on: the decoder's listeners may open a
    // box, and its event loop runs this link on (ticks, time-outs, answers).
    m_state = Idle;
    bool lost = false;
    if (decodable)
        m_failureCount = 0;
    else
        lost = countUndecodableAnswer(deviceName, why);
    deliverReply(body, attribute);
    if (lost)
        announceLoss(deviceName);
}

bool SNMPConn::countUndecodableAnswer(const QString& deviceName, const QString& why)
{
    qDebug().noquote() << QStringLiteral("---> answer of %1 carries nothing to decode (%2): counted as a failure")
                              .arg(deviceName, why);
    // The same count and limit as the time-outs; the link goes on with the
    // next request rather than posting this one again, so a single request
    // the card cannot answer among good answers loses nothing.
    if (m_failureCount >= kRepostedTimeouts) {
        settleLoss();
        return true;
    }
    ++m_failureCount;
    return false;
}

void SNMPConn::slotResTimeOut()
{
    if (m_state != Waiting)
        return;
    if (CardRequest::isFileDownload(m_currentTask.funcCode)) {
        m_state = Idle;
        return;
    }
    if (m_failureCount >= kRepostedTimeouts) {
        // a copy: the link may take another task while the loss is told
        const QString deviceName = m_currentTask.deviceName;
        settleLoss();
        announceLoss(deviceName);
        return;
    }
    ++m_failureCount;
    if (!postCurrentTask()) {
        m_state = Idle;
        return;
    }
    // this post falls between two ticks: the next tick keeps its distance
    if (m_ticking)
        m_sendTimer->start(kSendTickMs);
    restartReplyTimer(kReplyWaitMs);
}

void SNMPConn::settleLoss()
{
    m_failureCount = 0;
    m_state = Idle;
    m_periodicQueue.clear();
    m_realTimeQueue.clear();
}

void SNMPConn::announceLoss(const QString& deviceName)
{
    // Nothing of the link's own state is touched from here on: each step
    // may run page code or open a box, and what the link does meanwhile
    // stands.
    emit sigSurveyDeviceTimeout(deviceName);
    if (SnmpDataParser* parser = AppContext::instance().snmpDataParser())
        parser->publishDeviceCleared(deviceName);
    showPromptBox(communicationFailedText(deviceName));
}

void SNMPConn::logRequest(const QNetworkRequest& request)
{
    qDebug().noquote() << QStringLiteral("--->request url: ") + request.url().toString();
    for (const QByteArray& name : request.rawHeaderList()) {
        qDebug().noquote() << QStringLiteral("--->Http header: ") + QString::fromLatin1(name) + QStringLiteral(": ") +
                                  CardRequest::redactedHeaderValue(name, request.rawHeader(name));
    }
}

void SNMPConn::printFormattedJson(const QString& text)
{
    QString error;
    const QString formatted = CardRequest::redactedJson(text, &error);
    if (formatted.isEmpty()) {
        qWarning().noquote() << QStringLiteral("--->JSON parse error:") + error;
        return;
    }
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    out << QStringLiteral("\n printFormattedJson: ") << formatted << Qt::endl;
}
