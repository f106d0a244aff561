#pragma once

#include "link/modbusprotocal.h"

#include <QObject>
#include <QString>

// The interface of every device link (serial Modbus, network card, Modbus
// TCP). Schedulers, the device list and the main window's relays hold links
// only through it. A link keeps two queues of request copies: real-time
// (user actions, start-up reads), always served first, and periodic (poll
// ticks and background reads).
class IModbusConnMode : public QObject
{
    Q_OBJECT
public:
    explicit IModbusConnMode(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    ~IModbusConnMode() override = default;

    // Drops the device's polling when it stops being the polled device: its
    // queued requests, except those of a running download, which goes on
    // to its end whatever device is selected. Links without downloads of
    // their own drop everything.
    virtual void removeDevicePolls(const QString& deviceName) { removeDeviceTasks(deviceName); }

    // Periodic requests of the device waiting; a link that does not keep
    // them apart gives all its periodic requests.
    virtual int periodicTaskCountOf(const QString& deviceName)
    {
        Q_UNUSED(deviceName)
        return periodicTaskCount();
    }

    // The device's poll timer started (polling) or stopped. The polled
    // device, the one the user watches, is the device whose timer started
    // last of those still running ("" when none runs), whatever order
    // timers start and stop in: a link that shares a line out by device
    // serves its periodic requests first there (the serial link); the
    // others ignore it.
    virtual void setDevicePolling(const QString& deviceName, bool polling)
    {
        Q_UNUSED(deviceName)
        Q_UNUSED(polling)
    }

    // A periodic request that asks what `task` asks (its device, function
    // code, registers and module) still waits for its write; a link that
    // cannot tell says no.
    virtual bool periodicTaskWaits(const ModbusProtocal::ModbTaskStruct& task)
    {
        Q_UNUSED(task)
        return false;
    }

    // Queues a periodic request that goes before the periodic requests of
    // its device still waiting; a link that does not keep devices apart
    // queues it as any other.
    virtual void addLeadingTask(const ModbusProtocal::ModbTaskStruct& task) { addTask(task, true); }

    // Drops the device's periodic requests (a poll tick whose reads
    // changed); a link that does not keep them apart drops all of them.
    virtual void clearPeriodicTasksOf(const QString& deviceName)
    {
        Q_UNUSED(deviceName)
        clearPeriodicTasks();
    }

signals:
    // The device's poll scheduler must stop (its serial port failed).
    void sigStopDevicePollTaskByName(QString deviceName);
    // The device stopped answering.
    void sigSurveyDeviceTimeout(QString deviceName);

public slots:
    // Queues a copy of the request: on the periodic queue when periodic is
    // true, else on the real-time queue.
    virtual void addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic) = 0;
    virtual void clearPeriodicTasks() {}
    // Requests waiting on the periodic queue only (the schedulers' back-pressure).
    virtual int periodicTaskCount() { return 0; }
    virtual void clearRealTimeTasks() {}
    virtual bool isConnected() { return false; }
    virtual bool connectDevice() { return false; }
    virtual void setConnectionParameters(int port, const QString host)
    {
        Q_UNUSED(port)
        Q_UNUSED(host)
    }
    // Drops every queued request of the device.
    virtual void removeDeviceTasks(const QString deviceName) { Q_UNUSED(deviceName) }
    // Forgets a device gone for good: its count of failed requests (the
    // serial link drops its requests too).
    virtual void forgetDevice(const QString deviceName) { Q_UNUSED(deviceName) }
    virtual void stopReplyTimer() = 0;
};
