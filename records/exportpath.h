#pragma once

// The default file name a record export offers: the user's documents folder
// (the home folder when there is none) and the stem followed by "_" month "_"
// day "_" hour "_" minute, plain decimals without leading zeros, no year and
// no extension, for example "<documents>/exportScode_5_6_9_7" on 6 May at 09:07.

#include <QDateTime>
#include <QString>

// The documents folder when it exists, else the home folder.
QString exportFolder();

// folder + "/" + stem + "_<month>_<day>_<hour>_<minute>"; trailing slashes of
// the folder are dropped.
QString exportFileName(const QString& folder, const QString& stem, const QDateTime& now);

// exportFileName() in exportFolder().
QString defaultExportPath(const QString& stem, const QDateTime& now = QDateTime::currentDateTime());
