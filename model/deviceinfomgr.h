#pragma once

#include "app/fileversion.h"
#include "model/deviceprofile.h"
#include "model/scodelogtable.h"

#include <QByteArray>
#include <QDomDocument>
#include <QFileInfo>
#include <QMap>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The description loader: knows where the description files lie next to
// the executable, turns the accepted model index files of the running
// edition into model templates, loads a device's description files one
// kind at a time, and keeps the history and SCode texts.
//
// A description file is read once: what it describes is kept under its
// path (with a hash of the file's bytes, so a changed file is read again,
// however soon after the last read and at whatever size) and every later
// load of that file hands out the same lists, which the devices of one
// model share until a device changes a value of its own (copy-on-write).
// A file that cannot be read is not kept, so the next load tries it again.
// The loaders may run in any thread.
//
// The history and SCode texts are only needed by the record pages and the
// record decoding: loadLogDescriptions deciphers their three files (so a
// missing, unreadable or damaged file fails it as a full read would) and
// keeps the texts; their XML is read when a text is first asked for. A
// text that then turns out to be no XML leaves its lists empty, with the
// same log line a full read gives.
class DeviceInfoMgr
{
public:
    // Paths under "<executable folder>/Config".
    DeviceInfoMgr();
    // Paths under another folder that holds a Config tree (tests).
    explicit DeviceInfoMgr(const QString& programFolder);

    bool loadLogDescriptions();
    bool loadDeviceConfigs(QMap<QString, EXmlParser::DeviceProfile>& map);
    QString getDeviceInfoDir() const;

    // True when the candidate is the file the profile names for the kind;
    // then that kind's loader has run on it (whether it read it or not).
    bool loadDescriptionFile(const QString& kind, const QString& path, const QFileInfo& info,
                             EXmlParser::DeviceProfile& profile);

    void loadFaultWaveSetting(const QString& path, EXmlParser::FaultWaveInfo& wave, const QString& which);
    void loadVisualData(const QString& path, EXmlParser::DeviceRunInfo& runInfo);
    void loadSettings(const QString& path, EXmlParser::DeviceSettingTable& table);
    void loadStatus(const QString& path, EXmlParser::DeviceStatusTable& table);
    void loadVertify(const QString& path, EXmlParser::DeviceVertifyTable& table);
    void loadCommands(const QString& path, EXmlParser::DeviceCommandTable& table);

    bool loadHistoryLog(const QString& path, bool general);
    bool loadSCodeLog(const QString& path);

    QStringList getHistoryTexts() const;
    QStringList getKV11HistoryTexts() const;
    QStringList getHistoryStatusTexts() const;
    EXmlParser::SCodeLogTable getSCodeLogTable() const;
    // Whether texts of loadLogDescriptions wait to be read (tests).
    bool logTextsPending() const;

    // The seven description kinds, in the order they are compared.
    static const QStringList& kinds();
    // Whether the profile's block of that kind was read.
    static bool isLoaded(const QString& kind, const EXmlParser::DeviceProfile& profile);
    // Copies the block of that kind from one profile to another.
    static void copyDescription(const QString& kind, const EXmlParser::DeviceProfile& from,
                                EXmlParser::DeviceProfile& to);
    // The index file names the edition accepts (1 serial, 2 card).
    static bool isAcceptedIndexFile(int edition, const QFileInfo& entry);

    // Record documents (no deciphering).
    static EXmlParser::FaultWaveDataInfo readFaultWaveRecord(const QDomDocument& document);
    static QList<QStringList> readHistoryRecords(const QDomDocument& document);
    static EXmlParser::DeviceScodeDataListType readSCodeRecords(const QDomDocument& document);
    static QByteArray writeSCodeRecords(const EXmlParser::DeviceScodeDataListType& records);
    static QByteArray writeFaultWaveRecord(const EXmlParser::FaultWaveDataInfo& record);
    static QByteArray writeHistoryRecords(const QList<QStringList>& records);

    // The SCode export file (records/scoderules.h has its text): written
    // whole, replacing the file (app/wholefile.h); a file that cannot be
    // begun (not writable, no plain file, no name) shows the untranslated
    // "PROMPT" box "Scode save file opening failure", one whose text does
    // not all reach the disk (a full disk) the export's failure text, the
    // dictionary's "导出失败"; either way the file stays as it was. True
    // when the file was written.
    bool saveSCodeFile(const QString& fileName, const EXmlParser::DeviceScodeDataListType& records) const;

    // How many description files were read and kept since construction
    // (the loads served from what was kept do not count).
    int descriptionFilesRead() const;

private:
    // What `read` fills in from the file at `path` (false: not readable),
    // kept under `path` and `tag` for the next load of that file; null
    // when the file cannot be read.
    template <typename Block>
    std::shared_ptr<const Block> readOnce(const QString& path, const char* tag,
                                          const std::function<bool(Block&)>& read);

    struct KeptDescription {
        FileVersion version; // of the file the block was read from
        std::shared_ptr<const void> block;
    };

    QString m_historyLogPath;
    QString m_kv11HistoryLogPath;
    QString m_scodeLogPath;
    QString m_deviceInfoDir;

    // The texts of loadLogDescriptions that are deciphered but not read yet,
    // in the order a full load reads them (a later file's status texts
    // replace an earlier one's).
    struct PendingLog {
        enum Kind { History, Kv11History, SCode } kind = History;
        QString path;
        QByteArray plain;
    };
    // Reads the pending texts; the caller holds m_logLock.
    void readPendingLogs() const;
    bool readHistoryLog(const QDomDocument& document, bool general) const;
    void readSCodeLog(const QDomDocument& document) const;

    mutable QMutex m_logLock; // guards the pending texts and the lists below
    mutable QList<PendingLog> m_pendingLogs;
    mutable QStringList m_historyTexts;
    mutable QStringList m_kv11HistoryTexts;
    mutable QStringList m_historyStatusTexts;
    mutable EXmlParser::SCodeLogTable m_scodeLogTable;

    mutable QMutex m_keptLock;
    QHash<QString, KeptDescription> m_kept; // tag + path -> what the file describes
    int m_filesRead = 0;
};
