// The receive core and its tokenizer alone: bytes and time-outs in,
// decisions out, without a port, a timer or an event loop.

#include "pages/rtu/ymodem/ymodemcore.h"
#include "pages/rtu/ymodem/ymodemfeed.h"

#include "tests/support/testframes.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <random>

using Ymodem::Actions;
using Ymodem::Failure;
using Ymodem::ReceiveCore;
using Ymodem::Token;
namespace F = YmodemFrames;

namespace {

const char ACK = 0x06;
const char NAK = 0x15;
const char EOT = 0x04;
const char CAN = 0x18;
const char STX = 0x02;
const char SOH = 0x01;
// The two waits: the quiet time and the block deadline.
const int QuietMs = 1000;
// FaultyRun::step() turns a restarted wait into now + BlockMs or now + QuietMs. The table tests
// never use these numbers: they call quiet() and overdue() directly, so there a time-out is just a
// step in a row.
const int BlockMs = 10000;

using YmodemFrames::bytes;
using YmodemFrames::pattern;

// The bytes of an answer on the wire.
QByteArray wire(Ymodem::Answer answer)
{
    // AckC and EotAckC give the same two bytes, so the answers column of core() cannot tell them
    // apart; Record::said and the "final ackC" of the log can. The literal is split after \x06
    // because a C is a hex digit too and would be read into the escape.
    switch (answer) {
    case Ymodem::Answer::None: return QByteArray();
    case Ymodem::Answer::Ack: return QByteArray(1, ACK);
    case Ymodem::Answer::AckC: return QByteArray("\x06" "C");
    case Ymodem::Answer::Nak: return QByteArray(1, NAK);
    case Ymodem::Answer::EotAckC: return QByteArray("\x06" "C");
    }
    return QByteArray();
}

// These strings are what the outcome column of core_data() and FaultyRun::mustEnd are compared
// with, so a changed word has to change there as well. For Announced, carry() appends the size, as
// in "announced 1048577".
QString failureName(Failure f)
{
    switch (f) {
    case Failure::None: return QStringLiteral("none");
    case Failure::Cancelled: return QStringLiteral("cancelled");
    case Failure::OutOfOrder: return QStringLiteral("out of order");
    case Failure::TooManyTries: return QStringLiteral("too many tries");
    case Failure::Announced: return QStringLiteral("announced");
    case Failure::TooLarge: return QStringLiteral("too large");
    }
    return QString();
}

// What the core decided over a run, as the adapter would see it.
struct Record
{
    // The core and the unread bytes belong together: every look passes both, and nothing in Record
    // takes bytes out of the buffer itself. What one look leaves there is what the next read,
    // quiet or deadline finds.
    ReceiveCore core;
    QByteArray buffer;
    QByteArray answers;
    QVector<Ymodem::Answer> said; // the same, one answer after the other
    QByteArray file;
    QString outcome = QStringLiteral("running"); // "end" or a failure's name
    bool sentCancel = false;
    // Holds the last change of the block deadline, not its present state. FaultyRun::step() sets
    // it back to KeepWait after use, so that a look which changes nothing does not restart the
    // deadline.
    Actions::Wait lastWait = Actions::KeepWait;
    int graceMs = 0;
    Actions::Wait quietWait = Actions::KeepWait; // the last change of the quiet wait

    // Applies one action in the order the adapter would: a failure first, then opening, storing,
    // answering and the wait. A failure returns at once, so the wait that comes with it shows in
    // describe() but does not reach lastWait.
    void carry(const Actions &a)
    {
        if (a.failure != Failure::None) {
            outcome = failureName(a.failure);
            // The size goes into the outcome so that a row can check it: a header with 1048577
            // gives "announced 1048577".
            if (a.failure == Failure::Announced)
                outcome += QLatin1Char(' ') + QString::number(a.announced);
            sentCancel = a.sendCancel;
            return;
        }
        // A header that comes again opens the file again, so what was kept is thrown away. This
        // has to happen before the store, or an action doing both would lose its bytes.
        if (a.openFile)
            file.clear();
        file += a.store;
        answers += wire(a.answer);
        if (a.answer != Ymodem::Answer::None)
            said << a.answer;
        // KeepWait must not overwrite an earlier change. With two blocks in one read both actions
        // restart the deadline and the later one counts.
        if (a.wait != Actions::KeepWait) {
            lastWait = a.wait;
            graceMs = a.graceMs;
        }
        if (a.end)
            outcome = QStringLiteral("end");
    }
    void carry(const Ymodem::Decisions &d)
    {
        for (const Actions &a : d.actions)
            carry(a);
        // The quiet wait belongs to the whole look, not to a single action, so it is taken after
        // the actions have been carried.
        if (d.quiet != Actions::KeepWait)
            quietWait = d.quiet;
        if (logging)
            log << describe(d);
    }

    // The decisions of one look at the line, for the log.
    static QString describe(const Ymodem::Decisions &d)
    {
        // Both arrays are indexed by the enumerators' values, so their order must follow the
        // enums. Index 0 is the empty word for "no answer" and "keep the wait", which the
        // conditions below leave out.
        static const char *const answerNames[] = {"", "ack", "ackC", "nak", "final ackC"};
        static const char *const waitNames[] = {"", "restart", "grace", "stop"};
        QStringList parts;
        for (const Actions &a : d.actions) {
            QStringList words;
            if (a.openFile)
                words << QStringLiteral("open \"%1\" %2").arg(a.header.name).arg(a.header.size);
            if (!a.store.isEmpty())
                words << QStringLiteral("store %1").arg(a.store.size());
            // Progress below 0 counts as none; 0% would be logged.
            if (a.progress >= 0)
                words << QStringLiteral("%1%").arg(a.progress);
            if (a.answer != Ymodem::Answer::None)
                words << answerNames[int(a.answer)];
            if (a.cutFrame)
                words << QStringLiteral("cut");
            if (a.wait != Actions::KeepWait)
                words << waitNames[a.wait]
                             + (a.wait == Actions::GraceWait ? QStringLiteral(" %1").arg(a.graceMs)
                                                              : QString());
            if (a.failure != Failure::None)
                words << failureName(a.failure);
            if (a.end)
                words << QStringLiteral("end");
            // An action that decides nothing adds no part. The look still gets its entry in the
            // log, an empty one if there is nothing else to tell.
            if (!words.isEmpty())
                parts << words.join(QLatin1Char(' '));
        }
        // A kept quiet wait adds no word. That is why a look which only grants grace reads "grace
        // 1072", with nothing about quiet behind it.
        if (d.quiet == Actions::RestartWait)
            parts << QStringLiteral("quiet");
        else if (d.quiet == Actions::StopWait)
            parts << QStringLiteral("no quiet");
        return parts.join(QStringLiteral(", "));
    }
    bool logging = false;
    QStringList log; // one entry a look at the line
    bool over() const { return outcome != QLatin1String("running"); }

    // Feeds one read the way the adapter does: the bytes are appended once, then takeBytes() is
    // asked again for as long as it reports more. Each pass is a look of its own, so a header and
    // the first block in one read make two log entries. After an end or a failure further bytes
    // are ignored.
    void arrive(const QByteArray &b)
    {
        if (over())
            return;
        buffer += b;
        Ymodem::Decisions d;
        do {
            d = Ymodem::takeBytes(core, buffer);
            carry(d);
        } while (d.more);
    }
    // The quiet time-out gets the same buffer as the reads, so a half block or a lone CAN left
    // there is judged now that nothing more follows.
    void quiet()
    {
        if (!over())
            carry(Ymodem::takeQuiet(core, buffer));
    }
    // The deadline sees the buffer too; that is how the core can tell a block under way, which
    // gets grace, from a silent line, which gets a NAK.
    void overdue()
    {
        if (!over())
            carry(Ymodem::takeDeadline(core, buffer));
    }
};

// One step of a table row: bytes arriving in one read, or a time-out.
struct Step
{
    // For Quiet and Deadline the data stays empty and play() does not look at it.
    enum Kind { Arrive, Quiet, Deadline } kind = Arrive;
    QByteArray data;
};
using Steps = QList<Step>;

Step arrive(const QByteArray &b) { return Step{Step::Arrive, b}; }
Step quiet() { return Step{Step::Quiet, QByteArray()}; }
Step overdue() { return Step{Step::Deadline, QByteArray()}; }

// Steps behind an end or a failure do nothing, since the three calls of Record check over() first.
// A row may therefore go on past the point where the core stops.
void play(Record &r, const Steps &steps)
{
    for (const Step &s : steps) {
        if (s.kind == Step::Arrive)
            r.arrive(s.data);
        else if (s.kind == Step::Quiet)
            r.quiet();
        else
            r.overdue();
    }
}

// Makes a run of equal steps, such as eleven missed deadlines; zero times gives an empty list that
// can still be added to others.
Steps repeated(const Step &s, int times)
{
    Steps out;
    for (int i = 0; i < times; ++i)
        out << s;
    return out;
}

// length bytes that differ from block to block (pattern() repeats every 256).
QByteArray varied(int length, quint32 seed = 1)
{
    // A linear congruential generator, so the same seed gives the same bytes on each run; the
    // unsigned product wraps by definition. With blocks of 128 bytes, a pattern that repeats every
    // 256 would make every second block equal, and a block stored in the wrong place could go
    // unnoticed.
    QByteArray b(length, '\0');
    for (char &c : b) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return b;
}

// Turns one bit over, which surely changes the byte. Index 40 lies behind the three bytes of
// start, number and complement, so the frame keeps its length and its number and fails on the CRC
// alone. The index must lie inside the frame.
QByteArray damage(QByteArray frame, int at = 40)
{
    frame[at] = char(frame.at(at) ^ 0x10);
    return frame;
}

QByteArray eot() { return QByteArray(1, EOT); }
// Two CAN in a row are a cancel; the rows below show that one alone is noise, once another byte or
// a quiet line follows it.
QByteArray canCan() { return bytes({CAN, CAN}); }
QByteArray ackC() { return bytes({ACK, 'C'}); }

} // namespace

