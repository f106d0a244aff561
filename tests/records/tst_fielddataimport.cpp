// The field-data workbook import: workbooks written by the export (and
// edited with openpyxl, or damaged in Python) loaded back into devices
// through the Modbus reply decoder, with what the decoder writes back to
// the selected device.

#include "../decode/decodesupport.h"
#include "exportsupport.h"
#include "importsupport.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "configsupport.h"
#include "decode/modbusdataparser.h"
#include "model/modelnames.h"
#include "records/xlsxreader.h"

#include <QListWidgetItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace FieldDataLayout;

namespace {

// The source KV31: initTestCase feeds it with live offset 1000 and exports it, and most cases
// import that workbook.
const QString kSource = "KV31(10-20kVA)_07001";
// The KV31 target: init rebuilds it before every case with the same settings as kSource, no live
// data and lock state "1".
const QString kTarget = "KV31(10-20kVA)_07002";
// A device of another model; importing a KV31 workbook into it returns 2 and changes nothing.
const QString kKv33 = "KV33(40-200kVA)_07003";
// The ZND and KVD pairs serve blockFrom421ByModel: each source is fed (offsets 3000 and 4000) and
// exported there, and each target only gets a profile.
const QString kZndSource = "ZND(60-1200kVA)_07004";
const QString kZndTarget = "ZND(60-1200kVA)_07005";
const QString kKvdSource = "KVD(10-40kVA)_07006";
const QString kKvdTarget = "KVD(10-40kVA)_07007";
const QString kGone = "KV31(10-20kVA)_07099"; // never in the device map

// `count` registers from `first`, each holding its number plus `offset`.
QVector<quint16> numbered(int first, int count, int offset = 0)
{
    // Values are truncated to 16 bits; numbered(301, 3, 1000) gives 1301, 1302, 1303.
    QVector<quint16> regs;
    for (int i = 0; i < count; ++i)
        regs << quint16(first + i + offset);
    return regs;
}

QJsonArray set(int sheet, const QString& cell, const QJsonValue& value)
{
    // One edit step for editJob; the value keeps its JSON type, so "1234" makes a text cell and
    // 1234 a number cell.
    return QJsonArray{"set", sheet, cell, value};
}

} // namespace

