/*
 * Finds the model profiles among the index files of Config/DeviceInfoMgr and loads, on demand, the
 * description blocks each profile names. readOnce keeps each parsed block per tag and path under
 * m_keptLock and rereads a file only when its version has changed. Callers get copies, so the kept
 * blocks are never altered. The history, KV11 history and SCode text files are deciphered by
 * loadLogDescriptions and parsed only when a getter or load call needs them, all under m_logLock.
 * The record documents go through thin pass-throughs to their record readers and writers.
 */
#include "model/deviceinfomgr.h"

#include "app/inifile.h"
#include "app/settingsfiles.h"
#include "model/devicecommandxmlparser.h"
#include "model/devicehistorylogxmlparser.h"
#include "model/devicescodelogxmlparser.h"
#include "model/devicesettingxmlparser.h"
#include "model/devicestatusxmlparser.h"
#include "model/devicevertifyxmlparser.h"
#include "model/devicevisualdataxmlparser.h"
#include "model/descriptionxml.h"
#include "model/faultwavesettingxmlparser.h"
#include "model/recordfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QPair>

#include <utility>

using namespace EXmlParser;

namespace {

// The kind names are the keys by which loadDescriptionFile, isLoaded and copyDescription choose a
// block.
const QString kRectify = QStringLiteral("DeviceRectifyInfo");
const QString kInverter = QStringLiteral("DeviceInverterInfo");
const QString kData = QStringLiteral("DeviceDataInfo");
const QString kSetting = QStringLiteral("DeviceSettingInfo");
const QString kStatus = QStringLiteral("DeviceStatusInfo");
const QString kVertify = QStringLiteral("DeviceVertifyInfo");
const QString kCommand = QStringLiteral("DeviceCommandInfo");

const QStringList& serialIndexFiles()
{
    // Index file names accepted for edition 1; a name must match one of these exactly.
    static const QStringList names = {
        QStringLiteral("DORAzozaZEV_K3_C.conf"),    QStringLiteral("DORAzozaZEV_KC3_C.conf"),
        QStringLiteral("DORAzozaZEV_KX20_C.conf"),  QStringLiteral("DORAzozaZEV_KX40_C.conf"),
        QStringLiteral("DORAzozaZEV_KD40_C.conf"),  QStringLiteral("DORAzozaZEV_KPD40_C.conf"),
        QStringLiteral("DORAzozaZEV_Z20_C.conf"),   QStringLiteral("DORAzozaZEV_Z200_C.conf"),
        QStringLiteral("DORAzozaZEV_ZD1200_C.conf"), QStringLiteral("DORAzozaZEV_ZX600_C.conf"),
        QStringLiteral("DORAzozaZEV_Auto_C.conf")};
    return names;
}

const QStringList& cardIndexFiles()
{
    // Index file names accepted for edition 2; a name must match one of these exactly.
    static const QStringList names = {
        QStringLiteral("SNMP_Auto_E.conf"),  QStringLiteral("SNMP_VYZN33D_E.conf"), QStringLiteral("SNMP_VYKV31D_E.conf"),
        QStringLiteral("SNMP_ZNX_E.conf"),   QStringLiteral("SNMP_ZND_E.conf"),     QStringLiteral("SNMP_ZND31_E.conf"),
        QStringLiteral("SNMP_ZN_E.conf"),    QStringLiteral("SNMP_KV11_E.conf"),    QStringLiteral("SNMP_KVC11_E.conf"),
        QStringLiteral("SNMP_KVX_E.conf"),   QStringLiteral("SNMP_KVD_E.conf"),     QStringLiteral("SNMP_KPD_E.conf"),
        QStringLiteral("SNMP_KVX31_E.conf"), QStringLiteral("SNMP_QLC1_E.conf"),    QStringLiteral("SNMP_QLC3_E.conf")};
    return names;
}

// The file name the profile names for a kind.
QString fileFieldOf(const QString& kind, const DeviceBaseInfo& info)
{
    // Maps each kind to the DeviceBaseInfo field filled from the index entry of the same name,
    // e.g. kSetting to SettingInfo.
    if (kind == kRectify)
        return info.RectifyWaveType;
    if (kind == kInverter)
        return info.InverterWaveType;
    if (kind == kData)
        return info.VisualDataInfo;
    if (kind == kSetting)
        return info.SettingInfo;
    if (kind == kStatus)
        return info.StatusInfo;
    if (kind == kVertify)
        return info.VertifyInfo;
    if (kind == kCommand)
        return info.CommandInfo;
    return {};
}

} // namespace

