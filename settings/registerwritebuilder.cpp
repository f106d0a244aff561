#include "settings/registerwritebuilder.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "decode/settingvaluerules.h"
#include "model/modelnames.h"

#include <QDate>
#include <QTime>
#include <QRegularExpression>

#include <cmath>

using namespace EXmlParser;
using SettingValueRules::registerNumber;
using SettingValueRules::registerParts;

namespace {

constexpr qint64 kLowestWord = -32768; // what the request builder still sends as 16 bits
constexpr qint64 kHighestWord = 65535;

bool fitsWord(qint64 v) { return v >= kLowestWord && v <= kHighestWord; }

// Two decimal digits as one BCD byte (45 gives 0x45).
int bcdByte(int v) { return ((v / 10) << 4) | (v % 10); }

WriteReginfo entry(const QString& reg, const QString& value) { return WriteReginfo{reg, 1, {value}}; }

// The coefficient of an item that scales its register, or 0 when it has
// none that can be divided by.
double divisor(const SettingInfo& item)
{
    bool ok = false;
    const double c = item.coefficient.toDouble(&ok);
    return ok && std::isfinite(c) && c != 0.0 ? c : 0.0;
}

// The register value with the bit field set to v, under the decoder's
// rule: the field shows (register >> n) & mask for "MoveRight",
// (register << n) & mask for "MoveLeft" and register & mask otherwise. False
// when v cannot be shown that way (bits outside the field, or low bits a
// left shift never gives).
bool mergeField(qint64 cur, int v, const QString& direction, int n, int mask, qint64& result)
{
    // A field holds no negative value; refused before any shift, which a
    // negative value would make undefined.
    if (v < 0)
        return false;
    const bool right = direction == QLatin1String("MoveRight");
    const bool left = direction == QLatin1String("MoveLeft");
    const qint64 m = static_cast<quint32>(mask);
    qint64 field = m;
    qint64 placed = v;
    if (right || left) {
        if (n < 0 || n > 31) {
            // Every bit is shifted out: the field shows 0 whatever the register holds.
            if (v != 0)
                return false;
            result = cur;
            return true;
        }
        field = right ? m << n : m >> n;
        placed = right ? qint64(v) << n : qint64(v) >> n;
        const qint64 shown = right ? placed >> n : placed << n;
        if (shown != v)
            return false;
    }
    if ((qint64(v) & ~m) != 0 || (placed & ~field) != 0)
        return false;
    result = (cur & ~field) | placed;
    return true;
}

} // namespace

RegisterWriteBuilder::RegisterWriteBuilder(const QString& ratedRuleDevice) : m_ratedRuleDevice(ratedRuleDevice) {}

// ---- masks and texts

int RegisterWriteBuilder::maskBitCount(const QString& mask)
{
    for (int k = 1; k <= 16; ++k) {
        if (mask == maskText(k))
            return k;
    }
    return 0;
}

QString RegisterWriteBuilder::maskText(int k)
{
    if (k < 1 || k > 16)
        return QString();
    return QString::number((1u << k) - 1u);
}

QString RegisterWriteBuilder::padText(const QString& text, int length)
{
    QString padded = text;
    while (padded.size() < length)
        padded += QLatin1Char(' ');
    return padded;
}

int RegisterWriteBuilder::bcdTimeWord(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return -1;
    return (bcdByte(hour) << 8) | bcdByte(minute);
}

QString RegisterWriteBuilder::invalidItemText(const SettingInfo& item)
{
    QString label = dictText(item.typeName);
    if (label.isEmpty())
        label = item.typeName;
    QString pattern = dictText("%1的设置值无效");
    if (pattern.isEmpty())
        pattern = QString::fromUtf8("%1的设置值无效");
    return pattern.arg(label);
}

// ---- builds

RegisterWriteBuilder::ModbusWrites RegisterWriteBuilder::modbusWrites(const QList<SettingInfo>& items) const
{
    ModbusWrites result;
    for (int i = 0; i < items.size(); ++i) {
        const SettingInfo& item = items.at(i);
        const Outcome outcome = registerParts(item.registerIndex).size() > 1
                                    ? encodeModbusMultiRegister(item, result.writes)
                                    : encodeModbusItem(item, result.writes);
        if (outcome == Outcome::Invalid) {
            result.invalidItem = i;
            break;
        }
    }
    return result;
}

