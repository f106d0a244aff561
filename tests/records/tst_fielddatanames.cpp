// The register names of the field-data workbook: the four lists as built,
// the fix-up set of each model, and that every name is translated.

#include "records/generatereportthread.h"

#include "configsupport.h"
#include "exportsupport.h"

#include <QSet>
#include <QtTest>

namespace {


// Turns a UTF-8 literal into a QString, since the register names in this file are written as UTF-8
// source text.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// A single generatereportthread w is shared by all slots. Each slot rebuilds w's lists before it
// reads them, so no slot depends on the state another slot leaves behind.
class TestFieldDataNames : public QObject
{
    Q_OBJECT
    generatereportthread w;

    // The fix-ups are applied on top of freshly built lists. Without the rebuild, the fix-ups of
    // the previous device would stay in w.
    void prepare(const QString& deviceName)
    {
        w.initRegisterNames();
        // The whole device name is passed, suffix included. The rows below show that only the text
        // before the first "_" is matched against a model.
        w.applyModelNameFixups(deviceName);
    }

private slots:
    void listsAsBuilt()
    {
        w.initRegisterNames();
        const QString reserved = u("保留");
        // The four lists as built hold 80, 153, 160 and 165 names.
        QCOMPARE(w.telemetryNames().size(), 80);
        QCOMPARE(w.moduleNames().size(), 153);
        QCOMPARE(w.statusNames().size(), 160);
        QCOMPARE(w.settingNames().size(), 165);
        // Of these, the reserved text fills 5, 52, 11 and 30 entries, respectively.
        QCOMPARE(w.telemetryNames().count(reserved), 5);
        QCOMPARE(w.moduleNames().count(reserved), 52);
        QCOMPARE(w.statusNames().count(reserved), 11);
        QCOMPARE(w.settingNames().count(reserved), 30);
        // No entry is an empty string, so every register shows some name.
        for (const QStringList* list : {&w.telemetryNames(), &w.moduleNames(), &w.statusNames(), &w.settingNames()})
            QVERIFY(!list->contains(QString()));
        // First and last of each block, and names spelt as the device
        // documents them.
        const QList<QPair<int, const char*>> spots = {
            {1, "交流旁路电压ph_A"},     {46, "负载百分数ph_A"},      {71, "当前可较正模块编号N"},
            {80, "ZEV_IP_PORT"},        {81, "供电方式"},            {97, "电池EOD"},
            {120, "模块在线标识低位"},   {121, "模块1插入"},          {240, "保留"},
            {301, "系统模式"},           {315, "Eod电压0.6c"},        {335, "系统码6"},
            {361, "S0位触发器"},         {377, "输入干接点1,2"},      {390, "保留"},
            {401, "输出电压ph_A"},       {450, "输出干接点5,6"},      {470, "旁路风扇运行时间(H)"},
            {487, "BMS/CAN通讯端口设置"}, {500, "保留"},              {2000, "当前模拟数据模块号"},
            {2013, "直流母线电压+"},     {2050, "负载百分比ph_A"},    {2072, "保留"},
            {2073, "风扇运行时间(H)"},   {2090, "逆变IO CAN"},        {2099, "phA整流IGBT温度(℃)"},
            {2152, "逆变小版本号"}};
        // Each spot checks registerName(w, reg) against the expected text at the first and last
        // register of each block, including reserved entries such as 240 and 390.
        for (const auto& spot : spots)
            QCOMPARE(registerName(w, spot.first), u(spot.second));
    }

