// The SCode record page: construction, the frame's buttons, the serial
// face's download, tree, parsing and export. The card face's current alarms
// are in scodedatainfowgt_alarms.cpp.

#include "records/scodedatainfowgt.h"

#include "app/appcontext.h"
#include "app/filedialog.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "frame/frmframework.h"
#include "frame/frmmenu.h"
#include "model/deviceinfomgr.h"
#include "model/deviceprofile.h"
#include "records/exportpath.h"
#include "records/recorddownloadtracker.h"
#include "records/scoderules.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace EXmlParser;

// These are keys looked up through CEnvironment::objectOf for the tree's context menu and its
// parse and export actions; slotContextMenu and runContextAction compare against the objects
// returned.
const char* const SCodeDataInfoWgt::kContextMenuId = "{AA7184CE-3420-450A-A695-3D393E51F768}";
const char* const SCodeDataInfoWgt::kParseActionId = "{D5F2AED8-8C26-4DEA-BE66-1746CA01D88E}";
const char* const SCodeDataInfoWgt::kExportActionId = "{3811FE6C-7F44-4FD9-A322-8F0B29A396B3}";

namespace {

QPushButton* toolButton(QWidget* parent, const char* objectName, const char* icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setMinimumSize(30, 30);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(24, 24));
    return button;
}

QSpacerItem* spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// The edition comes from getConnProtocol: 1 builds the serial face and 2 the card face. Any other
// edition builds nothing, and retranslate's null check on the download button covers that case.
SCodeDataInfoWgt::SCodeDataInfoWgt(QWidget* parent)
    : IContentWgt(parent)
    , m_edition(getConnProtocol())
{
    setFixedSize(900, 520);
    if (m_edition == 1)
        buildSerialFace();
    else if (m_edition == 2)
        buildCardFace();
    retranslate();
}

SCodeDataInfoWgt::~SCodeDataInfoWgt() = default;

void SCodeDataInfoWgt::buildSerialFace()
{
    // From top to bottom the page holds the prompt, progress and tool-button row, then the state
    // line, then the tree of records.
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    grid->addLayout(column, 0, 0);

    auto* row = new QHBoxLayout;
    m_prompt = new QLabel(this);
    row->addWidget(m_prompt);
    row->addItem(spacer());
    m_progress = new QProgressBar(this);
    m_progress->setAlignment(Qt::AlignCenter);
    // The bar appears only while the shown device's download runs; showDownloadState sets it.
    m_progress->setHidden(true);
    row->addWidget(m_progress);
    row->addItem(spacer());
    m_downloadBtn = toolButton(this, "RecordDownload", ":/eZEV/DownRecord.png");
    m_saveBtn = toolButton(this, "SaveData", ":/eZEV/ExportData.png");
    m_parseBtn = toolButton(this, "ParserData", ":/eZEV/parserN");
    m_singleParseBtn = toolButton(this, "SingleParseData", ":/eZEV/InputParser.png");
    for (QPushButton* button : {m_downloadBtn, m_saveBtn, m_parseBtn, m_singleParseBtn})
        row->addWidget(button);
    column->addLayout(row);
    // How the shown device's last download ended, on a line of its own
    // while there is something to say.
    m_stateLabel = new QLabel(this);
    m_stateLabel->setHidden(true);
    column->addWidget(m_stateLabel);

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    // Right clicks go to slotContextMenu instead of a default menu.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(m_tree);

    // Made before the page's own connections to the bus, so that a finish
    // signal has ended its download before the page redraws.
    m_downloads = new RecordDownloadTracker(RecordKind::Scode, this);
    // Each end, of any device, reaches slotDownloadEnded; the lambda passes the Outcome on as an
    // int.
    connect(m_downloads, &RecordDownloadTracker::ended, this,
            [this](const QString& device, RecordDownloadTracker::Outcome outcome) {
                slotDownloadEnded(device, outcome);
            });

    connect(m_parseBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotScodeDataParser);
    connect(m_saveBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotExportScodeRecord);
    connect(m_singleParseBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotSCodeSingleParser);
    connect(m_downloadBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotDownload);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &SCodeDataInfoWgt::slotContextMenu);
    CMessageBus* bus = AppContext::instance().messageBus();
    // Without a bus the page still builds, but no finish signals come and its emitted signals go
    // nowhere.
    if (!bus)
        return;
    connect(bus, &CMessageBus::sigScodeRecordDownloadFinish, this, &SCodeDataInfoWgt::slotScodeRecordDownloadFinish);
    // Page signals are forwarded to the bus's signals of the same names, so the tracker's
    // onRequest also sees the page's own first request.
    connect(this, &SCodeDataInfoWgt::sigScodeRecordDownload, bus, &CMessageBus::sigScodeRecordDownload);
    connect(this, &SCodeDataInfoWgt::sigScodeDataParser, bus, &CMessageBus::sigScodeDataParser);
    connect(this, &SCodeDataInfoWgt::sigSingleScodePsrser, bus, &CMessageBus::sigSingleScodePsrser);
    connect(this, &SCodeDataInfoWgt::sigWgtOkBtnEnable, bus, &CMessageBus::sigWgtOkBtnEnable);
    connect(this, &SCodeDataInfoWgt::sigWgtCancleBtnEnable, bus, &CMessageBus::sigWgtCancleBtnEnable);
}

