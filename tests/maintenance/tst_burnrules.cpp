// The rules of the firmware-burn page: the view by model, the order of the
// start checks, the serial-port error names, the run's phases and the copy
// into the outside programmer's folder.

#include "maintenance/burnrules.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace BurnRules;
// StartCheck is registered as a metatype so the startChecks_data column can carry it through
// QTest's QVariant-based test data.
Q_DECLARE_METATYPE(BurnRules::StartCheck)

class TestBurnRules : public QObject
{
    Q_OBJECT
private slots:
    // Only KVD and KPD names, with or without the part after the bracket, give the serial view;
    // the match is case-sensitive, so lower-case kvd falls to the other view, as does an empty
    // name.
    void viewByModel_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("serial");
        QTest::newRow("KVD") << "KVD(10-40kVA)_01001" << true;
        QTest::newRow("KPD") << "KPD(30-40kVA)_02001" << true;
        QTest::newRow("model name alone") << "KVD(10-40kVA)" << true;
        QTest::newRow("ZND") << "ZND(60-1200kVA)_01001" << false;
        QTest::newRow("KVC11") << "KVC11/KPC11(1-3kVA)_01001" << false;
        QTest::newRow("KVX") << "KVX(10-40kVA)_01001" << false;
        QTest::newRow("letter case") << "kvd(10-40kVA)_01001" << false;
        QTest::newRow("none") << "" << false;
    }
    void viewByModel()
    {
        QFETCH(QString, device);
        QFETCH(bool, serial);
        QCOMPARE(viewFor(device) == View::Serial, serial);
    }

    void startChecks_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<StartCheck>("check");
        // Each row clears one more condition than the one before, which proves the order: an empty
        // port wins even with no image and a busy run, then the image, then busy, then the lock
        // record, where "2" is locked, an empty record has its own result and "1" lets the run go.
        QTest::newRow("no port first") << "" << false << true << "2" << StartCheck::NoPort;
        QTest::newRow("then no image") << "COM5" << false << true << "2" << StartCheck::NoImage;
        QTest::newRow("then busy") << "COM5" << true << true << "2" << StartCheck::Busy;
        QTest::newRow("then locked") << "COM5" << true << false << "2" << StartCheck::Locked;
        QTest::newRow("no lock record") << "COM5" << true << false << "" << StartCheck::NoLockRecord;
        QTest::newRow("unlocked") << "COM5" << true << false << "1" << StartCheck::Go;
    }
    void startChecks()
    {
        QFETCH(QString, port);
        QFETCH(bool, loaded);
        QFETCH(bool, busy);
        QFETCH(QString, lock);
        QFETCH(StartCheck, check);
        QCOMPARE(checkStart(port, loaded, busy, lock), check);
    }

    void portErrorNames()
    {
        QCOMPARE(serialPortErrorName(1), QString("DeviceNotFoundError"));
        QCOMPARE(serialPortErrorName(9), QString("ResourceError"));
        QCOMPARE(serialPortErrorName(13), QString("NotOpenError"));
        // Codes 1, 9 and 13 have names; -1, 0 and 14 give empty text, so 0 gets no name either.
        for (int code : {-1, 0, 14})
            QVERIFY(serialPortErrorName(code).isEmpty());
    }

    void loadSummaryLines()
    {
        // Every line of the summary, the last included, ends in CR LF.
        QCOMPARE(loadSummary("a.bin", 1500, "REC"), QString("File name: a.bin\r\nFile size: 1500\r\nFile type: REC\r\n"));
    }

    // The cases expect start to work only from Idle and stop only while running, which enters
    // Stopping; there both are refused and the controls stay off until ended, which returns to
    // Idle from Stopping or straight from running.
    void runPhases()
    {
        RunState run;
        QVERIFY(run.controlsEnabled());
        QVERIFY(!run.stop());
        QVERIFY(run.start());
        QVERIFY(!run.start());
        QVERIFY(run.running() && !run.controlsEnabled());
        QVERIFY(run.stop());
        QCOMPARE(run.phase(), RunState::Phase::Stopping);
        QVERIFY(!run.running() && !run.controlsEnabled());
        QVERIFY(!run.start());
        QVERIFY(!run.stop());
        run.ended();
        QVERIFY(run.controlsEnabled());
        QVERIFY(run.start());
        run.ended();
        QCOMPARE(run.phase(), RunState::Phase::Idle);
    }

    void programmerCopy()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QCOMPARE(ProgrammerTool::imagePath(root), root + "/GD-Link/GD-LinkProgrammer/KVC11.bin");
        QCOMPARE(ProgrammerTool::launcherPath(root), root + "/GD-Link/GD-LinkProgrammer/load.sh");
        QVERIFY(!ProgrammerTool::launcherReady(root));
        const QString source = dir.filePath("image.bin");
        // A missing source is reported before the target is looked at.
        QCOMPARE(ProgrammerTool::copyOver(source, dir.filePath("x.bin")), ProgrammerTool::CopyResult::SourceMissing);
        QVERIFY(writeWholeFile(source, "new"));
        // With the source present but the programmer folder not yet made, the result is
        // CopyFailed.
        QCOMPARE(ProgrammerTool::copyOver(source, ProgrammerTool::imagePath(root)), ProgrammerTool::CopyResult::CopyFailed);
        QVERIFY(QDir().mkpath(ProgrammerTool::folder(root)));
        QVERIFY(writeWholeFile(ProgrammerTool::imagePath(root), "older and longer"));
        QCOMPARE(ProgrammerTool::copyOver(source, ProgrammerTool::imagePath(root)), ProgrammerTool::CopyResult::Copied);
        // The longer old image is fully replaced: the target reads exactly the three new bytes,
        // with no tail of the old content.
        QCOMPARE(readWholeFile(ProgrammerTool::imagePath(root)), QByteArray("new"));
        // A folder in the target's place cannot be removed as a file.
        QVERIFY(QDir().mkpath(dir.filePath("taken")));
        QCOMPARE(ProgrammerTool::copyOver(source, dir.filePath("taken")), ProgrammerTool::CopyResult::TargetNotRemovable);
        QVERIFY(writeWholeFile(ProgrammerTool::launcherPath(root), "#!/bin/sh\n"));
        // A written launcher is not enough; launcherReady also needs the owner-execute bit set
        // below.
        QVERIFY(!ProgrammerTool::launcherReady(root));
        QVERIFY(QFile::setPermissions(ProgrammerTool::launcherPath(root),
                                      QFile::permissions(ProgrammerTool::launcherPath(root)) | QFileDevice::ExeOwner));
        QVERIFY(ProgrammerTool::launcherReady(root));
    }
};

QTEST_GUILESS_MAIN(TestBurnRules)
#include "tst_burnrules.moc"
