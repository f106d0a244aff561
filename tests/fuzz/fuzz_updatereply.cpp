// Arbitrary bytes as a reply to one of the firmware update's Modbus
// requests, checked in both framings.

#include "maintenance/ymodem.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void parse(qint32 protocol, const QByteArray& raw)
{
    const std::optional<QByteArray> bytes = Ymodem::parseModbusReply(raw, protocol);
    const std::optional<quint16> value = Ymodem::replyValue(raw, protocol);
    // A value needs accepted value bytes, and it is their last whole pair.
    if (value && (!bytes || bytes->size() < 2))
        __builtin_trap();
    if (bytes && bytes->size() >= 2 && !value)
        __builtin_trap();
    if (bytes && bytes->size() > raw.size())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(dropMessages), true);
    Q_UNUSED(quiet)
    const QByteArray raw(reinterpret_cast<const char*>(data), int(size));
    parse(0, raw);
    parse(1, raw);
    return 0;
}
