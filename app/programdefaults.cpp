/*
 * Answers single default values from an INI file through IniFile::read on every call; no value is
 * cached here. One process-wide State holds the chosen path and the keys already reported as
 * missing, both under its mutex. setPath swaps the path and forgets those reports, so a new file
 * warns again.
 */
#include "app/programdefaults.h"

#include "app/inifile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

struct State {
    QMutex mutex;
    QString path;
    QSet<QString> reported;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

namespace ProgramDefaults {

QString path()
{
    QMutexLocker locker(&state().mutex);
    // An empty stored path means the default, which is worked out again on each call rather than
    // stored.
    if (state().path.isEmpty())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/Config/defaults.ini");
    return state().path;
}

void setPath(const QString& newPath)
{
    QMutexLocker locker(&state().mutex);
    state().path = newPath;
    state().reported.clear();
}

QString value(const QString& key)
{
    const QString file = path();
    // The values of exactly the bytes read; the file is parsed again only
    // when they changed.
    const IniFile::Reading reading = IniFile::read(file);
    if (reading.newVersion && !reading.problem.isEmpty())
        qWarning().noquote() << QStringLiteral("--->ProgramDefaults: %1 not read (%2): the built-in defaults are used")
                                    .arg(file, reading.problem);
    const QString result = reading.values.value(key);
    if (result.isEmpty()) {
        QMutexLocker locker(&state().mutex);
        // Each key is warned about once until setPath clears the set; later misses return the
        // empty value silently.
        if (state().reported.contains(key))
            return result;
        state().reported.insert(key);
        locker.unlock();
        qWarning().noquote() << QStringLiteral("--->ProgramDefaults: no value for %1 in %2").arg(key, file);
    }
    return result;
}

QString defaultSoftwarePassword()
{
    return value(QStringLiteral("Software/DefaultPassword"));
}

QString defaultLockPassword()
{
    return value(QStringLiteral("Software/DefaultLockPassword"));
}

} // namespace ProgramDefaults
