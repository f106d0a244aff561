// The field-data workbook export, run as the backup page runs it (a new
// worker on a new thread per save), read back with openpyxl.

#include "exportsupport.h"

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "decode/modbusdataparser.h"
#include "configsupport.h"
#include "workbooksupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace FieldDataLayout;

namespace {


// Turns a UTF-8 literal into a QString, for the non-ASCII names and register texts used below.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// `count` registers from `first`, each holding its own number.
QVector<quint16> numbered(int first, int count)
{
    // For example, first 81 and count 40 give the registers 81 through 120.
    QVector<quint16> regs;
    for (int i = 0; i < count; ++i)
        regs << quint16(first + i);
    return regs;
}

// Maps a 1-based column number to one letter: 1 gives "A", 5 gives "E". This only holds up to 26,
// and the tests use at most 5.
QString column(int c)
{
    return QString(QChar('A' + c - 1));
}

// For example, column 2 and row 59 give "B59".
QString cellAt(int c, int row)
{
    return column(c) + QString::number(row);
}

} // namespace

class TestFieldDataExport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers the output folders, so each export writes into a fresh one.
    int m_folders = 0;
    // m_chinese maps each source text to itself, so the exports show the source texts. m_tagged
    // maps each one to "EN " plus the text, which marks it as coming from the second table.
    QHash<QString, QString> m_chinese;
    QHash<QString, QString> m_tagged;

    ModbusDataParser* parser() const { return AppContext::instance().modbusDataParser(); }

    QString newFolder()
    {
        // The counter is incremented before use, so the first folder is "out1".
        const QString folder = m_dir.filePath(QStringLiteral("out%1").arg(++m_folders));
        QDir().mkpath(folder);
        return folder;
    }
    // Only plain files, sorted by name, so the file order is stable when two files are compared.
    static QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    void addDevice(const QString& name)
    {
        // A profile carrying only the device name.
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        AppContext::instance().setDeviceProfile(name, profile);
    }

    // The device reports every block, each register holding its number.
    void feedNumbered(const QString& name)
    {
        // The blocks cover registers 1-80, 81-120, 121-240, 2000-2072, 2073-2152, 301-335, 361-390
        // and 421-480. Only the setting decoders return a result, and each must accept its block.
        addDevice(name);
        ModbusDataParser* p = parser();
        p->decodeLiveDataRegs(numbered(1, 80), name);
        p->decodeMainStatusRegs(numbered(81, 40), name);
        p->decodeUnitStatusRegs(numbered(121, 120), name);
        p->decodeModuleRegs2000(numbered(2000, 73), name);
        p->decodeModuleRegs2073(numbered(2073, 80), name);
        QVERIFY(p->decodeSettingRegs301(numbered(301, 35), name));
        QVERIFY(p->decodeSettingRegs361(numbered(361, 30), name));
        QVERIFY(p->decodeSettingRegs421to480(numbered(421, 60), name));
    }

    // Heads, formats, widths and the marker row every workbook has.
    void checkFrame(const WorkbookDump& dump, const QString& model)
    {
        // The sheet names must equal the source texts; this holds because the dictionary in force
        // maps each text to itself.
        QCOMPARE(dump.sheets(), sheetSourceTexts());
        QCOMPARE(dump.activeSheet(), 0);
        // Row 1 holds five heads. Column B must be at least 65 and under 66 wide, and the other
        // columns at least 25 and under 26.
        const char* heads[] = {"寄存器编号", "名称", "寄存器值", "UPS监控版本", "UPS设备型号"};
        for (int s = 0; s < SheetCount; ++s) {
            for (int c = 1; c <= 5; ++c) {
                QCOMPARE(dump.text(s, cellAt(c, 1)), dictText(heads[c - 1]));
                QVERIFY(dump.width(s, column(c)) >= (c == 2 ? 65 : 25));
                QVERIFY(dump.width(s, column(c)) < (c == 2 ? 66 : 26));
            }
            // D2 holds the version text that runExport passes, and E2 holds the model.
            QCOMPARE(dump.text(s, "D2"), QString("Version 1.43_C"));
            QCOMPARE(dump.text(s, "E2"), model);
            const QJsonObject cells = dump.cells(s);
            for (auto it = cells.begin(); it != cells.end(); ++it) {
                // The cells inside the merged range are read without a style of their own.
                if (s == 0 && (it.key() == "B82" || it.key() == "C82"))
                    continue;
                const QJsonObject cell = it.value().toObject();
                // Only D1, E1, D2, E2 and A82 on the first sheet must have the yellow fill; every
                // other cell must have none.
                const bool marked = QStringList({"D1", "E1", "D2", "E2"}).contains(it.key()) ||
                                    (s == 0 && it.key() == "A82");
                const QString where = dump.sheets().value(s) + " " + it.key();
                QVERIFY2(cell.value("border").toBool(), qPrintable(where));
                QVERIFY2(cell.value("size").toDouble() == 11, qPrintable(where));
                QVERIFY2(cell.value("h").toString() == "center" && cell.value("vc").toString() == "center",
                         qPrintable(where));
                QVERIFY2(!cell.value("bold").toBool(), qPrintable(where));
                // Every non-empty cell must be stored as a string, numbers included.
                if (!cell.value("v").isNull())
                    QVERIFY2(cell.value("t").toString() == "s", qPrintable(where)); // every value is text
                if (marked)
                    QVERIFY2(cell.value("fill").toString() == "FFFFFF00", qPrintable(where));
                else
                    QVERIFY2(cell.value("fill").toString().isEmpty(), qPrintable(where));
            }
        }
        // Only the first sheet has a merge: the module marker across A82:C82.
        QCOMPARE(dump.merged(0), QStringList({"A82:C82"}));
        QCOMPARE(dump.merged(1), QStringList());
        QCOMPARE(dump.merged(2), QStringList());
        QCOMPARE(dump.text(0, "A82"), dictText("以下为模块数据"));
        QVERIFY(dump.sheet(0).value("selected").toBool());
    }

    // Numbers, names (with the model's fix-ups) and values of every row;
    // `value` gives the expected value text of a register.
    void checkRows(const WorkbookDump& dump, const QString& device, int tail,
                   const std::function<QString(int)>& value)
    {
        // A worker object is used here only as a source of register names, with the device's model
        // fix-ups applied.
        generatereportthread names;
        names.applyModelNameFixups(device);
        for (const WorkbookRow& r : workbookRows(tail)) {
            const QString where = QStringLiteral("sheet %1 row %2").arg(r.sheet).arg(r.row);
            QVERIFY2(dump.text(r.sheet, cellAt(1, r.row)) == QString::number(r.reg), qPrintable(where));
            QVERIFY2(dump.text(r.sheet, cellAt(2, r.row)) == dictText(registerName(names, r.reg)), qPrintable(where));
            // On a mismatch the message shows the value found and the value expected.
            QVERIFY2(dump.text(r.sheet, cellAt(3, r.row)) == value(r.reg),
                     qPrintable(where + ": " + dump.text(r.sheet, cellAt(3, r.row)) + " for " + value(r.reg)));
        }
    }