RegisterWriteBuilder::CardWrites RegisterWriteBuilder::cardWrites(const QList<SettingInfo>& items) const
{
    CardWrites result;
    for (int i = 0; i < items.size(); ++i) {
        const SettingInfo& item = items.at(i);
        const Outcome outcome = registerParts(item.registerIndex).size() > 1
                                    ? encodeCardMultiRegister(item, result.pending, result.map)
                                    : encodeCardItem(item, result.pending, result.map);
        if (outcome == Outcome::Invalid) {
            result.invalidItem = i;
            break;
        }
    }
    return result;
}

bool RegisterWriteBuilder::buildModbusWrites(const QString& deviceName, const QList<SettingInfo>& items) const
{
    const ModbusWrites built = modbusWrites(items);
    if (built.invalidItem >= 0) {
        showPromptBox(invalidItemText(items.at(built.invalidItem)));
        return false;
    }
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigChangedSettingData(deviceName, built.writes);
    return true;
}

bool RegisterWriteBuilder::buildCardWrites(const QString& deviceName, const QList<SettingInfo>& items) const
{
    const CardWrites built = cardWrites(items);
    if (built.invalidItem >= 0) {
        showPromptBox(invalidItemText(items.at(built.invalidItem)));
        return false;
    }
    if (!built.map.isEmpty()) {
        if (CMessageBus* bus = AppContext::instance().messageBus())
            emit bus->sigSNMPSettingUps(deviceName, built.map);
    }
    return true;
}

// ---- one register

bool RegisterWriteBuilder::ratedRuleApplies(const SettingInfo& item) const
{
    using namespace ModelNames;
    if (m_ratedRuleDevice.isEmpty() || !item.bitVal.isEmpty())
        return false;
    if (item.registerIndex != QLatin1String("323") && item.registerIndex != QLatin1String("324"))
        return false;
    return isOneOf(modelOf(m_ratedRuleDevice), {&kKv11Big, &kKvx31, &kKv31});
}

RegisterWriteBuilder::Outcome RegisterWriteBuilder::singleRegisterValue(const SettingInfo& item,
                                                                        const WriteReginfoListType& pending,
                                                                        bool ratedRule, QString& out) const
{
    const QString reg = item.registerIndex.trimmed();
    const double c = divisor(item);
    if (registerNumber(reg) < 0 || c == 0.0)
        return Outcome::Invalid;
    bool ok = false;

    if (item.bitVal.isEmpty()) {
        qint64 word = 0;
        if (ratedRule) {
            // Volt-amperes as they stand, without the coefficient.
            word = item.value.toInt(&ok);
        } else {
            const double shown = item.value.toDouble(&ok);
            if (!ok || !std::isfinite(shown))
                return Outcome::Invalid;
            // Six significant digits take out the error of the division
            // (23.4 / 0.1 is just below 234); a fraction or an exponent left
            // over is no register value.
            word = QString::number(shown / c, 'g', 6).toInt(&ok);
        }
        if (!ok || !fitsWord(word))
            return Outcome::Invalid;
        out = QString::number(word);
        return Outcome::Encoded;
    }

    // The register as last read, or as an earlier item of this build left it.
    qint64 cur = SettingValueRules::truncatedInt(item.rawValue / c);
    for (const WriteReginfo& write : pending) {
        if (write.registerIndex == reg)
            cur = write.values.value(0).toInt();
    }
    const int v = item.value.trimmed().toInt(&ok);
    qint64 result = 0;
    if (!ok || !mergeField(cur, v, item.bitMoveDirection, item.bitMoveNum.toInt(), item.bitVal.toInt(), result)
        || !fitsWord(result))
        return Outcome::Invalid;
    out = QString::number(result);
    return Outcome::Encoded;
}

RegisterWriteBuilder::Outcome RegisterWriteBuilder::encodeModbusItem(const SettingInfo& item,
                                                                     WriteReginfoListType& writes) const
{
    QString value;
    const Outcome outcome = singleRegisterValue(item, writes, ratedRuleApplies(item), value);
    if (outcome == Outcome::Encoded)
        writes << entry(item.registerIndex.trimmed(), value);
    return outcome;
}

