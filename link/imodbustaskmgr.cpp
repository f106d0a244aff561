/*
 * Builds the request records of one device from the address, baud rate, port, protocol id and name
 * stored by the setters, which must be set before any request is built. Each create call passes
 * through build, buildWithValue or buildModule, then fillModbusTask or fillModuleTask, then
 * fillDevice. Any failed check logs one line through refuse and yields std::nullopt. Every step
 * fills a copy and hands it back only when all its checks have passed. Only build attaches a
 * download ticket, so requests made through buildWithValue or buildModule carry none.
 */
#include "link/imodbustaskmgr.h"

#include "decode/downloadflags.h"

#include <QDebug>

using namespace ModbusProtocal;

namespace {

// Slave addresses of single devices; 0 is the broadcast address.
constexpr int kFirstSlave = 1;
constexpr int kLastSlave = 247;
// Most registers one code-16 write may carry.
constexpr int kMaxWriteRegisters = 123;

// Register numbers and counts travel as 16-bit words: 0 and 65535 pass, while -1 and 65536 fail.
bool fitsWord(int value) { return value >= 0 && value <= 0xFFFF; }
// A value written to a register: signed or unsigned 16 bits.
bool fitsRegisterValue(int value) { return value >= -0x8000 && value <= 0xFFFF; }

} // namespace

IModbusTaskMgr::IModbusTaskMgr(QObject* parent)
    : QObject(parent)
{
}

void IModbusTaskMgr::setProtocolId(const int protocolId) { m_protocolId = protocolId; }
void IModbusTaskMgr::setDeviceName(const QString& deviceName) { m_deviceName = deviceName; }
// Kept as text and parsed only when a request is built, so a bad address is reported on each
// request rather than when it is set.
void IModbusTaskMgr::setSlaveAddress(const QString& slaveAddress) { m_slaveAddressText = slaveAddress; }
void IModbusTaskMgr::setHostAddress(const QString& hostAddress) { m_hostAddress = hostAddress; }
void IModbusTaskMgr::setBaudRate(const QString& baudRate) { m_baudRateText = baudRate; }
void IModbusTaskMgr::setSerialPort(ExtendSerialPort* port) { m_serialPort = port; }

// Every refusal names the device, so the log shows which device's request was dropped; noquote
// keeps the arguments free of extra quotes.
void IModbusTaskMgr::refuse(const QString& why) const
{
    qWarning().noquote() << QStringLiteral("--->IModbusTaskMgr: request for %1 not sent: %2").arg(m_deviceName, why);
}

// Checks the slave address first, then the register and count, and writes into `out` only after
// both pass, so a refused call leaves `out` as it was.
bool IModbusTaskMgr::fillDevice(ModbTaskStruct& out, int firstRegister, int count, int funcCode) const
{
    bool numeric = false;
    // Text such as "" or "abc" fails the parse, and "0" parses but fails the range check, so no
    // request to the broadcast address is ever built.
    const int slave = m_slaveAddressText.toInt(&numeric, 10);
    if (!numeric || slave < kFirstSlave || slave > kLastSlave) {
        refuse(QStringLiteral("slave address \"%1\" is not 1 to 247").arg(m_slaveAddressText));
        return false;
    }
    if (!fitsWord(firstRegister) || !fitsWord(count)) {
        refuse(QStringLiteral("register %1 or count %2 out of range").arg(firstRegister).arg(count));
        return false;
    }
    out.slaveAddr = static_cast<quint8>(slave);
    out.baudRate = m_baudRateText.toInt(nullptr, 10); // 0 when not a number: the port's default
    out.serialPort = m_serialPort;
    out.deviceName = m_deviceName;
    out.regCount = static_cast<quint16>(count);
    out.startReg = static_cast<quint16>(firstRegister);
    // Two bytes per register: 80 registers give 160.
    out.byteCount = static_cast<quint8>(2 * count);
    out.funcCode = static_cast<quint8>(funcCode);
    return true;
}

