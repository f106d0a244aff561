// The program as a process with a device on the UPS simulator: its flow
// chart is shown, left for the status page and shown again (and so built
// twice), and the operation log, which receives every Qt message, holds no
// warning about a style sheet.

#include "harnesssupport.h"
#include "upssimulator.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kDevice = QStringLiteral("KV31(10-20kVA)_02001");
const char* const kStatusAction = "{AF8AD171-99C2-4AEC-B251-49B74074DD2A}";
const char* const kFlowChartAction = "{1072B8CC-402F-4FC7-B9A3-07B7DF973E4D}";

// The lines of the operation log in which Qt reports a style sheet it
// could not read whole: a value its parser took only in part, or a sheet
// it could not parse.
QStringList styleSheetWarnings(const QString& log)
{
    static const QRegularExpression pattern(QStringLiteral("QCssParser|Could not parse"));
    QStringList lines;
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (pattern.match(line).hasMatch())
            lines << line;
    }
    return lines;
}

} // namespace

class TestFlowChartProcess : public QObject
{
    Q_OBJECT

private slots:
    void flowChartLeavesNoStyleSheetWarning()
    {
        QTemporaryDir simFolder;
        UpsSimulator ups(simFolder.path());
        QVERIFY(ups.start({"--slave", "addr=1,model=KV31(10-20kVA)"}));

        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("connProtocol.ini", "CONN/PROTOCOL", "1");
        folder.setIni("comPorts.ini", "COMPORTS/2", ups.linkPath());
        writeIniGroup(folder.path() + "/restartSetting.ini", kDevice,
                      {{"RESCONNEN", "1"}, {"DEVNAME", kDevice}, {"BAUDRATED", "9600"}, {"PROTOCALTYPE", "RTU"},
                       {"SERIALNUM", "COM2"}, {"ADDRESS", "1"}});

        QProcess* program = folder.startUp(this);
        QVERIFY(program);
        const QString pid = QString::number(program->processId());
        const QString polled = "1 " + kDevice + "=CONN,1";
        QCOMPARE(folder.waitForReport(program, "rows", polled, kStartWaitMs), QString("rows %1 %2").arg(pid, polled));

        // The chart of a KV31: the value tables of its input, output and battery.
        const QString chart = QStringLiteral("visible=1 tables=3");
        QVERIFY(folder.command(QString("trigger ") + kFlowChartAction));
        QCOMPARE(folder.waitForReport(program, "chart", chart, 15000), QString("chart %1 %2").arg(pid, chart));
        QVERIFY(folder.command(QString("trigger ") + kStatusAction));
        QCOMPARE(folder.waitForReport(program, "chart", "visible=0 tables=3", 15000),
                 QString("chart %1 visible=0 tables=3").arg(pid));
        QVERIFY(folder.command(QString("trigger ") + kFlowChartAction));
        QCOMPARE(folder.waitForReport(program, "chart", chart, 15000), QString("chart %1 %2").arg(pid, chart));
        QTest::qWait(1500); // a few refreshes of the tables from the polls

        QVERIFY(folder.command("quit"));
        QVERIFY(program->waitForFinished(kStartWaitMs));
        QCOMPARE(program->exitCode(), 0);
        const QString log = QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt"));
        QVERIFY(!log.isEmpty());
        const QStringList warnings = styleSheetWarnings(log);
        QVERIFY2(warnings.isEmpty(),
                 qPrintable(QString("%1 lines, the first: %2").arg(warnings.size()).arg(warnings.value(0))));
    }
};

QTEST_MAIN(TestFlowChartProcess)
#include "tst_flowchart_process.moc"
