// The rules behind the battery form and the code-bit grids, without a
// screen: the battery option lists by model, kind and rated values, the
// voltage ranges, and the register values of a code group.

#include "model/modelnames.h"
#include "settings/batteryrules.h"
#include "settings/codebitrules.h"

#include <QtTest>

using namespace EXmlParser;
using namespace ModelNames;
using BatteryRules::Kind;

namespace {

// Builds the decimal strings from first to last inclusive in steps of step, so range(30, 50, 2)
// gives 30, 32 … 50, eleven entries; when first is above last the list is empty.
QStringList range(int first, int last, int step = 1)
{
    QStringList list;
    for (int v = first; v <= last; v += step)
        list << QString::number(v);
    return list;
}

// Makes one bit item per entry of values, all in register "329", with item k at bit position k;
// shown.value(k) yields an empty string where shown is shorter than values, so the item count
// follows values alone.
CodeGroup codeGroup(const QStringList& shown, const QStringList& values)
{
    CodeGroup g;
    g.name = "group";
    for (int k = 0; k < values.size(); ++k) {
        CodeBitInfo b;
        b.name = QString("bit%1").arg(k);
        b.registerIndex = "329";
        b.bitStatus = shown.value(k);
        b.registerVal = values.at(k);
        g.items << b;
    }
    return g;
}

} // namespace

// Calls the battery and code-bit rules directly with plain strings and lists, so no widget or
// display is involved.
class TestSettingRules : public QObject
{
    Q_OBJECT
private slots:
    // The five listed models count as rule models; a model outside the set, a ZND name with a
    // suffix and the empty string do not, and for such a model every option list is empty and no
    // voltage rule is valid.
    void ruleModels()
    {
        for (const QString* m : {&kZnd, &kZnxZex, &kKvc11, &kZnd31, &kSnmpMod})
            QVERIFY(BatteryRules::isRuleModel(*m));
        for (const QString& m : {kKv31, kKv11Small, QString("ZND(60-1200kVA)_COM3"), QString()})
            QVERIFY(!BatteryRules::isRuleModel(m));
        QVERIFY(BatteryRules::cellCountOptions(kKv31, Kind::Lithium, {}).isEmpty());
        QVERIFY(BatteryRules::chargeLimitOptions(kKv31, Kind::LeadAcid).isEmpty());
        QVERIFY(!BatteryRules::voltageRule(kKv31, Kind::LeadAcid, 3).isValid());
    }