// Lets a QTest column and QFETCH carry Steps. It has to stand at global scope, outside the unnamed
// namespace, and before the first addColumn<Steps>().
Q_DECLARE_METATYPE(Steps)

class TestYmodemCore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each test with the slot of the same name ending in _data and runs it once per
    // row. Renaming one without the other leaves the test without its rows.
    void tokens_data();
    void tokens();
    void core_data();
    void core();
    void decisions_data();
    void decisions();
    void faultyLines();
};

// --- tokenizer ---------------------------------------------------------------

void TestYmodemCore::tokens_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("lineQuiet");
    QTest::addColumn<QString>("expected"); // kind:length, blank-separated
    QTest::addColumn<int>("left");         // bytes that wait for more

    // A frame is 3 bytes of head, the data and 2 bytes of CRC: 3 + 1024 + 2 = 1029 with STX, 3 +
    // 128 + 2 = 133 with SOH. The 100 bytes of the small one are filled up to 128.
    const QByteArray block = F::frame(STX, 2, pattern(1024));
    const QByteArray small = F::frame(SOH, 3, pattern(100));
    QByteArray damaged = block;
    // Byte 500 lies in the data, so head and length stay right and the frame is reported as bad
    // with its full 1029 bytes.
    damaged[500] = char(damaged.at(500) ^ 0x04);

    QTest::newRow("a frame and what follows it") << block + eot() + canCan() << false
                                                 << "frame:1029 eot:1 cancel:2" << 0;
    QTest::newRow("two frames in one read") << small + block << false << "frame:133 frame:1029" << 0;
    QTest::newRow("noise up to a frame") << QByteArray("xy\x04z") + small << false
                                         << "noise:4 frame:133" << 0;
    // Noise ends where CAN CAN begins, and what follows the pair is a new run of noise. The cancel
    // must not be swallowed by the bytes around it.
    QTest::newRow("noise up to CAN CAN") << QByteArray("UU\x18\x18UU") << false
                                         << "noise:2 cancel:2 noise:2" << 0;
    QTest::newRow("a lone CAN inside noise") << QByteArray("U\x18U") << false << "noise:3" << 0;
    // The CAN may be the first half of a cancel whose second half comes in the next read. So the
    // noise before it is handed out and the CAN itself stays, one byte left.
    QTest::newRow("a CAN at the end waits") << QByteArray("U\x18") << false << "noise:1" << 1;
    QTest::newRow("... until the line is quiet") << QByteArray("\x18") << true << "noise:1" << 0;
    QTest::newRow("EOT then noise") << QByteArray("\x04x") << false << "eot:1 noise:1" << 0;
    QTest::newRow("EOT EOT") << QByteArray("\x04\x04") << false << "eot:1 eot:1" << 0;
    QTest::newRow("a false start is noise") << QByteArray("\x02\x05\x05zz") + small << false
                                            << "noise:5 frame:133" << 0;
    QTest::newRow("a damaged frame") << damaged + eot() << false << "bad:1029 eot:1" << 0;
    QTest::newRow("a frame under way waits") << block.left(600) << false << "" << 600;
    QTest::newRow("a frame cut short when quiet") << block.left(600) << true << "cut:600" << 0;
    // The cancel takes the broken frame with it: 50 bytes of the block and the two CAN make one
    // token of 52, so nothing of the block is left to be read as noise.
    QTest::newRow("a frame broken off by CAN CAN, quiet")
        << block.left(50) + canCan() << true << "cancel:52" << 0;
    // Here the pair stands where the CRC belongs: 1027 + 2 is the full length of a frame. The
    // cancel is preferred to calling it a damaged frame.
    QTest::newRow("CAN CAN as the frame's last two bytes")
        << block.left(1027) + canCan() << false << "cancel:1029" << 0;
    // One CAN is the frame's last byte and the other the first byte behind it, hence a token of
    // 1030, one longer than a frame.
    QTest::newRow("CAN CAN across the frame's end")
        << block.left(1028) + canCan() << false << "cancel:1030" << 0;
    // The frame is complete and its CRC wrong, but its last byte could be the first CAN of a pair.
    // Nothing is decided until one more byte or a quiet line tells; all 1029 bytes wait.
    QTest::newRow("a damaged frame ending in CAN waits for one more byte")
        << block.left(1028) + QByteArray(1, CAN) << false << "" << 1029;
    QTest::newRow("... and is a damaged frame when quiet")
        << block.left(1028) + QByteArray(1, CAN) << true << "bad:1029" << 0;
    // A long run of noise comes as one token, not as a million tokens of one byte.
    QTest::newRow("1 MiB of noise in one run") << QByteArray(1024 * 1024, 'U') << false
                                               << "noise:1048576" << 0;
}

void TestYmodemCore::tokens()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, lineQuiet);
    QFETCH(QString, expected);
    QFETCH(int, left);

    static const std::map<Token::Kind, QString> names = {
        {Token::Frame, "frame"}, {Token::BadFrame, "bad"}, {Token::Eot, "eot"},
        {Token::Cancel, "cancel"}, {Token::Noise, "noise"}, {Token::Cut, "cut"}};
    QStringList got;
    int offset = 0;
    Token token;
    // Walks the input as one read: each token starts where the one before ended, until nextToken()
    // finds that what is left must wait.
    while (Ymodem::nextToken(input, offset, lineQuiet, &token)) {
        // A token of length 0 would keep the offset in place and the loop would never end; the
        // check leaves the test instead.
        QVERIFY(token.length > 0);
        got << names.at(token.kind) + QLatin1Char(':') + QString::number(token.length);
        offset += token.length;
        // followed tells whether bytes come right behind the token in the same input. The last
        // token of a read must have it false, even if noise stood before it.
        QCOMPARE(token.followed, offset < input.size());
    }
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
    // Bytes that wait are not lost: the offset stays in front of them, so 600 bytes of a frame
    // under way count as 600 left.
    QCOMPARE(input.size() - offset, left);
}

// --- core ----------------------------------------------------------------------

