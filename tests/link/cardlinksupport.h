#pragma once

// What the card link tests share: a card simulator on loopback that the
// program's card URLs reach, a card link of the test's own, devices in the
// device map, the user's boxes recorded, and requests built for a device.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/settingsfiles.h"
#include "link/imodbustaskmgr.h"
#include "link/snmpconn.h"

#include "cardsimsupport.h"

#include <QChildEvent>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// MD5 of the card's login text "Xbe8153_" (md5sum).
inline const QString kCardLoginDigest = QStringLiteral("cca1b7f5123e241bf2cd28b35ade7a10");
inline const QString kCardId = QStringLiteral("QX2401A00123");
inline const QString kCardVersion = QStringLiteral("V2.1.08");

// The moments a card link posts, taken in the link's own thread as each
// post is made (a simulator's arrival times would also carry the
// simulator's and the network thread's scheduling). Every post makes a
// reply object, a child of the link's network access manager, which the
// link makes at its first post as a child of its own; a child of the
// manager counts once it is built and seen to be a reply.
class PostWatch : public QObject
{
public:
    explicit PostWatch(QObject* link) : m_link(link)
    {
        m_clock.start();
        link->installEventFilter(this);
    }
    QList<double> times() const { return m_times; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ChildAdded)
            return false;
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (watched == m_link) {
            child->installEventFilter(this); // the manager, being built
            return false;
        }
        const double at = m_clock.nsecsElapsed() / 1e6;
        const QPointer<QObject> made(child);
        QMetaObject::invokeMethod(
            this,
            [this, made, at] {
                if (qobject_cast<QNetworkReply*>(made.data()))
                    m_times << at;
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QObject* m_link;
    QElapsedTimer m_clock;
    QList<double> m_times;
};

class CardLinkFixture
{
public:
    // Starts the simulator with the options, points the program's defaults
    // at its port, sets the UI language and builds a fresh link.
    bool start(const QStringList& options = {}, int language = 0)
    {
        if (!m_dir.isValid() || !m_sim.start(m_dir.path(), options) || !m_sim.useAsProgramDefaults())
            return false;
        initQtConfigIni(m_dir.path());
        setLanguageId(language);
        if (getLanguageId() != language)
            return false;
        m_link = std::make_unique<SNMPConn>();
        m_posts = std::make_unique<PostWatch>(m_link.get());
        QObject::connect(m_link.get(), &IModbusConnMode::sigSurveyDeviceTimeout, m_link.get(),
                         [this] { m_atLoss << linkShape(*m_link); });
        return true;
    }

    // What a link is like at a moment: its state, failure count and queued
    // requests, e.g. "idle, failure count 0, 0 queued".
    static QString linkShape(SNMPConn& link)
    {
        static const char* const states[] = {"idle", "taken", "waiting"};
        const int state = link.state();
        return QStringLiteral("%1, failure count %2, %3 queued")
            .arg(QString::fromLatin1(state >= 0 && state <= 2 ? states[state] : "?"))
            .arg(link.failureCount())
            .arg(link.periodicTaskCount() + link.realTimeTaskCount());
    }
    // The link as it told of each lost card (sigSurveyDeviceTimeout).
    QStringList linkAtLoss() const { return m_atLoss; }

    CardSim& sim() { return m_sim; }
    SNMPConn& link() { return *m_link; }
    PromptRecorder& prompts() { return m_prompts; }

    // A card device in the device map with the given card values.
    static void addDevice(const QString& name, const QString& token = QString(), const QString& cardId = QString())
    {
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.runInfo.deviceName = name;
        profile.cardInfo.cardToken = token;
        profile.cardInfo.cardId = cardId;
        AppContext::instance().setDeviceProfile(name, profile);
    }
    static EXmlParser::DeviceProfile profileOf(const QString& name)
    {
        EXmlParser::DeviceProfile profile;
        AppContext::instance().getDeviceProfile(name, profile);
        return profile;
    }

    // A request of `device` built by `make` with the simulator's address.
    ModbusProtocal::ModbTaskStruct request(const QString& device,
                                           const std::function<IModbusTaskMgr::Task(const IModbusTaskMgr&)>& make)
    {
        IModbusTaskMgr builder;
        builder.setDeviceName(device);
        builder.setHostAddress(m_sim.host());
        const IModbusTaskMgr::Task task = make(builder);
        return task ? *task : ModbusProtocal::ModbTaskStruct();
    }

    // Runs the event loop until `done` holds; false after the time-out.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return done();
    }

    // The moments (ms) the link posted its requests, in the order posted.
    QList<double> postTimes() const { return m_posts ? m_posts->times() : QList<double>(); }

    // Whether the link posted its requests from the `first` one on at least
    // `gapMs` apart: each gap, and the span of them all. The moments are the
    // link's own (see PostWatch) and its timers are precise ones, so a busy
    // machine can only widen the gaps; the slack is a millisecond, for the
    // rounding of timer times. `gaps` gets the gaps for a failure message.
    bool postsApart(double gapMs, QString* gaps, int first = 0) const
    {
        const QList<double> times = postTimes().mid(first);
        const double least = gapMs - 1.0;
        bool apart = true;
        gaps->clear();
        for (int i = 1; i < times.size(); ++i) {
            const double gap = times.at(i) - times.at(i - 1);
            *gaps += QStringLiteral(" %1").arg(gap, 0, 'f', 1);
            apart = apart && gap >= least;
        }
        *gaps = QStringLiteral("gaps (ms):") + *gaps;
        return apart && (times.size() < 2 || times.last() - times.first() >= (times.size() - 1) * least);
    }

private:
    QTemporaryDir m_dir;
    CardSim m_sim;
    PromptRecorder m_prompts;
    std::unique_ptr<SNMPConn> m_link;
    std::unique_ptr<PostWatch> m_posts;
    QStringList m_atLoss;
};