void SCodeDataInfoWgt::retranslate()
{
    // This is guarded because editions other than 1 and 2 build no widgets.
    if (m_downloadBtn)
        m_downloadBtn->setToolTip(dictText("下载"));
    if (m_edition == 1) {
        m_saveBtn->setToolTip(dictText("保存"));
        m_parseBtn->setToolTip(dictText("解析"));
        m_singleParseBtn->setToolTip(dictText("输入解析"));
        m_prompt->setText(dictText("SCODE下载提示"));
        m_prompt->setToolTip(dictText("SCODE下载提示"));
        // This redraws the state line, whose ending text comes from the dictionary in the new
        // language.
        showDownloadState();
    } else if (m_edition == 2) {
        m_allBtn->setText(dictText("所有告警"));
        m_generalBtn->setText(dictText("一般告警"));
        m_criticalBtn->setText(dictText("严重告警"));
        // The headers are rebuilt from the dictionary on each retranslation so the alarm table
        // follows the language.
        m_headerLabels.clear();
        for (const char* title : {"序号", "设备类型", "事件", "时间"})
            m_headerLabels << dictText(title);
        m_alarmTable->setHorizontalHeaderLabels(m_headerLabels);
    }
}

bool SCodeDataInfoWgt::event(QEvent* event)
{
    // The page's retranslation event is consumed here; every other event goes on to
    // QWidget::event.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QWidget::event(event);
}

void SCodeDataInfoWgt::showEvent(QShowEvent* event)
{
    if (m_edition == 1) {
        // Each showing re-applies the model rule to the buttons, while the card face starts each
        // showing with an empty alarm table and row list.
        applyModelRule();
    } else if (m_edition == 2) {
        m_alarmTable->clearContents();
        m_alarmTable->setRowCount(0);
        m_alarmRows.clear();
    }
    IContentWgt::showEvent(event);
}

void SCodeDataInfoWgt::applyModelRule()
{
    // Before any device is set, the buttons keep their state.
    if (m_deviceName.isEmpty())
        return;
    // Only the model prefix counts: a name "AB_7" is checked as "AB", and a name without '_' is
    // checked whole.
    setToolButtonsEnabled(!ScodeRules::toolsDisabledFor(m_deviceName.section(QLatin1Char('_'), 0, 0)));
    // A running download keeps its button off until it ends.
    if (downloadRunning())
        m_downloadBtn->setEnabled(false);
}

void SCodeDataInfoWgt::setToolButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {m_parseBtn, m_saveBtn, m_downloadBtn, m_singleParseBtn})
        button->setEnabled(enabled);
}

// ---- the frame's buttons and the opening

void SCodeDataInfoWgt::OkBtnClicked()
{
    // OK only hides the page; a running download goes on.
    hide();
}

void SCodeDataInfoWgt::CancelBtnClicked()
{
    // Only the serial edition has downloads, so the card edition ignores Cancel and Close.
    if (m_edition != 1)
        return;
    // This stops only the shown device, and nothing when it has no running download; the redraw
    // covers that case, where no ended signal comes.
    m_downloads->stop(m_deviceName);
    showDownloadState();
}

