#pragma once

#include "app/pagekinds.h"
#include "frame/icontentwgt.h"

#include <QList>
#include <QString>
#include <QStringList>

class HistoryCardForm;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTableWidget;
class RecordDownloadTracker;
class QWidget;

// The history record page (page kind 11). One class for both editions: the
// constructor builds the serial form (edition 1) or the network-card form
// (edition 2) as getConnProtocol says; any other edition leaves it empty.
//
// Serial form:
// - The page shows the device it was opened for (setDeviceJson): its
//   stored records, its progress and whether its download runs. Finish
//   signals naming another device do not change the view.
// - Downloads belong to their devices (records/recorddownloadtracker.h):
//   opened again for another device, the page lets a running download go
//   on to its end and shows it again when opened for that device; each
//   device's download can run beside the others'.
// - The download button asks for record 1 and sets the device's download
//   flags (decode/downloadflags.h); the Modbus reply decoder asks for every
//   further record itself. The page never writes the record index.
// - Each finish signal of the shown device sets the progress bar to the
//   records present of the total and adds the rows the table does not hold
//   yet (all rows again only when the list got shorter). When all records
//   are in, the progress bar hides, the download button comes back and the
//   frame's OK is enabled.
// - A download ends in failure when the link gave the record up (state
//   TransferFailed) or when no answer came within responseTimeout() of a
//   request's last write: "通信失败", with the device's name when another
//   device is shown.
// - Cancel stops the shown device's download; Close stops every running
//   one and makes the next decoded record empty the stored list. A reply
//   already on its way is still shown.
// - A device whose last download stopped or failed before its end shows
//   that beside its records ("下载已停止" or "通信失败", with the records
//   present of the total).
// - "KV11(1-3kVA)" has no history: showing the page disables download and save.
// - The save button writes the shown records to a CSV file chosen through
//   the program's file dialog (records/historyrecordrules.h); a file that
//   cannot be written shows "导出失败".
// Texts go through the dictionary; messages through showPromptBox.
class HistoryRecordWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit HistoryRecordWgt(QWidget* parent = nullptr);
    ~HistoryRecordWgt() override;

    void OkBtnClicked() override;
    void CancelBtnClicked() override;
    void CloseBtnClicked() override;
    void setDeviceJson(const QJsonObject& device) override;

    // The device the page was opened for.
    QString deviceName() const { return m_deviceName; }
    // The records the table was last filled from; the export writes them.
    const QList<QStringList>& shownRecords() const { return m_shownRecords; }
    // Whether the shown device's download runs.
    bool downloadRunning() const;

    // Milliseconds the serial download waits for the next finish signal.
    static constexpr int kResponseTimeoutMs = 10000;
    int responseTimeout() const;
    void setResponseTimeout(int ms);

    // Parts, for the tests.
    QPushButton* saveButton() const { return m_saveBtn; }
    QPushButton* downloadButton() const { return m_downloadBtn; }
    QTableWidget* table() const { return m_table; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* hintLabel() const { return m_hintLabel; }
    // Says how the shown device's last download ended when it ended early.
    QLabel* stateLabel() const { return m_stateLabel; }
    RecordDownloadTracker* downloads() const { return m_downloads; }
    // The card edition's data-log form; null in the serial edition.
    HistoryCardForm* cardForm() const { return m_cardForm; }

signals:
    // Serial edition.
    void sigHistoryRecordDownload(QString device, int record);
    void sigWgtOkBtnEnable(QString device, FRAMELESSWGTTYPE kind);
    void sigWgtCancleBtnEnable(QString device, FRAMELESSWGTTYPE kind);
    // Network-card edition.
    void sigSNMPHistoryRecordDownload(QString device, QString start, QString end);
    void sigSnmpLogSkipPageInfoDownload(QString device, int page, QString start, QString end);
    void sigSNMPDownloadHistoryFiles(QString device, QString start, QString end);

public slots:
    // Serial edition.
    void slotDownloadBtnClick();
    void slotHistoryRecordDownloadFinish(const QString& device, int total);
    void slotExportHistoryRecord();
    // Kept for the record store; never connected.
    void slotGetHistoryRecorDataFromDB(const QString& device);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The edition's form, built into the inner widget.
    void buildSerialForm(QWidget* inner);
    void buildCardForm(QWidget* inner); // network-card edition: historyrecordwgt_card.cpp
    void retranslateSerial();
    void retranslateCard(); // network-card edition: historyrecordwgt_card.cpp
    // Hands the card form the page's device; with shownNow also the state of
    // an opening (historyrecordwgt_card.cpp).
    void openCardForm(bool shownNow);

    // Serial edition.
    void fillTable(const QList<QStringList>& records, int total);
    // Buttons, progress and state label as the shown device's download is.
    void showDownloadState();
    void slotDownloadEnded(const QString& device, int outcome);

    int m_edition = 0;
    QString m_deviceName;

    QPushButton* m_saveBtn = nullptr;
    QPushButton* m_downloadBtn = nullptr;
    QTableWidget* m_table = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_hintLabel = nullptr;
    QLabel* m_stateLabel = nullptr;
    RecordDownloadTracker* m_downloads = nullptr;

    // Network-card edition.
    HistoryCardForm* m_cardForm = nullptr;

    QList<QStringList> m_shownRecords;
    QStringList m_headerLabels;
};