// m_dir keeps the exported workbooks and the fixtures built once in initTestCase; init rebuilds
// kTarget and kKv33 before each case, while the other devices keep what initTestCase fed them for
// the whole run.
class TestFieldDataImport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_kv31Book;    // exported from kSource
    // One item reused by select; cleanup clears the current item after each case.
    QListWidgetItem m_item;

    AppContext& ctx() const { return AppContext::instance(); }
    ModbusDataParser* parser() const { return ctx().modbusDataParser(); }
    CMessageBus* bus() const { return ctx().messageBus(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The reply takes the same dispatch as a reply from the link, so the decoder handles it as a
    // device read.
    void send(ModbusProtocal::ModbTaskStruct reply) const { parser()->dispatchReply(reply); }

    static void addDevice(const QString& name)
    {
        // One system setting bound to register 305, so a case can read back through the profile
        // whether an import decoded register 305's value.
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        EXmlParser::SettingInfo item;
        item.registerIndex = "305";
        profile.settingTable.systemSettings << item;
        AppContext::instance().setDeviceProfile(name, profile);
    }

    // The settings the device itself reports (a read of the serial link).
    void deviceSendsSettings(const QString& name, int offset, bool block421 = true)
    {
        // Registers 301-335 hold their numbers plus offset, except register 323 at index 22 (323 -
        // 301), which holds 2500 and lands in row 24 of the setting sheet.
        QVector<quint16> regs301 = numbered(301, 35, offset);
        regs301[323 - 301] = 2500;
        send(replyOf(101, name, regs301, 301));
        send(replyOf(101, name, numbered(361, 30, offset), 361));
        // With block421 false the device never reports 421-480, which placeholdersWriteNothing
        // relies on.
        if (block421)
            send(replyOf(101, name, numbered(421, 60, offset), 421));
    }

    // A device of the model reports every block; the live data and module
    // blocks carry `offset`, the settings the same values on every device.
    void feed(const QString& name, int offset)
    {
        addDevice(name);
        ModbusDataParser* p = parser();
        // Register n holds n plus offset, so with offset 1000 register 1 holds 1001.
        QVector<quint16> live = numbered(1, 80, offset);
        // Index 51 is register 52; quint16(-10) is 65526, which the decoder keeps as "-10".
        live[51] = quint16(-10); // register 52
        p->decodeLiveDataRegs(live, name);
        // The status blocks carry no offset, so every fed device has the same status values.
        p->decodeMainStatusRegs(numbered(81, 40), name);
        p->decodeUnitStatusRegs(numbered(121, 120), name);
        p->decodeModuleRegs2000(numbered(2000, 73, offset), name);
        p->decodeModuleRegs2073(numbered(2073, 80, offset), name);
        // A KV31 takes its settings through replies, as a device read would; other models are
        // decoded directly, with a block from 421 of 71 registers for ZND and 80 otherwise.
        const QString model = ModelNames::modelOf(name);
        if (model == ModelNames::kKv31) {
            deviceSendsSettings(name, 0);
        } else {
            // QVERIFY in a void helper only returns from feed; the failure is still recorded
            // against the running slot.
            QVERIFY(p->decodeSettingRegs301(numbered(301, 35), name));
            QVERIFY(p->decodeSettingRegs361(numbered(361, 30), name));
            QVERIFY(p->decodeSettingRegs421to500(numbered(421, model == ModelNames::kZnd ? 71 : 80), name));
        }
    }

    // Everything the decoder keeps of a device.
    QStringList memory(const QString& name) const
    {
        ModbusDataParser* p = parser();
        // The blocks are joined in a fixed order, so a single list comparison catches a change in
        // any block.
        return p->getRegs1to80(name) + p->getRegs2000to2072(name) + p->getRegs2073to2152(name) +
               p->getRegs81to120(name) + p->getRegs121to240(name) + p->getRegs301to335(name) +
               p->getRegs361to390(name) + p->getRegs401to450(name) + p->getRegs421to480(name);
    }

    void select(const QString& name, const QString& state)
    {
        // Role 200 holds the device name and role 205 the connection state ("CONN", "UNCONN" or
        // "TIMEOUT" in the cases).
        m_item.setData(200, name);
        m_item.setData(205, state);
        ctx().setCurrentItem(&m_item);
    }

    // The import run in this thread (the decodes then run at once); its
    // readComplete values.
    QList<int> importHere(const QString& file, const QString& device)
    {
        // The worker lives on this stack; the lambda writes into results by reference, and the
        // connection ends with the worker at return.
        generatereportthread worker;
        QList<int> results;
        connect(&worker, &generatereportthread::readComplete, this, [&results](int r) { results << r; });
        // results is returned only after this call, so it holds each readComplete emitted during
        // it; logLines expects exactly one per import.
        worker.startReadExcel(file, device);
        return results;
    }

    static QStringList writesOf(const QSignalSpy& spy)
    {
        QStringList list;
        for (const QList<QVariant>& call : spy) {
            // Argument 0 is the device and argument 1 the write list, read through the metatype
            // registered in initTestCase.
            const auto writes = call.at(1).value<EXmlParser::WriteReginfoListType>();
            // Each write becomes "device|register|values", e.g. kTarget + "|305|1234"; a write of
            // several registers joins its values with commas.
            for (const EXmlParser::WriteReginfo& w : writes)
                list << QStringLiteral("%1|%2|%3").arg(call.at(0).toString(), w.registerIndex,
                                                     w.values.join(QLatin1Char(',')));
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QSignalSpy can record the setting-write signal's list argument only once this type is
        // registered.
        qRegisterMetaType<EXmlParser::WriteReginfoListType>("EXmlParser::WriteReginfoListType");
        // The boxes show the source texts.
        for (int result : {0, 1, 2})
            TextDictionary.insert(FieldDataImport::readResultText(result), FieldDataImport::readResultText(result));
        // kSource is fed before export so that the workbook carries distinct live and module
        // values.
        feed(kSource, 1000);
        for (const QString& name : {kTarget, kKv33, kZndTarget, kKvdTarget})
            addDevice(name);
        feed(kZndSource, 3000);
        feed(kKvdSource, 4000);
        // Exactly one workbook must be saved; its path is the base of every edit job below.
        const ExportResult kv31 = runExport(m_dir.path(), kSource);
        QCOMPARE(kv31.saved, 1);
        m_kv31Book = kv31.filePath;

        const QString b = m_kv31Book;
        // On the setting sheet row 6 holds register 305 (row 24 is 323), and on the telemetry
        // sheet C53 and C54 are registers 52 and 53, with the model text in E2.
        QJsonArray plan{
            editJob(b, path("setting305.xlsx"), {set(SettingSheet, "C6", "1234")}),
            editJob(b, path("negative.xlsx"),
                    {set(TelemetrySheet, "C53", "-5"), set(TelemetrySheet, "C54", "-300"),
                     set(TelemetrySheet, "C61", "-7"), set(TelemetrySheet, "C3", "abc"),
                     set(StatusSheet, "C3", "70000")}),
            editJob(b, path("number305.xlsx"), {set(SettingSheet, "C6", 1234)}),
            editJob(b, path("otherE2.xlsx"), {set(TelemetrySheet, "E2", "KV33(40-200kVA)")}),
            editJob(b, path("lowerE2.xlsx"), {set(TelemetrySheet, "E2", "kv31(10-20kva)")}),
            editJob(b, path("noE2.xlsx"), {QJsonArray{"delete", TelemetrySheet, "E2"}}),
            editJob(b, path("text305.xlsx"), {set(SettingSheet, "C6", "abc")}),
            editJob(b, path("negative305.xlsx"), {set(SettingSheet, "C6", "-1")}),
            editJob(b, path("fraction305.xlsx"), {set(SettingSheet, "C6", 1.5)}),
            editJob(b, path("large305.xlsx"), {set(SettingSheet, "C6", "65536")}),
            editJob(b, path("deleted480.xlsx"), {QJsonArray{"delete", SettingSheet, "C146"}}),
            editJob(b, path("fourSheets.xlsx"), {QJsonArray{"add_sheet", "extra"}}),
            editJob(b, path("emptyFirst.xlsx"), {QJsonArray{"empty_sheet", TelemetrySheet}}),
            editJob(b, path("emptySecond.xlsx"), {QJsonArray{"empty_sheet", StatusSheet}}),
            editJob(b, path("emptyThird.xlsx"), {QJsonArray{"empty_sheet", SettingSheet}}),
            brokenJob(b, path("truncated.xlsx"), "truncate"),
            brokenJob(b, path("badxml.xlsx"), "badxml", {{"part", "xl/worksheets/sheet3.xml"}}),
            brokenJob(b, path("oversized.xlsx"), "oversize", {{"mb", 17}}),
            brokenJob(b, path("dtd.xlsx"), "dtd", {{"part", "xl/workbook.xml"}}),
            brokenJob(b, path("corrupt.xlsx"), "corrupt"),
        };
        QString error;
        // The helper reports its failure text through error, which becomes the failure message.
        QVERIFY2(makeWorkbookFixtures(plan, &error), qPrintable(error));
    }

    void init()
    {
        // The target has reported its settings itself (the same as the
        // source's) and nothing else.
        for (const QString& name : {kTarget, kKv33}) {
            // Both the application context and the decoder drop the device, so no value decoded in
            // an earlier case survives into the next.
            ctx().removeDevice(name);
            parser()->removeDevice(name);
            addDevice(name);
            removeUpsLockInfo(name);
        }
        // Offset 0 gives the same settings kSource reported, so importing the unedited workbook
        // finds no differing setting.
        deviceSendsSettings(kTarget, 0);
        // Handles the events queued by those replies before the case creates its logs and spies.
        QCoreApplication::processEvents();
        // Lock state "1" is the one under which write-back happens; writeBack's "locked" row uses
        // "2".
        setUpsLockState(kTarget, "1");
    }

    void cleanup() { ctx().clearCurrentItem(); }
    void cleanupTestCase() { TextDictionary.clear(); }

    // A workbook of a KV31 loaded into another KV31, as the backup page
    // loads it: every block decoded, the first one twice, then
    // readComplete(1) once, with the values already in place.
    void loadsIntoAnotherDevice()
    {
        const QStringList before = memory(kTarget);
        BusLog log;
        PromptRecorder prompts;
        QStringList atResult;
        ImportStarter starter;
        // Runs when the result arrives, so atResult shows what the target held at that moment.
        starter.whenDone = [this, &atResult](int) { atResult = parser()->getRegs1to80(kTarget); };
        starter.start(m_kv31Book, kTarget);
        // The page's box comes after the decodes: the values are in place
        // when readComplete arrives.
        QTRY_VERIFY_WITH_TIMEOUT(starter.released(), 30000);
        QCOMPARE(starter.results(), QList<int>{1});
        QCOMPARE(prompts.texts(), QStringList{QString::fromUtf8("文件读取成功")});
        // Proves the loaded live values were in place before readComplete and not decoded
        // afterwards.
        QCOMPARE(atResult, parser()->getRegs1to80(kSource));
        QVERIFY(memory(kTarget) != before);

        ModbusDataParser* p = parser();
        QCOMPARE(p->getRegs1to80(kTarget), p->getRegs1to80(kSource));
        // Register 52's -10 survives export and import as signed text.
        QCOMPARE(p->getRegs1to80(kTarget).at(51), QString("-10"));
        QCOMPARE(p->getRegs2000to2072(kTarget), p->getRegs2000to2072(kSource));
        QCOMPARE(p->getRegs2073to2152(kTarget), p->getRegs2073to2152(kSource));
        QCOMPARE(p->getRegs81to120(kTarget), p->getRegs81to120(kSource));
        QCOMPARE(p->getRegs121to240(kTarget), p->getRegs121to240(kSource));
        QCOMPARE(p->getRegs301to335(kTarget), p->getRegs301to335(kSource));
        QCOMPARE(p->getRegs361to390(kTarget), p->getRegs361to390(kSource));
        QCOMPARE(p->getRegs401to450(kTarget), p->getRegs401to450(kSource));
        QCOMPARE(p->getRegs421to480(kTarget), p->getRegs421to480(kSource));
        // Register 323 as the device holds it, in the workbook and back.
        XlsxReader book;
        QVERIFY(book.load(m_kv31Book));
        // Row 24, column C is register 323: 2500 in the workbook and at index 22 of the decoded
        // block.
        QCOMPARE(book.text(SettingSheet, 24, 3), QString("2500"));
        QCOMPARE(p->getRegs301to335(kTarget).at(22), QString("2500"));
        // The pages' data: the setting item of register 305 took the value.
        EXmlParser::DeviceProfile profile;
        QVERIFY(ctx().getDeviceProfile(kTarget, profile));
        // 305 is register 305's value in settings fed with offset 0 (301 + 4), now in the profile
        // item bound to register 305.
        QCOMPARE(profile.settingTable.systemSettings.value(0).rawValue, 305);

        const QStringList events = log.events();
        // Two live decodes of 80 registers: once from the first sheet and again after the
        // settings.
        QCOMPARE(events.count("visual|" + kTarget + "|80"), 2);
        // One event each for the 2000 and 2073 module blocks.
        QCOMPARE(events.count("module|" + kTarget), 2);
        QVERIFY(events.contains("status|" + kTarget + "|MainStatus"));
        QVERIFY(events.contains("status|" + kTarget + "|UnitStatus"));
        for (QThread* thread : log.threads())
            QCOMPARE(thread, QThread::currentThread()); // the decodes ran in the decoder's thread
    }

    // The debug lines, and one readComplete however the import ends.
    void logLines()
    {
        LogCapture capture;
        QCOMPARE(importHere(m_kv31Book, kTarget), QList<int>{1});
        QVERIFY(capture.contains("--->Read File DevName: " + kTarget));
        // A successful import logs eleven lines naming the device.
        QCOMPARE(capture.messages().count("--->Read File DevName: " + kTarget), 11); // a to k
        // Cleared between imports so that each check sees only that import's lines.
        capture.messages().clear();
        QCOMPARE(importHere(path("fourSheets.xlsx"), kTarget), QList<int>{0});
        QVERIFY(capture.containsPart("--->Read File SheetList Size < 3"));
        capture.messages().clear();
        // The file is never created, so the load itself fails.
        QCOMPARE(importHere(path("missing.xlsx"), kTarget), QList<int>{0});
        QVERIFY(capture.containsPart("\n--->Ups Data Excel File Load Error"));
        capture.messages().clear();
        QCOMPARE(importHere(path("emptySecond.xlsx"), kTarget), QList<int>{0});
        // An empty second sheet fails at the 81-120 block; the device absent from the map fails at
        // 301-335 instead.
        QVERIFY(capture.contains("--->Read File Fail Reg:81-120"));
        capture.messages().clear();
        QCOMPARE(importHere(m_kv31Book, kGone), QList<int>{0});
        QVERIFY(capture.contains("--->Read File Fail Reg:301-335"));
    }

    // Into a KV33: another model, nothing changes.
    void otherModel_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("device");
        QTest::newRow("KV31 workbook, KV33 device") << m_kv31Book << kKv33;
        QTest::newRow("KV33 in E2, KV31 device") << path("otherE2.xlsx") << kTarget;
        // A lower-case model text in E2 also counts as another model.
        QTest::newRow("E2 in other letter case") << path("lowerE2.xlsx") << kTarget;
    }
    void otherModel()
    {
        QFETCH(QString, file);
        QFETCH(QString, device);
        const QStringList before = memory(device);
        BusLog log;
        QSignalSpy writes(bus(), &CMessageBus::sigChangedSettingData);
        // 2 is the model-mismatch result; the memory, the bus events and the write signal must all
        // stay as they were.
        QCOMPARE(runImport(file, device), 2);
        QCOMPARE(memory(device), before);
        QCOMPARE(log.events(), QStringList());
        QCOMPARE(writes.count(), 0);
    }

    // What the decoder writes back: only differing settings, only to the
    // selected, connected, unlocked device; the data are loaded always.
    void writeBack_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QStringList>("writes");
        // The single write expected when C6 carries 1234: register 305 of kTarget.
        const QStringList one{kTarget + "|305|1234"};
        QTest::newRow("equal values") << m_kv31Book << kTarget << "CONN" << "1" << QStringList();
        QTest::newRow("one setting changed") << path("setting305.xlsx") << kTarget << "CONN" << "1" << one;
        // A number cell in C6 yields the same write as the text "1234".
        QTest::newRow("a number cell") << path("number305.xlsx") << kTarget << "CONN" << "1" << one;
        QTest::newRow("locked") << path("setting305.xlsx") << kTarget << "CONN" << "2" << QStringList();
        QTest::newRow("no lock record") << path("setting305.xlsx") << kTarget << "CONN" << "" << QStringList();
        // kKv33 is selected, so the import into kTarget loads but writes nothing.
        QTest::newRow("not selected") << path("setting305.xlsx") << kKv33 << "CONN" << "1" << QStringList();
        QTest::newRow("not connected") << path("setting305.xlsx") << kTarget << "UNCONN" << "1" << QStringList();
        QTest::newRow("timed out") << path("setting305.xlsx") << kTarget << "TIMEOUT" << "1" << QStringList();
    }
    void writeBack()
    {
        QFETCH(QString, file);
        QFETCH(QString, selected);
        QFETCH(QString, state);
        QFETCH(QString, lock);
        QFETCH(QStringList, writes);
        select(selected, state);
        // An empty lock column removes the lock record instead of setting a state.
        if (lock.isEmpty())
            removeUpsLockInfo(kTarget);
        else
            setUpsLockState(kTarget, lock);
        QSignalSpy spy(bus(), &CMessageBus::sigChangedSettingData);
        // Every row loads with result 1, whether a write happens or not.
        QCOMPARE(runImport(file, kTarget), 1);
        QCOMPARE(writesOf(spy), writes);
        // Loaded whether written or not.
        const bool changed = file != m_kv31Book;
        // Index 4 is register 305: 305 from the export, 1234 from an edited workbook.
        QCOMPARE(parser()->getRegs301to335(kTarget).at(4), QString(changed ? "1234" : "305"));
        EXmlParser::DeviceProfile profile;
        QVERIFY(ctx().getDeviceProfile(kTarget, profile));
        QCOMPARE(profile.settingTable.systemSettings.value(0).rawValue, changed ? 1234 : 305);
    }

    // Rows that hold no value of their own register write nothing: 401-420
    // ("0" in every workbook) and a block the exported device never
    // reported (its rows all "0"); register 323 comes back unchanged.
    void placeholdersWriteNothing()
    {
        const QString quiet = "KV31(10-20kVA)_07010";
        addDevice(quiet);
        // No block from 421 is reported, so the export holds only "0" for it.
        deviceSendsSettings(quiet, 0, false); // never the block from 421
        const ExportResult exported = runExport(m_dir.path(), quiet);
        QCOMPARE(exported.saved, 1);
        XlsxReader book;
        QVERIFY(book.load(exported.filePath));
        // Rows 67-146 are the 80 rows of registers 401-420 and 421-480, all "0" here.
        for (int row = 67; row <= 146; ++row)
            QCOMPARE(book.text(SettingSheet, row, 3), QString("0"));

        // The target has reported 401-450 and 421-480 with other values.
        send(replyOf(101, kTarget, numbered(401, 50, 7), 401));
        send(replyOf(101, kTarget, numbered(421, 60, 7), 421));
        select(kTarget, "CONN");
        QSignalSpy spy(bus(), &CMessageBus::sigChangedSettingData);
        QCOMPARE(runImport(exported.filePath, kTarget), 1);
        QCOMPARE(writesOf(spy), QStringList());
        // Register 323 holds 2500 on both devices, so it writes nothing either.
        QCOMPARE(parser()->getRegs301to335(kTarget).at(22), QString("2500"));
    }

    // Negative texts: 0 in register 60's row, the negative value in the rows
    // of registers 52 and 53; other texts that are no number read 0 on the
    // first two sheets.
    void negativeTexts()
    {
        // C53 and C54 hold "-5" and "-300", C61 holds "-7", C3 holds "abc", and status C3 holds
        // "70000".
        QCOMPARE(runImport(path("negative.xlsx"), kTarget), 1);
        const QStringList live = parser()->getRegs1to80(kTarget);
        QCOMPARE(live.at(51), QString("-5"));
        QCOMPARE(live.at(52), QString("-300"));
        QCOMPARE(live.at(59), QString("0"));
        // Register 2's "abc" reads 0, while register 1, left unedited, keeps kSource's 1001.
        QCOMPARE(live.at(1), QString("0"));
        QCOMPARE(live.at(0), QString("1001"));
        // Status register 82, given "70000" (beyond 16 bits), also reads 0.
        QCOMPARE(parser()->getRegs81to120(kTarget).at(1), QString("0"));
    }

    // Workbooks refused whole: readComplete(0) once, nothing decoded,
    // nothing written, worker and thread released.
    void refused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("device");
        QTest::newRow("missing file") << path("missing.xlsx") << kTarget;
        QTest::newRow("four sheets") << path("fourSheets.xlsx") << kTarget;
        QTest::newRow("empty first sheet") << path("emptyFirst.xlsx") << kTarget;
        QTest::newRow("empty second sheet") << path("emptySecond.xlsx") << kTarget;
        QTest::newRow("empty third sheet") << path("emptyThird.xlsx") << kTarget;
        QTest::newRow("no model cell") << path("noE2.xlsx") << kTarget;
        // On the setting sheet, texts like these refuse the whole workbook instead of reading 0.
        QTest::newRow("text in a setting cell") << path("text305.xlsx") << kTarget;
        QTest::newRow("negative setting") << path("negative305.xlsx") << kTarget;
        QTest::newRow("fractional setting") << path("fraction305.xlsx") << kTarget;
        QTest::newRow("setting too large") << path("large305.xlsx") << kTarget;
        QTest::newRow("setting cell deleted") << path("deleted480.xlsx") << kTarget;
        QTest::newRow("truncated archive") << path("truncated.xlsx") << kTarget;
        QTest::newRow("bad XML") << path("badxml.xlsx") << kTarget;
        QTest::newRow("oversized part") << path("oversized.xlsx") << kTarget;
        QTest::newRow("DTD") << path("dtd.xlsx") << kTarget;
        QTest::newRow("corrupt entry") << path("corrupt.xlsx") << kTarget;
        // A sound workbook, still refused because the device has no entry in the map.
        QTest::newRow("device not in the map") << m_kv31Book << kGone;
    }
    void refused()
    {
        QFETCH(QString, file);
        QFETCH(QString, device);
        // Selected and connected, so any write would have reached the bus.
        select(device, "CONN");
        EXmlParser::DeviceProfile before;
        ctx().getDeviceProfile(device, before);
        const QStringList texts = memory(device);
        BusLog log;
        PromptRecorder prompts;
        QSignalSpy writes(bus(), &CMessageBus::sigChangedSettingData);
        QCOMPARE(runImport(file, device), 0); // the starter released them
        QCOMPARE(prompts.texts(), QStringList{QString::fromUtf8("文件读取失败")});
        QCOMPARE(memory(device), texts);
        EXmlParser::DeviceProfile after;
        ctx().getDeviceProfile(device, after);
        QVERIFY(after == before);
        QCOMPARE(log.events(), QStringList());
        QCOMPARE(writes.count(), 0);
    }

    // The block from 421 by model: 60 registers and the measurements again
    // (the ten models), 71 (ZND) or 80 (KVD, KPD) and no second decode.
    void blockFrom421ByModel_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("tail");
        QTest::addColumn<int>("liveDecodes");
        // KV31 gives 30 entries from the 421-480 getter and two live decodes; ZND and KVD give 41
        // and 50 entries and one decode.
        QTest::newRow("KV31") << kSource << kTarget << 30 << 2;
        QTest::newRow("ZND") << kZndSource << kZndTarget << 41 << 1;
        QTest::newRow("KVD") << kKvdSource << kKvdTarget << 50 << 1;
    }
    void blockFrom421ByModel()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, tail);
        QFETCH(int, liveDecodes);
        // Exported inside the case, since initTestCase made only the KV31 workbook.
        const ExportResult exported = runExport(m_dir.path(), source);
        QCOMPARE(exported.saved, 1);
        BusLog log;
        QCOMPARE(importHere(exported.filePath, target), QList<int>{1});
        QCOMPARE(parser()->getRegs421to480(target).size(), tail);
        QCOMPARE(parser()->getRegs421to480(target), parser()->getRegs421to480(source));
        QCOMPARE(parser()->getRegs401to450(target), parser()->getRegs401to450(source));
        QCOMPARE(parser()->getRegs1to80(target), parser()->getRegs1to80(source));
        QCOMPARE(log.events().count("visual|" + target + "|80"), liveDecodes);
    }

    // The GUI thread decodes the same device's live replies while an import
    // runs in the worker's thread (run under ThreadSanitizer).
    void importWhileLiveRepliesDecoded()
    {
        // Selected and connected, so the import also writes the changed setting while the replies
        // arrive.
        select(kTarget, "CONN");
        for (int round = 0; round < 3; ++round) {
            ImportStarter starter;
            starter.start(path("setting305.xlsx"), kTarget);
            int replies = 0;
            while (!starter.released()) {
                // A function 3 live-data reply with offsets cycling 0 to 6, decoded in this thread
                // while the worker imports.
                send(replyOf(3, kTarget, numbered(1, 80, replies % 7)));
                send(replyOf(101, kTarget, numbered(361, 30), 361));
                QCoreApplication::processEvents();
                ++replies;
                // Stops the loop with a failure if the import is never released.
                QVERIFY(replies < 100000);
            }
            QCOMPARE(starter.results(), QList<int>{1});
        }
        // After three rounds register 305 holds the workbook's 1234; the replies only touch live
        // data and 361-390.
        QCOMPARE(parser()->getRegs301to335(kTarget).at(4), QString("1234"));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the list item is used without any widget.
QTEST_GUILESS_MAIN(TestFieldDataImport)
#include "tst_fielddataimport.moc"
