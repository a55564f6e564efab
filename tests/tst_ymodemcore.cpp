// The receive core and its tokenizer alone: bytes and time-outs in,
// decisions out, without a port, a timer or an event loop.

#include "pages/rtu/packetbuilder.h"
#include "pages/rtu/ymodemcore.h"
#include "pages/rtu/ymodemfeed.h"

#include "tests/support/testframes.h"

#include <QtTest>

#include <algorithm>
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
const int QuietMs = Ymodem::QuietTimeoutMs;
const int BlockMs = Ymodem::BlockTimeoutMs;

using YmodemFrames::pattern;

QByteArray bytes(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), int(list.size()));
}

QString failureName(Failure f)
{
    switch (f) {
    case Failure::None: return QStringLiteral("none");
    case Failure::Cancelled: return QStringLiteral("cancelled");
    case Failure::OutOfOrder: return QStringLiteral("out of order");
    case Failure::TooManyTries: return QStringLiteral("timed out");
    case Failure::Announced: return QStringLiteral("announced");
    case Failure::TooLarge: return QStringLiteral("too large");
    }
    return QString();
}

// What the core decided over a run, as the adapter would see it.
struct Record
{
    ReceiveCore core;
    QByteArray buffer;
    QByteArray answers;
    QByteArray file;
    QString outcome = QStringLiteral("running"); // "end" or a failure's name
    bool sentCancel = false;
    Actions::Wait lastWait = Actions::KeepWait;
    int graceMs = 0;
    Actions::Wait quietWait = Actions::KeepWait; // the last change of the quiet wait

    void carry(const Actions &a)
    {
        if (a.failure != Failure::None) {
            outcome = failureName(a.failure);
            if (a.failure == Failure::Announced)
                outcome += QLatin1Char(' ') + QString::number(a.announced);
            sentCancel = a.sendCancel;
            return;
        }
        if (a.openFile)
            file.clear();
        file += a.store;
        PacketBuilder builder;
        builder.buildAnswer(a.answer);
        answers += builder.packet;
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
        if (d.quiet != Actions::KeepWait)
            quietWait = d.quiet;
        if (logging)
            log << describe(d);
    }

    // The decisions of one look at the line, for the log.
    static QString describe(const Ymodem::Decisions &d)
    {
        static const char *const answerNames[] = {"", "ack", "ackC", "nak", "final ackC"};
        static const char *const waitNames[] = {"", "restart", "grace", "stop"};
        QStringList parts;
        for (const Actions &a : d.actions) {
            QStringList words;
            if (a.openFile)
                words << QStringLiteral("open");
            if (!a.store.isEmpty())
                words << QStringLiteral("store %1").arg(a.store.size());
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
            if (!words.isEmpty())
                parts << words.join(QLatin1Char(' '));
        }
        if (d.quiet == Actions::RestartWait)
            parts << QStringLiteral("quiet");
        else if (d.quiet == Actions::StopWait)
            parts << QStringLiteral("no quiet");
        return parts.join(QStringLiteral(", "));
    }
    bool logging = false;
    QStringList log; // one entry a look at the line
    bool over() const { return outcome != QLatin1String("running"); }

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
    void quiet()
    {
        if (!over())
            carry(Ymodem::takeQuiet(core, buffer));
    }
    void overdue()
    {
        if (!over())
            carry(Ymodem::takeDeadline(core, buffer));
    }
};

// One step of a table row: bytes arriving in one read, or a time-out.
struct Step
{
    enum Kind { Arrive, Quiet, Deadline } kind = Arrive;
    QByteArray data;
};
using Steps = QList<Step>;

Step arrive(const QByteArray &b) { return Step{Step::Arrive, b}; }
Step quiet() { return Step{Step::Quiet, QByteArray()}; }
Step overdue() { return Step{Step::Deadline, QByteArray()}; }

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
    QByteArray b(length, '\0');
    for (char &c : b) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return b;
}

QByteArray damage(QByteArray frame, int at = 40)
{
    frame[at] = char(frame.at(at) ^ 0x10);
    return frame;
}

