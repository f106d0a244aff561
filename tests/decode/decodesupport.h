/*
 * Builds Modbus replies, register windows and a small device profile for the decoder tests, and
 * logs what the decoders emit. replyOf packs register values into a reply frame, and block lays
 * out a window with chosen absolute registers set. The measurement and calibration factories mark
 * their values "old" so a test sees which items a decode reached. fixtureProfile combines these
 * into a device with items on register 0, on non-numeric registers and past the block ends, plus a
 * set of units laid out twelve registers apart. BusLog connects when it is built, locks around
 * every access so another thread can emit, and disconnects when destroyed.
 */
#pragma once

// Helpers of the decoder tests: replies built from register values, small
// device profiles, and a log of what the decoders announce on the bus.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "model/deviceprofile.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <map>

// A good reply of `funcCode` for `device` carrying the registers as data.
inline ModbusProtocal::ModbTaskStruct replyOf(int funcCode, const QString& device, const QVector<quint16>& regs,
                                              quint16 startReg = 0)
{
    ModbusProtocal::ModbTaskStruct reply;
    reply.funcCode = static_cast<quint8>(funcCode);
    reply.deviceName = device;
    reply.startReg = startReg;
    for (quint16 v : regs) {
        // Each register becomes two bytes, high byte first: 0x1234 appends 0x12 and then 0x34.
        reply.data.append(static_cast<char>(v >> 8));
        reply.data.append(static_cast<char>(v & 0xFF));
    }
    // dataLen is narrowed to quint8, so more than 127 registers (over 255 bytes) wrap the byte
    // count. The 120-register unit block gives 240 bytes and still fits.
    reply.dataLen = static_cast<quint8>(reply.data.size());
    return reply;
}

// `count` zero registers with the given absolute registers of a block
// starting at `first` set.
inline QVector<quint16> block(int first, int count, const std::map<int, quint16>& values = {})
{
    // The index is the absolute register minus first, so block(81, 40, {{84, 3}}) puts 3 at index
    // 3. Every key must lie in first .. first + count - 1, or the write goes out of bounds.
    QVector<quint16> regs(count, 0);
    for (const auto& v : values)
        regs[v.first - first] = v.second;
    return regs;
}

// The factor becomes the coefficient text, and the value starts as "old" so an untouched item is
// visible.
inline EXmlParser::RegisterValueInfo measurement(const QString& name, const QString& factor, const QString& reg)
{
    EXmlParser::RegisterValueInfo item;
    item.typeName = name;
    item.coefficient = factor;
    item.registerIndex = reg;
    item.value = QStringLiteral("old");
    return item;
}

// Same marker as measurement; the register may be a non-number such as "NULL".
inline EXmlParser::VertifyInfo calibration(const QString& reg, const QString& coefficient)
{
    EXmlParser::VertifyInfo item;
    item.registerIndex = reg;
    item.coefficient = coefficient;
    item.value = QStringLiteral("old");
    return item;
}

// The value keeps StatusInfo's default. options fill optionList and are left empty for plain
// status items.
inline EXmlParser::StatusInfo statusItem(const QString& name, const QString& reg, const QString& bitIndex,
                                         const QStringList& options = {})
{
    EXmlParser::StatusInfo item;
    item.name = name;
    item.registerIndex = reg;
    item.bitIndex = bitIndex;
    item.optionList = options;
    return item;
}

