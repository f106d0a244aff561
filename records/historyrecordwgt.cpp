#include "records/historyrecordwgt.h"

#include "app/appcontext.h"
#include "app/filedialog.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "model/deviceprofile.h"
#include "records/exportpath.h"
#include "records/historyrecordrules.h"
#include "widgets/fileicon.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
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
#include <QTimer>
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
    if (m_edition != 1)
        return;
    downloadFlags().stopHistoryDownload(false);
    finishDownload();
}

void HistoryRecordWgt::CloseBtnClicked()
{
    if (m_edition != 1)
        return;
    downloadFlags().stopHistoryDownload(true);
    finishDownload();
}

void HistoryRecordWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = device.value(QStringLiteral("DeviceName")).toString();
    if (m_edition != 1) {
        m_deviceName = name;
        // Opened again while still shown: no show event comes.
        if (m_cardForm)
            openCardForm(isVisible());
        return;
    }
    if (name == m_deviceName)
        return;
    // Another device: a download of the one before stops as Cancel stops
    // it, and the table shows what the new device has stored.
    if (!m_downloadEnabled)
        CancelBtnClicked();
    m_deviceName = name;
    m_progress->hide();
    EXmlParser::DeviceProfile profile;
    AppContext::instance().getDeviceProfile(m_deviceName, profile);
    m_shownRecords.clear();
    fillTable(profile.historyDownload.records, profile.historyDownload.total);
}

bool HistoryRecordWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        if (m_saveBtn)
            m_saveBtn->setToolTip(dictText("保存"));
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
    if (m_cardForm && !event->spontaneous())
        openCardForm(true);
    if (m_edition != 1 || m_deviceName.isEmpty())
        return;
    const bool offered = historyDownloadOffered(m_deviceName);
    m_saveBtn->setEnabled(offered);
    // A running download keeps its button off until it ends.
    m_downloadBtn->setEnabled(offered && m_downloadEnabled);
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

    m_table = new QTableWidget(inner);
    m_table->setColumnCount(kColumns);
    m_table->horizontalHeader()->setVisible(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->addWidget(m_table);

    m_responseTimer = new QTimer(this);
    m_responseTimer->setSingleShot(true);
    m_responseTimer->setInterval(kResponseTimeoutMs);
    connect(m_responseTimer, &QTimer::timeout, this, &HistoryRecordWgt::slotResponseTimeout);

    connect(m_downloadBtn, &QPushButton::clicked, this, &HistoryRecordWgt::slotDownloadBtnClick);
    connect(m_saveBtn, &QPushButton::clicked, this, &HistoryRecordWgt::slotExportHistoryRecord);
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
    m_headerLabels.clear();
    for (const char* key : kSerialHeaderKeys)
        m_headerLabels << dictText(key);
    m_table->setHorizontalHeaderLabels(m_headerLabels);
    m_hintLabel->setText(dictText("Log下载提示"));
    m_hintLabel->setToolTip(dictText("Log下载提示"));
    m_downloadBtn->setToolTip(dictText("下载"));
}

int HistoryRecordWgt::responseTimeout() const
{
    return m_responseTimer ? m_responseTimer->interval() : kResponseTimeoutMs;
}

void HistoryRecordWgt::setResponseTimeout(int ms)
{
    if (m_responseTimer)
        m_responseTimer->setInterval(ms);
}

// ---- serial edition: the download

void HistoryRecordWgt::slotDownloadBtnClick()
{
    if (m_edition != 1 || m_deviceName.isEmpty())
        return;
    emit sigHistoryRecordDownload(m_deviceName, 1);
    downloadFlags().startHistoryDownload();
    if (m_downloadEnabled) {
        m_downloadBtn->setEnabled(false);
        m_downloadEnabled = false;
    }
    m_responseTimer->start();
    emit sigWgtCancleBtnEnable(m_deviceName, PageHistoryRecords);
}

void HistoryRecordWgt::slotHistoryRecordDownloadFinish(const QString& device, int total)
{
    if (m_edition != 1 || m_deviceName.isEmpty() || device != m_deviceName)
        return;
    EXmlParser::DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(m_deviceName, profile))
        return;
    const EXmlParser::HistoryDownload& download = profile.historyDownload;
    m_progress->setRange(0, total);

    if (!m_downloadEnabled && download.transferState == EXmlParser::TransferFailed) {
        // The link gave the record up: what arrived stays shown.
        fillTable(download.records, total);
        failDownload();
        return;
    }
    m_progress->setVisible(download.transferState == 0);
    const int present = download.records.size();
    fillTable(download.records, total);
    if (present != total) {
        m_progress->setValue(present);
        if (!m_downloadEnabled)
            m_responseTimer->start();
        return;
    }
    m_progress->hide();
    finishDownload();
    emit sigWgtOkBtnEnable(m_deviceName, PageHistoryRecords);
}

void HistoryRecordWgt::fillTable(const QList<QStringList>& records, int total)
{
    const int kept = historyRowsStillShown(m_shownRecords, records);
    if (kept == 0)
        m_table->clearContents();
    m_table->setRowCount(total);
    // The page keeps rows of its own and adds only the new ones: sharing the
    // stored list would make every record the decoder appends copy it.
    if (kept == 0) {
        m_shownRecords.clear();
        m_shownRecords.reserve(records.size());
    }
    for (int k = m_shownRecords.size(); k < records.size(); ++k)
        m_shownRecords.append(records.at(k));
    const int rows = qMin(records.size(), total);
    for (int k = kept; k < rows; ++k) {
        const QStringList& record = records.at(k);
        for (int c = 0; c < kColumns; ++c) {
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

void HistoryRecordWgt::finishDownload()
{
    m_responseTimer->stop();
    if (!m_downloadEnabled) {
        m_downloadEnabled = true;
        m_downloadBtn->setEnabled(true);
    }
}

void HistoryRecordWgt::failDownload()
{
    qDebug().noquote() << QStringLiteral("---> history download of %1 ended without its records").arg(m_deviceName);
    downloadFlags().stopHistoryDownload(false);
    m_progress->hide();
    finishDownload();
    showPromptBox(dictText("通信失败"), this);
}

void HistoryRecordWgt::slotResponseTimeout()
{
    if (!m_downloadEnabled)
        failDownload();
}

// ---- serial edition: the export

void HistoryRecordWgt::slotExportHistoryRecord()
{
    const QString defaultName = defaultExportPath(QStringLiteral("exportHistory"));
    const QString path = chooseSaveFile(this, tr("ExportRecord"), defaultName, QStringLiteral("Save-File (*.csv)"));
    const QByteArray bytes = historyCsvBytes(m_shownRecords);
    QFile file(path);
    const bool written = !path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        qDebug().noquote() << QStringLiteral("---> history records not written to %1: %2").arg(path, file.errorString());
        showPromptBox(dictText("导出失败"), this);
    }
}

void HistoryRecordWgt::slotGetHistoryRecorDataFromDB(const QString& device)
{
    Q_UNUSED(device)
}