// The default folder is the executable's, so the paths become <that folder>/Config/...
DeviceInfoMgr::DeviceInfoMgr() : DeviceInfoMgr(QCoreApplication::applicationDirPath()) {}

DeviceInfoMgr::DeviceInfoMgr(const QString& programFolder)
    : m_historyLogPath(programFolder + QStringLiteral("/Config/HistoryLog.xml")),
      m_kv11HistoryLogPath(programFolder + QStringLiteral("/Config/KV11HistoryLog.xml")),
      m_scodeLogPath(programFolder + QStringLiteral("/Config/SCodeLog.xml")),
      m_deviceInfoDir(programFolder + QStringLiteral("/Config/DeviceInfoMgr"))
{
}

const QStringList& DeviceInfoMgr::kinds()
{
    static const QStringList list = {kRectify, kInverter, kData, kSetting, kStatus, kVertify, kCommand};
    return list;
}

QString DeviceInfoMgr::getDeviceInfoDir() const
{
    return m_deviceInfoDir;
}

bool DeviceInfoMgr::isAcceptedIndexFile(int edition, const QFileInfo& entry)
{
    const QString name = entry.fileName();
    // Edition 1 takes only the serial index files and edition 2 only the card index files. Any
    // other edition accepts nothing, so loadDeviceConfigs adds no profile yet still returns true.
    if (edition == 1)
        return name.contains(QLatin1String("_C")) && serialIndexFiles().contains(name) && entry.isFile();
    if (edition == 2)
        return entry.isFile() && cardIndexFiles().contains(name);
    return false;
}

bool DeviceInfoMgr::loadDeviceConfigs(QMap<QString, DeviceProfile>& map)
{
    const QDir folder(m_deviceInfoDir);
    if (!folder.exists()) {
        qDebug() << m_deviceInfoDir + QStringLiteral("路径不存在");
        return false;
    }
    // The edition decides which of the two name lists is accepted below.
    const int edition = getConnProtocol();
    // Sorted by name, ignoring case, so when two index files carry the same Name the later one in
    // this order owns the map entry. System is included so that files flagged as system files are
    // listed too.
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                       QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (!isAcceptedIndexFile(edition, entry)) {
            // Only a listed name that is no regular file (a folder of that name, say) earns a
            // debug line; other entries are passed over silently.
            if (!entry.isFile() && (serialIndexFiles().contains(entry.fileName()) ||
                                  cardIndexFiles().contains(entry.fileName())))
                qDebug().noquote() << "---> index entry is not a regular file, skipped:" << entry.filePath();
            continue;
        }
        const QString path = m_deviceInfoDir + QLatin1Char('/') + entry.fileName();
        const IniFile::Reading ini = IniFile::read(path);
        if (!ini.problem.isEmpty()) {
            qDebug().noquote() << QStringLiteral("---> index file not read (%1), skipped: %2").arg(ini.problem, path);
            continue;
        }
        // Reads one key of the DeviceInfo group, e.g. "DeviceInfo/SettingInfo".
        auto info = [&ini](const char* key) {
            return ini.values.value(QStringLiteral("DeviceInfo/") + QLatin1String(key));
        };
        // Only the name and description-file fields are filled; connection fields and rated values
        // keep their initial values.
        DeviceProfile profile;
        DeviceBaseInfo& b = profile.baseInfo;
        b.Name = info("Name");
        b.DeviceTriphaseType = info("DeviceTriphaseType");
        b.DeviceModelType = info("DeviceModelType");
        b.RectifyWaveType = info("RectifyWaveType");
        b.InverterWaveType = info("InverterWaveType");
        b.VisualDataInfo = info("VisualDataInfo");
        b.VertifyInfo = info("VertifyInfo");
        b.CommandInfo = info("CommandInfo");
        b.BatteryType = info("BatteryType");
        b.StatusInfo = info("StatusInfo");
        b.SettingInfo = info("SettingInfo");
        if (b.Name.isEmpty()) {
            qDebug().noquote() << "---> index file without Name, skipped:" << entry.filePath();
            continue;
        }
        // The map is not cleared first: profiles already in it stay unless a file with the same
        // Name replaces them.
        map.insert(b.Name, profile);
    }
    return true;
}

