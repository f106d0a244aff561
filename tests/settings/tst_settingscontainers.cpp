// The two settings containers offscreen, once per edition (UPS_TEST_EDITION
// 1, 2, or 0 for an edition value the program does not know): which
// sub-pages page 16 shows for a device, at which sizes, the reset of the UPS
// sub-pages after every fill and the lock values that enable them, and
// page 17's tray option in a temporary qt_config.ini.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "security/smallmachinesysshutdownsettingwgt.h"
#include "security/softwarepwdsettingwgt.h"
#include "security/systembackupsettingwgt.h"
#include "security/upspasswordsettingwgt.h"
#include "security/upssetunlockwgt.h"
#include "settings/settingscontainerrules.h"
#include "settings/syspwdsettingwgt.h"
#include "settings/syssoftwaresettingwgt.h"

#include "filesizelimit.h"
#include "pagesupport.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace SettingsContainerRules;

namespace {

// The edition of this run: UPS_TEST_EDITION as set (0 included), 1 unset.
int runEdition()
{
    return qEnvironmentVariableIsSet("UPS_TEST_EDITION") ? qEnvironmentVariableIntValue("UPS_TEST_EDITION") : 1;
}

const QString kKv31 = "KV31(10-20kVA)_COM7_1";
const QString kZnd = "ZND(60-1200kVA)_COM7_2";

QString kindOf(QWidget* w)
{
    if (qobject_cast<SoftwarePwdSettingWgt*>(w))
        return "pwd";
    if (qobject_cast<UpsSetUnlockWgt*>(w))
        return "unlock";
    if (qobject_cast<UpsPasswordSettingWgt*>(w))
        return "upspwd";
    if (qobject_cast<SystemBackUpSettingWgt*>(w))
        return "backup";
    if (qobject_cast<SmallMachineSysShutdownSettingWgt*>(w))
        return "shutdown";
    return "?";
}

// "kind W" of every sub-page in list order, with "xH" when its item is
// not as tall as the sub-page needs to show its shown rows whole.
QStringList shownSubPages(const QListWidget* list)
{
    QStringList shown;
    if (!list)
        return shown;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QWidget* page = list->itemWidget(item);
        QString text = QString("%1 %2").arg(kindOf(page)).arg(item->sizeHint().width());
        int needed = 0;
        for (QDockWidget* dock : page->findChildren<QDockWidget*>())
            needed = qMax(needed, qMax(dock->minimumHeight(), dock->minimumSizeHint().height()));
        for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
            int rows = 0;
            for (int r = 0; r < table->rowCount(); ++r)
                rows += table->isRowHidden(r) ? 0 : table->verticalHeader()->defaultSectionSize();
            if (table->minimumHeight() < rows)
                text += " (rows cut)";
        }
        if (item->sizeHint().height() != needed)
            text += QString("x%1 of %2").arg(item->sizeHint().height()).arg(needed);
        shown << text;
    }
    return shown;
}

QStringList fieldTexts(QWidget* page)
{
    QStringList texts;
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
        if (e->echoMode() == QLineEdit::Password)
            texts << e->text();
    }
    return texts;
}

} // namespace

