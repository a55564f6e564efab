#include "pages/rtu/ymodemcore.h"

#include <limits>

namespace Ymodem {

// ---------------------------------------------------------------------------
// Frames

Header parseHeader(const QByteArray &data)
{
    Header header;
    const int nameEnd = data.indexOf('\0');
    header.name = QString::fromLatin1(nameEnd < 0 ? data : data.left(nameEnd));
    if (nameEnd < 0)
        return header;

    int sizeEnd = data.indexOf('\0', nameEnd + 1);
    if (sizeEnd < 0)
        sizeEnd = data.size();
    QByteArray sizeText = data.mid(nameEnd + 1, sizeEnd - nameEnd - 1);
    // Senders may follow the size with further blank-separated fields.
    const int blank = sizeText.indexOf(' ');
    if (blank >= 0)
        sizeText.truncate(blank);

    bool digitsOnly = !sizeText.isEmpty();
    for (const char c : qAsConst(sizeText)) {
        if (c < '0' || c > '9')
            digitsOnly = false;
    }
    if (digitsOnly) {
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok);
        // Too many digits for qint64: more than any file we take.
        header.size = ok ? size : std::numeric_limits<qint64>::max();
    }
    return header;
}

bool isBatchEnd(const QByteArray &frame)
{
    return frame.size() == SmallFrameSize && frame.at(0) == SOH && frame.at(1) == 0
           && frame.mid(3, SmallBlockSize).count('\0') == SmallBlockSize;
}

int frameSize(char start)
{
    if (start == SOH)
        return SmallFrameSize;
    if (start == STX)
        return LargeFrameSize;
    return 0;
}

