#pragma once

// A fixture of the device list manager tests: what a test asks of the
// manager's rows, the creation page's steps and the program files the
// manager's start-up reads. A test class derives from DeviceMgrFixture
// (with Q_OBJECT) and names the manager it looks at.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/programdefaults.h"
#include "app/serialportaccessmanager.h"
#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include "devicelistsupport.h"
#include "pagesupport.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The built Config tree linked next to this test program, where the
// program's start-up reads it; false when it cannot be found there.
inline bool linkProgramConfig()
{
    const QString config = programConfigDir();
    if (!QFileInfo::exists(config))
        QFile::link(QStringLiteral(UPS_BIN_DIR) + "/Config", config);
    return QFileInfo::exists(config + "/general.ini");
}

// The program defaults copied into the folder with the cards' HTTP port set
// to a loopback port nobody listens on, and used: card requests fail at once.
inline bool useClosedCardPort(const QString& folder)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return false;
    const int freePort = probe.serverPort();
    probe.close();
    const QString defaults = folder + "/defaults.ini";
    QFile::remove(defaults);
    if (!QFile::copy(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini", defaults))
        return false;
    QFile::setPermissions(defaults, QFile::ReadOwner | QFile::WriteOwner);
    QSettings(defaults, QSettings::IniFormat).setValue("Card/HttpPort", freePort);
    ProgramDefaults::setPath(defaults);
    return true;
}

// The key of a serial device that ends in its line and slave:
// "<model>_<COM number, two digits><slave, three digits>".
inline QString serialKey(const char* model, int com, int slave)
{
    return QStringLiteral("%1_%2%3")
        .arg(QLatin1String(model))
        .arg(com, 2, 10, QLatin1Char('0'))
        .arg(slave, 3, 10, QLatin1Char('0'));
}

// The record of a serial device whose key ends in its line and slave
// (serialKey).
inline EXmlParser::DeviceBaseInfo serialDevice(const QString& key, const QString& nickname = QString())
{
    return serialRecord(key, QStringLiteral("COM") + QString::number(key.right(5).left(2).toInt()), nickname);
}

// The slave address of a serial device's key (its last three digits).
inline int slaveOf(const QString& key)
{
    return key.right(3).toInt();
}

// What the creation page does: the model's template stored under the key
// (when there is one), then the record and the click announced; then what
// the overview does with a new device: its description sections read.
inline void createDevice(EXmlParser::DeviceBaseInfo record)
{
    AppContext& context = AppContext::instance();
    const DeviceMap map = context.getDeviceMap();
    const QString model = record.Name.section('_', 0, 0);
    if (map.contains(model))
        context.setDeviceProfile(record.Name, map.value(model));
    emit context.messageBus()->sigCreateSurveyDevice(record);
    emit context.messageBus()->sigClickCreateDevice();
    for (const QString& section : OverViewWgt::descriptionSections())
        context.loadDeviceDescription(record.Name, section);
}

// Creates the serial devices of the keys, then connects each through the
// device list as its context menu does; gives how many got connected.
inline int createAndConnectSerialDevices(SurveilanceInfoMgr& mgr, const QStringList& keys)
{
    for (const QString& key : keys)
        createDevice(serialDevice(key));
    int connected = 0;
    for (const QString& key : keys) {
        mgr.deviceList()->setCurrentItem(mgr.deviceItem(key));
        mgr.slotConnSurveyDevice();
        connected += mgr.isDeviceConnected(key) ? 1 : 0;
    }
    return connected;
}

class DeviceMgrFixture : public QObject
{
protected:
    // The manager the test looks at (null between its tests).
    virtual SurveilanceInfoMgr* manager() const = 0;

    static CMessageBus* bus() { return AppContext::instance().messageBus(); }
    // The test runs the serial edition (else the card edition).
    static bool serialEdition() { return testEdition() == 1; }
    QListWidgetItem* row(const QString& key) const { return manager()->deviceItem(key); }
    QString state(const QString& key) const { return row(key)->data(DeviceListRole::ConnState).toString(); }
    bool polled(const QString& key) const { return row(key)->data(DeviceListRole::Polling).toBool(); }
    PeriodAndRealTimeTaskMgr* scheduler(const QString& key) const
    {
        PeriodAndRealTimeTaskMgr* mgr = nullptr;
        manager()->getDevicePollTaskMgr(key, mgr);
        return mgr;
    }
    static bool portOpen(const QString& name)
    {
        ExtendSerialPort* port = AppContext::instance().serialPortMgr()->portByName(name);
        return port && port->isOpen();
    }

    // What the tests start from: the program's resources, the first
    // language, the option files of the test's edition and the COM name map
    // in the folder, and the built Config tree next to the program.
    static bool startProgramFiles(const QString& folder)
    {
        initProgramResources();
        qRegisterMetaType<QListWidgetItem*>();
        if (!installLanguageFile(0))
            return false;
        useSettingsFolder(folder, testEdition());
        ComPortMap::setFilePath(folder + "/comPorts.ini");
        return linkProgramConfig();
    }
    // Deletes every row with the frame's delete action, the last row first.
    void deleteAllRows()
    {
        SurveillanceListWgt* list = manager()->deviceList();
        while (list->count() > 0) {
            list->setCurrentItem(list->item(list->count() - 1));
            manager()->slotDeleteDevice();
        }
    }

    static void create(const EXmlParser::DeviceBaseInfo& record) { createDevice(record); }
    // A frame action on the device's row (the actions act on the current row).
    void act(const QString& key, void (SurveilanceInfoMgr::*action)())
    {
        manager()->deviceList()->setCurrentItem(row(key));
        (manager()->*action)();
    }
    // The frame's connect action on the device's row; it ends "CONN".
    void connectRow(const QString& key)
    {
        manager()->deviceList()->setCurrentItem(row(key));
        manager()->slotConnSurveyDevice();
        QCOMPARE(state(key), QString("CONN"));
    }
};

// DeviceMgrFixture on the whole main window: a folder for the program's
// files, the boxes recorded, and the window that startWindow() builds once
// the test's peers serve. A test class derives from it (with Q_OBJECT).
class MainWindowFixture : public DeviceMgrFixture
{
protected:
    QTemporaryDir m_dir;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;

    SurveilanceInfoMgr* manager() const override
    {
        return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr;
    }
    // The application context, the boxes recorded and the main window, as
    // the program starts them; false when the context does not start.
    bool startWindow()
    {
        if (!AppContext::instance().init())
            return false;
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        return true;
    }
    void endWindow()
    {
        m_window.reset();
        m_prompts.reset();
    }
};
