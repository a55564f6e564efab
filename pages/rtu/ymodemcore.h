#pragma once

// The receive direction of the event-log download without any I/O: a
// tokenizer that cuts the received bytes into frames, ends, cancels and
// noise, and a core that turns those (and the two time-outs) into answers
// and file contents. The ymodem object feeds both and carries out what
// they decide.

#include <QByteArray>
#include <QString>

#include <functional>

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

// Tries for one block: the download fails at the one after the last.
constexpr int MaxRetries = 10;
// A block under way when its wait ends is given the time its length takes
// at LineBaud (10 bits a byte), at most MaxGraceMs.
constexpr int LineBaud = 9600;
constexpr int MaxGraceMs = 2000;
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

// ---------------------------------------------------------------------------
// Tokenizer

struct Token
{
    enum Kind {
        Frame,    // a whole frame whose number, complement and CRC agree
        BadFrame, // a whole frame whose CRC (or data) is damaged
        Eot,      // a 0x04 that is not inside noise
        Cancel,   // CAN CAN
        Noise,    // bytes that start none of the above
        Cut,      // the beginning of a frame that did not go on
    };
    Kind kind = Noise;
    int length = 0;        // bytes taken from the front
    bool followed = false; // more bytes wait behind it
};

// The token at the front of bytes (from offset on). False when they hold
// only the beginning of something (a frame, a CAN) that later bytes may
// complete; with lineQuiet no more are coming and that is taken as well.
bool nextToken(const QByteArray &bytes, int offset, bool lineQuiet, Token *token);

// Length of the frame that bytes (from offset on) begin but do not yet
// hold whole, 0 when they begin none.
int frameUnderWay(const QByteArray &bytes, int offset);

// ---------------------------------------------------------------------------
// Receive core

enum class ReceiveState {
    WaitHeader = 0,  // polls go out; block 0 starts a file
    WaitFirst = 1,   // the device's first data block, not part of the file
    Data = 2,        // the file's blocks
    WaitEot = 3,     // the announced size is reached
    WaitEotAgain = 4 // an EOT was answered with NAK
};

enum class Failure {
    None,
    Cancelled,  // the device sent CAN CAN
    OutOfOrder, // a block neither the next one nor the last one again
    TimedOut,   // the tries for one block ran out
    Announced,  // the header announces more than MaxFileSize
    TooLarge,   // the data go past MaxFileSize
};

// One thing that happened on the line.
struct Input
{
    enum Kind {
        Bytes,    // a token; frame holds its bytes when it is a Frame
        Quiet,    // the line was quiet for the quiet time
        Deadline, // no block began in time after our last answer
    };
    Kind kind = Bytes;
    Token token;
    QByteArray frame;
    int underWay = 0; // Deadline: length of a frame under way, 0 for none
};

// What the adapter does for one input, in this order.
struct Actions
{
    bool openFile = false;  // header taken: create the file for header
    Header header;
    QByteArray store;       // append to the file
    QByteArray answer;      // write to the line
    int progress = -1;      // -1: unchanged
    enum Wait { KeepWait, RestartWait, GraceWait, StopWait };
    Wait wait = KeepWait;   // the block deadline
    int graceMs = 0;
    bool cutFrame = false;  // take the frame under way as cut short now
    bool end = false;       // the file is complete: close and deliver it
    Failure failure = Failure::None;
    bool sendCancel = false; // with a failure: tell the device with CAN CAN
    qint64 announced = 0;    // Failure::Announced: the size the header gave
};

class ReceiveCore
{
public:
    Actions step(const Input &input);
    void reset();

    ReceiveState state() const { return current; }
    // The number a state is known by (0 to 4).
    int stateNumber() const { return int(current); }
    // Bytes are being dropped until the line is quiet, then NAK.
    bool purging() const { return dropping; }
    // Data bytes taken since the header, 0 again once the size is reached.
    qint64 bytesStored() const { return size >= 0 && stored >= size ? 0 : stored; }
    qint64 announcedSize() const { return size; }
    int tries() const { return tryCount; }

private:
    Actions onFrame(const Input &input);
    Actions onHeaderState(const QByteArray &frame);
    Actions onDataFrame(const QByteArray &frame, bool followed);
    Actions onBadFrame();
    Actions onEot();
    Actions onNoise();
    Actions onQuiet();
    Actions onDeadline(int underWay);
    Actions answered(char answer, int progress = -1);
    Actions oneTry(Actions ok);
    Actions fail(Failure failure, bool sendCancel);
    ReceiveState afterNoEnd() const;

    ReceiveState current = ReceiveState::WaitHeader;
    QByteArray headerFrame;
    QByteArray lastFrame; // the last block taken
    qint64 size = -1;   // announced size, -1 for none
    qint64 stored = 0;  // data bytes taken (a whole block each)
    qint64 kept = 0;    // data bytes written to the file
    int lastNumber = 0; // number of the last block taken
    int tryCount = 0;
    bool dropping = false;
    bool graceGiven = false;
    // Bytes were behind the last block taken when it came: a copy of it
    // there was sent before our answer, unasked.
    bool copyMayFollow = false;
};

// Carries out one decision of the core; false once the transfer is over
// (ended, given up or reset), after which the buffer is not touched again.
using Carry = std::function<bool(const Actions &)>;

// Every whole token at the front of buffer to the core, in order, each
// decision to carry; what is taken leaves the buffer, the beginning of
// something stays (with lineQuiet that is taken too). False once carry is.
bool takeBytes(ReceiveCore &core, QByteArray &buffer, bool lineQuiet, const Carry &carry);
// The line was quiet for the quiet time.
bool takeQuiet(ReceiveCore &core, QByteArray &buffer, const Carry &carry);
// The block deadline passed.
bool takeDeadline(ReceiveCore &core, QByteArray &buffer, const Carry &carry);

} // namespace Ymodem