void TestYmodemCore::core_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("outcome");
    // As the rows below show, 1 is a header taken, 2 the data under way, 3 the announced size
    // reached and 4 an EOT answered with NAK. 0 is found after an end, a failure or a batch end.
    // The outcome column tells these apart.
    QTest::addColumn<int>("state"); // -1: not compared
    QTest::addColumn<int>("tries"); // -1: not compared

    // 1500 bytes make block 2 with 1024 bytes and block 3 with 476, filled up to 1024. With the
    // size announced the filling is cut off again; without it the filling stays in the file.
    const QByteArray payload = pattern(1500);
    const QList<QByteArray> blocks = F::dataFrames(payload, 1024, 2);
    const QByteArray b2 = blocks.at(0), b3 = blocks.at(1);
    // Block 1 is acknowledged, but none of its bytes reach the file. It is all 'F', so a byte of
    // it in the file would show in the comparison with the payload.
    const QByteArray first = F::frame(STX, 1, QByteArray(1024, 'F'));
    const QByteArray sized = F::header("log", "1500");
    const QByteArray sizeless = F::header("log", "");
    QByteArray whole = payload; // without a size every block is kept whole
    // 2048 - 1500 = 548 bytes of 0x1A, the filling of block 3.
    whole.append(2048 - 1500, '\x1A');
    const Steps start = {arrive(sized), arrive(first)};
    const Steps startNoSize = {arrive(sizeless), arrive(first)};
    // What a sound start answers: ACK C to the header, then ACK to the first block. Most rows
    // begin with it.
    const QByteArray begun = ackC() + bytes({ACK});
    const QByteArray ack(1, ACK), nak(1, NAK);
    QByteArray damaged = b2;
    damaged[40] = char(damaged.at(40) ^ 0x10);

    QTest::newRow("a file with its size")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive(eot())})
        << begun + ack + ack + nak + ackC() << payload << "end" << 0 << -1;
    QTest::newRow("header, first block and a block in one read")
        << Steps{arrive(sized + first + b2)} << begun + ack << payload.left(1024) << "running" << 2 << 0;
    // A copy right behind its block in the same read gets no answer and is no try. An ACK for it
    // would be one too many for a device that waits for one answer per block.
    QTest::newRow("the first block twice in one read: one answer")
        << Steps{arrive(sized), arrive(first + first), arrive(b2)} << begun + ack
        << payload.left(1024) << "running" << 2 << 0;
    QTest::newRow("the header again before the first block")
        << Steps{arrive(sized), arrive(sized), arrive(first)} << ackC() + begun << QByteArray()
        << "running" << 2 << 0;

    // Ends.
    QTest::newRow("no size: EOT EOT in one read ends at once")
        << (startNoSize + Steps{arrive(b2), arrive(b3), arrive(eot() + eot())})
        << begun + ack + ack + nak + ackC() << whole << "end" << 0 << -1;
    // The "5" between the two EOTs shows that the first was no end: it costs a try, and the next
    // 0x04 is answered with a NAK as a first one again.
    QTest::newRow("no size: 04, 35, 04 are never an end")
        << (startNoSize + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive("5"), arrive(eot())})
        << begun + ack + ack + nak + nak << whole << "running" << 4 << 1;
    // The 0x04 has noise before it and gets no answer at all. The literal is split because a 5 is
    // a hex digit and would be read into the escape.
    QTest::newRow("no size: a 0x04 inside noise is noise")
        << (startNoSize + Steps{arrive(b2), arrive("5\x04" "5")}) << begun + ack
        << payload.left(1024) << "running" << 2 << 0;
    QTest::newRow("no size: the next block after our NAK goes on with the file")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(b3), arrive(eot()), arrive(eot())})
        << begun + ack + nak + ack + nak + ackC() << whole << "end" << 0 << -1;
    // The block is acknowledged as a repeat, which takes the EOT back: the state is 2 again, not
    // 4, and the repeat counts as one try.
    QTest::newRow("no size: the last block again after our NAK is a try")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(b2)})
        << begun + ack + nak + ack << payload.left(1024) << "running" << 2 << 1;
    QTest::newRow("no size: a damaged block after our NAK: that 0x04 was no end")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(damage(b3)), quiet(), arrive(eot())})
        << begun + ack + nak + nak + nak << payload.left(1024) << "running" << 4 << 1;
    // Only 1024 of the 1500 bytes came, yet the file ends: without a size nothing tells the core
    // that more was due. FaultyRun allows for the same case with its partial.
    QTest::newRow("no size: two lone 0x04 around our NAK end the file")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(eot())})
        << begun + ack + nak + ackC() << payload.left(1024) << "end" << 0 << -1;
    // With a size the core knows that 476 bytes are still due. Each EOT is answered with NAK only
    // once the line is quiet and costs a try, and the state stays 2.
    QTest::newRow("size: EOT short of it is asked for again, a second one too")
        << (start + Steps{arrive(b2), arrive(eot()), quiet(), arrive(eot()), quiet()})
        << begun + ack + nak + nak << payload.left(1024) << "running" << 2 << 2;
    QTest::newRow("size: after an EOT short of it the file goes on")
        << (start + Steps{arrive(b2), arrive(eot()), quiet(), arrive(eot()), quiet(), arrive(b3)})
        << begun + ack + nak + nak + ack << payload << "running" << 3 << 0;
    // Everything behind the early EOT is dropped until the line is quiet, even the very block that
    // is due. It has to come again after the NAK.
    QTest::newRow("size: the block it waits for is dropped behind an EOT short of it")
        << (start + Steps{arrive(b2), arrive(eot() + b3), quiet(), arrive(b3)})
        << begun + ack + nak + ack << payload << "running" << 3 << 0;
    // With the size reached, damage does not take the first EOT back: after the NAK for the bad
    // block a single EOT ends the file.
    QTest::newRow("size: a damaged block after our NAK leaves the end awaited")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive(damage(b3)), quiet(),
                          arrive(eot())})
        << begun + ack + ack + nak + nak + ackC() << payload << "end" << 0 << -1;
    // A sound repeat, unlike a damaged one, leads back from the awaited end: it gets its ACK, and
    // the device must then send EOT twice again.
    QTest::newRow("size: the last block again after our NAK leaves the end awaited")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive(b3), arrive(eot()),
                          arrive(eot())})
        << begun + ack + ack + nak + ack + nak + ackC() << payload << "end" << 0 << -1;
    QTest::newRow("size: noise after our NAK leaves the end awaited")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot() + "x"), arrive("?"), arrive(eot())})
        << begun + ack + ack + nak + ackC() << payload << "end" << 0 << -1;
    // Size 0 still has its first block, which is acknowledged as usual. No data block follows, and
    // the first EOT finds the size already reached.
    QTest::newRow("empty log")
        << Steps{arrive(F::header("log", "0")), arrive(first), arrive(eot()), arrive(eot())}
        << begun + nak + ackC() << QByteArray() << "end" << 0 << -1;
    // An empty log has a size: after our NAK the end stays awaited.
    const Steps empty = {arrive(F::header("log", "0")), arrive(first), arrive(eot())};
    QTest::newRow("empty log: noise after our NAK is no try")
        << (empty + Steps{arrive("x")}) << begun + nak << QByteArray() << "running" << 4 << 0;
    QTest::newRow("empty log: noise after our NAK, then the end")
        << (empty + Steps{arrive("x"), arrive(eot())}) << begun + nak + ackC() << QByteArray()
        << "end" << 0 << -1;
    QTest::newRow("empty log: the last block again after our NAK is a try")
        << (empty + Steps{arrive(first)}) << begun + nak + ack << QByteArray() << "running" << 3
        << 1;
    QTest::newRow("empty log: the last block again after our NAK, then the end")
        << (empty + Steps{arrive(first), arrive(eot()), arrive(eot())})
        << begun + nak + ack + nak + ackC() << QByteArray() << "end" << 0 << -1;

    // Tries.
    QTest::newRow("a stored block resets the tries, a 0x04 and noise do not")
        << (startNoSize + Steps{overdue(), overdue(), arrive(eot()), arrive("5"), arrive(b2)})
        << begun + nak + nak + nak + ack << payload.left(1024) << "running" << 2 << 0;
    // Five repeated headers are five tries. If they were kept, the sixth of the ten deadlines
    // would be the eleventh try and fail; the row still runs at ten, so the first block began the
    // count anew.
    QTest::newRow("the first block resets the tries")
        << (Steps{arrive(sized)} + repeated(arrive(sized), 5) + Steps{arrive(first)}
            + repeated(overdue(), 10))
        << ackC().repeated(6) + ack + QByteArray(10, NAK) << QByteArray() << "running" << 2 << 10;
    QTest::newRow("tries: a 0x04 resets nothing")
        << (startNoSize + Steps{arrive(b2), overdue(), overdue(), arrive(eot()), arrive("5")})
        << begun + ack + nak + nak + nak << payload.left(1024) << "running" << 2 << 3;
    // Ten tries are answered, the eleventh is not: it fails instead. Hence ten NAKs for eleven
    // deadlines.
    QTest::newRow("the eleventh missed deadline fails")
        << (start + repeated(overdue(), 11)) << begun + QByteArray(10, NAK) << QByteArray()
        << "too many tries" << 0 << -1;
    // Five deadlines and six repeats share one count: 5 + 6 = 11. The sixth repeat is the eleventh
    // try, so there are only five ACKs for it and those before.
    QTest::newRow("a repeated block is one of those tries")
        << (start + Steps{arrive(b2)} + repeated(overdue(), 5) + repeated(arrive(b2), 6))
        << begun + ack + QByteArray(5, NAK) + QByteArray(5, ACK) << payload.left(1024)
        << "too many tries" << 0 << -1;
    QTest::newRow("a damaged block: NAK once the line is quiet")
        << (start + Steps{arrive(damaged), arrive("noise"), quiet(), arrive(b2)})
        << begun + nak + ack << payload.left(1024) << "running" << 2 << 0;
    // The first deadline finds 500 bytes of a block and grants grace without an answer. The second
    // cuts the block, and what still comes of it is dropped, so the NAK waits for a quiet line.
    // Together they cost one try.
    QTest::newRow("a block under way: grace, then cut, NAK when quiet")
        << (start + Steps{arrive(b2.left(500)), overdue(), overdue(), arrive(b2.mid(500)), quiet()})
        << begun + nak << QByteArray() << "running" << 2 << 1;
    QTest::newRow("a block under way: grace, and it comes whole in time")
        << (start + Steps{arrive(b2.left(500)), overdue(), arrive(b2.mid(500))}) << begun + ack
        << payload.left(1024) << "running" << 2 << 0;
    QTest::newRow("grace once per block: the next block gets it again")
        << (start + Steps{arrive(b2.left(500)), overdue(), arrive(b2.mid(500)), arrive(b3.left(300)),
                          overdue(), arrive(b3.mid(300))})
        << begun + ack + ack << payload << "running" << 3 << 0;
    // Two damaged blocks are two tries, although each also runs into a deadline. Counting the
    // deadline again would make it four and halve the device's chances.
    QTest::newRow("dropping: the NAK at the deadline is no second try")
        << (start + Steps{arrive(damaged), arrive("x"), overdue(), arrive(damaged), arrive("x"),
                          overdue()})
        << begun + nak + nak << QByteArray() << "running" << 2 << 2;
    QTest::newRow("dropping: what is left at the quiet goes with it, then NAK")
        << (start + Steps{arrive(damaged), arrive(b2.left(50)), quiet(), arrive(b2)})
        << begun + nak + ack << payload.left(1024) << "running" << 2 << 0;
    QTest::newRow("dropping: what is left at the deadline goes with it, then NAK")
        << (start + Steps{arrive(damaged), arrive(b2.left(50)), overdue(), arrive(b2)})
        << begun + nak + ack << payload.left(1024) << "running" << 2 << 0;
    // While dropping, a sound block is not stored either; an answer given in the middle of what is
    // still coming could be taken for the answer to something else.
    QTest::newRow("dropping: even a whole block goes until the line is quiet")
        << (start + Steps{arrive(damaged), arrive(b2), quiet()}) << begun + nak << QByteArray()
        << "running" << 2 << 1;
    QTest::newRow("a block twice in one read: one answer")
        << (start + Steps{arrive(b2 + b2)}) << begun + ack << payload.left(1024) << "running" << 2 << 0;
    // The x between them and the new read make the second block a repeat: it is acknowledged again
    // and costs a try, where a copy directly behind does neither.
    QTest::newRow("a copy is one only right behind its block")
        << (start + Steps{arrive(b2 + "x"), arrive(b2)}) << begun + ack + ack << payload.left(1024)
        << "running" << 2 << 1;
    // Blocks 4 and 5 are in order but past the 1500 bytes. They are acknowledged so that the
    // device can reach its EOT, and counted as tries so that it cannot go on for ever.
    QTest::newRow("a block past the announced size: acknowledged, not kept, a try")
        << (start + Steps{arrive(b2), arrive(b3), arrive(F::frame(STX, 4, "more")),
                          arrive(F::frame(STX, 5, "more"))})
        << begun + ack + ack + ack + ack << payload << "running" << 3 << 2;
    // Twelve headers in all: the first and ten repeats are answered with ACK C, the eleventh
    // repeat fails.
    QTest::newRow("the header again and again before the first block: eleven fail")
        << (Steps{arrive(sized)} + repeated(arrive(sized), 11)) << ackC().repeated(11) << QByteArray()
        << "too many tries" << 0 << -1;
    QTest::newRow("a line that never goes quiet: NAK at the deadline")
        << (start + Steps{arrive(damaged), arrive("x"), overdue(), arrive(b2)})
        << begun + nak + ack << payload.left(1024) << "running" << 2 << 0;

    // Cancels.
    QTest::newRow("CAN CAN in a read of its own")
        << (start + Steps{arrive(b2), arrive(canCan())}) << begun + ack << payload.left(1024)
        << "cancelled" << 0 << -1;
    // The first CAN stays in the buffer unanswered, and the second completes the pair there. If
    // the first were thrown away as noise at once, the cancel would be missed.
    QTest::newRow("CAN CAN in two reads")
        << (start + Steps{arrive(QByteArray(1, CAN)), arrive(QByteArray(1, CAN))}) << begun
        << QByteArray() << "cancelled" << 0 << -1;
    QTest::newRow("CAN CAN behind a block in the same read")
        << (start + Steps{arrive(b2 + canCan())}) << begun + ack << payload.left(1024)
        << "cancelled" << 0 << -1;
    // The order within a read counts: the EOT is answered with its NAK before the cancel ends the
    // download.
    QTest::newRow("CAN CAN behind an EOT in the same read")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot() + canCan())})
        << begun + ack + ack + nak << payload << "cancelled" << 0 << -1;
    QTest::newRow("CAN CAN in noise")
        << (start + Steps{arrive("UU" + canCan() + "UU")}) << begun << QByteArray()
        << "cancelled" << 0 << -1;
    QTest::newRow("CAN CAN while a damaged block is dropped")
        << (start + Steps{arrive(damaged), arrive("x"), arrive(canCan())}) << begun
        << QByteArray() << "cancelled" << 0 << -1;
    QTest::newRow("a block broken off by CAN CAN: the cancel when quiet")
        << (start + Steps{arrive(b2.left(50) + canCan()), quiet()}) << begun << QByteArray()
        << "cancelled" << 0 << -1;
    // The deadline must search what is left before dropping it. Otherwise the cancel behind the 50
    // bytes would go with them and a NAK would be sent instead.
    QTest::newRow("a cancel behind what a dropped block left is seen at the deadline")
        << (start + Steps{arrive(damaged), arrive(b2.left(50) + canCan()), overdue()}) << begun
        << QByteArray() << "cancelled" << 0 << -1;
    QTest::newRow("a lone CAN is noise")
        << (start + Steps{arrive(QByteArray(1, CAN) + "x"), arrive(b2)}) << begun + ack
        << payload.left(1024) << "running" << 2 << 0;

    // Before the header.
    QTest::newRow("a deadline before the header answers nothing")
        << Steps{overdue(), arrive(sized)} << ackC() << QByteArray() << "running" << 1 << 0;
    QTest::newRow("a damaged header: no answer, the next one is taken")
        << Steps{arrive(damage(sized)), arrive(sized)} << ackC() << QByteArray() << "running" << 1 << 0;
    QTest::newRow("a block before the header is passed over")
        << Steps{arrive(b2), arrive(sized)} << ackC() << QByteArray() << "running" << 1 << 0;
    // Only SOH block 0 is a header.
    QTest::newRow("before the header: a SOH block 1 is passed over")
        << Steps{arrive(F::frame(SOH, 1, pattern(128))), arrive(sized)} << ackC() << QByteArray()
        << "running" << 1 << 0;
    // The length 6 is given because the name ends in a zero byte, at which the literal would
    // otherwise be cut. The literal is split so that \0 and the digits behind it are not read as
    // one octal escape.
    QTest::newRow("before the header: an STX block 0 is no header")
        << Steps{arrive(F::frame(STX, 0, QByteArray("log\0" "10", 6), '\0')), arrive(sized)}
        << ackC() << QByteArray() << "running" << 1 << 0;
    // The empty name alone does not make a batch end; the size does count. Compare the last row,
    // where block 0 holds nothing but zeros.
    QTest::newRow("a header without a name but with a size starts a file")
        << Steps{arrive(F::header("", "10")), arrive(first), arrive(F::frame(STX, 2, pattern(10))),
                 arrive(eot()), arrive(eot())}
        << begun + ack + nak + ackC() << pattern(10) << "end" << 0 << -1;

    // Order and size.
    QTest::newRow("a first block with another number")
        << Steps{arrive(sized), arrive(b2)} << ackC() << QByteArray() << "out of order" << 0 << -1;
    QTest::newRow("a block skipped") << (start + Steps{arrive(b3)}) << begun << QByteArray()
                                     << "out of order" << 0 << -1;
    QTest::newRow("the header amid the data") << (start + Steps{arrive(b2), arrive(sized)})
                                              << begun + ack << payload.left(1024)
                                              << "out of order" << 0 << -1;
    // One byte over 1048576. The header is refused without an answer, before any file is opened.
    QTest::newRow("a header announcing more than 1 MiB")
        << Steps{arrive(F::header("log", "1048577"))} << QByteArray() << QByteArray()
        << "announced 1048577" << 0 << -1;
    QTest::newRow("a header announcing exactly 1 MiB is taken")
        << Steps{arrive(F::header("log", "1048576"))} << ackC() << QByteArray() << "running" << 1 << 0;

    // 1 MiB in 1024 blocks, numbered 2 to 1025; without a size the ceiling
    // stops the data, with one the size does.
    const QByteArray mib = varied(1024 * 1024);
    // 1024 blocks of the file and one more with other bytes, which takeLast() splits off. Its
    // different content would show if it were stored.
    QList<QByteArray> mibBlocks = F::dataFrames(mib + varied(1024, 99), 1024, 2);
    const QByteArray past = mibBlocks.takeLast();
    Steps mibSteps;
    for (const QByteArray &b : qAsConst(mibBlocks))
        mibSteps << arrive(b);
    const QByteArray mibAcks(1024, ACK);
    QTest::newRow("no size: a file of exactly 1 MiB is taken")
        << (startNoSize + mibSteps + Steps{arrive(eot()), arrive(eot())})
        << begun + mibAcks + nak + ackC() << mib << "end" << 0 << -1;
    QTest::newRow("no size: the block past 1 MiB is stopped")
        << (startNoSize + mibSteps + Steps{arrive(past)}) << begun + mibAcks << mib << "too large"
        << 0 << -1;
    QTest::newRow("size 1 MiB: the block past it is acknowledged, not kept")
        << (Steps{arrive(F::header("log", "1048576")), arrive(first)} + mibSteps
            + Steps{arrive(past)})
        << begun + mibAcks + ack << mib << "running" << 3 << 1;

    // Block numbers 2 to 257: after 255 come 0 and 1.
    const QByteArray wrapped = varied(256 * 128, 5);
    const QList<QByteArray> small = F::dataFrames(wrapped, 128, 2);
    Steps wrapSteps;
    for (const QByteArray &b : small)
        wrapSteps << arrive(b);
    // The last block bears number 1, like the first block of the download, and comes twice. It has
    // to be seen as a repeat of the block just stored and get one more ACK, without being stored
    // again.
    QTest::newRow("block numbers wrap past 255")
        << (startNoSize + wrapSteps + Steps{arrive(small.last()), arrive(eot()), arrive(eot())})
        << begun + QByteArray(256, ACK) + ack + nak + ackC() << wrapped << "end" << 0 << -1;
    // The 254 blocks end with number 255, so 0 is due, the number a header bears too. The number
    // alone would let the header pass for data and put it into the file.
    QTest::newRow("the header where block 0 is due after 255 is out of order")
        << (startNoSize + wrapSteps.mid(0, 254) + Steps{arrive(sizeless)})
        << begun + QByteArray(254, ACK) << wrapped.left(254 * 128) << "out of order" << 0 << -1;
    // Index 253 is number 255. Number 1 was stored last and 2 is due, so it is neither a repeat
    // nor the next block. A plain "smaller than the last" would not do once numbers have wrapped.
    QTest::newRow("after the wrap a block numbered 255 is out of order")
        << (startNoSize + wrapSteps + Steps{arrive(small.at(253))})
        << begun + QByteArray(256, ACK) << wrapped << "out of order" << 0 << -1;

    // A block 0 of zeros only: ACK without the C, no file opened and the state back at 0. The
    // outcome stays "running" because no end of a file was decided.
    QTest::newRow("a batch end is acknowledged, no file")
        << Steps{arrive(F::frame(SOH, 0, QByteArray(), '\0'))} << ack << QByteArray() << "running"
        << 0 << -1;
}

