#include "app/startupmarks.h"

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTextStream>
#include <QVector>
#include <QWindow>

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

// Milliseconds since the process started. A watcher that started the
// process may hand over the moment it did (UPSMONITOR_START_CLOCK_MS, the
// monotonic clock in milliseconds): then on that clock, to the tenth of a
// millisecond. Otherwise the boot-time clock now, less the process's start
// time from /proc (field 22, in clock ticks since boot, so only to 10 ms).
double msSinceProcessStart()
{
#ifdef __linux__
    static const double watcherStart = [] {
        bool ok = false;
        const double ms = qEnvironmentVariable("UPSMONITOR_START_CLOCK_MS").toDouble(&ok);
        return ok ? ms : -1.0;
    }();
    if (watcherStart >= 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - watcherStart;
    }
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

// Lets the window handle its first expose event, then marks.
class FirstPaintWatch : public QObject
{
public:
    explicit FirstPaintWatch(QWindow* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::Expose || !m_window->isExposed())
            return false;
        m_window->removeEventFilter(this);
        startupMark("exposed");
        // The window paints its widgets while it handles the event.
        static_cast<QObject*>(m_window.data())->event(event);
        startupMark("first paint");
        writeStartupMarks();
        deleteLater();
        return true;
    }

private:
    QPointer<QWindow> m_window;
};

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
    // The marks are written a second time at the first paint: the file is
    // replaced whole, so that a reader never finds it cut short or empty.
    QSaveFile file(QString::fromLocal8Bit(marksPath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (const Mark& mark : qAsConst(marks()))
        out << QString::number(mark.ms, 'f', 1) << ' ' << mark.name << '\n';
    out.flush();
    file.commit();
}

void markFirstPaint(QWindow* window)
{
    if (marksPath().isEmpty() || !window)
        return;
    new FirstPaintWatch(window);
}
