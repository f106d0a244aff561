/*
 * Firmware-burn page with two stacked views. The serial view sends a loaded .bin image to a worker
 * object through string-based signal/slot connections. The programmer view copies a chosen file
 * into an external tool's folder and starts its launcher. Each non-spontaneous show picks the view
 * from the device name with BurnRules::viewFor(). m_run holds the run state: start() before
 * startWork, ended() on the worker's end, success or port-error signals, and stop() on cancel or
 * hide. Each change is followed by applyAppearance(). The worker receives a pointer to the image
 * holder, which the page owns.
 */
#include "maintenance/softwareburnwgt.h"

#include "app/appcontext.h"
#include "app/filedialog.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "host/comportmap.h"
#include "maintenance/firmwareimage.h"
#include "maintenance/ymodem.h"
#include "widgets/fileicon.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDockWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Both views take the same size, so that the frame keeps its size whichever
// view it shows.
const QSize kSerialViewSize(950, 400);
const QSize kProgrammerViewSize = kSerialViewSize;

const QString kCrLf = QStringLiteral("\r\n");
// The line that marks a stopped run. It is written in red after a serial port error and as plain
// text after a cancel.
const QString kStopLine = QStringLiteral("/***********Update Stop*************/");

// Fixed-size square icon button whose icon comes from the ":/eZEV/" resource prefix.
QPushButton* iconButton(const char* objectName, const char* icon, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setMinimumSize(30, 30);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setIcon(fileIcon(QStringLiteral(":/eZEV/") + QLatin1String(icon)));
    button->setIconSize(QSize(24, 24));
    return button;
}

QComboBox* combo(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setMinimumSize(80, 30);
    return box;
}

// With no features and no allowed area the dock cannot be moved, floated or closed; it only frames
// its content under a title.
QDockWidget* dockFor(QWidget* content, QWidget* parent)
{
    auto* dock = new QDockWidget(parent);
    dock->setObjectName(QStringLiteral("CommandContorl"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    content->setObjectName(QStringLiteral("DockContentWgt"));
    dock->setWidget(content);
    return dock;
}

// The pane shows a worker's CR LF line ends as one line break each.
QString shownText(const QString& text)
{
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    return shown;
}

} // namespace

// m_toolRoot is the application's folder, and every programmer tool path in OkBtnClicked() is
// derived from it.
SoftwareBurnWgt::SoftwareBurnWgt(QWidget* parent)
    : IContentWgt(parent), m_toolRoot(QCoreApplication::applicationDirPath()), m_image(std::make_unique<File>())
{
    // Registering File* lets the string-based startWork connection carry the holder pointer when
    // the connection is queued, as it is between threads.
    qRegisterMetaType<File*>("File*");

    m_stack = new QStackedWidget(this);
    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack, 0, 0);
    m_stack->addWidget(buildSerialView());
    m_stack->addWidget(buildProgrammerView());

    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigSelSurvelilItemChanged, this,
                [this](const QString& device, bool) { slotSoftwareItemChanged(device); });
        connect(this, &SoftwareBurnWgt::sigWgtOkBtnEnable, bus, &CMessageBus::sigWgtOkBtnEnable);
        connect(this, &SoftwareBurnWgt::sigWgtCancleBtnEnable, bus, &CMessageBus::sigWgtCancleBtnEnable);
    }
    connect(m_refreshBtn, &QPushButton::clicked, this, &SoftwareBurnWgt::slotRefreshSerialNum);
    connect(m_openBtn, &QPushButton::clicked, this, &SoftwareBurnWgt::slotSelectBinFiles);
    connect(m_startBtn, &QPushButton::clicked, this, &SoftwareBurnWgt::slotFlashSoft);
    connect(m_toolOpenBtn, &QPushButton::clicked, this, &SoftwareBurnWgt::slotSelectFiles);

    // The port list is filled once here; the refresh button fills it again.
    slotRefreshSerialNum();

    m_ownWorker = std::make_unique<Ymodem>();
    Ymodem* worker = m_ownWorker.get();
    connectWorker(worker);
    // The stop callback holds the raw worker pointer. replaceWorker() swaps the callback in the
    // same call that destroys the owned worker, so the callback never outlives the worker it
    // points to.
    m_stopWorker = [worker] { worker->resetCounters(); };
    worker->startThread();
    applyAppearance();
}

SoftwareBurnWgt::~SoftwareBurnWgt()
{
    // A run still going on is stopped; the worker's destructor waits for
    // its thread, so the image holder outlives every read of it.
    if (m_ownWorker)
        m_ownWorker->resetCounters();
    m_ownWorker.reset();
}

