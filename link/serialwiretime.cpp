/*
 * Estimates how long a Modbus request and its longest reply occupy a serial line, from frame sizes
 * the parser builds or predicts, and turns that into a reply wait with a margin and a floor.
 */
#include "link/serialwiretime.h"

#include "link/modbusprotocalparser.h"

#include <QtMath>

#include <algorithm>

using ModbusProtocal::ModbTaskStruct;

namespace {

// One silence on each side of both frames, so each exchange adds 4 × 3.5 = 14 characters.
constexpr double kSilenceChars = 3.5;
// Address, function code, byte count, 255 data bytes, CRC.
constexpr int kLongestRtuFrame = 5 + 255;

bool isAscii(const ModbTaskStruct& request)
{
    return request.protocolId == ModbusProtocal::ProtocolAscii;
}

// The longest reply as an RTU frame (CRC included).
int longestRtuReply(const ModbTaskStruct& request)
{
    // Forced to RTU so the parser gives RTU byte counts, which longestReplyChars converts for
    // ASCII.
    ModbTaskStruct asRtu = request;
    asRtu.protocolId = ModbusProtocal::ProtocolRtu;
    const QVector<int> lengths = ModbusProtocalParser::rtuReplyLengths(asRtu);
    // With no length known, the longest RTU frame of 260 bytes is assumed.
    if (lengths.isEmpty())
        return kLongestRtuFrame;
    return *std::max_element(lengths.cbegin(), lengths.cend());
}

} // namespace

int SerialWireTime::lineBaudRate(int requested)
{
    switch (requested) {
    case 1200:
    case 2400:
    case 4800:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
        return requested;
    default:
        return 9600;
    }
}

int SerialWireTime::requestChars(const ModbTaskStruct& request)
{
    QByteArray frame;
    ModbusProtocalParser::buildRequestFrame(request, frame);
    return frame.size();
}

int SerialWireTime::longestReplyChars(const ModbTaskStruct& request)
{
    // ":" 1 + two digits for each of rtu − 2 bytes + LRC 2 + CR LF 2 = 2 × rtu + 1; an 8-byte RTU
    // reply makes 17.
    const int rtu = longestRtuReply(request);
    // ":", two digits for each byte but the CRC's two and for the LRC, CR LF.
    return isAscii(request) ? 2 * rtu + 1 : rtu;
}

double SerialWireTime::wireTimeMs(const ModbTaskStruct& request, int requestChars)
{
    const int written = requestChars >= 0 ? requestChars : SerialWireTime::requestChars(request);
    // Example: 8 request and 8 reply characters at 9600 baud give (8 + 8 + 14) × 11 × 1000 / 9600
    // = 34.375 ms.
    const double chars = written + longestReplyChars(request) + 4 * kSilenceChars;
    return chars * kBitsPerChar * 1000.0 / lineBaudRate(request.baudRate);
}

int SerialWireTime::replyTimeMs(const ModbTaskStruct& request, int floorMs, int requestChars)
{
    // For that wire time, 34.375 × 1.5 = 51.5625 rounds up to 52 ms, or floorMs if that is larger.
    return qMax(floorMs, int(qCeil(wireTimeMs(request, requestChars) * kReplyMargin)));
}
