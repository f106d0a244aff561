/*
 * Builds the default export file name from a folder, a stem and the time; exportFolder picks the
 * folder and defaultExportPath joins the two.
 */
#include "records/exportpath.h"

#include <QDir>
#include <QStandardPaths>

QString exportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

QString exportFileName(const QString& folder, const QString& stem, const QDateTime& now)
{
    QString base = folder;
    // Dropping every trailing slash keeps the join to one separator: "C:/Docs//" with stem "a"
    // gives "C:/Docs/a_...".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QStringLiteral("%1/%2_%3_%4_%5_%6")
        .arg(base, stem)
        .arg(now.date().month())
        .arg(now.date().day())
        .arg(now.time().hour())
        .arg(now.time().minute());
}

QString defaultExportPath(const QString& stem, const QDateTime& now)
{
    return exportFileName(exportFolder(), stem, now);
}
