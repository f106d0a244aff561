#pragma once

#include "app/pagekinds.h"
#include "frame/icontentwgt.h"

#include <QList>
#include <QStringList>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class RecordDownloadTracker;

// The SCode record page (page kind 19). Its face is chosen once by the
// edition when the page is built.
//
// Serial edition: downloads the SCode records of the device the page was
// opened for (function code 106, driven record by record by the Modbus
// reply decoder through the device's flags in downloadFlags()), shows them as a tree of record
// headers and code-word lines, hands a record or a line to the SCode
// decoding page (kind 21), opens the typed decoding page (kind 22) and
// exports the records (DeviceInfoMgr::saveSCodeFile).
// - Only finish signals of the page's own device change the view; the tree
//   and the model type come from that device's profile. Downloads belong
//   to their devices (records/recorddownloadtracker.h): opening the page
//   for another device lets a running download go on to its end and shows
//   the new device's stored records and download; downloads of several
//   devices run side by side.
// - A download ends complete when the stored records reach the total
//   (button enabled, OK of the frame enabled), or failed when the link gave
//   the transfer up (state TransferFailed) or no answer came within the
//   RequestWatch limit after a request's last write: button enabled,
//   progress hidden, "通信失败" (with the device's name when another
//   device is shown).
//   Cancel stops the shown device's download, Close every running one,
//   without a message.
// - A device whose last download stopped or failed before its end shows
//   that beside its records ("下载已停止" or "通信失败", with the records
//   present of the total).
// - The five models of ScodeRules::toolsDisabledFor show the four tool
//   buttons disabled; other models enable them at every showing (and when
//   the page in view is opened for another device).
// - A cancelled export dialog does nothing; the default name is
//   "exportScode_<M>_<D>_<h>_<m>" in the documents folder.
//
// Network-card edition: the card's current alarms in a four-column table
// with three level filters (ScodeRules::filterAlarmRows). Rows are taken
// only while the card decoder answers for the page's own device; showing
// the page empties the table.
class SCodeDataInfoWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit SCodeDataInfoWgt(QWidget* parent = nullptr);
    ~SCodeDataInfoWgt() override;

    void OkBtnClicked() override;
    void CancelBtnClicked() override;
    void CloseBtnClicked() override;
    void setDeviceJson(const QJsonObject& device) override;

    // Refills the alarm table from the alarm rows by the filter mode.
    void filterAlarmRows();
    // What a chosen entry of the record tree's context menu does for the
    // header it was opened on (parse or export).
    void runContextAction(QAction* chosen, QTreeWidgetItem* header);

    static const char* const kContextMenuId;
    static const char* const kParseActionId;
    static const char* const kExportActionId;

    // Parts, for the tests.
    QString deviceName() const { return m_deviceName; }
    int edition() const { return m_edition; }
    QPushButton* downloadButton() const { return m_downloadBtn; }
    QPushButton* saveButton() const { return m_saveBtn; }
    QPushButton* parseButton() const { return m_parseBtn; }
    QPushButton* singleParseButton() const { return m_singleParseBtn; }
    QTreeWidget* recordTree() const { return m_tree; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* promptLabel() const { return m_prompt; }
    // Says how the shown device's last download ended when it ended early.
    QLabel* stateLabel() const { return m_stateLabel; }
    RecordDownloadTracker* downloads() const { return m_downloads; }
    // Whether the shown device's download runs.
    bool downloadRunning() const;
    const EXmlParser::DeviceScodeDataListType& records() const { return m_records; }
    QPushButton* allAlarmsButton() const { return m_allBtn; }
    QPushButton* generalAlarmsButton() const { return m_generalBtn; }
    QPushButton* criticalAlarmsButton() const { return m_criticalBtn; }
    QTableWidget* alarmTable() const { return m_alarmTable; }
    int filterMode() const { return m_filterMode; }

signals:
    void sigScodeRecordDownload(QString device, int record);
    void sigScodeDataParser(int index, QString modelType, EXmlParser::DeviceScodeData record);
    void sigSingleScodePsrser(QString line, QString modelType);
    void sigWgtOkBtnEnable(QString device, FRAMELESSWGTTYPE kind);
    void sigWgtCancleBtnEnable(QString device, FRAMELESSWGTTYPE kind);
    void sigSNMPCurrentAlarmsDownload(QString device);

public slots:
    void slotScodeRecordDownloadFinish(const QString& device, int total);
    void InitScodeDownloadWgt(const EXmlParser::DeviceScodeDataListType& records);
    void slotScodeDataParser();
    void slotSCodeSingleParser();
    void slotExportScodeRecord();
    void slotContextMenu(const QPoint& position);
    void slotSNMPCurrentAlarmDownloadFinish(const QList<QStringList>& rows);
    void slotAllAlmDataParser();
    void slotGeneralAlmParser();
    void slotCriticalAlmParser();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildSerialFace();
    void buildCardFace();
    void retranslate();
    void slotDownload();
    void slotDownloadEnded(const QString& device, int outcome);
    // Download button, progress and state label as the shown device's
    // download is.
    void showDownloadState();
    void applyModelRule();
    void setToolButtonsEnabled(bool enabled);
    void chooseFilter(int mode);

    int m_edition = 0;
    QString m_deviceName;
    // Card edition.
    QPushButton* m_allBtn = nullptr;
    QPushButton* m_generalBtn = nullptr;
    QPushButton* m_criticalBtn = nullptr;
    QTableWidget* m_alarmTable = nullptr;
    QStringList m_headerLabels;
    // Serial edition (the download button in both).
    QPushButton* m_parseBtn = nullptr;
    QPushButton* m_saveBtn = nullptr;
    QPushButton* m_downloadBtn = nullptr;
    QPushButton* m_singleParseBtn = nullptr;
    QTreeWidget* m_tree = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_stateLabel = nullptr;
    EXmlParser::DeviceScodeDataListType m_records;
    RecordDownloadTracker* m_downloads = nullptr;
    QList<QStringList> m_alarmRows;
    int m_filterMode = 0;
};
