/*
 * Checks the update's pure helpers without any serial line: building Modbus ASCII and RTU request
 * frames, parsing replies and extracting their values, and choosing the update code from software
 * and image type. It also checks YMODEM pieces: CRC-16, the header block, block counts, payload
 * padding and block-number bytes. Finally it checks the File image holder's loading, failure and
 * size-limit behaviour. Most tests are data-driven, with one row per case. The CRC test also
 * shells out to Python as an independent reference.
 */
#include "maintenance/firmwareimage.h"
#include "maintenance/ymodem.h"
#include "maintenance/ymodemsender.h"
#include "testsupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// The update's Modbus frames and reply checks, the YMODEM block layouts and
// CRC, and the image holder: no line needed.
class TestYmodemFrames : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Fills only the function code, register and value; the remaining fields keep their defaults,
    // which give ASCII framing as requestFrames expects.
    static Ymodem::RegRequest request(quint8 funcCode, quint16 reg, quint16 value = 0)
    {
        Ymodem::RegRequest r;
        r.funcCode = funcCode;
        r.startReg = reg;
        r.value = value;
        return r;
    }

private slots:
    void requestFrames_data()
    {
        QTest::addColumn<int>("funcCode");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("code 16 APP REC") << 104 << 357 << 16 << QByteArray(":0168016500010200101E\r\n");
        QTest::newRow("code 32 APP INV") << 104 << 357 << 32 << QByteArray(":0168016500010200200E\r\n");
        QTest::newRow("code 17 SBL REC") << 104 << 357 << 17 << QByteArray(":0168016500010200111D\r\n");
        QTest::newRow("code 34 SBL INV") << 104 << 357 << 34 << QByteArray(":0168016500010200220C\r\n");
        // LRC check: 01 + 03 + 08 + 6D + 00 + 01 = 0x7A, and 0x100 − 0x7A = 0x86.
        QTest::newRow("read 2157") << 3 << 2157 << 0 << QByteArray(":0103086D000186\r\n");
        QTest::newRow("read 2162") << 3 << 2162 << 0 << QByteArray(":01030872000181\r\n");
        QTest::newRow("read 2163") << 3 << 2163 << 0 << QByteArray(":01030873000180\r\n");
        QTest::newRow("write 80 to 2164") << 104 << 2164 << 80 << QByteArray(":016808740001020050C8\r\n");
        QTest::newRow("write 96 to 2165") << 104 << 2165 << 96 << QByteArray(":016808750001020060B7\r\n");
    }
    void requestFrames()
    {
        QFETCH(int, funcCode);
        QFETCH(int, reg);
        QFETCH(int, value);
        QFETCH(QByteArray, frame);
        const QByteArray built = Ymodem::buildModbusFrame(request(quint8(funcCode), quint16(reg), quint16(value)));
        QCOMPARE(built, frame);
        if (funcCode == 104 && reg == 357)
            QCOMPARE(built.size(), 23);
    }

    void rtuFrames()
    {
        Ymodem::RegRequest r = request(3, 2157);
        // Protocol 1 switches to RTU: raw bytes with a two-byte CRC, and no colon or CR LF.
        r.protocol = 1;
        QCOMPARE(Ymodem::buildModbusFrame(r), QByteArray::fromHex("0103086D000117B7"));
        r = request(104, 357, 16);
        r.protocol = 1;
        QCOMPARE(Ymodem::buildModbusFrame(r), QByteArray::fromHex("016801650001020010B82B"));
    }

    void updateCodes_data()
    {
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("code");
        QTest::newRow("APP REC") << "APP" << "REC" << 16;
        QTest::newRow("APP INV") << "APP" << "INV" << 32;
        QTest::newRow("SBL REC") << "SBL" << "REC" << 17;
        QTest::newRow("SBL INV") << "SBL" << "INV" << 34;
        QTest::newRow("APP XYZ") << "APP" << "XYZ" << 0;
        // Matching is case sensitive for both the software name and the image type; any unknown
        // pair yields 0.
        QTest::newRow("APP rec, case counts") << "APP" << "rec" << 0;
        QTest::newRow("app REC, case counts") << "app" << "REC" << 0;
        QTest::newRow("other software") << "BOOT" << "REC" << 0;
        QTest::newRow("short image") << "APP" << "RE" << 0;
    }
    void updateCodes()
    {
        QFETCH(QString, software);
        QFETCH(QString, image);
        QFETCH(int, code);
        QCOMPARE(Ymodem::updateCode(software, image), code);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("valueBytes");
        QTest::addColumn<int>("value"); // -1: none
        // Value bytes are the data after the byte count, here 00 06; the LRC is 0x100 − (01 + 03 +
        // 02 + 00 + 06) = 0xF4.
        QTest::newRow("read of 6") << QByteArray(":0103020006F4\r\n") << 0 << true << QByteArray::fromHex("0006") << 6;
        QTest::newRow("read of 16") << QByteArray(":0103020010EA\r\n") << 0 << true << QByteArray::fromHex("0010") << 16;
        // For a 104 echo, the accepted bytes are the whole decoded frame, including its checked
        // final byte 0xB7. The value is the last two bytes, 0x60B7, which is the success code seen
        // in update runs.
        QTest::newRow("104 echo: the frame up to the LRC, last pair")
            << QByteArray(":016808750001020060B7\r\n") << 0 << true << QByteArray::fromHex("016808750001020060B7") << 0x60B7;
        QTest::newRow("104 echo of odd length: last whole pair")
            << QByteArray(":0168016500010200101E\r\n") << 0 << true << QByteArray::fromHex("0168016500010200101E")
            << 0x101E;
        QTest::newRow("bad LRC") << QByteArray(":0103020006F5\r\n") << 0 << false << QByteArray() << -1;
        QTest::newRow("no CR LF") << QByteArray(":0103020006F4") << 0 << false << QByteArray() << -1;
        QTest::newRow("no colon") << QByteArray("0103020006F4\r\n") << 0 << false << QByteArray() << -1;
        // Lower-case hex is read as 0, so the LRC no longer matches and the reply is rejected.
        QTest::newRow("lower-case digits count as 0") << QByteArray(":0103020006f4\r\n") << 0 << false << QByteArray() << -1;
        // The byte count says 4, but only two data bytes follow.
        QTest::newRow("byte count disagrees") << QByteArray(":0103040006F2\r\n") << 0 << false << QByteArray() << -1;
        QTest::newRow("no byte pair") << QByteArray(":\r\n") << 0 << false << QByteArray() << -1;
        // An exception reply passes the checks but has no value bytes, so replyValue yields
        // nothing.
        QTest::newRow("exception reply: no value bytes") << QByteArray(":0183027A\r\n") << 0 << true << QByteArray() << -1;
        QTest::newRow("RTU read of 6") << QByteArray::fromHex("01030200063846") << 1 << true << QByteArray::fromHex("0006") << 6;
        QTest::newRow("RTU bad CRC") << QByteArray::fromHex("01030200063847") << 1 << false << QByteArray() << -1;
        QTest::newRow("RTU too short") << QByteArray::fromHex("0103") << 1 << false << QByteArray() << -1;
    }
    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, protocol);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, valueBytes);
        QFETCH(int, value);
        const std::optional<QByteArray> bytes = Ymodem::parseModbusReply(reply, protocol);
        QCOMPARE(bytes.has_value(), accepted);
        if (accepted)
            QCOMPARE(*bytes, valueBytes);
        const std::optional<quint16> v = Ymodem::replyValue(reply, protocol);
        QCOMPARE(v.has_value(), value >= 0);
        if (v)
            QCOMPARE(int(*v), value);
    }

    // CRC-16/XMODEM against Python's binascii.crc_hqx (initial value 0).
    void crcAgainstPython()
    {
        QList<QByteArray> inputs{QByteArray(), QByteArray("123456789"), QByteArray(128, '\0'),
                                 QByteArray(1024, char(0x1A))};
        // A fixed seed keeps the random inputs the same on every run.
        QRandomGenerator random(27);
        for (int size : {1, 133, 1024, 4000}) {
            QByteArray bytes(size, '\0');
            for (char& c : bytes)
                c = char(random.bounded(256));
            inputs << bytes;
        }
        QByteArray script = "import binascii, sys\n"
                            "for line in sys.stdin.read().split():\n"
                            "    print(binascii.crc_hqx(bytes.fromhex(line[1:]), 0))\n";
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
        QVERIFY(python.waitForStarted());
        for (const QByteArray& input : inputs)
            python.write("x" + input.toHex() + "\n");
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(10000));
        const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), inputs.size());
        for (int i = 0; i < inputs.size(); ++i)
            QCOMPARE(int(YmodemSender::crc16(inputs.at(i))), lines.at(i).toInt());
        // 0x31C3 is the standard CRC-16/XMODEM check value for "123456789".
        QCOMPARE(YmodemSender::crc16(QByteArray("123456789")), quint16(0x31C3));
    }

    void headerPayload()
    {
        const QByteArray header = YmodemSender::headerPayload(QStringLiteral("fw_rec.bin"), 1100);
        QCOMPARE(header.size(), 128);
        // Layout: the name, a NUL, the decimal size, a NUL, then zero fill to 128 bytes.
        QCOMPARE(header.left(16), QByteArray("fw_rec.bin\0" "1100\0", 16));
        QCOMPARE(header.mid(16), QByteArray(112, '\0'));

        // Name and size above 126 bytes: only the first 128 payload bytes.
        const QString longName(130, QLatin1Char('n'));
        const QByteArray cut = YmodemSender::headerPayload(longName, 5);
        QCOMPARE(cut, QByteArray(128, 'n'));

        // The name ends at its first NUL.
        QCOMPARE(YmodemSender::headerPayload(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), 7).left(4),
                 QByteArray("a\0" "7\0", 4));

        const QByteArray frame = YmodemSender::blockFrame(0, header);
        QCOMPARE(frame.size(), 133);
        // SOH, block number 0, then its one's complement 0xFF; the CRC follows the payload, high
        // byte first.
        QCOMPARE(frame.left(3), QByteArray::fromHex("0100FF"));
        const quint16 crc = YmodemSender::crc16(header);
        QCOMPARE(quint8(frame.at(131)), quint8(crc >> 8));
        QCOMPARE(quint8(frame.at(132)), quint8(crc & 0xFF));
    }

    void blockLayouts_data()
    {
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<int>("packetSize");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("lastBlockSize");
        QTest::addColumn<int>("lastFill");
        QTest::newRow("1 byte") << 1 << 1024 << 1 << 128 << 127;
        QTest::newRow("127 bytes") << 127 << 1024 << 1 << 128 << 1;
        // The last block is 128 bytes only when under 128 bytes remain. At exactly 128 remaining,
        // a 1024-byte block is used and 896 bytes of 0x1A fill it.
        QTest::newRow("128 bytes") << 128 << 1024 << 1 << 1024 << 896;
        QTest::newRow("1024 bytes") << 1024 << 1024 << 1 << 1024 << 0;
        QTest::newRow("2 x 1024") << 2048 << 1024 << 2 << 1024 << 0;
        // 3 × 1024 + 100: three full blocks, then 100 bytes in a 128-byte block padded with 28
        // bytes. With +500, the last block is 1024 bytes with 524 bytes of fill.
        QTest::newRow("k x 1024 + 100") << 3 * 1024 + 100 << 1024 << 4 << 128 << 28;
        QTest::newRow("k x 1024 + 500") << 3 * 1024 + 500 << 1024 << 4 << 1024 << 524;
        // 300 bytes in 128-byte packets: three blocks totalling 384 bytes, so 84 bytes of fill.
        QTest::newRow("packet 128") << 300 << 128 << 3 << 128 << 84;
        QTest::newRow("packet 128 exact") << 256 << 128 << 2 << 128 << 0;
    }
    void blockLayouts()
    {
        QFETCH(int, imageSize);
        QFETCH(int, packetSize);
        QFETCH(int, blocks);
        QFETCH(int, lastBlockSize);
        QFETCH(int, lastFill);
        QByteArray image(imageSize, '\0');
        for (int i = 0; i < imageSize; ++i)
            image[i] = char(i * 7 + 1);
        QCOMPARE(YmodemSender::blockCount(imageSize, packetSize), blocks);
        QByteArray joined;
        for (int i = 1; i <= blocks; ++i) {
            const QByteArray payload = YmodemSender::blockPayload(image, i, packetSize);
            if (i < blocks)
                QCOMPARE(payload.size(), packetSize);
            else
                QCOMPARE(payload.size(), lastBlockSize);
            joined += payload;
        }
        QCOMPARE(joined.left(imageSize), image);
        QCOMPARE(joined.mid(imageSize), QByteArray(lastFill, char(0x1A)));

        const QByteArray last = YmodemSender::blockFrame(quint8(blocks), YmodemSender::blockPayload(image, blocks, packetSize));
        QCOMPARE(last.size(), lastBlockSize + 5);
        // 1024-byte blocks start with STX (0x02), 128-byte blocks with SOH (0x01).
        QCOMPARE(last.at(0), lastBlockSize == 1024 ? char(0x02) : char(0x01));
    }

    void blockNumbers_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("1") << 1 << QByteArray::fromHex("0201FE");
        // Block 255 is FF with complement 00; block 256 wraps to 00 FF and block 257 repeats block
        // 1's head.
        QTest::newRow("255") << 255 << QByteArray::fromHex("02FF00");
        QTest::newRow("256") << 256 << QByteArray::fromHex("0200FF");
        QTest::newRow("257") << 257 << QByteArray::fromHex("0201FE");
    }
    void blockNumbers()
    {
        QFETCH(int, block);
        QFETCH(QByteArray, head);
        QCOMPARE(YmodemSender::blockFrame(quint8(block % 256), QByteArray(1024, 'x')).left(3), head);
    }

    void imageLoad()
    {
        File holder;
        const QString good = m_dir.filePath(QStringLiteral("dir/fw_inv.bin"));
        QVERIFY(writeWholeFile(good, QByteArray("INV") + QByteArray(2000, 'i')));
        QVERIFY(holder.load(good));
        QCOMPARE(holder.imagePath(), good);
        QCOMPARE(holder.imageName(), QStringLiteral("fw_inv.bin"));
        // The type is the image's first three bytes.
        QCOMPARE(holder.imageType(), QStringLiteral("INV"));
        QCOMPARE(holder.imageSize(), 2003);
        QCOMPARE(holder.snapshot().bytes, readWholeFile(good));
        // After loading, the holder keeps the bytes but no open file.
        QVERIFY(!holder.isOpen());

        // A run's copy stays as it was when the holder loads again.
        const FirmwareImage copy = holder.snapshot();

        const QString shortFile = m_dir.filePath(QStringLiteral("ab.bin"));
        QVERIFY(writeWholeFile(shortFile, QByteArray("\xe9Z", 2)));
        QVERIFY(holder.load(shortFile));
        // A two-byte file gives a two-character type, each byte read as Latin-1.
        QCOMPARE(holder.imageType(), QString(QChar(0xE9)) + QLatin1Char('Z'));
        QCOMPARE(copy.bytes.size(), 2003);
        QCOMPARE(copy.type, QStringLiteral("INV"));
    }

    void imageLoadFailures_data()
    {
        QTest::addColumn<QString>("name");
        // −2 makes a folder in place of a file.
        QTest::addColumn<qint64>("size"); // -1: no file
        QTest::newRow("missing") << "missing.bin" << qint64(-1);
        QTest::newRow("empty") << "empty.bin" << qint64(0);
        QTest::newRow("above 16 MiB") << "huge.bin" << File::kMaxImageSize + 1;
        QTest::newRow("a folder") << "folder" << qint64(-2);
        QTest::newRow("no path") << "" << qint64(-1);
    }
    void imageLoadFailures()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        const QString path = name.isEmpty() ? QString() : m_dir.filePath(name);
        // Zero or positive sizes create a file of exactly that size; negative values create no
        // file.
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.resize(size));
        } else if (size == -2) {
            QVERIFY(QDir().mkpath(path));
        }
        File holder;
        const QString good = m_dir.filePath(QStringLiteral("good.bin"));
        QVERIFY(writeWholeFile(good, "REC1234"));
        // A good image is loaded first, so the test can check that a failed load clears it.
        QVERIFY(holder.load(good));
        QVERIFY(!holder.load(path));
        // The holder released the image it had.
        QCOMPARE(holder.imageSize(), 0);
        QVERIFY(holder.imageBytes().isEmpty());
        QVERIFY(holder.imageName().isEmpty());
        QVERIFY(holder.imageType().isEmpty());
        QVERIFY(holder.imagePath().isEmpty());
    }

    void sixteenMiBLoads()
    {
        const QString path = m_dir.filePath(QStringLiteral("max.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write("REC") == 3);
            // A file of exactly the limit must load: the limit is inclusive, and only one byte
            // more is refused.
            QVERIFY(file.resize(File::kMaxImageSize));
        }
        File holder;
        QVERIFY(holder.load(path));
        QCOMPARE(qint64(holder.imageSize()), File::kMaxImageSize);
        // Removes the large file so it does not linger in the temporary dir.
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestYmodemFrames)
#include "tst_ymodemframes.moc"
