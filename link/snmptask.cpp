/*
 * Runs one card request as a pool job: run() hands the stored request to TaskRun, which builds the
 * [device name, kind] attribute, calls the synchronous postRequest and emits finished with the
 * outcome. postRequest gives each call its own network manager, event loop, single-shot wait timer
 * and live-check timer. It re-reads the caller's live device list under its read lock before each
 * post, every kLiveCheckMs while waiting and after each wait, so a device dropped from that list
 * ends the job with the kind 255 outcome. A process-wide atomic counts jobs between construction
 * and destruction.
 */
#include "link/snmptask.h"

#include "link/cardrequest.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QTimer>

#include <atomic>

namespace {

// Atomic because the constructor and destructor may run in different threads: an auto-deleting job
// is destroyed by the pool after run() returns.
std::atomic<int> g_aliveTasks{0};

// The device name and kind of a request attribute; a kind that is no
// decimal number reads as 0.
void readAttribute(const QStringList& attribute, QString& deviceName, int& kind)
{
    deviceName = attribute.value(0);
    bool numeric = false;
    // Example: ["dev", "3"] gives kind 3, while ["dev", "x"] or a list without a second entry
    // gives kind 0.
    const int value = attribute.value(1).toInt(&numeric, 10);
    kind = numeric ? value : 0;
}

} // namespace

const QString SnmpTask::kConnectionError = QStringLiteral("Connection Error");

SnmpTask::SnmpTask(QObject* parent, QReadWriteLock* lock, QStringList* liveDevices)
    : QObject(parent)
    , m_liveDevicesLock(lock)
    , m_liveDevices(liveDevices)
{
    // Once run() returns the pool deletes the job, so no pointer to it may be kept after it is
    // started.
    setAutoDelete(true);
    ++g_aliveTasks;
}

SnmpTask::~SnmpTask()
{
    --g_aliveTasks;
}

int SnmpTask::aliveCount()
{
    return g_aliveTasks.load();
}

void SnmpTask::setTask(const ModbusProtocal::ModbTaskStruct& task, int languageId)
{
    m_url = task.url;
    m_deviceName = task.deviceName;
    m_kind = task.funcCode;
    m_params = task.params;
    m_token = task.token;
    m_languageId = languageId;
}

bool SnmpTask::isDeviceListed() const
{
    // A missing lock or list counts as not listed, which sends every post to the kind 255 outcome.
    if (!m_liveDevicesLock || !m_liveDevices)
        return false;
    QReadLocker locker(m_liveDevicesLock);
    // An exact, case-sensitive match of the whole name.
    return m_liveDevices->contains(m_deviceName, Qt::CaseSensitive);
}

void SnmpTask::run()
{
    // Passes the stored members, so run() and a direct TaskRun call with its own arguments take
    // the same path.
    TaskRun(m_url, m_deviceName, m_kind, m_params);
}

void SnmpTask::TaskRun(QString url, QString deviceName, int kind, QMap<QString, QString> params)
{
    // The kind travels as decimal text on the request's User attribute; readAttribute turns it
    // back into an int.
    const QStringList attribute{deviceName, QString::number(kind)};
    QString body;
    QString answeredName;
    int answeredKind = 0;
    // waitMs 0 selects kDefaultWaitMs per attempt.
    const bool ok = postRequest(url, attribute, params, body, answeredName, answeredKind, 0);
    emit finished(body, ok, answeredName, answeredKind);
}

void SnmpTask::leftLiveList(QString& body, QString& deviceName, int& kind) const
{
    body.clear();
    deviceName = m_deviceName;
    // The empty body tells this outcome apart from kConnectionError, and 255 marks it for the
    // receiver.
    kind = kLeftLiveList;
}

