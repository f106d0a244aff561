// The fault-wave rules without a screen: the channel formulas (accepted and
// refused texts), the decoding of waves made in code with its edge cases,
// the download progress and the command page's value checks.

#include "app/textdictionary.h"
#include "faultwave/faultwaverules.h"

#include <QtTest>

using EXmlParser::DeviceProfile;
using EXmlParser::FaultDebugInfo;
using EXmlParser::FaultFormatInfo;
using EXmlParser::FaultWaveInfo;

namespace {

// Rated values for formulas: battery 240, input 220, output 230, bus-bar 360. Capacity is given in
// kVA, so 30 appears as ModuleCap 30000.
FaultDebugInfo rated(int battery = 240, double cap = 30)
{
    FaultDebugInfo info;
    info.batteryVol = battery;
    info.inputVol = 220;
    info.outputVol = 230;
    info.busBarVol = 360;
    info.moduleCap = cap;
    return info;
}

// A wave of `channels` x `n` samples: channel c, ring index i holds
// (c * 10 + i) as a signed byte; factor 64 for every channel.
FaultWaveInfo makeWave(int channels, int n, const QByteArray& header)
{
    FaultWaveInfo wave;
    wave.name = "Rectify";
    wave.WaveNums = channels;
    wave.ByteNumPerWave = n;
    // Samples are appended one channel after another, so channel c's bytes start at (c - 1) * n.
    // Factor 64 makes decoded values equal the raw bytes when ZoomInFactor is 64.
    for (int c = 1; c <= channels; ++c) {
        FaultFormatInfo format;
        format.typeName = QString("ch%1").arg(c);
        format.format = "64";
        format.factor = 64;
        wave.formats << format;
        for (int i = 0; i < n; ++i)
            wave.waveData.append(char((c * 10 + i) & 0xff));
    }
    wave.faultMark = header;
    return wave;
}

// The first four bytes are the fault point and fault id, high byte first, then comes the tail. For
// example, header(250, 513, six zeros) gives 00 FA 02 01 followed by six zeros, ten bytes in all.
QByteArray header(int p, int id, const QByteArray& tail)
{
    QByteArray bytes;
    bytes.append(char(p >> 8)).append(char(p & 0xff)).append(char(id >> 8)).append(char(id & 0xff));
    return bytes + tail;
}

} // namespace

