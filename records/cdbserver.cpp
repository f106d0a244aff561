/*
 * Gives the record pages an SQL store whose statements are built only from checked table and
 * column names, with every value bound to a ? mark. open() replaces the process's default
 * connection with one for the chosen driver, and m_db and m_lastError are shared by all later
 * calls, so open() must succeed before statements run. The select, insert, update and delete
 * helpers all end in execSql, which prepares, binds in order and runs; on failure it leaves its
 * text in m_lastError through failed(). Before each insert, voltage samples are pruned first by
 * day and then by count. The per-device tables keep one row per device name, updated when it
 * exists and inserted otherwise.
 */
#include "records/cdbserver.h"

#include "app/appcontext.h"
#include "app/prompt.h"

#include <QDateTime>
#include <QDebug>
#include <QMap>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kVisualVolData = QStringLiteral("VisualVolData");
const QString kDeviceName = QStringLiteral("DeviceName");
constexpr int kPruneAbove = 599; // more samples than this are pruned ...
constexpr int kKeepNewest = 400; // ... down to the newest 400

// The only names a statement may carry: the five tables and their columns.
const QMap<QString, QStringList>& knownColumns()
{
    static const QMap<QString, QStringList> columns{
        {kVisualVolData, {"id", "DeviceName", "DataType", "DataTime", "VolData"}},
        {"FaultWave", {"DeviceName", "DeviceWaveType", "DeviceFaultWave"}},
        {"RecordDown", {"DeviceName", "DeviceRecordDownLoad"}},
        {"SCodeDown", {"DeviceName", "DeviceScodeDownLoad"}},
        {"FaultDebug", {"DeviceName", "DeviceFaultDebug"}},
    };
    return columns;
}

bool knownTable(const QString& table)
{
    return knownColumns().contains(table);
}

bool knownColumn(const QString& table, const QString& column)
{
    // An unknown table gives an empty list from value(), so each of its columns is refused.
    return knownColumns().value(table).contains(column);
}

// "a = ?<sep>b = ?" for the pairs, their values appended to `values`;
// false when a column is not one of the table's.
bool placeholders(const QString& table, const SqlValues& pairs, const QString& separator, QString& text,
                  QVariantList& values)
{
    // Example: FaultWave with {{DeviceName, "A"}, {DeviceWaveType, "x"}} and " and " gives
    // "DeviceName = ? and DeviceWaveType = ?" and appends A, x to values. No pairs give an empty
    // text and true.
    QStringList parts;
    for (const auto& pair : pairs) {
        if (!knownColumn(table, pair.first))
            return false;
        parts << pair.first + QStringLiteral(" = ?");
        values << pair.second;
    }
    text = parts.join(separator);
    return true;
}

bool allKnown(const QString& table, const QStringList& columns)
{
    for (const QString& column : columns) {
        if (!knownColumn(table, column))
            return false;
    }
    return true;
}

// Example: "db;1" becomes "{db;1}" and "a}b" becomes "{a}}b}". A value with none of ; { } = comes
// back unchanged.
QString odbcValue(const QString& value)
{
    static const QString special = QStringLiteral(";{}=");
    for (const QChar c : value) {
        if (special.contains(c)) {
            // Inside braces a closing brace is doubled so that it does not end the value early.
            QString quoted = value;
            quoted.replace(QStringLiteral("}"), QStringLiteral("}}"));
            return QLatin1Char('{') + quoted + QLatin1Char('}');
        }
    }
    return value;
}

} // namespace

CDBServer::CDBServer(QObject* parent)
    : QObject(parent)
{
}

CDBServer::~CDBServer() = default;

QString CDBServer::odbcConnectionString(const QString& host, const QString& databaseName)
{
    // Host and database both pass through odbcValue, so neither can add a further key to the
    // connection text.
    return QStringLiteral("DRIVER={SQL SERVER};SERVER=%1;DATABASE=%2;").arg(odbcValue(host), odbcValue(databaseName));
}

