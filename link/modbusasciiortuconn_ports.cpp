// The serial link's part in its ports' lives: the signals of every port it
// has a line on, a port error, a port taken down, a port that closes or is
// deleted.

#include "link/modbusasciiortuconn.h"

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "link/extendserialport.h"
#include "link/modbusasciiortuconn_p.h"

#include <QDebug>
#include <QListWidgetItem>
#include <QMetaEnum>
#include <QTimer>

using ModbusProtocal::ModbTaskStruct;

namespace {

// Data roles of a device-list item.
enum DeviceListRole { RolePortName = 203, RoleConnState = 205, RolePolling = 218 };

} // namespace

namespace SerialLinkPorts {

const char* const kConnStatus = "SerialConnStatus";

QString portLabel(const ExtendSerialPort* port)
{
    return port->comPortName().isEmpty() ? port->portName()
                                         : QStringLiteral("%1 (%2)").arg(port->comPortName(), port->portName());
}

bool lineDown(const ExtendSerialPort* port)
{
    return !port->isOpen() && !port->property(kConnStatus).toBool();
}

} // namespace SerialLinkPorts

void ModbusASCIIOrRTUConn::watchPort(ExtendSerialPort* port)
{
    connect(port, &QSerialPort::errorOccurred, this, &ModbusASCIIOrRTUConn::slotError);
    connect(port, &ExtendSerialPort::sigSerialPortReadFinished, this,
            &ModbusASCIIOrRTUConn::slotSerialPortReadFinished);
    connect(port, &ExtendSerialPort::sigSerialPortClose, this, &ModbusASCIIOrRTUConn::slotSerialPortClose);
    connect(port, &QObject::destroyed, this, [this](QObject* gone) {
        // Its line goes with it: nothing can be written or come there.
        removeLine(gone);
    });
}

void ModbusASCIIOrRTUConn::abandonRequestOn(Line& line, bool lineGone)
{
    if (line.state == Idle)
        return;
    const bool droppedBefore = line.state == Abandoned;
    const ModbTaskStruct task = line.currentTask;
    const bool stopped = line.currentStopped;
    abandonRequestInFlight(line, lineGone);
    // Its reply will not be taken any more: a download cannot go on, and a
    // write stays unconfirmed.
    if (!droppedBefore && isDownloadRequest(task.funcCode) && !stopped)
        failBlockDownload(task);
    if (!droppedBefore && isWriteRequest(task.funcCode))
        announceUnansweredWrite(task);
}

void ModbusASCIIOrRTUConn::slotError(QSerialPort::SerialPortError error)
{
    auto* port = qobject_cast<ExtendSerialPort*>(sender());
    if (!port)
        return;
    Step step(this);
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    // Pin control (RTS, DTR) that pseudo-terminals and some adapters lack.
    case QSerialPort::UnsupportedOperationError:
        return;
    default:
        break;
    }
    qDebug().noquote() << QStringLiteral("---> serial port %1: %2 %3")
                              .arg(SerialLinkPorts::portLabel(port),
                                   QString::fromLatin1(QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error)),
                                   port->errorString());

    // A write or resource error takes the port down: nothing more comes.
    const bool fatal = error == QSerialPort::WriteError || error == QSerialPort::ResourceError;
    if (Line* line = lineOf(port))
        abandonRequestOn(*line, fatal || !port->isOpen());

    const QString comName = port->comPortName();
    announce([comName] {
        QListWidgetItem* selected = nullptr;
        AppContext::instance().getCurrentItem(selected);
        if (selected && !comName.isEmpty() && selected->data(RolePortName).toString() == comName
            && selected->data(RoleConnState).toString() != QLatin1String("CREATE")) {
            currentDevicePolling = false;
            selected->setData(RoleConnState, QStringLiteral("UNCONN"));
        }
    });

    if (fatal) {
        takeDownPort(port);
        return;
    }
    // Drop what half arrived. A line that was hung up reports itself here
    // with a resource error.
    port->clearReceiveBuffer();
}

void ModbusASCIIOrRTUConn::takeDownPort(ExtendSerialPort* port)
{
    AppContext& context = AppContext::instance();
    const QString comName = port->comPortName();
    QStringList lost;
    const DeviceMap devices = context.getDeviceMap();
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (comName.isEmpty() || it.value().baseInfo.comPort != comName)
            continue;
        lost << it.key();
        removeDeviceTasks(it.key());
    }
    port->setProperty(SerialLinkPorts::kConnStatus, false);
    if (port->isOpen())
        port->close();

    announce([this, lost] {
        AppContext& context = AppContext::instance();
        for (const QString& name : lost) {
            emit sigSurveyDeviceTimeout(name);
            emit sigStopDevicePollTaskByName(name);
            QListWidgetItem* item = nullptr;
            if (CMessageBus* bus = context.messageBus())
                emit bus->sigGetDevItemByName(name, item);
            if (item && item->data(RoleConnState).toString() != QLatin1String("CREATE")) {
                item->setData(RoleConnState, QStringLiteral("UNCONN"));
                item->setData(RolePolling, false);
                publishDeviceLost(name);
            }
        }
        showPromptBox(dictText("设备断开连接"));
    });
}

void ModbusASCIIOrRTUConn::slotSerialPortClose()
{
    auto* port = qobject_cast<ExtendSerialPort*>(sender());
    if (!port)
        return;
    Step step(this);
    Line* line = lineOf(port);
    if (!line)
        return;
    // Called as the port closes (it still reports itself open).
    abandonRequestOn(*line, true);
    const QList<ModbTaskStruct> dropped = line->queue.clear();
    scheduleSend(*line);
    failDroppedRequests(dropped);
}