QWidget* SoftwareBurnWgt::buildSerialView()
{
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(10);
    grid->setContentsMargins(20, 20, 20, 20);

    // Burn configuration: port, baud rate, software type.
    auto* config = new QWidget;
    config->setMaximumHeight(310);
    auto* configBox = new QVBoxLayout(config);
    configBox->setSpacing(5);
    auto* configGrid = new QGridLayout;
    m_portLabel = new QLabel(config);
    m_portCombo = combo(config);
    m_refreshBtn = iconButton("Update", "Refresh.png", config);
    m_baudLabel = new QLabel(config);
    m_baudCombo = combo(config);
    m_baudCombo->addItems(BurnRules::baudRates());
    // The baud and type boxes get their items and starting choice from BurnRules, and the baud
    // text is read as an integer when a run starts.
    m_baudCombo->setCurrentIndex(BurnRules::defaultBaudIndex());
    m_typeLabel = new QLabel(config);
    m_typeCombo = combo(config);
    m_typeCombo->addItems(BurnRules::softwareTypes());
    m_typeCombo->setCurrentIndex(0);
    configGrid->addWidget(m_portLabel, 0, 0);
    configGrid->addWidget(m_portCombo, 0, 1);
    configGrid->addWidget(m_refreshBtn, 0, 2);
    configGrid->addWidget(m_baudLabel, 1, 0);
    configGrid->addWidget(m_baudCombo, 1, 1);
    configGrid->addWidget(m_typeLabel, 2, 0);
    configGrid->addWidget(m_typeCombo, 2, 1);
    configBox->addLayout(configGrid);
    configBox->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_configDock = dockFor(config, view);
    m_configDock->setMaximumWidth(350);

    // The burn: file, progress, start and the log.
    auto* burn = new QWidget;
    auto* burnGrid = new QGridLayout(burn);
    burnGrid->setSpacing(0);
    burnGrid->setContentsMargins(10, 10, 10, 10);
    auto* burnBox = new QVBoxLayout;
    burnBox->setSpacing(10);
    auto* fileRow = new QHBoxLayout;
    m_fileLabel = new QLabel(burn);
    m_pathEdit = new QLineEdit(burn);
    m_pathEdit->setReadOnly(true);
    m_pathEdit->setMinimumSize(200, 30);
    m_openBtn = iconButton("OpenFile", "OpenFile.png", burn);
    fileRow->addWidget(m_fileLabel);
    fileRow->addWidget(m_pathEdit);
    fileRow->addWidget(m_openBtn);
    auto* progressRow = new QHBoxLayout;
    m_progressLabel = new QLabel(burn);
    m_progress = new QProgressBar(burn);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_startBtn = iconButton("FlashSoft", "FlashSoft.png", burn);
    progressRow->addWidget(m_progressLabel);
    progressRow->addWidget(m_progress);
    progressRow->addWidget(m_startBtn);
    m_log = new QTextEdit(burn);
    m_log->setReadOnly(true);
    burnBox->addLayout(fileRow);
    burnBox->addLayout(progressRow);
    burnBox->addWidget(m_log);
    burnGrid->addLayout(burnBox, 0, 0);
    m_burnDock = dockFor(burn, view);
    m_burnDock->setMinimumHeight(100);

    grid->addWidget(m_configDock, 0, 0);
    grid->addWidget(m_burnDock, 0, 1);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Minimum), 1, 0);
    // The labels are set here and again on every serial-view show, which picks up a changed
    // language.
    retranslateSerialView();
    return view;
}

QWidget* SoftwareBurnWgt::buildProgrammerView()
{
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setSpacing(0);
    grid->setContentsMargins(5, 5, 5, 5);
    m_toolFileLabel = new QLabel(view);
    m_toolPathEdit = new QLineEdit(view);
    m_toolPathEdit->setReadOnly(true);
    m_toolPathEdit->setMinimumSize(200, 30);
    m_toolOpenBtn = iconButton("OpenFile", "OpenFile.png", view);
    auto* messageArea = new QWidget(view);
    auto* messageBox = new QGridLayout(messageArea);
    m_toolMessage = new QLabel(messageArea);
    QFont font = m_toolMessage->font();
    font.setPointSize(12);
    m_toolMessage->setFont(font);
    m_toolMessage->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    messageBox->addWidget(m_toolMessage, 0, 0);
    grid->addWidget(m_toolFileLabel, 0, 0);
    grid->addWidget(m_toolPathEdit, 0, 1);
    grid->addWidget(m_toolOpenBtn, 0, 2);
    grid->addWidget(messageArea, 1, 0, 1, 3);
    grid->setRowStretch(1, 1);
    m_toolFileLabel->setText(dictText("文件:"));
    m_toolOpenBtn->setToolTip(dictText("选择文件"));
    return view;
}

