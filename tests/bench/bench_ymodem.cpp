// The firmware updater's YMODEM sender against lrzsz's sz, both sending a
// 256 KiB random image to rb over the same kind of link: a pseudo-terminal
// of socat's, with rb on the far side (socat PTY,link=... EXEC:rb,pty).
// Each time runs from the link's appearance until the sender is done (ours:
// EOT acknowledged; sz: it exits after its closing header). Both include
// rb's start-up wait and its pause before acknowledging EOT; sz also has
// its retries when rb drops a block it answered too quickly (rb empties its
// input right after each answer; our sender waits answerSettleMs, 5 ms,
// before each block instead, which costs about 1.3 s over 256 blocks).
//
//   bench_ymodem [runs]       (default 3; the medians of the runs are compared)
//
// Target: our time at most 1.1 times sz's.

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

// sz --ymodem -k with its standard input and output on the link.
double runSz(const QString& folder, const QString& imagePath, const FirmwareImage& image)
{
    RbReceiver rb(folder);
    QElapsedTimer clock;
    if (!rb.start())
        return -1;
    clock.start();
    QProcess sz;
    sz.setWorkingDirectory(QFileInfo(imagePath).absolutePath());
    sz.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    sz.setStandardErrorFile(QProcess::nullDevice());
    sz.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("exec sz --ymodem -k \"$1\" <\"$2\" >\"$2\""), QStringLiteral("sz"),
              QFileInfo(imagePath).fileName(), rb.linkPath()});
    if (!sz.waitForFinished(300000))
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool ok = sz.exitStatus() == QProcess::NormalExit && sz.exitCode() == 0
        && sameFile(rb.storePath() + QLatin1Char('/') + image.name, image.bytes);
    return ok ? seconds : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = qMax(1, argc > 1 ? QByteArray(argv[1]).toInt() : 3);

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

    std::vector<double> ours, sz;
    for (int i = 0; i < runs; ++i) {
        const double a = runOurs(dir.filePath(QStringLiteral("ours%1").arg(i)), image);
        const double b = runSz(dir.filePath(QStringLiteral("sz%1").arg(i)), imagePath, image);
        std::printf("run %d: ours %.3f s, sz %.3f s\n", i + 1, a, b);
        if (a < 0 || b < 0) {
            std::printf("FAILED: %s did not deliver the image\n", a < 0 ? "our sender" : "sz");
            return 1;
        }
        ours.push_back(a);
        sz.push_back(b);
    }
    const double a = median(ours), b = median(sz);
    const double ratio = a / b;
    std::printf("256 KiB to rb: ours %.3f s, sz --ymodem -k %.3f s, ratio %.3f (target at most %.1f) %s\n", a, b,
                ratio, kTarget, ratio <= kTarget ? "ok" : "ABOVE TARGET");
    return ratio <= kTarget ? 0 : 1;
}
