// End to end: a "KV31(10-20kVA)" on the UPS simulator (frozen values) is
// polled through its poll scheduler, the serial link and the reply
// decoder; then its field data are saved as the backup page saves them.
// Every value of the workbook is compared with the registers the
// simulator sent, read from its own log.

#include "exportsupport.h"

#include "app/appcontext.h"
#include "app/serialportaccessmanager.h"
#include "decode/modbusdataparser.h"
#include "host/comportmap.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "pagesupport.h"
#include "upssimulator.h"
#include "workbooksupport.h"

#include <QListWidgetItem>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kDevice = QStringLiteral("KV31(10-20kVA)_COM7_1");

} // namespace

class TestFieldDataSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_sim;
    QListWidgetItem m_item;

    static bool linkIdle()
    {
        ModbusASCIIOrRTUConn* link = AppContext::instance().serialConn();
        return link->isIdle();
    }

    // Register -> value of the last read reply the simulator sent for it
    // (requests of one register left out), from its request log.
    QMap<int, quint16> sentRegisters() const
    {
        QMap<int, quint16> values;
        const QList<UpsSimulator::LogLine> lines = m_sim->log();
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const UpsSimulator::LogLine& rx = lines.at(i);
            const int fc = rx.field("fc");
            if (rx.direction != "RX" || !QList<int>({3, 4, 101, 109}).contains(fc) || rx.field("count") < 2)
                continue;
            const UpsSimulator::LogLine& tx = lines.at(i + 1);
            if (tx.direction != "TX" || tx.framing != "RTU")
                continue;
            const QByteArray frame = QByteArray::fromHex(tx.frame.toLatin1());
            if (frame.size() < 5 || quint8(frame.at(1)) != fc)
                continue;
            const QVector<quint16> words = ModbusDataParser::registersOf(frame.mid(3, quint8(frame.at(2))));
            for (int k = 0; k < words.size(); ++k)
                values.insert(rx.field("start") + k, words.at(k));
        }
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(installLanguageFile(0));
        useSettingsFolder(m_dir.path(), 1);
        ComPortMap::setFilePath(m_dir.filePath("comPorts.ini"));
        QDir(m_dir.path()).mkpath("ups");
        m_sim = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_sim->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA),framing=rtu"}));
        QVERIFY(ComPortMap::mapPort(7, m_sim->linkPath()));

        AppContext& ctx = AppContext::instance();
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = kDevice;
        profile.baseInfo.protocol = "RTU";
        profile.baseInfo.comPort = "COM7";
        profile.baseInfo.address = "1";
        profile.baseInfo.baudRate = "9600";
        ctx.setDeviceProfile(kDevice, profile);
        ctx.serialPortMgr()->addDevice(profile.baseInfo);
        m_item.setData(200, kDevice);
        m_item.setData(201, "9600");
        m_item.setData(202, "RTU");
        m_item.setData(203, "COM7");
        m_item.setData(204, "1");
        m_item.setData(205, "CREATE");
        QVERIFY(ctx.serialPortMgr()->openPort(&m_item));
    }
    void cleanupTestCase()
    {
        AppContext::instance().serialPortMgr()->closePort("COM7");
        m_sim->stop();
    }

    void pollThenSave()
    {
        // Two ticks of the device's scheduler: the settings and the main
        // read set, then the data of module 1.
        PeriodAndRealTimeTaskMgr scheduler;
        scheduler.setSerialDevice(ModbusProtocal::ProtocolRtu, "1", "9600", kDevice);
        scheduler.slotVisualDataTimeOut();
        QTRY_VERIFY_WITH_TIMEOUT(linkIdle(), 30000);
        scheduler.setModuleIndex(1);
        scheduler.slotVisualDataTimeOut();
        QTRY_VERIFY_WITH_TIMEOUT(linkIdle(), 30000);
        QTest::qWait(100); // the last reply's log line
        const QMap<int, quint16> sent = sentRegisters();
        for (int reg : {1, 80, 81, 120, 121, 240, 301, 335, 361, 390, 421, 480, 2000, 2072, 2073, 2152})
            QVERIFY2(sent.contains(reg), qPrintable(QString::number(reg)));

        const QString folder = m_dir.filePath("saved");
        QDir().mkpath(folder);
        const ExportResult result = runExport(folder, kDevice);
        QCOMPARE(result.saved, 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        WorkbookDump dump;
        QVERIFY2(dump.load(result.filePath), qPrintable(dump.error()));

        QCOMPARE(dump.sheets(), FieldDataLayout::sheetSourceTexts());
        QCOMPARE(dump.activeSheet(), 0);
        QCOMPARE(dump.maxRow(0), 235);
        QCOMPARE(dump.maxRow(1), 161);
        QCOMPARE(dump.maxRow(2), 146);
        QCOMPARE(dump.text(2, "A146"), QString("480"));
        QCOMPARE(dump.text(0, "E2"), QString("KV31(10-20kVA)"));
        QCOMPARE(dump.text(0, "D2"), QString("Version 1.43_C"));
        QCOMPARE(dump.merged(0), QStringList({"A82:C82"}));

        for (const WorkbookRow& r : workbookRows(30)) {
            QString expected;
            if (r.reg >= 401 && r.reg <= 420)
                expected = "0"; // never read on their own
            else if (r.reg >= 130 && r.reg <= 240)
                expected = "0"; // this model keeps the first nine unit registers only
            else if (r.reg == 52 || r.reg == 53)
                expected = QString::number(qint16(sent.value(r.reg)));
            else
                expected = QString::number(sent.value(r.reg));
            const QString where = QStringLiteral("register %1").arg(r.reg);
            QVERIFY2(dump.isText(r.sheet, QStringLiteral("C%1").arg(r.row)), qPrintable(where));
            QVERIFY2(dump.text(r.sheet, QStringLiteral("A%1").arg(r.row)) == QString::number(r.reg), qPrintable(where));
            QVERIFY2(dump.text(r.sheet, QStringLiteral("C%1").arg(r.row)) == expected,
                     qPrintable(where + ": " + dump.text(r.sheet, QStringLiteral("C%1").arg(r.row)) + " for " +
                                expected));
        }
        QCOMPARE(dump.text(0, "C83"), QString("1")); // the module the data belong to
        QCOMPARE(dump.text(0, "C2"), QString("2300"));
        // The rated capacities are written as the device holds them.
        QCOMPARE(dump.text(2, "C24"), QString::number(sent.value(323)));
        QCOMPARE(dump.text(2, "C24"), QString("20000"));
    }
};

QTEST_GUILESS_MAIN(TestFieldDataSim)
#include "tst_fielddatasim.moc"