// A device as copied from its model, with a few description items per
// list, among them items whose registers lie outside every block.
inline EXmlParser::DeviceProfile fixtureProfile(const QString& name, int units = 12)
{
    using namespace EXmlParser;
    DeviceProfile p;
    p.baseInfo.Name = name;
    p.runInfo.deviceName = name;
    p.statusTable.deviceName = name;

    VisualDataGroup group;
    group.category = QStringLiteral("Phase A");
    // Registers 65, 2 and 3 lie in the live block 1..80, while 81 is just past it, 0 is before it
    // and "abc" is not a number. liveDataReply expects these last three to stay "old".
    group.items << measurement("Ua", "0.1", "65") << measurement("Ia", "0.01", "2") << measurement("Pa", "100", "3")
                << measurement("beyond", "1", "81") << measurement("zero", "1", "0")
                << measurement("text", "1", "abc");
    p.runInfo.byPass.groups << group;
    VisualDataGroup battery;
    // badFactor has a coefficient that is not a number, and liveDataReply expects its value to
    // become "0".
    battery.items << measurement("Ubat", "1", "52") << measurement("badFactor", "x", "1");
    p.runInfo.battery.groups << battery;
    // A live text set before any decode, which liveDataReply expects a live-data reply to keep.
    p.runInfo.liveTexts << QStringLiteral("kept");

    // Register 65 is the one calibration item that liveDataReply expects the live block to decode;
    // "NULL" and 99 are expected to stay "old".
    p.vertifyTable.model.items << calibration("65", "0.1") << calibration("NULL", "1") << calibration("99", "1");
    p.vertifyTable.equipment.items << calibration("1", "1");
    p.vertifyTable.transformer.items << calibration("1", "1");

    // In order: bit 3 of register 84, the whole of register 90, bit 40 (past a 16-bit word),
    // register 121 (outside 81..120) and a register that is not a number.
    p.statusTable.status << statusItem("S84bit3", "84", "3") << statusItem("S90", "90", "")
                         << statusItem("S85bit40", "85", "40") << statusItem("outside", "121", "")
                         << statusItem("noNumber", "x", "");
    const QStringList options = {QString::fromUtf8("正常"), QString::fromUtf8("故障")};
    // A86 and A87 lie in the main status block and A120 is its last register, while A80 lies
    // before it. Each item has the options normal and fault.
    p.statusTable.alarms << statusItem("A86", "86", "", options) << statusItem("A87", "87", "", options)
                         << statusItem("A120", "120", "", options) << statusItem("A80", "80", "", options);

    // Unit i's only bit reads register 122 + 12i, so unit 3 reads 146. With 12 units, units 11 and
    // 12 read 242 and 254, past the 121..240 block.
    for (int i = 0; i < units; ++i) {
        UnitStatus unit;
        unit.name = QStringLiteral("unit%1").arg(i + 1);
        // bit.value 7 is the matching marker for the bit.
        unit.online = true; // shows whether a decode touched the unit
        UnitStatusBit bit;
        bit.name = QStringLiteral("B");
        bit.registerIndex = QString::number(122 + 12 * i);
        bit.value = 7;
        unit.bits << bit;
        p.statusTable.unitStatus << unit;
    }
    return p;
}

// What the decoders announce, one text per signal, with the thread it came in.
class BusLog
{
public:
    BusLog()
    {
        CMessageBus* bus = AppContext::instance().messageBus();
        m_connections << QObject::connect(bus, &CMessageBus::sigVisualDataParser,
                                          [this](QString d, QVector<uint16>& r) {
                                              add(QStringLiteral("visual|%1|%2").arg(d).arg(r.size()));
                                          })
                      << QObject::connect(bus, &CMessageBus::sigGetUpsDevZEVVer,
                                          [this](QString d) { add("version|" + d); })
                      << QObject::connect(bus, &CMessageBus::sigModuleDataParser,
                                          [this](QString d) { add("module|" + d); })
                      << QObject::connect(bus, &CMessageBus::sigStatusDataParser,
                                          [this](QString d, QString k) { add("status|" + d + "|" + k); })
                      << QObject::connect(bus, &CMessageBus::sigSysOperateParser,
                                          [this](QString d, QString s) { add("operate|" + d + "|" + s); })
                      << QObject::connect(bus, &CMessageBus::sigAlarmInfo,
                                          [this](QString d, QStringList a, QString k) {
                                              add("alarm|" + d + "|" + k + "|" + a.join(";"));
                                          });
    }
    ~BusLog()
    {
        for (const auto& c : m_connections)
            QObject::disconnect(c);
    }

    // Returns a copy under the lock, so a test can read while a decoder thread is still adding.
    QStringList events() const
    {
        QMutexLocker locker(&m_mutex);
        return m_events;
    }
    QList<QThread*> threads() const
    {
        QMutexLocker locker(&m_mutex);
        return m_threads;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_events.clear();
        m_threads.clear();
    }

private:
    // The thread is stored at the same index as its event, so a test can check where every signal
    // was delivered.
    void add(const QString& event)
    {
        QMutexLocker locker(&m_mutex);
        m_events << event;
        m_threads << QThread::currentThread();
    }

    // Declared mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    QStringList m_events;
    QList<QThread*> m_threads;
    QList<QMetaObject::Connection> m_connections;
};
