// The firmware updater's YMODEM sender against lrzsz's sz, both sending a
// 256 KiB random image to rb over the same kind of link: a pseudo-terminal
// of socat's, with rb on the far side (socat PTY,link=... EXEC:rb,pty).
// Each time runs from the link's appearance until the sender is done (ours:
// EOT acknowledged; sz: it exits after its closing header). Both include
// rb's start-up wait and its pause before acknowledging EOT.
//
// rb flushes its input right after every "C" and ACK it writes: a block
// that reaches it before that is lost. sz then waits for its answer time-out
// and sends again ("Retry" lines on its standard error), which makes its
// time swing by seconds; our sender has no retries and waits
// answerSettleMs before each block instead. So the two take turns (the
// first to run alternates) over the rounds, sz's resends are counted, and
// ours is compared with sz's rounds without a resend.
//
//   bench_ymodem [rounds]     (default 7)
//
// Targets: our median at most 1.1 times sz's median without resends; every
// one of our transfers complete.
#include "maintenance/updateport.h"
#include "maintenance/ymodemsender.h"
#include "ymodemsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kImageSize = 256 * 1024;
constexpr double kTarget = 1.1;

bool sameFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// Our sender, no pause after the header block. Seconds, or -1 on failure.
double runOurs(const QString& folder, const FirmwareImage& image)
{
    RbReceiver rb(folder);
    QElapsedTimer clock;
    if (!rb.start())
        return -1;
    clock.start();
    QSerialPort port;
    port.setPortName(rb.linkPath());
    if (!port.open(QIODevice::ReadWrite))
        return -1;
    UpdatePort line(&port);
    YmodemSender sender(line, UpdateTiming(), YmodemSender::Hooks());
    const bool sent = sender.send(image, 1024, 0);
    const double seconds = clock.nsecsElapsed() / 1e9;
    port.close();
    QElapsedTimer wait;
    wait.start();
    while (!sameFile(rb.storePath() + QLatin1Char('/') + image.name, image.bytes) && wait.elapsed() < 5000)
        QThread::msleep(20);
    return sent && sameFile(rb.storePath() + QLatin1Char('/') + image.name, image.bytes) ? seconds : -1;
}

struct SzRun {
    double seconds = -1; // -1: failed
    int resends = 0;     // "Retry" lines on its standard error
};

// sz --ymodem -k -vv with its standard input and output on the link.
SzRun runSz(const QString& folder, const QString& imagePath, const FirmwareImage& image)
{
    SzRun run;
    RbReceiver rb(folder);
    QElapsedTimer clock;
    if (!rb.start())
        return run;
    clock.start();
    const QString errors = folder + QStringLiteral("/sz-errors.txt");
    QProcess sz;
    sz.setWorkingDirectory(QFileInfo(imagePath).absolutePath());
    sz.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    sz.setStandardErrorFile(errors);
    sz.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("exec sz --ymodem -k -vv \"$1\" <\"$2\" >\"$2\""),
              QStringLiteral("sz"), QFileInfo(imagePath).fileName(), rb.linkPath()});
    if (!sz.waitForFinished(300000))
        return run;
    const double seconds = clock.nsecsElapsed() / 1e9;
    QFile log(errors);
    if (log.open(QIODevice::ReadOnly))
        run.resends = log.readAll().count("Retry");
    const bool ok = sz.exitStatus() == QProcess::NormalExit && sz.exitCode() == 0
        && sameFile(rb.storePath() + QLatin1Char('/') + image.name, image.bytes);
    run.seconds = ok ? seconds : -1;
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = qMax(1, argc > 1 ? QByteArray(argv[1]).toInt() : 7);

    QTemporaryDir dir;
    FirmwareImage image;
    image.name = QStringLiteral("bench.bin");
    image.bytes.resize(kImageSize);
    QRandomGenerator random(27);
    for (char& c : image.bytes)
        c = char(random.bounded(256));
    image.type = QString::fromLatin1(image.bytes.left(3));
    const QString imagePath = dir.filePath(QStringLiteral("image/bench.bin"));
    QDir().mkpath(dir.filePath(QStringLiteral("image")));
    QFile file(imagePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(image.bytes) != image.bytes.size())
        return 2;
    file.close();

    std::vector<double> ours, szClean;
    int oursComplete = 0, szResends = 0, szWithResends = 0, szFailed = 0;
    for (int i = 0; i < rounds; ++i) {
        double a = -1;
        SzRun b;
        const QString oursFolder = dir.filePath(QStringLiteral("ours%1").arg(i));
        const QString szFolder = dir.filePath(QStringLiteral("sz%1").arg(i));
        if (i % 2 == 0) {
            a = runOurs(oursFolder, image);
            b = runSz(szFolder, imagePath, image);
        } else {
            b = runSz(szFolder, imagePath, image);
            a = runOurs(oursFolder, image);
        }
        std::printf("round %d (%s first): ours %s, sz %.3f s with %d resends%s\n", i + 1, i % 2 ? "sz" : "ours",
                    a < 0 ? "FAILED" : qPrintable(QString::asprintf("%.3f s", a)), b.seconds, b.resends,
                    b.seconds < 0 ? " (FAILED)" : "");
        if (a >= 0) {
            ours.push_back(a);
            ++oursComplete;
        }
        if (b.seconds < 0)
            ++szFailed;
        else if (b.resends > 0)
            ++szWithResends;
        else
            szClean.push_back(b.seconds);
        szResends += b.resends;
    }
    const double a = median(ours), b = median(szClean);
    std::printf("256 KiB to rb over %d rounds:\n", rounds);
    std::printf("  our transfers complete: %d of %d (target all)\n", oursComplete, rounds);
    std::printf("  ours: median %.3f s\n", a);
    std::printf("  sz --ymodem -k: median %.3f s over %d rounds without resends (%d rounds had %d resends, %d "
                "failed)\n",
                b, int(szClean.size()), szWithResends, szResends, szFailed);
    if (a < 0 || b < 0) {
        std::printf("  ratio: none (no complete transfer on one side)\n");
        return 1;
    }
    const double ratio = a / b;
    const bool ok = ratio <= kTarget && oursComplete == rounds;
    std::printf("  ratio %.3f (target at most %.1f) %s\n", ratio, kTarget, ok ? "ok" : "ABOVE TARGET");
    return ok ? 0 : 1;
}
