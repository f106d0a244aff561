#pragma once

// Small helpers shared by the tests.

#include "app/prompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Slack added to a wait for what must come (an answer, a timer's work): on
// a busy machine these come late, and a wait that ends on its condition
// costs nothing when they do not. Waits that check a silence stay short.
inline constexpr int kWaitSlackMs = 5000;

// How long a wait for a child process gives it to come up, take a command
// or end (a simulator, the program): well under a second on a quiet
// machine, many seconds on a crowded one; the wait ends as soon as it can.
inline constexpr int kStartWaitMs = 30000;

// How late this thread's event loop ran its timers, as a reference taken
// in the same run for a test that times what a timer of the program did in
// that thread: a busy machine, or a process stopped for a while, delays the
// program's timers and this one alike. A precise timer ticks every kTickMs
// on the given clock; each tick notes how much later than due it came.
class LoopLateness
{
public:
    static constexpr int kTickMs = 10;

    explicit LoopLateness(const QElapsedTimer* clock) : m_clock(clock)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = m_clock->nsecsElapsed() / 1e6;
            if (m_last >= 0)
                m_ticks << qMakePair(now, qMax(0.0, now - m_last - kTickMs));
            m_last = now;
        });
        m_timer.start(kTickMs);
    }

    // The largest lateness of a tick from fromMs to a little after toMs (a
    // tick held up inside the span may only run after the span's end): how
    // late a timer of the program due in the span may have come.
    double within(double fromMs, double toMs) const
    {
        double late = 0;
        for (const auto& tick : m_ticks) {
            if (tick.first > fromMs && tick.first <= toMs + 5 * kTickMs)
                late = qMax(late, tick.second);
        }
        return late;
    }

private:
    const QElapsedTimer* m_clock;
    QTimer m_timer;
    double m_last = -1;
    QList<QPair<double, double>> m_ticks;
};

// Replaces the prompt boxes for its lifetime and records what they would show.
class PromptRecorder
{
public:
    PromptRecorder()
    {
        m_previous = setPromptHandler([this](const QString& title, const QString& text, QWidget*) {
            QMutexLocker locker(&m_mutex);
            m_prompts.append(qMakePair(title, text));
        });
    }
    ~PromptRecorder() { setPromptHandler(m_previous); }

    QList<QPair<QString, QString>> prompts() const
    {
        QMutexLocker locker(&m_mutex);
        return m_prompts;
    }
    QStringList texts() const
    {
        QStringList list;
        for (const auto& p : prompts())
            list << p.second;
        return list;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_prompts.clear();
    }

private:
    PromptHandler m_previous;
    mutable QMutex m_mutex;
    QList<QPair<QString, QString>> m_prompts;
};

// Waits in a real event loop until `done` holds or `timeoutMs` pass; true
// when it held. QTRY_* and QTest::qWait sleep 10 ms between their turns of
// the event loop, which makes the program's own timers fire up to 10 ms
// late: a test that times them waits here instead. Once `done` has held it
// is not asked again: the loop's last pass may already have changed what it
// saw (a state that lasts a moment only is acted on with actInEventLoopWhen).
template <typename Predicate>
bool waitInEventLoop(Predicate done, int timeoutMs)
{
    bool held = done();
    if (held)
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!held && done()) {
            held = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(5);
    loop.exec();
    return held || done();
}

// Runs `act` in the very turn of the event loop that finds `condition`
// true, before anything else the program does can change what it found;
// false when the condition did not come within `timeoutMs`.
template <typename Predicate, typename Action>
bool actInEventLoopWhen(Predicate condition, Action act, int timeoutMs)
{
    return waitInEventLoop(
        [&] {
            if (!condition())
                return false;
            act();
            return true;
        },
        timeoutMs);
}

inline QByteArray readWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Ends a helper process: asked to terminate, killed when it has not ended
// within 5 s.
inline void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// The id of a process that has ended (and been waited for); 0 when none
// could be started.
inline qint64 endedProcessId()
{
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), QStringList());
    if (!ended.waitForStarted(5000))
        return 0;
    const qint64 pid = ended.processId();
    return ended.waitForFinished(5000) ? pid : 0;
}

// QSettings (IniFormat) on an INI file as it is now. QSettings keeps what
// it read of a path and takes a file of the same size and modification time
// (to the millisecond) for unchanged, which a file the program rewrote an
// instant before may well be: it would then read old values, or write them
// back over the program's change. So it works on a copy under a name of its
// own, and what it changed replaces the file whole when it goes.
class IniFileSettings
{
public:
    explicit IniFileSettings(const QString& path) : m_path(path), m_before(readWholeFile(path))
    {
        const QString copy = m_copy.filePath(QStringLiteral("copy.ini"));
        writeWholeFile(copy, m_before);
        m_settings.reset(new QSettings(copy, QSettings::IniFormat));
    }
    ~IniFileSettings()
    {
        m_settings->sync();
        const QByteArray after = readWholeFile(m_settings->fileName());
        if (after == m_before)
            return;
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly) && file.write(after) == after.size())
            file.commit();
    }
    IniFileSettings(const IniFileSettings&) = delete;
    IniFileSettings& operator=(const IniFileSettings&) = delete;

    QSettings* operator->() const { return m_settings.get(); }
    QSettings& settings() const { return *m_settings; }

private:
    const QString m_path;
    const QByteArray m_before;
    QTemporaryDir m_copy;
    std::unique_ptr<QSettings> m_settings;
};

// Each key's value as QSettings (IniFormat) gives it, value(key).toString(),
// of the INI file at a path it has not read before.
inline QMap<QString, QString> settingsValues(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

// Writes the keys with their values into a group of an ini file.
inline void writeIniGroup(const QString& path, const QString& group, const QMap<QString, QString>& keys)
{
    IniFileSettings ini(path);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        ini->setValue(group + "/" + it.key(), it.value());
}