QByteArray eot() { return QByteArray(1, EOT); }
QByteArray canCan() { return bytes({CAN, CAN}); }
QByteArray ackC() { return bytes({ACK, 'C'}); }

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestYmodemCore : public QObject
{
    Q_OBJECT

private slots:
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

    const QByteArray block = F::frame(STX, 2, pattern(1024));
    const QByteArray small = F::frame(SOH, 3, pattern(100));
    QByteArray damaged = block;
    damaged[500] = char(damaged.at(500) ^ 0x04);

    QTest::newRow("a frame and what follows it") << block + eot() + canCan() << false
                                                 << "frame:1029 eot:1 cancel:2" << 0;
    QTest::newRow("two frames in one read") << small + block << false << "frame:133 frame:1029" << 0;
    QTest::newRow("noise up to a frame") << QByteArray("xy\x04z") + small << false
                                         << "noise:4 frame:133" << 0;
    QTest::newRow("noise up to CAN CAN") << QByteArray("UU\x18\x18UU") << false
                                         << "noise:2 cancel:2 noise:2" << 0;
    QTest::newRow("a lone CAN inside noise") << QByteArray("U\x18U") << false << "noise:3" << 0;
    QTest::newRow("a CAN at the end waits") << QByteArray("U\x18") << false << "noise:1" << 1;
    QTest::newRow("... until the line is quiet") << QByteArray("\x18") << true << "noise:1" << 0;
    QTest::newRow("EOT then noise") << QByteArray("\x04x") << false << "eot:1 noise:1" << 0;
    QTest::newRow("EOT EOT") << QByteArray("\x04\x04") << false << "eot:1 eot:1" << 0;
    QTest::newRow("a false start is noise") << QByteArray("\x02\x05\x05zz") + small << false
                                            << "noise:5 frame:133" << 0;
    QTest::newRow("a damaged frame") << damaged + eot() << false << "bad:1029 eot:1" << 0;
    QTest::newRow("a frame under way waits") << block.left(600) << false << "" << 600;
    QTest::newRow("a frame cut short when quiet") << block.left(600) << true << "cut:600" << 0;
    QTest::newRow("a frame broken off by CAN CAN, quiet")
        << block.left(50) + canCan() << true << "cancel:52" << 0;
    QTest::newRow("CAN CAN as the frame's last two bytes")
        << block.left(1027) + canCan() << false << "cancel:1029" << 0;
    QTest::newRow("CAN CAN across the frame's end")
        << block.left(1028) + canCan() << false << "cancel:1030" << 0;
    QTest::newRow("a damaged frame ending in CAN waits for one more byte")
        << block.left(1028) + QByteArray(1, CAN) << false << "" << 1029;
    QTest::newRow("... and is a damaged frame when quiet")
        << block.left(1028) + QByteArray(1, CAN) << true << "bad:1029" << 0;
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
    while (Ymodem::nextToken(input, offset, lineQuiet, &token)) {
        QVERIFY(token.length > 0);
        got << names.at(token.kind) + QLatin1Char(':') + QString::number(token.length);
        offset += token.length;
        QCOMPARE(token.followed, offset < input.size());
    }
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
    QCOMPARE(input.size() - offset, left);
}

// --- core ----------------------------------------------------------------------

