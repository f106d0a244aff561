// The backup sub-page and its field-data job offscreen (serial edition): a
// temporary settings folder with restartSetting.ini, XDG_CONFIG_HOME for
// the autostart entry, the file-dialog stub and the prompt recorder. The
// jobs run the real workbook worker on its own thread; openpyxl reads what
// a save wrote, workbookfixtures.py makes the workbooks a restore reads.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "host/autostartentry.h"
#include "monitor/restartrules.h"
#include "records/fielddatalayout.h"
#include "security/fielddatajob.h"
#include "security/systembackupsettingwgt.h"
#include "settings/syspwdsettingwgt.h"

#include "../records/exportsupport.h"
#include "../records/importsupport.h"
#include "filedialogstub.h"
#include "filesizelimit.h"
#include "pagesupport.h"
#include "unwritablefile.h"
#include "workbooksupport.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidgetItem>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

const QString kKv31 = "KV31(10-20kVA)_COM7_1";
const QString kZndSameLine = "ZND(60-1200kVA)_COM7_2";
const QString kCard = "SNMP(MOD)_127.0.0.9";

void addDevice(const QString& name)
{
    EXmlParser::DeviceProfile profile;
    profile.baseInfo.Name = name;
    const bool card = name == kCard;
    profile.baseInfo.protocol = card ? "HTTP" : "RTU";
    profile.baseInfo.baudRate = card ? "" : "9600";
    profile.baseInfo.comPort = card ? "" : "COM7";
    profile.baseInfo.address = card ? "" : name.section('_', 2);
    profile.baseInfo.ip = card ? "127.0.0.9" : "";
    profile.baseInfo.port = card ? 80 : -1;
    profile.baseInfo.nickname = card ? "" : "north cabinet";
    AppContext::instance().setDeviceProfile(name, profile);
}

} // namespace

class TestSystemBackUpSettingWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QTemporaryDir m_config;
    QListWidgetItem m_item;
    std::unique_ptr<PromptRecorder> m_prompts;

    QString restartIni() const { return m_dir.filePath("restartSetting.ini"); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString ini(const QString& key) const { return IniFileSettings(restartIni())->value(key).toString(); }
    QStringList groups() const { return IniFileSettings(restartIni())->childGroups(); }
    // Shows the page as a user sees it, so that clicks land on its boxes.
    static bool showPage(QWidget& page)
    {
        page.resize(400, 200);
        page.show();
        return QTest::qWaitForWindowExposed(&page);
    }
    void select(const QString& device)
    {
        m_item.setData(200, device);
        m_item.setData(205, "CONN");
        AppContext::instance().setCurrentItem(&m_item);
    }
    // A whole record of a device on line COM7, as a creation stores it.
    void remember(const QString& device, const QString& reconnect)
    {
        writeIniGroup(restartIni(), QString(device).replace('/', '.'),
                      {{"RESCONNEN", reconnect},
                       {"DEVNAME", device},
                       {"BAUDRATED", "9600"},
                       {"PROTOCALTYPE", "RTU"},
                       {"SERIALNUM", "COM7"},
                       {"ADDRESS", device.section('_', 2)}});
    }
    // Waits for the end of the job and the box it shows.
    void waitForBox(FieldDataJob* job, const QString& text)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!job->busy(), 60000);
        QTRY_COMPARE(m_prompts->texts(), QStringList{dictText(text)});
        QVERIFY(!job->thread() && !job->worker());
        m_prompts->clear();
    }
    QStringList savedBooks() const
    {
        return QDir(path("saved")).entryList({"UPSFieldData *.xlsx"}, QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid() && m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        m_prompts = std::make_unique<PromptRecorder>();
        for (const QString& name : {kKv31, kZndSameLine, kCard})
            addDevice(name);
        QVERIFY(QDir().mkpath(path("saved")));
    }
    void init()
    {
        QFile::remove(restartIni());
        initRestartSettingIni(m_dir.path());
        resetSettingsCaches();
        QFile::remove(AutoStartEntry::entryPath());
        m_prompts->clear();
    }
    void cleanup() { AppContext::instance().clearCurrentItem(); }

    void frame()
    {
        SystemBackUpSettingWgt page;
        QTableWidget* table = page.table();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), dictText("数据保存"));
        QCOMPARE(table->item(0, 0)->toolTip(), dictText("数据保存"));
        QCOMPARE(table->item(1, 0)->text(), dictText("数据恢复"));
        QCOMPARE(table->cellWidget(0, 1), page.saveButton());
        QCOMPARE(table->cellWidget(1, 1), page.restoreButton());
        QCOMPARE(page.saveButton()->text(), dictText("执行"));
        QCOMPARE(table->cellWidget(2, 0), page.autoStartBox());
        QCOMPARE(table->cellWidget(2, 1), page.reconnectBox());
        for (int row = 0; row < 3; ++row)
            QVERIFY(!table->isRowHidden(row));
        for (const char* source : {"数据保存", "数据恢复", "自启", "自连", "文件写入成功", "主窗口",
                                   "窗口关闭时最小化到托盘"})
            QVERIFY2(!dictText(source).isEmpty(), source);

        // A language change: every text looked up again.
        loadTextDictionary(1);
        RetranslateEvent retranslate;
        QVERIFY(QApplication::sendEvent(&page, &retranslate));
        QCOMPARE(table->item(0, 0)->text(), QString("Save data"));
        QCOMPARE(table->item(1, 0)->toolTip(), QString("Restore data"));
        QCOMPARE(page.restoreButton()->text(), dictText("执行"));
        QCOMPARE(page.autoStartBox()->text(), QString("Start with the desktop"));
        QCOMPARE(page.reconnectBox()->toolTip(), QString("Reconnect at start"));
        loadTextDictionary(0);
        QApplication::sendEvent(&page, &retranslate);
        QCOMPARE(page.reconnectBox()->text(), QString("自连"));
    }

    // Opening the page with RES/RESEN 1: the deleted entry comes back
    // (quoted Exec line), nothing else is written; two remembered devices
    // on one line both survive.
    void loadingWritesNothingButAMissingEntry()
    {
        QVERIFY(setResEn(1));
        remember(kKv31, "1");
        remember(kZndSameLine, "1");
        const QByteArray before = readWholeFile(restartIni());
        QVERIFY(!QFile::exists(AutoStartEntry::entryPath()));
        select(kKv31);
        SystemBackUpSettingWgt page;
        QVERIFY(page.autoStartBox()->isChecked());
        QVERIFY(page.reconnectBox()->isChecked());
        QVERIFY(page.reconnectBox()->isEnabled());
        const QString entry = QString::fromUtf8(readWholeFile(AutoStartEntry::entryPath()));
        QVERIFY(entry.contains(
            "Exec=" + AutoStartEntry::quoteExecArgument(QCoreApplication::applicationFilePath()) + "\n"));
        QCOMPARE(readWholeFile(restartIni()), before);

        // RES/RESEN 0: no entry made.
        QVERIFY(setResEn(0));
        QVERIFY(QFile::remove(AutoStartEntry::entryPath()));
        select(kZndSameLine);
        SystemBackUpSettingWgt again;
        QVERIFY(!again.autoStartBox()->isChecked());
        QVERIFY(again.reconnectBox()->isChecked());
        QVERIFY(!QFile::exists(AutoStartEntry::entryPath()));
    }

    // "自启" and "自连" clicked with the mouse, again and again: each click
    // stores what the box then shows (the autostart entry with RES/RESEN,
    // RESCONNEN of the selected device, which drops the other device
    // remembered on the same line).
    void clicksStoreTheOptions()
    {
        remember(kKv31, "0");
        remember(kZndSameLine, "1");
        select(kKv31);
        SystemBackUpSettingWgt page;
        QVERIFY(showPage(page));
        for (int click = 0; click < 4; ++click) {
            const bool on = click % 2 == 0;
            const QString stored = on ? "1" : "0";
            clickCheckBox(page.autoStartBox());
            QCOMPARE(page.autoStartBox()->isChecked(), on);
            QCOMPARE(AutoStartEntry::isEnabled(), on);
            QCOMPARE(ini("RES/RESEN"), stored);
            clickCheckBox(page.reconnectBox());
            QCOMPARE(page.reconnectBox()->isChecked(), on);
            QCOMPARE(ini(kKv31 + "/RESCONNEN"), stored);
            QVERIFY(!groups().contains(kZndSameLine));
        }
        QTest::qWait(20);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // "自连" is disabled while no device is selected.
    void reconnectNeedsADevice()
    {
        remember(kKv31, "1");
        SystemBackUpSettingWgt page;
        QVERIFY(!page.reconnectBox()->isEnabled());
        QVERIFY(!page.reconnectBox()->isChecked());
    }

    // "自连" for a device whose record is not stored (its creation met a
    // file it could not write, or a mark was left without a record): the
    // box shows it clear, as the next start would not reconnect it; a click
    // stores the whole record with the mark in one change, so that the next
    // start reconnects it. A device whose record is stored keeps the rest of
    // its group.
    void reconnectStoresTheRecord_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("before"); // keys of its group beforehand
        QTest::addColumn<QStringList>("record"); // its group afterwards, "KEY=value"
        const QStringList serial = {"DEVNAME=" + kKv31, "BAUDRATED=9600", "PROTOCALTYPE=RTU", "SERIALNUM=COM7",
                                    "ADDRESS=1", "DEVNICKNAME=north cabinet", "RESCONNEN=1"};
        QTest::newRow("no group") << kKv31 << QStringList() << serial;
        QTest::newRow("a mark without a record") << kKv31 << QStringList{"RESCONNEN=1"} << serial;
        QTest::newRow("a record cut short") << kKv31 << QStringList{"DEVNAME=" + kKv31, "RESCONNEN=1"} << serial;
        QTest::newRow("a card device")
            << kCard << QStringList()
            << QStringList{"DEVNAME=" + kCard, "PROTOCALTYPE=HTTP", "PORT=80", "IPHOST=127.0.0.9", "RESCONNEN=1"};
    }
    void reconnectStoresTheRecord()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, before);
        QFETCH(QStringList, record);
        const QString group = QString(device).replace('/', '.');
        QMap<QString, QString> keys;
        for (const QString& key : before)
            keys.insert(key.section('=', 0, 0), key.section('=', 1));
        if (!keys.isEmpty())
            writeIniGroup(restartIni(), group, keys);
        select(device);
        SystemBackUpSettingWgt page;
        QVERIFY(showPage(page));
        QVERIFY(!page.reconnectBox()->isChecked());
        QVERIFY(!RestartRules::reconnectsAtStart(device));
        clickCheckBox(page.reconnectBox());
        QVERIFY(page.reconnectBox()->isChecked());
        QStringList stored;
        IniFileSettings file(restartIni());
        file->beginGroup(group);
        for (const QString& key : file->childKeys())
            stored << key + "=" + file->value(key).toString();
        stored.sort();
        record.sort();
        QCOMPARE(stored, record);
        QVERIFY(RestartRules::reconnectsAtStart(device));
        // Shown ticked when the page opens again.
        SystemBackUpSettingWgt again;
        QVERIFY(again.reconnectBox()->isChecked());
        QTest::qWait(20);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // "自启" refused by restartSetting.ini while an entry is already there
    // and the box reads off: the entry stays as it was, whether it is the
    // user's own (his arguments and delay, his rights) or a link to his
    // file elsewhere (the link stays a link, the file it leads to keeps
    // its bytes). Taken later, the entry is the program's own, through the
    // link where there is one.
    void refusedAutoStartLeavesTheEntry_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("refusal");
        for (const bool link : {false, true}) {
            for (const char* refusal : {"read-only", "file size limit"})
                QTest::addRow("%s, %s", link ? "a link to the user's entry" : "the user's entry", refusal)
                    << link << QString(refusal);
        }
    }
    void refusedAutoStartLeavesTheEntry()
    {
        QFETCH(bool, link);
        QFETCH(QString, refusal);
        if (refusal == "read-only" && !UnwritableFile(restartIni()).isSet())
            QSKIP("no file can be made read-only for this account here");
        const QString entry = AutoStartEntry::entryPath();
        QVERIFY(QDir().mkpath(QFileInfo(entry).absolutePath()));
        QTemporaryDir elsewhere;
        const QString users = link ? elsewhere.filePath("mine.desktop") : entry;
        // Larger than the file size limit: the entry is written in full
        // beside it before RES/RESEN is asked for.
        const QByteArray own = "[Desktop Entry]\nType=Application\nName=UPS\nExec=/opt/ups/upsmonitor --tray\n"
                               "X-GNOME-Autostart-Delay=30\n";
        QVERIFY(writeWholeFile(users, own));
        QCOMPARE(::chmod(QFile::encodeName(users).constData(), 0600), 0);
        if (link)
            QVERIFY(QFile::link(users, entry));
        // A note of the user's makes restartSetting.ini larger than the
        // entry, so that under the limit the entry fits and the file not.
        QVERIFY(writeWholeFile(restartIni(), "; " + QByteArray(1024, 'n') + "\n[RES]\nRESEN=0\n"));
        const QByteArray restart = readWholeFile(restartIni());
        const QStringList beside = QDir(QFileInfo(entry).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden);

        SystemBackUpSettingWgt page;
        QVERIFY(showPage(page));
        QVERIFY(!page.autoStartBox()->isChecked());
        for (int click = 0; click < 2; ++click) {
            std::optional<UnwritableFile> readOnly;
            std::optional<FileSizeLimit> limit;
            if (refusal == "read-only")
                readOnly.emplace(restartIni());
            else
                limit.emplace(restart.size() - 1);
            clickCheckBox(page.autoStartBox());
            limit.reset();
            readOnly.reset();
            QVERIFY(!page.autoStartBox()->isChecked());
            QTRY_COMPARE(m_prompts->texts().size(), 1);
            QVERIFY2(m_prompts->texts().at(0).contains(restartIni()), qPrintable(m_prompts->texts().at(0)));
            m_prompts->clear();
            QCOMPARE(readWholeFile(users), own);
            QCOMPARE(QFileInfo(entry).isSymLink(), link);
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(users).constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0600));
            QCOMPARE(readWholeFile(restartIni()), restart);
            QCOMPARE(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden), beside);
        }
        // Taken: the program's entry, where the link leads.
        clickCheckBox(page.autoStartBox());
        QVERIFY(page.autoStartBox()->isChecked());
        QCOMPARE(ini("RES/RESEN"), QString("1"));
        QCOMPARE(QFileInfo(entry).isSymLink(), link);
        QVERIFY(readWholeFile(users).contains(
            "Exec=" + AutoStartEntry::quoteExecArgument(QCoreApplication::applicationFilePath()).toUtf8() + "\n"));
        QTest::qWait(20);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Clicks whose option cannot be stored (restartSetting.ini made
    // read-only by its user, gone, or too large for the file size limit,
    // which the autostart entry meets first): each click shows the box
    // once, the check box stays on what is stored, and nothing changes;
    // a click after the file is writable again is taken, in both
    // directions, and so is the refusal after it.
    void refusedClicksAreTold_data()
    {
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<QString>("refusal");
        for (const bool autoStart : {true, false}) {
            const char* box = autoStart ? "自启" : "自连";
            for (const char* refusal : {"read-only", "gone", "file size limit"})
                QTest::addRow("%s, %s", box, refusal) << autoStart << QString(refusal);
        }
    }
    void refusedClicksAreTold()
    {
        QFETCH(bool, autoStart);
        QFETCH(QString, refusal);
        if (refusal == "read-only" && !UnwritableFile(restartIni()).isSet())
            QSKIP("no file can be made read-only for this account here");
        remember(kKv31, "0");
        select(kKv31);
        SystemBackUpSettingWgt page;
        QVERIFY(showPage(page));
        QCheckBox* box = autoStart ? page.autoStartBox() : page.reconnectBox();
        const QString key = autoStart ? "RES/RESEN" : kKv31 + "/RESCONNEN";
        const QString away = restartIni() + ".away";
        QFile::remove(away);
        // Why a click in each direction is refused: the file and the cause.
        const QString cause = refusal == "read-only" ? "没有写入权限" : refusal == "gone" ? "文件不存在" : "文件过大";
        auto told = [&](const QString& file) { return QString("设置未能保存：\n“%1”：%2").arg(file, cause); };
        // "自启" on writes the entry first, which does not fit under the limit.
        const bool entryFirst = autoStart && refusal == "file size limit";
        const QString toldOn = told(entryFirst ? AutoStartEntry::entryPath() : restartIni());
        const QString toldOff = told(restartIni());

        // Clicks while the file cannot take the change.
        auto refusedClicks = [&](int clicks, bool stored, const QString& shown) {
            const QByteArray before = readWholeFile(restartIni());
            std::optional<UnwritableFile> readOnly;
            std::optional<FileSizeLimit> limit;
            if (refusal == "read-only") {
                readOnly.emplace(restartIni());
                QVERIFY(readOnly->isSet());
            } else if (refusal == "gone") {
                QVERIFY(QFile::rename(restartIni(), away));
            }
            for (int click = 0; click < clicks; ++click) {
                if (refusal == "file size limit")
                    limit.emplace(8);
                clickCheckBox(box);
                limit.reset();
                QCOMPARE(box->isChecked(), stored);
                QCOMPARE(AutoStartEntry::isEnabled(), autoStart && stored);
                QTRY_COMPARE(m_prompts->texts().size(), click + 1);
                QCOMPARE(m_prompts->texts().constLast(), shown);
            }
            readOnly.reset();
            if (refusal == "gone")
                QVERIFY(QFile::rename(away, restartIni()));
            QCOMPARE(readWholeFile(restartIni()), before);
            m_prompts->clear();
        };
        // A click that is taken.
        auto takenClick = [&](bool on) {
            clickCheckBox(box);
            QCOMPARE(box->isChecked(), on);
            QCOMPARE(ini(key), on ? QString("1") : QString("0"));
            QCOMPARE(AutoStartEntry::isEnabled(), autoStart && on);
        };

        refusedClicks(3, false, toldOn);
        if (QTest::currentTestFailed())
            return;
        takenClick(true);
        refusedClicks(2, true, toldOff);
        if (QTest::currentTestFailed())
            return;
        takenClick(false);
        takenClick(true);
        QTest::qWait(20);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Save: no device, a cancelled dialog, a saved workbook, a failed one;
    // a press while a job runs does nothing.
    void save()
    {
        FileDialogStub dialogs;
        SystemBackUpSettingWgt page;
        page.saveButton()->click();
        page.restoreButton()->click();
        QCOMPARE(m_prompts->texts(), QStringList({dictText("创建设备"), dictText("创建设备")}));
        QVERIFY(dialogs.requests().isEmpty());
        m_prompts->clear();

        select(kKv31);
        page.saveButton()->click(); // cancelled
        QCOMPARE(dialogs.requests().size(), 1);
        QCOMPARE(dialogs.requests().at(0).kind, FileDialogRequest::Folder);
        // The title in the language shown: Chinese here, English in language 1.
        QCOMPARE(dialogs.requests().at(0).title, QString::fromUtf8("请选择保存文件的路径..."));
        QCOMPARE(dialogs.requests().at(0).directory, QString("./"));
        QVERIFY(!page.job()->busy());
        QTest::qWait(50);
        QVERIFY(m_prompts->texts().isEmpty());
        loadTextDictionary(1);
        page.saveButton()->click();
        loadTextDictionary(0);
        QCOMPARE(dialogs.requests().size(), 2);
        QCOMPARE(dialogs.requests().at(1).title, QString("Please select a path to save the file..."));

        dialogs.answer(path("saved"));
        page.saveButton()->click();
        QVERIFY(page.job()->busy());
        QVERIFY(!page.saveButton()->isEnabled());
        QVERIFY(!page.restoreButton()->isEnabled());
        page.slotSaveBtn(); // refused while the job runs: no dialog
        page.slotrecoverBtn();
        QCOMPARE(dialogs.requests().size(), 3);
        waitForBox(page.job(), "文件写入成功");
        QVERIFY(page.saveButton()->isEnabled());
        QCOMPARE(savedBooks().size(), 1);
        WorkbookDump book;
        QVERIFY2(book.load(path("saved/") + savedBooks().at(0)), qPrintable(book.error()));
        QCOMPARE(book.text(0, "E2"), QString("KV31(10-20kVA)"));
        QCOMPARE(book.text(0, "D2"), QString("Version 1.43_C"));

        // A card device has no field data: the worker reports 0.
        select(kCard);
        dialogs.answer(path("saved"));
        page.saveButton()->click();
        waitForBox(page.job(), "文件写入失败");
        QCOMPARE(savedBooks().size(), 1);
    }

    // Restore: the same model, another model, a broken file; the lock
    // state stays as it was.
    void restore()
    {
        const ExportResult saved = runExport(path("saved"), kKv31);
        QCOMPARE(saved.saved, 1);
        QString error;
        QVERIFY2(makeWorkbookFixtures({editJob(saved.filePath, path("kv33.xlsx"),
                                               {QJsonArray{"set", 0, "E2", "KV33(40-200kVA)"}})},
                                      &error),
                 qPrintable(error));
        QVERIFY(writeWholeFile(path("broken.xlsx"), "no workbook"));
        setUpsLockState(kKv31, "2");
        setUpsLockPwd(kKv31, "63550");

        FileDialogStub dialogs;
        select(kKv31);
        SystemBackUpSettingWgt page;
        page.restoreButton()->click(); // cancelled
        QCOMPARE(dialogs.requests().size(), 1);
        QCOMPARE(dialogs.requests().at(0).kind, FileDialogRequest::OpenFile);
        QCOMPARE(dialogs.requests().at(0).title, QString::fromUtf8("请选择要读取的文件..."));
        QCOMPARE(dialogs.requests().at(0).directory, QString("."));
        QCOMPARE(dialogs.requests().at(0).filter, QString::fromUtf8("电子表格文件 (*.xlsx)"));
        QVERIFY(!page.job()->busy());

        const QList<QPair<QString, QString>> cases = {
            {saved.filePath, "文件读取成功"}, {path("kv33.xlsx"), "设备型号不一致"}, {path("broken.xlsx"), "文件读取失败"}};
        for (const auto& c : cases) {
            dialogs.answer(c.first);
            page.restoreButton()->click();
            QVERIFY(page.job()->busy());
            waitForBox(page.job(), c.second);
            QCOMPARE(getUpsLockState(kKv31), QString("2"));
            QCOMPARE(getUpsLockPwd(kKv31), QString("63550"));
        }
    }

    // The job belongs to page 16: a refill during a job still shows its
    // result, the new sub-page's buttons follow the job, nothing is left.
    void jobOutlivesARefill()
    {
        FileDialogStub dialogs;
        select(kKv31);
        SysPwdSettingWgt page;
        page.setDeviceJson({});
        QPointer<SystemBackUpSettingWgt> first = page.backupWgt();
        dialogs.answer(path("saved"));
        first->saveButton()->click();
        QVERIFY(page.fieldDataJob()->busy());
        QPointer<QThread> thread = page.fieldDataJob()->thread();
        QPointer<generatereportthread> worker = page.fieldDataJob()->worker();
        QVERIFY(thread && worker);
        page.setDeviceJson({});
        QVERIFY(first.isNull());
        QVERIFY(!page.backupWgt()->saveButton()->isEnabled());
        waitForBox(page.fieldDataJob(), "文件写入成功");
        // Worker and thread are gone.
        QTRY_VERIFY(worker.isNull());
        QVERIFY(thread.isNull());
        QVERIFY(page.backupWgt()->saveButton()->isEnabled());
        QVERIFY(page.backupWgt()->restoreButton()->isEnabled());
    }

    // Stopped while it runs (as at quit): the thread is joined, no box.
    void stopWhileRunning()
    {
        FieldDataJob job;
        QSignalSpy busy(&job, &FieldDataJob::busyChanged);
        QVERIFY(job.startSave(path("saved"), kKv31));
        QVERIFY(!job.startRestore(path("broken.xlsx"), kKv31));
        job.stop();
        QVERIFY(!job.busy());
        QCOMPARE(busy.count(), 2);
        QTest::qWait(100);
        QVERIFY(m_prompts->texts().isEmpty());
        // The next job runs as usual.
        QVERIFY(job.startRestore(path("broken.xlsx"), kKv31));
        waitForBox(&job, "文件读取失败");
    }
};

QTEST_MAIN(TestSystemBackUpSettingWgt)
#include "tst_systembackupsettingwgt.moc"
