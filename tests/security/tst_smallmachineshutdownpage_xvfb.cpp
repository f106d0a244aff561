// The PC-shutdown options page on a real X display in the program's style:
// the focus handling of its three edits (emptied on focus-in, the old text
// back on focus-out when left empty or not acceptable, read-only edits
// included), and in both languages every text of its rows fits its cell.
// Set UPS_SCREENSHOT_DIR to keep the pictures ("shutdownoptions-0.png",
// "shutdownoptions-1.png"). Needs DISPLAY; skipped without one.

#include "app/settingsfiles.h"
#include "security/smallmachinesysshutdownsettingwgt.h"

#include "pagesupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using Page = SmallMachineSysShutdownSettingWgt;

class TestShutdownPageXvfb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString screenshotPath(const QString& name) const
    {
        return qEnvironmentVariable("UPS_SCREENSHOT_DIR", m_dir.path()) + "/" + name;
    }
    void freshFile(const QMap<QString, QString>& keys)
    {
        QFile::remove(m_dir.filePath("smallMachine.ini"));
        initSmallMachineIni(m_dir.path());
        writeIniGroup(m_dir.filePath("smallMachine.ini"), "SMALLM", keys);
    }
    static void focus(QWidget* widget)
    {
        widget->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(useProgramFont());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
        const QByteArray sheet = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!sheet.isEmpty());
        qApp->setStyleSheet(QString::fromUtf8(sheet));
    }

    void focusOutRestores()
    {
        QVERIFY(installLanguageFile(0));
        freshFile({{"TIMEA", "12"}, {"TIMEB", "30"}, {"CMBOXA", "1"}, {"TIMED", "40"}});
        Page page;
        page.setGeometry(100, 100, 700, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // No window manager on the display: the test makes the page active.
        QApplication::setActiveWindow(&page);
        QTRY_COMPARE(QApplication::activeWindow(), &page);
        QLineEdit* a = page.timeAEdit();
        QLineEdit* b = page.timeBEdit();
        QLineEdit* d = page.timeDEdit();

        // Left empty: the old text comes back.
        focus(a);
        QCOMPARE(a->text(), QString());
        focus(b);
        QCOMPARE(a->text(), QString("12"));
        // Typed a text the range refuses (3 s): the old text comes back.
        QCOMPARE(b->text(), QString());
        QTest::keyClicks(b, "3");
        QCOMPARE(b->text(), QString("3"));
        focus(a);
        QCOMPARE(b->text(), QString("30"));
        // Typed an acceptable text: it stays.
        QTest::keyClicks(a, "31999");
        focus(b);
        QCOMPARE(a->text(), QString("31999"));
        // A read-only edit is emptied too and gets its text back.
        focus(d);
        QCOMPARE(d->text(), QString());
        QTest::keyClicks(d, "77");
        QCOMPARE(d->text(), QString());
        focus(a);
        QCOMPARE(d->text(), QString("40"));
    }

    void textsFitInBothLanguages_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void textsFitInBothLanguages()
    {
        QFETCH(int, language);
        QVERIFY(installLanguageFile(language));
        freshFile({{"EN", "1"}, {"READEN", "1"}, {"PATH", "/opt/backup/bin/save-state.sh"},
                   {"DIRPATH", "/opt/backup/bin"}, {"CMBOXA", "1"}, {"TIMEA", "3"}, {"TIMEB", "20"}});
        Page page;
        page.setGeometry(100, 100, 700, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::qWait(100);
        QTableWidget* table = page.table();
        for (int row = 0; row < table->rowCount(); ++row) {
            const int span = table->columnSpan(row, 0);
            int width = 0;
            for (int c = 0; c < span; ++c)
                width += table->columnWidth(c);
            QString text;
            QFont font = table->font();
            if (auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 0))) {
                text = box->text();
                font = box->font();
                width -= 24; // the box's indicator and spacing
            } else if (QTableWidgetItem* item = table->item(row, 0)) {
                text = item->text();
            }
            QVERIFY2(textFits(text, font, width - 8), qPrintable(QString("row %1: %2").arg(row).arg(text)));
            if (auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, 2)))
                QVERIFY2(textFits(button->text(), button->font(), button->width() - 8), qPrintable(button->text()));
        }
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(shot = page.windowHandle()->screen()->grabWindow(page.winId()).toImage()).isNull(), 5000);
        QVERIFY(shot.save(screenshotPath(QString("shutdownoptions-%1.png").arg(language))));
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestShutdownPageXvfb)
#include "tst_smallmachineshutdownpage_xvfb.moc"
