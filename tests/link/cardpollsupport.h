#pragma once

// What the background card job tests share: several card simulators, one
// per card on a loopback address of its own and all on the test's card
// port, a log capture that pool threads may write to, and card devices in
// the device map.

#include "app/appcontext.h"
#include "app/settingsfiles.h"
#include "link/imodbustaskmgr.h"

#include "cardlinksupport.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Card simulators on 127.0.0.2, 127.0.0.3, ... sharing one port, which the
// program's defaults name as its card port.
class CardFarm
{
public:
    // One simulator per entry of `options`; false when one does not serve.
    bool start(const QList<QStringList>& options, int language = 0)
    {
        if (!m_dir.isValid())
            return false;
        int port = 0;
        for (int i = 0; i < options.size(); ++i) {
            const QString folder = m_dir.path() + QStringLiteral("/card%1").arg(i);
            QDir().mkpath(folder);
            auto sim = std::make_unique<CardSim>();
            sim->setPort(port);
            if (!sim->start(folder, options.at(i), hostOf(i)))
                return false;
            port = sim->port();
            m_sims.push_back(std::move(sim));
        }
        if (m_sims.empty() || !m_sims.front()->useAsProgramDefaults())
            return false;
        initQtConfigIni(m_dir.path());
        setLanguageId(language); // false when it is the language already
        return getLanguageId() == language;
    }

    static QString hostOf(int i) { return QStringLiteral("127.0.0.%1").arg(i + 2); }
    CardSim& sim(int i) { return *m_sims.at(static_cast<size_t>(i)); }
    int size() const { return static_cast<int>(m_sims.size()); }
    int port() const { return m_sims.empty() ? 0 : m_sims.front()->port(); }
    QString path() const { return m_dir.path(); }

    // The request kinds the simulator received, in order.
    static QList<int> kinds(const CardSim& sim)
    {
        QList<int> list;
        for (const QJsonObject& r : sim.requests())
            list << r.value(QStringLiteral("kind")).toInt();
        return list;
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<CardSim>> m_sims;
};

// A card device in the device map with its card kind.
inline void addCardProfile(const QString& name, int cardKind, const QString& token = QString())
{
    CardLinkFixture::addDevice(name, token);
    EXmlParser::DeviceProfile profile = CardLinkFixture::profileOf(name);
    profile.cardInfo.cardKind = cardKind;
    AppContext::instance().setDeviceProfile(name, profile);
}

inline EXmlParser::DeviceProfile cardProfile(const QString& name)
{
    return CardLinkFixture::profileOf(name);
}

// A request of the device to the host, built as the background rounds do.
inline ModbusProtocal::ModbTaskStruct cardRequest(const QString& device, const QString& host,
                                                  IModbusTaskMgr::Task (IModbusTaskMgr::*make)() const)
{
    IModbusTaskMgr builder;
    builder.setDeviceName(device);
    builder.setHostAddress(host);
    const IModbusTaskMgr::Task task = (builder.*make)();
    return task ? *task : ModbusProtocal::ModbTaskStruct();
}

// Every log message of every thread while it lives.
class ThreadLogCapture
{
public:
    ThreadLogCapture()
    {
        QMutexLocker locker(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&ThreadLogCapture::handler);
    }
    ~ThreadLogCapture() { qInstallMessageHandler(m_previous); }

    static QStringList messages()
    {
        QMutexLocker locker(&mutex());
        return lines();
    }
    static int count(const QString& text)
    {
        int n = 0;
        for (const QString& m : messages())
            n += m == text ? 1 : 0;
        return n;
    }
    static bool containsPart(const QString& part)
    {
        for (const QString& m : messages()) {
            if (m.contains(part))
                return true;
        }
        return false;
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker locker(&mutex());
        lines() << message;
    }
    QtMessageHandler m_previous = nullptr;
};