void TestYmodemCore::core()
{
    QFETCH(Steps, steps);
    QFETCH(QByteArray, answers);
    QFETCH(QByteArray, file);
    QFETCH(QString, outcome);
    QFETCH(int, state);
    QFETCH(int, tries);

    // A new Record for each row, so no state or leftover byte passes from one row to the next.
    Record r;
    play(r, steps);
    // Compared as hex text, since control bytes would be unreadable in the message of a failed
    // row.
    QCOMPARE(r.answers.toHex(' '), answers.toHex(' '));
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.file, file);
    if (state >= 0)
        QCOMPARE(r.core.stateNumber(), state);
    if (tries >= 0)
        QCOMPARE(r.core.tries(), tries);
    // Checked for failures alone: a cancel from the device is not answered with one, the other
    // failures do send one.
    if (r.outcome != QLatin1String("running") && r.outcome != QLatin1String("end"))
        QCOMPARE(r.sentCancel, outcome != QLatin1String("cancelled"));
}

// What the adapter is told besides the answers: the file, the progress and
// the two waits, one look at the line after the other.
void TestYmodemCore::decisions_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("expected"); // the looks, " | "-separated

    const QByteArray payload = pattern(1500);
    const QList<QByteArray> blocks = F::dataFrames(payload, 1024, 2);
    const QByteArray b2 = blocks.at(0), b3 = blocks.at(1);
    const QByteArray first = F::frame(STX, 1, QByteArray(1024, 'F'));
    const QByteArray sized = F::header("log", "1500");
    const QByteArray small = F::frame(SOH, 2, pattern(128));

    // The first entry ends in "quiet" because the first block still waits in the buffer after the
    // header was taken; the second look takes it and stops that wait. The progress goes 5, 35, 75
    // and 85%, and the two data blocks both show 75.
    QTest::newRow("a file with its size")
        << Steps{arrive(sized + first), arrive(b2), arrive(b3), arrive(eot()), arrive(eot())}
        << "open \"log\" 1500 5% ackC restart, quiet | 35% ack restart, no quiet"
           " | store 1024 75% ack restart, no quiet | store 476 75% ack restart, no quiet"
           " | 85% nak restart, no quiet | final ackC stop end, no quiet";
    // The grace is the time of a whole 1K frame at 9600 baud and 10 bits a byte: 1029 * 10 / 9600
    // s = 1071.9 ms, rounded up to 1072. The 510 bytes that are already there are not taken off.
    QTest::newRow("a block under way: grace for its length, then cut")
        << Steps{arrive(sized), arrive(first), arrive(b2.left(10)), arrive(b2.mid(10, 500)),
                 overdue(), overdue(), quiet()}
        << "open \"log\" 1500 5% ackC restart, no quiet | 35% ack restart, no quiet | quiet"
           " | quiet | grace 1072 | cut restart | nak restart, no quiet";
    // 133 bytes need 138.5 ms, rounded up to 139. A header without a size is logged as -1, and the
    // 128 bytes are stored whole.
    QTest::newRow("a small block under way: its own grace")
        << Steps{arrive(F::header("log", "")), arrive(first), arrive(small.left(100)), overdue(),
                 arrive(small.mid(100))}
        << "open \"log\" -1 5% ackC restart, no quiet | 35% ack restart, no quiet | quiet | grace 139"
           " | store 128 75% ack restart, no quiet";
    QTest::newRow("a damaged block: quiet from its last byte, NAK at the deadline")
        << Steps{arrive(sized), arrive(first), arrive(damage(b2)), arrive("x"), overdue(), arrive(b2)}
        << "open \"log\" 1500 5% ackC restart, no quiet | 35% ack restart, no quiet | quiet | quiet"
           " | nak restart, no quiet | store 1024 75% ack restart, no quiet";
    // Two actions but a single look: they are joined by a comma, and the quiet wait is told once
    // at the end.
    QTest::newRow("two blocks in one read: one look")
        << Steps{arrive(sized), arrive(first), arrive(b2 + b3)}
        << "open \"log\" 1500 5% ackC restart, no quiet | 35% ack restart, no quiet"
           " | store 1024 75% ack restart, store 476 75% ack restart, no quiet";
    // All 1029 bytes are there, and the frame waits merely to see whether another CAN follows.
    // Time would not complete it, so the deadline answers with NAK at once.
    QTest::newRow("a whole frame waiting for a second CAN is not under way: no grace")
        << Steps{arrive(sized), arrive(first), arrive(b2.left(1028) + QByteArray(1, CAN)), overdue()}
        << "open \"log\" 1500 5% ackC restart, no quiet | 35% ack restart, no quiet | quiet"
           " | nak restart";
    QTest::newRow("a header without a name")
        << Steps{arrive(F::header("", "10"))} << "open \"\" 10 5% ackC restart, no quiet";
    // The stopped wait and the failure come in the same action. Without the stop a deadline could
    // still fire after the download is over.
    QTest::newRow("a failure stops the deadline")
        << Steps{arrive(sized), arrive(first), arrive(b3)}
        << "open \"log\" 1500 5% ackC restart, no quiet | 35% ack restart, no quiet"
           " | stop out of order, no quiet";
}

