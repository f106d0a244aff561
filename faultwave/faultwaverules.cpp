/*
 * Holds the rules behind the fault-wave pages, with no screen involved. Channel formulas are
 * checked token by token by isAcceptedFormula, then run in one QScriptEngine built on first use,
 * which caches a compiled program for each formula text; computeChannelFactors applies this to
 * each channel of a wave. decodeFaultWave reads the 10-byte header and rotates each channel's ring
 * of signed bytes so the display starts a third of a channel before the fault point, scaling each
 * byte by zoom and factor. The progress and ending helpers read the transferState of the rectifier
 * wave, the inverter wave and the debug data, where 0 means running and 1 finished.
 */
#include "faultwave/faultwaverules.h"

#include "app/textdictionary.h"

#include <QDebug>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QScriptProgram>
#include <QScriptValue>
#include <QStringList>

#include <cmath>

using EXmlParser::DeviceProfile;
using EXmlParser::FaultDebugInfo;
using EXmlParser::FaultFormatInfo;
using EXmlParser::FaultWaveInfo;

// Only the text before the first underscore is compared, so any suffix after it is ignored; a name
// without an underscore is compared whole.
bool isSmallFaultModel(const QString& deviceName)
{
    static const QStringList kSmallModels{QStringLiteral("KVX31/11(6-20kVA)"), QStringLiteral("KVC11/KPC11(1-3kVA)"),
                                          QStringLiteral("ZND31(5-20kVA)"), QStringLiteral("KV11(1-3kVA)")};
    return kSmallModels.contains(deviceName.section(QLatin1Char('_'), 0, 0));
}

bool parseFaultRegisterValue(const QString& text, int& value)
{
    // An empty edit is taken as 0 rather than refused.
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    // The pattern admits digits only, so signs, blanks and hex are refused before any conversion.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    // ok is false when a long run of digits overflows qlonglong; values above 65535, such as
    // "70000", are refused, and value is left untouched on every refusal.
    if (!ok || number > 65535)
        return false;
    value = int(number);
    return true;
}

// ---- formulas

namespace {

// The order matters: index i here is case i in ratedValue and property i in the loop of evaluate.
const char* const kRatedNames[] = {"BatteryVol", "InputVol", "OutputVol", "ModuleCap", "BusBarVol"};

double ratedValue(int index, const FaultDebugInfo& rated)
{
    switch (index) {
    case 0:
        return rated.batteryVol;
    case 1:
        return rated.inputVol;
    case 2:
        return rated.outputVol;
    case 3:
        // The value the formula sees is the VA text of six significant digits.
        return QString::number(1000.0 * rated.moduleCap, 'g', 6).toDouble();
    default:
        return rated.busBarVol;
    }
}

void logRefused(const QString& formula, const QString& why)
{
    qDebug().noquote() << QStringLiteral("---> fault-wave formula \"%1\" gives factor 0: %2").arg(formula, why);
}

} // namespace

// The script engine is built on the first formula, not with the page at start.
FaultFormulaEngine::FaultFormulaEngine() = default;

// The engine and every cached program are owned here and freed together.
FaultFormulaEngine::~FaultFormulaEngine()
{
    qDeleteAll(m_programs);
    delete m_engine;
}

bool FaultFormulaEngine::isAcceptedFormula(const QString& formula)
{
    // \G ties each match to the offset passed in, so the loop below walks the text token by token,
    // and any character outside this grammar, such as ',' or '%', ends the check with false.
    static const QRegularExpression token(
        QStringLiteral("\\G(?:\\s+|[0-9]+(?:\\.[0-9]+)?|\\.[0-9]+|[-+*/()]|[A-Za-z_$][A-Za-z0-9_$]*)"));
    if (formula.trimmed().isEmpty())
        return false;
    int at = 0;
    while (at < formula.size()) {
        const QRegularExpressionMatch match = token.match(formula, at);
        // An empty match would never move the offset, so it counts as a refusal.
        if (!match.hasMatch() || match.capturedLength() == 0)
            return false;
        const QString text = match.captured();
        // A name passes only when it is one of the five rated names: "InputVol*1.414" passes,
        // "inputvol" or "Math" does not.
        if (text.at(0).isLetter() || text.at(0) == QLatin1Char('_') || text.at(0) == QLatin1Char('$')) {
            bool known = false;
            for (const char* name : kRatedNames)
                known = known || text == QLatin1String(name);
            if (!known)
                return false;
        }
        at += match.capturedLength();
    }
    return true;
}

