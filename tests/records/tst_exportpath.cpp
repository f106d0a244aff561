// The default name of a record export: stem and time parts, folder.

#include "records/exportpath.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

// Checks the default export name, the stem followed by month, day, hour and minute, and the folder
// it is placed in.
class TestExportPath : public QObject
{
    Q_OBJECT
private slots:
    void fileName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("name");
        // The date parts are not zero-padded and seconds are dropped: 5 March at 07:09:59 gives
        // "exportHistory_3_5_7_9".
        QTest::newRow("single digits") << "/docs" << "exportHistory" << QDateTime(QDate(2026, 3, 5), QTime(7, 9, 59))
                                       << "/docs/exportHistory_3_5_7_9";
        QTest::newRow("midnight") << "/docs" << "exportHistory" << QDateTime(QDate(2026, 12, 31), QTime(0, 0))
                                  << "/docs/exportHistory_12_31_0_0";
        QTest::newRow("seconds dropped") << "/docs" << "HisData" << QDateTime(QDate(2026, 6, 8), QTime(9, 5, 30))
                                         << "/docs/HisData_6_8_9_5";
        // A folder given with a trailing slash still gets exactly one "/" before the name.
        QTest::newRow("trailing slash") << "/docs/" << "HisAlarms" << QDateTime(QDate(2026, 12, 31), QTime(23, 59))
                                        << "/docs/HisAlarms_12_31_23_59";
        QTest::newRow("two-digit parts") << "/docs" << "exportScode" << QDateTime(QDate(2027, 10, 10), QTime(23, 45))
                                         << "/docs/exportScode_10_10_23_45";
    }
    void fileName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, stem);
        QFETCH(QDateTime, now);
        QFETCH(QString, name);
        QCOMPARE(exportFileName(folder, stem, now), name);
    }

    // The documents folder when it exists, else home; the default path lies there.
    void folder()
    {
        const QString folder = exportFolder();
        QVERIFY(QDir(folder).exists());
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // If the documents location is empty or does not exist, the expected folder is the home
        // directory.
        QCOMPARE(folder, !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath());
        // On 6 May at 09:07:30 the stem becomes "exportScode_5_6_9_7", placed in the folder
        // returned above.
        QCOMPARE(defaultExportPath("exportScode", QDateTime(QDate(2026, 5, 6), QTime(9, 7, 30))),
                 QDir(folder).filePath("exportScode_5_6_9_7"));
    }
};

// No GUI is needed; the export helpers are called directly.
QTEST_GUILESS_MAIN(TestExportPath)
#include "tst_exportpath.moc"
