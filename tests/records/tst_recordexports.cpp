// Every export of a file the user names, through its page and its button,
// as a user meets it: where it fits, under a file size limit, on a full
// file system (a small tmpfs filled up, mounted in the test's own mount
// namespace), over a file the user made read-only and into a device
// ("/dev/full"); each to a new name and over an earlier file. The export
// leaves the whole new file or what the name held (nothing, or the earlier
// file byte for byte, its owner and rights), nothing beside it, and its
// page says which. Once per edition: the serial edition's SCode records,
// history records and fault data table, the card edition's data log and
// alarm history. Records come as the pages get them: stored in the
// device's profile (serial) or answered by the card reply decoder (card);
// the file dialog is stubbed, the boxes recorded.

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "decode/snmpdataparser.h"
#include "faultwave/faulttablewgt.h"
#include "link/cardrequest.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "records/historyalarmwgt.h"
#include "records/historycardform.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"

#include "filedialogstub.h"
#include "filesizelimit.h"
#include "mountsupport.h"
#include "pagesupport.h"
#include "unwritablefile.h"

#include <QFile>
#include <QJsonObject>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace EXmlParser;

namespace {

const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kCard = "SNMP(Auto)_127.0.0.1";

enum class Page { ScodeRecords, HistoryRecords, FaultTable, DataLog, AlarmHistory };
enum class Where { Fits, FileSizeLimit, FullFileSystem, ReadOnly, Device };

// Smaller than every export here.
constexpr rlim_t kLimit = 16;

DeviceScodeData scodeRecord(int n)
{
    DeviceScodeData record;
    record.modID = QString::number(n);
    record.time = QStringLiteral("2024-05-0%1 12:34:56").arg(n);
    record.items << SCodeDataItem{QStringLiteral("S0"), {"0000", "0001", "0002", "0003"}}
                 << SCodeDataItem{QStringLiteral("A0"), {"1020", "0301", "0302", "0303"}};
    return record;
}

QStringList entriesOf(const QString& folder)
{
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeAll(QStringLiteral("filler"));
    return entries;
}

struct Status {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const Status& o) const { return owner == o.owner && group == o.group && mode == o.mode; }
};

Status statusOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return {info.st_uid, info.st_gid, mode_t(info.st_mode & 07777)};
}

} // namespace