double FaultFormulaEngine::evaluate(const QString& formula, const FaultDebugInfo& rated)
{
    if (!isAcceptedFormula(formula)) {
        logRefused(formula, QStringLiteral("not a plain arithmetic formula"));
        return 0;
    }
    // The engine is created only for the first formula that passes the check.
    if (!m_engine)
        m_engine = new QScriptEngine;
    QScriptValue global = m_engine->globalObject();
    // The rated values are bound again on every call, since each call may come from a different
    // device; they are marked read-only and undeletable.
    for (int i = 0; i < 5; ++i)
        global.setProperty(QLatin1String(kRatedNames[i]), QScriptValue(ratedValue(i, rated)),
                           QScriptValue::ReadOnly | QScriptValue::Undeletable);
    // Taking a reference into the hash inserts a null entry the first time a text is seen, which
    // is then filled, so each distinct text is compiled once.
    QScriptProgram*& program = m_programs[formula];
    if (!program)
        program = new QScriptProgram(formula, QString(), 1);
    const QScriptValue result = m_engine->evaluate(*program);
    // The exception is cleared so the next evaluate starts clean; result holds the error text for
    // the log.
    if (m_engine->hasUncaughtException()) {
        const QString error = result.toString();
        m_engine->clearExceptions();
        logRefused(formula, error);
        return 0;
    }
    const double value = result.toNumber();
    // A value that is not a number, such as undefined, or a division by zero giving Infinity or
    // NaN, as in "BusBarVol/0", gives 0.
    if (!result.isNumber() || !std::isfinite(value)) {
        logRefused(formula, QStringLiteral("the result is %1").arg(result.toString()));
        return 0;
    }
    return value;
}

QList<FaultFormatInfo> computeChannelFactors(const FaultWaveInfo& wave, const FaultDebugInfo& rated,
                                             FaultFormulaEngine& engine)
{
    // Works on a copy, leaving wave.formats untouched; the factor of every listed channel is
    // overwritten, including channels past WaveNums.
    QList<FaultFormatInfo> channels = wave.formats;
    for (FaultFormatInfo& channel : channels)
        channel.factor = engine.evaluate(rated.useKvx11Format ? channel.KVX11CheckedFormat : channel.format, rated);
    return channels;
}

// ---- decoding

namespace {

int bcd(quint8 b)
{
    // Two decimal digits packed in one byte: 0x23 gives 2*10+3 = 23.
    return (b >> 4) * 10 + (b & 15);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString faultWaveTimeText(const QByteArray& header, const QString& hasClock)
{
    // The same size that decodeFaultWave checks, so reading up to byte 9 stays in range.
    if (header.size() < kFaultHeaderBytes)
        return QString();
    auto byte = [&](int i) { return quint8(header.at(i)); };
    // Bytes 5, 4, 7, 6, 9 and 8 give the year after 2000, the month, the day, the hour with its
    // top bit masked off, the minute and the second.
    if (hasClock == QLatin1String("true")) {
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(2000 + bcd(byte(5)), 4, 10, QLatin1Char('0'))
            .arg(twoDigits(bcd(byte(4))), twoDigits(bcd(byte(7))), twoDigits(bcd(byte(6) & 0x7f)),
                 twoDigits(bcd(byte(9))), twoDigits(bcd(byte(8))));
    }
    // Otherwise bytes 6-9 are a big-endian seconds count: 3725 gives "1:2:5".
    const quint32 s = (quint32(byte(6)) << 24) | (quint32(byte(7)) << 16) | (quint32(byte(8)) << 8) | byte(9);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s % 3600) / 60).arg(s % 60);
}

