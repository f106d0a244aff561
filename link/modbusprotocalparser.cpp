/*
 * Turns request records into Modbus RTU or ASCII frames and received frames back into reply
 * records, using a table-driven CRC-16 and an LRC as checksums. buildRequestFrame lays out the
 * body by function code and then wraps it according to the protocol id. parseResponse first runs
 * the raw bytes through checkFrame, which checks framing and checksum and yields the decoded body.
 * It then checks the slave address and a length rule for each function code before copying fields.
 * rtuReplyLengths gives the RTU reply sizes to expect, using the same function-code groups.
 */
#include "link/modbusprotocalparser.h"

#include <QDebug>

#include <array>

using namespace ModbusProtocal;

namespace {

// The CRC of the Modbus serial line, one byte at a time through a table
// built at compile time from the reflected polynomial 0xA001.
constexpr std::array<quint16, 256> makeCrcTable()
{
    // Entry i is the CRC register after byte value i has gone through eight shift rounds, so crc16
    // handles a byte with one lookup instead of eight shifts.
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<quint16>(crc);
    }
    return table;
}
constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();
static_assert(kCrcTable[1] == 0xC0C1 && kCrcTable[255] == 0x4040, "CRC-16/MODBUS table");

// Value of an ASCII hex digit: "0"-"9" and upper-case "A"-"F"; every other
// character, lower-case letters included, is worth 0.
constexpr std::array<quint8, 256> makeNibbleTable()
{
    // Zero-initialised, so a byte outside the two digit ranges decodes to 0 instead of failing,
    // and a bad hex digit shows up only through the LRC check.
    std::array<quint8, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<quint8>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = static_cast<quint8>(c - 'A' + 10);
    return table;
}
constexpr std::array<quint8, 256> kNibble = makeNibbleTable();

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Smallest frame worth parsing: address, function code and one more byte
// besides the checksum (an exception reply).
constexpr int kMinPayload = 3;

// Cast to unsigned so bytes of 0x80 and above do not sign-extend when shifted or compared.
inline quint8 byteAt(const QByteArray& bytes, int i) { return static_cast<quint8>(bytes.at(i)); }
// Big-endian word, as Modbus sends registers: bytes 0x12 0x34 give 0x1234.
inline quint16 wordAt(const QByteArray& bytes, int i)
{
    return static_cast<quint16>((byteAt(bytes, i) << 8) | byteAt(bytes, i + 1));
}
inline void appendWord(QByteArray& bytes, quint16 value)
{
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}

} // namespace

bool ModbusProtocal::isRegisterRead(quint8 funcCode)
{
    switch (funcCode) {
    case 3:
    case 4:
    case 66:
    case 101:
    case 102:
    case 105:
    case 106:
    case 108:
    case 109:
        return true;
    default:
        return false;
    }
}

// Tag, download and data are not compared, so two requests with different payloads for the same
// registers of the same device count as the same.
bool ModbusProtocal::asksTheSame(const ModbTaskStruct& a, const ModbTaskStruct& b)
{
    return a.deviceName == b.deviceName && a.slaveAddr == b.slaveAddr && a.funcCode == b.funcCode
        && a.startReg == b.startReg && a.regCount == b.regCount && a.moduleIndex == b.moduleIndex;
}

ModbusProtocalParser::ModbusProtocalParser(QObject* parent)
    : QObject(parent)
{
}

quint16 ModbusProtocalParser::crc16(const char* data, int size)
{
    // The register starts at 0xFFFF; each byte is xored with its low byte to pick a table entry,
    // which is xored into the register shifted right by eight.
    quint16 crc = 0xFFFF;
    for (int i = 0; i < size; ++i)
        crc = static_cast<quint16>((crc >> 8) ^ kCrcTable[(crc ^ static_cast<quint8>(data[i])) & 0xFF]);
    return crc;
}

quint8 ModbusProtocalParser::lrc(const char* data, int size)
{
    quint8 sum = 0;
    for (int i = 0; i < size; ++i)
        sum = static_cast<quint8>(sum + static_cast<quint8>(data[i]));
    // Negates the 8-bit sum: for bytes 01 03 the sum is 4 and the LRC is 0xFC, so all bytes plus
    // the LRC add up to 0 modulo 256.
    return static_cast<quint8>(-sum);
}

