#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class ExtendPagenavigator;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

// The form of the network card's record pages: the data log of the history
// record page (card edition) and the alarm history page. It queries the
// card by date range (and, for alarms, by level), shows the card's answer 20
// rows a page with a page navigator, and saves the card's export of the
// range into a file.
//
// Contract:
// - It works for the device it was opened for (setDevice). Requests go to
//   that device; a result or an export is taken only while the card reply
//   decoder's answeringDevice() names it, so answers of other devices
//   change nothing. Without a device the buttons and paging send nothing.
// - Opening (prepareOpening): download and save disabled, both edits at the
//   current date-time, one page, empty cells, no running query range; the
//   main window asks for the first page itself, and that answer enables the
//   buttons again. A download click does the same for its own query.
// - Date range: both edits at 1970-01-01 00:00:00 (shown blank) send no
//   range; otherwise both values, the blank one as that minimum.
// - A data-log page request carries the range of the running query (the
//   last download click's, none after opening), not what the edits show
//   now; the card's "info" goes with it from the device's profile. An alarm
//   page request carries the page number only.
// - A result shows at most 20 rows, centred, and sets the navigator's page
//   count (an unchanged count keeps the current page).
// - Never stuck: a query, page or export request without its answer within
//   answerTimeoutMs enables the buttons again and shows "通信失败". Closing
//   the page ends the wait (an answer that comes later is not taken).
// - Saving: the export arrives, the file is chosen through the file-dialog
//   seam (default name in the documents folder), written unchanged in
//   GB2312 (data log, ".csv") or UTF-8 without byte-order mark (alarm
//   history, ".html") as a whole file; "文件写入成功", or "文件写入失败"
//   for a file that cannot be written (it stays as it was) or a cancelled
//   dialog.
// - A RetranslateEvent sets every text, the headers and the calendars'
//   locale again.
class HistoryCardForm : public QWidget
{
    Q_OBJECT
public:
    enum Kind { DataLog, AlarmHistory };

    explicit HistoryCardForm(Kind kind, QWidget* parent = nullptr);
    ~HistoryCardForm() override;

    Kind kind() const { return m_kind; }
    // The device the page was opened for.
    void setDevice(const QString& device) { m_device = device; }
    QString device() const { return m_device; }
    // The state of a fresh opening (the page's showEvent).
    void prepareOpening();

    // The answer wait of later requests (tests shorten it).
    void setAnswerTimeoutMs(int ms);
    int answerTimeoutMs() const;
    bool waitingForAnswer() const;

    // The parts, for the page and its tests.
    QTableWidget* table() const { return m_table; }
    ExtendPagenavigator* navigator() const { return m_navigator; }
    QDateTimeEdit* startEdit() const { return m_startEdit; }
    QDateTimeEdit* endEdit() const { return m_endEdit; }
    QPushButton* downloadButton() const { return m_downloadBtn; }
    QPushButton* clearButton() const { return m_clearBtn; }
    QPushButton* saveButton() const { return m_saveBtn; }
    // The three level buttons (alarm history only; empty otherwise).
    QList<QPushButton*> levelButtons() const { return m_levelButtons; }
    QList<QStringList> shownRows() const { return m_shownRows; }
    // The level codes of the toggled level buttons.
    QStringList levelCodes() const;

signals:
    void sigSNMPHistoryRecordDownload(QString device, QString start, QString end);
    void sigSnmpLogSkipPageInfoDownload(QString device, int page, QString start, QString end);
    void sigSNMPDownloadHistoryFiles(QString device, QString start, QString end);
    void sigSNMPHistoryAlarmsDownload(QString device, QString start, QString end, QStringList levels);
    void sigSNMPHistoryAlarmsSkipPageInfoDownload(QString device, int page);
    void sigSNMPDownloadHistAlarmsFiles(QString device, QString start, QString end, QStringList levels);

public slots:
    // A page of rows of the card (data log or alarm history).
    void slotRowsFinish(const QList<QStringList>& rows, int current, int pages, int total);
    // The card's export text.
    void slotFileFinish(const QString& text);
    void slotTableCurPageChanged(int page);
    void slotDownloadBtnClick();
    void slotClearBtnClick();
    void slotSaveBtnClick();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initUi();
    void initConnections();
    void retranslate();
    void setButtonsEnabled(bool enabled);
    void clearCells();
    bool answerIsOurs() const;
    void awaitAnswer(bool file);
    void answerArrived(bool file);
    void slotAnswerTimeout();

    const Kind m_kind;
    QString m_device;
    QLabel* m_deviceTypeLabel = nullptr;
    QLabel* m_dateTimeLabel = nullptr;
    QLabel* m_deviceLabel = nullptr;
    QLabel* m_levelLabel = nullptr;
    QLabel* m_dashLabel = nullptr;
    QList<QPushButton*> m_levelButtons;
    QDateTimeEdit* m_startEdit = nullptr;
    QDateTimeEdit* m_endEdit = nullptr;
    QPushButton* m_downloadBtn = nullptr;
    QPushButton* m_clearBtn = nullptr;
    QPushButton* m_saveBtn = nullptr;
    QTableWidget* m_table = nullptr;
    ExtendPagenavigator* m_navigator = nullptr;
    QList<QStringList> m_shownRows;
    // The range of the running data-log query.
    QString m_queryStart;
    QString m_queryEnd;
    QTimer* m_answerTimer = nullptr;
    bool m_waitingRows = false;
    bool m_waitingFile = false;
};