RegisterWriteBuilder::Outcome RegisterWriteBuilder::encodeCardItem(const SettingInfo& item,
                                                                   WriteReginfoListType& pending,
                                                                   QMap<QString, QString>& map) const
{
    QString value;
    const Outcome outcome = singleRegisterValue(item, pending, false, value);
    if (outcome == Outcome::Encoded) {
        const QString reg = item.registerIndex.trimmed();
        pending << entry(reg, value);
        map.insert(reg, value);
    }
    return outcome;
}

// ---- several registers

RegisterWriteBuilder::Outcome RegisterWriteBuilder::textWords(const SettingInfo& item, int fieldLength,
                                                              WriteReginfoListType& writes) const
{
    const QStringList parts = registerParts(item.registerIndex);
    const QString text = padText(item.value.left(fieldLength), fieldLength);
    const int words = qMin(text.size() / 2, parts.size());
    for (int k = 0; k < words; ++k) {
        if (registerNumber(parts.at(k)) < 0)
            return Outcome::Invalid;
    }
    // A character beyond Latin-1 has no byte of its own: it is sent as 0.
    auto code = [&text](int i) {
        const ushort u = text.at(i).unicode();
        return u <= 0xFF ? int(u) : 0;
    };
    for (int k = 0; k < words; ++k)
        writes << entry(parts.at(k), QString::number((code(2 * k) << 8) + code(2 * k + 1)));
    return Outcome::Encoded;
}

RegisterWriteBuilder::Outcome RegisterWriteBuilder::encodeModbusMultiRegister(const SettingInfo& item,
                                                                              WriteReginfoListType& writes) const
{
    const QString first = registerParts(item.registerIndex).value(0);
    if (first == QLatin1String("308")) {
        // The serial number: four digits in each of 308 and 309.
        static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
        if (!eightDigits.match(item.value).hasMatch())
            return Outcome::Invalid;
        writes << entry(QStringLiteral("308"), item.value.left(4)) << entry(QStringLiteral("309"), item.value.mid(4));
        return Outcome::Encoded;
    }
    if (first == QLatin1String("427"))
        return textWords(item, 10, writes);
    if (first == QLatin1String("432"))
        return textWords(item, 16, writes);
    if (first == QLatin1String("424")) {
        // The clock, as BCD bytes: 424 second and minute, 425 hour and day,
        // 426 month and year - 2000.
        // Date and time apart: a clock time is no moment of the host's time zone.
        const QStringList halves = item.value.split(QLatin1Char(' '));
        const QDate d = QDate::fromString(halves.value(0), QStringLiteral("yyyy/MM/dd"));
        const QTime t = QTime::fromString(halves.value(1), QStringLiteral("hh:mm:ss"));
        if (halves.size() != 2 || !d.isValid() || !t.isValid() || d.year() < 2000 || d.year() > 2099)
            return Outcome::Invalid;
        writes << entry(QStringLiteral("424"), QString::number((bcdByte(t.second()) << 8) | bcdByte(t.minute())))
               << entry(QStringLiteral("425"), QString::number((bcdByte(t.hour()) << 8) | bcdByte(d.day())))
               << entry(QStringLiteral("426"), QString::number((bcdByte(d.month()) << 8) | bcdByte(d.year() - 2000)));
        return Outcome::Encoded;
    }
    return Outcome::Dropped;
}

RegisterWriteBuilder::Outcome RegisterWriteBuilder::encodeCardMultiRegister(const SettingInfo& item,
                                                                            WriteReginfoListType& pending,
                                                                            QMap<QString, QString>& map) const
{
    const QString first = registerParts(item.registerIndex).value(0);
    int fieldLength = 0;
    if (first == QLatin1String("20061"))
        fieldLength = 10;
    else if (first == QLatin1String("20066"))
        fieldLength = 16;
    else
        return Outcome::Dropped; // the card takes no serial number or clock
    WriteReginfoListType words;
    const Outcome outcome = textWords(item, fieldLength, words);
    if (outcome != Outcome::Encoded)
        return outcome;
    for (const WriteReginfo& w : words) {
        pending << w;
        map.insert(w.registerIndex, w.values.value(0));
    }
    return outcome;
}
