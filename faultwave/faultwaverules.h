#pragma once

#include "faultwave/faultsample.h"
#include "model/deviceprofile.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QScriptEngine;
class QScriptProgram;

// Rules of the fault-wave pages, without a screen: the channel formulas,
// the decoding of a downloaded wave, the progress of a download and the
// model and value checks of the command page.

// Debug data: four 200-byte blocks, 400 big-endian 16-bit values.
inline constexpr int kFaultDebugBytes = 800;
inline constexpr int kFaultDebugBlocks = 4;
// A fault header: 10 bytes (fault point, fault id, time).
inline constexpr int kFaultHeaderBytes = 10;

// True for the small models: the part of the device name before the first
// "_" is exactly "KVX31/11(6-20kVA)", "KVC11/KPC11(1-3kVA)",
// "ZND31(5-20kVA)" or "KV11(1-3kVA)".
bool isSmallFaultModel(const QString& deviceName);

// The value of the register edit: a decimal 0..65535 ("" is 0); false for
// anything else.
bool parseFaultRegisterValue(const QString& text, int& value);

// Evaluates the channel formulas of the fault waves.
//
// A formula passes only when its text consists of decimal numbers, + - * /
// ( ), blanks and the five names BatteryVol, InputVol, OutputVol, ModuleCap
// and BusBarVol; the names are read-only numbers of the rated values
// (ModuleCap in VA: 1000 x moduleCap to six significant digits). A refused
// or empty formula, a script error and a result that is not a finite number
// give 0 and one log line; a refused formula is never run. One script
// engine; each formula text is compiled once. GUI thread only.
class FaultFormulaEngine
{
public:
    FaultFormulaEngine();
    ~FaultFormulaEngine();
    FaultFormulaEngine(const FaultFormulaEngine&) = delete;
    FaultFormulaEngine& operator=(const FaultFormulaEngine&) = delete;

    // True when the text passes the check above (an empty text does not).
    static bool isAcceptedFormula(const QString& formula);

    double evaluate(const QString& formula, const EXmlParser::FaultDebugInfo& rated);

    // The number of formulas compiled so far.
    int compiledCount() const { return m_programs.size(); }

private:
    QScriptEngine* m_engine = nullptr;
    QHash<QString, QScriptProgram*> m_programs;
};

// The channels of the wave with their factors: each channel's
// KVX11CheckedFormat (rated.useKvx11Format) or format evaluated.
QList<EXmlParser::FaultFormatInfo> computeChannelFactors(const EXmlParser::FaultWaveInfo& wave,
                                                         const EXmlParser::FaultDebugInfo& rated,
                                                         FaultFormulaEngine& engine);

// The time text of a header: "yyyy-MM-dd hh:mm:ss" from BCD bytes with
// hasClock exactly "true", else hours:minutes:seconds of the seconds count
// in bytes 6-9 (no leading zeros). "" for a header under 10 bytes.
QString faultWaveTimeText(const QByteArray& header, const QString& hasClock);

// The ring index the display starts at for fault point p and n samples a
// channel: p - n / 3, plus n when not positive, modulo 65536.
int faultWaveRingStart(int p, int n);

// What a decoded wave shows.
struct DecodedFaultWave {
    QString time;
    int faultId = 0;
    FaultSampleMap samples; // channel 1..WaveNums, ByteNumPerWave samples each
};

// Decodes a finished wave with the channel factors (in channel order).
// False, with one log line and nothing decoded, when the layout is not
// positive, the channel list is shorter than WaveNums, the header is under
// 10 bytes or the sample bytes are not WaveNums x ByteNumPerWave. A
// ZoomInFactor below 1 is taken as 64.
bool decodeFaultWave(const EXmlParser::FaultWaveInfo& wave, const QList<EXmlParser::FaultFormatInfo>& channels,
                     DecodedFaultWave& out);

// A wave is shown on selection when its sample bytes are complete for its
// own layout and its header arrived.
bool isFaultWaveComplete(const EXmlParser::FaultWaveInfo& wave);

// Debug bytes as big-endian unsigned 16-bit values.
QList<int> faultDebugValues(const QByteArray& bytes);

// The progress bar of the selected device (value, maximum), total being the
// maximum of the announcement. A transfer the link gave up shows 0 of its
// own total (4 for debug data).
QPair<int, int> faultDownloadProgress(const EXmlParser::DeviceProfile* profile, int total);

// The progress bar shown for a device when it becomes the selected one: a
// running transfer as faultDownloadProgress shows it, a finished one full
// over its own blocks (rectifier wave first, then inverter wave, then debug
// data), anything else 0 of 1.
QPair<int, int> faultProgressOnSelection(const EXmlParser::DeviceProfile& profile);

// True while a fault-wave or fault-debug transfer of the profile waits for
// blocks (state 0).
bool faultTransferRunning(const EXmlParser::DeviceProfile& profile);

// True when the link gave up a wave or debug-data download of the profile.
bool faultDownloadFailed(const EXmlParser::DeviceProfile& profile);

// What the command page says of a download that ended before its last
// block, as the record pages say it: "通信失败" when the link gave it up,
// "下载已停止" when the page stopped it, each from the dictionary with
// "(blocks received/blocks)"; "" when no download of the profile ended so.
QString faultEndingText(const EXmlParser::DeviceProfile& profile);
