#include "model/deviceinfomgr.h"

#include "app/settingsfiles.h"
#include "model/aesalgorithm.h"
#include "model/recordfiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>

using namespace EXmlParser;

namespace {

const QString kRectify = QStringLiteral("DeviceRectifyInfo");
const QString kInverter = QStringLiteral("DeviceInverterInfo");
const QString kData = QStringLiteral("DeviceDataInfo");
const QString kSetting = QStringLiteral("DeviceSettingInfo");
const QString kStatus = QStringLiteral("DeviceStatusInfo");
const QString kVertify = QStringLiteral("DeviceVertifyInfo");
const QString kCommand = QStringLiteral("DeviceCommandInfo");

const QStringList& serialIndexFiles()
{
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
    const int edition = getConnProtocol();
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                       QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (!isAcceptedIndexFile(edition, entry)) {
            if (entry.isDir() && (serialIndexFiles().contains(entry.fileName()) ||
                                  cardIndexFiles().contains(entry.fileName())))
                qDebug().noquote() << "---> index entry is not a regular file, skipped:" << entry.filePath();
            continue;
        }
        QSettings ini(m_deviceInfoDir + QLatin1Char('/') + entry.fileName(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("DeviceInfo"));
        DeviceProfile profile;
        DeviceBaseInfo& b = profile.baseInfo;
        b.Name = ini.value(QStringLiteral("Name")).toString();
        b.DeviceTriphaseType = ini.value(QStringLiteral("DeviceTriphaseType")).toString();
        b.DeviceModelType = ini.value(QStringLiteral("DeviceModelType")).toString();
        b.RectifyWaveType = ini.value(QStringLiteral("RectifyWaveType")).toString();
        b.InverterWaveType = ini.value(QStringLiteral("InverterWaveType")).toString();
        b.VisualDataInfo = ini.value(QStringLiteral("VisualDataInfo")).toString();
        b.VertifyInfo = ini.value(QStringLiteral("VertifyInfo")).toString();
        b.CommandInfo = ini.value(QStringLiteral("CommandInfo")).toString();
        b.BatteryType = ini.value(QStringLiteral("BatteryType")).toString();
        b.StatusInfo = ini.value(QStringLiteral("StatusInfo")).toString();
        b.SettingInfo = ini.value(QStringLiteral("SettingInfo")).toString();
        ini.endGroup();
        if (b.Name.isEmpty()) {
            qDebug().noquote() << "---> index file without Name, skipped:" << entry.filePath();
            continue;
        }
        map.insert(b.Name, profile);
    }
    return true;
}

bool DeviceInfoMgr::loadDescriptionFile(const QString& kind, const QString& path, const QFileInfo& info,
                                        DeviceProfile& profile)
{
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

bool DeviceInfoMgr::readDocument(const QString& path, QDomDocument& document)
{
    const QByteArray bytes = AesAlgorithm::Decrypt(path);
    if (bytes.isEmpty() || !document.setContent(QString::fromUtf8(bytes), false)) {
        qDebug().noquote() << QCoreApplication::translate("DeviceInfoMgr", "打开%1路径失败").arg(path);
        return false;
    }
    return true;
}

QStringList DeviceInfoMgr::getHistoryTexts() const
{
    return m_historyTexts;
}

QStringList DeviceInfoMgr::getKV11HistoryTexts() const
{
    return m_kv11HistoryTexts;
}

QStringList DeviceInfoMgr::getHistoryStatusTexts() const
{
    return m_historyStatusTexts;
}

FaultWaveDataInfo DeviceInfoMgr::readFaultWaveRecord(const QDomDocument& document)
{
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

// ---- readers of the description grammars (filled below)

bool DeviceInfoMgr::loadLogDescriptions()
{
    if (!loadHistoryLog(m_historyLogPath, true))
        return false;
    if (!loadHistoryLog(m_kv11HistoryLogPath, false))
        return false;
    return loadSCodeLog(m_scodeLogPath);
}

bool DeviceInfoMgr::loadHistoryLog(const QString& path, bool)
{
    QDomDocument document;
    return readDocument(path, document);
}

bool DeviceInfoMgr::loadSCodeLog(const QString& path)
{
    QDomDocument document;
    return readDocument(path, document);
}

void DeviceInfoMgr::loadFaultWaveSetting(const QString&, FaultWaveInfo&, const QString&) {}
void DeviceInfoMgr::loadVisualData(const QString&, DeviceRunInfo&) {}
void DeviceInfoMgr::loadSettings(const QString&, DeviceSettingTable&) {}
void DeviceInfoMgr::loadStatus(const QString&, DeviceStatusTable&) {}
void DeviceInfoMgr::loadVertify(const QString&, DeviceVertifyTable&) {}
void DeviceInfoMgr::loadCommands(const QString&, DeviceCommandTable&) {}
