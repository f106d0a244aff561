// Arbitrary bodies, JSON or not, as network-card answers of every request
// kind through the card reply decoder, for a card device with description
// items (some of them with odd registers and factors), a second one and a
// device that is not in the map; now and then a device loss instead.
//
// Input: byte 0 the device (bit 7 set: the answer is built as JSON from
// the rest, see below), byte 1 the request kind (240-247: the emptied
// state of a lost device instead; 248-255: that number as the kind), the
// rest the answer's bytes as the link reads them (UTF-8 up to a zero byte).
//
// A built answer is a JSON object shaped like the card's answer of that
// kind ("data" with "params", "modeData", "alarmList", "records" ... and
// members named as the card names them, in the counts the decoders tell
// apart), whose names, counts and values the remaining bytes choose, so
// that every decoder is reached with objects it reads deep down.

#include "app/appcontext.h"
#include "app/prompt.h"
#include "decode/snmpdataparser.h"
#include "link/cardrequest.h"
#include "tests/decode/decodesupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <cmath>
#include <cstring>
#include <limits>

#include <cstddef>
#include <cstdint>

using namespace EXmlParser;

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

const QStringList& deviceNames()
{
    static const QStringList names = {"SNMP(Auto)_card1", "KV31(10-20kVA)_card2", "not in the map_3"};
    return names;
}

SettingInfo setting(const QString& reg, const QString& coefficient, const QString& mask = QString(),
                    const QString& direction = QString(), const QString& shift = QString())
{
    SettingInfo item;
    item.registerIndex = reg;
    item.coefficient = coefficient;
    item.bitVal = mask;
    item.bitMoveDirection = direction;
    item.bitMoveNum = shift;
    return item;
}

CodeBitInfo codeBit(const QString& reg, const QString& mask, const QString& direction, const QString& shift)
{
    CodeBitInfo bit;
    bit.name = reg;
    bit.registerIndex = reg;
    bit.bitVal = mask;
    bit.bitMoveDirection = direction;
    bit.bitMoveNum = shift;
    return bit;
}

