#pragma once

#include "frame/frmframework.h"
#include "model/deviceidentity.h"

#include <QMap>
#include <QString>
#include <QWidget>

class PeriodAndRealTimeTaskMgr;
class QListWidgetItem;
class SurveillanceListWgt;

// The device list: one row of SurveillanceListWgt per monitored device with
// its record in the row's roles (model/devicelistrole.h), and one poll
// scheduler per device that was ever connected. A row picked in the list
// (sigItemClicked) becomes the selected device. Only the polled device (role 218) runs its poll timer:
// connecting a device, or selecting a connected one, makes it the polled
// device and stops the others. GUI thread only.
class SurveilanceInfoMgr : public QWidget
{
    Q_OBJECT
public:
    explicit SurveilanceInfoMgr(QWidget* parent = nullptr);
    ~SurveilanceInfoMgr() override;

    SurveillanceListWgt* deviceList() const { return m_deviceList; }

    // Lists a device in state "CREATE" and makes it the list's current row;
    // its profile (a copy of its model's template) must be in the device map
    // already, and takes the record's connection texts. A serial device gets
    // its port object. A name that is listed already adds nothing: the list
    // shows "重复创建" and the result is null.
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

    SurveillanceListWgt* m_deviceList = nullptr;
    QMap<QString, PeriodAndRealTimeTaskMgr*> m_pollTaskMgrs;
    CFrmHelper m_frmHelper;
    QString m_selectedName;
};
