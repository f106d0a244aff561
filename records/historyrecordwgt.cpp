/*
 * Builds the history record page in one of two forms, chosen once from getConnProtocol(): 1 builds
 * a serial form with a table, a progress bar and download and save buttons, 2 builds a card form,
 * and any other value leaves the page empty. In the serial form, a download click starts the
 * RecordDownloadTracker for the shown device and asks the bus for record 1. Each finish signal
 * from the bus redraws the table from the records stored in the device profile. The tracker's
 * ended signal redraws the state and reports completion or failure. Downloads are tracked per
 * device name, so switching device shows that device's stored records and its own download state,
 * and saving writes the rows the page holds as CSV.
 */
#include "records/historyrecordwgt.h"

#include "app/appcontext.h"
#include "app/filedialog.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "app/wholefile.h"
#include "model/deviceprofile.h"
#include "records/exportpath.h"
#include "records/historyrecordrules.h"
#include "records/recorddownloadtracker.h"
#include "widgets/fileicon.h"

#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const char* const kSerialHeaderKeys[] = {"序号", "编号", "事件", "动作", "时间"};
constexpr int kColumns = 5;

} // namespace

HistoryRecordWgt::HistoryRecordWgt(QWidget* parent)
    : IContentWgt(parent)
{
    setFixedSize(900, 600);
    auto* inner = new QWidget(this);
    // Read once here. The serial-only slots check it and do nothing in the other forms.
    m_edition = getConnProtocol();
    if (m_edition == 1)
        buildSerialForm(inner);
    else if (m_edition == 2)
        buildCardForm(inner);
    auto* outer = new QGridLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inner, 0, 0);
}

HistoryRecordWgt::~HistoryRecordWgt() = default;

// ---- both editions

void HistoryRecordWgt::OkBtnClicked() {}

void HistoryRecordWgt::CancelBtnClicked()
{
    // Cancel and close reach the tracker only in the serial form, and only for the device on show.
    if (m_edition != 1)
        return;
    m_downloads->stop(m_deviceName);
    showDownloadState();
}

void HistoryRecordWgt::CloseBtnClicked()
{
    if (m_edition != 1)
        return;
    m_downloads->close(m_deviceName);
    showDownloadState();
}

void HistoryRecordWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = device.value(QStringLiteral("DeviceName")).toString();
    // Outside the serial form the name is always taken, even when unchanged, and openCardForm is
    // told whether the page is visible.
    if (m_edition != 1) {
        m_deviceName = name;
        // Opened again while still shown: no show event comes.
        if (m_cardForm)
            openCardForm(isVisible());
        return;
    }
    // In the serial form, the same device again keeps the table and state as they are.
    if (name == m_deviceName)
        return;
    // Another device: a download of the one before goes on; the page shows
    // what the new device has stored and how its own download is.
    m_deviceName = name;
    EXmlParser::DeviceProfile profile;
    AppContext::instance().getDeviceProfile(m_deviceName, profile);
    // Emptying m_shownRecords makes fillTable find no rows still shown, so the table is rebuilt
    // from the new device's stored records and stored total.
    m_shownRecords.clear();
    fillTable(profile.historyDownload.records, profile.historyDownload.total);
    showDownloadState();
}

bool HistoryRecordWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        if (m_saveBtn)
            m_saveBtn->setToolTip(dictText("保存"));
        // Only the texts of the form that was built are set again, and the event is consumed.
        if (m_edition == 1)
            retranslateSerial();
        else if (m_edition == 2)
            retranslateCard();
        return true;
    }
    return IContentWgt::event(event);
}

void HistoryRecordWgt::showEvent(QShowEvent* event)
{
    IContentWgt::showEvent(event);
    // Only a show the program asks for reopens the card form; a spontaneous show does not.
    if (m_cardForm && !event->spontaneous())
        openCardForm(true);
    // The serial form redraws the progress bar, state line and buttons of the shown device on each
    // show.
    if (m_edition != 1 || m_deviceName.isEmpty())
        return;
    showDownloadState();
}

// ---- serial edition: the form