void SCodeDataInfoWgt::CloseBtnClicked()
{
    if (m_edition != 1)
        return;
    // This ends every running download of the kind and makes the shown device's next reply empty
    // its list.
    m_downloads->close(m_deviceName);
    showDownloadState();
}

void SCodeDataInfoWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = device.value(QStringLiteral("DeviceName")).toString();
    // When the same device comes again, the method returns at once and the tree, progress and
    // buttons stay as they are.
    if (name == m_deviceName)
        return;
    m_deviceName = name;
    // The card edition only records the name.
    if (m_edition != 1)
        return;
    // One page, many devices: a download of the device shown before goes
    // on; the tree shows what the new device holds.
    DeviceProfile profile;
    // The result is not checked, so a device without a profile fills the tree from a
    // default-constructed profile.
    AppContext::instance().getDeviceProfile(m_deviceName, profile);
    InitScodeDownloadWgt(profile.scodeDownload.records);
    showDownloadState();
    // A page opened again while in view gets no showing: the buttons
    // follow the new device's model here.
    if (isVisible())
        applyModelRule();
}

bool SCodeDataInfoWgt::downloadRunning() const
{
    // This is false when no tracker was built, which is the case in every edition but 1.
    return m_downloads && m_downloads->isRunning(m_deviceName);
}

// ---- download (serial edition)

void SCodeDataInfoWgt::slotDownload()
{
    if (m_edition == 2) {
        // In the card edition the download button asks for the device's current alarms.
        if (!m_deviceName.isEmpty())
            emit sigSNMPCurrentAlarmsDownload(m_deviceName);
        return;
    }
    // The page never starts a running download twice.
    if (m_edition != 1 || m_deviceName.isEmpty() || downloadRunning())
        return;
    // The tracker starts first, so its watch and flags exist when the bus carries the request for
    // record 1 below, and onRequest arms the watch at once.
    m_downloads->start(m_deviceName);
    showDownloadState();
    emit sigScodeRecordDownload(m_deviceName, 1);
    // This enables the frame's Cancel for this device and page.
    emit sigWgtCancleBtnEnable(m_deviceName, PageScodeRecords);
}

void SCodeDataInfoWgt::slotDownloadEnded(const QString& device, int outcome)
{
    // Only an end of the shown device redraws the page, and OK is enabled only when that download
    // completed.
    if (device == m_deviceName) {
        showDownloadState();
        if (outcome == RecordDownloadTracker::Complete)
            emit sigWgtOkBtnEnable(device, PageScodeRecords);
    }
    // A failure of any device, shown or not, brings a message box; communicationFailedText is
    // given both names.
    if (outcome != RecordDownloadTracker::Failed)
        return;
    showPromptBox(communicationFailedText(device, m_deviceName), this);
}

void SCodeDataInfoWgt::showDownloadState()
{
    if (m_edition != 1 || m_deviceName.isEmpty())
        return;
    const bool running = downloadRunning();
    const RecordDownloadTracker::Progress progress = m_downloads->progressOf(m_deviceName);
    // A hidden bar keeps its last value.
    const bool showProgress = running && progress.state == 0;
    if (showProgress) {
        // For example, 12 stored of 40 shows 12/40, and a list longer than its total, 45 of 40, is
        // clamped to 40.
        m_progress->setRange(0, progress.total);
        m_progress->setValue(qMin(progress.records, progress.total));
    }
    m_progress->setVisible(showProgress);
    // The text is empty while the download runs and after other ends, which hides the line.
    const QString ending = m_downloads->endingText(m_deviceName);
    m_stateLabel->setText(ending);
    m_stateLabel->setHidden(ending.isEmpty());
    // The download button stays off while a download runs and for models whose tools are disabled;
    // the other buttons are left to applyModelRule.
    m_downloadBtn->setEnabled(!running && !ScodeRules::toolsDisabledFor(m_deviceName.section(QLatin1Char('_'), 0, 0)));
}

void SCodeDataInfoWgt::slotScodeRecordDownloadFinish(const QString& device, int total)
{
    // The signal's total is not used; the records are read from the stored profile instead.
    Q_UNUSED(total)
    DeviceProfile profile;
    // Finishes of other devices leave the view alone; their ends reach the page through
    // slotDownloadEnded.
    if (m_edition != 1 || device != m_deviceName || !AppContext::instance().getDeviceProfile(device, profile))
        return;
    InitScodeDownloadWgt(profile.scodeDownload.records);
    showDownloadState();
}