bool DeviceInfoMgr::loadDescriptionFile(const QString& kind, const QString& path, const QFileInfo& info,
                                        DeviceProfile& profile)
{
    // False only for an unknown kind or for a file that is not the one the profile names for it. A
    // file that then fails to load still gives true and leaves its block unloaded, to be tried
    // again.
    if (!kinds().contains(kind) || info.fileName() != fileFieldOf(kind, profile.baseInfo))
        return false;
    if (kind == kRectify)
        loadFaultWaveSetting(path, profile.rectifyWave, QStringLiteral("Rectify"));
    else if (kind == kInverter)
        loadFaultWaveSetting(path, profile.inverterWave, QStringLiteral("Inverter"));
    else if (kind == kData)
        loadVisualData(path, profile.runInfo);
    else if (kind == kSetting)
        loadSettings(path, profile.settingTable);
    else if (kind == kStatus)
        loadStatus(path, profile.statusTable);
    else if (kind == kVertify)
        loadVertify(path, profile.vertifyTable);
    else
        loadCommands(path, profile.commandTable);
    return true;
}

bool DeviceInfoMgr::isLoaded(const QString& kind, const DeviceProfile& profile)
{
    if (kind == kRectify)
        return profile.rectifyWave.loaded;
    if (kind == kInverter)
        return profile.inverterWave.loaded;
    if (kind == kData)
        return profile.runInfo.loaded;
    if (kind == kSetting)
        return profile.settingTable.loaded;
    if (kind == kStatus)
        return profile.statusTable.loaded;
    if (kind == kVertify)
        return profile.vertifyTable.loaded;
    if (kind == kCommand)
        return profile.commandTable.loaded;
    return false;
}

void DeviceInfoMgr::copyDescription(const QString& kind, const DeviceProfile& from, DeviceProfile& to)
{
    // The wave kinds, the settings and the commands are copied whole, download progress and values
    // included. Data, status and calibration copy only the lists read from their files plus the
    // loaded flag.
    if (kind == kRectify) {
        to.rectifyWave = from.rectifyWave;
    } else if (kind == kInverter) {
        to.inverterWave = from.inverterWave;
    } else if (kind == kData) {
        // Only the description part: live texts and values keep flowing in.
        to.runInfo.mainRoad = from.runInfo.mainRoad;
        to.runInfo.output = from.runInfo.output;
        to.runInfo.battery = from.runInfo.battery;
        to.runInfo.byPass = from.runInfo.byPass;
        to.runInfo.loaded = from.runInfo.loaded;
    } else if (kind == kSetting) {
        to.settingTable = from.settingTable;
    } else if (kind == kStatus) {
        to.statusTable.status = from.statusTable.status;
        to.statusTable.unitStatus = from.statusTable.unitStatus;
        to.statusTable.unitData = from.statusTable.unitData;
        to.statusTable.alarms = from.statusTable.alarms;
        to.statusTable.loaded = from.statusTable.loaded;
    } else if (kind == kVertify) {
        to.vertifyTable.model = from.vertifyTable.model;
        to.vertifyTable.equipment = from.vertifyTable.equipment;
        to.vertifyTable.transformer = from.vertifyTable.transformer;
        to.vertifyTable.loaded = from.vertifyTable.loaded;
    } else if (kind == kCommand) {
        to.commandTable = from.commandTable;
    }
}

