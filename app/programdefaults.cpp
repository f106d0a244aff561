#include "app/programdefaults.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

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
    QString result;
    if (QFile::exists(file)) {
        QSettings settings(file, QSettings::IniFormat);
        result = settings.value(key).toString();
    }
    if (result.isEmpty()) {
        QMutexLocker locker(&state().mutex);
        if (!state().reported.contains(key)) {
            state().reported.insert(key);
            locker.unlock();
            qWarning().noquote() << "--->ProgramDefaults: no value for" << key << "in" << file;
        }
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