bool CDBServer::open(const QString& type, const QString& databaseName, const QString& host, const QString& user,
                     const QString& password)
{
    // Closing first means a second open() drops the earlier connection before the fields and the
    // default connection are replaced.
    close();
    m_type = type;
    m_databaseName = databaseName;
    m_hostName = host;
    m_userName = user;

    const QString sqlite = QStringLiteral("QSQLITE");
    const QString mysql = QStringLiteral("QMYSQL");
    const QString odbc = QStringLiteral("QODBC");
    // An unknown driver returns false before the old default connection is touched.
    if (type != sqlite && type != mysql && type != odbc) {
        showPromptBox(QStringLiteral("类型\"") + type + QStringLiteral("\"不正确，请重新检查数据库配置"));
        return false;
    }

    // Let go of the old handle first, so replacing the default connection
    // leaves no handle on a removed connection.
    m_db = QSqlDatabase();
    const QString connection = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(connection))
        QSqlDatabase::removeDatabase(connection);
    // With no connection name this becomes the default connection, which a QSqlQuery built without
    // a database also uses.
    m_db = QSqlDatabase::addDatabase(type);
    if (type == mysql) {
        m_db.setHostName(host);
        m_db.setDatabaseName(databaseName);
        m_db.setConnectOptions(QStringLiteral("CLIENT_SSL=1;CLIENT_IGNORE_SPACE=1"));
        m_db.setPort(3306);
    } else if (type == odbc) {
        // The driver adds UID and PWD from open(); they never sit in the
        // connection's stored name.
        m_db.setDatabaseName(odbcConnectionString(host, databaseName));
    } else {
        m_db.setDatabaseName(databaseName);
    }

    // SQLite opens without credentials; the other drivers get user and password only through
    // open().
    const bool opened = type == sqlite ? m_db.open() : m_db.open(user, password);
    if (!opened) {
        // The driver's text can echo the connection text: only the kind and
        // the driver's code reach the log.
        qDebug().noquote() << QStringLiteral("---> CDBServer: %1 database does not open, error kind %2, code %3")
                                  .arg(type)
                                  .arg(int(m_db.lastError().type()))
                                  .arg(m_db.lastError().nativeErrorCode());
        showPromptBox(QStringLiteral("Cant Open DB"));
        return false;
    }
    return true;
}

void CDBServer::close()
{
    if (m_db.isOpen())
        m_db.close();
}

bool CDBServer::isOpen() const
{
    // isValid() is false until a driver was added, so a store that never opened reports closed.
    return m_db.isValid() && m_db.isOpen();
}

QString CDBServer::lastError() const
{
    return m_lastError;
}

// ---------------------------------------------------------------- statements

int CDBServer::failed(const QString& sql, int kind, const QString& reason)
{
    // The text keeps the statement with its ? marks and never the bound values.
    m_lastError =
        QStringLiteral("ErrorSQL:") + sql + QStringLiteral("\nErrType:%1,\nErrReason:%2\n").arg(kind).arg(reason);
    return kind;
}

int CDBServer::failed(const QString& sql, const QSqlError& error)
{
    // A failed exec can still report NoError. Mapping that to UnknownError (4) keeps every failure
    // nonzero, so a caller never reads it as success.
    const int kind = error.type() == QSqlError::NoError ? int(QSqlError::UnknownError) : int(error.type());
    return failed(sql, kind, error.text());
}

int CDBServer::execQuery(QSqlQuery& query)
{
    if (query.exec())
        return 0;
    // The caller prepared the statement, so no text is known and the error starts with a bare
    // "ErrorSQL:".
    return failed(QString(), query.lastError());
}

int CDBServer::execSql(const QString& sql, const QVariantList& values, QSqlQuery* query)
{
    // A closed store runs nothing and returns 1, the ConnectionError kind.
    if (!isOpen())
        return failed(sql, QSqlError::ConnectionError, QStringLiteral("database not open"));

    QSqlQuery local(m_db);
    // A caller's query is replaced by a fresh one on m_db, which drops any earlier result or
    // binding. Without one, the local query ends with this call.
    QSqlQuery& q = query ? *query : local;
    if (query)
        q = QSqlQuery(m_db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        // Values bind by position, so they must follow the order of the ? marks. placeholders()
        // and the callers append them in that order.
        for (const QVariant& value : values)
            q.addBindValue(value);
        ok = q.exec();
    }
    if (ok)
        return 0;
    return failed(sql, q.lastError());
}

// Refusals carry no statement text and always give 2, the StatementError kind.
int CDBServer::refuse(const QString& reason)
{
    return failed(QString(), QSqlError::StatementError, reason);
}

int CDBServer::deleteByValue(const QString& table, const QString& column, const QVariant& value)
{
    // A single column = value pair, so the same table, column and condition checks as
    // deleteRecords apply.
    return deleteRecords(table, {{column, value}});
}