// With n 300: p 50 gives 50-100 = -50, plus 300 = 250; p 100 gives 0, which is not positive, so
// 300, an index that decodeFaultWave wraps to 0.
int faultWaveRingStart(int p, int n)
{
    int start = p - n / 3;
    if (start <= 0)
        start += n;
    return ((start % 65536) + 65536) % 65536;
}

bool decodeFaultWave(const FaultWaveInfo& wave, const QList<FaultFormatInfo>& channels, DecodedFaultWave& out)
{
    const int count = wave.WaveNums;
    const int n = wave.ByteNumPerWave;
    QString why;
    // The checks run in this order and only the first failure is logged.
    if (count <= 0 || n <= 0)
        why = QStringLiteral("layout %1 x %2").arg(count).arg(n);
    else if (channels.size() < count)
        why = QStringLiteral("%1 channel descriptions for %2 channels").arg(channels.size()).arg(count);
    else if (wave.faultMark.size() < kFaultHeaderBytes)
        why = QStringLiteral("header of %1 bytes").arg(wave.faultMark.size());
    else if (qint64(wave.waveData.size()) != qint64(count) * n)
        why = QStringLiteral("%1 sample bytes for %2 x %3").arg(wave.waveData.size()).arg(count).arg(n);
    if (!why.isEmpty()) {
        qDebug().noquote() << QStringLiteral("---> fault wave \"%1\" not shown: %2").arg(wave.name, why);
        return false;
    }
    const QByteArray& header = wave.faultMark;
    // Bytes 0-1 are the big-endian fault point and bytes 2-3 the fault id.
    const int p = (quint8(header.at(0)) << 8) | quint8(header.at(1));
    out.faultId = (quint8(header.at(2)) << 8) | quint8(header.at(3));
    out.time = faultWaveTimeText(header, wave.HasClock);
    out.samples.clear();
    const double zoom = wave.ZoomInFactor < 1 ? 64.0 : double(wave.ZoomInFactor);
    const int start = faultWaveRingStart(p, n);
    for (int c = 1; c <= count; ++c) {
        const double factor = channels.at(c - 1).factor;
        QList<FaultSample>& samples = out.samples[c];
        samples.reserve(n);
        int index = start;
        // Each channel reads n bytes from start and wraps to 0 at n, so with start 250 and n 300
        // the samples come from indices 250..299 and then 0..249; a start of n or more wraps to 0
        // on the first step.
        for (int k = 0; k < n; ++k) {
            if (index >= n)
                index = 0;
            FaultSample sample;
            // Bytes are signed: 0xE0 is -32, which with zoom 64 and factor 380 gives -32/64*380 =
            // -190.
            sample.raw = qint8(wave.waveData.at((c - 1) * n + index));
            sample.value = sample.raw / zoom * factor;
            samples.append(sample);
            ++index;
        }
    }
    return true;
}

bool isFaultWaveComplete(const FaultWaveInfo& wave)
{
    // The same layout checks as decodeFaultWave except the channel list, so a complete wave can
    // still fail to decode.
    return wave.WaveNums > 0 && wave.ByteNumPerWave > 0
        && qint64(wave.waveData.size()) == qint64(wave.WaveNums) * wave.ByteNumPerWave
        && wave.faultMark.size() >= kFaultHeaderBytes;
}

QList<int> faultDebugValues(const QByteArray& bytes)
{
    QList<int> values;
    // Bytes are read in big-endian pairs and an odd trailing byte is dropped, so 800 bytes give
    // 400 values.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        values << ((quint8(bytes.at(i)) << 8) | quint8(bytes.at(i + 1)));
    return values;
}

