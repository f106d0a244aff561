#pragma once

// Helpers of the tests of the monitoring pages: the frame actions the pages
// bind to, the texts of their tables and the samples of their curves.

#include "frame/frmframework.h"
#include "widgets/extendlinewgt.h"

#include <QAction>
#include <QTableWidget>

#include <qcustomplot.h>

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