void SoftwareBurnWgt::retranslateSerialView()
{
    m_configDock->setWindowTitle(dictText("烧写配置"));
    m_burnDock->setWindowTitle(dictText("软件烧录"));
    m_portLabel->setText(dictText("串口号"));
    m_baudLabel->setText(dictText("波特率"));
    m_typeLabel->setText(dictText("软件类型"));
    m_refreshBtn->setToolTip(dictText("刷新"));
    m_fileLabel->setText(dictText("文件:"));
    m_openBtn->setToolTip(dictText("选择文件"));
    m_progressLabel->setText(dictText("进度") + QStringLiteral(":"));
    // The start button's tooltip follows the run state: "停止烧录" while running, "开始烧录" otherwise.
    m_startBtn->setToolTip(m_run.running() ? dictText("停止烧录") : dictText("开始烧录"));
}

void SoftwareBurnWgt::showProgrammerNotSupported()
{
    // With the open button disabled, the path stays empty, and OK in this view only shows the
    // read-failure prompt.
    m_toolOpenBtn->setEnabled(false);
    m_toolOpenBtn->setToolTip(dictText("选择文件"));
    m_toolFileLabel->setText(dictText("文件:"));
    m_toolPathEdit->clear();
    m_toolMessage->setText(dictText("不适配"));
}

void SoftwareBurnWgt::connectWorker(QObject* worker)
{
    m_worker = worker;
    // The string-based SIGNAL/SLOT form accepts any QObject worker with matching signatures. A
    // name mismatch is reported at run time by connect(), not at compile time.
    connect(this, SIGNAL(startWork(QString, int, int, int, File*, QString)), worker,
            SLOT(doWork1(QString, int, int, int, File*, QString)));
    connect(worker, SIGNAL(signalSendDownloadMsg(QString)), this, SLOT(slotShowDowndloadMsg(QString)));
    connect(worker, SIGNAL(signalSendModbusCheckMsg(QString)), this, SLOT(slotShowModbusCheckMsg(QString)));
    connect(worker, SIGNAL(signalSendDownloadProcess(int)), this, SLOT(slotShowDowndloadProcess(int)));
    connect(worker, SIGNAL(signalSendDownloadEnd()), this, SLOT(slotShowDowndloadEnd()));
    connect(worker, SIGNAL(signalSendUpdateSuccess()), this, SLOT(slotUpdateSuccess()));
    connect(worker, SIGNAL(sigSerialPortError(int)), this, SLOT(slotSerialPortError(int)));
}

void SoftwareBurnWgt::replaceWorker(QObject* worker, std::function<void()> stop)
{
    if (m_worker) {
        // Both directions are cut before the old worker goes, so its late signals no longer reach
        // the page.
        disconnect(this, nullptr, m_worker, nullptr);
        disconnect(m_worker, nullptr, this, nullptr);
    }
    // Only a worker the page created is stopped and destroyed here. A worker passed in stays with
    // its caller, and the caller also supplies its stop callback.
    if (m_ownWorker) {
        m_ownWorker->resetCounters();
        m_ownWorker.reset();
    }
    m_worker = nullptr;
    m_stopWorker = std::move(stop);
    if (worker)
        connectWorker(worker);
}

void SoftwareBurnWgt::stopWorker()
{
    if (m_stopWorker)
        m_stopWorker();
}

void SoftwareBurnWgt::applyAppearance()
{
    // controlsEnabled() false is what slotFlashSoft() treats as busy. It disables both start and
    // open so neither the image nor the run can change mid-burn.
    const bool enabled = m_run.controlsEnabled();
    m_startBtn->setEnabled(enabled);
    m_openBtn->setEnabled(enabled);
    m_startBtn->setToolTip(m_run.running() ? dictText("停止烧录") : dictText("开始烧录"));
}

void SoftwareBurnWgt::appendRedLine(const QString& text)
{
    QTextCursor cursor = m_log->textCursor();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    // The red format applies only to this inserted text, which is placed after everything already
    // in the log.
    cursor.insertText(text + QLatin1Char('\n'), red);
    m_log->setTextCursor(cursor);
}

void SoftwareBurnWgt::setDeviceJson(const QJsonObject& device)
{
    if (device.contains(QStringLiteral("DeviceName")))
        m_deviceName = device.value(QStringLiteral("DeviceName")).toString();
}

