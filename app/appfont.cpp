#include "app/appfont.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>

#ifdef UPS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

QString fontPathIn(const QString& folder)
{
    return QStringLiteral("%1/fonts").arg(folder) + QStringLiteral("/Ubuntu-R.ttf");
}

} // namespace

int addApplicationFontFile(const QString& folder)
{
    return QFontDatabase::addApplicationFont(fontPathIn(folder));
}

void fillFontDatabase()
{
    // Making the database object fills it when it is empty.
    const QFontDatabase database;
    Q_UNUSED(database)
}

void loadFontConfiguration()
{
#ifdef UPS_HAVE_FONTCONFIG
    FcInit();
#endif
}

bool applyApplicationFont(int id, const QString& folder)
{
    if (id < 0) {
        qDebug().noquote() << QStringLiteral("---> application font into system error! ") + QString::number(id);
        qDebug().noquote() << QStringLiteral("---> error fontPath: ") + fontPathIn(folder);
        return false;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        QApplication::setFont(QFont(families.first(), 12));
    qDebug().noquote() << QStringLiteral("---> application font into system success! \n");
    return true;
}

bool loadApplicationFont(const QString& folder)
{
    return applyApplicationFont(addApplicationFontFile(folder), folder);
}
