#pragma once

#include "link/modbusprotocal.h"

// How long a request and its reply take on a serial line, and so how long
// the serial link waits for that reply. Plain functions, any thread.
//
// A character takes 11 bits on the line (start bit, 8 data bits, parity or
// a second stop bit, stop bit), and each frame has 3.5 characters of
// silence on each side. The reply counted is the longest the request may
// get: a read's data for its whole count, a write's echo, and for a code
// whose reply cannot be told beforehand a frame of 255 data bytes. An ASCII
// frame takes two characters a byte, its LRC in place of the CRC, ":" and
// CR LF.
namespace SerialWireTime {

// The bits a character takes on the line.
inline constexpr int kBitsPerChar = 11;
// How much longer than the wire time a reply is awaited: half as long again.
inline constexpr double kReplyMargin = 1.5;

// The line speed a request's baud rate sets on its port: 1200, 2400, 4800,
// 9600, 19200, 38400, 57600 and 115200 as they are, anything else 9600.
int lineBaudRate(int requested);

// Characters of the request's frame, and of its longest reply, framed as
// the request is (protocol id 0 ASCII, any other RTU).
int requestChars(const ModbusProtocal::ModbTaskStruct& request);
int longestReplyChars(const ModbusProtocal::ModbTaskStruct& request);

// Milliseconds the request and its longest reply take on the line at the
// request's line speed, silences included; `requestChars` when its frame
// is at hand, else the frame is built to count them.
double wireTimeMs(const ModbusProtocal::ModbTaskStruct& request, int requestChars = -1);

// How long the link waits for the reply to the request: the wire time
// with its margin, rounded up, and never less than floorMs.
int replyTimeMs(const ModbusProtocal::ModbTaskStruct& request, int floorMs, int requestChars = -1);

} // namespace SerialWireTime
