/*
 * Hosts the fault-wave page: a grid holding one fault table, plus a hidden framed debug-command
 * page whose wave requests reset the table. Message-bus signals drive it. A finished wave passes
 * through ratedOf, computeChannelFactors and decodeFaultWave in showFaultWave. Finished debug data
 * go to the table as values, block announcements move the command page's progress bar, and a
 * selection change replays the stored profile through the same paths. Each result reaches the
 * table only when AppContext reports its device as the current one, while m_factors and m_samples
 * keep the last decode of any device. The command page may be null, so each use of it is checked
 * first.
 */
#include "faultwave/faultwavedebugingwgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/pagekinds.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"

#include <QDebug>
#include <QGridLayout>

using EXmlParser::DeviceProfile;

namespace {

// Frame-action id bound to slotClearFaultDataWgt in the constructor.
const char* const kDeleteDeviceActionId = "{7F1C1FA6-0D96-41EE-872A-2AF821051939}";

// Copies a device's rated values and its format switch into the FaultDebugInfo that the formula
// engine reads; every other field keeps its default.
EXmlParser::FaultDebugInfo ratedOf(const EXmlParser::DeviceBaseInfo& base)
{
    EXmlParser::FaultDebugInfo rated;
    rated.batteryVol = base.batteryVol;
    rated.inputVol = base.inputVol;
    rated.outputVol = base.outputVol;
    rated.busBarVol = base.busBarVol;
    rated.moduleCap = base.moduleCap;
    rated.useKvx11Format = base.useKvx11Format;
    return rated;
}

} // namespace

FaultWaveDebugingWgt::FaultWaveDebugingWgt(QWidget* parent)
    : QWidget(parent)
{
    // Zero spacing and margins let the fault table fill the whole page.
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_faultTable = new FaultTableWgt(this);
    grid->addWidget(m_faultTable, 0, 0);

    // The frame is made and hidden here so the command page exists, and its signal can be wired,
    // before the page is first opened; the cast leaves m_commandPage null when no frame is made or
    // its content is of another type.
    if (CFramelessWgt* frame = createFramelessWgt(PageDebugCommands)) {
        frame->hide();
        m_commandPage = qobject_cast<FaultRemoteControlWgt*>(frame->contentWgt());
    }
    // Without a message bus the page hears of no download or selection, and reacts only to the
    // frame action and the command page.
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigClearFaultWaveFinish, this, &FaultWaveDebugingWgt::slotClearFaultWaveFinish);
        connect(bus, &CMessageBus::sigFaultWaveDataFinish, this, &FaultWaveDebugingWgt::slotFaultWaveDataFinish);
        connect(bus, &CMessageBus::sigFaultDebugDataFinish, this, &FaultWaveDebugingWgt::slotFaultDebugDataFinish);
        connect(bus, &CMessageBus::sigFaultDataProcess, this, &FaultWaveDebugingWgt::slotFaultDataProcess);
        connect(bus, &CMessageBus::sigSelSurvelilItemChanged, this,
                &FaultWaveDebugingWgt::slotSelSurvelilItemChanged);
    }
    m_frmHelper.connectFrameAction(kDeleteDeviceActionId, this, &FaultWaveDebugingWgt::slotClearFaultDataWgt);
    // A wave request from the command page clears the table before the new download arrives
    // (slotGetFaultWaveData).
    if (m_commandPage)
        connect(m_commandPage.data(), &FaultRemoteControlWgt::sigGetFaultWave, this,
                &FaultWaveDebugingWgt::slotGetFaultWaveData);
}

FaultWaveDebugingWgt::~FaultWaveDebugingWgt() = default;

FaultRemoteControlWgt* FaultWaveDebugingWgt::commandPage() const
{
    return m_commandPage.data();
}