bool faultDownloadFailed(const DeviceProfile& profile)
{
    return profile.rectifyWave.transferState == EXmlParser::TransferFailed
        || profile.inverterWave.transferState == EXmlParser::TransferFailed
        || profile.faultDebug.transferState == EXmlParser::TransferFailed;
}

QString faultEndingText(const DeviceProfile& profile)
{
    struct Download {
        int state;
        int got;
        int blocks;
    };
    // got is nextBlock minus one, later clamped to 0..blocks; a download that never received a
    // block (nextBlock 1) reports 0.
    const Download downloads[] = {
        {profile.rectifyWave.transferState, profile.rectifyWave.nextBlock - 1, profile.rectifyWave.blockCount()},
        {profile.inverterWave.transferState, profile.inverterWave.nextBlock - 1, profile.inverterWave.blockCount()},
        {profile.faultDebug.transferState, profile.faultDebug.nextBlock - 1, kFaultDebugBlocks}};
    const QPair<int, const char*> endings[] = {{EXmlParser::TransferFailed, "通信失败"},
                                               {EXmlParser::FaultTransferStopped, "下载已停止"}};
    // The outer loop runs over the endings, so a failed download of any kind comes before a
    // stopped one; within an ending the rectifier wave is checked first, then the inverter wave,
    // then the debug data.
    for (const auto& ending : endings) {
        for (const Download& download : downloads) {
            if (download.state == ending.first)
                return downloadEndingText(ending.second, qBound(0, download.got, download.blocks), download.blocks);
        }
    }
    return QString();
}

QPair<int, int> faultDownloadProgress(const DeviceProfile* profile, int total)
{
    // Without a profile the bar shows 0 of the announced total.
    if (!profile)
        return {0, total};
    const FaultWaveInfo& rectify = profile->rectifyWave;
    const FaultWaveInfo& inverter = profile->inverterWave;
    const int debug = profile->faultDebug.transferState;
    // A running transfer shows its next block over its own block count, rectifier wave first:
    // nextBlock 3 of 10 blocks gives (3, 10).
    if (rectify.transferState == 0)
        return {rectify.nextBlock, rectify.blockCount()};
    if (inverter.transferState == 0)
        return {inverter.nextBlock, inverter.blockCount()};
    if (debug == 0)
        return {profile->faultDebug.nextBlock, kFaultDebugBlocks};
    // A failed transfer shows 0 of its own blocks; a finished one fills the bar with the announced
    // total, and any other state shows 0 of total.
    if (rectify.transferState == EXmlParser::TransferFailed)
        return {0, rectify.blockCount()};
    if (inverter.transferState == EXmlParser::TransferFailed)
        return {0, inverter.blockCount()};
    if (debug == EXmlParser::TransferFailed)
        return {0, kFaultDebugBlocks};
    if (rectify.transferState == 1 || inverter.transferState == 1 || debug == 1)
        return {total, total};
    return {0, total};
}

QPair<int, int> faultProgressOnSelection(const DeviceProfile& profile)
{
    // A running or failed transfer takes the same branches as during the download, so the bar
    // shows the same values it showed then.
    if (faultTransferRunning(profile) || faultDownloadFailed(profile))
        return faultDownloadProgress(&profile, 1);
    // A finished download shows full over its own block count, in the same rectifier, inverter,
    // debug order.
    if (profile.rectifyWave.transferState == 1)
        return {profile.rectifyWave.blockCount(), profile.rectifyWave.blockCount()};
    if (profile.inverterWave.transferState == 1)
        return {profile.inverterWave.blockCount(), profile.inverterWave.blockCount()};
    if (profile.faultDebug.transferState == 1)
        return {kFaultDebugBlocks, kFaultDebugBlocks};
    return {0, 1};
}

bool faultTransferRunning(const DeviceProfile& profile)
{
    return profile.rectifyWave.transferState == 0 || profile.inverterWave.transferState == 0
        || profile.faultDebug.transferState == 0;
}
