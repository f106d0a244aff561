// The SQL record store against SQLite files made from records/recordstore.sql
// by the sqlite3 program, which also reads the rows back on its own.

#include "app/appcontext.h"
#include "records/cdbserver.h"
#include "testsupport.h"

#include <QDateTime>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Same shape as the text that SQLite's datetime() gives, so times built here compare as strings
// with rows made by the sqlite3 program, and the store's start time parses back with it.
const QString kTimeFormat = "yyyy-MM-dd hh:mm:ss";

QString quoted(QString text)
{
    // Doubles each single quote, as SQL string literals require, and wraps the text: O'Brien
    // becomes 'O''Brien'. It is only used for SQL handed to the sqlite3 program, never for calls
    // on the store.
    return "'" + text.replace("'", "''") + "'";
}

// Save and load of one per-device table, so one test covers the four.
struct DeviceTable
{
    // Key of the table in deviceTables(), and the name used in SQL sent to the sqlite3 program.
    QString table;
    // Column that holds the saved bytes; the tests read it with typeof() and hex().
    QString column;
    // Only the FaultWave lambda passes the type string on; the other three drop it.
    std::function<int(CDBServer&, const QString&, const QString&, const QByteArray&)> save;
    // Fills the type and the bytes; lambdas for tables without a type column leave the type
    // untouched.
    std::function<int(CDBServer&, const QString&, QString&, QByteArray&)> load;
};

const QMap<QString, DeviceTable>& deviceTables()
{
    // Built once, on the first call. QMap keeps its keys sorted, so data rows come out as
    // FaultDebug, FaultWave, RecordDown, SCodeDown.
    static const QMap<QString, DeviceTable> tables{
        {"FaultWave",
         {"FaultWave", "DeviceFaultWave",
          [](CDBServer& s, const QString& n, const QString& t, const QByteArray& d) { return s.saveFaultWave(n, t, d); },
          [](CDBServer& s, const QString& n, QString& t, QByteArray& d) { return s.getFaultWave(n, t, d); }}},
        {"RecordDown",
         {"RecordDown", "DeviceRecordDownLoad",
          [](CDBServer& s, const QString& n, const QString&, const QByteArray& d) { return s.saveRecordDown(n, d); },
          [](CDBServer& s, const QString& n, QString&, QByteArray& d) { return s.getRecordDown(n, d); }}},
        {"SCodeDown",
         {"SCodeDown", "DeviceScodeDownLoad",
          [](CDBServer& s, const QString& n, const QString&, const QByteArray& d) { return s.saveScodeDown(n, d); },
          [](CDBServer& s, const QString& n, QString&, QByteArray& d) { return s.getScodeDown(n, d); }}},
        {"FaultDebug",
         {"FaultDebug", "DeviceFaultDebug",
          [](CDBServer& s, const QString& n, const QString&, const QByteArray& d) { return s.saveFaultDebug(n, d); },
          [](CDBServer& s, const QString& n, QString&, QByteArray& d) { return s.getFaultDebug(n, d); }}},
    };
    return tables;
}

template <int N> QByteArray bytes(const char (&text)[N])
{
    // N counts the terminating null of the literal, so N - 1 keeps every byte, embedded zeros
    // included. For example, bytes("\x00\x27") is 2 bytes long, while a plain const char*
    // constructor would stop at the first zero.
    return QByteArray(text, N - 1);
}

