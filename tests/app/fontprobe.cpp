// One adding of the application font in a process of its own, for the
// tests that set the program's adding beside Qt's own: a first add in a
// process costs what no later one does, and an add in a process that added
// others before pays for those again.
//
//   fontprobe ours FOLDER   adds FOLDER/fonts/Ubuntu-R.ttf as the program does
//   fontprobe qt FOLDER     adds the same file with QFontDatabase::addApplicationFont
//
// The font configuration is loaded and the font database filled first, as
// at the program's start before the font thread adds the font. It prints
// one line: the font's id, the nanoseconds the add took, the nanoseconds
// the add and the filling of the database after it took (what the start
// waits for), and by how many KiB the process's anonymous memory grew from
// before the add to after a text was drawn in the font. Exit code 0 when
// the font was added.

#include "app/appfont.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>

namespace {

// The process's anonymous resident memory (RssAnon) in KiB; -1 unknown.
long anonymousKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "ours") != 0 && std::strcmp(argv[1], "qt") != 0)) {
        std::fputs("usage: fontprobe ours|qt FOLDER\n", stderr);
        return 2;
    }
    const bool ours = std::strcmp(argv[1], "ours") == 0;
    QGuiApplication app(argc, argv);
    const QString folder = QFile::decodeName(argv[2]);
    loadFontConfiguration();
    fillFontDatabase();

    const long anonBefore = anonymousKiB();
    QElapsedTimer clock;
    clock.start();
    const int id = ours ? addApplicationFontFile(folder)
                        : QFontDatabase::addApplicationFont(folder + QStringLiteral("/fonts/Ubuntu-R.ttf"));
    const qint64 addNs = clock.nsecsElapsed();
    fillFontDatabase();
    const qint64 addAndFillNs = clock.nsecsElapsed();

    if (id >= 0) {
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0), 12));
        painter.drawText(image.rect(), QString::fromUtf8("通信 UPS 12:00"));
    }
    const long anonAfter = anonymousKiB();
    std::printf("%d %lld %lld %ld\n", id, static_cast<long long>(addNs), static_cast<long long>(addAndFillNs),
                anonBefore < 0 || anonAfter < 0 ? -1 : anonAfter - anonBefore);
    return id >= 0 ? 0 : 1;
}
