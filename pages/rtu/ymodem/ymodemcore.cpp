// The receive core: each token or wait of the line in, one decision out.

#include "pages/rtu/ymodem/ymodemcore.h"

namespace Ymodem {

void ReceiveCore::reset()
{
    *this = ReceiveCore();
}

Actions ReceiveCore::step(const Input &input)
{
    // Only the token right behind the last block taken may be its unasked copy.
    const bool copyExpected = copyMayFollow;
    copyMayFollow = false;

    Actions out;
    switch (input.kind) {
    case Input::Quiet:
        out = onQuiet();
        break;
    case Input::Deadline:
        out = onDeadline(input.underWay);
        break;
    case Input::Bytes:
        out = onToken(input, copyExpected);
        break;
    }
    if (out.wait == Actions::RestartWait)
        graceGiven = false;
    return out;
}

Actions::Wait ReceiveCore::quietWait(bool arrival, bool bytesWaiting)
{
    if (!dropping && !bytesWaiting) {
        quietRunning = false;
        return Actions::StopWait;
    }
    if (quietRunning && !arrival)
        return Actions::KeepWait;
    quietRunning = true;
    return Actions::RestartWait;
}

Actions ReceiveCore::onToken(const Input &input, bool copyExpected)
{
    const Token::Kind kind = input.token.kind;
    if (kind == Token::Cancel)
        return fail(Failure::Cancelled, false);
    if (dropping)
        return Actions(); // all but a cancel goes until the line is quiet
    if (kind == Token::Frame) {
        if (copyExpected && input.frame == lastFrame)
            return Actions(); // sent twice back to back, unasked: one answer for both
        return onFrame(input);
    }
    if (kind == Token::Eot)
        return onEot();
    if (kind == Token::Noise)
        return onNoise();
    return onBadFrame(); // damaged, or cut short
}

Actions ReceiveCore::onFrame(const Input &input)
{
    const QByteArray &frame = input.frame;
    switch (current) {
    case ReceiveState::WaitHeader:
        return onHeaderState(frame);

    case ReceiveState::WaitFirst:
        if (frame == headerFrame) // our answer to the header was lost
            return oneTry(answered(Answer::AckC));
        if (quint8(frame.at(1)) != 1)
            return fail(Failure::OutOfOrder, true);
        lastFrame = frame;
        copyMayFollow = input.token.followed;
        lastNumber = 1;
        tryCount = 0;
        current = size == 0 ? ReceiveState::WaitEot : ReceiveState::Data;
        return answered(Answer::Ack, 35);

    case ReceiveState::Data:
    case ReceiveState::WaitEot:
    case ReceiveState::WaitEotAgain:
        return onDataFrame(frame, input.token.followed);
    }
    return Actions();
}

Actions ReceiveCore::onHeaderState(const QByteArray &frame)
{
    if (frame.at(0) != SOH || frame.at(1) != 0)
        return Actions(); // not a header; the next poll asks again
    if (isBatchEnd(frame)) {
        // The end of a batch (a left-over of the last one): acknowledged,
        // and the polls go on.
        Actions out;
        out.answer = Answer::Ack;
        return out;
    }
    const Header header = parseHeader(frame.mid(3, SmallBlockSize));
    if (header.size > MaxFileSize) {
        Actions out = fail(Failure::Announced, true);
        out.announced = header.size;
        return out;
    }
    headerFrame = frame;
    size = header.size;
    stored = 0;
    kept = 0;
    lastNumber = 0;
    tryCount = 0;
    current = ReceiveState::WaitFirst;
    Actions out = answered(Answer::AckC, 5);
    out.progressFirst = true;
    out.openFile = true;
    out.header = header;
    return out;
}

Actions ReceiveCore::onDataFrame(const QByteArray &frame, bool followed)
{
    const int number = quint8(frame.at(1));
    const int next = (lastNumber + 1) & 0xFF;
    if (frame == headerFrame || (number != next && number != lastNumber))
        return fail(Failure::OutOfOrder, true);
    noEnd(true);

    if (number != next || current != ReceiveState::Data) {
        // A repeat of the last block, or a block past the announced size:
        // acknowledged and not kept; a try, not progress.
        lastNumber = number;
        return oneTry(answered(Answer::Ack, 75));
    }

    const int dataSize = frame.size() - 5;
    qint64 keep = dataSize;
    if (size >= 0)
        keep = qBound(qint64(0), size - stored, qint64(dataSize));
    if (kept + keep > MaxFileSize)
        return fail(Failure::TooLarge, true);

    Actions out = answered(Answer::Ack, 75);
    out.store = frame.mid(3, int(keep));
    stored += dataSize;
    kept += keep;
    lastNumber = next;
    lastFrame = frame;
    copyMayFollow = followed;
    tryCount = 0;
    if (size >= 0 && stored >= size)
        current = ReceiveState::WaitEot;
    return out;
}

// A damaged block, or one that stopped under way: a try, and the line is
// dropped until it is quiet, then answered with NAK.
Actions ReceiveCore::onBadFrame()
{
    if (current == ReceiveState::WaitHeader)
        return Actions(); // the next poll asks for the header again
    noEnd(false);
    Actions out = oneTry(Actions());
    if (out.failure == Failure::None)
        dropping = true;
    return out;
}

Actions ReceiveCore::onEot()
{
    switch (current) {
    case ReceiveState::WaitHeader:
    case ReceiveState::WaitFirst:
        return Actions(); // no data yet: nothing to end
    case ReceiveState::Data:
        if (size >= 0) {
            // Short of the announced size: a stray byte or a sender that
            // stopped early. Asked for again like a damaged block.
            return onBadFrame();
        }
        current = ReceiveState::WaitEotAgain;
        return answered(Answer::Nak, 85);
    case ReceiveState::WaitEot:
        current = ReceiveState::WaitEotAgain;
        return answered(Answer::Nak, 85);
    case ReceiveState::WaitEotAgain: {
        Actions out;
        out.answer = Answer::EotAckC;
        out.wait = Actions::StopWait;
        out.end = true;
        reset();
        return out;
    }
    }
    return Actions();
}

Actions ReceiveCore::onNoise()
{
    if (noEnd(false))
        return oneTry(Actions()); // noise where the second EOT should be
    return Actions();
}

Actions ReceiveCore::onQuiet()
{
    quietRunning = false;
    if (!dropping)
        return Actions();
    dropping = false; // its try was counted when it began
    return answered(Answer::Nak);
}

// No block begun in time after our answer, whatever else the line brought.
Actions ReceiveCore::onDeadline(int underWay)
{
    if (current == ReceiveState::WaitHeader)
        return Actions();
    if (dropping) {
        dropping = false; // counted when it began
        return answered(Answer::Nak);
    }
    if (underWay > 0) {
        Actions out;
        if (!graceGiven) {
            // A block under way gets the time its length takes on the line.
            graceGiven = true;
            out.wait = Actions::GraceWait;
            out.graceMs = (underWay * 10 * 1000 + LineBaud - 1) / LineBaud;
            return out;
        }
        // It did not complete in that time: taken as cut short.
        out.cutFrame = true;
        out.wait = Actions::RestartWait;
        return out;
    }
    return oneTry(answered(Answer::Nak));
}

Actions ReceiveCore::answered(Answer answer, int progress)
{
    Actions out;
    out.answer = answer;
    out.progress = progress;
    out.wait = Actions::RestartWait;
    return out;
}

// ok, unless this try is one too many.
Actions ReceiveCore::oneTry(Actions ok)
{
    if (++tryCount > MaxRetries)
        return fail(Failure::TooManyTries, true);
    return ok;
}

Actions ReceiveCore::fail(Failure failure, bool sendCancel)
{
    reset();
    Actions out;
    out.failure = failure;
    out.sendCancel = sendCancel;
    out.wait = Actions::StopWait;
    return out;
}

// Something other than a second 0x04 came after our NAK to the first: a
// block says that 0x04 was no end, and so does anything else when no size
// was announced. True when it was no end; the data go on where they stood.
bool ReceiveCore::noEnd(bool block)
{
    if (current != ReceiveState::WaitEotAgain || (!block && size >= 0))
        return false;
    current = size >= 0 && stored >= size ? ReceiveState::WaitEot : ReceiveState::Data;
    return true;
}

} // namespace Ymodem
