// The overview workspace end to end against the UPS simulator on a
// pseudo-terminal: devices created from the bus as the creation page
// creates them, connected with the device list's connect action, their live
// data in the live page and a curve that moves; then each is deleted as the
// only device through the device list's delete action. On an X display
// (./test.sh starts Xvfb) the workspace is also grabbed from the screen with
// the live page shown; set UPS_SCREENSHOT_DIR to keep "overview-live.png".

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "flowchart/flowchartviewwgt.h"
#include "flowchart/graphicsviewmgr.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"
#include "monitor/visualdatainfowgt.h"

#include "devicelistsupport.h"
#include "monitorsupport.h"

#include <QScreen>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

const QString& kKv31 = TwoModelLine::kKv31;
const QString& kKv11 = TwoModelLine::kKv11;
const char* const kBypassAction = "{52BEC7AA-FC5A-4EAC-AD45-BAB43536F24B}";
const char* const kMainsAction = "{52BEC7AA-FC5A-4EAC-AD45-BAB34578F24C}";

bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

class TestOverviewUpsSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TwoModelLine m_line;
    std::unique_ptr<ProgramMenus> m_menus;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<OverViewWgt> m_overview;

    QString screenshotPath(const QString& name) const
    {
        return qEnvironmentVariable("UPS_SCREENSHOT_DIR", m_dir.path()) + "/" + name;
    }
    SurveilanceInfoMgr* devices() const { return m_overview->surveilanceInfoMgr(); }
    VisualDataInfoWgt* livePage() const { return m_overview->liveDataPage(); }
    QTableWidget* table() const { return livePage()->table(); }
    int samples() const { return curveSamples(livePage()->curve()); }
    double lastSample() const { return lastCurveSample(livePage()->curve()); }

    // What the creation page does: the model's template copied under the
    // key, the record announced, the creation confirmed.
    void createDevice(const QString& name, const QString& address)
    {
        AppContext& context = AppContext::instance();
        DeviceProfile profile;
        QVERIFY(context.getDeviceProfile(name.section('_', 0, 0), profile));
        profile.baseInfo.Name = name;
        context.setDeviceProfile(name, profile);
        DeviceBaseInfo record;
        record.Name = name;
        record.protocol = QStringLiteral("RTU");
        record.comPort = QStringLiteral("COM7");
        record.address = address;
        record.baudRate = QStringLiteral("9600");
        emit context.messageBus()->sigCreateSurveyDevice(record);
        emit context.messageBus()->sigClickCreateDevice();
        QCOMPARE(context.currentDeviceName(), name);
    }
    void connectSelected(const QString& name)
    {
        ProgramMenus::trigger(SurveillanceListWgt::kConnectActionId);
        QListWidgetItem* item = devices()->deviceItem(name);
        QVERIFY(item);
        QCOMPARE(item->data(DeviceListRole::ConnState).toString(), QStringLiteral("CONN"));
    }
    // The texts of a column of the rows shown.
    QStringList column(int c) const
    {
        QStringList texts;
        for (int row = 0; row < table()->rowCount(); ++row)
            texts << cellText(table(), row, c);
        return texts;
    }
    // Deletes the selected device, the only one: the workspace returns to
    // the flow chart, the chosen value columns are emptied, the curve restarts.
    void deleteTheOnlyDevice(const QList<int>& emptied)
    {
        QCOMPARE(devices()->deviceList()->count(), 1);
        const int columns = table()->columnCount();
        ProgramMenus::trigger(SurveillanceListWgt::kDeleteActionId);
        QCOMPARE(devices()->deviceList()->count(), 0);
        QVERIFY(AppContext::instance().currentDeviceName().isEmpty());
        QCOMPARE(m_overview->pageStack()->currentIndex(), 0);
        QVERIFY(m_overview->flowChartPage()->view()->sceneMgr()->items().isEmpty()); // the chart cleared
        QCOMPARE(table()->columnCount(), columns);
        for (int c : emptied) {
            for (const QString& text : column(c))
                QCOMPARE(text, QString());
        }
        QCOMPARE(samples(), 1); // restarted: only the far-off start point
        QVERIFY(livePage()->curve()->firstSample());
        QVERIFY(m_prompts->prompts().isEmpty());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_line.start(m_dir.path()));
        if (onDisplay()) {
            // As the program dresses itself.
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
            const QByteArray sheet = readWholeFile(programConfigDir() + "/QSS/stylesheet.qss");
            QVERIFY(!sheet.isEmpty());
            qApp->setStyleSheet(QString::fromUtf8(sheet));
        }

        m_menus = std::make_unique<ProgramMenus>();
        m_prompts = std::make_unique<PromptRecorder>();
        m_overview = std::make_unique<OverViewWgt>();
        m_overview->setGeometry(60, 60, 1100, 640);
        m_overview->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_overview.get()));
    }

    void cleanupTestCase()
    {
        m_overview.reset();
        m_prompts.reset();
        m_menus.reset();
        m_line.stop();
    }

    void liveValuesAndAMovingCurve()
    {
        createDevice(kKv31, "1");
        QCOMPARE(m_line.ups().command("slave 1 set 13 2301"), QStringLiteral("ok"));
        connectSelected(kKv31);
        ProgramMenus::trigger(kMainsAction);
        QCOMPARE(m_overview->pageStack()->currentIndex(), 1);
        QCOMPARE(livePage()->tableTitleBtn()->text(), QStringLiteral("Mains Data"));

        QTRY_COMPARE_WITH_TIMEOUT(cellText(table(), 0, 1), QStringLiteral("230.1"), 10000);
        QCOMPARE(lastSample(), double(230.1f)); // the curve takes the text as a float
        const int first = samples();
        const double firstEnd = livePage()->curve()->plot()->xAxis->range().upper;

        // The line follows the device's mains voltage.
        for (const int raw : {2152, 2403, 2262}) {
            QCOMPARE(m_line.ups().command(QStringLiteral("slave 1 set 13 %1").arg(raw)), QStringLiteral("ok"));
            const QString shown = QString::number(raw / 10.0, 'f', 1);
            QTRY_COMPARE_WITH_TIMEOUT(cellText(table(), 0, 1), shown, 10000);
            QCOMPARE(lastSample(), double(shown.toFloat()));
        }
        QVERIFY(samples() >= first + 3);
        QVERIFY(livePage()->curve()->plot()->xAxis->range().upper > firstEnd);
        // The line as the display shows it.
        if (onDisplay()) {
            QImage shot;
            QTRY_VERIFY_WITH_TIMEOUT(
                !(shot = m_overview->windowHandle()->screen()->grabWindow(m_overview->winId()).toImage()).isNull(),
                5000);
            QCOMPARE(shot.size(), m_overview->size());
            QVERIFY(shot.save(screenshotPath("overview-live.png")));
        }

        // Shown again: a new line. The simulator's KV31 reports phase code
        // 2, three value columns on the mains page.
        ProgramMenus::trigger(kMainsAction);
        QCOMPARE(samples(), 2);
        QCOMPARE(table()->columnCount(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!cellText(table(), 0, 3).isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(samples() >= 4, 10000);

        deleteTheOnlyDevice({1, 2, 3});
    }

    void deletingTheOnlySinglePhaseDevice()
    {
        createDevice(kKv11, "2");
        connectSelected(kKv11);
        ProgramMenus::trigger(kBypassAction);
        QTRY_VERIFY_WITH_TIMEOUT(!cellText(table(), 0, 1).isEmpty(), 10000);
        QCOMPARE(table()->columnCount(), 2); // phase code 3: one value column
        QVERIFY(table()->horizontalHeader()->isHidden());
        QVERIFY(!column(1).contains(QStringLiteral("<none>")));
        QVERIFY(samples() >= 2);
        deleteTheOnlyDevice({1});
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestOverviewUpsSim)
#include "tst_overview_upssim.moc"