QStringList DeviceInfoMgr::getHistoryTexts() const
{
    // Queued files are parsed before the texts are copied, so the first getter after
    // loadLogDescriptions pays for the parsing.
    QMutexLocker lock(&m_logLock);
    readPendingLogs();
    return m_historyTexts;
}

QStringList DeviceInfoMgr::getKV11HistoryTexts() const
{
    QMutexLocker lock(&m_logLock);
    readPendingLogs();
    return m_kv11HistoryTexts;
}

QStringList DeviceInfoMgr::getHistoryStatusTexts() const
{
    QMutexLocker lock(&m_logLock);
    readPendingLogs();
    return m_historyStatusTexts;
}

// True from a successful loadLogDescriptions until the next call that parses the queue.
bool DeviceInfoMgr::logTextsPending() const
{
    QMutexLocker lock(&m_logLock);
    return !m_pendingLogs.isEmpty();
}

FaultWaveDataInfo DeviceInfoMgr::readFaultWaveRecord(const QDomDocument& document)
{
    // A fresh reader per call, so nothing carries over from one record document to the next.
    FaultWaveDataXmlParser reader;
    reader.parse(document.documentElement());
    FaultWaveDataInfo record;
    reader.getFaultWaveData(record);
    return record;
}

QList<QStringList> DeviceInfoMgr::readHistoryRecords(const QDomDocument& document)
{
    DeviceHistoryRecordXmlParser reader;
    reader.parse(document.documentElement());
    QList<QStringList> records;
    reader.getRecordList(records);
    return records;
}

DeviceScodeDataListType DeviceInfoMgr::readSCodeRecords(const QDomDocument& document)
{
    DeviceSCodeRecordXmlParser reader;
    reader.parse(document.documentElement());
    DeviceScodeDataListType records;
    reader.getRecordList(records);
    return records;
}

QByteArray DeviceInfoMgr::writeSCodeRecords(const DeviceScodeDataListType& records)
{
    DeviceSCodeRecordXmlParser writer;
    writer.setRecordList(records);
    QDomDocument document;
    writer.writeDocument(document);
    // The argument 1 indents each nesting level of the written XML by one space; the two writers
    // below do the same.
    return document.toByteArray(1);
}

QByteArray DeviceInfoMgr::writeFaultWaveRecord(const FaultWaveDataInfo& record)
{
    FaultWaveDataXmlParser writer;
    writer.setFaultWaveData(record);
    QDomDocument document;
    writer.writeDocument(document);
    return document.toByteArray(1);
}

QByteArray DeviceInfoMgr::writeHistoryRecords(const QList<QStringList>& records)
{
    DeviceHistoryRecordXmlParser writer;
    writer.setRecordList(records);
    QDomDocument document;
    writer.writeDocument(document);
    return document.toByteArray(1);
}


bool DeviceInfoMgr::loadLogDescriptions()
{
    QMutexLocker lock(&m_logLock);
    // What an earlier call left unread comes first, as it would have.
    readPendingLogs();
    // The order matters. The general file sets the action texts unconditionally, while the KV11
    // file replaces them only when it has its own section. Parsing the general file first
    // therefore lets a KV11 section win.
    const QList<QPair<PendingLog::Kind, QString>> files = {{PendingLog::History, m_historyLogPath},
                                                          {PendingLog::Kv11History, m_kv11HistoryLogPath},
                                                          {PendingLog::SCode, m_scodeLogPath}};
    for (const auto& file : files) {
        PendingLog log;
        log.kind = file.first;
        log.path = file.second;
        // A file that cannot be had ends the load; the ones before it stay.
        if (!decipherDescriptionFile(log.path, log.plain))
            return false;
        // Only the deciphered bytes are queued here; parsing waits for the first getter or load
        // call.
        m_pendingLogs.append(log);
    }
    return true;
}