void TestYmodemCore::core_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("state"); // -1: not compared
    QTest::addColumn<int>("tries"); // -1: not compared

    const QByteArray payload = pattern(1500);
    const QList<QByteArray> blocks = F::dataFrames(payload, 1024, 2);
    const QByteArray b2 = blocks.at(0), b3 = blocks.at(1);
    const QByteArray first = F::frame(STX, 1, QByteArray(1024, 'F'));
    const QByteArray sized = F::header("log", "1500");
    const QByteArray sizeless = F::header("log", "");
    QByteArray whole = payload; // without a size every block is kept whole
    whole.append(2048 - 1500, '\x1A');
    const Steps start = {arrive(sized), arrive(first)};
    const Steps startNoSize = {arrive(sizeless), arrive(first)};
    const QByteArray begun = ackC() + bytes({ACK});
    const QByteArray ack(1, ACK), nak(1, NAK);
    QByteArray damaged = b2;
    damaged[40] = char(damaged.at(40) ^ 0x10);

    QTest::newRow("a file with its size")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive(eot())})
        << begun + ack + ack + nak + ackC() << payload << "end" << 0 << -1;
    QTest::newRow("header, first block and a block in one read")
        << Steps{arrive(sized + first + b2)} << begun + ack << payload.left(1024) << "running" << 2 << 0;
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
    QTest::newRow("no size: 04, 35, 04 are never an end")
        << (startNoSize + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive("5"), arrive(eot())})
        << begun + ack + ack + nak + nak << whole << "running" << 4 << 1;
    QTest::newRow("no size: a 0x04 inside noise is noise")
        << (startNoSize + Steps{arrive(b2), arrive("5\x04" "5")}) << begun + ack
        << payload.left(1024) << "running" << 2 << 0;
    QTest::newRow("no size: the next block after our NAK goes on with the file")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(b3), arrive(eot()), arrive(eot())})
        << begun + ack + nak + ack + nak + ackC() << whole << "end" << 0 << -1;
    QTest::newRow("no size: the last block again after our NAK is a try")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(b2)})
        << begun + ack + nak + ack << payload.left(1024) << "running" << 2 << 1;
    QTest::newRow("no size: a damaged block after our NAK: that 0x04 was no end")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(damage(b3)), quiet(), arrive(eot())})
        << begun + ack + nak + nak + nak << payload.left(1024) << "running" << 4 << 1;
    QTest::newRow("no size: two lone 0x04 around our NAK end the file")
        << (startNoSize + Steps{arrive(b2), arrive(eot()), arrive(eot())})
        << begun + ack + nak + ackC() << payload.left(1024) << "end" << 0 << -1;
    QTest::newRow("size: EOT short of it is asked for again, a second one too")
        << (start + Steps{arrive(b2), arrive(eot()), quiet(), arrive(eot()), quiet()})
        << begun + ack + nak + nak << payload.left(1024) << "running" << 2 << 2;
    QTest::newRow("size: after an EOT short of it the file goes on")
        << (start + Steps{arrive(b2), arrive(eot()), quiet(), arrive(eot()), quiet(), arrive(b3)})
        << begun + ack + nak + nak + ack << payload << "running" << 3 << 0;
    QTest::newRow("size: the block it waits for is dropped behind an EOT short of it")
        << (start + Steps{arrive(b2), arrive(eot() + b3), quiet(), arrive(b3)})
        << begun + ack + nak + ack << payload << "running" << 3 << 0;
    QTest::newRow("size: a damaged block after our NAK leaves the end awaited")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive(damage(b3)), quiet(),
                          arrive(eot())})
        << begun + ack + ack + nak + nak + ackC() << payload << "end" << 0 << -1;
    QTest::newRow("size: the last block again after our NAK leaves the end awaited")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot()), arrive(b3), arrive(eot()),
                          arrive(eot())})
        << begun + ack + ack + nak + ack + nak + ackC() << payload << "end" << 0 << -1;
    QTest::newRow("size: noise after our NAK leaves the end awaited")
        << (start + Steps{arrive(b2), arrive(b3), arrive(eot() + "x"), arrive("?"), arrive(eot())})
        << begun + ack + ack + nak + ackC() << payload << "end" << 0 << -1;
    QTest::newRow("empty log")
        << Steps{arrive(F::header("log", "0")), arrive(first), arrive(eot()), arrive(eot())}
        << begun + nak + ackC() << QByteArray() << "end" << 0 << -1;

    // Tries.
    QTest::newRow("only a stored block resets the tries")
        << (startNoSize + Steps{overdue(), overdue(), arrive(eot()), arrive("5"), arrive(b2)})
        << begun + nak + nak + nak + ack << payload.left(1024) << "running" << 2 << 0;
    QTest::newRow("tries: a 0x04 resets nothing")
        << (startNoSize + Steps{arrive(b2), overdue(), overdue(), arrive(eot()), arrive("5")})
        << begun + ack + nak + nak + nak << payload.left(1024) << "running" << 2 << 3;
    QTest::newRow("the eleventh missed deadline fails")
        << (start + repeated(overdue(), 11)) << begun + QByteArray(10, NAK) << QByteArray()
        << "timed out" << 0 << -1;
    QTest::newRow("a repeated block is one of those tries")
        << (start + Steps{arrive(b2)} + repeated(overdue(), 5) + repeated(arrive(b2), 6))
        << begun + ack + QByteArray(5, NAK) + QByteArray(5, ACK) << payload.left(1024)
        << "timed out" << 0 << -1;
    QTest::newRow("a damaged block: NAK once the line is quiet")
        << (start + Steps{arrive(damaged), arrive("noise"), quiet(), arrive(b2)})
        << begun + nak + ack << payload.left(1024) << "running" << 2 << 0;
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
    QTest::newRow("dropping: the NAK at the deadline is no second try")
        << (start + Steps{arrive(damaged), arrive("x"), overdue(), arrive(damaged), arrive("x"),
                          overdue()})
        << begun + nak + nak << QByteArray() << "running" << 2 << 2;
    QTest::newRow("dropping: even a whole block goes until the line is quiet")
        << (start + Steps{arrive(damaged), arrive(b2), quiet()}) << begun + nak << QByteArray()
        << "running" << 2 << 1;
    QTest::newRow("a block twice in one read: one answer")
        << (start + Steps{arrive(b2 + b2)}) << begun + ack << payload.left(1024) << "running" << 2 << 0;
    QTest::newRow("a copy is one only right behind its block")
        << (start + Steps{arrive(b2 + "x"), arrive(b2)}) << begun + ack + ack << payload.left(1024)
        << "running" << 2 << 1;
    QTest::newRow("a block past the announced size: acknowledged, not kept, a try")
        << (start + Steps{arrive(b2), arrive(b3), arrive(F::frame(STX, 4, "more")),
                          arrive(F::frame(STX, 5, "more"))})
        << begun + ack + ack + ack + ack << payload << "running" << 3 << 2;
    QTest::newRow("the header again and again before the first block: eleven fail")
        << (Steps{arrive(sized)} + repeated(arrive(sized), 11)) << ackC().repeated(11) << QByteArray() << "timed out" << 0 << -1;
    QTest::newRow("a line that never goes quiet: NAK at the deadline")
        << (start + Steps{arrive(damaged), arrive("x"), overdue(), arrive(b2)})
        << begun + nak + ack << payload.left(1024) << "running" << 2 << 0;

    // Cancels.
    QTest::newRow("CAN CAN in a read of its own")
        << (start + Steps{arrive(b2), arrive(canCan())}) << begun + ack << payload.left(1024)
        << "cancelled" << 0 << -1;
    QTest::newRow("CAN CAN in two reads")
        << (start + Steps{arrive(QByteArray(1, CAN)), arrive(QByteArray(1, CAN))}) << begun
        << QByteArray() << "cancelled" << 0 << -1;
    QTest::newRow("CAN CAN behind a block in the same read")
        << (start + Steps{arrive(b2 + canCan())}) << begun + ack << payload.left(1024)
        << "cancelled" << 0 << -1;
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

    // Order and size.
    QTest::newRow("a first block with another number")
        << Steps{arrive(sized), arrive(b2)} << ackC() << QByteArray() << "out of order" << 0 << -1;
    QTest::newRow("a block skipped") << (start + Steps{arrive(b3)}) << begun << QByteArray()
                                     << "out of order" << 0 << -1;
    QTest::newRow("the header amid the data") << (start + Steps{arrive(b2), arrive(sized)})
                                              << begun + ack << payload.left(1024)
                                              << "out of order" << 0 << -1;
    QTest::newRow("a header announcing more than 1 MiB")
        << Steps{arrive(F::header("log", "1048577"))} << QByteArray() << QByteArray()
        << "announced 1048577" << 0 << -1;
    QTest::newRow("a header announcing exactly 1 MiB is taken")
        << Steps{arrive(F::header("log", "1048576"))} << ackC() << QByteArray() << "running" << 1 << 0;

    // 1 MiB in 1024 blocks, numbered 2 to 1025; without a size the ceiling
    // stops the data, with one the size does.
    const QByteArray mib = varied(1024 * 1024);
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
    QTest::newRow("block numbers wrap past 255")
        << (startNoSize + wrapSteps + Steps{arrive(small.last()), arrive(eot()), arrive(eot())})
        << begun + QByteArray(256, ACK) + ack + nak + ackC() << wrapped << "end" << 0 << -1;
    QTest::newRow("after the wrap a block numbered 255 is out of order")
        << (startNoSize + wrapSteps + Steps{arrive(small.at(253))})
        << begun + QByteArray(256, ACK) << wrapped << "out of order" << 0 << -1;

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

    Record r;
    for (const Step &s : qAsConst(steps)) {
        if (s.kind == Step::Arrive)
            r.arrive(s.data);
        else if (s.kind == Step::Quiet)
            r.quiet();
        else
            r.overdue();
    }
    QCOMPARE(r.answers.toHex(' '), answers.toHex(' '));
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.file, file);
    if (state >= 0)
        QCOMPARE(r.core.stateNumber(), state);
    if (tries >= 0)
        QCOMPARE(r.core.tries(), tries);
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

    QTest::newRow("a file with its size")
        << Steps{arrive(sized + first), arrive(b2), arrive(b3), arrive(eot()), arrive(eot())}
        << "open 5% ackC restart, quiet | 35% ack restart, no quiet"
           " | store 1024 75% ack restart, no quiet | store 476 75% ack restart, no quiet"
           " | 85% nak restart, no quiet | final ackC stop end, no quiet";
    QTest::newRow("a block under way: grace for its length, then cut")
        << Steps{arrive(sized), arrive(first), arrive(b2.left(10)), arrive(b2.mid(10, 500)),
                 overdue(), overdue(), quiet()}
        << "open 5% ackC restart, no quiet | 35% ack restart, no quiet | quiet | quiet | grace 1072"
           " | cut restart | nak restart, no quiet";
    QTest::newRow("a small block under way: its own grace")
        << Steps{arrive(F::header("log", "")), arrive(first), arrive(small.left(100)), overdue(),
                 arrive(small.mid(100))}
        << "open 5% ackC restart, no quiet | 35% ack restart, no quiet | quiet | grace 139"
           " | store 128 75% ack restart, no quiet";
    QTest::newRow("a damaged block: quiet from its last byte, NAK at the deadline")
        << Steps{arrive(sized), arrive(first), arrive(damage(b2)), arrive("x"), overdue(), arrive(b2)}
        << "open 5% ackC restart, no quiet | 35% ack restart, no quiet | quiet | quiet"
           " | nak restart, no quiet | store 1024 75% ack restart, no quiet";
    QTest::newRow("a failure stops the deadline")
        << Steps{arrive(sized), arrive(first), arrive(b3)}
        << "open 5% ackC restart, no quiet | 35% ack restart, no quiet | stop out of order, no quiet";
}

