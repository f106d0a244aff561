// The two settings containers on a real X display with the program's font
// and style sheet, in Chinese and English, once per edition: page 16 for a
// small model (five sub-pages, scrolled to its end as well) and page 17.
// Every text of the backup sub-page and of the tray option shows whole;
// each window is grabbed to "screenshots/" (or UPS_SCREENSHOT_DIR) for a
// look by eye. Both pages also in their page frame: the frame ends with the
// page, every box shows whole, and page 17 and the card edition's page 16
// need no scrolling. Needs DISPLAY; skipped without one.

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "frame/framelesswgt.h"
#include "security/systembackupsettingwgt.h"
#include "settings/syspwdsettingwgt.h"
#include "settings/syssoftwaresettingwgt.h"

#include "grabsupport.h"
#include "pagesupport.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void verifyFits(QAbstractButton* button, const QString& what)
{
    // A check box needs room for its indicator as well.
    const int room = button->width() - (qobject_cast<QCheckBox*>(button) ? 24 : 6);
    QVERIFY2(textFits(button->text(), button->font(), room), qPrintable(what + ": " + button->text()));
}

} // namespace

class TestSettingsContainersXvfb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QListWidgetItem m_item;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        initProgramResources();
        useSettingsFolder(m_dir.path(), testEdition());
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
        const QByteArray qss = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!qss.isEmpty());
        qApp->setStyleSheet(QString::fromLatin1(qss));
        m_item.setData(200, testEdition() == 1 ? "KV31(10-20kVA)_07001" : "SNMP(MOD)_127.0.0.9");
        m_item.setData(205, "CONN");
        AppContext::instance().setCurrentItem(&m_item);
    }
    void cleanupTestCase() { AppContext::instance().clearCurrentItem(); }

    void pages_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void pages()
    {
        QFETCH(int, language);
        loadTextDictionary(language);
        const QString suffix = QString(testEdition() == 1 ? "-serial" : "-card") + (language == 0 ? "-zh" : "-en");

        SysPwdSettingWgt other;
        other.setDeviceJson({});
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        grabFromDisplay(&other, "othersettings" + suffix);
        QListWidget* list = other.subPageList();
        QVERIFY(list);
        QCOMPARE(list->horizontalScrollBar()->isVisible(), false);
        if (list->verticalScrollBar()->isVisible()) {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            grabFromDisplay(&other, "othersettings-end" + suffix);
        }
        SystemBackUpSettingWgt* backup = other.backupWgt();
        list->scrollToItem(list->item(list->count() - (testEdition() == 1 ? 2 : 1)));
        QTest::qWait(50);
        QTableWidget* table = backup->table();
        for (int row = 0; row < 2; ++row) {
            if (table->isRowHidden(row))
                continue;
            const QTableWidgetItem* item = table->item(row, 0);
            QVERIFY(textFits(item->text(), table->font(), table->visualItemRect(item).width() - 6));
            verifyFits(qobject_cast<QPushButton*>(table->cellWidget(row, 1)), "backup");
        }
        verifyFits(backup->autoStartBox(), "backup");
        verifyFits(backup->reconnectBox(), "backup");
        other.hide();

        SysSoftwareSettingWgt software;
        software.show();
        QVERIFY(QTest::qWaitForWindowExposed(&software));
        grabFromDisplay(&software, "softwaresettings" + suffix);
        verifyFits(software.trayBox(), "tray");
        verifyFits(software.setButton(), "tray");
        QCOMPARE(software.subPageList()->horizontalScrollBar()->isVisible(), false);
        loadTextDictionary(0);
    }

    // Both pages in the page frame as the page factory makes it: the frame
    // ends with the page (they have no OK and Cancel), every box of the
    // page shows whole and the card edition's page 16 holds its two
    // sub-pages without scrolling, as page 17 does.
    void pagesInTheirFrames_data() { pages_data(); }
    void pagesInTheirFrames()
    {
        QFETCH(int, language);
        loadTextDictionary(language);
        const QString suffix = QString(testEdition() == 1 ? "-serial" : "-card") + (language == 0 ? "-zh" : "-en");
        for (int kind : {16, 17}) {
            CFramelessWgt frame(nullptr);
            frame.setMaxSize(650, 610);
            IContentWgt* page = kind == 16 ? static_cast<IContentWgt*>(new SysPwdSettingWgt(nullptr))
                                           : static_cast<IContentWgt*>(new SysSoftwareSettingWgt(nullptr));
            page->setObjectName("m_sysPwdSettingWgt");
            frame.setContentWgt(page);
            frame.setDeviceJson({});
            frame.showWgt();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            grabFromDisplay(&frame, QString("frame%1").arg(kind) + suffix);
            const QString what = QString("page %1").arg(kind);

            // Below the page only the frame's shadow margin (5 where it draws one).
            const int margin = frame.drawsShadow() ? 5 : 0;
            QCOMPARE(page->mapTo(&frame, QPoint(0, page->height())).y() + margin, frame.height());
            QCOMPARE(page->size(), kind == 17 ? QSize(650, 400) : testEdition() == 2 ? QSize(650, 322) : QSize(650, 520));

            QListWidget* list = page->findChild<QListWidget*>();
            QVERIFY(list);
            QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
            if (kind == 17 || testEdition() == 2)
                QVERIFY2(list->verticalScrollBar()->maximum() == 0, qPrintable(what + " scrolls"));
            for (int i = 0; i < list->count(); ++i) {
                QWidget* subPage = list->itemWidget(list->item(i));
                const QRect slot = list->visualItemRect(list->item(i));
                // Each box inside its slot, its lower border included.
                for (QDockWidget* box : subPage->findChildren<QDockWidget*>()) {
                    const QRect inSlot(box->mapTo(subPage, QPoint(0, 0)), box->size());
                    QVERIFY2(QRect(QPoint(0, 0), slot.size()).contains(inSlot), qPrintable(what + ": " + box->windowTitle()));
                }
                // Every shown row whole, without a scroll bar of the box.
                for (QTableWidget* table : subPage->findChildren<QTableWidget*>()) {
                    int rows = 0;
                    for (int r = 0; r < table->rowCount(); ++r)
                        rows += table->isRowHidden(r) ? 0 : table->rowHeight(r);
                    QVERIFY2(rows <= table->viewport()->height(), qPrintable(what));
                    QCOMPARE(table->verticalScrollBar()->maximum(), 0);
                }
            }
        }
        loadTextDictionary(0);
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestSettingsContainersXvfb)
#include "tst_settingscontainers_xvfb.moc"
