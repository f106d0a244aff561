#include "records/exportpath.h"

#include <QDir>
#include <QStandardPaths>

QString defaultExportPath(const QString& stem, const QDateTime& now)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString name = QStringLiteral("%1_%2_%3_%4_%5")
                             .arg(stem)
                             .arg(now.date().month())
                             .arg(now.date().day())
                             .arg(now.time().hour())
                             .arg(now.time().minute());
    return QDir(folder).filePath(name);
}