int CDBServer::deleteRecords(const QString& table, const SqlValues& condition)
{
    if (!knownTable(table))
        return refuse(QStringLiteral("unknown table"));
    // An empty condition is refused with 2 before any statement is built, so no table is emptied.
    if (condition.isEmpty())
        return refuse(QStringLiteral("a delete needs a condition"));
    QString where;
    QVariantList values;
    if (!placeholders(table, condition, QStringLiteral(" and "), where, values))
        return refuse(QStringLiteral("unknown column"));
    return execSql(QStringLiteral("delete from %1 where %2").arg(table, where), values, nullptr);
}

int CDBServer::selectRecords(const QStringList& columns, const QString& table, const SqlValues& condition,
                             QSqlQuery* query)
{
    return selectRecords(columns, table, condition, {}, query);
}

int CDBServer::selectRecords(const QStringList& columns, const QString& table, const SqlValues& condition,
                             const SqlOrder& order, QSqlQuery* query)
{
    if (!knownTable(table))
        return refuse(QStringLiteral("unknown table"));
    // An empty column list is refused like an unknown column, since it would build no valid
    // select.
    if (columns.isEmpty() || !allKnown(table, columns))
        return refuse(QStringLiteral("unknown column"));
    QString where;
    QVariantList values;
    if (!placeholders(table, condition, QStringLiteral(" and "), where, values))
        return refuse(QStringLiteral("unknown column"));
    QStringList orderParts;
    for (const auto& item : order) {
        if (!knownColumn(table, item.first))
            return refuse(QStringLiteral("unknown column"));
        // Any direction other than DescendingOrder is written as ASC.
        orderParts << item.first + (item.second == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }

    // Example: columns {DataType, DataTime} of VisualVolData, condition {{DeviceName, "A"}} and
    // order {{DataTime, Asc}} give "select DataType,DataTime from VisualVolData where DeviceName =
    // ? order by DataTime ASC", with "A" bound.
    QString sql = QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), table);
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    if (!orderParts.isEmpty())
        sql += QStringLiteral(" order by ") + orderParts.join(QStringLiteral(", "));
    return execSql(sql, values, query);
}

int CDBServer::insertRecord(const QString& table, const QStringList& columns, const QVariantList& values)
{
    if (!knownTable(table))
        return refuse(QStringLiteral("unknown table"));
    if (columns.isEmpty() || columns.size() != values.size() || !allKnown(table, columns))
        return refuse(QStringLiteral("unknown column or a value count that does not match"));
    // Three columns give "?,?,?," and, after the chop, "?,?,?".
    QString marks = QStringLiteral("?,").repeated(columns.size());
    marks.chop(1);
    return execSql(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(QLatin1Char(',')), marks),
                   values, nullptr);
}

int CDBServer::updateRecords(const QString& table, const SqlValues& assignments, const SqlValues& condition)
{
    if (!knownTable(table))
        return refuse(QStringLiteral("unknown table"));
    if (assignments.isEmpty() || condition.isEmpty())
        return refuse(QStringLiteral("an update needs assignments and a condition"));
    QString set;
    QString where;
    QVariantList values;
    // Assignment values are appended before condition values, matching the set-before-where order
    // of the ? marks.
    if (!placeholders(table, assignments, QStringLiteral(", "), set, values) ||
        !placeholders(table, condition, QStringLiteral(" and "), where, values))
        return refuse(QStringLiteral("unknown column"));
    return execSql(QStringLiteral("update %1 set %2 where %3").arg(table, set, where), values, nullptr);
}

// ---------------------------------------------------------- voltage samples

void CDBServer::removeEarlierDays()
{
    // This is today's midnight in the table's time format; every sample before it, that is every
    // earlier day, is deleted.
    const QString midnight = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    // Failures are only logged, and the caller still stores its sample.
    if (execSql(QStringLiteral("delete from VisualVolData where DataTime < ?"), {midnight}, nullptr) != 0)
        qDebug().noquote() << QStringLiteral("---> CDBServer: earlier samples not removed: ") + m_lastError;
}