void DeviceInfoMgr::readPendingLogs() const
{
    // The queue is emptied before parsing, so each queued file is tried exactly once. One that is
    // no XML is logged and dropped, not kept for a later call.
    const QList<PendingLog> pending = std::exchange(m_pendingLogs, {});
    for (const PendingLog& log : pending) {
        QDomDocument document;
        if (!parseDescriptionText(log.path, log.plain, document))
            continue;
        // SCode text goes to the SCode table. The two history kinds go to readHistoryLog, with
        // general true only for the HistoryLog file.
        if (log.kind == PendingLog::SCode)
            readSCodeLog(document);
        else
            readHistoryLog(document, log.kind == PendingLog::History);
    }
}

bool DeviceInfoMgr::loadHistoryLog(const QString& path, bool general)
{
    QMutexLocker lock(&m_logLock);
    // Queued files are parsed first, so an older queued file cannot later overwrite what is read
    // here.
    readPendingLogs();
    QDomDocument document;
    if (!readDescriptionDocument(path, document))
        return false;
    return readHistoryLog(document, general);
}

bool DeviceInfoMgr::readHistoryLog(const QDomDocument& document, bool general) const
{
    DeviceHistoryLogXmlParser reader;
    reader.parse(document.documentElement());
    // A fresh reader starts with empty lists, so a general file without a HistoryLogs section
    // empties the event texts. These members are written from a const method, so they are mutable,
    // and every caller holds m_logLock.
    if (general)
        reader.getHistoryLogs(m_historyTexts);
    else
        reader.getKV11HistoryLogs(m_kv11HistoryTexts);
    // A KV11 file without status texts keeps the general ones.
    if (general || reader.hasHislogStsTexts())
        reader.getHislogStsTexts(m_historyStatusTexts);
    return true;
}

bool DeviceInfoMgr::loadSCodeLog(const QString& path)
{
    QMutexLocker lock(&m_logLock);
    // Queued files are parsed first, for the same reason as in loadHistoryLog.
    readPendingLogs();
    QDomDocument document;
    if (!readDescriptionDocument(path, document))
        return false;
    readSCodeLog(document);
    return true;
}

void DeviceInfoMgr::readSCodeLog(const QDomDocument& document) const
{
    DeviceSCodeLogXmlParser reader;
    reader.parse(document.documentElement());
    reader.getSCodeLogTable(m_scodeLogTable);
}

SCodeLogTable DeviceInfoMgr::getSCodeLogTable() const
{
    QMutexLocker lock(&m_logLock);
    readPendingLogs();
    return m_scodeLogTable;
}

// Each loader: nothing when the block is loaded; otherwise read the file
// (or take what an earlier read of it kept) and copy the reader's results
// into the block, which then counts as loaded even when the file held none
// of the expected sections. A file that cannot be read leaves the block as
// it was, to be tried again.