void HistoryRecordWgt::buildSerialForm(QWidget* inner)
{
    auto* grid = new QGridLayout(inner);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);
    grid->setContentsMargins(20, 10, 20, 20);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    grid->addLayout(rows, 0, 0);

    auto* top = new QHBoxLayout;
    m_hintLabel = new QLabel(inner);
    top->addWidget(m_hintLabel);
    top->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_progress = new QProgressBar(inner);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setValue(0);
    m_progress->hide();
    top->addWidget(m_progress);
    top->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_saveBtn = new QPushButton(inner);
    m_saveBtn->setObjectName(QStringLiteral("OpenFile"));
    m_saveBtn->setMinimumSize(30, 30);
    m_saveBtn->setIcon(fileIcon(QStringLiteral(":/eZEV/ExportData.png")));
    m_saveBtn->setIconSize(QSize(24, 24));
    top->addWidget(m_saveBtn);
    m_downloadBtn = new QPushButton(inner);
    m_downloadBtn->setObjectName(QStringLiteral("RecordDownload"));
    m_downloadBtn->setMinimumSize(30, 30);
    m_downloadBtn->setIcon(fileIcon(QStringLiteral(":/eZEV/DownRecord.png")));
    m_downloadBtn->setIconSize(QSize(24, 24));
    top->addWidget(m_downloadBtn);
    rows->addLayout(top);
    // How the shown device's last download ended, on a line of its own
    // while there is something to say.
    m_stateLabel = new QLabel(inner);
    // Hidden until showDownloadState finds a non-empty ending text for the shown device.
    m_stateLabel->hide();
    rows->addWidget(m_stateLabel);

    m_table = new QTableWidget(inner);
    m_table->setColumnCount(kColumns);
    m_table->horizontalHeader()->setVisible(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->addWidget(m_table);

    // Made before the page's own connections to the bus, so that a finish
    // signal has ended its download before the page redraws.
    m_downloads = new RecordDownloadTracker(RecordKind::History, this);
    m_downloads->setResponseTimeout(kResponseTimeoutMs);
    connect(m_downloads, &RecordDownloadTracker::ended, this,
            [this](const QString& device, RecordDownloadTracker::Outcome outcome) {
                slotDownloadEnded(device, outcome);
            });

    connect(m_downloadBtn, &QPushButton::clicked, this, &HistoryRecordWgt::slotDownloadBtnClick);
    connect(m_saveBtn, &QPushButton::clicked, this, &HistoryRecordWgt::slotExportHistoryRecord);
    // Without a message bus, the page is built but neither sends nor receives anything.
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(this, &HistoryRecordWgt::sigHistoryRecordDownload, bus, &CMessageBus::sigHistoryRecordDownload);
        connect(this, &HistoryRecordWgt::sigWgtOkBtnEnable, bus, &CMessageBus::sigWgtOkBtnEnable);
        connect(this, &HistoryRecordWgt::sigWgtCancleBtnEnable, bus, &CMessageBus::sigWgtCancleBtnEnable);
        connect(bus, &CMessageBus::sigHistoryRecordDownloadFinish, this,
                &HistoryRecordWgt::slotHistoryRecordDownloadFinish);
    }
    m_saveBtn->setToolTip(dictText("保存"));
    retranslateSerial();
}

void HistoryRecordWgt::retranslateSerial()
{
    // Rebuilt from the keys each time, so the headers follow the current language.
    m_headerLabels.clear();
    for (const char* key : kSerialHeaderKeys)
        m_headerLabels << dictText(key);
    m_table->setHorizontalHeaderLabels(m_headerLabels);
    m_hintLabel->setText(dictText("Log下载提示"));
    m_hintLabel->setToolTip(dictText("Log下载提示"));
    m_downloadBtn->setToolTip(dictText("下载"));
    showDownloadState();
}

int HistoryRecordWgt::responseTimeout() const
{
    // Without a tracker, as outside the serial form, the default is reported and
    // setResponseTimeout changes nothing.
    return m_downloads ? m_downloads->responseTimeout() : kResponseTimeoutMs;
}

void HistoryRecordWgt::setResponseTimeout(int ms)
{
    if (m_downloads)
        m_downloads->setResponseTimeout(ms);
}

bool HistoryRecordWgt::downloadRunning() const
{
    // False without a tracker, and false when the tracker has no running download for the shown
    // device.
    return m_downloads && m_downloads->isRunning(m_deviceName);
}

// ---- serial edition: the download

void HistoryRecordWgt::slotDownloadBtnClick()
{
    // A click without a device, or while the shown device is already downloading, is ignored.
    if (m_edition != 1 || m_deviceName.isEmpty() || downloadRunning())
        return;
    // Started first: the request for record 1 belongs to this download.
    m_downloads->start(m_deviceName);
    emit sigHistoryRecordDownload(m_deviceName, 1);
    showDownloadState();
    emit sigWgtCancleBtnEnable(m_deviceName, PageHistoryRecords);
}

void HistoryRecordWgt::slotHistoryRecordDownloadFinish(const QString& device, int total)
{
    // The signal's total is not used; the table follows the total stored in the device profile.
    Q_UNUSED(total)
    if (m_edition != 1 || m_deviceName.isEmpty() || device != m_deviceName)
        return;
    EXmlParser::DeviceProfile profile;
    // If the profile cannot be read, the table and state stay as they were.
    if (!AppContext::instance().getDeviceProfile(m_deviceName, profile))
        return;
    fillTable(profile.historyDownload.records, profile.historyDownload.total);
    showDownloadState();
}