quint16 crc16(const char *data, int size)
{
    quint16 crc = 0;
    for (int i = 0; i < size; ++i) {
        crc ^= quint16(quint8(data[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

bool isValidFrame(const QByteArray &frame)
{
    if (frame.isEmpty())
        return false;
    const int size = frameSize(frame.at(0));
    if (size == 0 || frame.size() != size)
        return false;
    const quint8 number = quint8(frame.at(1));
    const quint8 complement = quint8(frame.at(2));
    if (quint8(number ^ complement) != 0xFF)
        return false;
    const quint16 crc = quint16((quint8(frame.at(size - 2)) << 8) | quint8(frame.at(size - 1)));
    return crc16(frame.constData() + 3, size - 5) == crc;
}

// ---------------------------------------------------------------------------
// Tokenizer

namespace {

// A SOH or STX at i that may begin a frame: its number and complement agree
// as far as they have come.
bool mayStartFrame(const char *p, int i, int n)
{
    if (p[i] != SOH && p[i] != STX)
        return false;
    if (i + 2 >= n)
        return true;
    return quint8(p[i + 1] ^ p[i + 2]) == 0xFF;
}

bool canPairAt(const char *p, int i, int n)
{
    return i + 1 < n && p[i] == CAN && p[i + 1] == CAN;
}

} // namespace

bool nextToken(const QByteArray &bytes, int offset, bool lineQuiet, Token *token)
{
    const int n = bytes.size();
    const char *p = bytes.constData();
    const int i = offset;
    if (i >= n)
        return false;

    auto take = [&](Token::Kind kind, int length) {
        token->kind = kind;
        token->length = length;
        token->followed = i + length < n;
        return true;
    };

    const char first = p[i];
    if (first == EOT)
        return take(Token::Eot, 1);
    if (canPairAt(p, i, n))
        return take(Token::Cancel, 2);
    if (first == CAN && i + 1 == n)
        return lineQuiet ? take(Token::Noise, 1) : false;

    if (mayStartFrame(p, i, n)) {
        const int size = frameSize(first);
        if (n - i >= size) {
            if (isValidFrame(bytes.mid(i, size)))
                return take(Token::Frame, size);
            // A block the device broke off with CAN CAN, right at its end.
            const int last = i + size - 1;
            if (p[last] == CAN && p[last - 1] == CAN)
                return take(Token::Cancel, size);
            if (p[last] == CAN && last + 1 < n && p[last + 1] == CAN)
                return take(Token::Cancel, size + 1);
            if (p[last] == CAN && last + 1 == n && !lineQuiet)
                return false; // the second CAN may be on its way
            return take(Token::BadFrame, size);
        }
        if (!lineQuiet)
            return false;
        if (n - i >= 2 && p[n - 1] == CAN && p[n - 2] == CAN)
            return take(Token::Cancel, n - i);
        return take(Token::Cut, n - i);
    }

    // Noise runs up to the next byte that may start a frame or a cancel; a
    // 0x04 among it is part of it.
    int j = i + 1;
    for (; j < n; ++j) {
        if (mayStartFrame(p, j, n))
            break;
        if (p[j] == CAN && (j + 1 == n || p[j + 1] == CAN))
            break;
    }
    return take(Token::Noise, j - i);
}

int frameUnderWay(const QByteArray &bytes, int offset)
{
    const int n = bytes.size();
    if (offset >= n || !mayStartFrame(bytes.constData(), offset, n))
        return 0;
    const int size = frameSize(bytes.at(offset));
    return n - offset < size ? size : 0;
}

// ---------------------------------------------------------------------------
// Receive core

void ReceiveCore::reset()
{
    *this = ReceiveCore();
}

Actions ReceiveCore::step(const Input &input)
{
    // Only the token right behind the first block may be its unasked copy.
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
        if (input.token.kind == Token::Cancel) {
            out = fail(Failure::Cancelled, false);
            break;
        }
        if (dropping)
            break; // all but a cancel goes until the line is quiet
        switch (input.token.kind) {
        case Token::Frame:
            if (copyExpected && input.frame == lastFrame)
                break; // sent twice back to back, unasked: one answer for both
            out = onFrame(input);
            break;
        case Token::BadFrame:
        case Token::Cut:
            out = onBadFrame();
            break;
        case Token::Eot:
            out = onEot();
            break;
        case Token::Noise:
            out = onNoise();
            break;
        case Token::Cancel:
            break;
        }
        break;
    }
    if (out.wait == Actions::RestartWait)
        graceGiven = false;
    return out;
}

Actions ReceiveCore::onFrame(const Input &input)
{
    const QByteArray &frame = input.frame;
    switch (current) {
    case ReceiveState::WaitHeader:
        return onHeaderState(frame);

    case ReceiveState::WaitFirst: {
        if (frame == headerFrame) { // our answer to the header was lost
            Actions again = answered(ACK);
            again.answer.append(CRC_REQUEST);
            return oneTry(again);
        }
        if (quint8(frame.at(1)) != 1)
            return fail(Failure::OutOfOrder, true);
        lastFrame = frame;
        copyMayFollow = input.token.followed;
        lastNumber = 1;
        tryCount = 0;
        current = size == 0 ? ReceiveState::WaitEot : ReceiveState::Data;
        return answered(ACK, 35);
    }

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
        out.answer = QByteArray(1, ACK);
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
    Actions out = answered(ACK, 5);
    out.answer.append(CRC_REQUEST);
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
    if (current == ReceiveState::WaitEotAgain)
        current = afterNoEnd(); // a block after our NAK: that 0x04 was no end

    if (number != next || current != ReceiveState::Data) {
        // A repeat of the last block, or a block past the announced size:
        // acknowledged and not kept; a try, not progress.
        lastNumber = number;
        return oneTry(answered(ACK, 75));
    }

    const int dataSize = frame.size() - 5;
    qint64 keep = dataSize;
    if (size >= 0)
        keep = qBound(qint64(0), size - stored, qint64(dataSize));
    if (kept + keep > MaxFileSize)
        return fail(Failure::TooLarge, true);

    Actions out = answered(ACK, 75);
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
    if (current == ReceiveState::WaitEotAgain && size < 0)
        current = ReceiveState::Data;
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
        return answered(NAK, 85);
    case ReceiveState::WaitEot:
        current = ReceiveState::WaitEotAgain;
        return answered(NAK, 85);
    case ReceiveState::WaitEotAgain: {
        Actions out;
        out.answer = QByteArray(1, ACK).append(CRC_REQUEST);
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
    if (current == ReceiveState::WaitEotAgain && size < 0) {
        // Noise where the second EOT should be: the 0x04 answered was no end.
        current = ReceiveState::Data;
        return oneTry(Actions());
    }
    return Actions();
}

Actions ReceiveCore::onQuiet()
{
    if (!dropping)
        return Actions();
    dropping = false; // its try was counted when it began
    return answered(NAK);
}

// No block begun in time after our answer, whatever else the line brought.
Actions ReceiveCore::onDeadline(int underWay)
{
    if (current == ReceiveState::WaitHeader)
        return Actions();
    if (dropping) {
        dropping = false; // counted when it began
        return answered(NAK);
    }
    if (underWay > 0) {
        Actions out;
        if (!graceGiven) {
            // A block under way gets the time its length takes on the line.
            graceGiven = true;
            const qint64 ms = (qint64(underWay) * 10 * 1000 + LineBaud - 1) / LineBaud;
            out.wait = Actions::GraceWait;
            out.graceMs = int(qMin<qint64>(ms, MaxGraceMs));
            return out;
        }
        // It did not complete in that time: taken as cut short.
        out.cutFrame = true;
        out.wait = Actions::RestartWait;
        return out;
    }
    return oneTry(answered(NAK));
}

Actions ReceiveCore::answered(char answer, int progress)
{
    Actions out;
    out.answer = QByteArray(1, answer);
    out.progress = progress;
    out.wait = Actions::RestartWait;
    return out;
}

// ok, unless this try is one too many.
Actions ReceiveCore::oneTry(Actions ok)
{
    if (++tryCount > MaxRetries)
        return fail(Failure::TimedOut, true);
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

// Where the data stand when an EOT turns out to be no end.
ReceiveState ReceiveCore::afterNoEnd() const
{
    return size >= 0 && stored >= size ? ReceiveState::WaitEot : ReceiveState::Data;
}

// ---------------------------------------------------------------------------
// Feeding the core

bool takeBytes(ReceiveCore &core, QByteArray &buffer, bool lineQuiet, const Carry &carry)
{
    int offset = 0;
    Token token;
    while (nextToken(buffer, offset, lineQuiet, &token)) {
        Input input;
        input.token = token;
        if (token.kind == Token::Frame)
            input.frame = buffer.mid(offset, token.length);
        offset += token.length;
        if (!carry(core.step(input)))
            return false;
    }
    // Removed once: a long run of noise is gone through a single time.
    buffer.remove(0, offset);
    return true;
}

bool takeQuiet(ReceiveCore &core, QByteArray &buffer, const Carry &carry)
{
    if (!takeBytes(core, buffer, true, carry))
        return false;
    Input quiet;
    quiet.kind = Input::Quiet;
    return carry(core.step(quiet));
}

bool takeDeadline(ReceiveCore &core, QByteArray &buffer, const Carry &carry)
{
    // What a block being dropped left goes with it (a cancel in it seen).
    if (core.purging() && !takeBytes(core, buffer, true, carry))
        return false;
    Input overdue;
    overdue.kind = Input::Deadline;
    overdue.underWay = frameUnderWay(buffer, 0);
    const Actions actions = core.step(overdue);
    if (!carry(actions))
        return false;
    return !actions.cutFrame || takeBytes(core, buffer, true, carry);
}

} // namespace Ymodem