class TestRecordExports : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QListWidgetItem m_selected;
    std::unique_ptr<PromptRecorder> m_prompts;

    static bool serial() { return testEdition() == 1; }

    void select(const QString& name)
    {
        m_selected.setData(DeviceListRole::DeviceName, name);
        m_selected.setData(DeviceListRole::ConnState, QStringLiteral("CONN"));
        AppContext::instance().setCurrentItem(&m_selected);
    }

    // Opens the page as the page opener does, exports into `path` with a
    // click on its export button and returns the boxes it showed.
    QStringList exportThrough(Page kind, const QString& path)
    {
        FileDialogStub dialogs;
        dialogs.answer(path);
        m_prompts->clear();
        const QString device = kind == Page::ScodeRecords ? kZnd
            : kind == Page::HistoryRecords || kind == Page::FaultTable ? kKv31
                                                                       : kCard;
        select(device);
        const QJsonObject json{{"DeviceName", device}};
        switch (kind) {
        case Page::ScodeRecords: {
            SCodeDataInfoWgt page;
            page.setDeviceJson(json);
            page.show();
            if (page.records().size() != 2 || !page.saveButton()->isEnabled())
                return {QStringLiteral("no records to export")};
            QTest::mouseClick(page.saveButton(), Qt::LeftButton);
            break;
        }
        case Page::HistoryRecords: {
            HistoryRecordWgt page;
            page.setDeviceJson(json);
            page.show();
            if (!page.saveButton()->isEnabled())
                return {QStringLiteral("save button disabled")};
            QTest::mouseClick(page.saveButton(), Qt::LeftButton);
            break;
        }
        case Page::FaultTable: {
            // A finished inverter wave of two channels, as the viewer shows it.
            FaultTableWgt table;
            FaultSampleMap wave;
            for (int channel = 1; channel <= 2; ++channel) {
                for (int k = 0; k < 40; ++k)
                    wave[channel] << FaultSample{k - 20, (k - 20) * 0.5 * channel};
            }
            table.resetTable("Inverter", QStringList());
            table.storeWave(device, "t", "i", "Inverter", wave);
            table.setControlsEnabled(true, true);
            table.setFaultTexts("2026-03-04 05:06:07", "42");
            table.setPlotKind("InvOrRec");
            table.setWaveData({"输出电压A", "输出电压B"});
            table.setChannelInfo(2, 40);
            table.resize(1300, 900);
            table.show();
            if (!table.exportButton()->isEnabled())
                return {QStringLiteral("export button disabled")};
            QTest::mouseClick(table.exportButton(), Qt::LeftButton);
            break;
        }
        case Page::DataLog:
        case Page::AlarmHistory: {
            std::unique_ptr<QWidget> page;
            HistoryCardForm* form = nullptr;
            if (kind == Page::DataLog) {
                auto* log = new HistoryRecordWgt;
                log->setDeviceJson(json);
                form = log->cardForm();
                page.reset(log);
            } else {
                auto* alarms = new HistoryAlarmWgt;
                alarms->setDeviceJson(json);
                form = alarms->cardForm();
                page.reset(alarms);
            }
            page->show();
            // The first page of the opening enables the buttons.
            AppContext::instance().snmpDataParser()->dispatchReply(
                device, kind == Page::DataLog ? CardRequest::DataLogPage : CardRequest::AlarmHistoryPage,
                QStringLiteral("{\"code\":0,\"data\":{\"current\":1,\"pages\":1,\"total\":0,\"info\":\"\",\"records\":[]}}"));
            if (!form->saveButton()->isEnabled())
                return {QStringLiteral("save button disabled")};
            QTest::mouseClick(form->saveButton(), Qt::LeftButton);
            // The card's export of the range.
            AppContext::instance().snmpDataParser()->dispatchReply(
                device, kind == Page::DataLog ? CardRequest::DataLogFile : CardRequest::AlarmHistoryFile,
                QStringLiteral("时间,参数,值\n2026-06-08 09:01:00,输入频率A,50.1 Hz\n"));
            break;
        }
        }
        if (dialogs.requests().size() != 1)
            return {QStringLiteral("%1 file dialogs").arg(dialogs.requests().size())};
        return m_prompts->texts();
    }

    // The page's boxes: where the export is written (none where the page
    // reports no success), where it does not fit, where the file is not
    // begun (the file may not be written, or is no plain file).
    static QStringList boxes(Page kind, Where where)
    {
        const bool card = kind == Page::DataLog || kind == Page::AlarmHistory;
        if (where == Where::Fits) {
            if (card)
                return {dictText("文件写入成功")};
            return kind == Page::FaultTable ? QStringList{dictText("导出成功")} : QStringList();
        }
        if (card)
            return {dictText("文件写入失败")};
        if (kind == Page::ScodeRecords && (where == Where::ReadOnly || where == Where::Device))
            return {QStringLiteral("Scode save file opening failure")};
        return {dictText("导出失败")};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), testEdition());
        QVERIFY(installLanguageFile(0));
        m_prompts = std::make_unique<PromptRecorder>();
        for (const QString& name : {kZnd, kKv31, kCard}) {
            DeviceProfile profile;
            profile.baseInfo.Name = name;
            profile.baseInfo.DeviceModelType = name == kZnd ? "ZND" : name == kKv31 ? "KV" : "QLC";
            if (name == kZnd)
                profile.scodeDownload.records = {scodeRecord(1), scodeRecord(2)};
            AppContext::instance().setDeviceProfile(name, profile);
        }
    }
    void cleanupTestCase()
    {
        AppContext::instance().setCurrentItem(nullptr);
        m_prompts.reset();
    }

    void exports_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("where");
        QTest::addColumn<bool>("earlier");
        const QList<QPair<Page, const char*>> pages =
            serial() ? QList<QPair<Page, const char*>>{{Page::ScodeRecords, "SCode records"},
                                                       {Page::HistoryRecords, "history records"},
                                                       {Page::FaultTable, "fault data"}}
                     : QList<QPair<Page, const char*>>{{Page::DataLog, "data log"},
                                                       {Page::AlarmHistory, "alarm history"}};
        const QList<QPair<Where, const char*>> places = {{Where::Fits, "fits"},
                                                         {Where::FileSizeLimit, "file size limit"},
                                                         {Where::FullFileSystem, "full file system"},
                                                         {Where::ReadOnly, "read-only"}};
        for (const auto& page : pages) {
            for (const auto& place : places) {
                for (const bool earlier : {false, true}) {
                    if (place.first == Where::ReadOnly && !earlier)
                        continue;
                    const char* name = earlier ? "over an earlier file" : "new name";
                    QTest::addRow("%s, %s, %s", page.second, place.second, name)
                        << int(page.first) << int(place.first) << earlier;
                }
            }
            QTest::addRow("%s, a device", page.second) << int(page.first) << int(Where::Device) << true;
        }
    }
    void exports()
    {
        QFETCH(int, page);
        QFETCH(int, where);
        QFETCH(bool, earlier);
        const Page kind = Page(page);
        const Where place = Where(where);
        if (place == Where::FullFileSystem && !privateMounts())
            QSKIP("no file system of the test's own here (mounting takes root)");
        if (place == Where::Device && !QFile::exists("/dev/full"))
            QSKIP("no /dev/full");

        // What the export writes, where it fits.
        QTemporaryDir reference;
        QCOMPARE(exportThrough(kind, reference.filePath("whole")), boxes(kind, Where::Fits));
        const QByteArray whole = readWholeFile(reference.filePath("whole"));
        QVERIFY(rlim_t(whole.size()) > kLimit);

        QTemporaryDir folder;
        std::optional<SmallFileSystem> small;
        if (place == Where::FullFileSystem) {
            small.emplace(folder.path(), 16 * 4096);
            QVERIFY(small->isMounted());
        }
        const QString target = place == Where::Device ? QStringLiteral("/dev/full") : folder.filePath("export");
        // The user's earlier export: his rights, and as root another owner.
        const QByteArray before = "earlier export, the user's\n";
        Status status;
        if (earlier && place != Where::Device) {
            QVERIFY(writeWholeFile(target, before));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
            status = statusOf(target);
        }
        if (small)
            QVERIFY(small->fill());
        const QStringList entries = entriesOf(folder.path());

        QStringList shown;
        {
            std::optional<UnwritableFile> readOnly;
            std::optional<FileSizeLimit> limit;
            if (place == Where::ReadOnly) {
                readOnly.emplace(target);
                if (!readOnly->isSet())
                    QSKIP("no file can be made read-only for this account here");
            } else if (place == Where::FileSizeLimit) {
                limit.emplace(kLimit);
                QVERIFY(limit->isSet());
            }
            shown = exportThrough(kind, target);
        }
        QCOMPARE(shown, boxes(kind, place));
        if (place == Where::Device)
            return;
        if (place == Where::Fits) {
            QCOMPARE(readWholeFile(target), whole);
            QCOMPARE(entriesOf(folder.path()), QStringList{"export"});
            if (earlier)
                QVERIFY(statusOf(target) == status);
            return;
        }
        // Nothing written: the name holds what it held, nothing beside it.
        QCOMPARE(entriesOf(folder.path()), entries);
        if (earlier) {
            QCOMPARE(readWholeFile(target), before);
            QVERIFY(statusOf(target) == status);
        }
    }
};

int main(int argc, char** argv)
{
    // A full file system is a small one mounted by the test, in a mount
    // namespace of its own where it may (as root).
    runInPrivateMountNamespace(argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestRecordExports test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordexports.moc"
