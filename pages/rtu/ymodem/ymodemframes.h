#pragma once

// The frames of a YMODEM (CRC-16) transfer: control bytes, block sizes,
// the limits of our receiver, and the reading of a received block.

#include <QByteArray>
#include <QString>

namespace Ymodem {

constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char CRC_REQUEST = 'C';
constexpr char FILL = 0x1A;

constexpr int SmallBlockSize = 128;
constexpr int LargeBlockSize = 1024;
constexpr int SmallFrameSize = 3 + SmallBlockSize + 2;
constexpr int LargeFrameSize = 3 + LargeBlockSize + 2;

// Wait for the next block to begin after our last answer.
constexpr int BlockTimeoutMs = 10000;
// Quiet time before a bad block is answered or a part of a frame is taken
// as it is.
constexpr int QuietTimeoutMs = 1000;
// Tries for one block: the download fails at the one after the last.
constexpr int MaxRetries = 10;
// A block under way when its wait ends is given the time its length takes
// at LineBaud (10 bits a byte): 139 ms for a 128-byte block, 1072 ms for a
// 1K block.
constexpr int LineBaud = 9600;
// Largest file taken, far above any event log of the device.
constexpr qint64 MaxFileSize = 1024 * 1024;

// What block 0 announces.
struct Header
{
    QString name;
    qint64 size = -1; // -1: no plain decimal size given
};

// Name and size from the 128 data bytes of a header block.
Header parseHeader(const QByteArray &data);

// True for block 0 with 128 zero data bytes, the end of a batch.
bool isBatchEnd(const QByteArray &frame);

// Frame length for a start byte (SOH or STX), 0 for anything else.
int frameSize(char start);

// True when a whole SOH/STX frame has a matching number/complement pair
// and a correct CRC over its data bytes.
bool isValidFrame(const QByteArray &frame);

// CRC-16/XMODEM (poly 0x1021, init 0, no reflection, no final xor).
quint16 crc16(const char *data, int size);

} // namespace Ymodem
