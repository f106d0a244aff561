#pragma once

#include "model/descriptionrecords.h"

#include <QList>
#include <QMap>
#include <QString>

// Turns the setting items a setting page collected as changed into the
// register writes of one OK, the inverse of the setting value rules the
// reply decoders apply (decode/settingvaluerules.h):
// - serial edition: a list of writes, one register and one 16-bit value
//   each, published as CMessageBus::sigChangedSettingData (also when it is
//   empty; the main window ignores an empty list);
// - card edition: a map from card register to value text, published as
//   CMessageBus::sigSNMPSettingUps only when it holds an entry.
//
// Items are taken in list order. `registerIndex` with one part is a single
// register: a whole register gets value / coefficient (six significant
// digits, so 23.4 with 0.1 gives 234); a bit field (`bitVal` set) is put
// into the register's last read value (`rawValue` / coefficient), or into
// the value an earlier item of the same build wrote to that register, so
// two fields of one register survive together. The serial list then holds
// one entry per item in order; the card map one key per register, the last
// value winning. Several parts name a multi-register item, chosen by its
// first part: serial "308" (eight-digit serial number over 308 and 309),
// "427" and "432" (texts of 10 and 16 Latin-1 characters, two per
// register), "424" (the BCD clock 424-426); card "20061" and "20066"
// (texts). Any other multi-register item, and a serial number or clock on
// the card, is dropped without a message.
//
// An item whose value cannot be written as the decoders would read it back
// is invalid: a coefficient that is empty, 0 or no number; a register that
// is no number; a value that is no number, or gives no 16-bit integer; a bit
// value that does not fit its field; a serial number that is not eight
// digits; a date-time that does not read or lies outside 2000-2099. An
// invalid item refuses the whole build: nothing is published and one
// "PROMPT" box names the item ("%1的设置值无效").
//
// The builder keeps nothing between builds; it runs in the GUI thread.
class RegisterWriteBuilder
{
public:
    enum class Outcome {
        Encoded, // the item's writes were added
        Dropped, // a multi-register item this edition does not write
        Invalid, // the item cannot be written: the build is refused
    };

    // The writes of one serial build; `invalidItem` is the position of the
    // first invalid item (then `writes` holds what was made before it), or
    // -1.
    struct ModbusWrites {
        EXmlParser::WriteReginfoListType writes;
        int invalidItem = -1;
    };
    // The writes of one card build: the map, and the same writes in order.
    struct CardWrites {
        QMap<QString, QString> map;
        EXmlParser::WriteReginfoListType pending;
        int invalidItem = -1;
    };

    RegisterWriteBuilder() = default;
    // The rated settings page names its device: on the models "KV11(6-20kVA)",
    // "KVX31/11(6-20kVA)" and "KV31(10-20kVA)" the whole-register items of
    // exactly "323" or "324" are written without the coefficient (serial
    // build only).
    explicit RegisterWriteBuilder(const QString& ratedRuleDevice);

    // Build and publish; false when an item was invalid (the box was shown
    // and nothing published).
    bool buildModbusWrites(const QString& deviceName, const QList<EXmlParser::SettingInfo>& items) const;
    bool buildCardWrites(const QString& deviceName, const QList<EXmlParser::SettingInfo>& items) const;

    // The same builds without publishing.
    ModbusWrites modbusWrites(const QList<EXmlParser::SettingInfo>& items) const;
    CardWrites cardWrites(const QList<EXmlParser::SettingInfo>& items) const;

    // One item of one register (serial: appended to `writes`; card:
    // appended to `pending` and set in `map`).
    Outcome encodeModbusItem(const EXmlParser::SettingInfo& item, EXmlParser::WriteReginfoListType& writes) const;
    Outcome encodeCardItem(const EXmlParser::SettingInfo& item, EXmlParser::WriteReginfoListType& pending,
                           QMap<QString, QString>& map) const;
    // One item of several registers.
    Outcome encodeModbusMultiRegister(const EXmlParser::SettingInfo& item,
                                      EXmlParser::WriteReginfoListType& writes) const;
    Outcome encodeCardMultiRegister(const EXmlParser::SettingInfo& item, EXmlParser::WriteReginfoListType& pending,
                                    QMap<QString, QString>& map) const;

    // k when the text is the mask of k low one-bits (2^k - 1, k = 1..16,
    // in decimal), else 0.
    static int maskBitCount(const QString& mask);
    // The mask of k low one-bits in decimal for k = 1..16, else "".
    static QString maskText(int k);
    // The text with blanks appended until it has at least `length`
    // characters.
    static QString padText(const QString& text, int length);
    // A time of day as the device keeps it: hour and minute as BCD bytes,
    // hour high (13:45 gives 0x1345); -1 for an invalid time.
    static int bcdTimeWord(int hour, int minute);
    // The text of the dialog that refuses a build for an item.
    static QString invalidItemText(const EXmlParser::SettingInfo& item);

private:
    // The register text to write and the outcome for one single register.
    Outcome singleRegisterValue(const EXmlParser::SettingInfo& item, const EXmlParser::WriteReginfoListType& pending,
                                bool ratedRule, QString& out) const;
    Outcome textWords(const EXmlParser::SettingInfo& item, int fieldLength,
                      EXmlParser::WriteReginfoListType& writes) const;
    bool ratedRuleApplies(const EXmlParser::SettingInfo& item) const;

    QString m_ratedRuleDevice;
};