    void cellCounts_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("lithium");
        QTest::addColumn<QList<uint>>("rated");
        QTest::addColumn<QStringList>("expected");
        // Shared by ZND lead-acid at rated 150 and ZNX lead-acid: 20 and 22 followed by 30 to 50
        // in steps of 2, thirteen entries.
        const QStringList leadAcid = QStringList{"20", "22"} + range(30, 50, 2);
        QTest::newRow("KVC11 lead-acid") << kKvc11 << false << QList<uint>{} << range(2, 8);
        QTest::newRow("KVC11 lithium") << kKvc11 << true << QList<uint>{} << range(15, 30);
        // For ZND lithium the rows show the first two rated values choosing the list: {150, 120}
        // gives 70 to 100, {120, 151} gives 112 to 188.
        QTest::newRow("ZND lithium 150/120") << kZnd << true << QList<uint>{150, 120, 0, 0} << range(70, 100, 2);
        QTest::newRow("ZND lithium 120/151") << kZnd << true << QList<uint>{120, 151, 0, 0} << range(112, 188, 2);
        // For lead-acid the first rated value decides whether 20 and 22 lead the list: at 150 they
        // do, at 151 they are gone.
        QTest::newRow("ZND lead-acid 150") << kZnd << false << QList<uint>{150, 0, 0, 0} << leadAcid;
        QTest::newRow("ZND lead-acid 151") << kZnd << false << QList<uint>{151, 0, 0, 0} << range(30, 50, 2);
        // An empty rated list gives the same options as the {150, 120} row.
        QTest::newRow("ZND without rated values") << kZnd << true << QList<uint>{} << range(70, 100, 2);
        QTest::newRow("ZNX lead-acid") << kZnxZex << false << QList<uint>{} << leadAcid;
        // ZNX lithium offers both ZND lithium ranges joined, the lower one first.
        QTest::newRow("ZNX lithium") << kZnxZex << true << QList<uint>{}
                                     << range(70, 100, 2) + range(112, 188, 2);
        QTest::newRow("ZND31 lead-acid") << kZnd31 << false << QList<uint>{} << range(12, 14);
        QTest::newRow("ZND31 lithium") << kZnd31 << true << QList<uint>{} << range(44, 54, 2);
        // SNMP(MOD) is a rule model, as ruleModels checks, yet it has no cell counts at all.
        QTest::newRow("SNMP(MOD)") << kSnmpMod << true << QList<uint>{} << QStringList();
    }
    void cellCounts()
    {
        QFETCH(QString, model);
        QFETCH(bool, lithium);
        QFETCH(QList<uint>, rated);
        QFETCH(QStringList, expected);
        // The bool column picks the kind, so each row runs through the same call.
        QCOMPARE(BatteryRules::cellCountOptions(model, lithium ? Kind::Lithium : Kind::LeadAcid, rated), expected);
    }

    void chargeAndModuleLimits()
    {
        const QStringList leadAcid = BatteryRules::chargeLimitOptions(kZnd, Kind::LeadAcid);
        // Thirty-one strings whose first entry is "0.20", entry 7 "0.07" and last "0.30", so the
        // list does not climb from its start.
        QCOMPARE(leadAcid.size(), 31);
        QCOMPARE(leadAcid.first(), QString("0.20"));
        QCOMPARE(leadAcid.at(7), QString("0.07"));
        QCOMPARE(leadAcid.last(), QString("0.30"));
        // ZNX and ZND31 lithium get the very same list as ZND lead-acid.
        QCOMPARE(BatteryRules::chargeLimitOptions(kZnxZex, Kind::Lithium), leadAcid);
        QCOMPARE(BatteryRules::chargeLimitOptions(kZnd31, Kind::Lithium), leadAcid);
        const QStringList lithium = BatteryRules::chargeLimitOptions(kKvc11, Kind::Lithium);
        QCOMPARE(lithium.size(), 31);
        // Strings are compared exactly, so the first entry is "1.0" with one decimal while the
        // entries after it use two, as in "0.05" and "1.50".
        QCOMPARE(lithium.first(), QString("1.0"));
        QCOMPARE(lithium.at(1), QString("0.05"));
        QCOMPARE(lithium.at(3), QString("0.15"));
        QCOMPARE(lithium.last(), QString("1.50"));

        // ZND31 module limits depend on the kind: lead-acid gives 14 entries from "0.5" to "1.8",
        // lithium gives 18 with "1.0" at index 9.
        const QStringList znd31Lead = BatteryRules::moduleLimitOptions(kZnd31, Kind::LeadAcid);
        QCOMPARE(znd31Lead.first(), QString("0.5"));
        QCOMPARE(znd31Lead.last(), QString("1.8"));
        QCOMPARE(znd31Lead.size(), 14);
        const QStringList znd31Li = BatteryRules::moduleLimitOptions(kZnd31, Kind::Lithium);
        QCOMPARE(znd31Li.size(), 18);
        QCOMPARE(znd31Li.at(9), QString("1.0"));
        QCOMPARE(znd31Li.at(2), QString("0.3"));
        // ZNX uses whole numbers, 1 to 20 for lead-acid and 1 to 30 for lithium, while ZND lithium
        // has none.
        QCOMPARE(BatteryRules::moduleLimitOptions(kZnxZex, Kind::LeadAcid), range(1, 20));
        QCOMPARE(BatteryRules::moduleLimitOptions(kZnxZex, Kind::Lithium), range(1, 30));
        QVERIFY(BatteryRules::moduleLimitOptions(kZnd, Kind::Lithium).isEmpty());
        QVERIFY(BatteryRules::hasKindModuleLimits(kZnd31) && !BatteryRules::hasKindModuleLimits(kZnd));
        QVERIFY(BatteryRules::freezesBackupTime(kZnxZex) && !BatteryRules::freezesBackupTime(kKvc11));
    }

    void ratedModuleLimits_data()
    {
        QTest::addColumn<QList<uint>>("rated");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("amperes");
        // A non-zero fourth value sets the top, 30 to 25 and 50 to 45, in amperes; otherwise a
        // third value of 64 or 65 gives 50 and 63 or all zeros give 30; with fourth 25 and third
        // 65 the third still decides; a list of three gives nothing.
        QTest::newRow("fourth 30") << QList<uint>{0, 0, 64, 30} << 25 << true;
        QTest::newRow("fourth 50") << QList<uint>{0, 0, 0, 50} << 45 << true;
        QTest::newRow("third 64") << QList<uint>{0, 0, 64, 0} << 50 << false;
        QTest::newRow("third 65") << QList<uint>{0, 0, 65, 25} << 50 << false;
        QTest::newRow("third 63") << QList<uint>{0, 0, 63, 0} << 30 << false;
        QTest::newRow("none set") << QList<uint>{0, 0, 0, 0} << 30 << false;
        QTest::newRow("short list") << QList<uint>{0, 0, 64} << 0 << false;
    }
    void ratedModuleLimits()
    {
        QFETCH(QList<uint>, rated);
        QFETCH(int, last);
        QFETCH(bool, amperes);
        // A last of 0 stands for the empty list, otherwise the options run from 1 to last.
        QCOMPARE(BatteryRules::ratedModuleLimitOptions(rated), last ? range(1, last) : QStringList());
        QCOMPARE(BatteryRules::ratedModuleLimitInAmperes(rated), amperes);
    }

    void voltages_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("lithium");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("defaultText");
        // Each row names a voltage row between 3 and 6; text that is empty, not a number or
        // outside the range is refused, and lead-acid row 4 at 2.18 is refused for ZND but
        // accepted for ZNX.
        QTest::newRow("lithium 3 low") << kZnd << true << 3 << "3.29" << false << "3.45";
        QTest::newRow("lithium 3 top") << kZnd << true << 3 << "4.15" << true << "3.45";
        QTest::newRow("lithium 4") << kZnd << true << 4 << "4.16" << false << "3.45";
        QTest::newRow("lithium 5") << kZnd << true << 5 << "2.8" << true << "2.7";
        QTest::newRow("lithium 6") << kZnd << true << 6 << "2.64" << false << "2.7";
        QTest::newRow("lead 3 empty") << kZnd << false << 3 << "" << false << "2.25";
        QTest::newRow("lead 3 word") << kZnd << false << 3 << "volt" << false << "2.25";
        QTest::newRow("lead 4 ZND 2.18") << kZnd << false << 4 << "2.18" << false << "2.25";
        QTest::newRow("lead 4 ZNX 2.18") << kZnxZex << false << 4 << "2.18" << true << "2.25";
        QTest::newRow("lead 4 ZND31 2.15") << kZnd31 << false << 4 << "2.15" << true << "2.25";
        QTest::newRow("lead 5") << kKvc11 << false << 5 << "1.85" << true << "1.65";
        QTest::newRow("lead 6") << kKvc11 << false << 6 << "1.91" << false << "1.75";
    }
    void voltages()
    {
        QFETCH(QString, model);
        QFETCH(bool, lithium);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, defaultText);
        const auto rule = BatteryRules::voltageRule(model, lithium ? Kind::Lithium : Kind::LeadAcid, row);
        QVERIFY(rule.isValid());
        QCOMPARE(BatteryRules::acceptsVoltage(rule, text), accepted);
        QCOMPARE(rule.defaultText, defaultText);
        // The default is always accepted.
        QVERIFY(BatteryRules::acceptsVoltage(rule, rule.defaultText));
        // Every data row also checks that rows 2 and 7 give no valid rule for its model, whatever
        // the kind.
        QVERIFY(!BatteryRules::voltageRule(model, Kind::LeadAcid, 2).isValid());
        QVERIFY(!BatteryRules::voltageRule(model, Kind::Lithium, 7).isValid());
    }

    void codeGroupValues()
    {
        // Five items, item 2 hidden: the shown set bits are 1 and 4.
        const CodeGroup g = codeGroup({"true", "true", "false", "true", "true"}, {"0", "1", "1", "0", "1"});
        // The shown set items sit at positions 1 and 4, giving 2 + 16 = 18; the hidden item at
        // position 2 gives 4.
        QCOMPARE(int(CodeBitRules::shownBits(g)), 18);
        QCOMPARE(int(CodeBitRules::hiddenBits(g)), 4);
        // Ticks at 0, 1 and 4 give 1 + 2 + 16 = 19, and the hidden 4 is added for 23.
        QCOMPARE(int(CodeBitRules::writeValue(g, {true, true, false, false, true})), 23);
        // A tick on a hidden item counts nothing; unticking all keeps the hidden bit.
        QCOMPARE(int(CodeBitRules::writeValue(g, {false, false, true, false, false})), 4);
        QCOMPARE(int(CodeBitRules::writeValue(g, {})), 4);

        // Any non-zero value is set; no number is not.
        const CodeGroup odd = codeGroup({"true", "true", "true", "TRUE"}, {"2", "x", "-1", "1"});
        // "2" at position 0 and "-1" at position 2 count as set, "x" at position 1 does not;
        // "TRUE" is not read as shown, so item 3 lands in the hidden bits as 8.
        QCOMPARE(int(CodeBitRules::shownBits(odd)), 1 + 4);
        QVERIFY(!CodeBitRules::isShown(odd.items.at(3)));
        QCOMPARE(int(CodeBitRules::hiddenBits(odd)), 8);

        // Positions from 16 on have no bit.
        QStringList shown, values;
        // Twenty shown, set items, of which only positions 0 to 15 add a bit, hence 0xFFFF.
        for (int k = 0; k < 20; ++k) {
            shown << "true";
            values << "1";
        }
        const CodeGroup wide = codeGroup(shown, values);
        QCOMPARE(int(CodeBitRules::shownBits(wide)), 0xFFFF);
        QCOMPARE(int(CodeBitRules::bitValue(16)), 0);
        QCOMPARE(int(CodeBitRules::bitValue(-1)), 0);
        // bitValue gives 1 shifted left by the position for 0 to 15, and 0 for any position
        // outside that range.
        QCOMPARE(int(CodeBitRules::bitValue(15)), 0x8000);
    }
};

// Runs without a GUI application, so this test needs no display.
QTEST_GUILESS_MAIN(TestSettingRules)
#include "tst_settingrules.moc"
