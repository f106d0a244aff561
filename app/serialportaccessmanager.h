#pragma once

#include "model/deviceidentity.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class ExtendSerialPort;
class QListWidgetItem;

// One serial port object per COM port name, shared by every device on it:
// created with the first device on the port, opened and configured when a
// device on it connects, closed on request. Card devices ("HTTP") have
// none. GUI thread only.
class SerialPortAccessManager : public QObject
{
    Q_OBJECT
public:
    explicit SerialPortAccessManager(QObject* parent = nullptr);
    ~SerialPortAccessManager() override;

    void addDevice(const EXmlParser::DeviceBaseInfo& info);
    bool openPort(QListWidgetItem* item);
    bool checkPort();
    void port(const QString& deviceName, ExtendSerialPort*& out) const;
    void closePort(const QString& portName);

    // The port registered under a COM name, or none.
    ExtendSerialPort* portByName(const QString& portName) const;

private:
    QMap<QString, QPointer<ExtendSerialPort>> m_ports;
    QString m_currentPortName;
};