void TestYmodemCore::decisions()
{
    QFETCH(Steps, steps);
    QFETCH(QString, expected);

    Record r;
    r.logging = true;
    for (const Step &s : qAsConst(steps)) {
        if (s.kind == Step::Arrive)
            r.arrive(s.data);
        else if (s.kind == Step::Quiet)
            r.quiet();
        else
            r.overdue();
    }
    QCOMPARE(r.log.join(QStringLiteral(" | ")), expected);
}

// --- a generator of faulty lines ------------------------------------------------

namespace {

// The device's side and the line between, in simulated milliseconds: the
// device answers in the dialect the receiver expects; the line loses
// answers, damages and splits what the device sends, adds noise.
struct FaultyLine
{
    explicit FaultyLine(quint32 seed) : rng(seed) { choose(); }

    // What one sequence does wrong.
    bool sizeKnown = true;
    int blockSize = 1024;
    double loseAnswer = 0;
    double repeatBlock = 0;
    double flipBit = 0;
    double noiseBetween = 0;
    double noiseInside = 0;
    int slowestMs = 50;
    int maxChunk = 2000;
    int strayEotAt = -1;
    int skipAt = -1;
    int headerAt = -1;
    int cancelAt = -1;  // at this sending
    int cancelHow = 0;  // 0 its own write, 1 behind it, 2 inside it, 3 in noise

