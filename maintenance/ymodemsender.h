#pragma once

#include "maintenance/firmwareimage.h"
#include "maintenance/updateport.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The sending side of YMODEM as the firmware updater speaks it, over an
// UpdatePort, in the caller's thread:
//
// 1. waits up to handshakeMs for the receiver's "C";
// 2. sends the header block (block 0, 128 bytes: the file name, NUL, the
//    size in decimal, NUL, NUL fill), pauses, and wants an ACK and a second
//    "C", each within answerMs;
// 3. sends the image in blocks of the packet size (1024: a last part below
//    128 bytes goes in a 128-byte SOH block, any other in a 1024-byte STX
//    block; 128: SOH blocks only), numbered from 1 modulo 256, filled with
//    0x1A, each wanting an ACK within answerMs; the progress (0-100) is
//    reported before each block;
// 4. sends one EOT and wants an ACK; for an inverter image ("INV") ten more
//    EOT follow without waiting. No closing empty header block is sent.
//
// Every write that answers a "C" or an ACK waits answerSettleMs first (a
// receiver may drop its input just after answering); the sending thread
// asks for fine timers, so that the pause is not stretched by a coarse
// timer slack.
//
// There are no retries: a missing answer, a NAK or any other byte fails the
// send, and so does a block or control byte not written within writeMs.
// The stop flag (canRun) is looked at after the second "C" and after each
// acknowledged block; a stop fails the send, and whenever the flag is
// cleared at the end five CAN bytes follow (so a stop before the first
// block sends no EOT).
//
// Every step leaves a log line (text and a number); the CRC is
// CRC-16/XMODEM over the payload, high byte first.
class YmodemSender
{
public:
    static constexpr char kSoh = 0x01;
    static constexpr char kStx = 0x02;
    static constexpr char kEot = 0x04;
    static constexpr char kAck = 0x06;
    static constexpr char kNak = 0x15;
    static constexpr char kCan = 0x18;
    static constexpr char kCrcRequest = 0x43; // "C"
    static constexpr char kFill = 0x1A;

    struct Hooks {
        std::function<void(const QString& text, qint64 number)> log;
        std::function<void(int percent)> progress;
        std::function<bool()> canRun;
        // A block (the header block included) was written; returns the count so far.
        std::function<int()> frameSent;
    };

    YmodemSender(UpdatePort& port, const UpdateTiming& timing, Hooks hooks);

    // The whole send; true when the receiver acknowledged the EOT and no
    // stop came.
    bool send(const FirmwareImage& image, int packetSize, int pauseMs);

    int acknowledgedBlocks() const { return m_acks; }

    // CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no
    // final XOR.
    static quint16 crc16(const char* data, int size);
    static quint16 crc16(const QByteArray& data) { return crc16(data.constData(), data.size()); }
    static int blockCount(int imageSize, int packetSize);
    // The 128-byte payload of the header block.
    static QByteArray headerPayload(const QString& name, qint64 size);
    // Block i (from 1) of the image, filled to its block size.
    static QByteArray blockPayload(const QByteArray& image, int index, int packetSize);
    // A whole block: SOH (128 bytes) or STX (1024), number, its complement,
    // payload, CRC high and low byte.
    static QByteArray blockFrame(quint8 number, const QByteArray& payload);

private:
    bool transfer(const FirmwareImage& image, int packetSize, int pauseMs);
    bool sendFrame(const QByteArray& frame);
    bool sendControl(const QByteArray& bytes);
    bool waitForByte(char expected, int timeoutMs);
    bool waitForByteUntil(char expected, int timeoutMs);
    void log(const QString& text, qint64 number) const;
    void settle() const;
    bool canRun() const;

    UpdatePort& m_port;
    UpdateTiming m_timing;
    Hooks m_hooks;
    int m_acks = 0;
};