// Disables the table controls and drops its plot, rows and fault texts; used when the selected
// device has nothing to show or its wave fails to decode.
void FaultWaveDebugingWgt::emptyTable()
{
    m_faultTable->setControlsEnabled(false, false);
    m_faultTable->clearPlot();
    m_faultTable->clearRows();
    m_faultTable->clearFaultTexts();
}

void FaultWaveDebugingWgt::slotClearFaultWaveFinish(QString device)
{
    // A clear that finished for a device that is not selected leaves the table and the buttons
    // alone.
    if (!AppContext::instance().isCurrentDevice(device))
        return;
    m_faultTable->setControlsEnabled(false, false);
    if (m_commandPage)
        m_commandPage->setButtonsEnabled(true);
}

void FaultWaveDebugingWgt::slotFaultWaveDataFinish(QString device, EXmlParser::DeviceBaseInfo base,
                                                   EXmlParser::FaultWaveInfo wave)
{
    showFaultWave(device, base, wave);
}

// Factors are computed and stored under the wave name before decoding, so channelFactors gives the
// last attempt even when decoding then fails.
bool FaultWaveDebugingWgt::showFaultWave(const QString& device, const EXmlParser::DeviceBaseInfo& base,
                                         const EXmlParser::FaultWaveInfo& wave)
{
    // Cleared first so that a failed decode leaves no samples of an earlier wave behind.
    m_samples.clear();
    const QList<EXmlParser::FaultFormatInfo> channels = computeChannelFactors(wave, ratedOf(base), m_formulas);
    m_factors.insert(wave.name, channels);
    DecodedFaultWave decoded;
    if (!decodeFaultWave(wave, channels, decoded))
        return false;
    // Samples are kept even for a device that is not selected; only the table update below is
    // skipped, and that case still returns true.
    m_samples = decoded.samples;
    if (!AppContext::instance().isCurrentDevice(device))
        return true;
    // decodeFaultWave has already checked that channels holds at least WaveNums entries, so at(c)
    // stays in range.
    QStringList names;
    for (int c = 0; c < wave.WaveNums; ++c)
        names << channels.at(c).typeName;
    const QString id = QString::number(decoded.faultId);
    // The wave is stored together with its device, which slotFaultDebugDataFinish later compares
    // through waveDevice.
    m_faultTable->storeWave(device, decoded.time, id, wave.name, m_samples);
    m_faultTable->setControlsEnabled(true, true);
    m_faultTable->setFaultTexts(decoded.time, id);
    m_faultTable->setPlotKind(QStringLiteral("InvOrRec"));
    m_faultTable->setWaveData(names);
    m_faultTable->setChannelInfo(wave.WaveNums, wave.ByteNumPerWave);
    if (m_commandPage)
        m_commandPage->setButtonsEnabled(true);
    return true;
}

void FaultWaveDebugingWgt::slotFaultDebugDataFinish(QString device, QList<int>& values)
{
    if (!AppContext::instance().isCurrentDevice(device))
        return;
    // Debug data of this device never stand beside another device's wave,
    // fault time and id (nor an imported file's): those go first.
    if (!m_faultTable->waveStore().isEmpty() && m_faultTable->waveDevice() != device) {
        m_faultTable->clearPlot();
        m_faultTable->clearRows();
        m_faultTable->clearFaultTexts();
    }
    // Only the second flag is set here, where a decoded wave sets both.
    m_faultTable->setControlsEnabled(false, true);
    m_faultTable->setPlotKind(QStringLiteral("Debug"));
    m_faultTable->setDebugData(values);
    // The channel layout is fixed at 12 by 600 here, not taken from the size of values.
    m_faultTable->setChannelInfo(12, 600);
    if (m_commandPage)
        m_commandPage->setButtonsEnabled(true);
}

