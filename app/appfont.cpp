#include "app/appfont.h"

#include "app/fileversion.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>

#ifdef UPS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// The font file is some megabytes; one far larger is none of ours.
constexpr qint64 kLargestFont = 64 * 1024 * 1024;

QString fontPathIn(const QString& folder)
{
    return QStringLiteral("%1/fonts").arg(folder) + QStringLiteral("/Ubuntu-R.ttf");
}

} // namespace

int addApplicationFontFile(const QString& folder)
{
    // Only a plain file is read (a named pipe would hold the reader); the
    // font is handed over as bytes, so nothing else opens its path.
    const QString path = fontPathIn(folder);
    QByteArray bytes;
    QString problem;
    if (FileVersion::read(path, bytes, &problem, kLargestFont).state() != FileVersion::Read) {
        if (!problem.isEmpty())
            qDebug().noquote() << QStringLiteral("---> %1 not read (%2)").arg(path, problem);
        return -1;
    }
    return QFontDatabase::addApplicationFontFromData(bytes);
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
