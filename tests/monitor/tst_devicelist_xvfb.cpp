// The device list on a real X display, in the program's style: rows in all
// four states, the selected device, a row under the mouse and two alarm
// badges, as the display shows them; and the information page of a card
// device. Set UPS_SCREENSHOT_DIR to keep the pictures ("devicelist.png",
// "deviceinfo.png"). Needs DISPLAY (./test.sh starts Xvfb);
// skipped without one.

#include "devicelistsupport.h"
#include "model/devicelistrole.h"
#include "app/appcontext.h"
#include "monitor/surveilancebaseinfowgt.h"
#include "monitor/surveillancelistwgt.h"

#include <QCursor>
#include <QFile>
#include <QHoverEvent>
#include <QJsonObject>
#include <QLineEdit>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

class TestDeviceListXvfb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_scratch;

    QString screenshotPath(const QString& name) const
    {
        return qEnvironmentVariable("UPS_SCREENSHOT_DIR", m_scratch.path()) + "/" + name;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        initProgramResources();
        QVERIFY(installLanguageFile(0));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
        const QByteArray sheet = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!sheet.isEmpty());
        qApp->setStyleSheet(QString::fromUtf8(sheet));
    }

    void rowsAsTheDisplayShowsThem()
    {
        SurveillanceListWgt list;
        // Away from the corner where other windows of the display open.
        list.setGeometry(1200, 600, 300, 330);
        struct Row {
            EXmlParser::DeviceBaseInfo info;
            QString state;
            int alarms;
        };
        const QList<Row> rows{
            {serialRecord("ZND(60-1200kVA)_05002", "COM3", "机房A"), "CONN", 3},
            {serialRecord("KV31(10-20kVA)_01002", "COM3"), "UNCONN", 0},
            {serialRecord("KV11(1-3kVA)_03001", "COM4"), "CREATE", 0},
            {cardRecord("SNMP(Auto)_192.168.1.20", "192.168.1.20"), "TIMEOUT", 0},
            {serialRecord("KVX(10-40kVA)_02003", "COM4", "配电室UPS"), "CONN", 12},
        };
        for (const Row& r : rows) {
            QListWidgetItem* item = list.addDeviceItem(r.info);
            QVERIFY(item);
            item->setData(DeviceListRole::ConnState, r.state);
            QStringList alarms;
            for (int i = 0; i < r.alarms; ++i)
                alarms << QStringLiteral("告警%1").arg(i + 1);
            if (!alarms.isEmpty())
                item->setData(DeviceListRole::Alarms, alarms);
        }
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setCurrentRow(0);
        pressRow(&list, list.item(0), Qt::LeftButton); // the first device is the selected one

        // The mouse rests on the third row (the display's pointer too, so
        // that its own motion agrees).
        const QRect hovered = list.visualItemRect(list.item(2));
        QCursor::setPos(list.viewport()->mapToGlobal(hovered.center()));
        QHoverEvent move(QEvent::HoverMove, hovered.center(), QPoint(-1, -1));
        QApplication::sendEvent(list.viewport(), &move);
        list.viewport()->update();

        const QPoint origin = list.viewport()->mapTo(&list, QPoint(0, 0));
        QImage shot;
        auto grabbed = [&] {
            shot = list.windowHandle()->screen()->grabWindow(list.winId()).toImage();
            return shot.pixelColor(origin + hovered.topLeft() + QPoint(6, 25)) == QColor(201, 222, 245);
        };
        QTRY_VERIFY_WITH_TIMEOUT(grabbed(), 5000);
        const QRect first = list.visualItemRect(list.item(0));
        QCOMPARE(shot.pixelColor(origin + first.topLeft() + QPoint(6, 25)), QColor(65, 138, 255));
        // The rows in between are not filled.
        const QRect second = list.visualItemRect(list.item(1));
        QVERIFY(shot.pixelColor(origin + second.topLeft() + QPoint(6, 25)) != QColor(201, 222, 245));
        // The badge's ring beside the first row.
        QCOMPARE(shot.pixelColor(origin + QPoint(first.right() - 78 + 10, first.top() + 15 + 1)),
                 QColor(222, 120, 32));
        QVERIFY(shot.save(screenshotPath("devicelist.png")));
    }

    void cardDeviceInformation()
    {
        SurveillanceListWgt list;
        const QString name = QStringLiteral("SNMP(Auto)_192.168.1.20");
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.baseInfo.snmpProtocol = QStringLiteral("VYKV31D");
        profile.baseInfo.serialNumber = QStringLiteral("KVX31/11(6-20kVA)");
        AppContext::instance().setDeviceProfile(name, profile);
        QListWidgetItem* item = list.addDeviceItem(cardRecord(name, "192.168.1.20", "机房A"));
        QVERIFY(item);
        AppContext::instance().setCurrentItem(item);

        SurveilanceBaseInfoWgt page;
        page.setDeviceJson(QJsonObject{{"DeviceName", name}});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QLineEdit* serial = page.field(SurveilanceBaseInfoWgt::RowSerialNumber);
        QVERIFY(serial->isVisible());
        QVERIFY(!page.field(SurveilanceBaseInfoWgt::RowComPort)->isVisible());
        // Every visible field lies inside the page.
        for (int row = 0; row < SurveilanceBaseInfoWgt::RowCount; ++row) {
            QLineEdit* field = page.field(SurveilanceBaseInfoWgt::Row(row));
            if (field->isVisible())
                QVERIFY(page.rect().contains(QRect(field->mapTo(&page, QPoint(0, 0)), field->size())));
        }
        const QImage shot = page.windowHandle()->screen()->grabWindow(page.winId()).toImage();
        QCOMPARE(shot.size(), QSize(480, 270));
        QVERIFY(shot.save(screenshotPath("deviceinfo.png")));
        AppContext::instance().clearCurrentItem();
        AppContext::instance().removeDevice(name);
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestDeviceListXvfb)
#include "tst_devicelist_xvfb.moc"
