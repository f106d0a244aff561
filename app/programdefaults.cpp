#include "app/programdefaults.h"

#include "app/fileversion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QTemporaryFile>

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

// The values of an INI text. QSettings reads files only, and keeps what it
// read of a path while the file's size and modification time stay the
// same, so the text goes through a file of its own, named afresh each time.
bool parseValues(const QByteArray& bytes, QHash<QString, QString>& values, QString& problem)
{
    values.clear();
    QTemporaryFile copy;
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        problem = copy.errorString();
        return false;
    }
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        values.insert(key, settings.value(key).toString());
    return true;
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
    // The values used are those of the bytes whose version is kept.
    QByteArray bytes;
    QString problem;
    const FileVersion version = FileVersion::read(file, bytes, &problem);
    QStringList notices;
    QMutexLocker locker(&state().mutex);
    State& st = state();
    if (st.cachedPath != file || st.cachedVersion != version) {
        st.cachedPath = file;
        st.cachedVersion = version;
        st.cachedValues.clear();
        if (version.state() == FileVersion::Read && !parseValues(bytes, st.cachedValues, problem))
            st.cachedVersion = FileVersion(); // tried again at the next call
        if (!problem.isEmpty())
            notices << QStringLiteral("--->ProgramDefaults: %1 not read (%2): the built-in defaults are used")
                           .arg(file, problem);
    }
    const QString result = st.cachedValues.value(key);
    if (result.isEmpty() && !st.reported.contains(key)) {
        st.reported.insert(key);
        notices << QStringLiteral("--->ProgramDefaults: no value for %1 in %2").arg(key, file);
    }
    locker.unlock();
    for (const QString& notice : qAsConst(notices))
        qWarning().noquote() << notice;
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
