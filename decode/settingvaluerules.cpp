/*
 * Turns raw setting registers into item texts. A caller first fills a RegisterBlock keyed by
 * register number, then applies applySingleRegister to one-register items or applyCodeBit to code
 * bits, which looks its register up in the block itself. registerParts and registerNumber read the
 * registerIndex text, while truncatedInt and shiftedInt keep the double-to-int and shift steps
 * within defined behaviour. DescriptionFaults is shared state: a mutex-guarded set of keys, so
 * each fault is logged once however many decodes meet it.
 */
#include "decode/settingvaluerules.h"

#include <QDebug>
#include <QMutexLocker>

#include <cmath>
#include <limits>

using namespace EXmlParser;

namespace SettingValueRules {

RegisterBlock::RegisterBlock(int first, const QVector<quint16>& regs)
{
    m_values.reserve(regs.size());
    for (int k = 0; k < regs.size(); ++k)
        m_values.insert(first + k, regs.at(k));
}

QStringList registerParts(const QString& registerIndex)
{
    QStringList parts = registerIndex.split(QLatin1Char(','));
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

int registerNumber(const QString& part)
{
    bool ok = false;
    const int n = part.trimmed().toInt(&ok);
    // Leading zeros are accepted, so " 007" gives 7, while "-3", "" and "20061a" give -1.
    return ok && n >= 0 ? n : -1;
}

int truncatedInt(double x)
{
    if (std::isnan(x))
        return 0;
    // Clamping comes before the cast because converting an out-of-range double to int is
    // undefined; 3e9 gives INT_MAX and -2.7 gives -2.
    if (x >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

int shiftedInt(int v, const QString& direction, int count)
{
    const bool left = direction == QLatin1String("MoveLeft");
    const bool right = direction == QLatin1String("MoveRight");
    if (!left && !right)
        return v;
    // Shifting by a negative count or by 32 or more is undefined in C++, so the result is set
    // here: all bits shifted out, which for a right shift of a negative value leaves -1.
    if (count < 0 || count > 31)
        return right && v < 0 ? -1 : 0;
    if (left)
        return static_cast<int>(static_cast<quint32>(v) << count);
    return v >> count; // arithmetic: the sign stays
}

int scaledRegister(const SettingInfo& item, quint16 r)
{
    return truncatedInt(r * item.coefficient.toDouble());
}

void applySingleRegister(SettingInfo& item, quint16 r)
{
    // Example: r = 1234, coefficient "0.1", bitVal "15", MoveRight, bitMoveNum "4": product 123.4,
    // h = 123, 123 >> 4 = 7, 7 AND 15 = 7, value "7".
    const double product = r * item.coefficient.toDouble();
    item.value = QString::number(product, 'g', 6);
    if (item.bitVal.isEmpty())
        return;
    const int h = truncatedInt(product);
    item.rawValue = h;
    const int moved = shiftedInt(h, item.bitMoveDirection, item.bitMoveNum.toInt());
    item.value = QString::number(moved & item.bitVal.toInt());
}

QString latin1Text(const QVector<int>& values)
{
    QString text;
    text.reserve(2 * values.size());
    for (int v : values) {
        text += QChar(static_cast<ushort>((v >> 8) & 0xFF));
        text += QChar(static_cast<ushort>(v & 0xFF));
    }
    return text;
}

CodeBitOutcome applyCodeBit(CodeBitInfo& bit, const RegisterBlock& block)
{
    const QStringList parts = registerParts(bit.registerIndex);
    if (parts.size() > 1)
        return CodeBitOutcome::SeveralRegisters;
    const int reg = registerNumber(parts.first());
    if (reg < 0 || !block.contains(reg))
        return CodeBitOutcome::NotInBlock;
    quint32 v = block.value(reg);
    if (!bit.bitVal.isEmpty()) {
        const quint32 mask = static_cast<quint32>(bit.bitVal.toInt());
        if (!bit.bitMoveDirection.isEmpty() && !bit.bitMoveNum.isEmpty()) {
            const bool left = bit.bitMoveDirection == QLatin1String("MoveLeft");
            const bool right = bit.bitMoveDirection == QLatin1String("MoveRight");
            if (left || right) {
                const int n = bit.bitMoveNum.toInt();
                // The shift is on the unsigned value, so no sign is kept: 0x00F0 moved right by 4
                // with mask 15 gives 15.
                const quint32 moved = n < 0 || n > 31 ? 0 : (left ? v << n : v >> n);
                v = moved & mask;
            }
        } else {
            v &= mask;
        }
    }
    bit.registerVal = QString::number(v);
    return CodeBitOutcome::Decoded;
}

bool DescriptionFaults::report(const QString& key, const QString& text)
{
    {
        // Only the check and the insert are under the lock; the warning is written after it is
        // released.
        QMutexLocker locker(&m_mutex);
        if (m_reported.contains(key))
            return false;
        m_reported.insert(key);
    }
    qWarning().noquote() << text;
    return true;
}

QString severalRegistersText(const QString& owner, const CodeBitInfo& bit)
{
    return QStringLiteral("---> code bit \"%1\" of %2 names several registers (%3); skipped")
        .arg(bit.name, owner, bit.registerIndex);
}

} // namespace SettingValueRules