    bool benign = true; // only slow or split: the file must arrive
    QByteArray payload;
    QList<QByteArray> blocks;

    std::mt19937 rng;
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < p; }

    void choose()
    {
        payload = QByteArray(uniform(0, 5000), '\0');
        for (char &c : payload)
            c = char(uniform(0, 255));
        sizeKnown = chance(0.5);
        blockSize = chance(0.2) ? 128 : 1024;
        blocks = F::dataFrames(payload, blockSize, 2);
        // A few faults at a time, so that many sequences still get through.
        const int faults = uniform(0, 4);
        for (int i = 0; i < faults; ++i) {
            const int fault = uniform(0, 11);
            if (fault != 5 && fault != 6)
                benign = false;
            switch (fault) {
            case 0: loseAnswer = 0.15; break;
            case 1: repeatBlock = 0.2; break;
            case 2: flipBit = 0.15; break;
            case 3: noiseBetween = 0.3; break;
            case 4: noiseInside = 0.1; break;
            case 5: slowestMs = 9500; break;
            case 6: maxChunk = 1; break;
            case 7: strayEotAt = uniform(0, blocks.size() + 2); break;
            case 8: // a block missing before the last one (a missing last one is a shorter file)
                skipAt = blocks.size() > 1 ? uniform(0, blocks.size() - 2) : -1;
                break;
            case 9: headerAt = uniform(0, blocks.size()); break;
            default:
                cancelAt = uniform(0, blocks.size() + 3);
                cancelHow = uniform(0, 3);
                break;
            }
        }
        if (maxChunk > 1 && chance(0.5))
            maxChunk = uniform(1, 200);
    }

