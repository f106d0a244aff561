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
class QTimer;
class QWidget;

// The history record page (page kind 11). One class for both editions: the
// constructor builds the serial form (edition 1) or the network-card form
// (edition 2) as getConnProtocol says; any other edition leaves it empty.
//
// Serial form:
// - The page works on the device it was opened for (setDeviceJson): it asks
//   for that device's records, ignores finish signals naming another device
//   and redraws from that device's profile. Opened again for another device
//   while a download runs, it stops that download as Cancel does and shows
//   the new device's stored records.
// - The download button asks for record 1 and sets the shared download
//   flags (decode/downloadflags.h); the Modbus reply decoder asks for every
//   further record itself. The page never writes the record index.
// - Each finish signal sets the progress bar to the records present of the
//   total and adds the rows the table does not hold yet (all rows again
//   only when the list got shorter). When all records are in, the progress
//   bar hides, the download button comes back and the frame's OK is enabled.
// - The download ends in failure, with "通信失败", when the link gave the
//   record up (history state TransferFailed) or when no finish signal for
//   the page's device came within responseTimeout() of a request.
// - Cancel stops further requests (a reply on its way is still shown);
//   Close also makes the next decoded record empty the stored list.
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
    bool downloadRunning() const { return !m_downloadEnabled; }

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
    void finishDownload(); // back to idle: button enabled, no wait
    void failDownload();   // the same, with "通信失败"
    void slotResponseTimeout();

    int m_edition = 0;
    QString m_deviceName;

    QPushButton* m_saveBtn = nullptr;
    QPushButton* m_downloadBtn = nullptr;
    QTableWidget* m_table = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_hintLabel = nullptr;
    QTimer* m_responseTimer = nullptr;

    // Network-card edition.
    HistoryCardForm* m_cardForm = nullptr;

    bool m_downloadEnabled = true;
    QList<QStringList> m_shownRecords;
    QStringList m_headerLabels;
};
