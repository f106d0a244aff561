#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlError;
class QSqlQuery;

// One voltage sample of the live curves.
struct VolDataPoint
{
    QString dateTime;   // "yyyy-MM-dd hh:mm:ss"
    QString deviceName;
    QString dataType;   // "0", "12", "24" or "49"
    int volData = 0;
};

// Column-value pairs: a condition (joined by AND, each "column = value") or
// the assignments of an update.
using SqlValues = QList<QPair<QString, QVariant>>;
// Order of a select: columns with their direction, the first one first.
using SqlOrder = QList<QPair<QString, Qt::SortOrder>>;

// A record store over one SQL connection (drivers "QSQLITE", "QMYSQL",
// "QODBC") for five tables: VisualVolData (voltage samples), FaultWave,
// RecordDown, SCodeDown and FaultDebug (one row per device name each).
// The tables must exist (records/recordstore.sql makes them for SQLite);
// the store creates none.
//
// Values never become statement text: every device name, type, time, value
// and byte array is a bound value. Table and column names are accepted only
// from the five tables' own columns; a name outside that list is refused
// with result 2 and nothing runs. A delete or update needs a condition.
//
// Result codes: 0 no error; 1 connection, 2 statement, 3 transaction,
// 4 unknown error (the kinds of QSqlError); 5 nothing to save (empty device
// name or data) or no row found. A failing statement leaves
// "ErrorSQL:<statement with placeholders>\nErrType:<kind>,\nErrReason:<text>\n"
// as the last error; a successful one keeps the last error as it was.
//
// `open` makes the store's connection the process's default connection
// and reports an unknown driver or a failed connection by a "PROMPT" box
// and false. The password goes only to the driver; the store keeps none.
// The store holds no lock and starts no thread: use it from one thread.
class CDBServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int NothingFound = 5;

    explicit CDBServer(QObject* parent = nullptr);
    ~CDBServer() override;

    virtual bool open(const QString& type, const QString& databaseName, const QString& host, const QString& user,
                      const QString& password);
    virtual void close();
    virtual bool isOpen() const;
    virtual QString lastError() const;

    // ---- statements
    // Runs a statement the caller prepared on the default connection with
    // its values bound; records its error.
    int execQuery(QSqlQuery& query);
    int deleteByValue(const QString& table, const QString& column, const QVariant& value);
    // Refuses an empty condition: it never empties a table.
    int deleteRecords(const QString& table, const SqlValues& condition);
    // The rows are read from `query` (may be null), which is set onto the
    // store's connection; an empty condition selects every row.
    int selectRecords(const QStringList& columns, const QString& table, const SqlValues& condition,
                      QSqlQuery* query);
    int selectRecords(const QStringList& columns, const QString& table, const SqlValues& condition,
                      const SqlOrder& order, QSqlQuery* query);
    int insertRecord(const QString& table, const QStringList& columns, const QVariantList& values);
    // Refuses an empty condition or empty assignments.
    int updateRecords(const QString& table, const SqlValues& assignments, const SqlValues& condition);

    // ---- voltage samples
    // Removes the samples of earlier days, keeps the newest 400 once more
    // than 599 are stored, then stores the sample (an empty time stores
    // nothing and gives 0). The removals only log their failures.
    int insertVisualVolData(const VolDataPoint& sample);
    // The earliest time of the device; without a row `time` keeps its value
    // and the result is 0.
    int getFirstVisualVolTime(const QString& deviceName, QString& time);
    // Appends the device's samples taken since the program started, in time
    // order, to the list of their code ("0", "49", "12", "24"); other codes
    // are dropped.
    int getVisualVolData(const QString& deviceName, QList<VolDataPoint>& type0, QList<VolDataPoint>& type49,
                         QList<VolDataPoint>& type12, QList<VolDataPoint>& type24);

    // ---- per-device records: a save inserts or replaces the device's row
    // (5 for an empty name or data); a load gives 5 without a row and then
    // leaves the out-arguments as they were.
    int saveFaultWave(const QString& deviceName, const QString& waveType, const QByteArray& wave);
    int getFaultWave(const QString& deviceName, QString& waveType, QByteArray& wave);
    int saveRecordDown(const QString& deviceName, const QByteArray& data);
    int getRecordDown(const QString& deviceName, QByteArray& data);
    int saveScodeDown(const QString& deviceName, const QByteArray& data);
    int getScodeDown(const QString& deviceName, QByteArray& data);
    int saveFaultDebug(const QString& deviceName, const QByteArray& data);
    int getFaultDebug(const QString& deviceName, QByteArray& data);

    // The ODBC connection text for a SQL Server; a value holding ";", "{",
    // "}" or "=" is enclosed in braces so it stays one value.
    static QString odbcConnectionString(const QString& host, const QString& databaseName);

private:
    // Runs `sql` with `values` bound in order on `query` (or a temporary
    // query) of the store's connection.
    int execSql(const QString& sql, const QVariantList& values, QSqlQuery* query);
    int refuse(const QString& reason);
    // Keeps the error text ("ErrorSQL:" + sql, its kind and reason) and
    // returns the kind; a failure without a kind counts as UnknownError.
    int failed(const QString& sql, int kind, const QString& reason);
    int failed(const QString& sql, const QSqlError& error);
    int saveDeviceRow(const QString& table, const QString& deviceName, const SqlValues& data);
    int loadDeviceRow(const QString& table, const QString& deviceName, const QStringList& columns,
                      QSqlQuery& query);
    int saveBytes(const QString& table, const QString& column, const QString& deviceName, const QByteArray& data);
    int loadBytes(const QString& table, const QString& column, const QString& deviceName, QByteArray& data);
    void removeEarlierDays();
    void keepNewestSamples();

    QSqlDatabase m_db;
    QString m_databaseName;
    QString m_userName;
    QString m_hostName;
    QString m_type;
    QString m_lastError;
};
