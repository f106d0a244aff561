/*
 * Speaks the sending side of YMODEM as one fixed sequence in transfer; send wraps it and adds a
 * cancel when the stop flag is cleared. Static helpers build the pieces: blockCount sizes the
 * loop, headerPayload and blockPayload fill payloads, and blockFrame adds the number, its
 * complement and a CRC from crc16's compile-time table. All I/O goes through the borrowed
 * UpdatePort. Every write first drops unread input, and each answer is a single byte taken with a
 * time-out. Logging, progress, the stop flag and the frame count come through optional Hooks
 * callbacks.
 */
#include "maintenance/ymodemsender.h"

#include "app/finetimers.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <array>

namespace {

constexpr int kHeaderSize = 128;
constexpr int kLongSize = 1024;
constexpr int kCancelCount = 5;
constexpr int kExtraEotCount = 10; // after an inverter image

// CRC-16/XMODEM, one byte at a time through a table built at compile time.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Each entry is the CRC register after shifting one byte value, high bit first, through
        // eight steps of the 0x1021 polynomial.
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        table[i] = static_cast<quint16>(crc);
    }
    return table;
}
constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();
// The build fails if the generated table ever stops matching these entries.
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[255] == 0x1EF0, "CRC-16/XMODEM table");

} // namespace

YmodemSender::YmodemSender(UpdatePort& port, const UpdateTiming& timing, Hooks hooks)
    : m_port(port), m_timing(timing), m_hooks(std::move(hooks))
{
}

quint16 YmodemSender::crc16(const char* data, int size)
{
    quint16 crc = 0;
    for (int i = 0; i < size; ++i)
        crc = static_cast<quint16>((crc << 8) ^ kCrcTable[((crc >> 8) ^ static_cast<quint8>(data[i])) & 0xFF]);
    return crc;
}

int YmodemSender::blockCount(int imageSize, int packetSize)
{
    // Rounds up, for example 2500 bytes in 1024-byte packets gives (2500 + 1023) / 1024 = 3; an
    // empty image gives 0, so only the header and EOT are sent.
    if (imageSize <= 0 || packetSize <= 0)
        return 0;
    return (imageSize + packetSize - 1) / packetSize;
}

QByteArray YmodemSender::headerPayload(const QString& name, qint64 size)
{
    QByteArray payload = name.toLatin1();
    // The name is cut at its first NUL so the size field always follows the first terminator.
    const int nul = payload.indexOf('\0');
    if (nul >= 0)
        payload.truncate(nul);
    payload.append('\0');
    payload.append(QByteArray::number(size));
    payload.append('\0');
    // Truncating and then filling with NUL keeps the payload at exactly 128 bytes whatever the
    // name length.
    if (payload.size() > kHeaderSize)
        payload.truncate(kHeaderSize);
    payload.append(QByteArray(kHeaderSize - payload.size(), '\0'));
    return payload;
}

QByteArray YmodemSender::blockPayload(const QByteArray& image, int index, int packetSize)
{
    const QByteArray part = image.mid((index - 1) * packetSize, packetSize);
    // With 1024-byte packets and a 2100-byte image, block 3 holds 52 bytes, below 128, so it
    // becomes a 128-byte block with 76 fill bytes; a 200-byte last part would be filled to 1024.
    const int blockSize = (packetSize == kLongSize && part.size() >= kHeaderSize) ? kLongSize : kHeaderSize;
    return part + QByteArray(qMax(0, blockSize - part.size()), kFill);
}

QByteArray YmodemSender::blockFrame(quint8 number, const QByteArray& payload)
{
    const quint16 crc = crc16(payload);
    QByteArray frame;
    frame.reserve(payload.size() + 5);
    // The block type follows the payload length, so blockPayload's size choice decides between SOH
    // and STX.
    frame.append(payload.size() == kLongSize ? kStx : kSoh);
    frame.append(static_cast<char>(number));
    // The complement lets the receiver check the number, for example block 3 carries 252.
    frame.append(static_cast<char>(255 - number));
    frame.append(payload);
    frame.append(static_cast<char>(crc >> 8));
    frame.append(static_cast<char>(crc & 0xFF));
    return frame;
}

void YmodemSender::log(const QString& text, qint64 number) const
{
    if (m_hooks.log)
        m_hooks.log(text, number);
}

void YmodemSender::settle() const
{
    // A zero or negative setting disables the pause.
    if (m_timing.answerSettleMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_timing.answerSettleMs));
}

bool YmodemSender::canRun() const
{
    // Without a hook the send is never stopped.
    return !m_hooks.canRun || m_hooks.canRun();
}

bool YmodemSender::sendFrame(const QByteArray& frame)
{
    // Stale input is dropped so a byte left from earlier is not taken as this block's answer.
    m_port.discardInput();
    if (!m_port.write(frame, m_timing.writeMs))
        return false;
    const int count = m_hooks.frameSent ? m_hooks.frameSent() : 0;
    log(QStringLiteral("Number of upgrade data frames sent: "), count);
    return true;
}

bool YmodemSender::sendControl(const QByteArray& bytes)
{
    m_port.discardInput();
    return m_port.write(bytes, m_timing.writeMs);
}

