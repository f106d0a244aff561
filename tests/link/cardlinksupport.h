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

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// MD5 of the card's login text "Xbe8153_" (md5sum).
inline const QString kCardLoginDigest = QStringLiteral("cca1b7f5123e241bf2cd28b35ade7a10");
inline const QString kCardId = QStringLiteral("QX2401A00123");
inline const QString kCardVersion = QStringLiteral("V2.1.08");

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
        return true;
    }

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

    // Arrival times of the logged requests, in milliseconds.
    QList<double> arrivalTimes() const
    {
        QList<double> times;
        for (const QJsonObject& r : m_sim.requests())
            times << r.value(QStringLiteral("t")).toDouble() * 1000.0;
        return times;
    }

    // Arrival times carry the scheduling of the link's network thread and of
    // the simulator: on a busy machine two requests arrive up to this much
    // closer together than they were posted.
    static constexpr double kArrivalJitterMs = 150.0;

    // Whether the logged requests from the `first` one on were posted at
    // least `gapMs` apart, as far as their arrivals tell: each gap, and the
    // span of them all, no more than the jitter short. `gaps` gets the gaps
    // for a failure message.
    bool arrivalsApart(double gapMs, QString* gaps, int first = 0) const
    {
        const QList<double> times = arrivalTimes().mid(first);
        bool apart = true;
        gaps->clear();
        for (int i = 1; i < times.size(); ++i) {
            const double gap = times.at(i) - times.at(i - 1);
            *gaps += QStringLiteral(" %1").arg(gap, 0, 'f', 1);
            apart = apart && gap >= gapMs - kArrivalJitterMs;
        }
        *gaps = QStringLiteral("gaps (ms):") + *gaps;
        return apart &&
               (times.size() < 2 || times.last() - times.first() >= (times.size() - 1) * gapMs - kArrivalJitterMs);
    }

private:
    QTemporaryDir m_dir;
    CardSim m_sim;
    PromptRecorder m_prompts;
    std::unique_ptr<SNMPConn> m_link;
};
