// The description readers, one table per grammar: which elements and
// attributes are read, what a missing attribute gives, how lists split,
// which repeated sections replace and which accumulate, and that names
// differing in letter case are skipped.

#include "configsupport.h"
#include "model/devicecommandxmlparser.h"
#include "model/devicehistorylogxmlparser.h"
#include "model/devicescodelogxmlparser.h"
#include "model/devicesettingxmlparser.h"
#include "model/devicestatusxmlparser.h"
#include "model/devicevertifyxmlparser.h"
#include "model/devicevisualdataxmlparser.h"
#include "model/faultwavesettingxmlparser.h"

#include <QDomDocument>
#include <QtTest>

using namespace EXmlParser;

namespace {

// The four lists of a status description.
struct StatusLists {
    // tie() bundles the four lists as one tuple of references for EXML_RECORD_EQUALITY, so a
    // comparison covers all four.
    QList<StatusInfo> status;
    QList<UnitStatus> units;
    QList<UnitData> data;
    QList<StatusInfo> alarms;
    auto tie() const { return std::tie(status, units, data, alarms); }
    EXML_RECORD_EQUALITY(StatusLists)
};

// The three calibration groups, filled by calibrationGrammar through their separate getters.
struct VertifyGroups {
    VertifyGroup equipment;
    VertifyGroup transformer;
    VertifyGroup model;
    auto tie() const { return std::tie(equipment, transformer, model); }
    EXML_RECORD_EQUALITY(VertifyGroups)
};

// hasActions is filled from hasHislogStsTexts(), so an action section with no items can be told
// from one that is absent.
struct HistoryLists {
    QStringList general;
    QStringList kv11;
    QStringList actions;
    bool hasActions = false;
    auto tie() const { return std::tie(general, kv11, actions, hasActions); }
    EXML_RECORD_EQUALITY(HistoryLists)
};

// Keeps both fault-wave records so one row can check that reading one layout leaves the other at
// its default.
struct WaveRecords {
    FaultWaveInfo rectify;
    FaultWaveInfo inverter;
    auto tie() const { return std::tie(rectify, inverter); }
    EXML_RECORD_EQUALITY(WaveRecords)
};

// The document <Root>body</Root>; the body must be well-formed.
QDomDocument document(const QString& body)
{
    // A malformed body aborts the run through qFatal, so a typo in a row cannot pass for a reader
    // that refuses input.
    QDomDocument doc;
    if (!doc.setContent(QStringLiteral("<Root>%1</Root>").arg(body)))
        qFatal("test document does not parse: %s", qPrintable(body));
    return doc;
}

// Builds the StatusInfo a row expects. Its value field keeps its default, which statusGrammar
// checks separately.
StatusInfo status(const QString& name, const QString& reg, const QString& bit, const QStringList& options)
{
    StatusInfo item;
    item.name = name;
    item.registerIndex = reg;
    item.bitIndex = bit;
    item.optionList = options;
    return item;
}

// Arguments follow the attribute order of a category element: name, register, shift direction,
// shift count, bit value.
UnitStatusBit unitBit(const QString& name, const QString& reg, const QString& dir, const QString& num,
                      const QString& val)
{
    UnitStatusBit bit;
    bit.name = name;
    bit.registerIndex = reg;
    bit.bitMoveDirection = dir;
    bit.bitMoveNum = num;
    bit.bitVal = val;
    return bit;
}

// Assembles a unit with its name, modID and bits for the status rows.
UnitStatus unit(const QString& name, const QString& id, const QList<UnitStatusBit>& bits)
{
    UnitStatus u;
    u.name = name;
    u.modID = id;
    u.bits = bits;
    return u;
}

// modfactor is numeric, unlike the text fields, so a missing or unreadable factor is written as 0
// in the rows.
UnitData unitData(const QString& name, const QString& reg, quint32 factor)
{
    UnitData d;
    d.modname = name;
    d.modregisterIndex = reg;
    d.modfactor = factor;
    return d;
}

// Argument order: name, coefficient, vertifyType, regExp, registerIndex, writeRegisterIndex.
// Attributes absent from a row's body are passed as "".
VertifyInfo vertify(const QString& name, const QString& coefficient, const QString& type, const QString& regExp,
                    const QString& reg, const QString& write)
{
    VertifyInfo item;
    item.name = name;
    item.coefficient = coefficient;
    item.vertifyType = type;
    item.regExp = regExp;
    item.registerIndex = reg;
    item.writeRegisterIndex = write;
    return item;
}

// Assembles a calibration group. The type is "" where the body gives no type attribute.
VertifyGroup vgroup(const QString& name, const QString& type, const QList<VertifyInfo>& items)
{
    VertifyGroup g;
    g.name = name;
    g.type = type;
    g.items = items;
    return g;
}

// A setting item read from a file: every attribute given here, the rest
// missing (empty texts, option lists of one empty text).
SettingInfo setting(const QString& typeName, const QString& reg, const QString& coefficient = QString(),
                    const QStringList& options = {QString()}, const QStringList& values = {QString()})
{
    // The option defaults are lists of one empty text because a missing list attribute reads that
    // way, not as an empty list.
    SettingInfo item;
    item.typeName = typeName;
    item.registerIndex = reg;
    item.coefficient = coefficient;
    item.optionList = options;
    item.optionValList = values;
    return item;
}

CodeBitInfo codeBit(const QString& name, const QString& reg, const QString& val, const QString& dir,
                    const QString& num, const QString& state)
{
    CodeBitInfo bit;
    bit.name = name;
    bit.registerIndex = reg;
    bit.bitVal = val;
    bit.bitMoveDirection = dir;
    bit.bitMoveNum = num;
    bit.bitStatus = state;
    // Code bits keep the shift fields and bitStatus. Warning bits (warningBit) keep registerVal
    // and checkStatus instead.
    return bit; // checkStatus stays "false"
}

// Builds a warning bit; its shift fields and bitStatus stay unset.
CodeBitInfo warningBit(const QString& name, const QString& reg, const QString& val, const QString& check)
{
    CodeBitInfo bit;
    bit.name = name;
    bit.registerIndex = reg;
    bit.registerVal = val;
    bit.checkStatus = check;
    return bit;
}

// The second argument fills coefficient. In measurement bodies it comes from the factor attribute;
// in trigger controls it comes from coefficient.
RegisterValueInfo registerValue(const QString& name, const QString& coefficient, const QString& reg,
                                const QString& defaultValue = QString())
{
    RegisterValueInfo item;
    item.typeName = name;
    item.coefficient = coefficient;
    item.registerIndex = reg;
    item.registerDefaultVal = defaultValue;
    return item;
}

// Assembles one measurement section from its typeName and groups.
VisualDataSection section(const QString& typeName, const QList<VisualDataGroup>& groups)
{
    VisualDataSection s;
    s.typeName = typeName;
    s.groups = groups;
    return s;
}

// category comes from the group element's upper-case Category attribute.
VisualDataGroup visualGroup(const QString& category, const QList<RegisterValueInfo>& items)
{
    VisualDataGroup g;
    g.category = category;
    g.items = items;
    return g;
}

// type is "" where the CommandInfos element has no type attribute.
CommandGroup commandGroup(const QString& category, const QString& type, const QList<CommandInfo>& commands)
{
    CommandGroup g;
    g.category = category;
    g.type = type;
    g.commands = commands;
    return g;
}

// Builds a command. registerIndex and registerVal stay raw text, as the commandGrammar rows check.
CommandInfo command(const QString& name, const QString& reg, const QString& value)
{
    CommandInfo c;
    c.typeName = name;
    c.registerIndex = reg;
    c.registerVal = value;
    return c;
}

// name is set by the reader itself ("Rectify" or "Inverter"), not taken from an attribute.
FaultWaveInfo wave(const QString& name, int waves, int bytes, const QString& clock, int zoom,
                   const QList<FaultFormatInfo>& formats)
{
    FaultWaveInfo info;
    info.name = name;
    info.WaveNums = waves;
    info.ByteNumPerWave = bytes;
    info.HasClock = clock;
    info.ZoomInFactor = zoom;
    info.formats = formats;
    return info;
}

// One channel of a fault-wave layout, with both format texts kept as written.
FaultFormatInfo channel(const QString& name, const QString& format, const QString& kvx11)
{
    FaultFormatInfo f;
    f.typeName = name;
    f.format = format;
    f.KVX11CheckedFormat = kvx11;
    return f;
}

// Builds an SCode group; rows list groups in the order the reader must produce them.
SCodeLogGroup scodeGroup(const QString& name, const QList<SCodeLogItem>& items)
{
    SCodeLogGroup g;
    g.name = name;
    g.items = items;
    return g;
}

// options keep their spaces and empty parts, as the scodeGrammar rows show.
SCodeLogItem scodeItem(const QString& name, const QStringList& options)
{
    SCodeLogItem item;
    item.name = name;
    item.option = options;
    return item;
}

} // namespace