void SoftwareBurnWgt::slotSoftwareItemChanged(QString deviceName)
{
    m_deviceName = deviceName;
}

void SoftwareBurnWgt::showEvent(QShowEvent* event)
{
    IContentWgt::showEvent(event);
    // Shown again by the window system (restored after minimising): the
    // same showing goes on, with its view and a burn that may run in it.
    if (event->spontaneous())
        return;
    // The view is chosen anew on each real show, so the device selected at that moment decides
    // between serial burn and programmer tool.
    if (BurnRules::viewFor(m_deviceName) == BurnRules::View::Serial) {
        m_viewSize = kSerialViewSize;
        // The fixed size and sizeHint() both report m_viewSize, so the frame's layout sees the
        // view's size.
        setFixedSize(m_viewSize);
        m_stack->setCurrentIndex(0);
        // Only the serial view asks the bus to enable the frame's Cancel button for this device
        // and page kind.
        emit sigWgtCancleBtnEnable(m_deviceName, PageFirmwareBurn);
        retranslateSerialView();
    } else {
        m_viewSize = kProgrammerViewSize;
        setFixedSize(m_viewSize);
        m_stack->setCurrentIndex(1);
        showProgrammerNotSupported();
    }
    fitFrame();
}

QSize SoftwareBurnWgt::sizeHint() const
{
    // Before the first show m_viewSize is invalid and the base class hint is used.
    return m_viewSize.isValid() ? m_viewSize : IContentWgt::sizeHint();
}

void SoftwareBurnWgt::fitFrame()
{
    QWidget* frame = window();
    // A page shown as its own top-level window has no frame to fit.
    if (frame == this)
        return;
    // Once the frame's layout has taken the page's size: the frame shows the
    // whole view and cannot be made smaller than it.
    QTimer::singleShot(0, frame, [frame] {
        // boundedTo() keeps the minimum from exceeding the frame's maximum, which setMinimumSize
        // would otherwise enlarge the maximum to match.
        frame->setMinimumSize(frame->sizeHint().boundedTo(frame->maximumSize()));
        frame->resize(frame->minimumSize());
    });
}

void SoftwareBurnWgt::hideEvent(QHideEvent* event)
{
    IContentWgt::hideEvent(event);
    // A hide from the window system (the main window minimised, its frame
    // iconified with it) is no close: the burn goes on and the page keeps
    // its progress and log for when it shows again.
    if (event->spontaneous())
        return;
    // The worker is stopped only when m_run.stop() returns true. Progress and log are cleared on
    // every non-spontaneous hide.
    if (m_run.stop()) {
        stopWorker();
        applyAppearance();
    }
    m_progress->setValue(0);
    m_log->clear();
}

void SoftwareBurnWgt::slotRefreshSerialNum()
{
    // Refilling drops the previous choice; the first available port becomes current.
    m_portCombo->clear();
    m_portCombo->addItems(ComPortMap::availablePortNames());
}

void SoftwareBurnWgt::slotSelectBinFiles()
{
    // While a run is going the image cannot be replaced.
    if (!m_run.controlsEnabled())
        return;
    m_log->clear();
    m_pathEdit->clear();
    m_progress->setValue(0);
    // A dismissed dialog gives an empty path, which load() refuses. The red error line is then
    // shown, m_loaded becomes false and the holder is left empty.
    const QString path = chooseOpenFile(nullptr, QStringLiteral("Open Document"), QString(), QStringLiteral("BIN(*.bin)"));
    m_loaded = m_image->load(path);
    if (!m_loaded) {
        appendRedLine(QStringLiteral("Add bin file error！"));
        return;
    }
    m_pathEdit->setText(m_image->imagePath());
    // The summary's CR LF line ends become single line breaks in the log.
    m_log->insertPlainText(
        shownText(BurnRules::loadSummary(m_image->imageName(), m_image->imageSize(), m_image->imageType())));
}

void SoftwareBurnWgt::slotFlashSoft()
{
    const QString port = m_portCombo->currentText();
    // checkStart() gets the port text, whether an image is loaded, whether a run is busy and the
    // lock state. Busy and NoLockRecord return without a prompt.
    switch (BurnRules::checkStart(port, m_loaded, !m_run.controlsEnabled(), getUpsLockState(m_deviceName))) {
    case BurnRules::StartCheck::NoPort:
        showPromptBox(QStringLiteral("Serial port open failure！"));
        return;
    case BurnRules::StartCheck::NoImage:
        showPromptBox(QStringLiteral("Please load bin file！"));
        return;
    case BurnRules::StartCheck::Locked:
        showPromptBox(dictText("UPS解锁"), this);
        return;
    case BurnRules::StartCheck::Busy:
    case BurnRules::StartCheck::NoLockRecord:
        return;
    case BurnRules::StartCheck::Go:
        break;
    }
    m_progress->setValue(0);
    m_log->clear();
    m_run.start();
    applyAppearance();
    // The worker gets the holder itself, not a copy. The size is taken now, and a later load is
    // barred while controls are disabled.
    emit startWork(port, m_baudCombo->currentText().toInt(), m_image->imageSize(), m_packetSize, m_image.get(),
                   m_typeCombo->currentText());
}

