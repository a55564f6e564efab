#pragma once

// The receive direction of the event-log download without any I/O: the
// tokens of the line and its two waits in, decisions out (answers, file
// contents, waits, progress). The ymodem object carries them out.

#include <QByteArray>

#include "pages/rtu/ymodem/ymodemframes.h"
#include "pages/rtu/ymodem/ymodemtokenizer.h"

namespace Ymodem {

enum class ReceiveState {
    WaitHeader = 0,  // polls go out; block 0 starts a file
    WaitFirst = 1,   // the device's first data block, not part of the file
    Data = 2,        // the file's blocks
    WaitEot = 3,     // the announced size is reached
    WaitEotAgain = 4 // an EOT was answered with NAK
};

enum class Failure {
    None,
    Cancelled,    // the device sent CAN CAN
    OutOfOrder,   // a block neither the next one nor the last one again
    TooManyTries, // the tries for one block ran out
    Announced,    // the header announces more than MaxFileSize
    TooLarge,     // the data go past MaxFileSize
};

// What goes back to the device.
enum class Answer {
    None,
    Ack,
    AckC,    // the header taken (or its ACK lost): ACK, then "C" for the data
    Nak,
    EotAckC, // the second EOT: the file is complete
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
    int progress = -1;      // -1: unchanged
    bool progressFirst = false; // the progress is shown before the answer goes out
    Answer answer = Answer::None;
    enum Wait { KeepWait, RestartWait, GraceWait, StopWait };
    Wait wait = KeepWait;   // the block deadline
    int graceMs = 0;
    bool cutFrame = false;  // for the feed: the frame under way is taken as cut short now
    bool end = false;       // the file is complete: close and deliver it
    Failure failure = Failure::None;
    bool sendCancel = false; // with a failure: tell the device with CAN CAN
    qint64 announced = 0;    // Failure::Announced: the size the header gave

    // The transfer is over: ended or given up.
    bool over() const { return end || failure != Failure::None; }
};

class ReceiveCore
{
public:
    Actions step(const Input &input);
    void reset();

    // The quiet wait once a look at the line is done: it runs while part of
    // something waits unread or a bad block is being dropped, counted from
    // the last arrival (RestartWait, KeepWait or StopWait). A Quiet input
    // tells the core that it ran out.
    Actions::Wait quietWait(bool arrival, bool bytesWaiting);

    ReceiveState state() const { return current; }
    // The number a state is known by (0 to 4).
    int stateNumber() const { return int(current); }
    // Bytes are being dropped until the line is quiet, then NAK.
    bool isDropping() const { return dropping; }
    // Data bytes taken since the header, 0 again once the size is reached.
    qint64 bytesStored() const { return size >= 0 && stored >= size ? 0 : stored; }
    qint64 announcedSize() const { return size; }
    int tries() const { return tryCount; }

private:
    Actions onToken(const Input &input, bool copyExpected);
    Actions onFrame(const Input &input);
    Actions onHeaderState(const QByteArray &frame);
    Actions onDataFrame(const QByteArray &frame, bool followed);
    Actions onBadFrame();
    Actions onEot();
    Actions onNoise();
    Actions onQuiet();
    Actions onDeadline(int underWay);
    Actions answered(Answer answer, int progress = -1);
    Actions oneTry(Actions ok);
    Actions fail(Failure failure, bool sendCancel);
    bool noEnd(bool block);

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
    bool quietRunning = false;
    // Bytes were behind the last block taken when it came: a copy of it
    // there was sent before our answer, unasked.
    bool copyMayFollow = false;
};

} // namespace Ymodem