// QTest::addColumn needs these record types registered as metatypes before they can be used as
// column types.
Q_DECLARE_METATYPE(StatusLists)
Q_DECLARE_METATYPE(VertifyGroups)
Q_DECLARE_METATYPE(HistoryLists)
Q_DECLARE_METATYPE(WaveRecords)
Q_DECLARE_METATYPE(EXmlParser::DeviceSettingTable)
Q_DECLARE_METATYPE(EXmlParser::DeviceRunInfo)
Q_DECLARE_METATYPE(EXmlParser::DeviceCommandTable)
Q_DECLARE_METATYPE(EXmlParser::SCodeLogTable)

class TestDescriptionReaders : public QObject
{
    Q_OBJECT

    static void addCommonColumns()
    {
        // Each grammar table starts with the XML body and the value parse() must return.
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("parsed");
    }

private slots:
    // ---- status (StatusInfos, StatusAlarmInfos, UnitDatas, UnitStatusInfos)
    void statusGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<StatusLists>("expected");

        // parse() returns false only when Root has no child node at all. A lone comment is a child
        // and gives true.
        QTest::newRow("no children") << "" << false << StatusLists();
        QTest::newRow("comment only") << "<!-- x -->" << true << StatusLists();

        StatusLists full;
        // The alarm's body carries bitIndex='3', yet the expected alarm has an empty bitIndex:
        // alarm items are not meant to keep it.
        full.status << status("Mode", "81", "", {"none", "inverter", "bypass"}) << status("Switch", "117", "0", {"open", "closed"});
        full.alarms << status("EPO", "85", "", {"ok", "fault"});
        full.data << unitData("Uin", "2001", 10);
        full.units << unit("M1", "1", {unitBit("Fan", "3072", "MoveRight", "3", "1")});
        QTest::newRow("every section")
            << "<StatusInfos>"
               "<StatusInfo name='Mode' registerIndex='81' optionList='none,inverter,bypass'/>"
               "<StatusInfo name='Switch' registerIndex='117' bitIndex='0' optionList='open,closed'/>"
               "</StatusInfos>"
               "<StatusAlarmInfos><StatusAlarmInfo name='EPO' registerIndex='85' bitIndex='3' optionList='ok,fault'/>"
               "</StatusAlarmInfos>"
               "<UnitDatas><UnitData modname='Uin' modregisterIndex='2001' modfactor='10'/></UnitDatas>"
               "<UnitStatusInfos><UnitStatus name='M1' modID='1'>"
               "<category name='Fan' registerIndex='3072' bitMoveDirection='MoveRight' bitMoveNum='3' bitVal='1'/>"
               "</UnitStatus></UnitStatusInfos>"
            << true << full;