bool SnmpTask::postRequest(const QString& url, const QStringList& attribute, const QMap<QString, QString>& params,
                           QString& body, QString& deviceName, int& kind, int waitMs)
{
    // The live list is checked before the URL, so a dropped device reports 255 even when its URL
    // is refused.
    if (!isDeviceListed()) {
        leftLiveList(body, deviceName, kind);
        return false;
    }
    // An invalid QUrl from checkedUrl means the URL was refused; the log line strips user info so
    // credentials in the URL are not printed.
    const QUrl target = CardRequest::checkedUrl(url);
    if (!target.isValid()) {
        qWarning().noquote() << QStringLiteral("---> background card request of kind %1 for %2 not sent: \"%3\" is not a card URL")
                                    .arg(attribute.value(1), attribute.value(0),
                                         QUrl(url).toString(QUrl::RemoveUserInfo));
        body = kConnectionError;
        readAttribute(attribute, deviceName, kind);
        return false;
    }

    QNetworkRequest request;
    // The attribute rides on the request so the answer's device name and kind can be read back
    // through routeOf(reply->request()).
    request.setAttribute(QNetworkRequest::User, attribute);
    CardRequest::setHeaders(request, target, m_token, m_languageId, CardRequest::TokenHeader::Always);
    const QByteArray form = CardRequest::formBody(params);
    // Example: waitMs 500 gives 500 ms per post, and 0 or a negative value gives 2000 ms.
    const int wait = waitMs > 0 ? waitMs : kDefaultWaitMs;

    // All of these live in this (pool) thread and end with the call.
    QNetworkAccessManager manager;
    // the card's session cookie must not replace the envelope's "Cookie"
    manager.setCookieJar(new CardRequest::NoCookieJar(&manager));
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // A timeout only quits the loop; the while condition then sees the timer inactive and the
    // attempt counts as run out.
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer liveCheck;
    liveCheck.setInterval(kLiveCheckMs);
    // Removal from the live list raises no signal, so it is polled while the loop waits.
    QObject::connect(&liveCheck, &QTimer::timeout, &loop, [this, &loop] {
        if (!isDeviceListed())
            loop.quit();
    });
    // An earlier post is no longer awaited: it is cut off, so neither its
    // late answer nor its end can be taken for the current one.
    // (A reply that reported an error may not have finished yet; it is not
    // aborted a second time, only released.)
    auto drop = [&loop](QNetworkReply* reply) {
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        if (reply->error() == QNetworkReply::NoError)
            reply->abort();
        delete reply;
    };

    // Only an attempt whose wait ran out reaches the next iteration; every other outcome returns
    // from inside the loop.
    for (int attemptsLeft = kPosts; attemptsLeft > 0; --attemptsLeft) {
        // Started before the live check and the post, so the wait covers the whole attempt; on
        // later attempts start() restarts it.
        timer.start(wait);
        if (!isDeviceListed()) {
            leftLiveList(body, deviceName, kind);
            return false;
        }
        QNetworkReply* reply = manager.post(request, form);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::errorOccurred, &loop, &QEventLoop::quit);
        liveCheck.start();
        // The condition, not the quit, decides when waiting ends, so a quit that settles nothing
        // simply re-enters the loop.
        while (!reply->isFinished() && reply->error() == QNetworkReply::NoError && timer.isActive() &&
               isDeviceListed())
            loop.exec();
        liveCheck.stop();

        // This check runs first, so a device dropped during the wait wins over an answer or error
        // that arrived at the same moment.
        if (!isDeviceListed()) {
            drop(reply);
            leftLiveList(body, deviceName, kind);
            return false;
        }
        // The error is tested before isFinished because a failed reply may also report finished; a
        // network error is not retried.
        if (reply->error() != QNetworkReply::NoError) {
            timer.stop();
            qDebug().noquote() << CardRequest::networkErrorText(reply->error(), QStringLiteral("未知错误:"));
            readAttribute(CardRequest::routeOf(reply->request()), deviceName, kind);
            body = kConnectionError;
            drop(reply);
            return false;
        }
        if (reply->isFinished()) {
            timer.stop();
            readAttribute(CardRequest::routeOf(reply->request()), deviceName, kind);
            // Read before drop deletes the reply.
            body = CardRequest::answerText(reply->readAll());
            drop(reply);
            return true;
        }
        // the wait ran out
        body = kConnectionError;
        readAttribute(attribute, deviceName, kind);
        drop(reply);
    }
    return false;
}