class TestFaultWaveRules : public QObject
{
    Q_OBJECT

private slots:
    void formulas_data()
    {
        // Rows accepted with factor 0 pass the check but fail when run: division by zero, a syntax
        // error, a name glued to a number. With rated(), 240 * 2 / 30000 = 0.016 and (230 + 360) -
        // 0.5 = 589.5.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("factor");
        QTest::newRow("battery over capacity") << "BatteryVol*2/ModuleCap" << true << 0.016;
        QTest::newRow("input") << "InputVol*1.414/2" << true << 220 * 1.414 / 2;
        QTest::newRow("all names") << "(OutputVol + BusBarVol) - 0.5" << true << 589.5;
        QTest::newRow("plain number") << " 311.127 " << true << 311.127;
        QTest::newRow("division by zero") << "1/0" << true << 0.0;
        QTest::newRow("syntax error") << "BatteryVol*/2" << true << 0.0;
        QTest::newRow("name glued to a number") << "2BatteryVol" << true << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("script call") << "Math.random()" << false << 0.0;
        QTest::newRow("this") << "this" << false << 0.0;
        QTest::newRow("two statements") << "a;b" << false << 0.0;
        QTest::newRow("assignment") << "BatteryVol=1" << false << 0.0;
        // Names are case-sensitive and exponents are refused, so 1e3 fails though it is a number.
        QTest::newRow("lower-case name") << "batteryvol*2" << false << 0.0;
        QTest::newRow("exponent") << "1e3" << false << 0.0;
    }
    void formulas()
    {
        QFETCH(QString, formula);
        QFETCH(bool, accepted);
        QFETCH(double, factor);
        QCOMPARE(FaultFormulaEngine::isAcceptedFormula(formula), accepted);
        FaultFormulaEngine engine;
        // Refused formulas and accepted ones that yield 0 must log the debug message;
        // QTest::ignoreMessage fails the test if it is never logged.
        if (!accepted || factor == 0)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("fault-wave formula .* gives factor 0"));
        // The tolerance absorbs floating rounding in rows such as 220 * 1.414 / 2.
        QVERIFY(qAbs(engine.evaluate(formula, rated()) - factor) < 1e-9);
        // A refused formula is never compiled, let alone run.
        QCOMPARE(engine.compiledCount(), accepted ? 1 : 0);
    }

    void formulasCompiledOnceAndFollowTheRatedValues()
    {
        FaultFormulaEngine engine;
        // The same text under two rated sets compiles once; compiledCount reaches 2 only through
        // the second text "ModuleCap". Battery 480 gives 960 / 30000 = 0.032, and 1.23456789 kVA
        // gives 1234.56789, rounded to 1234.57.
        QCOMPARE(engine.evaluate("BatteryVol*2/ModuleCap", rated(240, 30)), 0.016);
        QCOMPARE(engine.evaluate("BatteryVol*2/ModuleCap", rated(480, 30)), 0.032);
        // ModuleCap is the VA value to six significant digits.
        QCOMPARE(engine.evaluate("ModuleCap", rated(240, 1.23456789)), 1234.57);
        QCOMPARE(engine.compiledCount(), 2);
    }

    void channelFactorsUseTheKvx11Formulas()
    {
        FaultWaveInfo wave = makeWave(2, 4, QByteArray());
        wave.formats[0].format = "BatteryVol";
        wave.formats[0].KVX11CheckedFormat = "InputVol";
        wave.formats[1].format = "OutputVol";
        FaultFormulaEngine engine;
        FaultDebugInfo info = rated();
        QList<FaultFormatInfo> channels = computeChannelFactors(wave, info, engine);
        QCOMPARE(channels.at(0).factor, 240.0);
        QCOMPARE(channels.at(1).factor, 230.0);
        // With useKvx11Format, each channel takes KVX11CheckedFormat instead of format. Channel 1
        // moves from BatteryVol (240) to InputVol (220); channel 2 has no KVX11 formula and gets
        // 0.
        info.useKvx11Format = true;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("fault-wave formula \"\" gives factor 0"));
        channels = computeChannelFactors(wave, info, engine);
        QCOMPARE(channels.at(0).factor, 220.0);
        QCOMPARE(channels.at(1).factor, 0.0); // empty KVX11 formula
    }

    void timeTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("hasClock");
        QTest::addColumn<QString>("text");
        // Only the exact text "true" reads clock bytes. Hour byte 0x93 with bit 7 cleared reads
        // 13.
        const QByteArray clock = header(0, 0, QByteArray::fromHex("1226" "93" "05" "07" "59"));
        QTest::newRow("calendar, hour bit 7 ignored") << clock << "true" << "2026-12-05 13:59:07";
        // "True" and "false" read the last four bytes as a seconds count, printed without padding:
        // 0x00015180 is 86400 seconds, 24:0:0, and 0x0bbb is 3003 seconds, 0:50:3.
        QTest::newRow("capitalised is no clock") << header(0, 0, QByteArray::fromHex("0000" "00015180")) << "True"
                                                 << "24:0:0";
        QTest::newRow("seconds count") << header(0, 0, QByteArray::fromHex("ffff" "00000bbb")) << "false"
                                       << "0:50:3";
        // Fewer than ten bytes give an empty text.
        QTest::newRow("short header") << QByteArray(9, 0) << "true" << "";
    }
    void timeTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, hasClock);
        QFETCH(QString, text);
        QCOMPARE(faultWaveTimeText(bytes, hasClock), text);
    }

    void ringStarts()
    {
        // For n = 600, the expected starts put the fault point a third into the window: p 250
        // starts at 50 and p 0 wraps to 400. p 200 and 1000 expect 600 and 800, not reduced below
        // n, and n = 800 with p 0 gives 534.
        const QList<QList<int>> cases = {// p, n, start
                                         {0, 600, 400}, {250, 600, 50}, {200, 600, 600}, {1000, 600, 800},
                                         {0, 800, 534}, {70000, 3, 4463}};
        for (const QList<int>& c : cases)
            QCOMPARE(faultWaveRingStart(c[0], c[1]), c[2]);
    }

    void decodingPutsTheFaultPointAtAThird()
    {
        // P = 250, N = 600: start 50, the fault sample (index 250) at 200.
        FaultWaveInfo wave = makeWave(3, 600, header(250, 513, QByteArray(6, 0)));
        DecodedFaultWave decoded;
        QVERIFY(decodeFaultWave(wave, wave.formats, decoded));
        QCOMPARE(decoded.faultId, 513);
        QCOMPARE(decoded.time, QString("0:0:0"));
        QCOMPARE(decoded.samples.keys(), QList<int>({1, 2, 3}));
        for (int c = 1; c <= 3; ++c) {
            const QList<FaultSample>& s = decoded.samples.value(c);
            QCOMPARE(s.size(), 600);
            // Position 0 holds ring index 50, position 549 holds index 599, and position 550 wraps
            // to index 0.
            QCOMPARE(s.at(0).raw, int(qint8((c * 10 + 50) & 0xff)));
            QCOMPARE(s.at(200).raw, int(qint8((c * 10 + 250) & 0xff)));
            QCOMPARE(s.at(549).raw, int(qint8((c * 10 + 599) & 0xff)));
            QCOMPARE(s.at(550).raw, int(qint8(c * 10)));
        }
        // Raw bytes scaled by factor / ZoomInFactor: raw / 64 * 64.
        QCOMPARE(decoded.samples[1].at(200).value, double(qint8(260 & 0xff)));

        // P = 0: samples 400..599, then 0..399.
        wave.faultMark = header(0, 1, QByteArray(6, 0));
        // Start 400 puts wrapped index 0 (raw 10) at position 200. With factor 32 and zoom taken
        // as 64, the value is 10 * 32 / 64 = 5.
        wave.formats[0].factor = 32;
        wave.ZoomInFactor = 0; // taken as 64
        QVERIFY(decodeFaultWave(wave, wave.formats, decoded));
        QCOMPARE(decoded.samples[1].at(0).raw, int(qint8(410 & 0xff)));
        QCOMPARE(decoded.samples[1].at(200).raw, int(qint8(10)));
        QCOMPARE(decoded.samples[1].at(200).value, 5.0);
    }

    void decodingNeverReadsPastItsData_data()
    {
        // A wave decodes only with at least ten header bytes, exactly channels x n sample bytes
        // (80 here) and a format for every channel. isFaultWaveComplete looks only at header and
        // sample lengths.
        QTest::addColumn<int>("formats");
        QTest::addColumn<int>("headerBytes");
        QTest::addColumn<int>("sampleBytes");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("complete") << 4 << 10 << 4 * 20 << true;
        QTest::newRow("longer header") << 4 << 12 << 4 * 20 << true;
        QTest::newRow("short channel list") << 3 << 10 << 4 * 20 << false;
        QTest::newRow("short header") << 4 << 9 << 4 * 20 << false;
        QTest::newRow("no header") << 4 << 0 << 4 * 20 << false;
        QTest::newRow("short samples") << 4 << 10 << 4 * 20 - 1 << false;
        QTest::newRow("long samples") << 4 << 10 << 4 * 20 + 200 << false;
    }
    void decodingNeverReadsPastItsData()
    {
        QFETCH(int, formats);
        QFETCH(int, headerBytes);
        QFETCH(int, sampleBytes);
        QFETCH(bool, decoded);
        // Header bytes of 0xff give the largest fault point, pushing the ring start far from zero.
        FaultWaveInfo wave = makeWave(4, 20, QByteArray(headerBytes, char(0xff)));
        wave.waveData.resize(sampleBytes);
        const QList<FaultFormatInfo> channels = wave.formats.mid(0, formats);
        if (!decoded)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("fault wave \"Rectify\" not shown"));
        DecodedFaultWave out;
        QCOMPARE(decodeFaultWave(wave, channels, out), decoded);
        // A refused wave leaves the output without samples.
        QCOMPARE(out.samples.size(), decoded ? 4 : 0);
        QCOMPARE(isFaultWaveComplete(wave), headerBytes >= 10 && sampleBytes == 80);
    }

    void debugValuesAreBigEndianPairs()
    {
        // Each value is two bytes, high byte first: 01 02 is 258 and ff ff is 65535.
        QCOMPARE(faultDebugValues(QByteArray::fromHex("0102ffff0000")), QList<int>({258, 65535, 0}));
        QCOMPARE(faultDebugValues(QByteArray(800, 1)).size(), 400);
    }

    void progress()
    {
        DeviceProfile profile;
        profile.rectifyWave = makeWave(12, 800, QByteArray());
        profile.inverterWave = makeWave(12, 600, QByteArray());
        profile.rectifyWave.transferState = profile.inverterWave.transferState = 3;
        profile.faultDebug.transferState = 2;
        using P = QPair<int, int>;
        // Pairs are (blocks received, total). With no profile, or no download running, the passed
        // total comes back with 0 received.
        QCOMPARE(faultDownloadProgress(nullptr, 48), P(0, 48));
        QCOMPARE(faultDownloadProgress(&profile, 48), P(0, 48));
        profile.rectifyWave.transferState = 0;
        profile.rectifyWave.nextBlock = 2;
        // A running wave reports its nextBlock and its own total, ignoring the passed one. The
        // totals 48 and 36 equal the 9600 and 7200 sample bytes divided by 200.
        QCOMPARE(faultDownloadProgress(&profile, 48), P(2, 48));
        profile.rectifyWave.transferState = 3;
        profile.inverterWave.transferState = 0;
        profile.inverterWave.nextBlock = 7;
        QCOMPARE(faultDownloadProgress(&profile, 5), P(7, 36));
        // A failed download reports 0 of its total, and faultDownloadFailed turns true.
        profile.inverterWave.transferState = EXmlParser::TransferFailed;
        QVERIFY(faultDownloadFailed(profile));
        QCOMPARE(faultDownloadProgress(&profile, 6), P(0, 36));
        profile.inverterWave.transferState = 3;
        profile.faultDebug.transferState = 1;
        profile.faultDebug.nextBlock = 5;
        // Finished debug data with nextBlock 5 is capped at 4 of 4. Debug data keeps total 4 even
        // when 1 is passed.
        QCOMPARE(faultDownloadProgress(&profile, 4), P(4, 4));
        QVERIFY(!faultDownloadFailed(profile));
        profile.faultDebug.transferState = EXmlParser::TransferFailed;
        profile.faultDebug.nextBlock = 2;
        QVERIFY(faultDownloadFailed(profile));
        QCOMPARE(faultDownloadProgress(&profile, 1), P(0, 4));
    }

    // The line of a download the link gave up: the blocks it got of the
    // transfer's own total.
    void endingText_data()
    {
        // The received count is nextBlock - 1, capped at the total: failing at block 13 gives
        // 12/48, and debug data at block 9 gives 4/4. Idle state 3 and running state 0 give no
        // text.
        QTest::addColumn<int>("download"); // 0 rectifier, 1 inverter, 2 debug data, -1 none
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("nextBlock");
        QTest::addColumn<QString>("text");
        const int failed = EXmlParser::TransferFailed;
        const int stopped = EXmlParser::FaultTransferStopped;
        QTest::newRow("none") << -1 << 1 << 5 << "";
        QTest::newRow("rectifier failed at block 13") << 0 << failed << 13 << "通信失败 (12/48)";
        QTest::newRow("inverter failed at its first block") << 1 << failed << 1 << "通信失败 (0/36)";
        QTest::newRow("debug data failed at block 2") << 2 << failed << 2 << "通信失败 (1/4)";
        QTest::newRow("debug data failed, out of range") << 2 << failed << 9 << "通信失败 (4/4)";
        QTest::newRow("rectifier stopped at block 13") << 0 << stopped << 13 << "下载已停止 (12/48)";
        QTest::newRow("inverter stopped before its first block") << 1 << stopped << 1 << "下载已停止 (0/36)";
        QTest::newRow("debug data stopped at block 4") << 2 << stopped << 4 << "下载已停止 (3/4)";
        QTest::newRow("idle after a reset") << 0 << 3 << 1 << "";
        QTest::newRow("running") << 0 << 0 << 13 << "";
    }
    void endingText()
    {
        QFETCH(int, download);
        QFETCH(int, state);
        QFETCH(int, nextBlock);
        QFETCH(QString, text);
        DeviceProfile profile;
        profile.rectifyWave = makeWave(12, 800, QByteArray());
        profile.inverterWave = makeWave(12, 600, QByteArray());
        // Every transfer starts finished, so only the row's own kind can produce a text.
        profile.rectifyWave.transferState = profile.inverterWave.transferState = 1;
        profile.faultDebug.transferState = 1;
        if (download == 0) {
            profile.rectifyWave.transferState = state;
            profile.rectifyWave.nextBlock = nextBlock;
        } else if (download == 1) {
            profile.inverterWave.transferState = state;
            profile.inverterWave.nextBlock = nextBlock;
        } else if (download == 2) {
            profile.faultDebug.transferState = state;
            profile.faultDebug.nextBlock = nextBlock;
        }
        QString expected = text;
        if (!text.isEmpty()) {
            const int blank = text.indexOf(' ');
            // The word before the first space goes through the loaded dictionary, matching
            // faultEndingText in whichever language is active.
            expected = dictText(text.left(blank).toUtf8().constData()) + text.mid(blank);
        }
        QCOMPARE(faultEndingText(profile), expected);
    }

    void commandPageChecks()
    {
        // Names are matched case-sensitively: lower-case kv11 is refused, and ZND31 counts as
        // small while ZND(60-1200kVA) does not. The empty name is not small.
        const QList<QPair<QString, bool>> models = {{"KV11(1-3kVA)_COM7_1", true},
                                                    {"KVX31/11(6-20kVA)_COM1_2", true},
                                                    {"KVC11/KPC11(1-3kVA)", true},
                                                    {"ZND31(5-20kVA)_x", true},
                                                    {"kv11(1-3kVA)_COM7_1", false},
                                                    {"ZND(60-1200kVA)_COM7_2", false},
                                                    {"", false}};
        for (const auto& m : models)
            QCOMPARE(isSmallFaultModel(m.first), m.second);
        // Accepted texts are decimal 0..65535 with leading zeros allowed, and an empty text reads
        // as 0. Signs, inner blanks, values above 65535 and overflowing digit runs are refused.
        const QList<QPair<QString, int>> values = {{"", 0}, {"0", 0}, {"012", 12}, {"65535", 65535}, {"65536", -1},
                                                   {"70000", -1}, {"-1", -1}, {"1 2", -1}, {"99999999999999999999", -1}};
        for (const auto& v : values) {
            // -5 marks the output; it is compared only after a successful parse.
            int value = -5;
            QCOMPARE(parseFaultRegisterValue(v.first, value), v.second >= 0);
            if (v.second >= 0)
                QCOMPARE(value, v.second);
        }
    }
};

// QTEST_GUILESS_MAIN runs these rules without a widget application.
QTEST_GUILESS_MAIN(TestFaultWaveRules)
#include "tst_faultwaverules.moc"
