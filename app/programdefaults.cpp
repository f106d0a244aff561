#include "app/programdefaults.h"

#include "app/fileversion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

namespace {

struct State {
    QMutex mutex;
    QString path;
    QSet<QString> reported;
    // The values of the file last read, kept while its bytes stay the same,
    // so the card link's requests do not parse the file again each time.
    QString cachedPath;
    FileVersion cachedVersion;
    QHash<QString, QString> cachedValues;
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
    state().cachedPath.clear();
}

QString value(const QString& key)
{
    const QString file = path();
    const FileVersion version = FileVersion::of(file);
    QMutexLocker locker(&state().mutex);
    State& st = state();
    if (st.cachedPath != file || st.cachedVersion != version) {
        st.cachedPath = file;
        st.cachedVersion = version;
        st.cachedValues.clear();
        if (version.exists()) {
            QSettings settings(file, QSettings::IniFormat);
            const QStringList keys = settings.allKeys();
            for (const QString& k : keys)
                st.cachedValues.insert(k, settings.value(k).toString());
        }
    }
    const QString result = st.cachedValues.value(key);
    if (result.isEmpty()) {
        if (!st.reported.contains(key)) {
            st.reported.insert(key);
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