private slots:
    void initTestCase()
    {
        // Language 0 shows the source texts; a second one tags them.
        generatereportthread names;
        QStringList sources = sheetSourceTexts();
        for (const char* text : {"寄存器编号", "名称", "寄存器值", "UPS监控版本", "UPS设备型号", "以下为模块数据"})
            sources << u(text);
        for (const QString& model : fieldDataModels()) {
            names.initRegisterNames();
            names.applyModelNameFixups(model);
            sources << names.telemetryNames() << names.moduleNames() << names.statusNames() << names.settingNames();
        }
        for (const QString& source : qAsConst(sources)) {
            m_chinese.insert(source, source);
            m_tagged.insert(source, QStringLiteral("EN ") + source);
        }
        // The identity dictionary is the default; tests that swap it restore m_chinese afterwards.
        TextDictionary = m_chinese;
    }
    void cleanupTestCase() { TextDictionary.clear(); }

    void kv31Workbook()
    {
        const QString device = "KV31(10-20kVA)_07001";
        feedNumbered(device);
        const QString folder = newFolder();
        const ExportResult result = runExport(folder, device);
        QCOMPARE(result.saved, 1);
        QCOMPARE(filesIn(folder).size(), 1);
        QCOMPARE(QFileInfo(result.filePath).fileName(), filesIn(folder).first());
        // The file name must be "UPSFieldData", then the date and time to the second, then
        // ".xlsx".
        QVERIFY2(QRegularExpression("^UPSFieldData \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.xlsx$")
                     .match(filesIn(folder).first())
                     .hasMatch(),
                 qPrintable(filesIn(folder).first()));

        WorkbookDump dump;
        QVERIFY2(dump.load(result.filePath), qPrintable(dump.error()));
        checkFrame(dump, "KV31(10-20kVA)");
        // Row 1 holds the heads, rows 2-81 registers 1-80, row 82 the marker and rows 83-235
        // registers 2000-2152, for 153 rows. The second sheet holds registers 81-240 in rows
        // 2-161.
        QCOMPARE(dump.maxRow(0), 235);
        QCOMPARE(dump.maxRow(1), 161);
        QCOMPARE(dump.maxRow(2), 146);
        QCOMPARE(dump.text(2, "A146"), QString("480"));
        QCOMPARE(dump.text(0, "A83"), QString("2000"));
        QCOMPARE(dump.text(0, "B83"), u("当前模拟数据模块号"));
        // A row is its register number plus one, so row 59 holds register 58.
        QCOMPARE(dump.text(0, "B59"), u("保留")); // register 58 of the ten models
        // Each row holds the text the decoder keeps for its register: the
        // register's own value, but "0" for 401-420 and for the unit
        // registers this model does not have.
        QMap<int, QString> kept;
        // Keys each text by its register number, counting up from `first`.
        auto keep = [&kept](int first, const QStringList& texts) {
            for (int i = 0; i < texts.size(); ++i)
                kept.insert(first + i, texts.at(i));
        };
        ModbusDataParser* p = parser();
        keep(1, p->getRegs1to80(device));
        keep(2000, p->getRegs2000to2072(device));
        keep(2073, p->getRegs2073to2152(device));
        keep(81, p->getRegs81to120(device));
        keep(121, p->getRegs121to240(device));
        keep(301, p->getRegs301to335(device));
        keep(361, p->getRegs361to390(device));
        keep(401, p->getRegs401to450(device));
        // The tail texts are keyed from 451 onward; the size check shows they add 30 keys.
        keep(451, p->getRegs421to480(device));
        // The expected total is 80 + 153 + 160 + 35 + 30 + 50 + 30 = 538 kept texts.
        QCOMPARE(kept.size(), 80 + 153 + 160 + 35 + 30 + 50 + 30);
        QCOMPARE(kept.value(323), QString("323")); // kept as the device sent it
        QCOMPARE(kept.value(401), QString("0"));
        QCOMPARE(kept.value(421), QString("421"));
        // The tail of 30 rows matches the 30 texts keyed from 451.
        checkRows(dump, device, 30, [&kept](int reg) { return kept.value(reg); });
    }

    // A device of each model that never answered: a whole workbook of "0".
    void neverPolledDevice_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("lastSettingRow");
        for (const QString& model : FieldDataLayout::fieldDataModels())
            QTest::newRow(qPrintable(model)) << model << kRegsFrom451.firstRow + tailRows(model) - 1;
    }
    void neverPolledDevice()
    {
        QFETCH(QString, model);
        QFETCH(int, lastSettingRow);
        const QString device = model + "_07099";
        addDevice(device);
        const QString folder = newFolder();
        const ExportResult result = runExport(folder, device);
        QCOMPARE(result.saved, 1);
        WorkbookDump dump;
        QVERIFY2(dump.load(result.filePath), qPrintable(dump.error()));
        checkFrame(dump, model);
        QCOMPARE(dump.maxRow(0), 235);
        QCOMPARE(dump.maxRow(1), 161);
        QCOMPARE(dump.maxRow(2), lastSettingRow);
        // Row 117 holds register 451, so the last row holds 451 + lastSettingRow - 117. For
        // example, row 146 holds 480.
        QCOMPARE(dump.text(2, cellAt(1, lastSettingRow)), QString::number(451 + lastSettingRow - 117));
        QCOMPARE(dump.text(0, "A83"), QString("2000"));
        // The tail length is lastSettingRow - 116, which gives 30 when the last row is 146. Every
        // value must be "0".
        checkRows(dump, device, lastSettingRow - 116, [](int) { return QStringLiteral("0"); });
    }

    // A tail shorter than the model's ends after its last text.
    void shorterTail()
    {
        const QString device = "KPD(30-40kVA)_07002";
        feedNumbered(device); // the block from 421 with 60 registers
        const ExportResult result = runExport(newFolder(), device);
        QCOMPARE(result.saved, 1);
        WorkbookDump dump;
        QVERIFY2(dump.load(result.filePath), qPrintable(dump.error()));
        // The last settings row is 146 and holds register 480, both as its number and as its
        // value.
        QCOMPARE(dump.maxRow(2), 146);
        QCOMPARE(dump.text(2, "A146"), QString("480"));
        QCOMPARE(dump.text(2, "C146"), QString("480"));
    }

    // Names follow each export's model, on one worker as well.
    void kvcThenZnd()
    {
        const QString kvc = u("KVC11/KPC11(1-3kVA)_07003");
        const QString znd = "ZND(60-1200kVA)_07004";
        addDevice(kvc);
        addDevice(znd);
        // Both exports are run in turn, and each must take its register names from its own model.
        const QList<ExportResult> results = runExports(newFolder(), {kvc, znd});
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).saved, 1);
        QCOMPARE(results.at(1).saved, 1);
        QVERIFY(results.at(0).filePath != results.at(1).filePath);
        WorkbookDump first;
        QVERIFY2(first.load(results.at(0).filePath), qPrintable(first.error()));
        QCOMPARE(first.text(0, "B59"), u("整流温度(℃)"));
        QCOMPARE(first.text(2, "A34"), QString("333"));
        QCOMPARE(first.text(2, "B34"), u("逆变软起时间"));
        QCOMPARE(first.text(2, "B35"), u("保留"));
        WorkbookDump second;
        QVERIFY2(second.load(results.at(1).filePath), qPrintable(second.error()));
        QCOMPARE(second.text(0, "B59"), u("防尘网使用时间(Day)"));
        QCOMPARE(second.text(2, "A11"), QString("310"));
        QCOMPARE(second.text(2, "B11"), u("均充温度补偿"));
        // The second device's settings sheet runs to row 157, 11 rows past the 146 of a KV31
        // export.
        QCOMPARE(second.maxRow(2), 157);
    }

    // A device whose model has no registers of its own in a workbook gives
    // no file and reports failure.
    void noWorkbookForOtherModels_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("card device") << "SNMP(ZNX)_127.0.0.1";
        QTest::newRow("model not detected") << "Auto_07005";
        // A model in lower case also gives no workbook.
        QTest::newRow("lower case model") << "kv31(10-20kva)_07006";
        QTest::newRow("no name") << "";
    }
    void noWorkbookForOtherModels()
    {
        QFETCH(QString, device);
        const QString folder = newFolder();
        // The result is 0 saved, and the folder must stay empty.
        QCOMPARE(runExport(folder, device).saved, 0);
        QCOMPARE(filesIn(folder), QStringList());
    }

    void folderThatCannotHoldFiles_data()
    {
        QTest::addColumn<QString>("folder");
        // None of these paths can take a new file: a folder that does not exist, a plain file, a
        // path below a plain file, and /proc.
        QTest::newRow("missing") << m_dir.filePath("no such folder");
        QTest::newRow("a file") << m_dir.filePath("plain file");
        QTest::newRow("below a file") << m_dir.filePath("plain file/sub");
        QTest::newRow("process table") << "/proc";
    }
    void folderThatCannotHoldFiles()
    {
        QFETCH(QString, folder);
        // The plain file is written in every row, so "a file" and "below a file" always find it.
        QVERIFY(writeWholeFile(m_dir.filePath("plain file"), "text"));
        const QString device = "KV31(10-20kVA)_07007";
        addDevice(device);
        const QStringList before = filesIn(m_dir.path());
        QCOMPARE(runExport(folder, device).saved, 0);
        // Nothing new may appear in the temporary directory, the missing folder must not be
        // created, and the plain file must keep its content.
        QCOMPARE(filesIn(m_dir.path()), before);
        QVERIFY(!QFileInfo::exists(m_dir.filePath("no such folder")));
        QCOMPARE(readWholeFile(m_dir.filePath("plain file")), QByteArray("text"));
    }

    // Two saves at once, each on its own worker and thread: two files, the
    // second of one second numbered, none replaced.
    void twoExportsInOneSecond()
    {
        const QString device = "KV31(10-20kVA)_07008";
        addDevice(device);
        // Whether both saves fall within the same second depends on timing, so this is tried up to
        // five times before the test is skipped.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QString folder = newFolder();
            ExportStarter starter;
            generatereportthread workers[2];
            QThread threads[2];
            int saved = 0;
            for (int i = 0; i < 2; ++i) {
                workers[i].moveToThread(&threads[i]);
                // One queued signal starts both workers, each in its own thread.
                connect(&starter, &ExportStarter::sigStartThread, &workers[i], &generatereportthread::startSaveExcel,
                        Qt::QueuedConnection);
                // The connection targets the test object, so `saved` is summed on the test thread
                // while QTRY_COMPARE polls it.
                connect(&workers[i], &generatereportthread::saveComplete, this, [&saved](int s) { saved += s; });
                threads[i].start();
            }
            emit starter.sigStartThread(folder, "Version 1.43_C", device);
            QTRY_COMPARE_WITH_TIMEOUT(saved, 2, 60000);
            // Both threads are joined before their files are listed.
            for (QThread& t : threads) {
                t.quit();
                t.wait();
            }
            const QStringList files = filesIn(folder);
            QCOMPARE(files.size(), 2);
            for (const QString& f : files) {
                WorkbookDump dump;
                QVERIFY2(dump.load(folder + "/" + f), qPrintable(dump.error()));
            }
            // The first 32 characters are "UPSFieldData " plus the date and time to the second: 13
            // + 10 + 1 + 8 characters. Equal prefixes mean both saves fell in the same second.
            if (files.at(0).left(32) == files.at(1).left(32)) { // the same second
                // The name taken second must end in " (2).xlsx" instead of replacing the first
                // file.
                QVERIFY2(files.at(0).endsWith(" (2).xlsx") || files.at(1).endsWith(" (2).xlsx"),
                         qPrintable(files.join(", ")));
                return;
            }
        }
        QSKIP("the two saves never fell into the same second");
    }

    // The texts of the built language file (not built in every tree).
    void englishTexts()
    {
        LanguageTables tables;
        if (!tables.load())
            QSKIP("no language.json in this build");
        const QString device = "KV31(10-20kVA)_07009";
        addDevice(device);
        // languages[1] is the second table in the language file.
        TextDictionary = tables.languages[1];
        const ExportResult result = runExport(newFolder(), device);
        // The dictionary is restored before the checks, because a failing QCOMPARE returns from
        // the test at once.
        TextDictionary = m_chinese;
        QCOMPARE(result.saved, 1);
        WorkbookDump english;
        QVERIFY2(english.load(result.filePath), qPrintable(english.error()));
        QCOMPARE(english.sheets(), QStringList({"Telemetry", "Telesignalling", "Setting registers"}));
        QCOMPARE(english.text(0, "A1"), QString("Register"));
        QCOMPARE(english.text(0, "B2"), QString("AC bypass voltage phase A"));
        QCOMPARE(english.text(0, "A82"), QString("Module data below"));
    }

    // Sheet names the dictionary makes unusable are made valid and
    // distinct, and the rows still land on their sheets.
    void unusableSheetNames()
    {
        const QString device = "KV31(10-20kVA)_07011";
        feedNumbered(device);
        // "Data/1" holds a "/", which a sheet name cannot contain, and must become "Data_1".
        // "data_1" matches that name apart from case and must become "data_1 (2)". An empty name
        // must fall back to the source text.
        TextDictionary.insert(u("遥测量"), "Data/1");
        TextDictionary.insert(u("遥信量"), "data_1");
        TextDictionary.insert(u("设置寄存器"), QString());
        const ExportResult result = runExport(newFolder(), device);
        TextDictionary = m_chinese;
        QCOMPARE(result.saved, 1);
        WorkbookDump odd;
        QVERIFY2(odd.load(result.filePath), qPrintable(odd.error()));
        QCOMPARE(odd.sheets(), QStringList({"Data_1", "data_1 (2)", u("设置寄存器")}));
        // The first data row of each sheet must still hold 1, 81 and 301.
        QCOMPARE(odd.text(0, "A2"), QString("1"));
        QCOMPARE(odd.text(1, "A2"), QString("81"));
        QCOMPARE(odd.text(2, "A2"), QString("301"));
    }

    // The GUI thread switches the language while exports run: the worker
    // takes its texts in one piece from the GUI thread.
    void languageSwitchDuringExport()
    {
        const QString device = "KV31(10-20kVA)_07010";
        addDevice(device);
        int flips = 0;
        QTimer switcher;
        connect(&switcher, &QTimer::timeout, this,
                [&] { TextDictionary = ++flips % 2 ? m_tagged : m_chinese; });
        switcher.start(1);
        const QList<ExportResult> results = runExports(newFolder(), {device, device, device});
        switcher.stop();
        TextDictionary = m_chinese;
        // At least one switch must have happened while the exports ran.
        QVERIFY(flips > 0);
        for (const ExportResult& r : results) {
            QCOMPARE(r.saved, 1);
            WorkbookDump dump;
            QVERIFY2(dump.load(r.filePath), qPrintable(dump.error()));
            // The first sheet's name shows which dictionary an export took. The other texts
            // checked must carry the same tag, which shows the export used one dictionary
            // throughout.
            const QString tag = dump.sheets().first() == u("遥测量") ? QString() : QStringLiteral("EN ");
            QCOMPARE(dump.sheets().at(2), tag + u("设置寄存器"));
            QCOMPARE(dump.text(1, "B2"), tag + u("供电方式"));
            QCOMPARE(dump.text(2, "A1"), tag + u("寄存器编号"));
        }
    }
};

// No GUI is needed; the timer and the queued signals only need the core event loop.
QTEST_GUILESS_MAIN(TestFieldDataExport)
#include "tst_fielddataexport.moc"
