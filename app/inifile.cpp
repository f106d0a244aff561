#include "app/inifile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Kept {
    QMutex mutex;
    QHash<QString, IniFile::Reading> readings;
    // One change at a time.
    QMutex changeMutex;
};

Kept& kept()
{
    static Kept k;
    return k;
}

// The paths the program reads are few; a run that reads many (tests) keeps
// the latest.
constexpr int kMostKept = 256;

// A new, empty file beside `target` for its next version, with `mode` as
// its access rights; its path, or an empty text.
QString makeSibling(const QString& target, mode_t mode, QString& problem)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3")
                                 .arg(info.absolutePath(), info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) {
            problem = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
    }
    problem = QStringLiteral("no free name");
    return {};
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

namespace IniFile {

Reading read(const QString& path)
{
    Kept& k = kept();
    {
        QMutexLocker locker(&k.mutex);
        const auto it = k.readings.constFind(path);
        if (it != k.readings.constEnd() && FileVersion::unchangedSince(path, it->version)) {
            Reading same = *it;
            same.newVersion = false;
            return same;
        }
    }
    QByteArray bytes;
    Reading reading;
    reading.version = FileVersion::read(path, bytes, &reading.problem);
    QMutexLocker locker(&k.mutex);
    const auto it = k.readings.constFind(path);
    const bool known = it != k.readings.constEnd() && it->version == reading.version;
    reading.newVersion = !known;
    if (known)
        reading.values = it->values;
    else if (reading.version.state() == FileVersion::Read)
        reading.values = IniText::parse(bytes);
    if (k.readings.size() >= kMostKept && !k.readings.contains(path))
        k.readings.clear();
    // The latest version of the same bytes: its status is the one to compare.
    k.readings.insert(path, reading);
    return reading;
}

Reading readLogged(const QString& path)
{
    const Reading reading = read(path);
    if (reading.newVersion && !reading.problem.isEmpty())
        qWarning().noquote() << QStringLiteral("--->%1 not read (%2)").arg(path, reading.problem);
    return reading;
}

bool change(const QString& path, Mode mode, const std::function<void(QSettings&)>& edit)
{
    QMutexLocker locker(&kept().changeMutex);
    // Anything at the path, a link leading nowhere too, is not created anew.
    if (mode == Mode::Create && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
        return false;
    QByteArray bytes;
    QString problem;
    const FileVersion version = FileVersion::read(path, bytes, &problem);
    if (version.state() == FileVersion::Unreadable) {
        qWarning().noquote() << QStringLiteral("--->%1 not changed (%2)").arg(path, problem);
        return false;
    }
    if (mode == Mode::ChangeExisting && !version.exists())
        return false;

    // A link is followed: the file it leads to is replaced.
    const QFileInfo info(path);
    const QString target = info.isSymLink() && version.exists() ? info.canonicalFilePath() : path;
    mode_t rights = 0666; // the process's mask applies to a new file
    struct stat status {};
    if (version.exists() && ::stat(QFile::encodeName(target).constData(), &status) == 0)
        rights = status.st_mode & 07777;

    auto fail = [&path](const QString& why) {
        qWarning().noquote() << QStringLiteral("--->%1 not changed (%2)").arg(path, why);
        return false;
    };
    const QString sibling = makeSibling(target, rights, problem);
    if (sibling.isEmpty())
        return fail(problem);
    if (version.exists())
        ::chmod(QFile::encodeName(sibling).constData(), rights);
    bool written = writeAll(sibling, bytes);
    if (written) {
        QSettings settings(sibling, QSettings::IniFormat);
        edit(settings);
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    if (!written) {
        QFile::remove(sibling);
        return fail(QStringLiteral("its new version could not be written"));
    }
    if (std::rename(QFile::encodeName(sibling).constData(), QFile::encodeName(target).constData()) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(sibling);
        return fail(problem);
    }
    return true;
}

} // namespace IniFile