void ModbusProtocalParser::buildRequestFrame(const ModbTaskStruct& request, QByteArray& out)
{
    QByteArray body;
    body.reserve(16 + request.data.size());
    body.append(static_cast<char>(request.slaveAddr));
    body.append(static_cast<char>(request.funcCode));
    appendWord(body, request.startReg);
    // Every code starts with address, function code and first register; the rest depends on the
    // code, and an unknown code gets only those four bytes.
    switch (request.funcCode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 65:
    case 66:
    case 101:
    case 102:
    case 105:
    case 106:
    case 108:
        appendWord(body, request.regCount);
        break;
    case 5:
    case 6:
        appendWord(body, request.regValue);
        break;
    case 15:
        appendWord(body, request.regCount);
        body.append(static_cast<char>(request.byteCount));
        break;
    case 16:
        appendWord(body, request.regCount);
        body.append(static_cast<char>(request.byteCount));
        body.append(request.data);
        break;
    // Code 104 carries one register value after the byte count, unlike 16, which appends the whole
    // data payload.
    case 104:
        appendWord(body, request.regCount);
        body.append(static_cast<char>(request.byteCount));
        appendWord(body, request.regValue);
        break;
    case 109:
        appendWord(body, request.regCount);
        body.append(static_cast<char>(request.byteCount));
        body.append('\0');
        body.append(static_cast<char>(request.moduleIndex));
        break;
    default:
        break;
    }

    out.clear();
    // Only id 0 is ASCII; every other id gets RTU framing. Example: slave 1, code 3, register 0,
    // count 2 gives body 01 03 00 00 00 02 and LRC 0xFA, so the frame is ":010300000002FA" plus CR
    // LF, 17 characters, as the reserve counts.
    if (request.protocolId == ProtocolAscii) {
        body.append(static_cast<char>(lrc(body)));
        out.reserve(3 + 2 * body.size());
        out.append(':');
        for (const char c : qAsConst(body)) {
            const auto b = static_cast<quint8>(c);
            out.append(kHexDigits[b >> 4]);
            out.append(kHexDigits[b & 0x0F]);
        }
        out.append("\r\n");
    } else {
        // The CRC goes out low byte first, the reverse of the register words in the body.
        const quint16 crc = crc16(body);
        out = body;
        out.append(static_cast<char>(crc & 0xFF));
        out.append(static_cast<char>(crc >> 8));
    }
}

QVector<int> ModbusProtocalParser::rtuReplyLengths(const ModbTaskStruct& request)
{
    if (request.protocolId == ProtocolAscii)
        return {};
    // Address, function code, byte count, data, CRC.
    auto dataReply = [](int bytes) { return bytes <= 0xFF ? QVector<int>{bytes + 5} : QVector<int>(); };
    if (isRegisterRead(request.funcCode))
        return dataReply(2 * request.regCount);
    switch (request.funcCode) {
    case 1:
    case 2:
        // Coils and inputs pack eight per byte: 10 coils take 2 data bytes, for a reply of 7.
        return dataReply((request.regCount + 7) / 8);
    case 5:
    case 6:
    case 15:
    case 65:
        return {8};
    case 16:
        // The standard reply (address, code, first register, count), or the
        // whole request echoed.
        return {8, 9 + request.data.size()};
    case 104:
        return {11};
    default:
        return {};
    }
}