class TestSettingsContainers : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QListWidgetItem m_item;

    void select(const QString& device)
    {
        m_item.setData(200, device);
        m_item.setData(205, "CONN");
        AppContext::instance().setCurrentItem(&m_item);
    }
    static void fill(SysPwdSettingWgt& page) { page.setDeviceJson({{"DeviceName", "ignored"}}); }
    static void typeEverywhere(QWidget* page)
    {
        for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
            if (e->echoMode() == QLineEdit::Password)
                e->setText("1a2b");
        }
    }
    static void emitLock(const QString& device, quint16 value)
    {
        emit AppContext::instance().messageBus()->sigUpsUnclockParser(device, value);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), runEdition());
        QCOMPARE(getConnProtocol(), runEdition());
        QVERIFY(installLanguageFile(0));
    }
    void cleanup() { AppContext::instance().clearCurrentItem(); }

    // The rules for every edition, whatever this run's edition is.
    void otherSettingsRules_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSize>("pageSize");
        const QSize serial(650, 520);
        QTest::newRow("KV31") << 1 << kKv31 << 5 << serial;
        QTest::newRow("KVC11") << 1 << "KVC11/KPC11(1-3kVA)_COM1_1" << 5 << serial;
        QTest::newRow("KV11 big") << 1 << "KV11(6-20kVA)_COM1_1" << 5 << serial;
        QTest::newRow("KV11 small") << 1 << "KV11(1-3kVA)_COM1_1" << 5 << serial;
        QTest::newRow("ZND") << 1 << kZnd << 4 << serial;
        QTest::newRow("capital K") << 1 << "KV11(6-20KVA)_COM1_1" << 4 << serial;
        QTest::newRow("lower-case k") << 1 << "kV31(10-20kVA)_COM1_1" << 4 << serial;
        QTest::newRow("no _") << 1 << "KV31(10-20kVA)" << 5 << serial;
        QTest::newRow("no _ other") << 1 << "KV31(10-20kVA)x" << 4 << serial;
        QTest::newRow("card") << 2 << "SNMP(MOD)_192.168.1.5" << 2 << QSize(650, 322);
        QTest::newRow("card KV31 name") << 2 << kKv31 << 2 << QSize(650, 322);
        QTest::newRow("edition 0") << 0 << kKv31 << 0 << QSize();
        QTest::newRow("edition 3") << 3 << kKv31 << 0 << QSize();
    }
    void otherSettingsRules()
    {
        QFETCH(int, edition);
        QFETCH(QString, device);
        QFETCH(int, pages);
        QFETCH(QSize, pageSize);
        const OtherSettingsLayout layout = otherSettingsLayout(edition, device);
        QCOMPARE(layout.subPages.size(), pages);
        QCOMPARE(layout.pageSize, pageSize);
        QList<int> heights;
        for (const SubPageSlot& slot : layout.subPages) {
            QCOMPARE(slot.sizeHint.width(), 600);
            heights << slot.sizeHint.height();
        }
        const QList<int> serial = {142, 81, 112, 112, 352};
        if (edition == 1)
            QCOMPARE(heights, serial.mid(0, pages));
        if (edition == 2)
            QCOMPARE(heights, (QList<int>{212, 80}));
        if (pages == 5)
            QCOMPARE(layout.subPages.last().page, SubPage::PcShutdown);
    }

    void otherSettingsPage_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QSize>("size");
        // Each item as tall as its sub-page needs.
        const QStringList four = {"pwd 600", "unlock 600", "upspwd 600", "backup 600"};
        const QStringList five = four + QStringList{"shutdown 600"};
        const QStringList card = {"pwd 600", "backup 600"};
        const QStringList names = {kKv31, kZnd, "KV31(10-20KVA)_COM7_3", "kV31(10-20kVA)_COM7_4", "KV31(10-20kVA)"};
        for (const QString& name : names) {
            const bool small = name == kKv31 || name == "KV31(10-20kVA)";
            switch (runEdition()) {
            case 1:
                QTest::newRow(qPrintable(name)) << name << (small ? five : four) << QSize(650, 520);
                break;
            case 2:
                QTest::newRow(qPrintable(name)) << name << card << QSize(650, 322);
                break;
            default:
                QTest::newRow(qPrintable(name)) << name << QStringList() << QSize(650, 520);
            }
        }
    }
    void otherSettingsPage()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, shown);
        QFETCH(QSize, size);
        SysPwdSettingWgt page;
        QCOMPARE(page.size(), QSize(650, 520));
        QVERIFY(!page.subPageList());
        select(device);
        fill(page);
        QCOMPARE(page.deviceName(), device);
        QCOMPARE(shownSubPages(page.subPageList()), shown);
        QCOMPARE(page.size(), size);
        QCOMPARE(page.minimumSize(), size);
        QCOMPARE(page.maximumSize(), size);
        if (shown.isEmpty())
            return;
        QListWidget* list = page.subPageList();
        QCOMPARE(list->spacing(), 10);
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->movement(), QListView::Static);
        QCOMPARE(list->resizeMode(), QListView::Adjust);
        // The backup sub-page: its two check boxes always, the data rows
        // only in the serial edition.
        SystemBackUpSettingWgt* backup = page.backupWgt();
        QVERIFY(backup);
        QCOMPARE(backup->job(), page.fieldDataJob());
        QCOMPARE(backup->table()->isRowHidden(0), runEdition() == 2);
        QCOMPARE(backup->table()->isRowHidden(1), runEdition() == 2);
        QVERIFY(!backup->table()->isRowHidden(2));
        // No blank where hidden rows were: the box is no taller than the
        // title and the rows it shows.
        QDockWidget* box = backup->findChild<QDockWidget*>("CommandContorl");
        const int rows = (runEdition() == 2 ? 1 : 3) * backup->table()->verticalHeader()->defaultSectionSize();
        QCOMPARE(list->item(list->count() - (runEdition() == 1 && list->count() == 5 ? 2 : 1))->sizeHint().height(),
                 box->minimumSizeHint().height());
        QVERIFY(box->minimumSizeHint().height() <= rows + 2 * backup->table()->frameWidth() + 40);
        QCOMPARE(backup->autoStartBox()->text(), dictText("自启"));
        QCOMPARE(backup->reconnectBox()->text(), dictText("自连"));
    }

    // Every fill: UPS buttons disabled, inputs empty; only a lock value of
    // the page's own device enables both.
    void fillResetsAndLockValuesEnable()
    {
        SysPwdSettingWgt page;
        select(kZnd);
        fill(page);
        if (runEdition() != 1) {
            emitLock(kZnd, 0); // no UPS sub-pages: nothing to enable
            QVERIFY(!page.upsUnlockWgt() && !page.upsPwdWgt());
            return;
        }
        QPointer<UpsSetUnlockWgt> firstUnlock = page.upsUnlockWgt();
        QVERIFY(!page.upsUnlockWgt()->execButton()->isEnabled());
        QVERIFY(!page.upsPwdWgt()->execButton()->isEnabled());
        emitLock(kKv31, 123); // another device
        QVERIFY(!page.upsUnlockWgt()->execButton()->isEnabled());
        QVERIFY(!page.upsPwdWgt()->execButton()->isEnabled());
        emitLock(kZnd, 0);
        QVERIFY(page.upsUnlockWgt()->execButton()->isEnabled());
        QVERIFY(page.upsPwdWgt()->execButton()->isEnabled());

        // Typed into every field, then filled again: fresh, empty sub-pages
        // with disabled buttons.
        typeEverywhere(&page);
        QVERIFY(fieldTexts(&page).contains("1a2b"));
        fill(page);
        QVERIFY(firstUnlock.isNull());
        QVERIFY(!fieldTexts(&page).isEmpty());
        for (const QString& t : fieldTexts(&page))
            QCOMPARE(t, QString());
        QVERIFY(!page.upsUnlockWgt()->execButton()->isEnabled());
        QVERIFY(!page.upsPwdWgt()->execButton()->isEnabled());

        // Another device selected and the page filled for it: the former
        // device's lock values no longer count.
        select(kKv31);
        fill(page);
        emitLock(kZnd, 5);
        QVERIFY(!page.upsPwdWgt()->execButton()->isEnabled());
        emitLock(kKv31, 5);
        QVERIFY(page.upsPwdWgt()->execButton()->isEnabled());
        QVERIFY(page.upsUnlockWgt()->execButton()->isEnabled());
    }

    // Without a selected device the page keeps what it shows.
    void noSelectionKeepsThePage()
    {
        SysPwdSettingWgt page;
        fill(page);
        QVERIFY(!page.subPageList());
        if (runEdition() != 1 && runEdition() != 2)
            return;
        select(kZnd);
        fill(page);
        QPointer<QListWidget> list = page.subPageList();
        AppContext::instance().clearCurrentItem();
        fill(page);
        QCOMPARE(page.subPageList(), list.data());
        QCOMPARE(page.deviceName(), kZnd);
    }

    // Page 17: the tray option as stored; only "设置" stores it.
    void softwareSettingsPage()
    {
        const QString ini = m_dir.filePath("qt_config.ini");
        QVERIFY(setSystemTrayEn("1"));
        SysSoftwareSettingWgt page;
        QCOMPARE(page.size(), QSize(650, 400));
        QCOMPARE(shownSubPages(page.subPageList()), QStringList({"? 600", "pwd 600"}));
        QCOMPARE(page.subPageList()->item(0)->sizeHint().height(), 100);
        QVERIFY(page.trayBox()->isChecked());
        QCOMPARE(page.trayBox()->text(), dictText("窗口关闭时最小化到托盘"));
        QVERIFY(!page.trayBox()->text().isEmpty());
        QCOMPARE(page.setButton()->text(), QString("设置"));
        auto* dock = page.trayPanel()->findChild<QDockWidget*>("CommandContorl");
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), dictText("主窗口"));

        // Unticked and "设置": stored.
        page.trayBox()->setChecked(false);
        QCOMPARE(IniFileSettings(ini)->value("user_Info/SYSTEMTRAYEN").toString(), QString("1"));
        page.setButton()->click();
        QCOMPARE(IniFileSettings(ini)->value("user_Info/SYSTEMTRAYEN").toString(), QString("0"));

        // Ticked and closed without "设置": nothing stored; shown again
        // with the stored option and empty password fields.
        page.trayBox()->setChecked(true);
        typeEverywhere(&page);
        page.show();
        page.hide();
        page.show();
        QVERIFY(!page.trayBox()->isChecked());
        QCOMPARE(IniFileSettings(ini)->value("user_Info/SYSTEMTRAYEN").toString(), QString("0"));
        for (const QString& t : fieldTexts(&page))
            QCOMPARE(t, QString());
        page.setDeviceJson({});
        QVERIFY(!page.trayBox()->isChecked());

        // Without qt_config.ini, or with a write that fails, nothing is
        // stored and the user is told which file and why.
        PromptRecorder prompts;
        QVERIFY(QFile::rename(ini, ini + ".away"));
        page.trayBox()->setChecked(true);
        page.setButton()->click();
        QVERIFY(!QFile::exists(ini));
        QVERIFY(QFile::rename(ini + ".away", ini));
        {
            const FileSizeLimit limit(4);
            page.setButton()->click();
        }
        QCOMPARE(IniFileSettings(ini)->value("user_Info/SYSTEMTRAYEN").toString(), QString("0"));
        QCOMPARE(prompts.texts(), QStringList({QString("设置未能保存：\n“%1”：文件不存在").arg(ini),
                                               QString("设置未能保存：\n“%1”：文件过大").arg(ini)}));
        page.hide();
    }
};

QTEST_MAIN(TestSettingsContainers)
#include "tst_settingscontainers.moc"