void SCodeDataInfoWgt::InitScodeDownloadWgt(const DeviceScodeDataListType& records)
{
    // The tree is rebuilt whole, and m_records keeps the list so that a top-level row's index is
    // its record's index for parsing and export.
    m_tree->clear();
    m_records = records;
    for (int n = 1; n <= records.size(); ++n) {
        const DeviceScodeData& record = records.at(n - 1);
        // Headers are numbered from 1, so record 0 gets the number 1.
        auto* header = new QTreeWidgetItem(m_tree, QStringList{ScodeRules::recordHeader(n, record)});
        for (const SCodeDataItem& item : record.items)
            new QTreeWidgetItem(header, QStringList{ScodeRules::codeLine(item)});
    }
}

// ---- parsing and export (serial edition)

void SCodeDataInfoWgt::slotScodeDataParser()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    // When nothing is selected, a prompt with the dictionary's SCODE text appears and nothing is
    // parsed.
    if (!current) {
        showPromptBox(dictText("SCODE"), this);
        return;
    }
    // The decoding page and its bus connections exist before anything is sent.
    CFramelessWgt* frame = createFramelessWgt(PageScodeParser);
    DeviceProfile profile;
    // Without the device's profile nothing is sent and the frame is not shown.
    if (!AppContext::instance().getDeviceProfile(m_deviceName, profile))
        return;
    const QString modelType = profile.baseInfo.DeviceModelType;
    // A record header sends the whole record with its index, while a code line sends only its own
    // text.
    if (!current->parent()) {
        const int index = m_tree->indexOfTopLevelItem(current);
        // This guards against a tree out of step with m_records.
        if (index < 0 || index >= m_records.size())
            return;
        emit sigScodeDataParser(index, modelType, m_records.at(index));
    } else {
        emit sigSingleScodePsrser(current->text(0), modelType);
    }
    if (frame)
        frame->showWgt();
}

void SCodeDataInfoWgt::slotSCodeSingleParser()
{
    if (CFramelessWgt* frame = createFramelessWgt(PageScodeInput))
        frame->showWgt();
}

void SCodeDataInfoWgt::slotExportScodeRecord()
{
    const QString path = chooseSaveFile(this, tr("Export Record"), defaultExportPath(QStringLiteral("exportScode")),
                                        QStringLiteral("Save-File (*.csv)"));
    // An empty path means the dialog was cancelled, so nothing happens.
    if (path.isEmpty())
        return;
    DeviceInfoMgr* mgr = AppContext::instance().deviceInfoMgr();
    // With no manager or no records, the failure text is shown instead of writing a file.
    if (!mgr || m_records.isEmpty()) {
        showPromptBox(dictText("导出失败"), this);
        return;
    }
    // This writes every record of m_records, whichever row is selected.
    mgr->saveSCodeFile(path, m_records);
}

void SCodeDataInfoWgt::slotContextMenu(const QPoint& position)
{
    QMenu* menu = CFrmMenu::toMenu(CEnvironment::instance()->objectOf(kContextMenuId));
    QTreeWidgetItem* header = m_tree->itemAt(position);
    // The menu opens only on an item with children, that is, a record header with codes; code
    // lines and empty records get no menu.
    if (!menu || !header || header->childCount() == 0)
        return;
    // exec blocks until the menu closes and returns null when nothing was chosen.
    QAction* chosen = menu->exec(m_tree->viewport()->mapToGlobal(position));
    runContextAction(chosen, header);
}

void SCodeDataInfoWgt::runContextAction(QAction* chosen, QTreeWidgetItem* header)
{
    if (!chosen || !header)
        return;
    if (chosen == CFrmAction::toAction(CEnvironment::instance()->objectOf(kParseActionId))) {
        // Selecting the header makes the parser take the whole-record path.
        m_tree->setCurrentItem(header);
        slotScodeDataParser();
    } else if (chosen == CFrmAction::toAction(CEnvironment::instance()->objectOf(kExportActionId))) {
        // Export writes all records, not only the clicked one.
        slotExportScodeRecord();
    }
}