    void fixups_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("reg");
        QTest::addColumn<QString>("name");
        // Each row is named "<device> <reg>" through addRow's format string, so a failing row
        // names the device and the register it was checking.
        auto row = [](const char* device, int reg, const char* name) {
            QTest::addRow("%s %d", device, reg) << u(device) << reg << u(name);
        };
        // Each device name carries a "_" suffix, as a real device name does.
        const char* kvc = "KVC11/KPC11(1-3kVA)_07001";
        row(kvc, 58, "整流温度(℃)");
        row(kvc, 59, "逆变温度(℃)");
        row(kvc, 60, "电池总放电时间(H)");
        row(kvc, 62, "电池放电次数(Num)");
        row(kvc, 114, "CT焊反");
        row(kvc, 115, "保留");
        row(kvc, 301, "系统模式");
        row(kvc, 302, "保留");
        row(kvc, 310, "辅助电源延时时间");
        row(kvc, 332, "电池低压点倍数");
        row(kvc, 333, "逆变软起时间");
        row(kvc, 334, "保留");
        row(kvc, 361, "保留");
        row(kvc, 369, "定制码1");
        row(kvc, 373, "单色屏背光时间(Min)");
        row(kvc, 374, "保留");
        row(kvc, 387, "电池备用时间");
        row(kvc, 390, "保留");
        row(kvc, 426, "保留");
        row(kvc, 427, "型号设置1");
        row(kvc, 440, "保留");
        row(kvc, 447, "均充最小间隔时间(H)");
        row(kvc, 449, "保留");
        row(kvc, 500, "保留");

        const char* znd = "ZND(60-1200kVA)_07002";
        row(znd, 58, "防尘网使用时间(Day)");
        row(znd, 114, "CT焊反");
        row(znd, 310, "均充温度补偿");
        row(znd, 320, "自动放电周期");
        row(znd, 321, "保留");
        row(znd, 324, "保留");
        row(znd, 325, "输入电压(V)");
        row(znd, 332, "系统码7");
        row(znd, 373, "保留");
        row(znd, 381, "保留");
        row(znd, 384, "电池维护周期");
        row(znd, 389, "保留");
        row(znd, 406, "保留");
        row(znd, 443, "保留");
        row(znd, 447, "均充最小间隔时间(H)");
        row(znd, 449, "保留");
        row(znd, 450, "输出干接点5,6");
        row(znd, 452, "保留");
        row(znd, 481, "保留");
        row(znd, 482, "AS输出配置12");
        row(znd, 487, "保留");
        row(znd, 488, "保留");
        row(znd, 489, "错峰储能放电开始时间");
        row(znd, 2099, "phA整流IGBT温度(℃)");

        const char* kv31 = "KV31(10-20kVA)_07003";
        row(kv31, 57, "旁路风扇运行时间(H)");
        row(kv31, 58, "保留");
        row(kv31, 62, "保留");
        row(kv31, 68, "监控系列号");
        row(kv31, 114, "保留");
        row(kv31, 115, "电解液漏液");
        row(kv31, 310, "保留");
        row(kv31, 321, "保留");
        row(kv31, 332, "电池低压点倍数");
        row(kv31, 381, "保留");
        row(kv31, 384, "电池维护周期");
        row(kv31, 387, "电池备用时间");
        row(kv31, 389, "保留");
        row(kv31, 401, "保留");
        row(kv31, 407, "保留");
        row(kv31, 443, "保留");
        row(kv31, 447, "均充最小间隔时间(H)");
        row(kv31, 469, "保留");
        row(kv31, 476, "保留");
        row(kv31, 481, "AS输入配置12");
        // The ten models keep the names of 470-475.
        const char* keep[] = {"旁路风扇运行时间(H)", "防尘网使用时间(Day)", "电池放电次数(Num)",
                              "电池使用时间",        "电池累计放电时间高位", "电池累计放电时间低位"};
        // keep[i] is the name of register 470 + i, and each of these devices keeps all six as
        // built.
        for (const char* device : {"KV31(10-20kVA)_07003", "KV11(1-3kVA)_07004", "KPD(30-40kVA)_07005",
                                   "ZN(10-200kVA)_07006", "KVX31/11(6-20kVA)_07007"}) {
            for (int i = 0; i < 6; ++i)
                row(device, 470 + i, keep[i]);
        }
        const char* znx = "ZNX/ZEX(10-600kVA)_07008";
        // ZNX turns every register from 470 through 481 (twelve in all) into the reserved text.
        for (int reg = 470; reg <= 481; ++reg)
            row(znx, reg, "保留");
        row(znx, 115, "电解液漏液");
        row(znx, 321, "保留");
        row(znx, 482, "AS输出配置12");
        // Exact matches only: no fix-up for another spelling.
        for (const char* device : {"kv31(10-20kva)_07003", "KV31(10-20kVA) _07003", "SNMP(ZNX)_127.0.0.1",
                                   "Auto_07009"}) {
            // Registers 58, 115 and 310 are renamed by several known models. A spelling that
            // matches no model keeps the names these registers have as built.
            row(device, 58, "防尘网使用时间(Day)");
            row(device, 115, "保留");
            row(device, 310, "均充温度补偿");
        }
        // A name without "_" is compared whole.
        row("ZND(60-1200kVA)", 321, "保留");
        // With two underscores, only "KV11(1-3kVA)" is taken as the model: 470 keeps its built
        // name, while 58 gets KV11's reserved text.
        row("KV11(1-3kVA)_x_y", 470, "旁路风扇运行时间(H)");
        row("KV11(1-3kVA)_x_y", 58, "保留");
    }
    void fixups()
    {
        QFETCH(QString, device);
        QFETCH(int, reg);
        QFETCH(QString, name);
        prepare(device);
        // prepare rebuilds the lists before each row, so one row's fix-ups never leak into the
        // next.
        QCOMPARE(registerName(w, reg), name);
    }

