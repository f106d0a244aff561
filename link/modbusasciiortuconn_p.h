#pragma once

// What the parts of the serial link share: one line's state, the step of
// the link that delivers its announcements when it ends, and small port
// helpers.

#include "link/modbusasciiortuconn.h"
#include "link/seriallinequeue.h"

#include <QElapsedTimer>
#include <QString>

class QTimer;

namespace SerialLinkPorts {

// The property of a port that tells whether the registry or the link has
// it connected.
extern const char* const kConnStatus;

// "COM3 (/dev/ttyUSB0)" or the device path alone.
QString portLabel(const ExtendSerialPort* port);

// The port is closed and not connected: the registry closed it or the link
// took it down, and nobody has opened it since.
bool lineDown(const ExtendSerialPort* port);

} // namespace SerialLinkPorts

// One serial line: the queues of its port and the request it has in flight.
struct ModbusASCIIOrRTUConn::Line {
    ExtendSerialPort* port = nullptr;
    SerialLineQueue queue;
    QTimer* sendTimer = nullptr;  // the next write's moment
    QTimer* replyTimer = nullptr; // the reply's time, or the quiet wait's end
    SerialLinkState state = Idle;
    ModbusProtocal::ModbTaskStruct currentTask;
    int resendCount = 0;
    bool frameWritten = false; // the frame of the request in flight went to the port
    int writes = 0;            // times the request in flight was written
    int answersSeen = 0;       // unusable answers of the awaited slave to it
    QElapsedTimer firstWrite;  // since its first write
    QElapsedTimer lastWrite;   // since the line's last write
    int answersOwed = 0;       // Abandoned: answers that may still come
    Quiet quiet = Quiet::Dropped; // Abandoned: why
    bool currentStopped = false; // the request in flight belongs to a download stopped since
    quint64 taskSerial = 0;    // counts the requests taken

    // The spread of the writes of the request in flight, in ms.
    int writeSpreadMs() const
    {
        return writes > 1 ? int(qMax<qint64>(0, firstWrite.elapsed() - lastWrite.elapsed())) : 0;
    }
};

// One step of the link (a slot run by a timer, a port or a caller): the
// announcements made inside it are delivered when the outermost step ends.
class ModbusASCIIOrRTUConn::Step
{
public:
    explicit Step(ModbusASCIIOrRTUConn* link) : m_link(link) { ++m_link->m_stepDepth; }
    ~Step()
    {
        if (--m_link->m_stepDepth == 0)
            m_link->deliverAnnouncements();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    ModbusASCIIOrRTUConn* m_link;
};
