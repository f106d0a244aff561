// Arbitrary bytes as a received Modbus frame, parsed in both framings.

#include "link/modbusprotocalparser.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

// Drops every Qt message the frame parser logs.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Checks the decoder's promises: an accepted reply carries exactly dataLen bytes, a refused one
// carries none, and the device name and tag come back as given.
void parse(int protocolId, const QByteArray& raw)
{
    using namespace ModbusProtocal;
    ModbTaskStruct reply = ModbusProtocalParser::parseResponse(protocolId, 1, "fuzz", 7, "tag", raw);
    // Once more as the expected slave, so the function-code checks run too.
    if (reply.resultCode == ResultOtherSlave)
        reply = ModbusProtocalParser::parseResponse(protocolId, reply.slaveAddr, "fuzz", 7, "tag", raw);

    if (reply.resultCode == ResultOk && reply.data.size() != reply.dataLen)
        __builtin_trap();
    if (reply.resultCode != ResultOk && !reply.data.isEmpty())
        __builtin_trap();
    if (reply.deviceName != QLatin1String("fuzz") || reply.tag != QLatin1String("tag"))
        __builtin_trap();

    QByteArray body;
    ModbTaskStruct check;
    check.protocolId = protocolId;
    // Passing an expected length one byte longer than the frame runs the frame check with a length
    // that can never match; its result is ignored.
    ModbusProtocalParser::checkFrame(check, body, raw, raw.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initializer installs the handler once per process.
    static const bool quiet = (qInstallMessageHandler(dropMessages), true);
    Q_UNUSED(quiet)
    const QByteArray raw(reinterpret_cast<const char*>(data), int(size));
    // The same bytes go through both ASCII and RTU framing.
    parse(ModbusProtocal::ProtocolAscii, raw);
    parse(ModbusProtocal::ProtocolRtu, raw);
    return 0;
}