bool YmodemSender::waitForByte(char expected, int timeoutMs)
{
    char byte = 0;
    // Any byte other than the expected one, a NAK included, fails at once; there is no retry.
    if (!m_port.takeByte(byte, timeoutMs)) {
        qDebug().noquote() << QStringLiteral("---> ymodem: no answer within %1 ms").arg(timeoutMs);
        return false;
    }
    if (byte != expected) {
        qDebug().noquote() << QStringLiteral("---> ymodem: answer 0x%1 instead of 0x%2")
                                  .arg(quint8(byte), 2, 16, QLatin1Char('0'))
                                  .arg(quint8(expected), 2, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}

bool YmodemSender::waitForByteUntil(char expected, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    char byte = 0;
    qint64 left = timeoutMs;
    // Unlike waitForByte, other bytes are skipped until the expected one comes. The time left is
    // recomputed from the clock, so a stream of noise cannot stretch the wait beyond timeoutMs.
    while (left > 0 && m_port.takeByte(byte, int(left))) {
        if (byte == expected)
            return true;
        left = timeoutMs - clock.elapsed();
    }
    return false;
}

bool YmodemSender::send(const FirmwareImage& image, int packetSize, int pauseMs)
{
    // Fine timers keep the msleep pauses close to their settings.
    askForFineTimers();
    m_acks = 0;
    bool sent = transfer(image, packetSize, pauseMs);
    // The flag is checked after transfer whatever its result, so a stop at any point yields five
    // CAN and a failure, even after an acknowledged EOT.
    if (!canRun()) {
        settle();
        sendControl(QByteArray(kCancelCount, kCan));
        log(QStringLiteral("Fail！cause：isCanRun val: "), 0);
        sent = false;
    }
    return sent;
}

bool YmodemSender::transfer(const FirmwareImage& image, int packetSize, int pauseMs)
{
    const int blocks = blockCount(image.bytes.size(), packetSize);
    log(QStringLiteral("File downloading... "), blocks);

    // The handshake tolerates other bytes before the "C", unlike the later answers.
    if (!waitForByteUntil(kCrcRequest, m_timing.handshakeMs)) {
        log(QStringLiteral("Fail！cause：failed to send SOH frame to receive C instruction！ "), 0);
        return false;
    }
    log(QStringLiteral("The SOH frame was sent to receive the C instruction successfully.！ "), 1);
    settle();
    if (!sendFrame(blockFrame(0, headerPayload(image.name, image.bytes.size())))) {
        log(QStringLiteral("Fail！cause：failed to write the SOH frame！ "), 0);
        return false;
    }
    if (pauseMs > 0)
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    if (!waitForByte(kAck, m_timing.answerMs)) {
        log(QStringLiteral("Fail！cause：failed to send SOH frame to receive ACK instruction！ "), 0);
        return false;
    }
    log(QStringLiteral("The SOH frame was sent to receive the ACK instruction successfully！ "), 1);
    // The second "C" is the receiver's request for the first data block.
    if (!waitForByte(kCrcRequest, m_timing.answerMs)) {
        log(QStringLiteral("Fail！cause：receive device <handshake again> C command failed！ "), 0);
        return false;
    }
    log(QStringLiteral("Receive device <handshake again> C command successful！ "), 1);
    if (!canRun())
        return false;
    settle();

    for (int i = 1; i <= blocks; ++i) {
        const QByteArray payload = blockPayload(image.bytes, i, packetSize);
        if (m_hooks.progress)
            m_hooks.progress(static_cast<int>(static_cast<float>(i) / static_cast<float>(blocks) * 100.0f));
        // Numbers wrap, so block 256 goes out numbered 0.
        if (!sendFrame(blockFrame(static_cast<quint8>(i % 256), payload))) {
            log(QStringLiteral("Fail！cause：failed to write data frame！ "), i);
            return false;
        }
        if (!waitForByte(kAck, m_timing.answerMs)) {
            log(QStringLiteral("Fail！cause：failure to receive device reply ACK command！ "), m_acks);
            // The count is cleared only on a missing or wrong ACK, so acknowledgedBlocks reads 0
            // after that failure but keeps its value after others.
            m_acks = 0;
            return false;
        }
        ++m_acks;
        log(QStringLiteral("Receive device reply ACK command successfully！ "), m_acks);
        if (!canRun()) {
            log(QStringLiteral("Fail！cause：isCanRun val: "), 0);
            return false;
        }
        settle();
    }

    if (!sendControl(QByteArray(1, kEot))) {
        log(QStringLiteral("Fail！cause：failed to write end signal！ "), 0);
        return false;
    }
    if (!waitForByte(kAck, m_timing.answerMs)) {
        log(QStringLiteral("Fail！cause：receive end signal reply ACK command failed！ "), 0);
        return false;
    }
    log(QStringLiteral("End-of-reception signal reply ACK command successful！ "), 1);
    if (image.type == QLatin1String("INV")) {
        // The extra EOT bytes are not waited on, and their write results are ignored.
        for (int i = 0; i < kExtraEotCount; ++i)
            sendControl(QByteArray(1, kEot));
    }
    return true;
}
