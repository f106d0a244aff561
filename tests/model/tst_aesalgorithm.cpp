/*
 * Checks the AES-128 helpers against the openssl command line and the encipher tool, with keys
 * taken from the defaults file. A message handler is installed for each test and captures log
 * lines, so each failure case can check exactly which messages were logged. Other tests cover pad
 * handling, a zero byte ending the text, key length, file errors, and output that does not fit.
 * The last test deciphers from several threads at once.
 */
#include "app/programdefaults.h"
#include "model/aesalgorithm.h"
#include "filesizelimit.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Cleared in init(), so each test sees only the messages logged while it ran.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// 32 hex digits make the 16-byte key that AES-128 needs. The same text is passed to openssl's -K
// and decoded into m_key.
const QByteArray kHexKey = "D8B62FD6D369AB4ABA25638A63C8F20C";

} // namespace

class TestAesAlgorithm : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_key = QByteArray::fromHex(kHexKey);

    QString file(const QString& name) const { return m_dir.path() + "/" + name; }

    // Returns an empty array if openssl fails or takes longer than 10 s, which the caller's
    // isEmpty check catches.
    QByteArray opensslEncrypt(const QString& in, const QString& out)
    {
        QProcess p;
        p.start("openssl", {"enc", "-aes-128-ecb", "-K", QString::fromLatin1(kHexKey), "-in", in, "-out", out});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return {};
        return readWholeFile(out);
    }

