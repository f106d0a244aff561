#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// The framed serial port of the serial link (derived from QSerialPort).
// Requests only carry a pointer to it; the serial-port registry owns it.
class ExtendSerialPort;

namespace ModbusProtocal {

// How a device is reached: the framing on a serial line, or the link.
enum ProtocolId {
    ProtocolAscii = 0, // Modbus ASCII over a serial line
    ProtocolRtu = 1,   // Modbus RTU over a serial line
    ProtocolTcp = 2,   // Modbus TCP (no link serves it)
    ProtocolCard = 3,  // the UPS network card over HTTP
};

// The outcome of parsing one received frame (resultCode of a reply).
enum ResultCode {
    ResultOk = 0,               // accepted, or nothing was received at all
    ResultUnhandledFunction = 1, // function code not served, exception replies included
    ResultByteCountMismatch = 3, // data reply whose length disagrees with its byte count
    ResultChecksumMismatch = 5,  // CRC (RTU) or LRC (ASCII) wrong
    ResultBadLength = 6,         // frame too short, or of the wrong length for its code
    ResultAsciiFraming = 8,      // ASCII frame not of the form ":" ... CR LF
    ResultOtherSlave = 14,       // answer of another slave address; the link keeps waiting
    ResultNoAnswer = 15,         // no usable answer within the reply time (a write the link gave up)
};

// One request to a device (Modbus or network card), and one parsed Modbus
// reply. A plain value type: copies carry every field, the port pointer too.
struct ModbTaskStruct {
    qint32 protocolId = ProtocolAscii; // framing or link; 105 and 108 always ASCII
    quint8 slaveAddr = 1;              // slave address (reply: address byte)
    quint8 funcCode = 0;               // function code; card requests: the request kind
    quint16 startReg = 0;              // first register (reply of 5/6/15/16/65/104: echoed)
    quint16 regCount = 0;              // register count (reply of 6/65: echoed value; 15/16/104: echoed count)
    quint16 regValue = 0;              // value of a code 6 or code 104 write
    quint8 byteCount = 0;              // twice regCount, low 8 bits (reply of 15/16/104: echoed)
    quint8 dataLen = 0;                // byte-count field of a data reply
    quint8 moduleIndex = 0;            // module of a code 109 read
    qint32 resultCode = ResultOk;      // parse result of a reply
    QByteArray data;                   // code 16 payload (high byte first); reply data bytes
    qint32 baudRate = 0;               // baud rate set on the port before the frame is written
    QString deviceName;                // device key in the device map
    QString tag;                       // caller's text, carried into the reply
    quint32 download = 0;              // the download a block or record request belongs to
                                       // (0: none), carried into the reply
    ExtendSerialPort* serialPort = nullptr; // the device's port, not owned
    QMap<QString, QString> params;     // form fields of a card request
    QString url;                       // full URL of a card request
    QString token;                     // card login token
};

// True for the reads whose reply carries a byte count and then the
// registers (3, 4, 66, 101, 102, 105, 106, 108, 109).
bool isRegisterRead(quint8 funcCode);

// The two requests ask the same device for the same thing: slave, function
// code, first register, register count and module.
bool asksTheSame(const ModbTaskStruct& a, const ModbTaskStruct& b);

} // namespace ModbusProtocal

Q_DECLARE_METATYPE(ModbusProtocal::ModbTaskStruct)