template <typename Block>
std::shared_ptr<const Block> DeviceInfoMgr::readOnce(const QString& path, const char* tag,
                                                     const std::function<bool(Block&)>& read)
{
    // The tag keeps blocks of different kinds apart even for one path, e.g. "rectify|<path>" and
    // "inverter|<path>" when one file serves both dumps. Each tag must stay with one Block type,
    // because the casts below trust it.
    const QString key = QLatin1String(tag) + QLatin1Char('|') + path;
    {
        // A file whose status shows it unchanged is not read at all.
        QMutexLocker lock(&m_keptLock);
        auto it = m_kept.constFind(key);
        if (it != m_kept.constEnd() && FileVersion::unchangedSince(path, it->version))
            return std::static_pointer_cast<const Block>(it->block);
    }
    // Taken before the read and outside the lock. A file that changes while it is being read is
    // then stored under its older version and read again on the next call.
    const FileVersion version = FileVersion::of(path);
    {
        QMutexLocker lock(&m_keptLock);
        auto it = m_kept.find(key);
        // The quick check failed but the versions compare equal. The stored version is refreshed
        // so the next call can stop at the quick check.
        if (it != m_kept.end() && it->version == version) {
            it->version = version; // the same bytes, its latest status
            return std::static_pointer_cast<const Block>(it->block);
        }
    }
    // The read runs with no lock held, so lookups of other files go on meanwhile. Two threads
    // missing on one key may both read it, and the later insert wins.
    auto block = std::make_shared<Block>();
    const bool ok = read(*block);
    QMutexLocker lock(&m_keptLock);
    if (!ok) {
        // A failed read drops any kept block for the key, and nullptr tells the loader to leave
        // its block unloaded.
        m_kept.remove(key);
        return nullptr;
    }
    m_kept.insert(key, KeptDescription{version, block});
    // Counts actual reads only, not answers served from the kept blocks.
    ++m_filesRead;
    return block;
}

int DeviceInfoMgr::descriptionFilesRead() const
{
    QMutexLocker lock(&m_keptLock);
    return m_filesRead;
}

void DeviceInfoMgr::loadFaultWaveSetting(const QString& path, FaultWaveInfo& wave, const QString& which)
{
    if (wave.loaded)
        return;
    // Any text other than "Rectify" selects the inverter part of the file.
    const bool rectify = which == QLatin1String("Rectify");
    const auto kept = readOnce<FaultWaveInfo>(path, rectify ? "rectify" : "inverter", [&](FaultWaveInfo& read) {
        QDomDocument document;
        if (!readDescriptionDocument(path, document))
            return false;
        FaultWaveSettingXmlParser reader;
        reader.parse(document.documentElement());
        if (rectify)
            reader.getRectifyInfo(read);
        else
            reader.getInverterInfo(read);
        return true;
    });
    // The file could not be read: wave.loaded stays false, so a later call tries again.
    if (!kept)
        return;
    // The whole kept layout is copied, its download fields included, and only this copy is marked
    // loaded; the kept block stays as read.
    wave = *kept;
    wave.loaded = true;
}

void DeviceInfoMgr::loadVisualData(const QString& path, DeviceRunInfo& runInfo)
{
    if (runInfo.loaded)
        return;
    const auto kept = readOnce<DeviceRunInfo>(path, "data", [&path](DeviceRunInfo& read) {
        QDomDocument document;
        if (!readDescriptionDocument(path, document))
            return false;
        DeviceVisualDataXmlParser reader;
        reader.parse(document.documentElement());
        reader.getByPassData(read.byPass);
        reader.getMainRoadData(read.mainRoad);
        reader.getOutputData(read.output);
        reader.getBatteryData(read.battery);
        return true;
    });
    if (!kept)
        return;
    // Only the four section lists are copied, so the other fields of runInfo are left as they
    // were.
    runInfo.byPass = kept->byPass;
    runInfo.mainRoad = kept->mainRoad;
    runInfo.output = kept->output;
    runInfo.battery = kept->battery;
    runInfo.loaded = true;
}