        StatusLists missing;
        // Missing attributes read as "", a missing option list as one empty text, and a missing
        // modfactor as 0.
        missing.status << status("", "", "", {""});
        missing.data << unitData("", "", 0);
        missing.units << unit("", "", {unitBit("", "", "", "", "")});
        QTest::newRow("missing attributes read as empty")
            << "<StatusInfos><StatusInfo/></StatusInfos><UnitDatas><UnitData/></UnitDatas>"
               "<UnitStatusInfos><UnitStatus><category/></UnitStatus></UnitStatusInfos>"
            << true << missing;

        StatusLists split;
        // Splitting keeps empty parts: "x,,y" gives x, "", y and "x," gives x, "".
        split.status << status("a", "", "", {"x", "", "y"}) << status("b", "", "", {"x", ""});
        QTest::newRow("option lists keep empty parts")
            << "<StatusInfos><StatusInfo name='a' optionList='x,,y'/><StatusInfo name='b' optionList='x,'/></StatusInfos>"
            << true << split;

        StatusLists second;
        // Only the second alarm section survives, with the alarm named B.
        second.alarms << status("B", "90", "", {""});
        QTest::newRow("a repeated section replaces the earlier one")
            << "<StatusAlarmInfos><StatusAlarmInfo name='A' registerIndex='88'/></StatusAlarmInfos>"
               "<StatusAlarmInfos><StatusAlarmInfo name='B' registerIndex='90'/></StatusAlarmInfos>"
            << true << second;

        StatusLists onlyData;
        // Both "x" and "-1" read as 0; only "7" keeps its value.
        onlyData.data << unitData("x", "2001", 0) << unitData("y", "2002", 0) << unitData("z", "2003", 7);
        QTest::newRow("only unit data; a modfactor that is no unsigned number reads 0")
            << "<UnitDatas><UnitData modname='x' modregisterIndex='2001' modfactor='x'/>"
               "<UnitData modname='y' modregisterIndex='2002' modfactor='-1'/>"
               "<UnitData modname='z' modregisterIndex='2003' modfactor='7'/></UnitDatas>"
            << true << onlyData;

        StatusLists bare;
        // The item element is the lower-case category, so Category is skipped and the unit has no
        // bits.
        bare.units << unit("U", "2", {});
        QTest::newRow("unit without bits")
            << "<UnitStatusInfos><UnitStatus name='U' modID='2'><Category name='c'/></UnitStatus></UnitStatusInfos>"
            << true << bare;