void TestYmodemCore::decisions()
{
    QFETCH(Steps, steps);
    QFETCH(QString, expected);

    Record r;
    // Off by default, because core() and the many FaultyRun runs do not need the text; it must be
    // set before the first step is played.
    r.logging = true;
    play(r, steps);
    QCOMPARE(r.log.join(QStringLiteral(" | ")), expected);
}

// --- a generator of faulty lines ------------------------------------------------

namespace {

// The receiver gives up at the eleventh try for one block and takes files of
// up to 1 MiB.
const int GivesUpAt = 11;
// Must agree with the ceiling the core keeps: choose() makes files up to 2000 bytes to either side
// of it, and send() predicts "announced" or "too large" from it.
const qint64 Ceiling = 1024 * 1024;

// One download in simulated milliseconds: the device, the line between, and
// the receiver fed as the adapter feeds it. The device flushes what it heard
// when a sending begins and takes the first answer that comes after it (one
// answer a sending). The line's faults are chosen so that each costs the
// receiver a known number of tries, and the run adds them up block by block:
// it knows when the receiver must give up and when the file must arrive.
class FaultyRun
{
public:
    // The member initializers run first, so choose() in the body finds a seeded generator and
    // overwrites their defaults. An object is good for one run(), which uses up its queues and
    // state.
    explicit FaultyRun(quint32 seed) : seed(seed), rng(seed) { choose(); }
    QString run(); // empty when the outcome is sound

private:
    // The order is used as an index by the trace in send(), and a fault appears there as its
    // number.
    enum What { HeaderBlock, FirstBlock, DataBlock, EndOfFile };
    enum Fault { NoFault, Damage, NoiseInside, Truncate, Lose, StrayEot, Copy, Late, NoiseBefore };
    // Idle lasts until the first poll. Silent is entered after a cancel and makes hear() deaf;
    // Done follows the answer that ends the file. The others say which sending waits for its
    // answer.
    enum Device { Idle, HeaderSent, FirstSent, Data, EotSent, Eot2Sent, Done, Silent };

    void choose();
    // Both limits can be drawn. The standard does not fix how the distributions use the generator,
    // so a seed may give another run with another standard library.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // A probability of 0 draws nothing, so faults that are switched off do not use up random
    // numbers.
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < p; }
    QByteArray randomBytes(int length);
    QByteArray harmlessNoise();
    QByteArray headerFrame() const;
    QByteArray expected() const;
    bool isFrameOk(const QByteArray &frame) const;

    void cost(int tries, const char *why);
    void cause(const QString &outcome);
    void send(What what, int index, qint64 at);
    Fault pickFault(What what, int index);
    void schedule(QByteArray bytes, qint64 at, bool late, int copyAt);
    void hear(Ymodem::Answer answer, qint64 at);
    void act(Ymodem::Answer answer, qint64 at);
    void step(const std::function<void()> &feed);
    QString describe(const QString &what) const;

    const quint32 seed;
    std::mt19937 rng;
    bool trace = qEnvironmentVariableIsSet("YMODEM_TRACE");

    // What the run does.
    bool sizeKnown = true;
    int blockSize = 1024;
    QByteArray payload;
    QList<QByteArray> blocks;
    double pDamage = 0, pNoiseInside = 0, pTruncate = 0, pLose = 0, pStray = 0, pCopy = 0,
           pLate = 0, pNoise = 0, pLoseAnswer = 0, pGlitch = 0;
    int slowestMs = 50;
    int maxChunk = 900;
    // Only sendings of the block named by burstAt use this up; -1 means the first block, as in
    // pickFault(). With burstLeft at 0 no burst takes place, whatever burstAt says.
    int burstAt = -1, burstLeft = 0; // the first sendings of this block are damaged
    // skipAt and headerAt are indexes of file blocks, cancelAt counts sendings from the header on,
    // repeats included. -1 switches each off. cancelHow: 0 a little later, 1 right behind the
    // sending, 2 in the middle of it, 3 behind it between noise.
    int skipAt = -1, headerAt = -1, cancelAt = -1, cancelHow = 0; // device faults

    // The simulation.
    Record r;
    // quietAt and deadlineAt are the times the two waits run out, -1 when they are not running.
    // lineFreeAt is when the last byte so far is through; later sendings queue behind it.
    qint64 now = 0, quietAt = -1, deadlineAt = -1, lineFreeAt = 0, nextPoll = 0;
    int polls = 0, sendings = 0;
    // Multimaps, because two events may fall in the same millisecond; equal times keep the order
    // in which they were added.
    std::multimap<qint64, QByteArray> arrivals;
    std::multimap<qint64, Ymodem::Answer> heard;
    std::multimap<qint64, Ymodem::Answer> actions; // the device acts on an answer it took
    Device dev = Idle;
    // -1 stands for the first block, so its ACK moves on to file block 0 by a plain increment.
    int current = -1;          // the file block the device is on
    qint64 sendingStart = -1;  // of the device's last sending
    bool answerTaken = true;
    qint64 cancelArrives = -1;

    // What the receiver must have made of it.
    int phase = 0;             // 0 no header yet, 1 header taken, 2 first block taken
    // This and the fields around it are a second, simpler receiver. send(), act(), hear() and
    // schedule() keep it up to date without looking at the core's decisions; otherwise it could
    // not prove the core wrong. The phase also takes the value 3, once the end has been reached.
    int have = 0;              // file blocks stored
    bool eotPending = false;   // our NAK answered an EOT, the next one ends
    int tries = 0, maxTries = 0;
    QString mustEnd;           // the outcome a fault forces, empty: the file
    QString modelError;        // the run lost track of the receiver
    int partial = -1;          // blocks of a file taken as ended early
};