bool IModbusTaskMgr::fillModbusTask(ModbTaskStruct& out, int firstRegister, int count, const int funcCode,
                                    const QStringList& values) const
{
    // Works on a copy of `out`, so fields the caller set beforehand (regValue in buildWithValue)
    // survive, and `out` stays untouched when a check fails.
    ModbTaskStruct task = out;
    if (!fillDevice(task, firstRegister, count, funcCode))
        return false;
    // Codes 105 and 108 go as ASCII whatever protocol id the device was given; every other code
    // keeps the device's own id.
    task.protocolId = (funcCode == 105 || funcCode == 108) ? int(ProtocolAscii) : m_protocolId;
    if (funcCode == 16) {
        // Each register needs exactly one value, and a write holds at most 123 registers: 3 values
        // for count 3 pass, while 2 values, or 124 values for count 124, are refused.
        if (values.isEmpty() || values.size() != count || count > kMaxWriteRegisters) {
            refuse(QStringLiteral("%1 values for %2 registers from register %3")
                       .arg(values.size())
                       .arg(count)
                       .arg(firstRegister));
            return false;
        }
        QByteArray data;
        data.reserve(2 * values.size());
        for (const QString& text : values) {
            bool numeric = false;
            const int value = text.toInt(&numeric, 10);
            if (!numeric || !fitsRegisterValue(value)) {
                refuse(QStringLiteral("value \"%1\" for register %2 is not a 16-bit number").arg(text).arg(firstRegister));
                return false;
            }
            // Sends the high byte first: "300" gives 01 2C, and "-2" gives FF FE because of the
            // arithmetic shift and the masks.
            data.append(static_cast<char>((value >> 8) & 0xFF));
            data.append(static_cast<char>(value & 0xFF));
        }
        // Only a code-16 request gets a payload; every other code keeps whatever data the copy
        // already held.
        task.data = data;
    }
    out = task;
    return true;
}

// Checks the module before the device fields, so an out-of-range module is refused even when the
// address is valid. It has no ASCII override, so it always uses the device's protocol id.
bool IModbusTaskMgr::fillModuleTask(ModbTaskStruct& out, int firstRegister, int count, int module,
                                    const int funcCode) const
{
    if (module < 0 || module > 0xFF) {
        refuse(QStringLiteral("module %1 out of range").arg(module));
        return false;
    }
    ModbTaskStruct task = out;
    if (!fillDevice(task, firstRegister, count, funcCode))
        return false;
    task.protocolId = m_protocolId;
    task.moduleIndex = static_cast<quint8>(module);
    out = task;
    return true;
}

IModbusTaskMgr::Task IModbusTaskMgr::build(int funcCode, int firstRegister, int count, const QStringList& values) const
{
    ModbTaskStruct task;
    if (!fillModbusTask(task, firstRegister, count, funcCode, values))
        return std::nullopt;
    // A block or record request belongs to its device's download of that
    // kind as it is now.
    task.download = downloadFlags().ticketFor(task.funcCode, m_deviceName);
    return task;
}

// Checks the value before any other field, stores it as 16 bits (-1 becomes 65535), and fills a
// request for a single register.
IModbusTaskMgr::Task IModbusTaskMgr::buildWithValue(int funcCode, int registerIndex, int value) const
{
    if (!fitsRegisterValue(value)) {
        refuse(QStringLiteral("value %1 for register %2 is not a 16-bit number").arg(value).arg(registerIndex));
        return std::nullopt;
    }
    ModbTaskStruct task;
    task.regValue = static_cast<quint16>(value);
    if (!fillModbusTask(task, registerIndex, 1, funcCode))
        return std::nullopt;
    return task;
}

IModbusTaskMgr::Task IModbusTaskMgr::buildModule(int firstRegister, int count, int module) const
{
    ModbTaskStruct task;
    // Module reads always use code 109.
    if (!fillModuleTask(task, firstRegister, count, module, 109))
        return std::nullopt;
    return task;
}

IModbusTaskMgr::Task IModbusTaskMgr::createLiveDataTask() const { return build(3, 1, 80); }
IModbusTaskMgr::Task IModbusTaskMgr::createAlarmBitsTask() const { return build(66, 0, 81); }
IModbusTaskMgr::Task IModbusTaskMgr::createUnitStatus3071Task() const { return build(4, 3071, 120); }
IModbusTaskMgr::Task IModbusTaskMgr::createMainStatusTask() const { return build(4, 81, 40); }
IModbusTaskMgr::Task IModbusTaskMgr::createUnitStatusTask() const { return build(4, 121, 120); }
IModbusTaskMgr::Task IModbusTaskMgr::createModuleBlock1Task(int module) const { return buildModule(2000, 73, module); }
IModbusTaskMgr::Task IModbusTaskMgr::createModuleBlock2Task(int module) const { return buildModule(2073, 80, module); }