        // Skipped here: a lower-case section, an item directly under Root, a lower-case item and
        // an item nested one level deeper.
        QTest::newRow("names differing in letter case and misplaced items are skipped")
            << "<statusInfos><StatusInfo name='a'/></statusInfos><StatusInfo name='b'/>"
               "<StatusInfos><statusInfo name='c'/><Group><StatusInfo name='d'/></Group></StatusInfos>"
               "<UnitDatas><unitData modname='e'/></UnitDatas>"
            << true << StatusLists();
    }
    void statusGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(StatusLists, expected);
        const QDomDocument doc = document(body);
        DeviceStatusXmlParser reader;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        StatusLists got;
        reader.getStatusInfos(got.status);
        reader.getUnitStatusInfos(got.units);
        reader.getUnitDatas(got.data);
        reader.getStatusAlarmInfos(got.alarms);
        QCOMPARE(got, expected);
        // The value field starts at 100 before any device state has been received.
        for (const StatusInfo& item : got.status + got.alarms)
            QCOMPARE(item.value, 100); // no state received yet
    }

    // ---- calibration (EquipmentVertify, TransformerVertify, ModelVertify)
    void calibrationGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<VertifyGroups>("expected");

        QTest::newRow("no children") << "" << false << VertifyGroups();

        VertifyGroups modelOnly;
        modelOnly.model = vgroup("Module", "Model",
                                 {vertify("Uinv", "0.1", "interver", "^x$", "72", "401"),
                                  vertify("Ubyp", "0.1", "byPass", "", "75", "")});
        QTest::newRow("only the module group, items in order, missing write register")
            << "<ModelVertify name='Module' type='Model'>"
               "<category name='Uinv' coefficient='0.1' vertifyType='interver' regExp='^x$' registerIndex='72' "
               "writeRegisterIndex='401'/>"
               "<category name='Ubyp' coefficient='0.1' vertifyType='byPass' registerIndex='75'/></ModelVertify>"
            << true << modelOnly;

        VertifyGroups second;
        // The second EquipmentVertify replaces the first whole: its name becomes B, its missing
        // type reads "" rather than keeping "Equipment", and only item b remains.
        second.equipment = vgroup("B", "", {vertify("b", "", "", "", "2", "242")});
        second.transformer = vgroup("T", "Transformer", {});
        QTest::newRow("a repeated group replaces the earlier one")
            << "<EquipmentVertify name='A' type='Equipment'><category name='a' registerIndex='1'/></EquipmentVertify>"
               "<TransformerVertify name='T' type='Transformer'/>"
               "<EquipmentVertify name='B'><category name='b' registerIndex='2' writeRegisterIndex='242'/>"
               "</EquipmentVertify>"
            << true << second;

        // A lower-case group name is skipped, as are a category directly under Root, an upper-case
        // Category and a category nested inside another element. Only the empty group M remains.
        QTest::newRow("letter case and misplaced items")
            << "<equipmentVertify name='A'/><category name='x'/>"
               "<ModelVertify name='M'><Category name='y'/><group><category name='z'/></group></ModelVertify>"
            << true << [] {
                   VertifyGroups g;
                   g.model = vgroup("M", "", {});
                   return g;
               }();
    }
    void calibrationGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(VertifyGroups, expected);
        const QDomDocument doc = document(body);
        DeviceVertifyXmlParser reader;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        VertifyGroups got;
        reader.getModelVertify(got.model);
        reader.getEquipmentVertify(got.equipment);
        reader.getTransformerVertify(got.transformer);
        QCOMPARE(got, expected);
    }
    // A second parse without a ModelVertify clears the model group's name and items but keeps the
    // type "Model" from the first parse.
    void calibrationTypeSurvivesAGrouplessParse()
    {
        DeviceVertifyXmlParser reader;
        const QDomDocument first = document("<ModelVertify name='M' type='Model'><category name='a'/></ModelVertify>");
        reader.parse(first.documentElement());
        const QDomDocument second = document("<EquipmentVertify name='E'/>");
        QVERIFY(reader.parse(second.documentElement()));
        VertifyGroup model;
        reader.getModelVertify(model);
        QCOMPARE(model, vgroup("", "Model", {}));
    }

    // ---- settings
    void settingGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<DeviceSettingTable>("expected");

        QTest::newRow("no children") << "" << false << DeviceSettingTable();

        DeviceSettingTable plain;
        plain.systemSettings << setting("Mode", "301");
        // Without a coefficient or option attributes, the item reads coefficient "" and both
        // option lists as one empty text.
        QTest::newRow("a bare item: empty coefficient, option lists of one empty text")
            << "<SystemSettingInfos><SettingInfo typeName='Mode' registerIndex='301'/></SystemSettingInfos>" << true
            << plain;

        DeviceSettingTable full;
        // The body's value='7' is not expected in the item, so the reader must not take that
        // attribute.
        SettingInfo item = setting("Lang", "331", "1", {"zh", "en"}, {"0", "1"});
        item.dataType = "ComboBox";
        item.bitVal = "12";
        item.bitMoveDirection = "MoveRight";
        item.bitMoveNum = "2";
        item.tips = "tip";
        item.regExp = "^[0-9]$";
        full.systemSettings << item;
        QTest::newRow("every attribute of an item")
            << "<SystemSettingInfos><SettingInfo typeName='Lang' coefficient='1' registerIndex='331' bitVal='12' "
               "bitMoveDirection='MoveRight' bitMoveNum='2' dataType='ComboBox' optionList='zh,en' "
               "optionValList='0,1' tips='tip' regExp='^[0-9]$' value='7'/></SystemSettingInfos>"
            << true << full;

        DeviceSettingTable split;
        // An empty optionValList attribute gives one empty text, just as a missing one does.
        split.ratedSettings << setting("a", "1", "", {"x", "", "y"}, {"1", "", "3"}) << setting("b", "2", "", {"x", ""}, {""});
        QTest::newRow("option lists keep empty parts")
            << "<RatedSettingInfos><SettingInfo typeName='a' registerIndex='1' optionList='x,,y' optionValList='1,,3'/>"
               "<SettingInfo typeName='b' registerIndex='2' optionList='x,' optionValList=''/></RatedSettingInfos>"
            << true << split;

        DeviceSettingTable repeated;
        repeated.upsSettings << setting("second", "2");
        // Trigger controls accumulate across the two sections, giving t1 to t4 in file order.
        // UpsSettingInfos is replaced, leaving only "second". t3 lacks coefficient and default, so
        // both read "".
        repeated.triggerControls << registerValue("t1", "1", "361", "0") << registerValue("t2", "1", "362", "0")
                                 << registerValue("t3", "", "363", "") << registerValue("t4", "1", "364", "5");
        QTest::newRow("repeated sections replace, trigger controls accumulate")
            << "<TriggerControlInfos><TriggerControlInfo typeName='t1' coefficient='1' registerIndex='361' "
               "registerDefaultVal='0'/><TriggerControlInfo typeName='t2' coefficient='1' registerIndex='362' "
               "registerDefaultVal='0'/></TriggerControlInfos>"
               "<UpsSettingInfos><SettingInfo typeName='first' registerIndex='1'/></UpsSettingInfos>"
               "<UpsSettingInfos><SettingInfo typeName='second' registerIndex='2'/></UpsSettingInfos>"
               "<TriggerControlInfos><TriggerControlInfo typeName='t3' registerIndex='363'/>"
               "<TriggerControlInfo typeName='t4' coefficient='1' registerIndex='364' registerDefaultVal='5'/>"
               "</TriggerControlInfos>"
            << true << repeated;

        DeviceSettingTable codes;
        // Code bits read registerVal and checkStatus from nowhere, so the body's "9" and "x" are
        // not expected. Custom groups take upper-case Category items only, so the lower-case one
        // leaves "Custom" with no bits. Warning bits ignore bitVal.
        codes.systemCodeGroups << CodeGroup{"Code0", {codeBit("ECO", "329", "1", "MoveRight", "0", "true"),
                                                      codeBit("", "", "", "", "", "")}};
        codes.customCodeGroups << CodeGroup{"Custom", {}};
        codes.warningCodes << warningBit("W1", "354", "1", "true") << warningBit("W2", "", "", "");
        QTest::newRow("code bits, warning bits and a group without bits")
            << "<SystemCodeSettingInfos><SystemCodeSettingInfo name='Code0'>"
               "<Category name='ECO' registerIndex='329' bitVal='1' bitMoveDirection='MoveRight' bitMoveNum='0' "
               "bitStatus='true' registerVal='9' checkStatus='x'/><Category/></SystemCodeSettingInfo>"
               "</SystemCodeSettingInfos>"
               "<CustomCodeSettingInfos><CustomCodeSettingInfo name='Custom'><category name='lower'/>"
               "</CustomCodeSettingInfo></CustomCodeSettingInfos>"
               "<WarnningCodeSettingInfos><Category name='W1' registerIndex='354' registerVal='1' checkStatus='true' "
               "bitVal='4'/><Category name='W2'/></WarnningCodeSettingInfos>"
            << true << codes;

        DeviceSettingTable battery;
        // A BatterySettingInfos without BatteryType and items gives a group of type "" with no
        // items. A SettingInfo directly under BatterySettings is not read.
        battery.batteryGroups << BatteryGroup{"LEAD", {setting("Cells", "311")}} << BatteryGroup{"", {}};
        QTest::newRow("battery groups; an item directly in BatterySettings is not read")
            << "<BatterySettings><SettingInfo typeName='stray'/>"
               "<BatterySettingInfos BatteryType='LEAD'><SettingInfo typeName='Cells' registerIndex='311'/>"
               "</BatterySettingInfos><BatterySettingInfos/></BatterySettings>"
            << true << battery;

        DeviceSettingTable contacts;
        contacts.inputContacts << setting("in", "377");
        contacts.outputContacts << setting("out", "379");
        contacts.asInputContacts << setting("asin", "481");
        contacts.asOutputContacts << setting("asout", "482");
        // The contact sections end in an upper-case S and take their own item element, so the
        // SettingInfo inside InputContactS is not read.
        QTest::newRow("contacts are read by their own item names")
            << "<InputContactS><InputContact typeName='in' registerIndex='377'/><SettingInfo typeName='x'/>"
               "</InputContactS><OutputContactS><OutputContact typeName='out' registerIndex='379'/></OutputContactS>"
               "<ASInputContactS><ASInputContact typeName='asin' registerIndex='481'/></ASInputContactS>"
               "<ASOutputContactS><ASOutputContact typeName='asout' registerIndex='482'/></ASOutputContactS>"
            << true << contacts;

        // Only the exact spellings WarnningCodeSettingInfos and InputContactS are sections, so the
        // other two spellings are skipped along with the lower-case systemSettingInfos.
        QTest::newRow("section names differing in letter case are skipped")
            << "<systemSettingInfos><SettingInfo typeName='a'/></systemSettingInfos>"
               "<WarningCodeSettingInfos><Category name='w'/></WarningCodeSettingInfos>"
               "<InputContacts><InputContact typeName='c'/></InputContacts>"
            << true << DeviceSettingTable();
    }
    void settingGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(DeviceSettingTable, expected);
        const QDomDocument doc = document(body);
        DeviceSettingXmlParser reader;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        DeviceSettingTable got;
        reader.getTriggerControlInfos(got.triggerControls);
        reader.getSystemSettingInfos(got.systemSettings);
        reader.getBatterySettings(got.batteryGroups);
        reader.getRatedSettingInfos(got.ratedSettings);
        reader.getUpsSettingInfos(got.upsSettings);
        reader.getSystemCodeSettingInfos(got.systemCodeGroups);
        reader.getCustomCodeSettingInfos(got.customCodeGroups);
        reader.getWarnningCodeSettingInfos(got.warningCodes);
        reader.getInputContacts(got.inputContacts);
        reader.getOutputContacts(got.outputContacts);
        reader.getASInputContacts(got.asInputContacts);
        reader.getASOutputContacts(got.asOutputContacts);
        QCOMPARE(got, expected);
    }

    // ---- history texts
    void historyGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<HistoryLists>("expected");

        QTest::newRow("no children") << "" << false << HistoryLists();

        HistoryLists places;
        places.general = QStringList{"a", "", "c"};
        // A HistoryLog without a name still takes its slot as "", so later texts keep their
        // positions.
        QTest::newRow("an item without name keeps its place")
            << "<HistoryLogs><HistoryLog name='a'/><HistoryLog/><HistoryLog name='c'/></HistoryLogs>" << true << places;

        HistoryLists all;
        all.general = QStringList{"g"};
        all.kv11 = QStringList{"k1", "k2"};
        all.actions = QStringList{"cleared", "occurred"};
        all.hasActions = true;
        // The action section and its items are lower-case hislogStsTexts and hislogStsText, unlike
        // the two log sections.
        QTest::newRow("three sections")
            << "<HistoryLogs><HistoryLog name='g'/></HistoryLogs>"
               "<KV11HistoryLogs><KV11HistoryLog name='k1'/><KV11HistoryLog name='k2'/></KV11HistoryLogs>"
               "<hislogStsTexts><hislogStsText name='cleared'/><hislogStsText name='occurred'/></hislogStsTexts>"
            << true << all;

        HistoryLists second;
        second.general = QStringList{"second"};
        QTest::newRow("a repeated section replaces the earlier one")
            << "<HistoryLogs><HistoryLog name='first'/><HistoryLog name='x'/></HistoryLogs>"
               "<HistoryLogs><HistoryLog name='second'/></HistoryLogs>"
            << true << second;

        HistoryLists emptyActions;
        emptyActions.hasActions = true;
        // An action section with no items reports hasHislogStsTexts() true and leaves the list
        // empty.
        QTest::newRow("an empty action section is still a section")
            << "<hislogStsTexts/>" << true << emptyActions;

        HistoryLists texts;
        texts.general = QStringList{"a&b", " x "};
        // The DOM resolves &amp; to &, and the reader keeps the surrounding spaces of " x ".
        QTest::newRow("references resolved, no trimming")
            << "<HistoryLogs><HistoryLog name='a&amp;b'/><HistoryLog name=' x '/></HistoryLogs>" << true << texts;

        // An upper-case HislogStsTexts, a HistoryLog under Root and a lower-case historyLog are
        // all skipped.
        QTest::newRow("letter case and misplaced items")
            << "<HislogStsTexts><hislogStsText name='a'/></HislogStsTexts><HistoryLog name='b'/>"
               "<HistoryLogs><historyLog name='c'/></HistoryLogs>"
            << true << HistoryLists();
    }
    void historyGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(HistoryLists, expected);
        const QDomDocument doc = document(body);
        DeviceHistoryLogXmlParser reader;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        HistoryLists got;
        reader.getHistoryLogs(got.general);
        reader.getKV11HistoryLogs(got.kv11);
        reader.getHislogStsTexts(got.actions);
        // Checked apart from the lists, so an empty action section is told from an absent one.
        got.hasActions = reader.hasHislogStsTexts();
        QCOMPARE(got, expected);
    }

    // ---- measurements
    void measurementGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<DeviceRunInfo>("expected");

        QTest::newRow("no children") << "" << false << DeviceRunInfo();
        QTest::newRow("comment only") << "<!-- x -->" << true << DeviceRunInfo();

        DeviceRunInfo one;
        // The group's upper-case Category gives the category, and the item's factor gives the
        // coefficient. value='5' is not read.
        one.byPass = section("x", {visualGroup("A", {registerValue("Ua", "0.1", "1")})});
        QTest::newRow("one bypass item")
            << "<ByPassDataInfo typeName='x'><ByPassData Category='A'>"
               "<category name='Ua' factor='0.1' registerIndex='1' value='5'/></ByPassData></ByPassDataInfo>"
            << true << one;

        DeviceRunInfo four;
        four.mainRoad = section("m", {visualGroup("V", {registerValue("A", "0.1", "13"), registerValue("B", "0.1", "14")})});
        // A group without Category reads "", and a bare item reads all texts empty. The battery
        // section has no typeName, so its typeName is "".
        four.output = section("o", {visualGroup("", {registerValue("", "", "")})});
        four.battery = section("", {visualGroup("Ub", {})});
        QTest::newRow("sections, missing attributes, a group without items")
            << "<MainRoadDataInfo typeName='m'><MainRoadData Category='V'><category name='A' factor='0.1' "
               "registerIndex='13'/><category name='B' factor='0.1' registerIndex='14'/></MainRoadData>"
               "</MainRoadDataInfo><OutputDataInfo typeName='o'><OutputData><category/></OutputData></OutputDataInfo>"
               "<BatteryDataInfo><BatteryData Category='Ub'/></BatteryDataInfo>"
            << true << four;

        DeviceRunInfo second;
        second.mainRoad = section("two", {visualGroup("G2", {})});
        QTest::newRow("a repeated section replaces the earlier one")
            << "<MainRoadDataInfo typeName='one'><MainRoadData Category='G1'/></MainRoadDataInfo>"
               "<MainRoadDataInfo typeName='two'><MainRoadData Category='G2'/></MainRoadDataInfo>"
            << true << second;

        DeviceRunInfo raw;
        raw.output = section("", {visualGroup("", {registerValue("I", "abc", " 7 ")})});
        // factor "abc" and registerIndex " 7 " are kept as raw text. The lower-case category on
        // the group is not read, so the group's category is "".
        QTest::newRow("values unchanged; lower-case group attribute not read")
            << "<OutputDataInfo><OutputData category='x'><category name='I' factor='abc' registerIndex=' 7 '/>"
               "</OutputData></OutputDataInfo>"
            << true << raw;

        DeviceRunInfo skipped;
        skipped.battery = section("b", {visualGroup("G", {})});
        // Inside BatteryDataInfo the OutputData group is skipped, as are an upper-case Category
        // item, a nested item and the lower-case byPassDataInfo section.
        QTest::newRow("foreign groups, upper-case and nested items are skipped")
            << "<BatteryDataInfo typeName='b'><OutputData Category='O'/><BatteryData Category='G'>"
               "<Category name='x'/><sub><category name='y'/></sub></BatteryData></BatteryDataInfo>"
               "<byPassDataInfo typeName='z'/>"
            << true << skipped;
    }
    void measurementGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(DeviceRunInfo, expected);
        const QDomDocument doc = document(body);
        DeviceVisualDataXmlParser reader;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        DeviceRunInfo got;
        reader.getByPassData(got.byPass);
        reader.getMainRoadData(got.mainRoad);
        reader.getOutputData(got.output);
        reader.getBatteryData(got.battery);
        QCOMPARE(got, expected);
    }

    // ---- commands
    void commandGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<DeviceCommandTable>("expected");

        QTest::newRow("no children") << "" << false << DeviceCommandTable();

        DeviceCommandTable two;
        two.groups << commandGroup("X", "TestCommand", {command("start", "351", "1"), command("stop", "351", "0")})
                   << commandGroup("Empty", "", {});
        // Groups keep file order. The second group has no type attribute and reads type "".
        QTest::newRow("groups in order, a group without commands, a missing type")
            << "<RemoteCommandInfo><CommandInfos category='X' type='TestCommand'>"
               "<CommandInfo typeName='start' registerIndex='351' registerVal='1'/>"
               "<CommandInfo typeName='stop' registerIndex='351' registerVal='0'/></CommandInfos>"
               "<CommandInfos category='Empty'/></RemoteCommandInfo>"
            << true << two;

        DeviceCommandTable second;
        second.groups << commandGroup("B", "FunctionalCommand", {command("c", "0x10", " 5")});
        // Only the second RemoteCommandInfo is kept. "0x10" and " 5" stay as written, unconverted
        // and untrimmed.
        QTest::newRow("a repeated RemoteCommandInfo replaces; values unchanged")
            << "<RemoteCommandInfo><CommandInfos category='A'/></RemoteCommandInfo>"
               "<RemoteCommandInfo><CommandInfos category='B' type='FunctionalCommand'>"
               "<CommandInfo typeName='c' registerIndex='0x10' registerVal=' 5'/></CommandInfos></RemoteCommandInfo>"
            << true << second;

        DeviceCommandTable skipped;
        skipped.groups << commandGroup("G", "", {command("", "", "")});
        // Skipped: a CommandInfos under Root, a lower-case remoteCommandInfo, commandInfo and
        // commandInfos. A CommandInfo without attributes becomes an empty command.
        QTest::newRow("misplaced groups and letter case")
            << "<CommandInfos category='stray'/><remoteCommandInfo><CommandInfos category='x'/></remoteCommandInfo>"
               "<RemoteCommandInfo><CommandInfos category='G'><commandInfo typeName='lower'/><CommandInfo/>"
               "</CommandInfos><commandInfos category='y'/></RemoteCommandInfo>"
            << true << skipped;
    }
    void commandGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(DeviceCommandTable, expected);
        const QDomDocument doc = document(body);
        DeviceCommandXmlParser reader;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        DeviceCommandTable got;
        // The getter must leave loaded set, so only the groups are compared with the expected
        // table.
        got.loaded = true; // the reader leaves the flag alone
        reader.getCommandTable(got);
        QVERIFY(got.loaded);
        QCOMPARE(got.groups, expected.groups);
    }

    // ---- fault-wave layouts
    void faultWaveGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<WaveRecords>("expected");
        // The number of log lines parse() must emit, each for a refused layout.
        QTest::addColumn<int>("logLines");

        QTest::newRow("no children") << "" << false << WaveRecords() << 0;

        WaveRecords rectify;
        // A missing ZoomInFactor gives 64. An InverterFault inside RectifyFaultInfo is not read as
        // a rectify channel, and the inverter record stays at its default.
        rectify.rectify = wave("Rectify", 8, 1000, "true", 64, {channel("Ua", "InputVol*2", "InputVol"), channel("", "", "")});
        QTest::newRow("a missing ZoomInFactor takes 64; the inverter stays fresh")
            << "<RectifyFaultInfo WaveNums='8' ByteNumPerWave='1000' HasClock='true'>"
               "<RectifyFault typeName='Ua' format='InputVol*2' KVX11CheckedFormat='InputVol'/><RectifyFault/>"
               "<InverterFault typeName='misplaced'/></RectifyFaultInfo>"
            << true << rectify << 0;

        WaveRecords zoom;
        // A ZoomInFactor of -3 is replaced by 64, and a missing HasClock reads "".
        zoom.inverter = wave("Inverter", 12, 800, "", 64, {});
        QTest::newRow("a ZoomInFactor that is not positive takes 64; a missing HasClock is empty")
            << "<InverterFaultInfo WaveNums='12' ByteNumPerWave='800' ZoomInFactor='-3'/>" << true << zoom << 0;

        WaveRecords kept;
        // HasClock keeps its case as written ("True"), and a positive ZoomInFactor is used as
        // given.
        kept.inverter = wave("Inverter", 12, 600, "True", 32, {});
        QTest::newRow("HasClock as written, ZoomInFactor as given")
            << "<InverterFaultInfo WaveNums='12' ByteNumPerWave='600' HasClock='True' ZoomInFactor='32'/>" << true
            << kept << 0;

        WaveRecords twice;
        // The second layout overwrites the counts, clock and zoom, while channels accumulate: a
        // from the first, b and c from the second.
        twice.rectify = wave("Rectify", 6, 400, "false", 16,
                             {channel("a", "", ""), channel("b", "", ""), channel("c", "", "")});
        QTest::newRow("a repeated layout rewrites the counts and keeps every channel")
            << "<RectifyFaultInfo WaveNums='12' ByteNumPerWave='800' HasClock='true' ZoomInFactor='64'>"
               "<RectifyFault typeName='a'/></RectifyFaultInfo>"
               "<RectifyFaultInfo WaveNums='6' ByteNumPerWave='400' HasClock='false' ZoomInFactor='16'>"
               "<RectifyFault typeName='b'/><RectifyFault typeName='c'/></RectifyFaultInfo>"
            << true << twice << 0;

        // "abc" and "0x10" are not decimal, so both layouts are refused with one log line each.
        // Channel a is dropped too, leaving both records at their defaults.
        QTest::newRow("counts that are no decimal number refuse the layout")
            << "<RectifyFaultInfo WaveNums='abc' ByteNumPerWave='800'><RectifyFault typeName='a'/></RectifyFaultInfo>"
               "<InverterFaultInfo WaveNums='0x10' ByteNumPerWave='800'/>"
            << true << WaveRecords() << 2;

        WaveRecords oneRefused;
        oneRefused.rectify = wave("Rectify", 1, 200, "false", 64, {});
        // ByteNumPerWave='0' refuses the inverter layout with one log line, while the rectify
        // layout is accepted and takes ZoomInFactor 64.
        QTest::newRow("a missing or zero ByteNumPerWave refuses only that layout")
            << "<RectifyFaultInfo WaveNums='1' ByteNumPerWave='200' HasClock='false'/>"
               "<InverterFaultInfo WaveNums='4' ByteNumPerWave='0'/>"
            << true << oneRefused << 1;

        // A lower-case section is skipped without a log line.
        QTest::newRow("letter case")
            << "<rectifyFaultInfo WaveNums='1' ByteNumPerWave='200'/>" << true << WaveRecords() << 0;
    }
    void faultWaveGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(WaveRecords, expected);
        QFETCH(int, logLines);
        const QDomDocument doc = document(body);
        FaultWaveSettingXmlParser reader;
        LogCapture log;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        QCOMPARE(log.messages().size(), logLines);
        // Each log line must carry the "--->" prefix and the word "refused".
        for (const QString& line : log.messages())
            QVERIFY2(line.startsWith("--->") && line.contains("refused"), qPrintable(line));
        WaveRecords got;
        got.rectify.transferState = 0; // the copy replaces the whole record
        reader.getRectifyInfo(got.rectify);
        reader.getInverterInfo(got.inverter);
        QCOMPARE(got, expected);
    }

    // ---- SCode texts
    void scodeGrammar_data()
    {
        addCommonColumns();
        QTest::addColumn<SCodeLogTable>("expected");

        QTest::newRow("no children") << "" << false << SCodeLogTable();

        SCodeLogTable ordered;
        // Groups are reordered to S0, S1, A0 to A5. The two S1Logs sections give two S1 groups in
        // file order rather than one replacing the other, and an A1Log inside A0Logs is skipped.
        // Options keep their spaces.
        ordered.insert("T1", {scodeGroup("S0", {scodeItem("s", {"a", "", "b"})}), scodeGroup("S1", {}),
                              scodeGroup("S1", {scodeItem("", {""})}), scodeGroup("A0", {scodeItem("x", {" x ", " y"})}),
                              scodeGroup("A1", {}), scodeGroup("A2", {}), scodeGroup("A3", {}), scodeGroup("A4", {}),
                              scodeGroup("A5", {})});
        QTest::newRow("groups in the order S0, S1, A0 to A5 whatever the file order")
            << "<SCodeLogs><SCodeLog deviceModelType='T1'>"
               "<A5Logs/><A4Logs/><A3Logs/><A2Logs/><A1Logs/>"
               "<A0Logs><A0Log name='x' option=' x , y'/><A1Log name='foreign'/></A0Logs>"
               "<S1Logs/><S0Logs><S0Log name='s' option='a,,b'/></S0Logs><S1Logs><S1Log/></S1Logs>"
               "</SCodeLog></SCodeLogs>"
            << true << ordered;

        SCodeLogTable last;
        // For key T only the last SCodeLog counts, even across separate SCodeLogs sections, so
        // only its A2 group remains. An SCodeLog without deviceModelType is stored under "" with
        // no groups.
        last.insert("T", {scodeGroup("A2", {scodeItem("third", {""})})});
        last.insert("", {});
        QTest::newRow("the last SCodeLog of a model type wins, across SCodeLogs")
            << "<SCodeLogs><SCodeLog deviceModelType='T'><S0Logs><S0Log name='first'/></S0Logs></SCodeLog>"
               "<SCodeLog/></SCodeLogs>"
               "<SCodeLogs><SCodeLog deviceModelType='T'><S1Logs/></SCodeLog>"
               "<SCodeLog deviceModelType='T'><A2Logs><A2Log name='third'/></A2Logs></SCodeLog></SCodeLogs>"
            << true << last;

        SCodeLogTable lower;
        // Keys are case-sensitive, so "t" and "T" are separate entries. The lower-case s0Logs
        // leaves T with no groups. The stray SCodeLog, scodeLogs and scodeLog elements are
        // skipped.
        lower.insert("t", {});
        lower.insert("T", {});
        QTest::newRow("keys by letter case; misplaced and lower-case elements skipped")
            << "<SCodeLog deviceModelType='stray'/><scodeLogs><SCodeLog deviceModelType='x'/></scodeLogs>"
               "<SCodeLogs><SCodeLog deviceModelType='T'><s0Logs><S0Log name='y'/></s0Logs></SCodeLog>"
               "<SCodeLog deviceModelType='t'/><scodeLog deviceModelType='z'/></SCodeLogs>"
            << true << lower;
    }
    void scodeGrammar()
    {
        QFETCH(QString, body);
        QFETCH(bool, parsed);
        QFETCH(SCodeLogTable, expected);
        const QDomDocument doc = document(body);
        DeviceSCodeLogXmlParser reader;
        QCOMPARE(reader.parse(doc.documentElement()), parsed);
        SCodeLogTable got;
        // The preset "old" entry is absent from every expected table, so the getter must replace
        // the whole table rather than merge into it.
        got.insert("old", {});
        reader.getSCodeLogTable(got);
        QCOMPARE(got, expected);
        QCOMPARE(got.keys(), expected.keys());
    }
};

QTEST_GUILESS_MAIN(TestDescriptionReaders)
#include "tst_descriptionreaders.moc"
