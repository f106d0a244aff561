#pragma once

#include "frame/frmframework.h"
#include "model/deviceidentity.h"

#include <QMap>
#include <QString>
#include <QWidget>

class PeriodAndRealTimeTaskMgr;
class QListWidget;
class QListWidgetItem;

// The device list: one row per monitored device with its connection data
// in the item roles 200-208 and its state "CREATE", "CONN", "UNCONN" or
// "TIMEOUT" in role 205, and one poll scheduler per device that was ever
// connected. Only the polled device (role 218) runs its poll timer:
// connecting a device, or selecting a connected one, makes it the polled
// device and stops the others. GUI thread only.
class SurveilanceInfoMgr : public QWidget
{
    Q_OBJECT
public:
    enum DeviceListRole {
        RoleModel = 3, // tool tip: the model part of the name
        RoleDeviceName = 200,
        RoleBaudRate = 201,
        RoleProtocol = 202,
        RoleComPort = 203,
        RoleAddress = 204,
        RoleConnState = 205,
        RoleTcpPort = 207,
        RoleIpAddress = 208,
        RolePolling = 218,
    };

    explicit SurveilanceInfoMgr(QWidget* parent = nullptr);
    ~SurveilanceInfoMgr() override;

    QListWidget* deviceList() const { return m_deviceList; }

    // Lists a device in state "CREATE" and makes it the list's current row;
    // its profile (a copy of its model's template) must be in the device map
    // already, and takes the record's connection texts. A serial device gets
    // its port object. A name that is listed already adds nothing (null).
    QListWidgetItem* addDevice(EXmlParser::DeviceBaseInfo info);
    // The first row of the device, or null.
    QListWidgetItem* deviceItem(const QString& deviceName) const;

    // Makes the row the selected device; a connected one becomes the polled
    // device.
    void selectDevice(QListWidgetItem* item);
    // Connects the row's device (serial port opened, or card reached) and
    // makes it the polled device. False when nothing was connected.
    bool connectDevice(QListWidgetItem* item);
    // Stops polling the row's device, drops its queued requests and closes
    // its port when no other connected device uses it.
    void disconnectDevice(QListWidgetItem* item);

    bool isDeviceConnected(const QString& deviceName) const;
    // Sets `out` to the device's poll scheduler; leaves it alone when the
    // device has none.
    void getDevicePollTaskMgr(const QString& deviceName, PeriodAndRealTimeTaskMgr*& out) const;

public slots:
    // The frame actions, on the list's current row.
    void slotConnSurveyDevice();
    void slotDisConnSurveyDevice();
    // The link reports that the device stopped answering.
    void slotSurveyDeviceTimeout(QString deviceName);
    // The link reports that the device's port failed.
    void slotStopDevicePollTaskByName(QString deviceName);
    void slotGetDevItemByName(QString deviceName, QListWidgetItem*& item);

private:
    // Stops the poll timer and the queued requests of every polled row but `keep`.
    void stopPolledDevices(QListWidgetItem* keep);
    bool connectSerialDevice(QListWidgetItem* item, const QString& name, const QString& protocol);
    bool connectCardDevice(QListWidgetItem* item, const QString& name);
    // Closes the port when no connected row uses it any more.
    void closePortIfUnused(const QString& portName);

    QListWidget* m_deviceList = nullptr;
    QMap<QString, PeriodAndRealTimeTaskMgr*> m_pollTaskMgrs;
    CFrmHelper m_frmHelper;
    QString m_selectedName;
};
