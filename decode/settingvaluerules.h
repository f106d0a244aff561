#pragma once

// The rules that turn setting registers into the values of a model's
// setting items. The serial setting blocks and the network card's setting
// values use the same rules; only the register numbers differ (a serial
// block starts at its first register, the card's one block at 20000), and
// each caller decides which items a block decodes, in which order, and
// which multi-register items it knows.

#include "model/descriptionrecords.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace SettingValueRules {

// Setting registers by their number. A rule reads only registers the block
// holds; an item naming any other register keeps its value.
class RegisterBlock
{
public:
    RegisterBlock() = default;
    // The registers first, first + 1, ... holding `regs`.
    RegisterBlock(int first, const QVector<quint16>& regs);

    void insert(int reg, quint16 value) { m_values.insert(reg, value); }
    bool contains(int reg) const { return m_values.contains(reg); }
    // The register's value; 0 when the block lacks it.
    quint16 value(int reg) const { return m_values.value(reg, 0); }
    int size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    QHash<int, quint16> m_values;
};

// The parts of a registerIndex text split at "," ("20061,20062" gives
// two), each without blanks around it.
QStringList registerParts(const QString& registerIndex);

// The register number of one part (decimal, blanks around it allowed), or
// -1 when it is no number or negative.
int registerNumber(const QString& part);

// x truncated toward zero, kept within int; NaN gives 0.
int truncatedInt(double x);

// v shifted as a description says: "MoveLeft" by `count` bits to the left,
// "MoveRight" to the right (arithmetic), any other direction not at all. A
// count outside 0 to 31 shifts every bit out.
int shiftedInt(int v, const QString& direction, int count);

// The single-register rule for an item whose one register holds r, with c
// its coefficient (0 when it is no number):
// - value = r x c with up to six significant digits;
// - when bitVal is set: h = r x c truncated toward zero is the raw value,
//   h is shifted by bitMoveDirection and bitMoveNum, and value = the
//   decimal of (h AND bitVal). The shift comes before the mask in both
//   directions.
void applySingleRegister(EXmlParser::SettingInfo& item, quint16 r);

// The item's coefficient times r, truncated toward zero.
int scaledRegister(const EXmlParser::SettingInfo& item, quint16 r);

// Two characters per value: the Latin-1 character of its high byte, then
// that of its low byte (a zero byte gives a NUL character).
QString latin1Text(const QVector<int>& values);

// What the code-bit rule did with one bit.
enum class CodeBitOutcome {
    Decoded,          // registerVal holds the register's bits
    NotInBlock,       // its register is not in the block (or no number): kept
    SeveralRegisters, // registerIndex names several registers: kept; a description fault
};

// The code-bit rule: v = the bit's one register (unsigned, no coefficient).
// When bitVal is set and both bitMoveDirection and bitMoveNum are set,
// "MoveLeft" gives (v << n) AND bitVal, "MoveRight" (v >> n) AND bitVal and
// any other direction leaves v unmasked; when either is empty, v AND
// bitVal. registerVal = the decimal of v.
CodeBitOutcome applyCodeBit(EXmlParser::CodeBitInfo& bit, const RegisterBlock& block);

// Faults of a model's description found while decoding, written to the
// diagnostic log once per key for the life of the program. Safe to use
// from any thread.
class DescriptionFaults
{
public:
    // True (and `text` logged) the first time `key` is reported.
    bool report(const QString& key, const QString& text);

private:
    QMutex m_mutex;
    QSet<QString> m_reported;
};

// The text logged for a code bit that names several registers.
QString severalRegistersText(const QString& owner, const EXmlParser::CodeBitInfo& bit);

} // namespace SettingValueRules
