/*
 * Reads and writes the program's five settings INI files, all in one folder that each init
 * function stores, and uses IniFile for every file access. Getters read the file on each call and
 * cache the converted value. When the file cannot be used, they return the last cached value (kept
 * per device group for restart keys), or zero or empty when there is none. Setters check ranges
 * themselves and otherwise change only existing files, while the init functions create files with
 * their defaults. resetSettingsCaches empties every cache that has been used so far.
 */
#include "app/settingsfiles.h"

#include "app/iniedit.h"
#include "app/inifile.h"
#include "app/lockmap.h"
#include "app/programdefaults.h"
#include "host/autostartentry.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <optional>

namespace {

const QString kQtConfig = QStringLiteral("qt_config.ini");
const QString kSoftwarePwd = QStringLiteral("softwarePassword.ini");
const QString kSmallMachine = QStringLiteral("smallMachine.ini");
const QString kRestart = QStringLiteral("restartSetting.ini");
const QString kConnProtocol = QStringLiteral("connProtocol.ini");

// Guards the folder, which stays empty until an init function stores one; every file path is built
// from it on each call.
QMutex& folderMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& folderText()
{
    static QString folder;
    return folder;
}

// Each init function stores its folder; the last one stored is used for all five files.
void storeFolder(const QString& folder)
{
    QMutexLocker locker(&folderMutex());
    folderText() = folder;
}

QString filePath(const QString& name)
{
    return QStringLiteral("%1/%2").arg(settingsFolder(), name);
}

// The slash separates group from key in "Group/Key" names, so it cannot stay inside a group: the
// device "/dev/ttyUSB0" gets the group ".dev.ttyUSB0".
QString groupOf(const QString& device)
{
    QString group = device;
    group.replace(QLatin1Char('/'), QLatin1Char('.'));
    return group;
}

// ChangeExisting: a missing file is not made here; only the init functions create files.
bool writeKey(const QString& file, const QString& key, const QString& value, IniFile::Refusal* refusal)
{
    auto change = [&](IniEdit& text) { text.setValue(key, value); };
    return IniFile::change(filePath(file), IniFile::Mode::ChangeExisting, change, refusal);
}

bool writeKey(const QString& file, const QString& key, int value, IniFile::Refusal* refusal)
{
    return writeKey(file, key, QString::number(value), refusal);
}

// A value the setter refuses itself: nothing was asked of the file.
bool refuseValue(IniFile::Refusal* refusal)
{
    if (refusal)
        *refusal = IniFile::Refusal();
    return false;
}

// The file's values; none when there is no file, or one that cannot be
// used (logged once per version of what lies there).
std::optional<IniText::Values> readValues(const QString& file)
{
    // Only a reading whose state is Read counts; any other state gives no values.
    const IniFile::Reading reading = IniFile::readLogged(filePath(file));
    if (reading.version.state() == FileVersion::Read)
        return reading.values;
    return std::nullopt;
}

// A readable file without the key gives an empty string, not nullopt, so readCached then stores
// the converted empty value (0 for numbers).
std::optional<QString> readKey(const QString& file, const QString& key)
{
    const std::optional<IniText::Values> values = readValues(file);
    if (!values)
        return std::nullopt;
    return values->value(key);
}

// The numeric conversions give 0 for text that is not a number: "abc" and "" both become 0.
template <typename T> T convert(const QString& value);
template <> int convert<int>(const QString& value) { return value.toInt(); }
template <> unsigned convert<unsigned>(const QString& value) { return value.toUInt(); }
template <> QString convert<QString>(const QString& value) { return value; }

// A getter's last value. Device keys keep one value per device, so one
// device never receives another device's value.
template <typename T> class Cache
{
public:
    // Returns T() (0 or an empty string) for a group that has no value yet; file-wide values use
    // the empty string as their key.
    T get(const QString& device = QString()) const
    {
        QMutexLocker locker(&m_mutex);
        return m_values.value(device, T());
    }
    void set(const T& value, const QString& device = QString())
    {
        QMutexLocker locker(&m_mutex);
        m_values.insert(device, value);
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_values.clear();
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, T> m_values;
};

// Filled as each cache function is first called, so resetSettingsCaches clears only caches already
// in use.
QList<std::function<void()>>& cacheResetters()
{
    static QList<std::function<void()>> list;
    return list;
}

// The resetter keeps a reference to the cache, which must live until the program ends.
template <typename T> Cache<T>& registered(Cache<T>& cache)
{
    cacheResetters().append([&cache] { cache.clear(); });
    return cache;
}

// Example: the file holds "5", so 5 is cached and returned. If the file then cannot be read, the
// cached 5 is returned; if the file was never read, 0 is returned.
template <typename T> T readCached(Cache<T>& cache, const QString& file, const QString& key)
{
    const std::optional<QString> value = readKey(file, key);
    if (!value)
        return cache.get();
    const T result = convert<T>(*value);
    cache.set(result);
    return result;
}

// Like readCached, but the key lives in restartSetting.ini under the device's group, and the cache
// slot is that group.
template <typename T>
T readDeviceCached(Cache<T>& cache, const QString& device, const QString& name)
{
    const QString group = groupOf(device);
    const std::optional<QString> value = readKey(kRestart, group + QLatin1Char('/') + name);
    if (!value)
        return cache.get(group);
    const T result = convert<T>(*value);
    cache.set(result, group);
    return result;
}

// An empty value is refused before the file is touched, so these setters never blank a key.
bool writeDeviceText(const QString& device, const QString& name, const QString& value, IniFile::Refusal* refusal)
{
    if (value.isEmpty())
        return refuseValue(refusal);
    return writeKey(kRestart, groupOf(device) + QLatin1Char('/') + name, value, refusal);
}

// Each cache is made on first use and never deleted, so the reference its resetter holds stays
// valid; the function-local static makes the registration happen once.
#define UPS_CACHE(type, name)                                                                                      \
    Cache<type>& name()                                                                                            \
    {                                                                                                              \
        static Cache<type>& cache = registered(*new Cache<type>);                                                  \
        return cache;                                                                                              \
    }

UPS_CACHE(int, languageCache)
UPS_CACHE(unsigned, trayCache)
UPS_CACHE(QString, softwarePwdCache)
UPS_CACHE(unsigned, smEnCache)
UPS_CACHE(unsigned, smReadEnCache)
UPS_CACHE(unsigned, smCmboxACache)
UPS_CACHE(unsigned, smCmboxCCache)
UPS_CACHE(QString, smTimeACache)
UPS_CACHE(QString, smTimeBCache)
UPS_CACHE(int, smTimeCCache)
UPS_CACHE(QString, smTimeDCache)
UPS_CACHE(int, smTimeECache)
UPS_CACHE(QString, smPathCache)
UPS_CACHE(QString, smDirPathCache)
UPS_CACHE(int, resEnCache)
UPS_CACHE(int, resConnCache)
UPS_CACHE(QString, resDevNameCache)
UPS_CACHE(QString, resNickCache)
UPS_CACHE(QString, resBaudCache)
UPS_CACHE(QString, resProtocolCache)
UPS_CACHE(QString, resSerialCache)
UPS_CACHE(QString, resAddressCache)
UPS_CACHE(int, resPortCache)
UPS_CACHE(QString, resIpCache)
UPS_CACHE(int, editionCache)

#undef UPS_CACHE

using KeyValues = QList<QPair<QString, QString>>;

// All defaults go in one IniFile change in Create mode, in the order listed.
bool createWithDefaults(const QString& file, const KeyValues& values)
{
    return IniFile::change(filePath(file), IniFile::Mode::Create, [&](IniEdit& text) {
        for (const auto& kv : values)
            text.setValue(kv.first, kv.second);
    });
}

} // namespace

QString settingsFolder()
{
    // Returns a copy made under the lock.
    QMutexLocker locker(&folderMutex());
    return folderText();
}

QStringList settingsFilePaths()
{
    QStringList paths;
    // The order is fixed: qt_config, softwarePassword, smallMachine, restartSetting, connProtocol.
    for (const QString& name : {kQtConfig, kSoftwarePwd, kSmallMachine, kRestart, kConnProtocol})
        paths << filePath(name);
    return paths;
}

void initQtConfigIni(const QString& folder)
{
    storeFolder(folder);
    createWithDefaults(kQtConfig, {{QStringLiteral("user_Info/languageId"), QStringLiteral("0")},
                                   {QStringLiteral("user_Info/SYSTEMTRAYEN"), QStringLiteral("0")}});
}

void initSoftwarePwdIni(const QString& folder)
{
    storeFolder(folder);
    // An existing password file is left as it is, so a stored digest is never replaced by the
    // defaults.
    if (QFileInfo::exists(filePath(kSoftwarePwd)))
        return;
    const QString password = ProgramDefaults::defaultSoftwarePassword();
    const QString lock = ProgramDefaults::defaultLockPassword();
    if (password.isEmpty()) {
        // Without the default password no file is made: an empty digest
        // would let anybody in.
        qWarning() << "--->initSoftwarePwdIni: no default password, softwarePassword.ini not created";
        return;
    }
    // The password is stored as its digest text; LOCKSTA starts at 1, and the lock password is
    // stored as given.
    createWithDefaults(kSoftwarePwd, {{QStringLiteral("PWDCONF/ZEV"), passwordDigestText(password)},
                                      {QStringLiteral("PWDCONF/LOCKSTA"), QStringLiteral("1")},
                                      {QStringLiteral("PWDCONF/LOCKPWD"), lock}});
}

void initSmallMachineIni(const QString& folder)
{
    storeFolder(folder);
    createWithDefaults(kSmallMachine, {{QStringLiteral("SMALLM/EN"), QStringLiteral("0")},
                                       {QStringLiteral("SMALLM/READEN"), QStringLiteral("0")},
                                       {QStringLiteral("SMALLM/CMBOXA"), QStringLiteral("0")},
                                       {QStringLiteral("SMALLM/CMBOXC"), QStringLiteral("0")},
                                       {QStringLiteral("SMALLM/TIMEA"), QStringLiteral("1")},
                                       {QStringLiteral("SMALLM/TIMEB"), QStringLiteral("5")},
                                       {QStringLiteral("SMALLM/TIMEC"), QStringLiteral("1")},
                                       {QStringLiteral("SMALLM/TIMED"), QStringLiteral("5")},
                                       {QStringLiteral("SMALLM/TIMEE"), QStringLiteral("1")},
                                       {QStringLiteral("SMALLM/PATH"), QString()},
                                       {QStringLiteral("SMALLM/DIRPATH"), QString()}});
}

void initConnProtocolIni(const QString& folder)
{
    storeFolder(folder);
    createWithDefaults(kConnProtocol, {{QStringLiteral("CONN/PROTOCOL"), QStringLiteral("1")}});
}

void initRestartSettingIni(const QString& folder)
{
    storeFolder(folder);
    createWithDefaults(kRestart, {{QStringLiteral("RES/RESEN"), QStringLiteral("0")}});
}

// ---- qt_config.ini

int getLanguageId()
{
    const int id = readCached(languageCache(), kQtConfig, QStringLiteral("user_Info/languageId"));
    // The unsigned cast folds the negative case into one test: -1 becomes a huge value, so only 0
    // and 1 pass. Values such as 2 or -1 are cached and returned as 0.
    if (static_cast<unsigned>(id) > 1) {
        languageCache().set(0);
        return 0;
    }
    return id;
}

bool setLanguageId(int id, IniFile::Refusal* refusal)
{
    // The cache is compared, not the file: before any getLanguageId call the cache holds 0, so a
    // request to set 0 at that point is refused without writing.
    const int cached = languageCache().get();
    if (id < 0 || id > 1 || id == cached)
        return refuseValue(refusal);
    // The run's language follows what is stored: a choice that could not
    // be kept is not taken for this run either.
    languageCache().set(id);
    if (writeKey(kQtConfig, QStringLiteral("user_Info/languageId"), id, refusal))
        return true;
    // The write failed, so the earlier language is cached again.
    languageCache().set(cached);
    return false;
}

unsigned getSystemTrayEn()
{
    // toUInt gives 0 for text that is not a number and for negative text.
    return readCached(trayCache(), kQtConfig, QStringLiteral("user_Info/SYSTEMTRAYEN"));
}

bool setSystemTrayEn(const QString& value, IniFile::Refusal* refusal)
{
    return writeKey(kQtConfig, QStringLiteral("user_Info/SYSTEMTRAYEN"), value, refusal);
}

// ---- softwarePassword.ini

QString getSoftwarePwd()
{
    return readCached(softwarePwdCache(), kSoftwarePwd, QStringLiteral("PWDCONF/ZEV"));
}

bool setSoftwarePwd(const QString& digestText, IniFile::Refusal* refusal)
{
    // Stores the digest text exactly as passed; no digest is made here and no cache is updated.
    return writeKey(kSoftwarePwd, QStringLiteral("PWDCONF/ZEV"), digestText, refusal);
}

// ---- smallMachine.ini

#define UPS_SMALLM(getter, setter, type, cache, key)                                                               \
    type getter() { return readCached(cache(), kSmallMachine, QStringLiteral("SMALLM/" key)); }                   \
    bool setter(const QString& value, IniFile::Refusal* refusal)                                                   \
    {                                                                                                              \
        return writeKey(kSmallMachine, QStringLiteral("SMALLM/" key), value, refusal);                             \
    }

// Each line makes a getter that reads SMALLM/<key> through its own cache and a setter that writes
// the text unchecked. The setters leave the cache alone, so the next getter call reads the file.
UPS_SMALLM(getSmallMachineEn, setSmallMachineEn, unsigned, smEnCache, "EN")
UPS_SMALLM(getSmallMachineReadEn, setSmallMachineReadEn, unsigned, smReadEnCache, "READEN")
UPS_SMALLM(getSmallMachineCmboxA, setSmallMachineCmboxA, unsigned, smCmboxACache, "CMBOXA")
UPS_SMALLM(getSmallMachineCmboxC, setSmallMachineCmboxC, unsigned, smCmboxCCache, "CMBOXC")
UPS_SMALLM(getSmallMachineTimeA, setSmallMachineTimeA, QString, smTimeACache, "TIMEA")
UPS_SMALLM(getSmallMachineTimeB, setSmallMachineTimeB, QString, smTimeBCache, "TIMEB")
UPS_SMALLM(getSmallMachineTimeC, setSmallMachineTimeC, int, smTimeCCache, "TIMEC")
UPS_SMALLM(getSmallMachineTimeD, setSmallMachineTimeD, QString, smTimeDCache, "TIMED")
UPS_SMALLM(getSmallMachineTimeE, setSmallMachineTimeE, int, smTimeECache, "TIMEE")
UPS_SMALLM(getSmallMachinePath, setSmallMachinePath, QString, smPathCache, "PATH")
UPS_SMALLM(getSmallMachineDirPath, setSmallMachineDirPath, QString, smDirPathCache, "DIRPATH")

#undef UPS_SMALLM

bool setSmallMachineValues(const QList<QPair<QString, QString>>& values, IniFile::Refusal* refusal)
{
    // All pairs go into the file in one change; keys are given without the SMALLM/ prefix.
    auto change = [&](IniEdit& text) {
        for (const auto& value : values)
            text.setValue(QStringLiteral("SMALLM/") + value.first, value.second);
    };
    return IniFile::change(filePath(kSmallMachine), IniFile::Mode::ChangeExisting, change, refusal);
}

// ---- restartSetting.ini

int getResEn()
{
    return readCached(resEnCache(), kRestart, QStringLiteral("RES/RESEN"));
}

bool setResEn(unsigned value, IniFile::Refusal* refusal)
{
    // Only 0 and 1 are stored.
    if (value > 1)
        return refuseValue(refusal);
    return writeKey(kRestart, QStringLiteral("RES/RESEN"), static_cast<int>(value), refusal);
}

int getResConnEnable(const QString& device)
{
    // Per device: the value is kept under the device's group in both the file and the cache.
    return readDeviceCached(resConnCache(), device, QStringLiteral("RESCONNEN"));
}

namespace {

void setRecordKeys(IniEdit& text, const QString& group, const ResRecord& record)
{
    // Empty values are skipped, so a key that the record leaves empty keeps what the file holds.
    for (const auto& keyValue : record) {
        if (!keyValue.second.isEmpty())
            text.setValue(group + QLatin1Char('/') + keyValue.first, keyValue.second);
    }
}

} // namespace

bool setResDeviceRecord(const QString& device, const ResRecord& record, IniFile::Refusal* refusal)
{
    // One change writes all of the record's non-empty keys under the device's group.
    auto change = [&](IniEdit& text) { setRecordKeys(text, groupOf(device), record); };
    return IniFile::change(filePath(kRestart), IniFile::Mode::ChangeExisting, change, refusal);
}

bool setResConnEnable(const QString& device, unsigned enable, IniFile::Refusal* refusal, const ResRecord& record)
{
    if (enable > 1)
        return refuseValue(refusal);
    const QString key = groupOf(device);
    auto change = [&](IniEdit& text) {
        // Any other group whose second "_"-separated part matches the device's is removed. For the
        // key "COM1_1234_a", the group "COM2_1234" goes and "COM3_99" stays. Names with fewer than
        // two parts are never matched.
        const QStringList keyParts = key.split(QLatin1Char('_'));
        const QStringList groups = text.childGroups();
        for (const QString& group : groups) {
            const QStringList parts = group.split(QLatin1Char('_'));
            if (parts.size() < 2 || keyParts.size() < 2 || group == key)
                continue;
            if (parts.at(1) == keyParts.at(1))
                text.remove(group);
        }
        // The record is written before RESCONNEN, all within the same change as the removals.
        setRecordKeys(text, key, record);
        text.setValue(key + QStringLiteral("/RESCONNEN"), static_cast<int>(enable));
    };
    return IniFile::change(filePath(kRestart), IniFile::Mode::ChangeExisting, change, refusal);
}

// Each line makes a per-device text getter and a setter that refuses empty text.
#define UPS_RESTEXT(getter, setter, cache, key)                                                                    \
    QString getter(const QString& device) { return readDeviceCached(cache(), device, QStringLiteral(key)); }      \
    bool setter(const QString& device, const QString& value, IniFile::Refusal* refusal)                            \
    {                                                                                                              \
        return writeDeviceText(device, QStringLiteral(key), value, refusal);                                       \
    }

UPS_RESTEXT(getResDevName, setResDevName, resDevNameCache, "DEVNAME")
UPS_RESTEXT(getResDevNickName, setResDevNickName, resNickCache, "DEVNICKNAME")
UPS_RESTEXT(getResBaudRate, setResBaudRate, resBaudCache, "BAUDRATED")
UPS_RESTEXT(getResProtocolType, setResProtocolType, resProtocolCache, "PROTOCALTYPE")
UPS_RESTEXT(getResSerialNum, setResSerialNum, resSerialCache, "SERIALNUM")
UPS_RESTEXT(getResAddress, setResAddress, resAddressCache, "ADDRESS")
UPS_RESTEXT(getResIpHost, setResIpHost, resIpCache, "IPHOST")

#undef UPS_RESTEXT

int getResPort(const QString& device)
{
    return readDeviceCached(resPortCache(), device, QStringLiteral("PORT"));
}

bool setResPort(const QString& device, int value, IniFile::Refusal* refusal)
{
    // Negative ports are refused; no upper bound is checked here.
    if (value < 0)
        return refuseValue(refusal);
    return writeKey(kRestart, groupOf(device) + QStringLiteral("/PORT"), value, refusal);
}

QStringList getResGroups()
{
    const std::optional<IniText::Values> values = readValues(kRestart);
    // A file that cannot be used gives an empty list.
    return values ? IniText::childGroups(*values) : QStringList();
}

bool removeResGroup(const QString& group, IniFile::Refusal* refusal)
{
    return removeResGroups({group}, refusal);
}

bool removeResGroups(const QStringList& groups, IniFile::Refusal* refusal)
{
    // why keeps its default when the list is empty, because no file change is asked for.
    IniFile::Refusal why;
    auto remove = [&](IniEdit& text) {
        for (const QString& group : groups)
            text.remove(group);
    };
    if (!groups.isEmpty())
        IniFile::change(filePath(kRestart), IniFile::Mode::ChangeExisting, remove, &why);
    // Without the file nothing is remembered.
    if (why.stage == IniFile::Refusal::Missing)
        why = IniFile::Refusal();
    if (refusal)
        *refusal = why;
    return !why.refused();
}

QString resGroupOf(const QString& device)
{
    // The same group name that the setters and getters use, for callers outside this file.
    return groupOf(device);
}

bool autoStartSetting(bool on, IniFile::Refusal* refusal)
{
    // What is easy to take back is changed first, and what needs room is
    // written before anything changes. On: the new entry is written beside
    // the entry (a full disk or a size limit stops it there), RES/RESEN is
    // stored, and only then does the new entry take its place, which needs
    // no room; RES/RESEN refused, the entry stays as it was, whoever made
    // it and wherever a link to it leads. Off: RES/RESEN is stored first,
    // then the entry removed (which needs no room), RES/RESEN written back
    // where the entry stays.
    if (on) {
        const std::unique_ptr<IniFile::Prepared> entry = AutoStartEntry::prepareEnable(refusal);
        if (!entry)
            return false;
        // Records whether RES/RESEN was already 1, so that a failed commit puts it back to 0 only
        // when this call set it.
        const bool storedBefore = getResEn() == 1;
        if (!setResEn(1, refusal))
            return false;
        if (entry->commit(refusal))
            return true;
        if (!storedBefore && !setResEn(0))
            qWarning().noquote() << QStringLiteral("--->RES/RESEN not put back to 0");
        return false;
    }
    // Mirror of the on case: RES/RESEN is restored to 1 only when it was 1 before.
    const bool stored = getResEn() == 1;
    if (!setResEn(0, refusal))
        return false;
    if (AutoStartEntry::disable(refusal))
        return true;
    if (stored && !setResEn(1))
        qWarning().noquote() << QStringLiteral("--->RES/RESEN not put back to 1");
    return false;
}

// ---- connProtocol.ini

int getConnProtocol()
{
    // A non-zero cached edition is returned without reading the file. Once 2 was read, a later 1
    // in the file is seen only after resetSettingsCaches, since setConnProtocol does not touch the
    // cache.
    const int cached = editionCache().get();
    if (cached != 0)
        return cached;
    return readCached(editionCache(), kConnProtocol, QStringLiteral("CONN/PROTOCOL"));
}

bool setConnProtocol(unsigned edition, IniFile::Refusal* refusal)
{
    // Editions 0 to 2 are accepted.
    if (edition > 2)
        return refuseValue(refusal);
    return writeKey(kConnProtocol, QStringLiteral("CONN/PROTOCOL"), static_cast<int>(edition), refusal);
}

void resetSettingsCaches()
{
    // Each registered resetter clears one cache; getters then read the files again, or return zero
    // values when a file cannot be used.
    for (const auto& reset : cacheResetters())
        reset();
}
