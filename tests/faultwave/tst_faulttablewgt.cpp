// The fault data table offscreen: its layout, pages, channel stepping and
// folding, and the export and import of the fault-data CSV file through a
// file-dialog stub. Exported files are read by Python (strict GB2312),
// imported ones are written by it (tests/faultwave/faultdatafiles.py).

#include "app/appcontext.h"
#include "faultwave/faulttablewgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "filedialogstub.h"
#include "model/devicelistrole.h"
#include "pagesupport.h"
#include "widgets/extendgraphicssplinewgt.h"
#include "widgets/extendpagenavigator.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QScrollBar>
#include <QtTest>

using namespace EXmlParser;

namespace {

// Eight names in the viewer's language 0. Tests that need fewer channels take a prefix with mid().
const QStringList kNames = {"输出电压A", "输出电压B", "输出电压C", "输出电流A",
                            "输出电流B", "输出电流C", "逆变电压A", "旁路电压A"};

// Channel c (from 1), sample k: raw (k + 7c) mod 256 - 128, scaled by 1.7c / 64.
FaultSampleMap makeWave(int channels, int samples)
{
    FaultSampleMap wave;
    for (int c = 1; c <= channels; ++c) {
        for (int k = 0; k < samples; ++k) {
            const int raw = (k + 7 * c) % 256 - 128;
            wave[c] << FaultSample{raw, raw / 64.0 * 1.7 * c};
        }
    }
    return wave;
}

// Value i is 1000 + i, so a cell's text tells which debug value landed in it, e.g. 1404 is the
// 405th.
QList<int> makeDebug(int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values << 1000 + i;
    return values;
}

// A file as Python reads it.
struct ReadBack {
    QStringList lines;
    bool crlf = false;
    bool closed = false;
};

// Runs the script in read mode on path. It returns false on a timeout after 60 seconds, on a
// non-zero exit, or when no line came back.
bool readBack(const QString& path, ReadBack& out)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(UPS_SOURCE_ROOT "/tests/faultwave/faultdatafiles.py"), "read", path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return false;
    const QJsonObject root = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    for (const auto& line : root.value("lines").toArray())
        out.lines << line.toString();
    out.crlf = root.value("crlf").toBool();
    out.closed = root.value("closed").toBool();
    return !out.lines.isEmpty();
}

QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString("<none>");
}

// Icons are compared by their 30 x 30 renders, since two QIcon objects from the same file need not
// compare equal.
bool sameIcon(const QIcon& icon, const QString& path)
{
    return icon.pixmap(30, 30).toImage() == QIcon(path).pixmap(30, 30).toImage();
}

} // namespace

class TestFaultTableWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    FaultTableWgt* table = nullptr;

    QString fixture(const QString& name) const { return dir.path() + "/" + name + ".csv"; }

    // As the viewer shows a finished inverter wave.
    void showWave(const FaultSampleMap& wave, const QStringList& names)
    {
        table->resetTable("Inverter", QStringList());
        table->storeWave("dev", "t", "i", "Inverter", wave);
        table->setControlsEnabled(true, true);
        table->setFaultTexts("2026-03-04 05:06:07", "42");
        table->setPlotKind("InvOrRec");
        table->setWaveData(names);
        table->setChannelInfo(names.size(), wave.isEmpty() ? 0 : wave.first().size());
    }

    // The stub answers path, so the save dialog in slotExportData returns it. from defaults to the
    // test's own table.
    QString exportTo(const QString& name, FaultTableWgt* from = nullptr)
    {
        FileDialogStub dialogs;
        const QString path = dir.path() + "/" + name;
        dialogs.answer(path);
        (from ? from : table)->slotExportData();
        return path;
    }

    // True when exactly one file dialog was opened. The outcome of the import itself is checked
    // through prompts and state.
    bool importFrom(const QString& path, FaultTableWgt* into = nullptr)
    {
        FileDialogStub dialogs;
        dialogs.answer(path);
        (into ? into : table)->slotImportData();
        return dialogs.requests().size() == 1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        initProgramResources();
        QVERIFY(installLanguageFile(0));
        QProcess writer;
        writer.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(UPS_SOURCE_ROOT "/tests/faultwave/faultdatafiles.py"), "write", dir.path()});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
    }
    void init()
    {
        table = new FaultTableWgt;
        // Not shown: the offscreen slots need no window, except the one that shows the table
        // itself.
        table->resize(1300, 900);
    }
    void cleanup()
    {
        delete table;
        table = nullptr;
        // namesOfTheSelectedDevice sets a current item. Clearing it here keeps device names out of
        // the next test, even after a failed check.
        AppContext::instance().clearCurrentItem();
    }

    void startsEmpty()
    {
        QCOMPARE(table->table()->rowCount(), 0);
        QCOMPARE(table->table()->columnCount(), 0);
        // A new table has no grid, a single page, channel buttons and export off, and import on.
        // channelCount is 12 before any wave.
        QCOMPARE(table->navigator()->blockSize(), 5);
        QCOMPARE(table->navigator()->getMaxPage(), 1);
        QVERIFY(!table->backButton()->isEnabled());
        QVERIFY(!table->nextButton()->isEnabled());
        QVERIFY(!table->exportButton()->isEnabled());
        QVERIFY(table->importButton()->isEnabled());
        QCOMPARE(table->exportButton()->objectName(), QString("ExportBtn"));
        QCOMPARE(table->importButton()->toolTip(), QString("导入"));
        QCOMPARE(table->curveTitleButton()->text(), QString("可视化数据"));
        QCOMPARE(table->tableTitleButton()->text(), QString("故障数据表"));
        QCOMPARE(table->tableContent()->objectName(), QString("DockContentWgt"));
        QVERIFY(table->faultTimeEdit()->isReadOnly());
        QCOMPARE(table->channelCount(), 12);

        // The fault-wave page is the table, filling it.
        FaultWaveDebugingWgt page;
        // The fault-wave page holds the table at index 0 of a grid with no spacing and no margins.
        auto* grid = qobject_cast<QGridLayout*>(page.layout());
        QVERIFY(grid && page.faultTable());
        QCOMPARE(grid->indexOf(page.faultTable()), 0);
        QCOMPARE(grid->spacing(), 0);
        QCOMPARE(grid->contentsMargins(), QMargins());
    }

    void waveShownTenRowsAPage()
    {
        showWave(makeWave(8, 400), kNames);
        QTableWidget* t = table->table();
        // 2 leading columns + 8 channels x (raw, value) = 18 columns. 2 header rows + 10 sample
        // rows = 12, over 400 / 10 = 40 pages.
        QCOMPARE(t->columnCount(), 18);
        QCOMPARE(t->rowCount(), 12);
        QCOMPARE(table->navigator()->getMaxPage(), 40);
        QCOMPARE(table->headerTitle(), QString("逆变故障波形"));
        QCOMPARE(cellText(t, 0, 1), QString("调试数据"));
        QCOMPARE(cellText(t, 0, 2), QString("输出电压A"));
        // Row 0 carries the titles: the first column spans both header rows, and each name spans
        // its raw and value columns.
        QCOMPARE(t->columnSpan(0, 2), 2);
        QCOMPARE(t->rowSpan(0, 0), 2);
        QCOMPARE(cellText(t, 1, 16), QString("标幺值"));
        QCOMPARE(cellText(t, 1, 17), QString("实际值"));
        // Row 2 = sample 0: raw, value with 2 decimals; tool tip and centred.
        QCOMPARE(cellText(t, 2, 0), QString("1"));
        // Channel 1, sample 0: raw 7 - 128 = -121, value -121 / 64 x 1.7 shown with two decimals.
        QCOMPARE(cellText(t, 2, 2), QString::number(7 - 128));
        QCOMPARE(cellText(t, 2, 3), QString::number((7 - 128) / 64.0 * 1.7, 'f', 2));
        QCOMPARE(t->item(2, 3)->toolTip(), t->item(2, 3)->text());
        QCOMPARE(t->item(2, 3)->textAlignment(), int(Qt::AlignCenter));
        // No debug values, so row 2 has no item in the debug column.
        QCOMPARE(cellText(t, 2, 1), QString("<none>"));

        table->slotCurrentPageChange(40);
        QCOMPARE(t->rowCount(), 12);
        // Row numbers restart on each page: the last row of page 40 shows 10, not 400.
        QCOMPARE(cellText(t, 11, 0), QString("10"));
        // Column 16 is channel 8's raw. Sample 399 gives (399 + 56) mod 256 - 128 = 71.
        QCOMPARE(cellText(t, 11, 16), QString::number((399 + 56) % 256 - 128));
        QCOMPARE(table->curve()->plotKind(), QString("InvOrRec"));
        QCOMPARE(table->curve()->drawnChannel(), 0);
    }

    void manyChannelsScrollInsteadOfCutting()
    {
        // Twelve channels (a rectifier wave) in a window narrower than
        // their values: every value cell is as wide as its text, the table
        // scrolls sideways.
        QStringList names;
        for (int c = 0; c < 12; ++c)
            names << kNames.at(c % kNames.size());
        FaultSampleMap wave = makeWave(12, 50);
        for (QList<FaultSample>& channel : wave)
            for (FaultSample& sample : channel)
                sample.value = -sample.value - 1234.0;
        table->resize(700, 600);
        table->show();
        showWave(wave, names);
        QCoreApplication::processEvents();
        QTableWidget* t = table->table();
        const QFontMetrics metrics = t->fontMetrics();
        for (int column = 2; column < t->columnCount(); ++column) {
            for (int row = 2; row < t->rowCount(); ++row) {
                const QTableWidgetItem* item = t->item(row, column);
                if (!item)
                    continue;
                // 4 px to spare on top of each text's width. With 26 columns the table then needs
                // the horizontal scroll bar.
                QVERIFY2(metrics.horizontalAdvance(item->text()) + 4 <= t->columnWidth(column),
                         qPrintable(QStringLiteral("column %1: \"%2\" in %3 px")
                                        .arg(column).arg(item->text()).arg(t->columnWidth(column))));
            }
        }
        QVERIFY(t->horizontalScrollBar()->maximum() > 0);
    }

    void debugValuesOverTheZeroGrid()
    {
        // Debug data alone on a table that showed nothing.
        table->setDebugData(makeDebug(400));
        // On an empty table the debug values come with 14 channels of 600 zero samples. The pages
        // still follow the 400 debug values: 40.
        QCOMPARE(table->waveStore().size(), 14);
        for (const QList<FaultSample>& channel : table->waveStore())
            QCOMPARE(channel.size(), 600);
        QCOMPARE(table->navigator()->getMaxPage(), 40);
        QCOMPARE(table->headerTitle(), QString("整流故障波形"));
        QCOMPARE(cellText(table->table(), 2, 1), QString("1000"));

        PromptRecorder prompts;
        ReadBack file;
        QVERIFY(readBack(exportTo("debug.csv"), file));
        QCOMPARE(prompts.texts(), QStringList({"导出成功"}));
        // The export covers all 600 samples: 5 + 600 lines. Row 1 has debug value 1000 and channel
        // 1's zero raw.
        QCOMPARE(file.lines.size(), 5 + 600);
        QCOMPARE(file.lines.at(5).split(',').mid(0, 3), QStringList({"1", "1000", "0"}));
        QCOMPARE(file.lines.at(5 + 399).split(',').at(1), QString("1399"));
        // Past the 400 debug values the debug cell is a single space.
        for (int row = 400; row < 600; ++row)
            QCOMPARE(file.lines.at(5 + row).split(',').at(1), QString(" "));
    }

    void pageRules()
    {
        // 405 debug values over a wave of 400 samples: a 41st page of 5.
        table->storeWave("dev", "", "", "Rectify", makeWave(8, 400));
        table->resetTable("Rectify", kNames);
        table->setDebugData(makeDebug(405));
        QCOMPARE(table->navigator()->getMaxPage(), 41);
        table->slotCurrentPageChange(41);
        QTableWidget* t = table->table();
        QCOMPARE(t->rowCount(), 7);
        // Page 41's last row is row 5 of that page, and its debug value is 1000 + 404.
        QCOMPARE(cellText(t, 6, 0), QString("5"));
        QCOMPARE(cellText(t, 6, 1), QString("1404"));
        // The wave ends at sample 400, so page 41 has no channel cells.
        QCOMPARE(cellText(t, 2, 2), QString("<none>"));

        // Exactly 30 pages take the debug values' count; 20 stay.
        table->navigator()->setMaxPage(30);
        table->setDebugData(makeDebug(123));
        // 123 debug values give ceil(123 / 10) = 13 pages.
        QCOMPARE(table->navigator()->getMaxPage(), 13);
        table->navigator()->setMaxPage(20);
        table->setDebugData(makeDebug(400));
        QCOMPARE(table->navigator()->getMaxPage(), 20);

        // Clearing: sample rows and wave go, debug values stay.
        table->clearRows();
        table->clearPlot();
        // Only the two header rows remain, and the navigator falls back to one page.
        QCOMPARE(t->rowCount(), 2);
        QVERIFY(table->waveStore().isEmpty());
        QCOMPARE(table->debugValues().size(), 400);
        QCOMPARE(table->navigator()->getMaxPage(), 1);
    }

    void namesOfTheSelectedDevice()
    {
        DeviceProfile profile;
        for (const QString& name : kNames.mid(0, 3))
            profile.rectifyWave.formats << FaultFormatInfo{name, "1", "1", 0};
        AppContext::instance().setDeviceProfile("KV11_tbl", profile);
        QListWidgetItem item;
        item.setData(DeviceListRole::DeviceName, "KV11_tbl");
        AppContext::instance().setCurrentItem(&item);
        // With no names given, resetTable takes them from the current device's rectifier formats:
        // 2 + 3 x 2 = 8 columns.
        table->resetTable("Rectify", QStringList());
        QCOMPARE(table->channelNames(), kNames.mid(0, 3));
        QCOMPARE(table->table()->columnCount(), 8);
        table->resetTable("Inverter", QStringList());
        // The profile has no inverter formats, so an inverter reset finds no names.
        QVERIFY(table->channelNames().isEmpty());
        AppContext::instance().clearCurrentItem();
        // Removes the device again, so the profile does not reach other tests.
        AppContext::instance().removeDevice("KV11_tbl");
    }

    void channelStepping()
    {
        showWave(makeWave(8, 400), kNames);
        table->slotBackBtn();
        // Stepping back from channel 0 wraps to the last of 8 channels, and the curve follows the
        // table's channel.
        QCOMPARE(table->currentChannel(), 7);
        QCOMPARE(table->curve()->drawnChannel(), 7);
        table->slotNextBtn();
        QCOMPARE(table->currentChannel(), 0);
        QCOMPARE(table->curve()->drawnChannel(), 0);
        table->slotBackBtn();
        // A wave of fewer channels starts again at channel 0 and steps on.
        showWave(makeWave(4, 50), kNames.mid(0, 4));
        // A new wave resets the current channel to 0 even after a step back.
        QCOMPARE(table->currentChannel(), 0);
        table->slotNextBtn();
        QCOMPARE(table->curve()->drawnChannel(), 1);
    }

    void folding()
    {
        QToolButton* curveBtn = table->curveTitleButton();
        QToolButton* tableBtn = table->tableTitleButton();
        // An unfolded table shows the UnfoldTable icon. The MaxBtn property tracks each panel's
        // state.
        QVERIFY(sameIcon(tableBtn->icon(), ":/eZEV/UnfoldTable.png"));
        table->slotMaxMinVisualDataWgt();
        QCOMPARE(curveBtn->property("MaxBtn").toBool(), false);
        // The curve dock folds to its 40 px title.
        QCOMPARE(table->curveDock()->maximumHeight(), 40);
        // The table does not fold while the curve is folded.
        table->slotMaxMinTableWgt();
        QCOMPARE(tableBtn->property("MaxBtn").toBool(), true);
        // Refused fold: the table stays unfolded, and its maximum is still the unbounded one it
        // started with, not 800.
        QCOMPARE(table->tablePanel()->maximumHeight(), QWIDGETSIZE_MAX);
        table->slotMaxMinVisualDataWgt();
        QCOMPARE(curveBtn->property("MaxBtn").toBool(), true);
        QCOMPARE(table->curveDock()->maximumHeight(), 800);

        table->slotMaxMinTableWgt();
        QCOMPARE(tableBtn->property("MaxBtn").toBool(), false);
        // Folding the table also switches its icon to FoldTable.
        QCOMPARE(table->tablePanel()->maximumHeight(), 40);
        QVERIFY(sameIcon(tableBtn->icon(), ":/eZEV/FoldTable.png"));
        table->slotMaxMinVisualDataWgt();
        // Refused fold: the curve stays unfolded while the table is folded.
        QCOMPARE(curveBtn->property("MaxBtn").toBool(), true);
        table->slotMaxMinTableWgt();
        QCOMPARE(table->tablePanel()->maximumHeight(), 800);
        QVERIFY(sameIcon(tableBtn->icon(), ":/eZEV/UnfoldTable.png"));
    }

    void exportOfAnInverterWave()
    {
        FaultSampleMap wave = makeWave(8, 400);
        wave[3][0].value = 123.456789;
        showWave(wave, kNames);
        // Column 7 is channel 3's value: 2 + 2 x 2 + 1. The table shows two decimals, while the
        // file below gets six significant digits, 123.457.
        QCOMPARE(cellText(table->table(), 2, 7), QString("123.46"));
        PromptRecorder prompts;
        FileDialogStub dialogs;
        const QString path = dir.path() + "/inverter.csv";
        dialogs.answer(path);
        table->slotExportData();
        QCOMPARE(prompts.texts(), QStringList({"导出成功"}));

        const FileDialogRequest& request = dialogs.requests().value(0);
        QCOMPARE(request.kind, FileDialogRequest::SaveFile);
        QCOMPARE(request.title, QString("导出文件"));
        QCOMPARE(request.filter, QString("CSV-File(*.csv)"));
        // The save dialog starts in an "exportfile" entry under Documents, or under the home
        // folder when Documents is missing.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = QDir::homePath();
        QCOMPARE(request.directory, folder + "/exportfile");

        ReadBack file;
        QVERIFY(readBack(path, file));
        QVERIFY(!file.crlf);
        QVERIFY(!file.closed);
        QCOMPARE(file.lines.size(), 405);
        QCOMPARE(file.lines.at(0), QString("故障时间,故障ID,波形类型"));
        QCOMPARE(file.lines.at(1), QString("2026-03-04 05:06:07,42,Inverter"));
        QCOMPARE(file.lines.at(2), QString());
        QStringList names;
        for (const QString& name : kNames)
            names << name << name;
        QCOMPARE(file.lines.at(3), "逆变故障波形,调试数据," + names.join(','));
        QCOMPARE(file.lines.at(4).split(',').size(), 18);
        for (int row = 5; row < 405; ++row)
            QCOMPARE(file.lines.at(row).split(',').size(), 18);
        // Channel 2 starts at raw (0 + 14) mod 256 - 128 = -114, scaled by 1.7 x 2 = 3.4.
        QCOMPARE(file.lines.at(5).split(',').mid(0, 8),
                 QStringList({"1", " ", "-121", QString::number(-121 / 64.0 * 1.7, 'g', 6), "-114",
                              QString::number(-114 / 64.0 * 3.4, 'g', 6), "-107", "123.457"}));

        // Imported into a fresh table: the same channels, the same export.
        PromptRecorder importPrompts;
        FaultTableWgt other;
        QVERIFY(importFrom(path, &other));
        QCOMPARE(importPrompts.texts(), QStringList({"导入成功"}));
        QCOMPARE(other.channelNames(), kNames);
        QCOMPARE(other.waveStore().size(), 8);
        for (const QList<FaultSample>& channel : other.waveStore())
            QCOMPARE(channel.size(), 400);
        QCOMPARE(other.navigator()->getMaxPage(), 40);
        QVERIFY(other.debugValues().isEmpty());
        // The imported wave turns the channel buttons and export on, and channelCount follows the
        // 8 imported channels.
        QVERIFY(other.backButton()->isEnabled() && other.nextButton()->isEnabled());
        QVERIFY(other.exportButton()->isEnabled());
        QCOMPARE(other.curve()->plotKind(), QString("InvOrRec"));
        QCOMPARE(other.channelCount(), 8);
        QCOMPARE(other.kindText(), QString("Inverter"));
        QCOMPARE(other.faultTimeEdit()->text(), QString("2026-03-04 05:06:07"));
        QCOMPARE(other.faultIdEdit()->text(), QString("42"));
        ReadBack again;
        QVERIFY(readBack(exportTo("again.csv", &other), again));
        QCOMPARE(again.lines.mid(0, 5), file.lines.mid(0, 5));
        // Exporting the imported table writes the same lines as the first export, header and every
        // row.
        QCOMPARE(again.lines, file.lines);
    }

    void importOfARectifierHeader()
    {
        PromptRecorder prompts;
        QVERIFY(importFrom(fixture("rectify_header")));
        QCOMPARE(prompts.texts(), QStringList({"导入成功"}));
        QCOMPARE(table->faultTimeEdit()->text(), QString("08:15:40"));
        QCOMPARE(table->faultIdEdit()->text(), QString("23"));
        QCOMPARE(table->kindText(), QString("Rectify"));
        QCOMPARE(table->headerTitle(), QString("整流故障波形"));
        // The fixture's four channels give 2 + 4 x 2 = 10 columns.
        QCOMPARE(table->table()->columnCount(), 10);

        // Debug values first: channel buttons off, the curve draws debug data.
        QVERIFY(importFrom(fixture("debug_first")));
        QVERIFY(!table->backButton()->isEnabled());
        QVERIFY(table->exportButton()->isEnabled());
        QCOMPARE(table->curve()->plotKind(), QString("Debug"));
        QCOMPARE(table->debugValues().size(), 25);
    }

    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* name : {"bad_kind", "bad_last_pair", "bad_no_line6", "bad_no_lines45", "bad_oversized"})
            QTest::newRow(name) << QString(name);
        QTest::newRow("missing file") << QString("no_such_file");
    }
    void badFilesChangeNothing()
    {
        QFETCH(QString, file);
        // A good import first sets a known state: time 12:30:05, id 17, Inverter, 12 samples a
        // channel.
        QVERIFY(importFrom(fixture("crlf")));
        const FaultSampleMap wave = table->waveStore();
        const QStringList names = table->channelNames();
        PromptRecorder prompts;
        QVERIFY(importFrom(fixture(file)));
        // Each bad file, a missing one included, shows the failure prompt once and leaves every
        // field as the good import set it.
        QCOMPARE(prompts.texts(), QStringList({"导入失败"}));
        QCOMPARE(table->faultTimeEdit()->text(), QString("12:30:05"));
        QCOMPARE(table->faultIdEdit()->text(), QString("17"));
        QCOMPARE(table->kindText(), QString("Inverter"));
        QCOMPARE(table->channelNames(), names);
        QCOMPARE(table->waveStore().size(), wave.size());
        QCOMPARE(table->waveStore().first().size(), 12);
        QCOMPARE(table->table()->rowCount(), 12);
    }

    void cancelledAndFailedDialogs()
    {
        showWave(makeWave(2, 20), kNames.mid(0, 2));
        PromptRecorder prompts;
        {
            // The two slots each open a dialog, and the empty answer ends each one with no prompt
            // and no change to the wave.
            FileDialogStub dialogs; // answers "": cancelled
            table->slotExportData();
            table->slotImportData();
            QCOMPARE(dialogs.requests().size(), 2);
            const FileDialogRequest& open = dialogs.requests().at(1);
            QCOMPARE(open.kind, FileDialogRequest::OpenFile);
            QCOMPARE(open.title, QString("打开文件"));
            QCOMPARE(open.directory, QString("."));
            QCOMPARE(open.filter, QString("file(*.csv)"));
        }
        QVERIFY(prompts.texts().isEmpty());
        QCOMPARE(table->waveStore().size(), 2);

        // A folder that is not there, and a device that takes no bytes.
        exportTo("missing/folder/file.csv");
        QCOMPARE(prompts.texts(), QStringList({"导出失败"}));
        // /dev/full takes no bytes, so the write itself fails. This check runs only where that
        // device exists.
        if (QFileInfo::exists("/dev/full")) {
            FileDialogStub dialogs;
            dialogs.answer("/dev/full");
            table->slotExportData();
            QCOMPARE(prompts.texts(), QStringList({"导出失败", "导出失败"}));
        }
    }

    void retranslation()
    {
        showWave(makeWave(2, 20), kNames.mid(0, 2));
        loadTextDictionary(1);
        RetranslateEvent event;
        QApplication::sendEvent(table, &event);
        // Dictionary 0 is restored before the checks. The English texts seen below were set by the
        // event, not read at check time.
        loadTextDictionary(0);
        QCOMPARE(table->curveTitleButton()->text(), QString("Visual Data"));
        QCOMPARE(table->backButton()->text(), QString("Previous"));
        QCOMPARE(table->exportButton()->toolTip(), QString("Export"));
        QCOMPARE(table->headerTitle(), QString("Inverter Fail Waveform"));
        QCOMPARE(cellText(table->table(), 0, 1), QString("Debug Data"));
        QCOMPARE(cellText(table->table(), 0, 2), QString("Output voltage A"));
        // Row 1 under channel 1's value column shows the English title for actual values.
        QCOMPARE(cellText(table->table(), 1, 3), QString("Actual"));
    }
};

QTEST_MAIN(TestFaultTableWgt)
#include "tst_faulttablewgt.moc"
