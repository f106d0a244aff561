#pragma once

#include "app/inifile.h"
#include "model/deviceidentity.h"

#include <QObject>

class QThread;
class generatereportthread;

// Remembers created devices in "restartSetting.ini" away from the GUI
// thread: one field-data worker on a QThread of its own, both made on the
// first record and kept until stop() or destruction. Each record reaches
// the worker's saveResSetting through the queued signal saveResConnThread,
// carrying a copy; records are written one after the other in the order
// given, and none is dropped, also while an earlier one is being written.
// deviceRemembered follows each written record, in the owner's thread;
// deviceNotRemembered comes before it for a record the file did not take
// (nothing of it stored), with the device and why.
//
// stop() lets the worker write every record given so far, then quits and
// joins its thread; a later record starts the thread again. The destructor
// stops. Lives in the GUI thread.
class DeviceRememberer : public QObject
{
    Q_OBJECT
public:
    explicit DeviceRememberer(QObject* parent = nullptr);
    ~DeviceRememberer() override;

    // Null until the first record.
    generatereportthread* worker() const { return m_worker; }
    QThread* workerThread() const { return m_thread; }

public slots:
    void rememberDevice(const EXmlParser::DeviceBaseInfo& record);
    void stop();

signals:
    void saveResConnThread(const EXmlParser::DeviceBaseInfo& record);
    void deviceRemembered();
    void deviceNotRemembered(const QString& device, const IniFile::Refusal& refusal);

private:
    generatereportthread* m_worker = nullptr;
    QThread* m_thread = nullptr;
};
