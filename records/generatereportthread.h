#pragma once

#include "app/inifile.h"
#include "model/deviceidentity.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

class ModbusDataParser;
class XlsxReader;

// The field-data worker: slow file work away from the GUI thread. It is a
// worker object, moved by its owner to a QThread of its own (its own run()
// is never started), and its slots are reached through queued connections,
// so they run one after the other in that thread, in the order they were
// asked for.
//
// - saveResSetting writes a created device's connection record into its
//   group of "restartSetting.ini" in one change (eight keys, empty texts
//   and a negative port left out, never RESCONNEN): all of it or, where
//   the file cannot take it, nothing and saveResConnRefused with the
//   device and why. Then it emits saveResConnSuccess, whatever the file
//   took.
// - startSaveExcel writes the device's last known registers into a new
//   workbook "UPSFieldData yyyy-MM-dd hh-mm-ss.xlsx" in the folder and
//   emits saveComplete(1), or saveComplete(0) with no file left: for a model
//   outside the 13 field-data models (a card device, a device still
//   "Auto"), a folder that cannot be written, or any failed step of the
//   writer. An existing file is never replaced: a second export in the same
//   second gets " (2)" before ".xlsx".
// - startReadExcel loads a workbook of the device's model back into the
//   device's data, block by block through the Modbus reply decoder, as if
//   the device had sent the registers, and ends with exactly one
//   readComplete: 1 loaded, 2 the workbook's model (cell E2 of the first
//   sheet) is not the device's (nothing changed), 0 failed (nothing
//   changed). The whole workbook is read and checked before anything is
//   decoded: a file that does not load, not exactly three sheets, a sheet
//   without cells, no E2, a model outside the field-data models, a value
//   cell of the setting sheet that is missing or no whole number from 0 to
//   65535, or a device no longer in the device map give 0. On the first two
//   sheets (never written to a device) a text that is no 16-bit number
//   reads 0, and the rows of registers 52 and 53 read signed. The decoder
//   decides what is written to the device (only differing settings of the
//   selected, connected, unlocked device); its decodes run in its own
//   thread in call order, and readComplete(1) follows the last block handed
//   over, so a receiver in the GUI thread sees it after the decodes.
//
// Threads: the values come from the Modbus reply decoder's getters only,
// which are locked. The dictionary texts of the workbook are looked up in
// the GUI thread by one blocking queued call at the start of an export, so
// the GUI thread must not wait for the worker's thread while an export runs.
// The name lists and value lists belong to the worker's thread.
class generatereportthread : public QThread
{
    Q_OBJECT
public:
    explicit generatereportthread(QObject* parent = nullptr);
    ~generatereportthread() override;

    // ---- register names (generatereportthread_names.cpp)
    // Fills the four name lists afresh, as built: 80 names of registers 1-80,
    // 153 of 2000-2152, 160 of 81-240 and 165 of 301-335, 361-390, 401-500.
    void initRegisterNames();
    // Applies the one fix-up set of the model part of the device name
    // (compared exactly); other models keep the lists as they are.
    void applyModelNameFixups(const QString& deviceName);

    const QStringList& telemetryNames() const { return m_telemetryNames; }
    const QStringList& moduleNames() const { return m_moduleNames; }
    const QStringList& statusNames() const { return m_statusNames; }
    const QStringList& settingNames() const { return m_settingNames; }
    // Setting registers from 451 on of the last export's model (41 before any).
    int tailLength() const { return m_lenTail; }
    // The file of the last export that was saved (empty before).
    QString savedFilePath() const { return m_savedPath; }

signals:
    void saveComplete(int saved);
    // End of a workbook import: 1 loaded, 0 failed, 2 another model.
    void readComplete(int result);
    void saveResConnSuccess();
    void saveResConnRefused(const QString& device, const IniFile::Refusal& refusal);

public slots:
    void startSaveExcel(const QString& folder, const QString& version, const QString& deviceName);
    void startReadExcel(const QString& filePath, const QString& deviceName);
    void saveResSetting(const EXmlParser::DeviceBaseInfo& record);

private:
    void applyCommonNameFixups();
    void applyZnxNameFixups();
    void applyGeneralNameFixups();
    void applyZndNameFixups();
    void applyKvcNameRenames();
    void applyKvcNameFixups();

    void fillValueLists(const QString& deviceName);
    // Source text -> dictionary text of every text the workbook shows.
    QHash<QString, QString> lookUpWorkbookTexts() const;
    bool writeWorkbook(const QString& folder, const QString& version, const QString& deviceName);

    // ---- workbook import (generatereportthread_import.cpp)
    // The import's result: 1, 0 or 2 as readComplete tells it.
    int readWorkbook(const QString& filePath, const QString& deviceName);
    // Column C of rows firstRow to endRow - 1 of a sheet, appended to regs
    // (emptied first). False when the sheet does not exist or holds no cell,
    // or, on the setting sheet, when a value cell is missing or no whole
    // number from 0 to 65535.
    bool readSheetBlock(const XlsxReader& book, QVector<quint16>& regs, int sheet, const QString& deviceName,
                        int firstRow, int endRow) const;

    QStringList m_telemetryNames;
    QStringList m_moduleNames;
    QStringList m_statusNames;
    QStringList m_settingNames;

    int m_len1to80 = 80;
    int m_len2000to2072 = 73;
    int m_len81to120 = 40;
    int m_len121to240 = 120;
    int m_len301to335 = 35;
    int m_len361to390 = 30;
    int m_len401to450 = 50;
    int m_lenTail = 41;

    QStringList m_regs1to80;
    QStringList m_regs2000to2072;
    QStringList m_regs2073to2152;
    QStringList m_regs81to120;
    QStringList m_regs121to240;
    QStringList m_regs301to335;
    QStringList m_regs361to390;
    QStringList m_regs401to450;
    QStringList m_regs451to500;

    ModbusDataParser* m_parser = nullptr; // not owned
    QHash<QString, QString> m_texts;      // the export's dictionary texts
    QString m_savedPath;
};
