#include "app/appfont.h"

#include "app/fileversion.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>

#include <sys/stat.h>
#include <unistd.h>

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

// The name under which Qt is to add the font file at `path`, once it is
// known to be a plain file (opened without waiting, checked on what was
// opened): the name of the opened descriptor ("/proc/self/fd/N"), which is
// kept open for the rest of the process, as FreeType opens the font again
// by that name whenever Qt makes a face of it (at the add, at each filling
// of the font database, at the first text drawn in it). Whatever is put at
// `path` later, a pipe included, is never opened then. Where the system
// has no such names (no /proc), the descriptor is closed and `path` itself
// is the name. `held` is the descriptor kept, -1 when none is. Empty,
// with `problem` saying why (empty when nothing is at the path), when the
// font is not to be added.
QString checkedFontName(const QString& path, QString& problem, int& held)
{
    held = openPlainDescriptor(path, &problem, kLargestFont);
    if (held < 0)
        return QString();
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(held);
    struct stat opened {};
    struct stat named {};
    if (::fstat(held, &opened) == 0 && ::stat(QFile::encodeName(name).constData(), &named) == 0
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        return name;
    ::close(held);
    held = -1;
    return path;
}

} // namespace

int addApplicationFontFile(const QString& folder)
{
    // Only a plain file is added (a named pipe would hold whoever opens it);
    // Qt adds it by a name that leads to the very file checked, and reads
    // nothing of it into memory (FreeType maps the file).
    const QString path = fontPathIn(folder);
    QString problem;
    int held = -1;
    const QString name = checkedFontName(path, problem, held);
    if (name.isEmpty()) {
        if (!problem.isEmpty())
            qDebug().noquote() << QStringLiteral("---> %1 not read (%2)").arg(path, problem);
        return -1;
    }
    const int id = QFontDatabase::addApplicationFont(name);
    // A file Qt did not take as a font is not opened again.
    if (id < 0 && held >= 0)
        ::close(held);
    return id;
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
