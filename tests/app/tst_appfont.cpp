// The application font as the program adds it: as fast as Qt adds the same
// file by its path, keeping none of its bytes in memory, and never from
// anything but a plain file, even one put at its place after the check.

#include "app/appfont.h"

#include "pipesupport.h"
#include "testsupport.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

// One add in a fresh process (see fontprobe.cpp): the font's id, the add's
// and the add-and-fill's nanoseconds, the anonymous memory's growth (KiB).
struct ProbeResult {
    int id = -1;
    double addMs = 0;
    double addAndFillMs = 0;
    long anonKiB = 0;
};

bool probe(const QString& how, ProbeResult& result)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(UPS_FONT_PROBE), {how, QStringLiteral(UPS_BIN_DIR)});
    if (!p.waitForFinished(kStartWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return false;
    result = {fields[0].toInt(), fields[1].toDouble() / 1e6, fields[2].toDouble() / 1e6, fields[3].toLong()};
    return result.id >= 0;
}

template <typename T>
T median(QVector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? T() : values[values.size() / 2];
}

// Draws a text in `family` (FreeType opens the font's file for it).
void drawIn(const QString& family)
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont(family, 12));
    painter.drawText(image.rect(), QString::fromUtf8("通信 UPS"));
}

} // namespace

class TestAppFont : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qInstallMessageHandler(nullptr); }

    // The program's add against Qt's add of the same file by its path,
    // each in fresh processes taking turns (a first pair not counted): the
    // medians of the add with the filling of the database after it (what
    // the start waits for) stay within a wide factor of Qt's, and the
    // anonymous memory grows by no more than with Qt's add (the file's
    // bytes are some megabytes).
    void addsAsFastAsQtKeepingNoBytes()
    {
        QVector<double> oursMs, qtMs;
        QVector<long> oursKiB, qtKiB;
        for (int round = 0; round < 8; ++round) {
            ProbeResult ours, qt;
            QVERIFY(probe("ours", ours));
            QVERIFY(probe("qt", qt));
            if (round == 0)
                continue;
            oursMs << ours.addAndFillMs;
            qtMs << qt.addAndFillMs;
            oursKiB << ours.anonKiB;
            qtKiB << qt.anonKiB;
        }
        const QString figures = QStringLiteral("ours %1 ms, %2 KiB; Qt's by path %3 ms, %4 KiB")
                                    .arg(median(oursMs)).arg(median(oursKiB)).arg(median(qtMs)).arg(median(qtKiB));
        qInfo().noquote() << figures;
        QVERIFY2(median(oursMs) <= 2.5 * median(qtMs), qPrintable(figures));
        QVERIFY2(median(oursKiB) <= median(qtKiB) + 1024, qPrintable(figures));
    }

    // Anything but a plain file at the font's place is not added, at once:
    // the log names the file and why (a missing file is only missing).
    void refusesAnythingButAPlainFile_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("why"); // empty: nothing logged
        QTest::newRow("pipe") << "pipe" << "not a plain file";
        QTest::newRow("link to a pipe") << "link to a pipe" << "not a plain file";
        QTest::newRow("folder") << "folder" << "not a plain file";
        QTest::newRow("far too large") << "large" << "larger than 64 MB";
        QTest::newRow("missing") << "missing" << "";
    }
    void refusesAnythingButAPlainFile()
    {
        QFETCH(QString, place);
        QFETCH(QString, why);
        QTemporaryDir folder;
        QVERIFY(QDir().mkpath(folder.path() + "/fonts"));
        const QString font = folder.path() + "/fonts/Ubuntu-R.ttf";
        const QString pipe = folder.path() + "/pipe";
        if (place == "pipe") {
            QVERIFY(makePipe(font));
        } else if (place == "link to a pipe") {
            QVERIFY(makePipe(pipe));
            QVERIFY(QFile::link(pipe, font));
        } else if (place == "folder") {
            QVERIFY(QDir().mkpath(font));
        } else if (place == "large") {
            QFile file(font);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(65ll << 20)); // sparse
        }
        g_messages.clear();
        qInstallMessageHandler(keepMessage);
        int id = 0;
        QVERIFY(returnsAtOnce([&] { id = addApplicationFontFile(folder.path()); },
                              place == "pipe" ? font : pipe));
        qInstallMessageHandler(nullptr);
        QCOMPARE(id, -1);
        const QStringList expected =
            why.isEmpty() ? QStringList() : QStringList{QStringLiteral("---> %1 not read (%2)").arg(font, why)};
        QCOMPARE(g_messages, expected);
    }

    // A pipe put at the font's place once the font was added holds nobody
    // when the start then fills the database (which opens the font again)
    // and draws a text in it: Qt opens the very file that was checked, and
    // the font keeps its family.
    void pipeAfterTheAddHoldsNobody()
    {
        QTemporaryDir folder;
        QVERIFY(QDir().mkpath(folder.path() + "/fonts"));
        const QString font = folder.path() + "/fonts/Ubuntu-R.ttf";
        QVERIFY(QFile::copy(QStringLiteral(UPS_BIN_DIR) + "/fonts/Ubuntu-R.ttf", font));
        const int id = addApplicationFontFile(folder.path());
        QVERIFY(id >= 0);
        const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
        QVERIFY(!family.isEmpty());

        QVERIFY(QFile::remove(font));
        QVERIFY(makePipe(font));
        QVERIFY(returnsAtOnceHere(
            [&] {
                fillFontDatabase();
                drawIn(family);
            },
            font));
        QCOMPARE(QFontDatabase::applicationFontFamilies(id).value(0), family);
        QVERIFY(QFontDatabase().families().contains(family));
    }
};

QTEST_MAIN(TestAppFont)
#include "tst_appfont.moc"
