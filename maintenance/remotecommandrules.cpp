/*
 * Screenless rules behind the remote-command and trigger pages. They turn profile data and
 * register texts into a list of modules, a composed register write, a command index to preselect,
 * and trigger bit lists. The only state they keep is the lastBit that the caller passes in and
 * gets back from preselection().
 */
#include "maintenance/remotecommandrules.h"

#include "maintenance/calibrationrules.h"

namespace RemoteCommandRules {

namespace {

bool readNumber(const QString& text, int& out)
{
    bool ok = false;
    // The text is trimmed and read as base 10, so " 12 " reads as 12 and "0x0C" fails. On failure
    // out keeps its old value.
    const int n = text.trimmed().toInt(&ok, 10);
    if (ok)
        out = n;
    return ok;
}

} // namespace

QList<int> commandModules(const QString& modelKey, int onlineWordLow, int onlineWordHigh,
                          const QStringList& onlineModuleNumbers)
{
    QList<int> modules;
    if (modelKey == QLatin1String("ZX") || modelKey == QLatin1String("ZN") || modelKey == QLatin1String("ZN20")) {
        modules = CalibrationRules::onlineModules(onlineWordLow, onlineWordHigh);
        // kAllModules is appended only when at least one module is online, so no module bits give
        // an empty list.
        if (!modules.isEmpty())
            modules << kAllModules;
        return modules;
    }
    for (QString entry : onlineModuleNumbers) {
        // remove() drops every occurrence of the prefix, so "模块3" becomes "3" and is read as 3.
        entry.remove(QStringLiteral("模块"));
        int n = 0;
        if (readNumber(entry, n))
            modules << n;
    }
    modules << kAllModules;
    return modules;
}

Compose composeCommand(const EXmlParser::CommandGroup& group, int commandIndex, int module, Command& out)
{
    if (commandIndex < 0 || commandIndex >= group.commands.size())
        return Compose::NoCommand;
    const bool moduleCommand = group.type == QLatin1String("ModelCommand");
    if (!moduleCommand && group.type != QLatin1String("TestCommand")
        && group.type != QLatin1String("FunctionalCommand"))
        return Compose::UnknownType;
    const EXmlParser::CommandInfo& command = group.commands.at(commandIndex);
    int reg = 0;
    int value = 0;
    if (!readNumber(command.registerIndex, reg) || !readNumber(command.registerVal, value))
        return Compose::NotANumber;
    out.registerIndex = reg;
    out.cardMap.clear();
    if (moduleCommand) {
        // Worked example: module 2 with registerVal "300" gives (2 << 8) + (300 & 0xFF) = 512 + 44
        // = 556. Module 127 contributes 32512 plus the low byte.
        out.value = static_cast<quint16>((module << 8) + (value & 0xFF));
        out.cardMap.insert(command.registerIndex.trimmed(), QString::number(out.value));
    } else {
        out.value = static_cast<quint16>(value);
        out.cardMap.insert(command.registerIndex.trimmed(), command.registerVal);
    }
    return Compose::Ok;
}

int preselection(const QString& register117, int& lastBit)
{
    bool ok = false;
    const uint value = register117.trimmed().toUInt(&ok, 10);
    if (!ok)
        return -1;
    // Worked example: "32768" has bit 15 set, so with lastBit 3 it returns 0 and lastBit becomes
    // 1. A following "32769" keeps the bit at 1 and returns -1.
    const int bit = static_cast<int>((value >> 15) & 1);
    if (bit == lastBit)
        return -1;
    lastBit = bit;
    return bit == 1 ? 0 : 1;
}

QList<bool> triggerBits(const QString& value)
{
    // Only bits 0 to 15 are taken, so 65537 yields just bit 0 set.
    const uint n = value.trimmed().toUInt(); // empty or no number: 0
    QList<bool> bits;
    for (int b = 0; b < 16; ++b)
        bits << ((n >> b) & 1u);
    return bits;
}

QString triggerValue(const QList<bool>& bits)
{
    uint sum = 0;
    // Worked example: {true, false, true} gives 1 + 4 = "5". Entries past the sixteenth are
    // ignored.
    for (int b = 0; b < bits.size() && b < 16; ++b) {
        if (bits.at(b))
            sum += 1u << b;
    }
    return QString::number(sum);
}

bool triggerRowChanged(const QString& readValue, const QString& newValue)
{
    return !newValue.isEmpty() && newValue != readValue;
}

} // namespace RemoteCommandRules
