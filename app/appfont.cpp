#include "app/appfont.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>

bool loadApplicationFont(const QString& folder)
{
    const QString fontPath = QStringLiteral("%1/fonts").arg(folder) + QStringLiteral("/Ubuntu-R.ttf");
    const int id = QFontDatabase::addApplicationFont(fontPath);
    if (id < 0) {
        qDebug().noquote() << QStringLiteral("---> application font into system error! ") + QString::number(id);
        qDebug().noquote() << QStringLiteral("---> error fontPath: ") + fontPath;
        return false;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        QApplication::setFont(QFont(families.first(), 12));
    qDebug().noquote() << QStringLiteral("---> application font into system success! \n");
    return true;
}