QByteArray FaultyRun::randomBytes(int length)
{
    QByteArray b(length, '\0');
    // One number from the generator starts a xorshift, which is fast enough for a megabyte. The
    // lowest bit is set because xorshift would stay at zero for ever if it began there.
    quint32 x = rng() | 1u;
    for (char &c : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return b;
}

// Draws the file, then up to four faults for the run. All of it comes from the one generator, so a
// draw added or moved here changes what each seed does.
void FaultyRun::choose()
{
    sizeKnown = chance(0.5);
    // Of 100 numbers, 0 goes to the ceiling, 1 to 13 to the wrap and the other 86 to small files.
    // The large files are rare because each takes a thousand blocks or so.
    const int kind = uniform(0, 99);
    if (kind < 1) {
        // Around the ceiling, in 1K blocks.
        blockSize = 1024;
        // 0 is exactly 1 MiB, 1 up to 2000 bytes less, 2 up to 2000 bytes more.
        const int around = uniform(0, 2);
        const int off = around == 0 ? 0 : around == 1 ? -uniform(1, 2000) : uniform(1, 2000);
        payload = randomBytes(int(Ceiling) + off);
    } else if (kind < 14) {
        // The block number wraps past 255.
        blockSize = chance(0.9) ? 128 : 1024;
        // What is taken off is less than a block, so the number of blocks stays as drawn. 254
        // blocks end with number 255, 255 with 0 and 300 with 301 - 256 = 45.
        payload = randomBytes(uniform(254, 300) * blockSize - uniform(0, blockSize - 1));
    } else {
        blockSize = chance(0.2) ? 128 : 1024;
        payload = randomBytes(uniform(0, 5000));
    }
    blocks = F::dataFrames(payload, blockSize, 2);

    // True for the files around the ceiling, which have over 1000 blocks. At 0.15 some 150 of them
    // would be damaged, at 0.01 about ten, so such a run stays short.
    const bool big = blocks.size() > 300;
    // 0 leaves a sound line. The same fault may be drawn twice and then counts once, as the value
    // is merely set again.
    const int faults = uniform(0, 4);
    for (int i = 0; i < faults; ++i) {
        switch (uniform(0, 13)) {
        case 0: pDamage = big ? 0.01 : 0.15; break;
        case 1: pNoiseInside = big ? 0.01 : 0.1; break;
        case 2: pTruncate = big ? 0.01 : 0.1; break;
        case 3: pLose = big ? 0.01 : 0.1; break;
        case 4: pStray = 0.1; break;
        case 5: pCopy = 0.2; break;
        case 6: pLate = 0.2; break;
        case 7: pNoise = 0.3; break;
        case 8: pLoseAnswer = big ? 0.01 : 0.15; break;
        case 9: pGlitch = 0.1; break;
        // Still below the deadline of 10 s: 7 s until the device begins and about 1.1 s for a 1K
        // frame. A slow device alone therefore costs no try.
        case 10: slowestMs = 7000; break;
        // Every byte in a read of its own, which splits frames and CAN CAN at each possible place;
        // for the big files reads of up to 100 bytes.
        case 11: maxChunk = big ? 100 : 1; break;
        case 12:
            burstAt = uniform(-1, blocks.size() - 1); // -1: the first block
            // Chosen around the eleven tries: without other faults 5 to 10 damaged sendings are
            // survived, 11 or 12 make the receiver give up.
            burstLeft = uniform(5, 12);
            break;
        default:
            // One of the device's own faults.
            switch (uniform(0, 2)) {
            // The last block is left out, since a block must follow for the gap to show. Without a
            // size, a missing last block would look like a shorter file.
            case 0: skipAt = blocks.size() > 1 ? uniform(0, blocks.size() - 2) : -1; break;
            // The upper limit is one past the last index and so matches no block: some of these
            // runs have no fault after all.
            case 1: headerAt = uniform(0, blocks.size()); break;
            default:
                // A run without repeats has blocks.size() + 4 sendings: the header, the first
                // block, the file blocks and two EOTs. The indexes thus reach from 0 to
                // blocks.size() + 3.
                cancelAt = uniform(0, blocks.size() + 3);
                cancelHow = uniform(0, 3);
                break;
            }
        }
    }
    // Half the runs get another limit, so that short reads turn up apart from the fault that sets
    // them to 1.
    if (maxChunk > 1 && chance(0.5))
        maxChunk = uniform(1, big ? 900 : 200);
}

QByteArray FaultyRun::headerFrame() const
{
    return F::header("log", sizeKnown ? QByteArray::number(payload.size()) : QByteArray());
}

QByteArray FaultyRun::expected() const
{
    // Without a size the filling of the last block belongs to the file: for 1500 bytes in blocks
    // of 1024 it is 1024 - 476 = 548. The outer remainder gives 0 instead of a whole block when
    // the payload ends on a block, or is empty.
    QByteArray e = payload;
    if (!sizeKnown)
        e.append((blockSize - e.size() % blockSize) % blockSize, '\x1A');
    return e;
}

// Bytes that begin nothing: no frame start, no 0x04, no CAN.
QByteArray FaultyRun::harmlessNoise()
{
    QByteArray n;
    const int length = uniform(1, 6);
    // Drawn again until the length is reached, as the four special bytes are thrown away. Any of
    // them could begin a token and give the noise a cost that pickFault() has not counted.
    while (n.size() < length) {
        const char c = char(uniform(0, 255));
        if (c != SOH && c != STX && c != EOT && c != CAN)
            n.append(c);
    }
    return n;
}

bool FaultyRun::isFrameOk(const QByteArray &frame) const
{
    const int size = frame.size();
    // The number and its complement must give 0xFF together, and the CRC covers the data between
    // the 3 bytes of head and the 2 at the end, high byte first. The frame must have at least
    // those 5 bytes.
    return quint8(frame.at(1) ^ frame.at(2)) == 0xFF
           && F::crc16(frame.mid(3, size - 5))
                  == quint16((quint8(frame.at(size - 2)) << 8) | quint8(frame.at(size - 1)));
}

void FaultyRun::cost(int n, const char *why)
{
    // tries is set back when a new block is taken; maxTries keeps the highest count for the
    // message. At the eleventh the run must end as "too many tries", unless an earlier cause is
    // already set.
    tries += n;
    maxTries = qMax(maxTries, tries);
    if (trace)
        qDebug("    costs %d (%s): %d tries", n, why, tries);
    if (tries >= GivesUpAt)
        cause(QStringLiteral("too many tries"));
}

void FaultyRun::cause(const QString &outcome)
{
    // The first cause stays: the receiver ends at it and never sees what would have caused
    // another. Callers must therefore report causes in the order the bytes reach the receiver.
    if (mustEnd.isEmpty())
        mustEnd = outcome;
}

// The line's fault for one sending: at most one, so that its cost is known.
FaultyRun::Fault FaultyRun::pickFault(What what, int index)
{
    // A header gets noise and nothing worse.
    if (what == HeaderBlock)
        return chance(pNoise) ? NoiseBefore : NoFault;
    // An EOT is a single byte: it can be lost or have noise before it, but there is nothing in it
    // to cut or damage.
    if (what == EndOfFile) {
        if (chance(pLose))
            return Lose;
        return chance(pNoise) ? NoiseBefore : NoFault;
    }
    const int block = what == FirstBlock ? -1 : index;
    // Before the random faults, so that the burst hits sendings of its block one after the other.
    if (block == burstAt && burstLeft > 0) {
        --burstLeft;
        return Damage;
    }
    if (chance(pDamage))
        return Damage;
    if (chance(pNoiseInside))
        return NoiseInside;
    if (chance(pTruncate))
        return Truncate;
    if (chance(pLose))
        return Lose;
    // Not while our NAK to an EOT is out: the stray 0x04 would then count as the second EOT and
    // end the file.
    if (what == DataBlock && !eotPending && chance(pStray))
        return StrayEot;
    if (chance(pCopy))
        return Copy;
    if (chance(pLate))
        return Late;
    return chance(pNoise) ? NoiseBefore : NoFault;
}

// The device begins a sending at `at`: what the receiver makes of it is
// known here, before the line carries it.
void FaultyRun::send(What what, int index, qint64 at)
{
    // Counts repeats too, so with other faults cancelAt may fall on an earlier block than its
    // number suggests.
    const int sending = sendings++;
    // From here on hear() ignores answers up to this time and accepts one new answer.
    sendingStart = at;
    answerTaken = false;
    if (phase == 3)
        return; // the receiver has ended: nothing it hears counts
    // Whether the block is one the receiver has yet to take.
    const bool fresh = what == FirstBlock ? phase == 1 : what == DataBlock && index == have;
    // Block 1023 of 1K blocks ends exactly at 1048576 and is taken; block 1024 would end at
    // 1049600. This holds only without a size: with one the header decides, in its announcement.
    const bool overCeiling = what == DataBlock && !sizeKnown && fresh
                             && qint64(index + 1) * blockSize > Ceiling;
    // If the cancel comes behind a whole frame, the receiver judges the frame first. These causes
    // are therefore set before "cancelled", and cause() keeps the first. A frame broken off by the
    // cancel has no such effect.
    if (sending == cancelAt) {
        // What comes whole before the cancel counts first.
        if (cancelHow != 2 && what == DataBlock && index > have)
            cause(QStringLiteral("out of order"));
        if (cancelHow != 2 && overCeiling)
            cause(QStringLiteral("too large"));
        if (cancelHow != 2 && what == HeaderBlock && phase == 0 && sizeKnown
            && payload.size() > Ceiling)
            cause(QStringLiteral("announced %1").arg(payload.size()));
        QByteArray out = what == HeaderBlock ? headerFrame()
                         : what == FirstBlock ? F::frame(STX, 1, QByteArray(1024, 'F'))
                         : what == DataBlock  ? blocks.at(index)
                                              : eot();
        cause(QStringLiteral("cancelled"));
        // An EOT is too short to be broken off. For it this way of cancelling falls through to the
        // last branch and puts CAN CAN right behind it.
        if (cancelHow == 2 && out.size() > 3)
            out = out.left(uniform(1, out.size() - 1)) + canCan();
        else if (cancelHow == 3)
            out += "UU" + canCan() + "UU";
        else if (cancelHow != 0)
            out += canCan();
        schedule(out, at, false, -1);
        // 50 ms later: a read of its own, but well before the line counts as quiet.
        if (cancelHow == 0)
            schedule(canCan(), lineFreeAt + 50, false, -1);
        // The time the last byte arrives; run() checks that the cancel is noticed at most one
        // quiet time later.
        cancelArrives = lineFreeAt;
        dev = Silent;
        return;
    }

    QByteArray frame;
    if (what == HeaderBlock) {
        frame = headerFrame();
    } else if (what == FirstBlock) {
        frame = F::frame(STX, 1, QByteArray(1024, 'F'));
    } else if (what == DataBlock) {
        // The device sends its header where this block belongs, once. The receiver must fail on
        // it, so no cost and no further sending are planned.
        if (index == headerAt) {
            headerAt = -1;
            cause(QStringLiteral("out of order"));
            schedule(headerFrame(), at, false, -1);
            return;
        }
        frame = blocks.at(index);
    } else {
        frame = eot();
    }

    Fault fault = pickFault(what, index);
    if (trace)
        qDebug("  %lld device sends %s %d, fault %d", at,
               std::array<const char *, 4>{"header", "first", "block", "EOT"}[what], index, int(fault));
    // A check of the simulation, not of the core: apart from a planned skip the device must not be
    // on a block beyond the next one due. If it is, the sums below no longer mean anything.
    if (what == DataBlock && index > have && skipAt < 0)
        modelError = QStringLiteral("the device ran ahead of the receiver");

    QByteArray out = frame;
    int copyAt = -1;
    bool late = false;
    switch (fault) {
    case NoFault:
        break;
    case NoiseBefore:
        out.prepend(harmlessNoise());
        break;
    // Starts at 3 to spare the start byte, the number and its complement. A CRC finds each single
    // wrong bit, so the block surely costs a try.
    case Damage: {
        // One bit of the data or CRC.
        const int at = uniform(3, frame.size() - 1);
        out[at] = char(out.at(at) ^ (1 << uniform(0, 7)));
        break;
    }
    // The inserted bytes push the end of the frame out, so the receiver takes the first
    // frame.size() bytes with a wrong CRC and drops the rest.
    case NoiseInside:
        // The frame's length is taken with noise in it, its tail dropped.
        out.insert(uniform(10, frame.size() - 10), harmlessNoise());
        // Two outcomes would spoil the sum: a CRC that fits by chance, or a CAN at or behind the
        // place where the frame seems to end. The sending is then made sound, and the fault is
        // cleared so that nothing is charged.
        if (isFrameOk(out.left(frame.size())) || out.mid(frame.size() - 1).contains(CAN))
            out = frame, fault = NoFault; // a cancel or a good frame by chance
        break;
    case Truncate:
        out = frame.left(uniform(1, frame.size() - 1));
        break;
    case Lose:
        out.clear();
        break;
    case StrayEot:
        out.prepend(EOT);
        break;
    case Copy:
        // The offset of the second copy. schedule() needs it to see whether a read ends exactly
        // there.
        copyAt = frame.size();
        out += frame;
        break;
    case Late:
        late = true;
        break;
    }
    // A frame broken off at a CAN would wait for a second one.
    if ((fault == Damage || fault == Truncate) && out.endsWith(CAN))
        out = frame, fault = NoFault;

    // The noise before it goes first: after our NAK to an EOT, without a
    // size, it says that EOT was no end.
    if (fault == NoiseBefore && eotPending && !sizeKnown) {
        // As in the row with 04, 35, 04: the EOT is taken back and a try counted. If this sending
        // is itself an EOT, it is charged again below, since it is lost behind the noise and the
        // deadline has to pass.
        eotPending = false;
        cost(1, "noise where the second EOT should be");
    }
    // The faults that keep the receiver from getting this sending at all; the others deliver it
    // with something added.
    const bool damaged = fault == Damage || fault == NoiseInside || fault == Truncate || fault == Lose;
    if (what == EndOfFile) {
        // A 0x04 behind noise is part of it.
        if (damaged || fault == NoiseBefore)
            cost(1, "an EOT lost");
        else if (eotPending)
            phase = 3; // the end
        else
            eotPending = true;
    } else if (what == FirstBlock || what == DataBlock) {
        if (damaged) {
            cost(1, "a block damaged or lost");
            // As the core's rows have it: without a size, broken bytes take the awaited end back.
            // A lost sending brings no bytes, and with a size the end stays awaited.
            if (fault != Lose && !sizeKnown)
                eotPending = false; // whatever came was no second EOT
        } else if (fault == StrayEot && sizeKnown && phase == 2 && have < blocks.size()) {
            // The receiver still misses data, so it drops all that follows the EOT until the line
            // is quiet. The block does not count as taken, and have stays.
            cost(1, "an EOT short of the size"); // the block behind it is dropped
        } else {
            // The block arrives whole, new or repeated, and either way it shows that the EOT
            // before it was no end.
            eotPending = false;
            if (what == DataBlock && index > have)
                cause(QStringLiteral("out of order")); // the device skipped one
            if (fresh && overCeiling) {
                cause(QStringLiteral("too large"));
            } else if (fresh) {
                // Taken: the count begins anew.
                if (what == FirstBlock)
                    phase = 2;
                else
                    ++have;
                // Must come before the costs below: the stray EOT's try arises after the block has
                // been stored and belongs to the new count.
                tries = 0;
            }
            // The device hears the NAK to the stray EOT first and sends the block again, which the
            // receiver has by then: a repeat, one try.
            if (fault == StrayEot)
                cost(1, "a stray EOT: the block again on our NAK");
            // A repeat has its own try counted where its cause lies, for instance in hear(). The
            // copy behind it is the extra one. A copy of a new block is free, unless schedule()
            // finds it in a read of its own.
            if (fault == Copy && !fresh)
                cost(1, "a copy of a repeat");
        }
    }
    // Only the first header changes the model. A header that comes again has been paid for where
    // the answer to the one before was lost.
    if (what == HeaderBlock && phase == 0) {
        if (sizeKnown && payload.size() > Ceiling)
            cause(QStringLiteral("announced %1").arg(payload.size()));
        phase = 1;
        tries = 0;
    }
    if (!out.isEmpty())
        schedule(out, at, late, fault == Copy && fresh ? copyAt : -1);
    else
        lineFreeAt = qMax(lineFreeAt, at);
}

// Paces bytes on the line from `at` at 9600 baud, in reads of random size.
// copyAt: where a copy of a fresh block begins; a read that ends there
// leaves the copy to a read of its own, a repeat.
void FaultyRun::schedule(QByteArray bytes, qint64 at, bool late, int copyAt)
{
    // Bytes never overtake: a sending begins when the line is free, even if the device wanted to
    // start sooner.
    qint64 start = qMax(at, lineFreeAt);
    // Asked only if the deadline is more than 1100 ms off, so that the start can only move back,
    // never forward. A 1K frame takes 1072 ms: begun 30 to 1000 ms before the deadline it is still
    // under way there and ends within the grace of 1072 ms.
    if (late && deadlineAt > start + 1100) {
        // Begun shortly before our deadline: it finds the block under way.
        start = deadlineAt - uniform(30, 1000);
    } else {
        late = false;
    }
    int off = 0;
    bool split = false;
    while (off < bytes.size()) {
        int n = qMin(uniform(1, maxChunk), bytes.size() - off);
        // 20 bytes take 21 ms, less than the 30 ms that are surely left. So the receiver has
        // something of the block when the deadline comes and grants grace.
        if (late && off == 0)
            n = qMin(n, 20);
        off += n;
        // The time of the read's last byte at 10 bits a byte, rounded up to a millisecond: 1029
        // bytes take (10290000 + 9599) / 9600 = 1072 ms. Counting from the start each time keeps
        // the rounding from adding up.
        const qint64 t = start + (qint64(off) * 10 * 1000 + 9599) / 9600;
        arrivals.emplace(t, bytes.mid(off - n, n));
        if (off == copyAt)
            split = true;
        lineFreeAt = t;
    }
    // Alone in a read the copy is no longer right behind its block for the receiver, so it is a
    // repeat and costs a try.
    if (split)
        cost(1, "a copy in a read of its own");
}

// An answer reaches the device.
void FaultyRun::hear(Ymodem::Answer answer, qint64 at)
{
    if (at <= sendingStart || answerTaken || dev == Silent)
        return; // flushed, or not waited for
    // What the device can use in its state; anything else is passed over and it goes on waiting. A
    // second ACK C while it waits for a block's ACK is one such case.
    const bool expected =
        (dev == HeaderSent && (answer == Ymodem::Answer::AckC || answer == Ymodem::Answer::Nak))
        || ((dev == FirstSent || dev == Data)
            && (answer == Ymodem::Answer::Ack || answer == Ymodem::Answer::Nak))
        || ((dev == EotSent || dev == Eot2Sent)
            && (answer == Ymodem::Answer::Nak || answer == Ymodem::Answer::EotAckC));
    if (!expected)
        return;
    // Lost on the line: only an answer that came after the whole sending,
    // the last the receiver gives to it.
    if (at > lineFreeAt && heard.empty() && answer != Ymodem::Answer::EotAckC && chance(pLoseAnswer)) {
        // A lost NAK costs one more try at the next deadline. A lost ACK costs two: the deadline
        // that follows and the sending which then arrives as a repeat.
        cost(answer == Ymodem::Answer::Nak ? 1 : 2, "an answer lost");
        return;
    }
    answerTaken = true;
    // An answer may come while the sending is still on the line; the device finishes it before it
    // acts.
    actions.emplace(qMax(at, lineFreeAt), answer);
}

// The device acts on the answer it took.
void FaultyRun::act(Ymodem::Answer answer, qint64 at)
{
    // The device takes its time, up to slowestMs. send() puts sendingStart here, which flushes the
    // answers that come in between.
    const qint64 go = at + uniform(1, slowestMs);
    // A lone 0x04 on the line while the device waits to send.
    if (phase == 2 && go - at > 1500 && chance(pGlitch)) {
        // At least 1300 ms before the device sends: a second 0x04 up to 100 ms later and the quiet
        // second after it still fit in. The NAK that follows is thus flushed and does not count as
        // an answer to the next block.
        const qint64 g = at + uniform(1, int(go - at) - 1300);
        arrivals.emplace(g, eot());
        const bool twice = chance(0.3);
        if (twice)
            arrivals.emplace(g + uniform(5, 100), eot());
        // The receiver still misses data, so it drops until the line is quiet and then sends one
        // NAK. The second 0x04 falls into that time and adds no try.
        if (sizeKnown && have < blocks.size()) {
            cost(1, "a lone 0x04 short of the size"); // a second one is dropped with it
        } else if (eotPending || twice) {
            // A 0x04 after our NAK to one: taken for the device's end, and
            // without a size that cannot be told apart.
            if (have < blocks.size())
                partial = have;
            // For the model the receiver has ended, so send() ignores what the device still sends.
            // partial is set only if blocks are missing, and then lets run() accept the shorter
            // file.
            phase = 3;
        } else {
            // The receiver now awaits a second EOT. The device knows nothing of it: a block takes
            // this back, and its first real EOT already ends the file.
            eotPending = true;
        }
    }
    const bool nak = answer == Ymodem::Answer::Nak;
    switch (dev) {
    // The states that wait for an answer. A NAK repeats the sending and keeps the place; anything
    // else that hear() let through goes on to the next.
    case HeaderSent:
        if (nak)
            send(HeaderBlock, 0, go);
        else
            dev = FirstSent, send(FirstBlock, 0, go);
        break;
    case FirstSent:
    case Data:
        if (nak) {
            send(dev == FirstSent ? FirstBlock : DataBlock, current, go);
            break;
        }
        // From -1 after the first block to 0, then on. The block at skipAt is passed over here,
        // and send() then finds an index above have.
        ++current;
        if (current == skipAt)
            ++current;
        if (current < blocks.size())
            dev = Data, send(DataBlock, current, go);
        else
            dev = EotSent, send(EndOfFile, 0, go);
        break;
    // The first EOT is meant to be answered with NAK, so sending it again is the normal course.
    // Only the final ACK C brings the device to Done.
    case EotSent:
    case Eot2Sent:
        if (nak)
            dev = Eot2Sent, send(EndOfFile, 0, go);
        else
            dev = Done;
        break;
    default:
        break;
    }
}

// One look at the line, then the waits as the core set them and the
// answers on their way to the device.
void FaultyRun::step(const std::function<void()> &feed)
{
    // said only grows, so the entries from here on are the answers of this look.
    const int before = r.said.size();
    feed();
    if (trace) {
        for (int i = before; i < r.said.size(); ++i)
            qDebug("    answer %d, state %d", int(r.said.at(i)), r.core.stateNumber());
    }
    // One millisecond on the way, so an answer is never heard in the same instant as the bytes
    // that caused it.
    for (int i = before; i < r.said.size(); ++i)
        heard.emplace(now + 1, r.said.at(i));
    // Done after the whole look, so the last wait set in it counts. It is then set back to
    // KeepWait: otherwise each later look would push the deadline out again and it would never
    // pass.
    if (r.lastWait == Actions::RestartWait)
        deadlineAt = now + BlockMs;
    else if (r.lastWait == Actions::GraceWait)
        deadlineAt = now + r.graceMs;
    else if (r.lastWait == Actions::StopWait)
        deadlineAt = -1;
    r.lastWait = Actions::KeepWait;
    // The same for the quiet wait. It also stops when the download is over, as a failure may leave
    // it running.
    if (r.quietWait == Actions::RestartWait)
        quietAt = now + QuietMs;
    else if (r.quietWait == Actions::StopWait || r.over())
        quietAt = -1;
    r.quietWait = Actions::KeepWait;
}

// The seed comes first because it is what repeats the run; the rest shows outcome and expectation
// side by side.
QString FaultyRun::describe(const QString &what) const
{
    return QStringLiteral("seed %1: %2 (outcome %3, expected %4; %5 bytes kept of %6, size %7, "
                          "at most %8 tries in a row)")
        .arg(seed)
        .arg(what, r.outcome, mustEnd.isEmpty() ? QStringLiteral("the file") : mustEnd)
        .arg(r.file.size())
        .arg(expected().size())
        .arg(sizeKnown ? "announced" : "not announced")
        .arg(maxTries);
}

QString FaultyRun::run()
{
    if (trace)
        qDebug("size %d known %d block %d damage %g inside %g cut %g lose %g stray %g copy %g late %g "
               "noise %g answers %g glitch %g slow %d chunk %d burst %d/%d skip %d header %d cancel %d/%d",
               payload.size(), sizeKnown, blockSize, pDamage, pNoiseInside, pTruncate, pLose, pStray,
               pCopy, pLate, pNoise, pLoseAnswer, pGlitch, slowestMs, maxChunk, burstAt, burstLeft,
               skipAt, headerAt, cancelAt, cancelHow);
    // 100000 s of simulated time. A run that gets here goes round in circles and is reported as
    // neither ended nor failed.
    const qint64 limit = qint64(100000) * 1000;
    while (!r.over() && now < limit) {
        // Polling stops with the receiver's first answer, so it cannot keep a run alive in which
        // all else has stopped.
        const bool polling = r.said.isEmpty() && polls < 20;
        qint64 next = std::numeric_limits<qint64>::max();
        for (const qint64 t : {arrivals.empty() ? next : arrivals.begin()->first,
                               heard.empty() ? next : heard.begin()->first,
                               actions.empty() ? next : actions.begin()->first,
                               quietAt >= 0 ? quietAt : next, deadlineAt >= 0 ? deadlineAt : next,
                               polling ? nextPoll : next})
            next = qMin(next, t);
        // No byte, answer or wait is left, so nothing could ever happen again. The check behind
        // the loop reports it, as the download is not over.
        if (next == std::numeric_limits<qint64>::max())
            break;
        // Time jumps to the next event, and each pass handles one. Others at the same time follow
        // in the next passes, in the order of the branches: answers, bytes, the device, then quiet
        // and deadline. Bytes thus win over a wait that runs out in the same millisecond.
        now = next;
        if (!heard.empty() && heard.begin()->first == now) {
            const Ymodem::Answer answer = heard.begin()->second;
            heard.erase(heard.begin());
            hear(answer, now);
        } else if (!arrivals.empty() && arrivals.begin()->first == now) {
            const QByteArray data = arrivals.begin()->second;
            arrivals.erase(arrivals.begin());
            if (trace)
                qDebug("%lld in %s", now, data.left(8).toHex(' ').constData());
            step([&] { r.arrive(data); });
        } else if (!actions.empty() && actions.begin()->first == now) {
            const Ymodem::Answer answer = actions.begin()->second;
            actions.erase(actions.begin());
            act(answer, now);
        } else if (quietAt == now) {
            // Cleared before the look, since the look may start the wait anew; clearing it
            // afterwards would wipe that out.
            quietAt = -1;
            if (trace)
                qDebug("%lld quiet", now);
            step([&] { r.quiet(); });
        } else if (deadlineAt == now) {
            // Cleared first for the same reason: the NAK at a deadline starts the next one.
            deadlineAt = -1;
            if (trace)
                qDebug("%lld deadline", now);
            step([&] { r.overdue(); });
        } else {
            // The page polls for the header every 3 s, 20 times.
            ++polls;
            // nextPoll begins at 0, so the first poll happens at once and wakes the device. Later
            // polls change nothing for a device that is already sending.
            nextPoll = now + 3000;
            if (dev == Idle)
                dev = HeaderSent, send(HeaderBlock, 0, now + 1 + uniform(1, slowestMs));
        }
    }

    // The order of the checks matters: a run that never ended or a model that lost track makes the
    // comparison of outcomes below meaningless.
    if (!r.over())
        return describe(QStringLiteral("the download neither ended nor failed"));
    if (!modelError.isEmpty())
        return describe(modelError);
    // Only a cancel that was the true cause is timed. It may be held back by a broken frame, but
    // not beyond the quiet second that settles it.
    if (r.outcome == QLatin1String("cancelled") && mustEnd == QLatin1String("cancelled")
        && now > cancelArrives + QuietMs)
        return describe(QStringLiteral("the device's cancel was seen late"));
    if (r.outcome == QLatin1String("end")) {
        if (mustEnd.isEmpty() || mustEnd == QLatin1String("cancelled")) {
            // A cancel may come behind the last EOT, too late to matter.
            if (r.file == expected())
                return QString();
            // Two lone 0x04 around our NAK look like an end: without a size
            // that cannot be told apart, and the file ends at a block.
            if (partial >= 0 && r.file == expected().left(partial * blockSize))
                return QString();
            // Reached when the file is neither whole nor cut at the block where two stray EOTs
            // ended it.
            return describe(QStringLiteral("a wrong file was delivered"));
        }
        return describe(QStringLiteral("the download ended where it had to fail"));
    }
    // The opposite case: the core gave up although the sum of tries stayed below eleven and no
    // device fault was planned.
    if (mustEnd.isEmpty())
        return describe(QStringLiteral("the download failed without a cause"));
    if (r.outcome != mustEnd)
        return describe(QStringLiteral("the download failed for another cause"));
    return QString();
}

} // namespace

