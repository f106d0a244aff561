#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The rules of the history record page that need no screen.

// The header line of a history CSV file (without its line end).
QString historyCsvHeader();

// One CSV field: "[ " + text + " ]", enclosed in double quotes with inner
// quotes doubled when it holds a comma, a double quote, CR or LF, so that a
// record always stays one line of five fields.
QString historyCsvField(const QString& text);

// The whole CSV file: UTF-8 byte-order mark, the header line and one line
// per record (number from 1, then the record's four texts), each ended by LF.
QByteArray historyCsvBytes(const QList<QStringList>& records);

// False for the models that keep no history ("KV11(1-3kVA)").
bool historyDownloadOffered(const QString& deviceName);

// How many leading rows of the table (filled from `shown`) still show the
// same records as `records`: all of them while the list only grew, 0 when
// it got shorter or its rows changed. Compares one row, not the list.
int historyRowsStillShown(const QList<QStringList>& shown, const QList<QStringList>& records);
