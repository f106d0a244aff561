#pragma once

#include "link/modbusprotocal.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

// The serial Modbus frame codec: request records to RTU or ASCII frames,
// and received frames to reply records. It keeps no state and does no I/O;
// every operation works on its arguments only, so any thread may call it.
//
// Besides the standard codes it frames the device's own codes 66 (alarm
// bits), 101 (setting block), 102 (history record), 104 (command write),
// 105 (fault-wave block), 106 (SCode record), 108 (fault-debug block) and
// 109 (module data). Requests of 105 and 108 come with protocol id 0 from
// their builder, so they and their replies are always ASCII.
class ModbusProtocalParser : public QObject
{
    Q_OBJECT
public:
    explicit ModbusProtocalParser(QObject* parent = nullptr);

    // The complete frame of the request: ASCII for protocol id 0
    // (":" hex digits of body and LRC, CR LF), RTU for any other id
    // (body and CRC-16/MODBUS, low byte first). `out` is replaced.
    static void buildRequestFrame(const ModbusProtocal::ModbTaskStruct& request, QByteArray& out);

    // Checks the framing and checksum of the first `length` bytes of `raw`
    // by the record's protocol id and puts the frame's bytes from the address
    // on, checksum included, into `body`. On failure sets the record's
    // resultCode (5, 6 or 8) and leaves it alone otherwise.
    static void checkFrame(ModbusProtocal::ModbTaskStruct& result, QByteArray& body, const QByteArray& raw,
                           int length);

    // Parses one received frame into a reply record that keeps the request's
    // protocol id, device name, tag and first register. The outcome is the
    // record's resultCode (ModbusProtocal::ResultCode).
    static ModbusProtocal::ModbTaskStruct parseResponse(const int protocolId, const quint8 slaveAddr,
                                                        const QString& deviceName, const quint16 startReg,
                                                        const QString& tag, const QByteArray& raw);

    // The lengths, checksum included, that an RTU reply to the request may
    // have: the read replies by function code and count, the write echoes,
    // both forms of the code-16 reply. Empty for an ASCII request and for a
    // reply whose length cannot be told beforehand. An exception reply (5
    // bytes) is always possible besides.
    static QVector<int> rtuReplyLengths(const ModbusProtocal::ModbTaskStruct& request);

    // CRC-16/MODBUS (initial value 0xFFFF, reflected polynomial 0xA001).
    static quint16 crc16(const char* data, int size);
    static quint16 crc16(const QByteArray& data) { return crc16(data.constData(), data.size()); }
    // The Modbus ASCII LRC: two's complement of the 8-bit sum of the bytes.
    static quint8 lrc(const char* data, int size);
    static quint8 lrc(const QByteArray& data) { return lrc(data.constData(), data.size()); }
};