// Bytes taken one by one; 0 once they run out.
class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    int word() { return byte() << 8 | byte(); }
    double real()
    {
        unsigned char raw[sizeof(double)];
        for (unsigned char& b : raw)
            b = byte();
        double v;
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    QString text()
    {
        QByteArray bytes;
        for (int n = byte() % 24; n > 0 && !empty(); --n)
            bytes.append(static_cast<char>(byte()));
        return QString::fromUtf8(bytes);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

QJsonValue anyValue(Bytes& in, int depth);

QJsonValue numberText(Bytes& in)
{
    static const char* const texts[] = {"230.5", "-1", "4.35", "0", "1", "65535", "65536", "1e308", "-1e308",
                                        "nan",   "inf", "", " ", "0x10", "12abc", "2147483648", "-2147483649"};
    return QString::fromLatin1(texts[in.byte() % (sizeof texts / sizeof *texts)]);
}

// Any JSON value: numbers of every size and sign, numeric and other
// texts, and now and then nested arrays and objects.
QJsonValue anyValue(Bytes& in, int depth)
{
    switch (in.byte() % 12) {
    case 0: return in.byte() - 128;
    case 1: return in.word();
    case 2: return in.word() - 65536;
    case 3: {
        const double v = in.real();
        return std::isfinite(v) ? v : std::numeric_limits<double>::max();
    }
    case 4: return numberText(in);
    case 5: return in.text();
    case 6: return bool(in.byte() & 1);
    case 7: return QJsonValue();
    case 8:
        if (depth > 0) {
            QJsonArray list;
            for (int n = in.byte() % 4; n > 0; --n)
                list << anyValue(in, depth - 1);
            return list;
        }
        return 0;
    case 9:
        if (depth > 0)
            return QJsonObject{{in.text(), anyValue(in, depth - 1)}};
        return 1;
    case 10: return QString::number(in.word());
    default: return static_cast<double>(in.word()) / 10.0;
    }
}

// A member name as the card writes them, or beside them.
QString memberName(Bytes& in, const QString& prefix, int first)
{
    switch (in.byte() % 6) {
    case 0: return prefix + QString::number(first - 8 + in.byte());
    case 1: return prefix + QLatin1Char('0') + QString::number(first + in.byte() % 100);
    case 2: return QStringLiteral("2_0_1002");
    case 3: return in.text();
    default: return prefix + QString::number(first + in.byte());
    }
}

// A list of values named prefix + id from `first`, as many as a chosen
// count (the counts the decoders tell apart among them), some of them
// left out, renamed or of another type.
QJsonObject valueList(Bytes& in, const QString& prefix, int first)
{
    static const int counts[] = {0, 1, 3, 4, 6, 7, 8, 24, 25, 26, 34, 35, 54, 55, 56, 61,
                                 62, 69, 70, 71, 87, 88, 89, 108, 109, 116, 117, 118, 148, 149, 150};
    const int count = counts[in.byte() % (sizeof counts / sizeof *counts)];
    const bool texts = in.byte() & 1;
    QJsonObject list;
    for (int i = 0; i < count; ++i) {
        const int v = in.word();
        list.insert(prefix + QString::number(first + i),
                    texts ? QJsonValue(QString::number(v / 10.0)) : QJsonValue(v));
    }
    for (int n = in.byte() % 6; n > 0 && !in.empty(); --n) {
        if (in.byte() & 1)
            list.remove(prefix + QString::number(first + in.byte() % qMax(count, 1)));
        else
            list.insert(memberName(in, prefix, first), anyValue(in, 2));
    }
    return list;
}

QJsonObject record(Bytes& in)
{
    static const char* const keys[] = {"id", "device", "name", "value", "time", "no", "level", "sts", "event"};
    QJsonObject r;
    for (const char* key : keys) {
        if (in.byte() % 4)
            r.insert(QLatin1String(key), anyValue(in, 1));
    }
    return r;
}

QJsonArray records(Bytes& in)
{
    QJsonArray list;
    for (int n = in.byte() % 25; n > 0 && !in.empty(); --n)
        list << (in.byte() % 8 ? QJsonValue(record(in)) : anyValue(in, 1));
    return list;
}

// A card answer of the kind, built from the bytes.
QString builtAnswer(quint8 kind, Bytes& in)
{
    QJsonObject data;
    switch (kind) {
    case 5: data.insert(QStringLiteral("modeData"), valueList(in, QString(), 10010)); break;
    case 7:
    case 14:
    case 15: data.insert(QStringLiteral("params"), valueList(in, QStringLiteral("2_0_"), 10000)); break;
    case 8: data.insert(QStringLiteral("params"), valueList(in, QStringLiteral("2_0_"), 20000)); break;
    case 10: data = valueList(in, QString(), 2001); break;
    case 3:
    case 16: data.insert(QStringLiteral("alarmList"), records(in)); break;
    case 2:
    case 18:
        data.insert(QStringLiteral("records"), records(in));
        for (const char* key : {"current", "pages", "total", "info"})
            data.insert(QLatin1String(key), anyValue(in, 1));
        break;
    default:
        for (int n = in.byte() % 4; n > 0; --n)
            data.insert(memberName(in, QString(), 0), anyValue(in, 3));
        break;
    }
    // now and then a payload of the wrong type or a member more (bytes
    // that ran out keep the answer's shape)
    switch (in.byte() % 8) {
    case 6: data.insert(QStringLiteral("params"), anyValue(in, 1)); break;
    case 7: data.insert(in.text(), anyValue(in, 2)); break;
    default: break;
    }
    QJsonObject answer{{"code", 0}, {"msg", "success"}, {"data", data}};
    if (in.byte() % 16 == 15)
        answer.remove(QStringLiteral("data"));
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

UnitStatusBit unitBit(const QString& reg, const QString& mask, const QString& direction, const QString& shift)
{
    UnitStatusBit bit;
    bit.registerIndex = reg;
    bit.bitVal = mask;
    bit.bitMoveDirection = direction;
    bit.bitMoveNum = shift;
    return bit;
}

// The fixture's items, and card setting items on the card's registers and
// beside them.
DeviceProfile cardProfile(const QString& name)
{
    DeviceProfile p = fixtureProfile(name, 4);
    const QStringList regs = {"20000", "20031", "20087", "20088", "19999", "x", "", "20061,20062",
                              "20066,20067,20068", "20001,20099", "-1", "2147483647"};
    const QStringList factors = {"1", "0.1", "-3", "1e308", "nan", "x"};
    DeviceSettingTable& s = p.settingTable;
    CodeGroup codes;
    for (const QString& reg : regs) {
        for (const QString& factor : factors)
            s.systemSettings << setting(reg, factor) << setting(reg, factor, "255", "MoveRight", "4");
        s.upsSettings << setting(reg, "1", "65535", "MoveLeft", "40");
        s.ratedSettings << setting(reg, "0.01", "-1", "sideways", "-2");
        codes.items << codeBit(reg, "12", "MoveLeft", "2") << codeBit(reg, "x", "MoveRight", "99")
                    << codeBit(reg, "3", "", "");
        s.warningCodes << codeBit(reg, "1", "MoveLeft", "");
    }
    s.systemCodeGroups << codes;
    s.customCodeGroups << codes;
    s.batteryGroups << BatteryGroup{QStringLiteral("lead"), s.systemSettings.mid(0, 8)};
    s.inputContacts = s.upsSettings;
    s.outputContacts = s.ratedSettings;
    p.runInfo.output.groups << VisualDataGroup{QStringLiteral("out"), {measurement("U", "0.1", "10034")}};
    p.runInfo.mainRoad.groups << VisualDataGroup{QStringLiteral("in"), {measurement("U", "1", "x")}};
    p.runInfo.byPass.groups << VisualDataGroup{QStringLiteral("card"),
                                               {measurement("U", "1", "10010"), measurement("F", "1", "10264"),
                                                measurement("big", "1", "99999999999")}};
    p.settingTable.upsSettings << setting("10034", "1") << setting("10010", "1");
    p.settingTable.ratedSettings << setting("10012", "1");
    for (const QString& bitIndex : {"0", "15", "16", "31", "-1", "x", "2147483647"})
        p.statusTable.status << statusItem(bitIndex, "81", bitIndex) << statusItem(bitIndex, "120", bitIndex);
    for (UnitStatus& unit : p.statusTable.unitStatus) {
        unit.bits << unitBit("3071", "7", "MoveRight", "4") << unitBit("3110", "-1", "MoveLeft", "31")
                  << unitBit("3072", "255", "MoveLeft", "99") << unitBit("122", "1", "", "")
                  << unitBit("130", "x", "MoveRight", "-3");
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    // Lives to the end of the process, like the program's own application object.
    new QCoreApplication(*argc, *argv);
    setPromptHandler([](const QString&, const QString&, QWidget*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    AppContext& context = AppContext::instance();
    SnmpDataParser* parser = context.snmpDataParser();
    static const DeviceProfile first = cardProfile(deviceNames().at(0));
    static const DeviceProfile second = fixtureProfile(deviceNames().at(1), 0);
    context.setDeviceProfile(deviceNames().at(0), first);
    context.setDeviceProfile(deviceNames().at(1), second);

    const QString& name = deviceNames().at((data[0] & 0x7F) % deviceNames().size());
    const bool built = data[0] & 0x80;
    const quint8 selector = data[1];
    const quint8 kind = selector < 240 ? static_cast<quint8>(selector % 20) : selector;
    QString body;
    if (built) {
        Bytes in(data + 2, size - 2);
        body = builtAnswer(kind, in);
    } else {
        body = CardRequest::answerText(QByteArray(reinterpret_cast<const char*>(data + 2), int(size - 2)));
    }

    if (selector >= 240 && selector < 248)
        parser->publishDeviceCleared(name);
    else
        parser->dispatchReply(name, kind, body);

    // An answer is announced as the device's only while it is announced.
    if (!parser->answeringDevice().isEmpty())
        __builtin_trap();

    // A token the answer gave is one our headers can carry.
    for (const QString& device : deviceNames()) {
        DeviceProfile p;
        if (context.getDeviceProfile(device, p) && !p.cardInfo.cardToken.isEmpty() &&
            !CardRequest::isUsableToken(p.cardInfo.cardToken))
            __builtin_trap();
    }
    DeviceProfile absent;
    if (context.getDeviceProfile(deviceNames().at(2), absent))
        __builtin_trap();
    return 0;
}