void CDBServer::keepNewestSamples()
{
    if (!isOpen())
        return;
    // The block ends the count and id queries before any delete runs, so no result set stays open
    // on the connection during the removals.
    QList<qlonglong> old;
    {
        QSqlQuery count(m_db);
        // Example: with 599 rows stored this returns and the insert makes 600. The next call sees
        // 600, keeps 400, and the insert makes 401. A failing count also returns without removing
        // anything.
        if (!count.exec(QStringLiteral("select count(*) from VisualVolData")) || !count.next() ||
            count.value(0).toLongLong() <= kPruneAbove)
            return;
        // A plain ordered select: every driver reads it the same way.
        QSqlQuery ids(m_db);
        // Ids are read newest first, so rows from index 400 on are the ones to remove.
        if (selectRecords({QStringLiteral("id")}, kVisualVolData, {}, {{QStringLiteral("id"), Qt::DescendingOrder}},
                          &ids) != 0) {
            qDebug().noquote() << QStringLiteral("---> CDBServer: old samples not found: ") + m_lastError;
            return;
        }
        for (int row = 0; ids.next(); ++row) {
            if (row >= kKeepNewest)
                old << ids.value(0).toLongLong();
        }
    }

    // The deletes share one transaction only when the driver supports transactions and one begins.
    // Otherwise each delete stands alone, and a failure keeps the removals made before it.
    const bool transaction = m_db.driver()->hasFeature(QSqlDriver::Transactions) && m_db.transaction();
    for (const qlonglong id : qAsConst(old)) {
        if (deleteByValue(kVisualVolData, QStringLiteral("id"), id) != 0) {
            qDebug().noquote() << QStringLiteral("---> CDBServer: old samples not removed: ") + m_lastError;
            // Rolling back restores every id removed in this call.
            if (transaction)
                m_db.rollback();
            return;
        }
    }
    // A failed commit is only logged, and the insert still follows.
    if (transaction && !m_db.commit())
        qDebug().noquote() << QStringLiteral("---> CDBServer: removal of old samples not committed");
}

int CDBServer::insertVisualVolData(const VolDataPoint& sample)
{
    // An empty time stores nothing and prunes nothing.
    if (sample.dateTime.isEmpty())
        return 0;
    // Day pruning runs first, so the count pruning only weighs samples that are left from today.
    removeEarlierDays();
    keepNewestSamples();
    return insertRecord(kVisualVolData,
                        {kDeviceName, QStringLiteral("DataType"), QStringLiteral("DataTime"), QStringLiteral("VolData")},
                        {sample.deviceName, sample.dataType, sample.dateTime, sample.volData});
}

int CDBServer::getFirstVisualVolTime(const QString& deviceName, QString& time)
{
    // A query without a connection is fine here, because execSql replaces it with one on m_db.
    QSqlQuery query;
    const int result = selectRecords({QStringLiteral("DataTime")}, kVisualVolData, {{kDeviceName, deviceName}},
                                     {{QStringLiteral("DataTime"), Qt::AscendingOrder}}, &query);
    if (result == 0 && query.next())
        time = query.value(0).toString();
    return result;
}

int CDBServer::getVisualVolData(const QString& deviceName, QList<VolDataPoint>& type0, QList<VolDataPoint>& type49,
                                QList<VolDataPoint>& type12, QList<VolDataPoint>& type24)
{
    QSqlQuery query;
    const int result = selectRecords({QStringLiteral("DataType"), QStringLiteral("DataTime"), QStringLiteral("VolData")},
                                     kVisualVolData, {{kDeviceName, deviceName}},
                                     {{QStringLiteral("DataTime"), Qt::AscendingOrder}}, &query);
    if (result != 0)
        return result;

    // The program's start time is parsed in kTimeFormat; samples taken before it are skipped.
    const QDateTime start = QDateTime::fromString(AppContext::instance().getStartTime(), kTimeFormat);
    // Maps each data type code to the caller's list. An unknown code gets a null pointer from
    // value(), so its sample is dropped.
    const QMap<QString, QList<VolDataPoint>*> lists{
        {QStringLiteral("0"), &type0}, {QStringLiteral("49"), &type49},
        {QStringLiteral("12"), &type12}, {QStringLiteral("24"), &type24}};
    while (query.next()) {
        VolDataPoint sample;
        sample.deviceName = deviceName;
        sample.dataType = query.value(0).toString();
        sample.dateTime = query.value(1).toString();
        sample.volData = query.value(2).toInt();
        const QDateTime taken = QDateTime::fromString(sample.dateTime, kTimeFormat);
        QList<VolDataPoint>* list = lists.value(sample.dataType);
        // A time that does not parse gives an invalid QDateTime and its sample is dropped. Rows
        // arrive in ascending time, so each list stays in time order.
        if (list && taken.isValid() && taken >= start)
            list->append(sample);
    }
    return 0;
}