void TestYmodemCore::faultyLines()
{
    // YMODEM_SEED runs one sequence (YMODEM_TRACE shows it), YMODEM_BASE
    // another set of them.
    quint32 base = 20261217u;
    // Without these variables the same 4000 seeds run each time. YMODEM_SEED is read last and so
    // wins over YMODEM_BASE.
    if (qEnvironmentVariableIsSet("YMODEM_BASE"))
        base = quint32(qEnvironmentVariableIntValue("YMODEM_BASE"));
    if (qEnvironmentVariableIsSet("YMODEM_SEED"))
        base = quint32(qEnvironmentVariableIntValue("YMODEM_SEED"));
    const int count = qEnvironmentVariableIsSet("YMODEM_SEED") ? 1 : 4000;
    // Each run has a seed of its own and shares nothing with the others, so the number in a
    // message is enough to repeat it. The first fault ends the test.
    for (int i = 0; i < count; ++i) {
        const QString fault = FaultyRun(base + quint32(i)).run();
        QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral(" (YMODEM_SEED=%1 runs it alone)")
                                                   .arg(base + quint32(i))));
    }
}

// No application object and no event loop are needed: time-outs are plain calls here. The moc file
// is included below because the class with Q_OBJECT is declared in a source file.
QTEST_APPLESS_MAIN(TestYmodemCore)
#include "tst_ymodemcore.moc"
