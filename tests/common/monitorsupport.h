#pragma once

// Helpers of the tests of the monitoring pages: the frame actions the pages
// bind to, the texts of their tables, the samples of their curves and a
// simulated line of two models for the live data.

#include "app/appcontext.h"
#include "app/serialportaccessmanager.h"
#include "configsupport.h"
#include "frame/frmframework.h"
#include "host/comportmap.h"
#include "pagesupport.h"
#include "upssimulator.h"
#include "widgets/extendlinewgt.h"

#include <QAction>
#include <QDir>
#include <QTableWidget>

#include <qcustomplot.h>

#include <memory>

inline const char* const kDeleteDeviceAction = "{7F1C1FA6-0D96-41EE-872A-2AF821051939}";
inline const char* const kConnectDeviceAction = "{CEFE873C-060F-4D01-A7B9-D57D2362AB2A}";

// The device actions of the frame, as the frame would register them; owned
// by parent. Register them before the pages are built.
struct DeviceActions {
    QAction* deleteDevice = nullptr;
    QAction* connectDevice = nullptr;

    explicit DeviceActions(QObject* parent)
        : deleteDevice(new QAction(parent)), connectDevice(new QAction(parent))
    {
        FrmObjectMap objects;
        objects[kDeleteDeviceAction] = deleteDevice;
        objects[kConnectDeviceAction] = connectDevice;
        CFrmModuleMgr::instance()->setObjects(objects);
    }
};

// The text of a cell, "<none>" for a cell without an item.
inline QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

inline int curveSamples(const ExtendLineWgt* curve)
{
    return curve->plot()->graph(0)->data()->size();
}

// The value of the latest sample, -1 for an empty curve.
inline double lastCurveSample(const ExtendLineWgt* curve)
{
    const auto data = curve->plot()->graph(0)->data();
    return data->isEmpty() ? -1 : (data->constEnd() - 1)->value;
}

// The program of a live-data test set up in `folder` (edition 1 settings,
// the language file, a fresh Config tree, the context), and COM7 served by
// a frozen UPS simulator: kKv31 at address 1, kKv11 at address 2. stop()
// closes the port, ends the simulator and removes the Config tree; call it
// after the pages that use the port are gone.
class TwoModelLine
{
public:
    static inline const QString kKv31 = QStringLiteral("KV31(10-20kVA)_COM7_1");
    static inline const QString kKv11 = QStringLiteral("KV11(1-3kVA)_COM7_2");

    bool start(const QString& folder)
    {
        initProgramResources();
        useSettingsFolder(folder, 1);
        if (!installLanguageFile(1) || !layProgramConfig() || !AppContext::instance().init())
            return false;
        ComPortMap::setFilePath(folder + "/comPorts.ini");
        QDir(folder).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(folder + "/ups");
        return m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                             "addr=2,model=KV11(1-3kVA)"}) &&
               ComPortMap::mapPort(7, m_ups->linkPath());
    }
    void stop()
    {
        AppContext::instance().serialPortMgr()->closePort("COM7");
        m_ups.reset();
        QDir(programConfigDir()).removeRecursively();
    }
    UpsSimulator& ups() const { return *m_ups; }

private:
    std::unique_ptr<UpsSimulator> m_ups;
};