IModbusTaskMgr::Task IModbusTaskMgr::createFaultWaveTask(int firstRegister, const QString& tag) const
{
    Task task = build(105, firstRegister, 100);
    if (task)
        task->tag = tag;
    return task;
}

IModbusTaskMgr::Task IModbusTaskMgr::createFaultMarkTask(int firstRegister, const QString& tag) const
{
    Task task = build(105, firstRegister, 5);
    if (task)
        task->tag = tag;
    return task;
}

IModbusTaskMgr::Task IModbusTaskMgr::createFaultDebugTask(int firstRegister) const { return build(108, firstRegister, 100); }
// Writes the value 34 to register 352 with code 104, one register.
IModbusTaskMgr::Task IModbusTaskMgr::createClearFaultWaveTask() const { return buildWithValue(104, 352, 34); }
IModbusTaskMgr::Task IModbusTaskMgr::createHistoryRecordTask(int record) const { return build(102, record, 5); }
IModbusTaskMgr::Task IModbusTaskMgr::createScodeRecordTask(int record) const { return build(106, record, 36); }

IModbusTaskMgr::Task IModbusTaskMgr::createSetting301Task() const { return build(101, 301, 35); }
IModbusTaskMgr::Task IModbusTaskMgr::createSetting301SingleTask() const { return build(101, 301, 1); }
IModbusTaskMgr::Task IModbusTaskMgr::createSysConfigTask() const { return build(101, 321, 9); }
IModbusTaskMgr::Task IModbusTaskMgr::createSetting361Task() const { return build(101, 361, 30); }
IModbusTaskMgr::Task IModbusTaskMgr::createTriggerTask() const { return build(101, 361, 8); }
IModbusTaskMgr::Task IModbusTaskMgr::createSetting369Task() const { return build(101, 369, 22); }
IModbusTaskMgr::Task IModbusTaskMgr::createSetting401Task() const { return build(101, 401, 50); }
IModbusTaskMgr::Task IModbusTaskMgr::createSetting421x60Task() const { return build(101, 421, 60); }
IModbusTaskMgr::Task IModbusTaskMgr::createSetting421x71Task() const { return build(101, 421, 71); }
IModbusTaskMgr::Task IModbusTaskMgr::createSetting421x80Task() const { return build(101, 421, 80); }
IModbusTaskMgr::Task IModbusTaskMgr::createSettingReadTask(int firstRegister, quint16 count) const
{
    // Every quint16 count passes the 16-bit check, so only the first register and the slave
    // address can cause a refusal here.
    return build(101, firstRegister, count);
}

IModbusTaskMgr::Task IModbusTaskMgr::createWriteRegistersTask(const EXmlParser::WriteReginfo& write) const
{
    bool numeric = false;
    // The register index comes as text and must parse in base 10. The count and the values are
    // checked later by fillModbusTask, so a list whose length differs from the count is refused
    // there.
    const int firstRegister = write.registerIndex.toInt(&numeric, 10);
    if (!numeric) {
        refuse(QStringLiteral("register \"%1\" is not a number").arg(write.registerIndex));
        return std::nullopt;
    }
    return build(16, firstRegister, write.registerCount, write.values);
}

IModbusTaskMgr::Task IModbusTaskMgr::createWriteOneTask(int registerIndex, quint16 value) const
{
    // The value is turned into decimal text and parsed back. Every quint16 fits the register
    // range, so 65535 becomes the bytes FF FF.
    return build(16, registerIndex, 1, {QString::number(value)});
}

IModbusTaskMgr::Task IModbusTaskMgr::createWriteSingleTask(int registerIndex, int value) const
{
    return buildWithValue(6, registerIndex, value);
}

IModbusTaskMgr::Task IModbusTaskMgr::createCommandTask(int registerIndex, int value) const
{
    // Same shape as the single write, but with code 104, the code the clear-fault-wave request
    // uses as well.
    return buildWithValue(104, registerIndex, value);
}
