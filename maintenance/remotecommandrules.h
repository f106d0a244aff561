#pragma once

#include "model/descriptionrecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The rules of the remote-command and maintenance trigger pages, without a
// screen: which modules a module command row offers, how a chosen command
// becomes a register value, when the cabinet state preselects the first
// row's command, and how a trigger register's bits and value relate.
namespace RemoteCommandRules {

// The module number that stands for "所有模块".
constexpr int kAllModules = 127;

// The modules a "ModelCommand" row offers, in order, kAllModules last.
// Keys "ZX", "ZN" and "ZN20": the set bits of the online words (low word
// modules 1-16, high word 17-32), "所有模块" only after at least one module.
// Any other key: the online module numbers (texts, an optional "模块" prefix
// is dropped; an entry that is no number is left out), then always
// "所有模块".
QList<int> commandModules(const QString& modelKey, int onlineWordLow, int onlineWordHigh,
                          const QStringList& onlineModuleNumbers);

// One composed command.
struct Command {
    int registerIndex = 0;
    quint16 value = 0;
    // The card edition's settings edit: {registerIndex text: value text}.
    QMap<QString, QString> cardMap;
};

enum class Compose {
    Ok,
    NoCommand,      // the index is outside the group's commands
    UnknownType,    // not ModelCommand, TestCommand or FunctionalCommand
    NotANumber,     // registerIndex or registerVal is no decimal number
};

// Composes command `commandIndex` of `group`. A module command carries the
// module in its high byte and the low byte of registerVal; a test or
// functional command sends registerVal whole, kept to 16 bits. The card
// map holds the decimal value (module commands) or registerVal's own text.
Compose composeCommand(const EXmlParser::CommandGroup& group, int commandIndex, int module, Command& out);

// The first row's command to preselect for a new value of register 117:
// bit 15 set selects item 0, clear item 1; -1 when the bit equals
// lastBit (3: none yet) or the value is no number. lastBit takes the bit.
int preselection(const QString& register117, int& lastBit);

// ---- trigger registers

// The sixteen bits of a register value as decimal text (empty or no number: 0).
QList<bool> triggerBits(const QString& value);

// The value of sixteen bits (missing ones count as clear), as decimal text.
QString triggerValue(const QList<bool>& bits);

// A trigger row is written when its composed value is set and differs
// from the value read.
bool triggerRowChanged(const QString& readValue, const QString& newValue);

} // namespace RemoteCommandRules
