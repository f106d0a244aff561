// Every export and save of the record pages into a file that opens but
// takes nothing ("/dev/full", as a full disk) shows the page's failure
// text, and only that; a file that takes the text shows the page's success
// (or nothing, where the page reports no success). Once per edition: the
// serial edition's SCode record and history record pages, the card
// edition's data log and alarm history. Records come as the pages get
// them: stored in the device's profile (serial) or answered by the card
// reply decoder (card); the file dialog is stubbed, the boxes recorded.

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "decode/snmpdataparser.h"
#include "link/cardrequest.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "records/historyalarmwgt.h"
#include "records/historycardform.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"

#include "filedialogstub.h"
#include "pagesupport.h"

#include <QFile>
#include <QJsonObject>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kCard = "SNMP(Auto)_127.0.0.1";

enum class Page { ScodeRecords, HistoryRecords, DataLog, AlarmHistory };

DeviceScodeData scodeRecord(int n)
{
    DeviceScodeData record;
    record.modID = QString::number(n);
    record.time = QStringLiteral("2024-05-0%1 12:34:56").arg(n);
    record.items << SCodeDataItem{QStringLiteral("S0"), {"0000", "0001", "0002", "0003"}}
                 << SCodeDataItem{QStringLiteral("A0"), {"1020", "0301", "0302", "0303"}};
    return record;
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

    // Opens the page as the page opener does, saves into `path` through
    // its save button and returns the boxes it showed.
    QStringList saveThrough(Page kind, const QString& path)
    {
        FileDialogStub dialogs;
        dialogs.answer(path);
        m_prompts->clear();
        const QString device = kind == Page::ScodeRecords ? kZnd : kind == Page::HistoryRecords ? kKv31 : kCard;
        select(device);
        const QJsonObject json{{"DeviceName", device}};
        switch (kind) {
        case Page::ScodeRecords: {
            SCodeDataInfoWgt page;
            page.setDeviceJson(json);
            page.show();
            if (page.records().size() != 2 || !page.saveButton()->isEnabled())
                return {QStringLiteral("no records to export")};
            page.saveButton()->click();
            break;
        }
        case Page::HistoryRecords: {
            HistoryRecordWgt page;
            page.setDeviceJson(json);
            page.show();
            if (!page.saveButton()->isEnabled())
                return {QStringLiteral("save button disabled")};
            page.saveButton()->click();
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
            form->saveButton()->click();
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

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists("/dev/full"));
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

    void fullDisk_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("success"); // empty: the page reports no success
        if (serial()) {
            QTest::newRow("SCode records") << int(Page::ScodeRecords) << dictText("导出失败") << QString();
            QTest::newRow("history records") << int(Page::HistoryRecords) << dictText("导出失败") << QString();
        } else {
            QTest::newRow("data log") << int(Page::DataLog) << dictText("文件写入失败") << dictText("文件写入成功");
            QTest::newRow("alarm history") << int(Page::AlarmHistory) << dictText("文件写入失败")
                                           << dictText("文件写入成功");
        }
    }
    void fullDisk()
    {
        QFETCH(int, page);
        QFETCH(QString, failure);
        QFETCH(QString, success);
        QVERIFY(!failure.isEmpty());
        QCOMPARE(saveThrough(Page(page), QStringLiteral("/dev/full")), QStringList{failure});

        // The same export into a file that takes it.
        const QString path = m_dir.filePath(QStringLiteral("export-%1").arg(page));
        QCOMPARE(saveThrough(Page(page), path), success.isEmpty() ? QStringList() : QStringList{success});
        QVERIFY(QFile(path).size() > 0);
    }
};

QTEST_MAIN(TestRecordExports)
#include "tst_recordexports.moc"