// Runs for each block announcement of any device: first a failure check for that device, then a
// progress update for the selected one only; block is not read and total serves only as the
// maximum the progress rules fall back to.
void FaultWaveDebugingWgt::slotFaultDataProcess(QString device, int block, int total)
{
    Q_UNUSED(block)
    AppContext& context = AppContext::instance();
    DeviceProfile failing;
    if (context.getDeviceProfile(device, failing) && faultDownloadFailed(failing)) {
        // The link gave the download up; it tells once.
        downloadFlags().faultTransferActive = false;
        // shown needs a non-empty current name, so with no selection the buttons and the ending
        // line are left alone, yet the prompt box still appears.
        const bool shown = !context.currentDeviceName().isEmpty() && context.isCurrentDevice(device);
        if (m_commandPage && shown) {
            m_commandPage->setButtonsEnabled(true);
            m_commandPage->showEndingOf(device);
        }
        qDebug().noquote() << QStringLiteral("---> fault download of %1 ended without its blocks").arg(device);
        // The box is parented on the command page when there is one; the text gets both names so
        // that it can name the failing device when another one is selected.
        showPromptBox(communicationFailedText(device, context.currentDeviceName()),
                      m_commandPage ? static_cast<QWidget*>(m_commandPage.data()) : this);
    }
    // The progress bar shows the selected device's transfer only; another
    // device's blocks show when it is selected again.
    if (!m_commandPage || context.currentDeviceName().isEmpty() || !context.isCurrentDevice(device))
        return;
    // When the current profile cannot be read, faultDownloadProgress gets null and shows 0 of
    // total.
    DeviceProfile selected;
    const bool known = context.getCurrentDeviceProfile(selected);
    const QPair<int, int> progress = faultDownloadProgress(known ? &selected : nullptr, total);
    m_commandPage->setProgress(progress.first, progress.second);
}

// Replays the newly selected device's stored profile; connected is not read, and a device without
// a profile changes nothing.
void FaultWaveDebugingWgt::slotSelSurvelilItemChanged(QString device, bool connected)
{
    Q_UNUSED(connected)
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(device, profile))
        return;
    // The progress bar and ending line are set before the table, so they follow the new device
    // even when it has nothing to show.
    if (m_commandPage) {
        const QPair<int, int> progress = faultProgressOnSelection(profile);
        m_commandPage->setProgress(progress.first, progress.second);
        m_commandPage->showEndingOf(device);
    }
    // A rectifier wave comes before an inverter wave, and either comes before debug data;
    // resetTable names the kind before showFaultWave fills the table, and a wave that fails to
    // decode empties it.
    if (isFaultWaveComplete(profile.rectifyWave)) {
        m_faultTable->resetTable(QStringLiteral("Rectify"), QStringList());
        if (!showFaultWave(device, profile.baseInfo, profile.rectifyWave))
            emptyTable();
    } else if (isFaultWaveComplete(profile.inverterWave)) {
        m_faultTable->resetTable(QStringLiteral("Inverter"), QStringList());
        if (!showFaultWave(device, profile.baseInfo, profile.inverterWave))
            emptyTable();
    } else if (profile.faultDebug.data.size() == kFaultDebugBytes) {
        QList<int> values = faultDebugValues(profile.faultDebug.data);
        slotFaultDebugDataFinish(device, values);
    } else {
        emptyTable();
    }
}

// The frame action empties the table only while no device is selected.
void FaultWaveDebugingWgt::slotClearFaultDataWgt()
{
    if (AppContext::instance().currentDeviceName().isEmpty())
        emptyTable();
}

// Clears the table and names the requested kind as soon as a wave is requested, so the earlier
// wave does not stay on screen during the download; device and start are not read.
void FaultWaveDebugingWgt::slotGetFaultWaveData(QString device, int start, QString kind)
{
    Q_UNUSED(device)
    Q_UNUSED(start)
    m_faultTable->clearPlot();
    m_faultTable->clearRows();
    m_faultTable->clearFaultTexts();
    m_faultTable->resetTable(kind, QStringList());
    m_faultTable->setControlsEnabled(false, false);
}