    QByteArray expected() const
    {
        QByteArray e = payload;
        if (!sizeKnown)
            e.append((blockSize - e.size() % blockSize) % blockSize, '\x1A');
        return e;
    }

    QByteArray noise()
    {
        static const char kinds[] = {'U', EOT, CAN, SOH, STX, 'x', 0};
        QByteArray n;
        const int length = uniform(1, 6);
        for (int i = 0; i < length; ++i)
            n.append(chance(0.5) ? kinds[uniform(0, 6)] : char(uniform(0, 255)));
        // A CAN CAN of the line itself would be a cancel nobody sent.
        while (n.contains(bytes({CAN, CAN})))
            n.replace(bytes({CAN, CAN}), bytes({CAN, 'U'}));
        if (n.contains(EOT))
            eotInNoise = true;
        return n;
    }

    bool eotInNoise = false;
};

// Runs one sequence; an empty string when its outcome is sound.
QString runSequence(quint32 seed)
{
    FaultyLine line(seed);
    Record r;
    const bool trace = qEnvironmentVariableIsSet("YMODEM_TRACE");
    if (trace)
        qDebug("size %d known %d block %d lose %g repeat %g flip %g noise %g/%g slow %d chunk %d "
               "stray %d skip %d header %d cancel %d/%d",
               line.payload.size(), line.sizeKnown, line.blockSize, line.loseAnswer, line.repeatBlock,
               line.flipBit, line.noiseBetween, line.noiseInside, line.slowestMs, line.maxChunk,
               line.strayEotAt, line.skipAt, line.headerAt, line.cancelAt, line.cancelHow);
    qint64 now = 0;
    qint64 quietAt = -1, deadlineAt = -1, lineFreeAt = 0;
    qint64 cancelArrives = -1;
    std::multimap<qint64, QByteArray> arrivals;
    std::multimap<qint64, char> heard; // our answers reaching the device

    enum { Idle, HeaderSent, FirstSent, Data, EotSent, Eot2Sent, Done, Silent } dev = Idle;
    int current = 0, sendings = 0, polls = 0;
    bool headerAcked = false;
    bool endedEarly = false; // the device's EOT came before all was taken
    qint64 nextPoll = 0;

    // One write of the device: paced at 9600 baud, in pieces.
    auto transmit = [&](QByteArray out, int delayMs) {
        if (dev == Silent)
            return;
        const int index = sendings++;
        if (line.chance(line.noiseBetween))
            out.prepend(line.noise());
        if (index == line.strayEotAt) {
            out.prepend(QByteArray(1, EOT));
            line.eotInNoise = true;
        }
        if (out.size() > 100 && line.chance(line.noiseInside))
            out.insert(line.uniform(10, out.size() - 10), line.noise());
        if (out.size() > 100 && line.chance(line.flipBit)) {
            const int at = line.uniform(1, out.size() - 1);
            out[at] = char(out.at(at) ^ (1 << line.uniform(0, 7)));
        }
        bool cancel = false;
        if (index == line.cancelAt) {
            cancel = true;
            if (line.cancelHow == 2 && out.size() > 3)
                out = out.left(line.uniform(1, out.size() - 1)) + canCan();
            else if (line.cancelHow == 3)
                out += "UU" + canCan() + "UU";
            else
                out += canCan();
        }
        qint64 t = qMax(now + delayMs, lineFreeAt);
        if (trace)
            qDebug("    device sends %d bytes %s at %lld", out.size(), out.left(4).toHex(' ').constData(), t);
        int off = 0;
        QList<QPair<qint64, QByteArray>> pieces;
        if (cancel && line.cancelHow == 0 && out.size() > 2) {
            // The cancel in a write of its own, a moment later.
            pieces << qMakePair(qint64(0), out.left(out.size() - 2));
            pieces << qMakePair(qint64(50), canCan());
        } else {
            pieces << qMakePair(qint64(0), out);
        }
        for (const auto &piece : pieces) {
            t += piece.first;
            const QByteArray &data = piece.second;
            for (off = 0; off < data.size();) {
                // A read never waits longer than the quiet time for its bytes.
                const int n = qMin(qMin(line.uniform(1, line.maxChunk), 900), data.size() - off);
                t += (n * 10 * 1000 + 9599) / 9600;
                arrivals.emplace(t, data.mid(off, n));
                off += n;
            }
        }
        lineFreeAt = t;
        if (cancel) {
            cancelArrives = t;
            dev = Silent;
        }
    };
    auto delay = [&]() { return line.uniform(1, line.slowestMs); };
    auto sendBlock = [&](int i) {
        if (i == line.headerAt) {
            line.headerAt = -1;
            transmit(F::header("log", line.sizeKnown ? QByteArray::number(line.payload.size()) : ""),
                     delay());
            return;
        }
        QByteArray b = line.blocks.at(i);
        if (line.chance(line.repeatBlock))
            b += b; // sent twice without waiting
        transmit(b, delay());
    };
    auto nextBlock = [&]() {
        ++current;
        if (current == line.skipAt)
            ++current;
        if (current < line.blocks.size()) {
            dev = Data;
            sendBlock(current);
        } else {
            dev = EotSent;
            if (r.file.size() < line.expected().size())
                endedEarly = true;
            transmit(eot(), delay());
        }
    };
    auto deviceHears = [&](char b) {
        switch (dev) {
        case Idle:
            if (b == 'C')
                dev = HeaderSent,
                transmit(F::header("log", line.sizeKnown ? QByteArray::number(line.payload.size()) : ""),
                         delay());
            break;
        case HeaderSent:
            // The first block goes on the "C" of our ACK "C", not on a poll.
            if (b == 'C' && headerAcked)
                dev = FirstSent, transmit(F::frame(STX, 1, QByteArray(1024, 'F')), delay());
            headerAcked = b == ACK;
            if (b == NAK)
                transmit(F::header("log", line.sizeKnown ? QByteArray::number(line.payload.size()) : ""),
                         delay());
            break;
        case FirstSent:
            if (b == ACK) {
                current = -1;
                nextBlock();
            } else if (b == NAK) {
                transmit(F::frame(STX, 1, QByteArray(1024, 'F')), delay());
            }
            break;
        case Data:
            if (b == ACK)
                nextBlock();
            else if (b == NAK)
                sendBlock(current);
            break;
        case EotSent:
        case Eot2Sent:
            if (b == NAK)
                dev = Eot2Sent, transmit(eot(), delay());
            else if (b == ACK && dev == Eot2Sent)
                dev = Done;
            break;
        default:
            break;
        }
    };
    auto answer = [&](const QByteArray &sent) {
        for (const char b : sent) {
            if (!line.chance(line.loseAnswer))
                heard.emplace(now + 1, b);
        }
    };
    auto afterStep = [&](const QByteArray &before) {
        if (trace && r.answers != before)
            qDebug("    out %s state %d", r.answers.mid(before.size()).toHex(' ').constData(),
                   r.core.stateNumber());
        answer(r.answers.mid(before.size()));
        if (r.lastWait == Actions::RestartWait)
            deadlineAt = now + BlockMs;
        else if (r.lastWait == Actions::GraceWait)
            deadlineAt = now + r.graceMs;
        else if (r.lastWait == Actions::StopWait)
            deadlineAt = -1;
        r.lastWait = Actions::KeepWait;
        // The quiet wait as the core started and stopped it.
        if (r.quietWait == Actions::RestartWait)
            quietAt = now + QuietMs;
        else if (r.quietWait == Actions::StopWait || r.over())
            quietAt = -1;
        r.quietWait = Actions::KeepWait;
    };

    while (!r.over() && now < 4000 * 1000) {
        // The page polls for the header every 3 s, 20 times.
        if (r.core.stateNumber() == 0 && r.answers.isEmpty() && polls < 20 && nextPoll <= now) {
            ++polls;
            nextPoll = now + 3000;
            answer("C");
        }
        qint64 next = std::numeric_limits<qint64>::max();
        if (!arrivals.empty())
            next = arrivals.begin()->first;
        if (!heard.empty())
            next = qMin(next, heard.begin()->first);
        if (quietAt >= 0)
            next = qMin(next, quietAt);
        if (deadlineAt >= 0)
            next = qMin(next, deadlineAt);
        if (r.core.stateNumber() == 0 && r.answers.isEmpty() && polls < 20)
            next = qMin(next, nextPoll);
        if (next == std::numeric_limits<qint64>::max())
            break;
        now = next;
        const QByteArray before = r.answers;
        if (trace) {
            if (!heard.empty() && heard.begin()->first == now)
                qDebug("%lld heard %02x", now, quint8(heard.begin()->second));
            else if (!arrivals.empty() && arrivals.begin()->first == now)
                qDebug("%lld in %s", now, arrivals.begin()->second.left(8).toHex(' ').constData());
            else
                qDebug("%lld %s", now, quietAt == now ? "quiet" : "deadline");
        }
        if (!heard.empty() && heard.begin()->first == now) {
            const char b = heard.begin()->second;
            heard.erase(heard.begin());
            deviceHears(b);
        } else if (!arrivals.empty() && arrivals.begin()->first == now) {
            const QByteArray data = arrivals.begin()->second;
            arrivals.erase(arrivals.begin());
            r.arrive(data);
            afterStep(before);
        } else if (quietAt == now) {
            quietAt = -1;
            r.quiet();
            afterStep(before);
        } else if (deadlineAt == now) {
            deadlineAt = -1;
            r.overdue();
            afterStep(before);
        }
    }

    const auto describe = [&](const QString &what) {
        return QStringLiteral("seed %1: %2 (outcome %3, %4 bytes kept of %5, size %6)")
            .arg(seed).arg(what, r.outcome).arg(r.file.size()).arg(line.expected().size())
            .arg(line.sizeKnown ? "announced" : "not announced");
    };
    if (!r.over()) {
        if (r.answers.isEmpty() && polls == 20)
            return QString(); // never started: the page gives up
        return describe(QStringLiteral("the download neither ended nor failed"));
    }
    // A failure of the read that brings the cancel may come from a token
    // before it; any later one must be the cancel, and soon.
    if (cancelArrives >= 0 && now > cancelArrives && r.outcome != QLatin1String("end")) {
        if (r.outcome != QLatin1String("cancelled"))
            return describe(QStringLiteral("the device's cancel was not seen"));
        if (now > cancelArrives + QuietMs)
            return describe(QStringLiteral("the device's cancel was seen late"));
    }
    if (r.outcome != QLatin1String("end")) {
        if (line.benign)
            return describe(QStringLiteral("a slow or split line failed"));
        return QString(); // a failure: the adapter keeps nothing
    }
    if (r.file == line.expected())
        return QString();
    // Two lone 0x04 around our NAK look like an end (noise, or a device
    // that ran ahead on answers meant for copies it sent): without a size
    // that cannot be told apart, and the file ends at a block.
    if (!line.sizeKnown && (line.eotInNoise || endedEarly) && line.expected().startsWith(r.file)
        && r.file.size() % line.blockSize == 0)
        return QString();
    return describe(QStringLiteral("a wrong file was delivered"));
}

} // namespace

void TestYmodemCore::faultyLines()
{
    // YMODEM_SEED runs one sequence, YMODEM_BASE another set of them.
    quint32 base = 20261217u;
    if (qEnvironmentVariableIsSet("YMODEM_BASE"))
        base = quint32(qEnvironmentVariableIntValue("YMODEM_BASE"));
    if (qEnvironmentVariableIsSet("YMODEM_SEED"))
        base = quint32(qEnvironmentVariableIntValue("YMODEM_SEED"));
    const int count = qEnvironmentVariableIsSet("YMODEM_SEED") ? 1 : 4000;
    for (int i = 0; i < count; ++i) {
        const QString fault = runSequence(base + quint32(i));
        QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral(" (YMODEM_SEED=%1 runs it alone)")
                                                   .arg(base + quint32(i))));
    }
}

QTEST_APPLESS_MAIN(TestYmodemCore)
#include "tst_ymodemcore.moc"