QByteArray everyByte()
{
    QByteArray bytes;
    // Counts down from 255 to 0, so the blob holds each byte value exactly once, 256 bytes in all,
    // with the zero byte at the end.
    for (int i = 255; i >= 0; --i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

class TestCDBServer : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Database the store opens; a fresh copy of m_emptyFile before each test.
    QString m_file;
    QString m_emptyFile; // made once by sqlite3 from the schema, copied for each test
    // Owned by the test; init() creates it and cleanup() deletes it.
    CDBServer* m_store = nullptr;
    // A new recorder for each test, so prompts() and texts() hold only what that test raised.
    PromptRecorder* m_prompts = nullptr;

    // Runs the sqlite3 program on the test's database; its output, trimmed.
    QString sqlite(const QString& sql, const QString& file = QString())
    {
        // A new process for each call, so it reads whatever the store has already written to the
        // file.
        QProcess p;
        p.start("sqlite3", {"-batch", file.isEmpty() ? m_file : file, sql});
        // If the process fails or times out after 10 s, a marker text is returned. Comparisons
        // against real output then fail visibly instead of matching an empty string.
        if (!p.waitForFinished(10000) || p.exitCode() != 0) {
            qWarning() << "sqlite3 failed:" << sql << p.readAllStandardError();
            return "<sqlite3 failed>";
        }
        // trimmed() drops the newline that sqlite3 prints after the last row.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    bool makeDatabase(const QString& file)
    {
        // QFile::copy does not overwrite an existing file, so the old copy from the previous test
        // is removed first.
        QFile::remove(file);
        // Copying the ready-made schema file is cheaper than running the schema script again for
        // every test.
        return QFile::copy(m_emptyFile, file);
    }

    int count(const QString& table, const QString& where = QString())
    {
        // The condition is pasted in as raw SQL. If the process fails, the marker text converts to
        // 0.
        return sqlite("select count(*) from " + table + (where.isEmpty() ? "" : " where " + where)).toInt();
    }

    // Every row of every table, as the sqlite3 program reads them.
    QString everything()
    {
        // Several statements go to a single sqlite3 run, separated by semicolons.
        QString sql;
        // All five tables of the schema, as checked in initTestCase().
        for (const QString& table : {"VisualVolData", "FaultWave", "RecordDown", "SCodeDown", "FaultDebug"})
            sql += "select '" + table + "', * from " + table + " order by 2;";
        return sqlite(sql);
    }

    // Rows of `device` in VisualVolData: `n` of today from midnight on, one
    // a second, with the values 1 to n.
    void addTodaysSamples(int n, const QString& device = "dev")
    {
        // Built from the local date, matching the day the store and date('now', 'localtime') see,
        // unless the test runs across midnight.
        const QString midnight = QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00";
        // The recursive CTE yields x = 1..n, and each row gets midnight plus x - 1 seconds. With n
        // = 3 the rows are 00:00:00, 00:00:01 and 00:00:02, holding 1, 2 and 3. The largest n used
        // is 1000, so every row stays on today's date.
        sqlite(QString("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                       "INSERT INTO VisualVolData (DeviceName, DataType, DataTime, VolData) "
                       "SELECT %2, '0', datetime(%3, '+' || (x - 1) || ' seconds'), x FROM c;")
                   .arg(n)
                   .arg(quoted(device), quoted(midnight)));
    }

    void addSample(const QString& device, const QString& type, const QString& time, int value)
    {
        // The time goes in as text exactly as given, so malformed times such as "garbage" can be
        // stored too.
        sqlite(QString("INSERT INTO VisualVolData (DeviceName, DataType, DataTime, VolData) VALUES (%1, %2, %3, %4)")
                   .arg(quoted(device), quoted(type), quoted(time))
                   .arg(value));
    }

    static VolDataPoint sample(const QString& device, const QString& time, int value)
    {
        VolDataPoint p;
        p.deviceName = device;
        p.dateTime = time;
        // Type "0" is one of the four codes that getVisualVolData() sorts into its lists.
        p.dataType = "0";
        p.volData = value;
        return p;
    }

    static void addDeviceTableRows()
    {
        // Shared by the per-table _data functions: one row per table, named after its key.
        QTest::addColumn<QString>("table");
        for (const QString& table : deviceTables().keys())
            QTest::newRow(qPrintable(table)) << table;
    }

private slots:
    void initTestCase()
    {
        // All database files live in this directory, which is removed when the test object is
        // destroyed.
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath("records.db");
        m_emptyFile = m_dir.filePath("empty.db");
        QProcess p;
        // The schema script is fed to sqlite3 on stdin. This checks that the script itself runs,
        // not just that the store can create tables.
        p.setStandardInputFile(QStringLiteral(UPS_SOURCE_ROOT) + "/records/recordstore.sql");
        p.start("sqlite3", {"-batch", m_emptyFile});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        // The names are sorted before group_concat, so the expected list does not depend on the
        // order of the tables in the script.
        QCOMPARE(sqlite("select group_concat(name) from (select name from sqlite_master where type = 'table' "
                        "and name not like 'sqlite%' order by name)", m_emptyFile),
                 QString("FaultDebug,FaultWave,RecordDown,SCodeDown,VisualVolData"));
        // The start time is taken when the context is first used.
        AppContext::instance();
    }

    void init()
    {
        // A fresh copy for each test, so rows from one test never reach the next.
        QVERIFY(makeDatabase(m_file));
        m_prompts = new PromptRecorder;
        m_store = new CDBServer;
        // Opening is part of each test's setup; later tests rely on the store using the default
        // connection.
        QVERIFY(m_store->open("QSQLITE", m_file, QString(), QString(), QString()));
        // The store's connection is the default one; the tests need no
        // flush to the disk after every statement.
        QVERIFY(QSqlQuery().exec("PRAGMA synchronous = OFF"));
    }

    void cleanup()
    {
        // The store is deleted before the recorder it may still report to.
        delete m_store;
        m_store = nullptr;
        delete m_prompts;
        m_prompts = nullptr;
    }

    // ---- open

    void opensSqliteAndReplacesTheConnection()
    {
        QVERIFY(m_store->isOpen());
        QVERIFY(m_prompts->prompts().isEmpty());
        // This row later proves that reopening m_file sees what was written before the switch.
        QCOMPARE(m_store->saveRecordDown("a", "first file"), 0);

        const QString other = m_dir.filePath("other.db");
        QVERIFY(makeDatabase(other));
        QVERIFY(m_store->open("QSQLITE", other, QString(), QString(), QString()));
        QByteArray data = "untouched";
        // On the other file the row is absent, and the output buffer keeps its old bytes.
        QCOMPARE(m_store->getRecordDown("a", data), CDBServer::NothingFound);
        // Opening again moves the default connection to the new file rather than adding a second
        // connection.
        QCOMPARE(QSqlDatabase::database().databaseName(), other);

        m_store->close();
        QVERIFY(!m_store->isOpen());
        QVERIFY(m_store->open("QSQLITE", m_file, QString(), QString(), QString()));
        QCOMPARE(m_store->getRecordDown("a", data), 0);
        QCOMPARE(data, QByteArray("first file"));
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void unknownDriverIsRefused()
    {
        // Host, user and password are given, but the driver type alone decides the refusal.
        QVERIFY(!m_store->open("QPSQL", m_file, "localhost", "user", "secret"));
        QVERIFY(!m_store->isOpen());
        const auto prompts = m_prompts->prompts();
        // Exactly one prompt is expected, of kind "PROMPT".
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts.first().first, QString("PROMPT"));
        QCOMPARE(prompts.first().second, QString("类型\"QPSQL\"不正确，请重新检查数据库配置"));
    }

    void fileThatCannotBeOpened()
    {
        // The parent folders do not exist, so SQLite cannot create the file.
        QVERIFY(!m_store->open("QSQLITE", m_dir.filePath("no/such/folder/x.db"), QString(), QString(), QString()));
        QVERIFY(!m_store->isOpen());
        QCOMPARE(m_prompts->texts(), QStringList{"Cant Open DB"});
        // After a failed open, calls return 1, the connection kind in lastError().
        QCOMPARE(m_store->saveRecordDown("a", "b"), 1);
        QVERIFY(m_store->lastError().contains("ErrType:1,"));
    }

    void serverDriverMissing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("MySQL") << "QMYSQL";
        QTest::newRow("ODBC") << "QODBC";
    }
    void serverDriverMissing()
    {
        QFETCH(QString, type);
        // Without a server, the test only covers the case where the Qt driver is absent.
        if (QSqlDatabase::isDriverAvailable(type))
            QSKIP("the driver is installed; no server to test it against");
        QVERIFY(!m_store->open(type, "records", "127.0.0.1", "user", "secret"));
        QCOMPARE(m_prompts->texts(), QStringList{"Cant Open DB"});
    }

    void odbcConnectionText_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("text");
        // A value without ; { or } goes in as it is, backslash included.
        QTest::newRow("plain") << "srv\\SQLEXPRESS" << "records"
                               << "DRIVER={SQL SERVER};SERVER=srv\\SQLEXPRESS;DATABASE=records;";
        // A value containing ; is wrapped in braces, so it cannot add keys such as UID to the
        // connection string.
        QTest::newRow("semicolon") << "srv;UID=sa" << "records"
                                   << "DRIVER={SQL SERVER};SERVER={srv;UID=sa};DATABASE=records;";
        // Inside braces each } is doubled: a}b;{ becomes {a}}b;{}.
        QTest::newRow("braces") << "srv" << "a}b;{"
                                << "DRIVER={SQL SERVER};SERVER=srv;DATABASE={a}}b;{};";
    }
    void odbcConnectionText()
    {
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, text);
        QCOMPARE(CDBServer::odbcConnectionString(host, database), text);
    }

    // ---- per-device tables

    void secondSaveReplacesTheBytes_data() { addDeviceTableRows(); }
    void secondSaveReplacesTheBytes()
    {
        QFETCH(QString, table);
        const DeviceTable& t = deviceTables()[table];
        // The literal is split after \x27 and after \x00. Otherwise the hex escape would also take
        // the following letters f, t, or a as hex digits.
        const QByteArray first = bytes("\x00\x27" "first'\x00" "tail");
        // The second blob starts with a quote and a zero, holds every byte value, and ends in text
        // shaped like SQL. It only stays intact if it is bound as a value.
        const QByteArray second = bytes("\x27\x00") + everyByte() + bytes("'); drop table x;--\x00");

        QCOMPARE(t.save(*m_store, "dev", "Rectify", first), 0);
        // The second save uses another type containing a quote. Only FaultWave keeps a type, so
        // only there must the type be replaced as well.
        QCOMPARE(t.save(*m_store, "dev", "Inverter'", second), 0);

        QString type = "before";
        QByteArray data;
        // type starts as "before" to show whether the load writes it.
        QCOMPARE(t.load(*m_store, "dev", type, data), 0);
        QCOMPARE(data, second);
        if (table == "FaultWave") {
            QCOMPARE(type, QString("Inverter'"));
            QCOMPARE(sqlite("select DeviceWaveType from FaultWave"), QString("Inverter'"));
        } else {
            QCOMPARE(type, QString("before"));
        }
        // Two saves for one device leave a single row: the second save replaces the first.
        QCOMPARE(count(table), 1);
        // typeof() must say blob, not text, and hex() prints uppercase, which is why toUpper() is
        // applied.
        QCOMPARE(sqlite(QString("select typeof(%1) || ':' || hex(%1) from %2").arg(t.column, table)),
                 "blob:" + QString::fromLatin1(second.toHex().toUpper()));
    }

    void quotedNamesKeepTheirRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("name");
        for (const QString& table : deviceTables().keys()) {
            // A name with a quote must stay a value, not end the string.
            QTest::newRow(qPrintable(table + " quote")) << table << "O'Brien";
            // If this name were pasted into SQL, it would match every row.
            QTest::newRow(qPrintable(table + " or-true")) << table << "x' OR '1'='1";
        }
    }
    void quotedNamesKeepTheirRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, name);
        const DeviceTable& t = deviceTables()[table];
        // A plain row next to the quoted one shows that the quoted name's saves do not touch other
        // rows.
        QCOMPARE(t.save(*m_store, "plain", "A", "plain bytes"), 0);
        QCOMPARE(t.save(*m_store, name, "B", "first"), 0);
        QCOMPARE(t.save(*m_store, name, "C", "second"), 0);

        QString type;
        QByteArray data;
        QCOMPARE(t.load(*m_store, name, type, data), 0);
        QCOMPARE(data, QByteArray("second"));
        QCOMPARE(t.load(*m_store, "plain", type, data), 0);
        QCOMPARE(data, QByteArray("plain bytes"));
        // The quoted name keeps a single row across its two saves, plus the plain row, for 2 in
        // all.
        QCOMPARE(count(table), 2);
        QCOMPARE(sqlite(QString("select hex(%1) from %2 where DeviceName = %3").arg(t.column, table, quoted(name))),
                 QString::fromLatin1(QByteArray("second").toHex().toUpper()));

        // deleteByValue must remove only the quoted name's row, leaving "plain".
        QCOMPARE(m_store->deleteByValue(table, "DeviceName", name), 0);
        QCOMPARE(sqlite("select DeviceName from " + table), QString("plain"));
    }

    void nothingToSave_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        for (const QString& table : deviceTables().keys()) {
            // An empty name or empty data both give NothingFound, and no row is written.
            QTest::newRow(qPrintable(table + " no name")) << table << QString() << QByteArray("data");
            QTest::newRow(qPrintable(table + " no data")) << table << "dev" << QByteArray();
        }
    }
    void nothingToSave()
    {
        QFETCH(QString, table);
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QCOMPARE(deviceTables()[table].save(*m_store, name, "type", data), CDBServer::NothingFound);
        QCOMPARE(count(table), 0);
    }

    void loadWithoutRow_data() { addDeviceTableRows(); }
    void loadWithoutRow()
    {
        QFETCH(QString, table);
        const DeviceTable& t = deviceTables()[table];
        // A row for another device, so the table is not empty while "dev" still has no row.
        QCOMPARE(t.save(*m_store, "other", "type", "bytes"), 0);
        QString type = "kept type";
        QByteArray data = "kept bytes";
        // On NothingFound neither output is cleared or overwritten.
        QCOMPARE(t.load(*m_store, "dev", type, data), CDBServer::NothingFound);
        QCOMPARE(type, QString("kept type"));
        QCOMPARE(data, QByteArray("kept bytes"));
    }

    // ---- voltage samples

    void pruneToNewest_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("oldestKept");
        // The new sample is added to the preloaded rows. With 599 rows nothing is removed: 599 + 1
        // = 600, and the oldest value is still 1.
        QTest::newRow("599 rows: nothing removed") << 599 << 600 << 1;
        // With 600 rows the expected result is 401 rows: 600 + 1 - 200 = 401, and the oldest value
        // kept is 201.
        QTest::newRow("600 rows: 200 oldest removed") << 600 << 401 << 201;
        // With 1000 rows, 1000 + 1 - 600 = 401 rows remain, the oldest kept being 601. From 600
        // rows on, only the newest 400 old rows stay beside the new one.
        QTest::newRow("1000 rows") << 1000 << 401 << 601;
    }
    void pruneToNewest()
    {
        QFETCH(int, rows);
        QFETCH(int, after);
        QFETCH(int, oldestKept);
        addTodaysSamples(rows);
        QCOMPARE(count("VisualVolData"), rows);
        const QString now = QDateTime::currentDateTime().toString(kTimeFormat);
        QCOMPARE(m_store->insertVisualVolData(sample("dev", now, -7)), 0);
        QCOMPARE(count("VisualVolData"), after);
        // VolData > 0 leaves out the new sample, whose value is -7.
        QCOMPARE(sqlite("select min(VolData) from VisualVolData where VolData > 0").toInt(), oldestKept);
        // The highest id is the row just inserted, and it keeps the given time and value.
        QCOMPARE(sqlite("select DataTime || '|' || VolData from VisualVolData where id = (select max(id) from VisualVolData)"),
                 now + "|-7");
    }

    void earlierDaysRemoved()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString yesterday = now.addDays(-1).toString(kTimeFormat);
        // One second before today's midnight, the latest time that still counts as an earlier day.
        const QString lastSecond = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd") + " 23:59:59";
        addSample("dev", "0", yesterday, 1);
        // Another device and another type: removal of earlier days is expected to cover every row,
        // not only this device's rows.
        addSample("other", "12", lastSecond, 2);
        addTodaysSamples(2);
        QCOMPARE(m_store->insertVisualVolData(sample("dev", now.toString(kTimeFormat), 3)), 0);
        // Left are the 2 samples of today plus the new one.
        QCOMPARE(count("VisualVolData"), 3);
        // date('now', 'localtime') gives today's date. Since the times are "yyyy-MM-dd hh:mm:ss",
        // a string comparison finds rows from earlier days.
        QCOMPARE(count("VisualVolData", "DataTime < date('now', 'localtime')"), 0);
    }

    void sampleWithoutTimeNotStored()
    {
        // A sample without a time still returns 0 but adds no row.
        QCOMPARE(m_store->insertVisualVolData(sample("dev", QString(), 5)), 0);
        QCOMPARE(count("VisualVolData"), 0);
    }

    void samplesSinceStartByCode()
    {
        // The start time was fixed when initTestCase() first used the context.
        const QDateTime start = QDateTime::fromString(AppContext::instance().getStartTime(), kTimeFormat);
        QVERIFY(start.isValid());
        auto at = [&start](int seconds) { return start.addSecs(seconds).toString(kTimeFormat); };
        // The rows are inserted out of time order, so the expected lists show the results come
        // sorted by time.
        addSample("dev", "0", at(-60), 1);  // before the start
        addSample("dev", "0", at(2), 3);
        addSample("dev", "0", at(0), 2);
        addSample("dev", "49", at(1), 10);
        addSample("dev", "12", at(5), 20);
        addSample("dev", "24", at(3), 30);
        addSample("dev", "24", at(1), 31);
        addSample("dev", "7", at(4), 99);   // a code nobody shows
        // Rows with a time that is not a valid date, another device, an unshown code, or a time
        // before the start must all be left out.
        addSample("dev", "0", "garbage", 98);
        addSample("other", "0", at(1), 500);

        QList<VolDataPoint> l0, l49, l12, l24;
        QCOMPARE(m_store->getVisualVolData("dev", l0, l49, l12, l24), 0);
        auto values = [](const QList<VolDataPoint>& list) {
            QList<int> v;
            for (const auto& p : list)
                v << p.volData;
            return v;
        };
        // Type 0 rows at start + 0 s and start + 2 s hold 2 and 3, in time order.
        QCOMPARE(values(l0), (QList<int>{2, 3}));
        QCOMPARE(values(l49), QList<int>{10});
        QCOMPARE(values(l12), QList<int>{20});
        // The type 24 row at + 1 s (31) comes before the one at + 3 s (30), although it was
        // inserted later.
        QCOMPARE(values(l24), (QList<int>{31, 30}));
        QCOMPARE(l24.first().dateTime, at(1));
        QCOMPARE(l24.first().dataType, QString("24"));
        QCOMPARE(l24.first().deviceName, QString("dev"));
    }

    void firstSampleTime()
    {
        addSample("dev", "0", "2031-05-02 10:00:00", 1);
        // The earliest row of "dev" is of type 12, so the search spans all types.
        addSample("dev", "12", "2031-05-01 09:30:00", 2);
        addSample("dev", "0", "2031-05-03 08:00:00", 3);
        // An even earlier row of another device must not be picked.
        addSample("other", "0", "2030-01-01 00:00:00", 4);
        QString time = "kept";
        QCOMPARE(m_store->getFirstVisualVolTime("dev", time), 0);
        QCOMPARE(time, QString("2031-05-01 09:30:00"));
        time = "kept";
        // A name shaped like SQL matches no row. The call still returns 0, and time keeps its
        // value.
        QCOMPARE(m_store->getFirstVisualVolTime("nobody' OR '1'='1", time), 0);
        QCOMPARE(time, QString("kept"));
    }

    // ---- generic statements

    void boundConditionsAndOrder()
    {
        const QStringList columns{"DeviceName", "DataType", "DataTime", "VolData"};
        // Values go in as bound parameters, so the quote in "a'b" is stored as it is.
        QCOMPARE(m_store->insertRecord("VisualVolData", columns, {"a'b", "0", "2031-01-01 00:00:02", 1}), 0);
        QCOMPARE(m_store->insertRecord("VisualVolData", columns, {"a'b", "0", "2031-01-01 00:00:01", 2}), 0);
        QCOMPARE(m_store->insertRecord("VisualVolData", columns, {"a'b", "12", "2031-01-01 00:00:03", 3}), 0);
        QCOMPARE(m_store->insertRecord("VisualVolData", columns, {"c", "0", "2031-01-01 00:00:04", 4}), 0);

        QSqlQuery query;
        // The conditions are ANDed, giving values 1 (00:00:02) and 2 (00:00:01). Descending order
        // by DataTime yields 1, 2.
        QCOMPARE(m_store->selectRecords({"VolData"}, "VisualVolData", {{"DeviceName", "a'b"}, {"DataType", "0"}},
                                        {{"DataTime", Qt::DescendingOrder}}, &query),
                 0);
        QList<int> got;
        while (query.next())
            got << query.value(0).toInt();
        QCOMPARE(got, (QList<int>{1, 2}));

        // Two columns are set at once, only on the row of device "c".
        QCOMPARE(m_store->updateRecords("VisualVolData", {{"VolData", 40}, {"DataType", "49"}}, {{"DeviceName", "c"}}), 0);
        QCOMPARE(sqlite("select group_concat(DataType || ':' || VolData) from VisualVolData where DeviceName = 'c'"),
                 QString("49:40"));
        QCOMPARE(m_store->deleteRecords("VisualVolData", {{"DeviceName", "a'b"}, {"DataType", "0"}}), 0);
        // Left are the type 12 row (3) and the updated row (40).
        QCOMPARE(sqlite("select group_concat(VolData) from (select VolData from VisualVolData order by VolData)"),
                 QString("3,40"));

        // The overload without an order; only the row count is checked.
        QCOMPARE(m_store->selectRecords({"VolData"}, "VisualVolData", {}, &query), 0);
        int rows = 0;
        while (query.next())
            ++rows;
        QCOMPARE(rows, 2);
    }

    void refusedStatementsChangeNothing_data()
    {
        QTest::addColumn<int>("which");
        // refusals() builds a new QMap on each call, but keys() and values() are both sorted by
        // key, so index i names the same entry in both.
        const QStringList names = refusals().keys();
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i])) << i;
    }
    void refusedStatementsChangeNothing()
    {
        QFETCH(int, which);
        // Rows in every table, so any statement that ran would show up in everything().
        QCOMPARE(m_store->saveFaultWave("plain", "A", "wave"), 0);
        QCOMPARE(m_store->saveRecordDown("plain", "record"), 0);
        QCOMPARE(m_store->saveScodeDown("plain", "scode"), 0);
        QCOMPARE(m_store->saveFaultDebug("plain", "debug"), 0);
        addTodaysSamples(3);
        const QString before = everything();

        // Every refusal must return 2, the statement kind, and leave every row as it was.
        QCOMPARE(refusals().values().at(which)(*m_store), 2);
        QCOMPARE(everything(), before);
        // lastError() starts with "ErrorSQL:" even when the statement never ran.
        QVERIFY2(m_store->lastError().startsWith("ErrorSQL:") && m_store->lastError().contains("ErrType:2,"),
                 qPrintable(m_store->lastError()));
    }

    void failingStatementKeepsValuesOutOfTheError()
    {
        QCOMPARE(m_store->saveFaultDebug("a", "debug"), 0);
        QCOMPARE(m_store->lastError(), QString());

        // The driver decides the kind: SQLite reports a failed step as a
        // connection error and a statement it cannot prepare as a statement
        // error.
        sqlite("DROP TABLE RecordDown");
        // The select checks for an existing row before writing, so that select is the statement
        // that fails.
        const int kind = m_store->saveRecordDown("secret'name", "secret bytes");
        QVERIFY(kind >= 1 && kind <= 4);
        const QString error = m_store->lastError();
        // The error holds the SQL text with ? placeholders, the kind, and the reason, each part
        // ending in a newline. The bound name and bytes do not appear in it.
        QVERIFY2(error.startsWith(QString("ErrorSQL:select DeviceName from RecordDown where DeviceName = ?\n"
                                          "ErrType:%1,\nErrReason:").arg(kind)),
                 qPrintable(error));
        QVERIFY(error.endsWith("\n"));
        QVERIFY(!error.contains("secret"));

        // A successful statement keeps the last error.
        QCOMPARE(m_store->saveFaultDebug("a", "debug 2"), 0);
        // lastError() is not cleared by later calls that succeed.
        QCOMPARE(m_store->lastError(), error);

        // The table comes back without the blob column, so the select works but the insert cannot
        // be prepared.
        sqlite("CREATE TABLE RecordDown (DeviceName TEXT NOT NULL PRIMARY KEY)");
        // An insert that cannot be prepared is reported as 2, and no row is written.
        QCOMPARE(m_store->saveRecordDown("secret'name", "secret bytes"), 2);
        QVERIFY2(m_store->lastError().startsWith("ErrorSQL:insert into RecordDown (DeviceName,DeviceRecordDownLoad) "
                                                 "values (?,?)\nErrType:2,\nErrReason:"),
                 qPrintable(m_store->lastError()));
        QVERIFY(!m_store->lastError().contains("secret"));
        QCOMPARE(count("RecordDown"), 0);
    }

    void preparedQueryOfTheCaller()
    {
        QSqlQuery insert;
        // A query prepared by the caller on the default connection; the store only runs it.
        QVERIFY(insert.prepare("insert into SCodeDown (DeviceName, DeviceScodeDownLoad) values (?, ?)"));
        insert.addBindValue("dev");
        // Two bytes with a leading zero, stored as 0001 in hex.
        insert.addBindValue(bytes("\x00\x01"));
        QCOMPARE(m_store->execQuery(insert), 0);
        QCOMPARE(sqlite("select hex(DeviceScodeDownLoad) from SCodeDown"), QString("0001"));
        // The same device again breaks the one-row rule.
        const int kind = m_store->execQuery(insert);
        QVERIFY(kind >= 1 && kind <= 4);
        // For a caller's query the SQL part of the error is empty: "ErrorSQL:" is followed
        // directly by a newline.
        QVERIFY2(m_store->lastError().startsWith(QString("ErrorSQL:\nErrType:%1,\nErrReason:").arg(kind)),
                 qPrintable(m_store->lastError()));
    }

    void closedStoreReportsAConnectionError()
    {
        // The file stays in place; only the connection is closed.
        m_store->close();
        QVERIFY(!m_store->isOpen());
        QByteArray data = "kept";
        // With no connection, a load returns 1, the connection kind, and leaves the buffer as it
        // was.
        QCOMPARE(m_store->getRecordDown("dev", data), 1);
        QCOMPARE(data, QByteArray("kept"));
        // Inserting a sample is refused the same way.
        QCOMPARE(m_store->insertVisualVolData(sample("dev", "2031-01-01 00:00:00", 1)), 1);
        QVERIFY(m_store->lastError().contains("ErrType:1,"));
    }