void HistoryRecordWgt::slotDownloadEnded(const QString& device, int outcome)
{
    // The redraw and the OK enable concern only the device on show. A failed download of another
    // device is still reported below.
    if (device == m_deviceName) {
        showDownloadState();
        if (outcome == RecordDownloadTracker::Complete)
            emit sigWgtOkBtnEnable(m_deviceName, PageHistoryRecords);
    }
    if (outcome != RecordDownloadTracker::Failed)
        return;
    qDebug().noquote() << QStringLiteral("---> history download of %1 ended without its records").arg(device);
    // A failure is shown for any device, with the text built from both the failed device and the
    // one on show.
    showPromptBox(communicationFailedText(device, m_deviceName), this);
}

void HistoryRecordWgt::showDownloadState()
{
    // Returns at once outside the serial form or before a device is set.
    if (m_edition != 1 || m_deviceName.isEmpty())
        return;
    const bool running = downloadRunning();
    const RecordDownloadTracker::Progress progress = m_downloads->progressOf(m_deviceName);
    // A hidden bar keeps its last value.
    const bool showProgress = running && progress.state == 0;
    m_progress->setRange(0, progress.total);
    if (showProgress)
        m_progress->setValue(qMin(progress.records, progress.total));
    m_progress->setVisible(showProgress);
    const QString ending = m_downloads->endingText(m_deviceName);
    m_stateLabel->setText(ending);
    m_stateLabel->setVisible(!ending.isEmpty());
    // historyDownloadOffered compares the part of the name before its first underscore with
    // ModelNames::kKv11Small, skipping empty sections. Saving depends only on this; downloading
    // also needs no running download.
    const bool offered = historyDownloadOffered(m_deviceName);
    m_saveBtn->setEnabled(offered);
    m_downloadBtn->setEnabled(offered && !running);
}

void HistoryRecordWgt::fillTable(const QList<QStringList>& records, int total)
{
    // For example, 40 rows shown and 60 records now, with the 40th record unchanged, keeps 40, and
    // only records 40 to 59 are written below. A changed 40th record gives 0, and the whole table
    // is cleared and rewritten.
    const int kept = historyRowsStillShown(m_shownRecords, records);
    if (kept == 0)
        m_table->clearContents();
    // The row count follows the stored total: a total of 200 with 60 records leaves 140 empty
    // rows.
    m_table->setRowCount(total);
    // The page keeps rows of its own and adds only the new ones: sharing the
    // stored list would make every record the decoder appends copy it.
    if (kept == 0) {
        // When nothing is kept, the page's own list starts afresh. In either case only the records
        // past its current size are appended.
        m_shownRecords.clear();
        m_shownRecords.reserve(records.size());
    }
    for (int k = m_shownRecords.size(); k < records.size(); ++k)
        m_shownRecords.append(records.at(k));
    // Rows stop at the smaller of the record count and the total: 60 records with a total of 50
    // write 50 rows, though all 60 are kept for export.
    const int rows = qMin(records.size(), total);
    for (int k = kept; k < rows; ++k) {
        const QStringList& record = records.at(k);
        for (int c = 0; c < kColumns; ++c) {
            // Column 0 is the number from 1. The others take the record's texts in order, with
            // record.value giving empty text where a record is short.
            const QString text = c == 0 ? QString::number(k + 1) : record.value(c - 1);
            QTableWidgetItem* item = m_table->item(k, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                m_table->setItem(k, c, item);
            }
            item->setText(text);
        }
    }
}

// ---- serial edition: the export

void HistoryRecordWgt::slotExportHistoryRecord()
{
    const QString defaultName = defaultExportPath(QStringLiteral("exportHistory"));
    // The file receives m_shownRecords, which can hold more records than the table shows when the
    // stored list exceeds the total.
    const QString path = chooseSaveFile(this, tr("ExportRecord"), defaultName, QStringLiteral("Save-File (*.csv)"));
    // The whole file or, where it cannot be written, what the name held.
    const WholeFile::Result written = WholeFile::write(path, historyCsvBytes(m_shownRecords));
    // Success shows no prompt. A failure is logged with the path and WholeFile's problem text,
    // then prompted.
    if (!written.written()) {
        qDebug().noquote() << QStringLiteral("---> history records not written to %1: %2").arg(path, written.problem);
        showPromptBox(dictText("导出失败"), this);
    }
}

void HistoryRecordWgt::slotGetHistoryRecorDataFromDB(const QString& device)
{
    // Takes no action, and the device argument is ignored.
    Q_UNUSED(device)
}