private slots:
    void init()
    {
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void programKeyComesFromTheDefaultsFile()
    {
        ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
        QCOMPARE(AesAlgorithm::programKey(), m_key);
    }

    void opensslFileDeciphers_data()
    {
        QTest::addColumn<QByteArray>("plain");
        // Includes non-ASCII UTF-8 bytes, so the byte round trip is checked, not just ASCII.
        QTest::newRow("xml") << QString::fromUtf8("<?xml version=\"1.0\"?><Root name=\"主路\"/>\n").toUtf8();
        // 15 bytes take one pad byte to fill a single block.
        QTest::newRow("one block short") << QByteArray(15, 'a');
        // 32 bytes are already whole blocks, so openssl adds a full 16-byte pad block (48 bytes of
        // cipher).
        QTest::newRow("whole blocks") << QByteArray(32, 'b');
    }
    void opensslFileDeciphers()
    {
        QFETCH(QByteArray, plain);
        QVERIFY(writeWholeFile(file("plain"), plain));
        const QByteArray cipher = opensslEncrypt(file("plain"), file("openssl.bin"));
        QVERIFY(!cipher.isEmpty());
        QCOMPARE(cipher.size() % 16, 0);
        QCOMPARE(AesAlgorithm::Decrypt(file("openssl.bin"), m_key), plain);

        // The encipher tool makes the same bytes as openssl.
        QProcess tool;
        tool.start(QStringLiteral(UPS_TOOLS_DIR) + "/encipher",
                   {"--defaults", QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini", file("plain"), file("tool.bin")});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(readWholeFile(file("tool.bin")), cipher);
    }

    void wholeBlockPlainLosesOneBlockOfPad()
    {
        const QByteArray plain(32, 'x');
        const QByteArray cipher = AesAlgorithm::encryptBytes(plain, m_key);
        // 32 plain bytes plus a whole pad block of 16 give 48.
        QCOMPARE(cipher.size(), 48);
        QCOMPARE(AesAlgorithm::decryptBytes(cipher, m_key), plain);
    }

    void missingFile()
    {
        QCOMPARE(AesAlgorithm::Decrypt(file("none"), m_key), QByteArray());
        // Exactly one message, naming the missing path.
        QCOMPARE(g_log, QStringList("\n--->AesAlgorithm::Decrypt: " + file("none") + ": no such file"));
    }

    void badLengths_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        // 20 leaves a remainder of 4 when divided by 16. The logged message carries the length
        // through %2.
        QTest::newRow("20 bytes") << 20;
    }
    void badLengths()
    {
        QFETCH(int, length);
        QVERIFY(writeWholeFile(file("bad"), QByteArray(length, 'z')));
        QCOMPARE(AesAlgorithm::Decrypt(file("bad"), m_key), QByteArray());
        // The message is logged and the program goes on.
        QCOMPARE(g_log, QStringList(QStringLiteral("\n--->AesAlgorithm::Decrypt: %1: 密文字符长度必须为16的倍数！现在的长度为%2")
                                        .arg(file("bad"))
                                        .arg(length)));
    }

    void invalidPadIsUnreadable_data()
    {
        QTest::addColumn<QByteArray>("lastBlock");
        QTest::newRow("pad 40") << QByteArray(15, 'a') + char(40);
        QTest::newRow("pad 0") << QByteArray(15, 'a') + char(0);
        QTest::newRow("pad 200") << QByteArray(15, 'a') + char(200);
        QTest::newRow("unequal pad bytes") << QByteArray(13, 'a') + "\x01\x03\x03";
    }
    void invalidPadIsUnreadable()
    {
        QFETCH(QByteArray, lastBlock);
        // Encipher the raw blocks: the plain text is the block plus a whole pad block.
        QByteArray cipher = AesAlgorithm::encryptBytes(QByteArray(16, 'q') + lastBlock, m_key);
        // ECB deciphers each block on its own. Dropping the third (pad) block of the 48 leaves 32
        // bytes whose last block deciphers to lastBlock, so its final byte is read as the pad. 40,
        // 200 and 0 are outside 1–16, and "\x01\x03\x03" claims 3 pad bytes that are not all 3.
        cipher.chop(16);
        QCOMPARE(AesAlgorithm::decryptBytes(cipher, m_key), QByteArray());
        QCOMPARE(g_log.size(), 1);
    }

    void zeroByteEndsTheText()
    {
        // The 9 bytes include a zero after "<a/>".
        const QByteArray cipher = AesAlgorithm::encryptBytes(QByteArray("<a/>\0tail", 9), m_key);
        QCOMPARE(AesAlgorithm::decryptBytes(cipher, m_key), QByteArray("<a/>"));
    }

    void wrongKeyLength()
    {
        QCOMPARE(AesAlgorithm::decryptBytes(QByteArray(16, 'a'), QByteArray(15, 'k')), QByteArray());
        // The key here is 16 bytes long but holds a zero byte, and it is refused as well.
        QCOMPARE(AesAlgorithm::encryptBytes("text", QByteArray("0123456\0" "89abcdef", 16)), QByteArray());
        // One logged message for each refusal.
        QCOMPARE(g_log.size(), 2);
    }

    void encryptReportsUnopenableFiles()
    {
        QVERIFY(!AesAlgorithm::Encrypt(file("none"), file("out"), m_key));
        QCOMPARE(g_log.value(0), QString("\n--->AesAlgorithm::Encrypt: open input file error"));
        QVERIFY(writeWholeFile(file("in"), "x"));
        // The parent folders do not exist, so the write fails with ENOENT.
        const QString nowhere = m_dir.path() + "/no/such/dir/out";
        QVERIFY(!AesAlgorithm::Encrypt(file("in"), nowhere, m_key));
        QCOMPARE(g_log.value(1),
                 QString("\n--->AesAlgorithm::Encrypt: %1 not written (%2)").arg(nowhere, qt_error_string(ENOENT)));
    }

    // An output that does not fit (the file size limit standing for a full
    // disk) is a failure, and the earlier output stays whole: a build
    // stopped there leaves no cut file that reads as enciphered.
    void outputThatDoesNotFitIsAFailure()
    {
        QTemporaryDir folder;
        QVERIFY(writeWholeFile(folder.filePath("in"), QByteArray(4096, 'p')));
        const QByteArray earlier = "earlier output";
        QVERIFY(writeWholeFile(folder.filePath("out"), earlier));
        {
            // The 4096 plain bytes encipher to 4112 bytes (with a full pad block), well over the
            // 1024-byte limit. The block ends the limit before the encipher below is expected to
            // succeed.
            FileSizeLimit limit(1024);
            QVERIFY(limit.isSet());
            QVERIFY(!AesAlgorithm::Encrypt(folder.filePath("in"), folder.filePath("out"), m_key));
        }
        QCOMPARE(readWholeFile(folder.filePath("out")), earlier);
        // Hidden files are listed too, so any leftover partial output would show here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"in", "out"}));
        QVERIFY(AesAlgorithm::Encrypt(folder.filePath("in"), folder.filePath("out"), m_key));
        QCOMPARE(AesAlgorithm::decryptBytes(readWholeFile(folder.filePath("out")), m_key), QByteArray(4096, 'p'));
    }

    void decipheringFromManyThreads()
    {
        // captureLog appends to g_log without a lock, so it is removed before the threads log
        // anything.
        qInstallMessageHandler(nullptr);
        QByteArray plain;
        for (int i = 0; i < 2000; ++i)
            plain += "<item id=\"" + QByteArray::number(i) + "\"/>";
        const QByteArray cipher = AesAlgorithm::encryptBytes(plain, m_key);
        std::vector<std::thread> threads;
        std::atomic<int> good{0};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 50; ++i)
                    good += AesAlgorithm::decryptBytes(cipher, m_key) == plain;
            });
        for (auto& th : threads)
            th.join();
        // 4 threads times 50 deciphers each make 200.
        QCOMPARE(good.load(), 200);
    }
};

QTEST_GUILESS_MAIN(TestAesAlgorithm)
#include "tst_aesalgorithm.moc"