private:
    using Refusal = std::function<int(CDBServer&)>;
    // Calls the store must reject with 2: no condition, tables or columns outside the schema,
    // names carrying extra SQL, a value count that does not match the columns, and the id column
    // of a device table.
    static QMap<QString, Refusal> refusals()
    {
        return {
            {"delete without condition", [](CDBServer& s) { return s.deleteRecords("FaultWave", {}); }},
            {"delete from another table",
             [](CDBServer& s) { return s.deleteRecords("sqlite_master", {{"name", "FaultWave"}}); }},
            {"delete by unknown column",
             [](CDBServer& s) { return s.deleteByValue("FaultWave", "1=1 or DeviceName", "x"); }},
            {"select unknown column",
             [](CDBServer& s) {
                 // A query only for the overload that takes one. The column text tries to add a
                 // delete after the select.
                 QSqlQuery q;
                 return s.selectRecords({"DeviceName from FaultWave; delete from FaultWave; --"}, "FaultWave", {}, &q);
             }},
            {"select without columns", [](CDBServer& s) { return s.selectRecords({}, "FaultWave", {}, nullptr); }},
            {"select column of another table",
             [](CDBServer& s) { return s.selectRecords({"DeviceWaveType"}, "RecordDown", {}, nullptr); }},
            {"select by unknown column",
             [](CDBServer& s) { return s.selectRecords({"DeviceName"}, "FaultWave", {{"1=1 --", 1}}, nullptr); }},
            {"select unknown order",
             [](CDBServer& s) {
                 // The order column carries a second statement after a semicolon.
                 return s.selectRecords({"DeviceName"}, "FaultWave", {},
                                        {{"DeviceName; drop table FaultWave", Qt::AscendingOrder}}, nullptr);
             }},
            {"insert into unknown table",
             [](CDBServer& s) { return s.insertRecord("RecordDown2", {"DeviceName"}, {"x"}); }},
            {"insert with values missing",
             [](CDBServer& s) { return s.insertRecord("RecordDown", {"DeviceName", "DeviceRecordDownLoad"}, {"x"}); }},
            {"update without condition",
             [](CDBServer& s) { return s.updateRecords("RecordDown", {{"DeviceRecordDownLoad", "x"}}, {}); }},
            {"update unknown column",
             [](CDBServer& s) {
                 // The column name tries to set the value itself and comment out the rest.
                 return s.updateRecords("RecordDown", {{"DeviceRecordDownLoad = 'x' --", "y"}}, {{"DeviceName", "plain"}});
             }},
            {"id of a device table", [](CDBServer& s) { return s.deleteByValue("FaultDebug", "id", 1); }},
        };
    }
};

// Runs without a GUI, which is all the store and the sqlite3 processes need.
QTEST_GUILESS_MAIN(TestCDBServer)
#include "tst_cdbserver.moc"
