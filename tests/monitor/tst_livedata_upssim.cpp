// The live data page against the UPS simulator on a pseudo-terminal: a
// device described by the sample descriptions is connected through the
// device list, polled, decoded, and its values reach the table and the
// curve. Then a single-phase device is deleted as the only device.

#include "app/appcontext.h"
#include "model/devicelistrole.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/visualdatainfowgt.h"

#include "monitorsupport.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

const QString& kKv31 = TwoModelLine::kKv31;
const QString& kKv11 = TwoModelLine::kKv11;

} // namespace

class TestLiveDataUpsSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TwoModelLine m_line;
    std::unique_ptr<SurveilanceInfoMgr> m_devices;
    std::unique_ptr<VisualDataInfoWgt> m_page;
    std::unique_ptr<DeviceActions> m_actions;

    // A device of the model's sample description, listed and selected.
    QListWidgetItem* addDevice(const QString& name, const QString& address)
    {
        AppContext& context = AppContext::instance();
        DeviceProfile profile;
        if (!context.getDeviceProfile(name.section('_', 0, 0), profile))
            return nullptr;
        context.setDeviceProfile(name, profile);
        context.loadDeviceDescription(name, "DeviceDataInfo");
        DeviceBaseInfo info;
        info.Name = name;
        info.protocol = "RTU";
        info.comPort = "COM7";
        info.address = address;
        info.baudRate = "9600";
        return m_devices->addDevice(info);
    }
    // What deleting a device leaves for the page: the device gone from the
    // list and the map, no device selected.
    void removeDevice(QListWidgetItem* item)
    {
        const QString name = item->data(DeviceListRole::DeviceName).toString();
        m_devices->disconnectDevice(item);
        AppContext::instance().clearCurrentItem();
        delete item;
        AppContext::instance().removeDevice(name);
    }
    int samples() const { return curveSamples(m_page->curve()); }
    double lastSample() const { return lastCurveSample(m_page->curve()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_line.start(m_dir.path()));
        m_actions = std::make_unique<DeviceActions>(this);

        m_devices = std::make_unique<SurveilanceInfoMgr>();
        m_page = std::make_unique<VisualDataInfoWgt>();
    }

    void cleanupTestCase()
    {
        m_page.reset();
        m_devices.reset();
        m_line.stop();
    }

    void liveValuesAndAMovingCurve()
    {
        QListWidgetItem* item = addDevice(kKv31, "1");
        QVERIFY(item);
        QCOMPARE(m_line.ups().command("slave 1 set 1 2301"), QStringLiteral("ok"));
        m_page->showDataPage(kKv31, 0);
        QCOMPARE(m_page->tableTitleBtn()->text(), QStringLiteral("Bypass Data"));
        QVERIFY(m_devices->connectDevice(item));

        QTRY_COMPARE_WITH_TIMEOUT(cellText(m_page->table(), 0, 1), QStringLiteral("230.1"), 10000);
        QCOMPARE(lastSample(), double(230.1f)); // the curve takes the text as a float
        const int first = samples();
        const double firstEnd = m_page->curve()->plot()->xAxis->range().upper;

        QCOMPARE(m_line.ups().command("slave 1 set 1 2315"), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(cellText(m_page->table(), 0, 1), QStringLiteral("231.5"), 10000);
        QCOMPARE(lastSample(), 231.5);
        QVERIFY(samples() > first);
        QVERIFY(m_page->curve()->plot()->xAxis->range().upper > firstEnd);

        // The page was built before the first data: three value columns.
        // The simulator's KV31 reports phase code 2, which the next build
        // follows: one value column on the bypass page, three on the mains page.
        QCOMPARE(m_page->table()->columnCount(), 4);
        m_page->showDataPage(kKv31, 0);
        QCOMPARE(m_page->table()->columnCount(), 2);
        QCOMPARE(cellText(m_page->table(), 0, 1), QStringLiteral("231.5"));
        m_page->resetCurve(true);
        m_page->showDataPage(kKv31, 1);
        QCOMPARE(m_page->table()->columnCount(), 4);
        QVERIFY(!m_page->table()->horizontalHeader()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!cellText(m_page->table(), 0, 3).isEmpty(), 5000);

        removeDevice(item);
    }

    void deletingTheOnlyDevice()
    {
        QListWidgetItem* item = addDevice(kKv11, "2");
        QVERIFY(item);
        m_page->showDataPage(kKv11, 0);
        QVERIFY(m_devices->connectDevice(item));
        QTRY_VERIFY_WITH_TIMEOUT(!cellText(m_page->table(), 0, 1).isEmpty(), 10000);
        QCOMPARE(m_page->table()->columnCount(), 2); // phase code 3
        const int rows = m_page->table()->rowCount();
        QVERIFY(rows > 0);

        removeDevice(item);
        m_actions->deleteDevice->trigger();
        for (int row = 0; row < rows; ++row)
            QCOMPARE(cellText(m_page->table(), row, 1), QString());
        QCOMPARE(samples(), 1); // restarted: only the far-off start point
        QVERIFY(m_page->curve()->firstSample());
    }
};

QTEST_MAIN(TestLiveDataUpsSim)
#include "tst_livedata_upssim.moc"
