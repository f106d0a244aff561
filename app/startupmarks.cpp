#include "app/startupmarks.h"

#include <QByteArray>
#include <QFile>
#include <QTextStream>
#include <QVector>

#include <ctime>

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

const QByteArray& marksPath()
{
    static const QByteArray path = qgetenv("UPSMONITOR_STARTUP_MARKS");
    return path;
}

struct Mark {
    double ms;
    const char* name;
};

QVector<Mark>& marks()
{
    static QVector<Mark> list;
    return list;
}

// Milliseconds since the process started: the boot-time clock now, less
// the process's start time from /proc (field 22, in clock ticks since boot).
double msSinceProcessStart()
{
#ifdef __linux__
    static const double startMs = [] {
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return -1.0;
        const QByteArray text = stat.readAll();
        // Fields after the command name, which ends with the last ")".
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 20)
            return -1.0;
        const double ticks = fields.at(19).toDouble(); // field 22 of the whole line
        return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return startMs < 0 ? nowMs : nowMs - startMs;
#else
    return 0.0;
#endif
}

} // namespace

void startupMark(const char* name)
{
    if (marksPath().isEmpty())
        return;
    marks().append({msSinceProcessStart(), name});
}

void writeStartupMarks()
{
    if (marksPath().isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(marksPath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (const Mark& mark : qAsConst(marks()))
        out << QString::number(mark.ms, 'f', 1) << ' ' << mark.name << '\n';
}