void SoftwareBurnWgt::slotSelectFiles()
{
    const QString path = chooseOpenFile(this, dictText("选择文件"), QString(), QStringLiteral("Bin files (*.bin)"));
    if (!path.isEmpty())
        m_toolPathEdit->setText(path);
}

void SoftwareBurnWgt::slotShowDowndloadMsg(QString sMsg)
{
    // A lone CR LF from the worker clears the log instead of adding an empty line.
    if (sMsg == kCrLf) {
        m_log->clear();
        return;
    }
    m_log->insertPlainText(shownText(sMsg));
}

void SoftwareBurnWgt::slotShowModbusCheckMsg(QString sMsg)
{
    // A lone CR LF is dropped here; any other check message is given its own line end.
    if (sMsg == kCrLf)
        return;
    m_log->insertPlainText(shownText(sMsg + kCrLf));
}

void SoftwareBurnWgt::slotShowDowndloadProcess(int porcessValue)
{
    m_progress->setValue(porcessValue);
}

void SoftwareBurnWgt::slotShowDowndloadEnd()
{
    m_run.ended();
    applyAppearance();
}

void SoftwareBurnWgt::slotUpdateSuccess()
{
    // On success the worker is stopped and the log cleared, leaving only the progress bar's last
    // value.
    stopWorker();
    m_run.ended();
    applyAppearance();
    m_log->clear();
}

void SoftwareBurnWgt::slotSerialPortError(int errNum)
{
    const QString name = BurnRules::serialPortErrorName(errNum);
    // An error number without a name leaves the run and the log untouched.
    if (name.isEmpty())
        return;
    stopWorker();
    m_run.ended();
    applyAppearance();
    m_log->clear();
    appendRedLine(kStopLine);
    appendRedLine(QStringLiteral("SerialPortError: ") + name);
}

void SoftwareBurnWgt::CancelBtnClicked()
{
    // Without a run that m_run.stop() reports as stopped, Cancel changes nothing.
    if (!m_run.stop())
        return;
    stopWorker();
    applyAppearance();
    m_log->clear();
    m_log->insertPlainText(shownText(kStopLine + kCrLf));
}

bool SoftwareBurnWgt::copyFileTo(const QString& source, const QString& target)
{
    // A target that cannot be removed and a failed copy both show the write-failure prompt. The
    // return after the switch covers values outside the enum.
    switch (ProgrammerTool::copyOver(source, target)) {
    case ProgrammerTool::CopyResult::Copied:
        return true;
    case ProgrammerTool::CopyResult::SourceMissing:
        showPromptBox(dictText("文件读取失败"), this);
        return false;
    case ProgrammerTool::CopyResult::TargetNotRemovable:
    case ProgrammerTool::CopyResult::CopyFailed:
        showPromptBox(dictText("文件写入失败"), this);
        return false;
    }
    return false;
}

void SoftwareBurnWgt::OkBtnClicked()
{
    const QString source = m_toolPathEdit->text();
    // The source is checked first, so a missing file is reported even when the tool is also
    // absent.
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        showPromptBox(dictText("文件读取失败"), this);
        return;
    }
    // Nothing is copied for a tool that is not there.
    if (!ProgrammerTool::launcherReady(m_toolRoot)) {
        showPromptBox(dictText("烧录工具未安装"), this);
        return;
    }
    if (!copyFileTo(source, ProgrammerTool::imagePath(m_toolRoot)))
        return;
    QProcess launcher;
    launcher.setProgram(ProgrammerTool::launcherPath(m_toolRoot));
    launcher.setArguments({});
    launcher.setWorkingDirectory(ProgrammerTool::folder(m_toolRoot));
    // startDetached() runs the launcher on its own, outside the local QProcess object, with no
    // arguments and the tool folder as working directory. A failed start is only logged, and the
    // page hides either way.
    if (launcher.startDetached())
        qDebug().noquote() << QStringLiteral("\n --->> load.sh start success!");
    else
        qDebug().noquote() << QStringLiteral("\n --->> load.sh start failed:") + launcher.errorString();
    hide();
}