void DeviceInfoMgr::loadSettings(const QString& path, DeviceSettingTable& table)
{
    if (table.loaded)
        return;
    const auto kept = readOnce<DeviceSettingTable>(path, "setting", [&path](DeviceSettingTable& read) {
        QDomDocument document;
        if (!readDescriptionDocument(path, document))
            return false;
        DeviceSettingXmlParser reader;
        reader.parse(document.documentElement());
        reader.getTriggerControlInfos(read.triggerControls);
        reader.getSystemSettingInfos(read.systemSettings);
        reader.getBatterySettings(read.batteryGroups);
        reader.getRatedSettingInfos(read.ratedSettings);
        reader.getUpsSettingInfos(read.upsSettings);
        reader.getSystemCodeSettingInfos(read.systemCodeGroups);
        reader.getCustomCodeSettingInfos(read.customCodeGroups);
        reader.getWarnningCodeSettingInfos(read.warningCodes);
        reader.getInputContacts(read.inputContacts);
        reader.getOutputContacts(read.outputContacts);
        reader.getASInputContacts(read.asInputContacts);
        reader.getASOutputContacts(read.asOutputContacts);
        return true;
    });
    if (!kept)
        return;
    // Each list comes from the shared kept table; the table here gets its own copies, and later
    // changes to it never reach the kept one.
    table.triggerControls = kept->triggerControls;
    table.systemSettings = kept->systemSettings;
    table.batteryGroups = kept->batteryGroups;
    table.ratedSettings = kept->ratedSettings;
    table.upsSettings = kept->upsSettings;
    table.systemCodeGroups = kept->systemCodeGroups;
    table.customCodeGroups = kept->customCodeGroups;
    table.warningCodes = kept->warningCodes;
    table.inputContacts = kept->inputContacts;
    table.outputContacts = kept->outputContacts;
    table.asInputContacts = kept->asInputContacts;
    table.asOutputContacts = kept->asOutputContacts;
    table.loaded = true;
}

void DeviceInfoMgr::loadStatus(const QString& path, DeviceStatusTable& table)
{
    if (table.loaded)
        return;
    const auto kept = readOnce<DeviceStatusTable>(path, "status", [&path](DeviceStatusTable& read) {
        QDomDocument document;
        if (!readDescriptionDocument(path, document))
            return false;
        DeviceStatusXmlParser reader;
        reader.parse(document.documentElement());
        reader.getStatusInfos(read.status);
        reader.getUnitStatusInfos(read.unitStatus);
        reader.getUnitDatas(read.unitData);
        reader.getStatusAlarmInfos(read.alarms);
        return true;
    });
    if (!kept)
        return;
    // Only the four lists read from the file are copied; the table's other fields stay as they
    // were.
    table.status = kept->status;
    table.unitStatus = kept->unitStatus;
    table.unitData = kept->unitData;
    table.alarms = kept->alarms;
    table.loaded = true;
}

void DeviceInfoMgr::loadVertify(const QString& path, DeviceVertifyTable& table)
{
    if (table.loaded)
        return;
    const auto kept = readOnce<DeviceVertifyTable>(path, "vertify", [&path](DeviceVertifyTable& read) {
        QDomDocument document;
        if (!readDescriptionDocument(path, document))
            return false;
        DeviceVertifyXmlParser reader;
        reader.parse(document.documentElement());
        reader.getModelVertify(read.model);
        reader.getEquipmentVertify(read.equipment);
        reader.getTransformerVertify(read.transformer);
        return true;
    });
    if (!kept)
        return;
    // Only the three calibration lists are copied; the table's other fields stay as they were.
    table.model = kept->model;
    table.equipment = kept->equipment;
    table.transformer = kept->transformer;
    table.loaded = true;
}

void DeviceInfoMgr::loadCommands(const QString& path, DeviceCommandTable& table)
{
    if (table.loaded)
        return;
    const auto kept = readOnce<DeviceCommandTable>(path, "command", [&path](DeviceCommandTable& read) {
        QDomDocument document;
        if (!readDescriptionDocument(path, document))
            return false;
        DeviceCommandXmlParser reader;
        reader.parse(document.documentElement());
        reader.getCommandTable(read);
        return true;
    });
    if (!kept)
        return;
    // Only the groups are copied before the table is marked loaded.
    table.groups = kept->groups;
    table.loaded = true;
}
