#include "app/inifile.h"

#include "app/iniedit.h"
#include "app/wholefile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Kept {
    QMutex mutex;
    QHash<QString, IniFile::Reading> readings;
    // One change at a time; a change made ready and put in place at once
    // holds it throughout.
    QRecursiveMutex changeMutex;
};

Kept& kept()
{
    static Kept k;
    return k;
}

// The paths the program reads are few; a run that reads many (tests) keeps
// the latest.
constexpr int kMostKept = 256;

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool isAsciiLetterOrDigit(QChar c)
{
    return c.unicode() < 0x80 && std::isalnum(c.unicode());
}

// Whether `entry` is a name a change of `file` leaves, or left in earlier
// versions of the program: ".<file>.<8 hex digits>", alone or followed by
// ".lock" or by "." and six letters or digits.
bool isLeftoverOf(const QString& entry, const QString& file)
{
    const int length = file.size() + 10;
    if (entry.size() < length || !WholeFile::isHiddenVersionOf(entry.left(length), file))
        return false;
    const QStringRef suffix = entry.midRef(length);
    if (suffix.isEmpty() || suffix == QLatin1String(".lock"))
        return true;
    return suffix.size() == 7 && suffix.at(0) == QLatin1Char('.')
        && std::all_of(suffix.cbegin() + 1, suffix.cend(), isAsciiLetterOrDigit);
}

// Logs a change that was not made (a missing file is no news) and says
// why to the caller.
bool refused(IniFile::Refusal* refusal, IniFile::Refusal::Stage stage, const QString& path, const QString& why,
             int error = 0)
{
    if (stage != IniFile::Refusal::Missing)
        qWarning().noquote() << QStringLiteral("--->%1 not changed (%2)").arg(path, why);
    if (refusal)
        *refusal = {stage, path, why, error};
    return false;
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

} // namespace IniFile

namespace {

// The new version of the file at `path` that `newBytes` makes of its
// present bytes (empty for a new file), made ready by the rules of
// IniFile::change; null where the change is refused, or where Create finds
// something there.
std::unique_ptr<IniFile::Prepared> prepareTo(const QString& path, IniFile::Mode mode,
                                             const std::function<QByteArray(const QByteArray&)>& newBytes,
                                             IniFile::Refusal* refusal)
{
    using IniFile::Mode;
    using IniFile::Refusal;
    if (refusal)
        *refusal = Refusal();
    QMutexLocker locker(&kept().changeMutex);
    // A link is followed: the file it leads to is changed or made.
    QString problem;
    int error = 0;
    const QString target = WholeFile::linkTarget(path, problem, error);
    // Links that cannot be followed are something there, which Create
    // leaves as it is.
    if (target.isEmpty()) {
        if (mode != Mode::Create)
            refused(refusal, Refusal::NotRead, path, problem, error);
        return nullptr;
    }
    struct stat status {};
    const bool something = ::lstat(encoded(target).constData(), &status) == 0;
    if (mode == Mode::Create && something)
        return nullptr;
    QByteArray bytes;
    const FileVersion version = FileVersion::read(target, bytes, &problem);
    if (version.state() == FileVersion::Unreadable) {
        refused(refusal, Refusal::NotRead, path, problem, version.systemError());
        return nullptr;
    }
    if (mode == Mode::ChangeExisting && !version.exists()) {
        refused(refusal, Refusal::Missing, path, QStringLiteral("no such file"), ENOENT);
        return nullptr;
    }

    auto prepared = std::make_unique<IniFile::Prepared>(path);
    const QByteArray changed = newBytes(bytes);
    if (version.exists() && changed == bytes)
        return prepared;
    // A file the running account may not write keeps its bytes, though its
    // folder would let a new version take its place.
    if (version.exists() && !WholeFile::accountMayWrite(target, error)) {
        refused(refusal, Refusal::NotWritten, path, systemWords(error), error);
        return nullptr;
    }
    // The owner and rights of the file read (a plain file, so lstat saw it).
    WholeFile::Draft& draft = prepared->draft();
    if (!draft.open(target, version.exists() ? &status : nullptr, error) || !draft.write(changed, error)) {
        refused(refusal, Refusal::NotWritten, path, systemWords(error), error);
        return nullptr;
    }
    return prepared;
}

bool changeTo(const QString& path, IniFile::Mode mode, const std::function<QByteArray(const QByteArray&)>& newBytes,
              IniFile::Refusal* refusal)
{
    QMutexLocker locker(&kept().changeMutex);
    const std::unique_ptr<IniFile::Prepared> prepared = prepareTo(path, mode, newBytes, refusal);
    return prepared && prepared->commit(refusal);
}

} // namespace

namespace IniFile {

bool change(const QString& path, Mode mode, const std::function<void(IniEdit&)>& edit, Refusal* refusal)
{
    return changeTo(
        path, mode,
        [&edit](const QByteArray& bytes) {
            IniEdit text(bytes);
            edit(text);
            return text.text();
        },
        refusal);
}

std::unique_ptr<Prepared> preparePut(const QString& path, const QByteArray& bytes, Refusal* refusal)
{
    return prepareTo(
        path, Mode::CreateOrChange, [&bytes](const QByteArray&) { return bytes; }, refusal);
}

Prepared::Prepared(const QString& path) : m_path(path) {}

Prepared::~Prepared() = default;

bool Prepared::commit(Refusal* refusal)
{
    if (refusal)
        *refusal = Refusal();
    // Bytes that came out the same: nothing to put in place.
    if (!m_draft.isOpen())
        return true;
    QMutexLocker locker(&kept().changeMutex);
    int error = 0;
    if (m_draft.commit(error))
        return true;
    return refused(refusal, Refusal::NotWritten, m_path, systemWords(error), error);
}

void removeLeftovers(const QStringList& paths)
{
    QMutexLocker locker(&kept().changeMutex);
    // The names of the files by their folder: each folder is listed once.
    QMap<QString, QStringList> names;
    for (const QString& path : paths) {
        QString problem;
        int error = 0;
        const QFileInfo target(WholeFile::linkTarget(path, problem, error));
        if (!target.fileName().isEmpty())
            names[target.absolutePath()] << target.fileName();
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        DIR* folder = ::opendir(encoded(it.key()).constData());
        if (!folder)
            continue;
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.')
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            if (std::none_of(it.value().cbegin(), it.value().cend(),
                             [&](const QString& file) { return isLeftoverOf(name, file); }))
                continue;
            const QByteArray file = encoded(it.key() + QLatin1Char('/') + name);
            struct stat info {};
            if (::lstat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(file.constData()) == 0)
                qDebug().noquote() << QStringLiteral("--->%1 removed (left by a change that did not end)")
                                          .arg(QString::fromLocal8Bit(file));
        }
        ::closedir(folder);
    }
}

} // namespace IniFile