// ------------------------------------------------------- per-device records

int CDBServer::saveDeviceRow(const QString& table, const QString& deviceName, const SqlValues& data)
{
    QSqlQuery query;
    // Only whether the device already has a row is asked.
    int result = selectRecords({kDeviceName}, table, {{kDeviceName, deviceName}}, &query);
    if (result != 0)
        return result;
    if (query.next()) {
        // finish() releases the select's result before the update or insert runs on the same
        // connection.
        query.finish();
        return updateRecords(table, data, {{kDeviceName, deviceName}});
    }
    query.finish();
    // DeviceName goes first, then the data's columns in their order, so columns and values stay
    // paired.
    QStringList columns{kDeviceName};
    QVariantList values{deviceName};
    for (const auto& pair : data) {
        columns << pair.first;
        values << pair.second;
    }
    return insertRecord(table, columns, values);
}

int CDBServer::loadDeviceRow(const QString& table, const QString& deviceName, const QStringList& columns,
                             QSqlQuery& query)
{
    const int result = selectRecords(columns, table, {{kDeviceName, deviceName}}, &query);
    if (result != 0)
        return result;
    // This leaves the query on its first row, so callers read value(i) directly; a device without
    // a row gives 5.
    return query.next() ? 0 : NothingFound;
}

int CDBServer::saveFaultWave(const QString& deviceName, const QString& waveType, const QByteArray& wave)
{
    // Checked before any statement, so an empty name or wave gives 5 and no query runs.
    if (deviceName.isEmpty() || wave.isEmpty())
        return NothingFound;
    return saveDeviceRow(QStringLiteral("FaultWave"), deviceName,
                         {{QStringLiteral("DeviceWaveType"), waveType}, {QStringLiteral("DeviceFaultWave"), wave}});
}

int CDBServer::getFaultWave(const QString& deviceName, QString& waveType, QByteArray& wave)
{
    QSqlQuery query;
    const int result = loadDeviceRow(QStringLiteral("FaultWave"), deviceName,
                                     {QStringLiteral("DeviceWaveType"), QStringLiteral("DeviceFaultWave")}, query);
    if (result == 0) {
        waveType = query.value(0).toString();
        wave = query.value(1).toByteArray();
    }
    return result;
}

int CDBServer::saveBytes(const QString& table, const QString& column, const QString& deviceName,
                         const QByteArray& data)
{
    if (deviceName.isEmpty() || data.isEmpty())
        return NothingFound;
    return saveDeviceRow(table, deviceName, {{column, data}});
}

int CDBServer::loadBytes(const QString& table, const QString& column, const QString& deviceName, QByteArray& data)
{
    QSqlQuery query;
    const int result = loadDeviceRow(table, deviceName, {column}, query);
    if (result == 0)
        data = query.value(0).toByteArray();
    return result;
}

int CDBServer::saveRecordDown(const QString& deviceName, const QByteArray& data)
{
    return saveBytes(QStringLiteral("RecordDown"), QStringLiteral("DeviceRecordDownLoad"), deviceName, data);
}

int CDBServer::getRecordDown(const QString& deviceName, QByteArray& data)
{
    return loadBytes(QStringLiteral("RecordDown"), QStringLiteral("DeviceRecordDownLoad"), deviceName, data);
}

int CDBServer::saveScodeDown(const QString& deviceName, const QByteArray& data)
{
    return saveBytes(QStringLiteral("SCodeDown"), QStringLiteral("DeviceScodeDownLoad"), deviceName, data);
}

int CDBServer::getScodeDown(const QString& deviceName, QByteArray& data)
{
    return loadBytes(QStringLiteral("SCodeDown"), QStringLiteral("DeviceScodeDownLoad"), deviceName, data);
}

int CDBServer::saveFaultDebug(const QString& deviceName, const QByteArray& data)
{
    return saveBytes(QStringLiteral("FaultDebug"), QStringLiteral("DeviceFaultDebug"), deviceName, data);
}

int CDBServer::getFaultDebug(const QString& deviceName, QByteArray& data)
{
    return loadBytes(QStringLiteral("FaultDebug"), QStringLiteral("DeviceFaultDebug"), deviceName, data);
}