void ModbusProtocalParser::checkFrame(ModbTaskStruct& result, QByteArray& body, const QByteArray& raw, int length)
{
    // Clamped to the bytes really present, so a length past the end or below zero cannot read out
    // of range.
    const int size = qBound(0, length, raw.size());
    const char* chars = raw.constData();
    body.clear();

    if (result.protocolId == ProtocolAscii) {
        if (size < 3 || chars[0] != ':' || chars[size - 2] != '\r' || chars[size - 1] != '\n') {
            result.resultCode = ResultAsciiFraming;
            return;
        }
        // Two hex digits per byte between the colon and CR LF, with the last decoded byte being
        // the LRC; a 17-character frame gives 7 bytes.
        const int count = (size - 3) / 2; // an odd digit left over is ignored
        if (count < kMinPayload + 1) {
            result.resultCode = ResultBadLength;
            return;
        }
        body.resize(count);
        for (int i = 0; i < count; ++i) {
            const quint8 high = kNibble[static_cast<quint8>(chars[1 + 2 * i])];
            const quint8 low = kNibble[static_cast<quint8>(chars[2 + 2 * i])];
            body[i] = static_cast<char>((high << 4) | low);
        }
        if (lrc(body.constData(), count - 1) != byteAt(body, count - 1))
            result.resultCode = ResultChecksumMismatch;
        return;
    }

    // RTU (and any id other than ASCII, as the frame builder does).
    body = raw.left(size);
    // At least five bytes: three of payload plus two of CRC.
    if (size < kMinPayload + 2) {
        result.resultCode = ResultBadLength;
        return;
    }
    const quint16 crc = crc16(chars, size - 2);
    if (byteAt(body, size - 2) != (crc & 0xFF) || byteAt(body, size - 1) != (crc >> 8))
        result.resultCode = ResultChecksumMismatch;
}

ModbTaskStruct ModbusProtocalParser::parseResponse(const int protocolId, const quint8 slaveAddr,
                                                   const QString& deviceName, const quint16 startReg,
                                                   const QString& tag, const QByteArray& raw)
{
    ModbTaskStruct reply;
    reply.protocolId = protocolId;
    reply.deviceName = deviceName;
    reply.tag = tag;
    reply.startReg = startReg;
    // An empty buffer gives ResultOk with function code 0 and no data, which the result codes
    // define as nothing received.
    if (raw.isEmpty())
        return reply;

    QByteArray body;
    checkFrame(reply, body, raw, raw.size());
    if (reply.resultCode != ResultOk)
        return reply;

    // Address and function code are filled in before the slave check, so a ResultOtherSlave record
    // still shows who answered.
    reply.slaveAddr = byteAt(body, 0);
    reply.funcCode = byteAt(body, 1);
    if (reply.slaveAddr != slaveAddr) {
        reply.resultCode = ResultOtherSlave;
        return reply;
    }

    // Lengths are counted without the checksum, the same for both framings.
    const int length = body.size();
    // Payload is the body without its checksum: one LRC byte for ASCII, two CRC bytes for RTU.
    const int payload = length - (protocolId == ProtocolAscii ? 1 : 2);
    if (isRegisterRead(reply.funcCode)) {
        const int bytes = byteAt(body, 2);
        // Address, code and count byte plus the data: two registers read over RTU come as 9 bytes,
        // payload 7 and count 4, and 4 + 3 matches.
        if (payload != bytes + 3) {
            qDebug().noquote() << QStringLiteral("\n---> err bytes: %1").arg(bytes);
            qDebug().noquote() << QStringLiteral("\n---> err hexRxBuff.size(): %1").arg(length);
            reply.resultCode = ResultByteCountMismatch;
            return reply;
        }
        reply.dataLen = static_cast<quint8>(bytes);
        reply.data = body.mid(3, bytes);
        return reply;
    }
    switch (reply.funcCode) {
    case 1:
    case 2:
        break;
    // The echo of address, code, register and value; only the register is kept.
    case 5:
        if (payload != 6) {
            reply.resultCode = ResultBadLength;
            break;
        }
        reply.startReg = wordAt(body, 2);
        break;
    // The echoed value lands in regCount, not regValue.
    case 6:
    case 65:
        if (payload != 6) {
            reply.resultCode = ResultBadLength;
            break;
        }
        reply.startReg = wordAt(body, 2);
        reply.regCount = wordAt(body, 4);
        break;
    case 15:
    case 16:
    case 104:
        // Needs nine bytes before the checksum; the echoed first register, count and byte count
        // are taken from the first seven.
        if (payload < 9) {
            reply.resultCode = ResultBadLength;
            break;
        }
        reply.startReg = wordAt(body, 2);
        reply.regCount = wordAt(body, 4);
        reply.byteCount = byteAt(body, 6);
        break;
    // Any other code, exception replies among them, ends as ResultUnhandledFunction with no data
    // copied.
    default:
        reply.resultCode = ResultUnhandledFunction;
        break;
    }
    return reply;
}