    // A set only replaces texts: every list keeps its length, and the next
    // export starts from the lists as built.
    void setsKeepLengthsAndDoNotOutliveTheirExport()
    {
        // A fix-up set only swaps texts in place, so every model leaves all four lists at their
        // built lengths.
        for (const QString& model : FieldDataLayout::fieldDataModels()) {
            prepare(model + "_07001");
            QCOMPARE(w.telemetryNames().size(), 80);
            QCOMPARE(w.moduleNames().size(), 153);
            QCOMPARE(w.statusNames().size(), 160);
            QCOMPARE(w.settingNames().size(), 165);
        }
        // built is never passed to prepare, so it serves as the reference for the lists as built.
        generatereportthread built;
        prepare("KVC11/KPC11(1-3kVA)_07001");
        // KVC11 renames 58 and 310 differently from ZND. The ZND texts read below therefore show
        // that the second prepare started again from the built lists.
        prepare("ZND(60-1200kVA)_07002");
        QCOMPARE(registerName(w, 58), u("防尘网使用时间(Day)"));
        QCOMPARE(registerName(w, 310), u("均充温度补偿"));
        // After ZND's fix-ups, the telemetry, module and status lists all equal the built ones;
        // ZND's name for register 58 is the same text the built list already holds.
        QCOMPARE(w.telemetryNames(), built.telemetryNames());
        QCOMPARE(w.moduleNames(), built.moduleNames());
        QCOMPARE(w.statusNames(), built.statusNames());
        // ZND changes only setting names, in the first block only 321-324.
        for (int reg = 301; reg <= 335; ++reg) {
            // Outside 321-324, every setting name in the first settings block, 301-335, matches
            // the built one.
            if (reg < 321 || reg > 324)
                QCOMPARE(registerName(w, reg), registerName(built, reg));
        }
    }

    // Every name any model's workbook can show is in both languages.
    void everyNameIsTranslated()
    {
        // load() must succeed before translates() can be asked about any name.
        LanguageTables tables;
        QVERIFY(tables.load());
        QSet<QString> names;
        auto collect = [&names, this] {
            for (const QStringList* list :
                 {&w.telemetryNames(), &w.moduleNames(), &w.statusNames(), &w.settingNames()})
                for (const QString& n : *list)
                    names.insert(n);
        };
        // The built lists are collected first and then each model's fixed-up lists, so a name that
        // only a fix-up brings in is checked too.
        w.initRegisterNames();
        collect();
        for (const QString& model : FieldDataLayout::fieldDataModels()) {
            prepare(model + "_07001");
            collect();
        }
        // Sheet titles and column headers of the workbook are added to the set, because they are
        // shown alongside the register names.
        for (const char* text : {"遥测量", "遥信量", "设置寄存器", "寄存器编号", "名称", "寄存器值", "UPS监控版本",
                                 "UPS设备型号", "以下为模块数据"})
            names.insert(u(text));
        QStringList missing;
        for (const QString& n : qAsConst(names)) {
            if (!tables.translates(n))
                missing << n;
        }
        // On failure, the message lists every name without a translation, separated by " | ".
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
    }
};

QTEST_GUILESS_MAIN(TestFieldDataNames)
#include "tst_fielddatanames.moc"
