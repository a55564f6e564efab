// The receiver on a fake line: what the core decides reaches the line,
// the file and the signals; also the send direction.

#include "app/registers/timing.h"
#include "pages/rtu/ymodem/receivedfilename.h"
#include "pages/rtu/ymodem/ymodem.h"
#include "tests/support/fakeline.h"
#include "tests/support/ymodemsender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using namespace YmodemFrames;
using DeviceSender = YmodemSender;

// frame with the byte at index at XORed with mask.
QByteArray flipped(QByteArray frame, int at, char mask)
{
    // The frame came in by value, so only this copy changes and the caller can still send the good
    // one. The index must lie inside the frame, and a mask of 0 would damage nothing.
    frame[at] = char(frame.at(at) ^ mask);
    return frame;
}

// Receiver on a fake line, with spies on both outcomes.
struct Fixture
{
    // Member order matters: the line is built before the receiver and destroyed after it, because
    // a receiver destroyed in the middle of a download still writes CAN CAN and closes its line.
    // The spies go first, so they record nothing from that moment.
    FakeLine line;
    ymodem rx;
    QSignalSpy finished{&rx, &ymodem::finRcv};
    QSignalSpy failed{&rx, &ymodem::rcvFailed};

    Fixture() { rx.setPort(&line); }
    // Runs before the members are destroyed, so the spy can still be read. Removing the delivered
    // files also keeps their names free: a later download in the same second would otherwise get
    // "-1" behind its time stamp. Files of failed downloads are left to the receiver to delete.
    ~Fixture()
    {
        for (const QList<QVariant> &args : qAsConst(finished))
            QFile::remove(args.at(0).toString());
    }

    // Header plus the device's first data block; leaves the receiver in state 2.
    void start(const QByteArray &sizeText, const QByteArray &name = "elog")
    {
        line.feed(headerFrame(name, sizeText));
        // Block 1 is acknowledged but its 'F' bytes are not stored; the file's data begins with
        // block 2, which is why the tests build their file blocks from number 2.
        line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
        // Drops the ACK "C" and the ACK of this opening, so a test that uses start() compares only
        // the answers to what it feeds itself.
        line.takeSent();
    }
};

// The tries for one block: the download fails at the one after the last.
const int Tries = 10;

// The receiver's two waits, as its timers.
QTimer *quietWaitOf(ymodem &rx) { return rx.findChild<QTimer *>(QStringLiteral("quietWait")); }
// Both timers are found by object name, so renaming one in the receiver gives a null pointer here
// and no compile error.
QTimer *deadlineOf(ymodem &rx) { return rx.findChild<QTimer *>(QStringLiteral("deadline")); }

// A wait ends now, whatever its time.
void endWait(QTimer *wait)
{
    // Stopping comes first: the slot may start the same timer again, and a stop afterwards would
    // cancel that new run. The signal is invoked by name because QTimer::timeout is private to
    // QTimer; with a direct connection its slots in this thread have run when the call returns.
    wait->stop();
    QMetaObject::invokeMethod(wait, "timeout", Qt::DirectConnection);
}

// Cuts data into arrivals of piece bytes, the last one shorter: 10 bytes in pieces of 7 give 7 and
// 3. Empty data gives an empty list, and piece must be above 0 or the loop does not advance.
QList<QByteArray> inPieces(const QByteArray &data, int piece)
{
    QList<QByteArray> out;
    for (int off = 0; off < data.size(); off += piece)
        out << data.mid(off, piece);
    return out;
}

// Lists bare names, not paths, from the whole receive directory, whichever download made them. A
// test that counts on an exact result has to empty the directory first.
QStringList receivedFiles(ymodem &rx)
{
    return QDir(rx.receiveDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace

// Lets the options travel through a QVariant, which addColumn and QFETCH in senderFaults need. The
// macro has to stand at global scope, so it cannot move into the unnamed namespace above.
Q_DECLARE_METATYPE(YmodemSender::Options)

class TestYmodemAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sendDirection_data();
    void sendDirection();
    void receiveFile_data();
    void receiveFile();
    void unknownSizeKeepsAllBlocks();
    void badBlockIsNakedAndResent_data();
    void badBlockIsNakedAndResent();
    void repeatedBlockStoredOnce();
    void noiseAndRepeatedHeaderAreTolerated();
    void eotWithTrailingByte();
    void stalledTransferGivesUp_data();
    void stalledTransferGivesUp();
    void tooManyBadBlocksGiveUp_data();
    void tooManyBadBlocksGiveUp();
    void senderCancel();
    void adapterCarriesOutTheCore_data();
    void adapterCarriesOutTheCore();
    void abortDuringPolls();
    void resetAfterInterruptedTransfer();
    void portConnectedOnce();
    void finalAckWrittenBeforeClose();
    void headerNameCannotChoosePath_data();
    void headerNameCannotChoosePath();
    void batchEndIsNoHeader_data();
    void batchEndIsNoHeader();
    void senderFaults_data();
    void senderFaults();
    void lineGetsTheAnswers_data();
    void lineGetsTheAnswers();
    void pumpingProgressTakesEveryByteOnce();
    void headerShowsProgressBeforeItsAnswer();
    void bytesInTheHeadersProgress_data();
    void bytesInTheHeadersProgress();
    void pauseBeforeTheFile();
    void graceIsTheBlocksOwn();
    void sameSecondKeepsEarlierFiles_data();
    void sameSecondKeepsEarlierFiles();
    void quitEndsTheDownload_data();
    void quitEndsTheDownload();

private:
    // Lives as long as the test object, so the home directory exists for every test function and
    // is deleted with its contents at the end.
    QTemporaryDir privateHome;
};

void TestYmodemAdapter::initTestCase()
{
    // A home of its own: runs side by side must not see each other's files.
    QVERIFY(privateHome.isValid());
    // Runs once before the first test function, so no receiver has worked out its directory yet.
    // Test mode additionally turns QStandardPaths away from the user's real locations.
    qputenv("HOME", QFile::encodeName(privateHome.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void TestYmodemAdapter::init()
{
    // Qt Test calls this before each data row as well as each plain test, so a test that sets its
    // own scale (0.05, 0.25 or 1) does not pass it on to the next one. At 0.01 a wait of 10 s
    // takes 100 ms.
    Timing::setScale(0.01);
}

void TestYmodemAdapter::sendDirection_data()
{
    QTest::addColumn<int>("payloadSize");
    // 1500 bytes make a full block of 1024 and a second with 476 bytes of data and 548 of fill.
    // 100 bytes fit in one block, which leaves the loop over further blocks without a pass.
    QTest::newRow("two blocks, the last one filled") << 1500;
    QTest::newRow("one block") << 100;
}

// The send direction against the wire: what each answer of a receiver
// draws from it.
void TestYmodemAdapter::sendDirection()
{
    QFETCH(int, payloadSize);

    FakeLine line;
    ymodem tx;
    tx.port = &line; // setPort would hand the line to the receive direction
    QObject::connect(&line, &QIODevice::readyRead, &tx, &ymodem::uploadToSlave);
    // The directories are there to be dropped: the header compared below carries "events.bin"
    // alone.
    tx.builder.sourcePath = QStringLiteral("/data/out/events.bin");
    tx.builder.payload = pattern(payloadSize);
    // The expected frames are numbered from 1 here, since the sender puts file data into its first
    // block. The receive tests start at 2 because the device's block 1 holds no file data.
    const QList<QByteArray> blocks = dataFrames(pattern(payloadSize), 1024, 1);
    tx.builder.blockCount = quint8(blocks.size());

    line.feed("C");
    QCOMPARE(line.takeSent(), headerFrame("events.bin", QByteArray::number(payloadSize)));
    QCOMPARE(tx.sendState, 1);
    line.feed(bytes({ACK, 'C'}));
    QCOMPARE(line.takeSent(), blocks.at(0));
    // Block 1 went out with the ACK "C" above, so the loop starts at the second frame: each single
    // ACK must draw exactly one more. With 1500 bytes there is one pass, with 100 none.
    for (int i = 1; i < blocks.size(); ++i) {
        QCOMPARE(tx.sendState, 2);
        line.feed(bytes({ACK}));
        QCOMPARE(line.takeSent(), blocks.at(i));
    }
    // With two blocks, state 3 is compared right after block 2 went out, with no ACK for it. With
    // one block an ACK is fed first, and it must draw no bytes.
    if (blocks.size() == 1)
        line.feed(bytes({ACK})); // nothing more to send
    QCOMPARE(line.takeSent(), QByteArray());
    QCOMPARE(tx.sendState, 3);

    // The closing sequence: "C" in state 3 draws EOT, ACK "C" draws a block 0 filled with zeros
    // that ends the batch, and the last ACK draws nothing and returns the sender to state 0.
    line.feed("C");
    QCOMPARE(line.takeSent(), bytes({EOT}));
    line.feed(bytes({ACK, 'C'}));
    QCOMPARE(line.takeSent(), makeFrame(SOH, 0, QByteArray(), '\0'));
    line.feed(bytes({ACK}));
    QCOMPARE(line.takeSent(), QByteArray());
    QCOMPARE(tx.sendState, 0);
}

void TestYmodemAdapter::receiveFile_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("chunk");       // 0: each frame in one arrival
    QTest::addColumn<bool>("doubleFirst");

    // The sizes sit around the block limits: 76 leaves most of a block as fill, 2048 leaves no
    // fill, 300 in 128-byte blocks makes three with 44 bytes in the last. In chunks of 60 a 1K
    // frame of 1029 bytes takes 18 arrivals, the last with 9 bytes.
    QTest::newRow("one 1K block") << 1024 << 76 << 0 << false;
    QTest::newRow("announced 1500, two 1K blocks") << 1024 << 1500 << 0 << false;
    QTest::newRow("exact multiple of 1K") << 1024 << 2048 << 0 << false;
    QTest::newRow("128-byte blocks") << 128 << 300 << 0 << false;
    QTest::newRow("arrivals in chunks of 60") << 1024 << 2100 << 60 << false;
    QTest::newRow("byte by byte") << 1024 << 1100 << 1 << false;
    QTest::newRow("first block twice, together") << 1024 << 500 << 0 << true;
    QTest::newRow("first block twice, in chunks") << 1024 << 500 << 60 << true;
}

void TestYmodemAdapter::receiveFile()
{
    QFETCH(int, blockSize);
    QFETCH(int, payloadSize);
    QFETCH(int, chunk);
    QFETCH(bool, doubleFirst);

    Fixture f;
    const QByteArray payload = pattern(payloadSize);
    // Sends the same bytes whole or in chunks, so each row expects the same answers and states
    // however the line splits the frames.
    auto deliver = [&](const QByteArray &data) {
        if (chunk > 0)
            f.line.feedInChunks(data, chunk);
        else
            f.line.feed(data);
    };

    deliver(headerFrame("elog", QByteArray::number(payloadSize)));
    QVERIFY(f.rx.headerReceived);
    QCOMPARE(f.rx.receiveState, 1);
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));

    const QByteArray first = makeFrame(STX, 1, QByteArray(1024, 'F'));
    // A copy of block 1 directly behind it draws no second ACK, in one read or in chunks. That
    // differs from a repeated file block, which is acknowledged again (see
    // repeatedBlockStoredOnce).
    deliver(doubleFirst ? first + first : first);
    QCOMPARE(f.line.takeSent(), bytes({ACK}));
    QCOMPARE(f.rx.receiveState, 2);
    // Still empty after 1024 bytes of block 1: storing them would put 'F' bytes in front of the
    // log.
    QCOMPARE(readFile(f.rx.fileName).size(), 0);

    const QList<QByteArray> blocks = dataFrames(payload, blockSize, 2);
    for (int i = 0; i < blocks.size(); ++i) {
        QCOMPARE(f.rx.receiveState, 2);
        deliver(blocks.at(i));
        QCOMPARE(f.line.takeSent(), bytes({ACK}));
    }
    // The announced size is reached, so the receiver moves to state 3 by itself. Its byte counter
    // is back at 0 by then and cannot serve as the file's size.
    QCOMPARE(f.rx.receiveState, 3);
    QCOMPARE(f.rx.bytesStored, qint64(0));

    // The first EOT is answered with NAK and only the second ends the file, so a single stray 0x04
    // cannot finish a download.
    deliver(QByteArray(1, EOT));
    QCOMPARE(f.line.takeSent(), bytes({NAK}));
    QCOMPARE(f.rx.receiveState, 4);

    deliver(QByteArray(1, EOT));
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    QCOMPARE(f.rx.receiveState, 0);
    QVERIFY(!f.line.isOpen());
    // Compared without running an event loop: the signal comes from inside the last feed, after
    // the scaled pause that pauseBeforeTheFile measures.
    QCOMPARE(f.finished.count(), 1);
    QCOMPARE(f.failed.count(), 0);

    const QString path = f.finished.at(0).at(0).toString();
    QCOMPARE(readFile(path), payload); // the announced size only, no fill
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(f.rx.receiveDirectory()).absoluteFilePath());
    QVERIFY(QRegularExpression(QStringLiteral("^elog\\d{14}$")).match(QFileInfo(path).fileName()).hasMatch());
}

void TestYmodemAdapter::unknownSizeKeepsAllBlocks()
{
    Fixture f;
    // A size text that is not a number counts as no size. The receiver then has no end to count
    // towards and stays in state 2 until EOT.
    f.start("unknown");
    const QList<QByteArray> blocks = dataFrames(pattern(1500), 1024, 2);
    for (const QByteArray &b : blocks)
        f.line.feed(b);
    QCOMPARE(f.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(f.rx.receiveState, 2); // only EOT ends it
    f.line.feed(QByteArray(1, EOT));
    f.line.feed(QByteArray(1, EOT));
    QCOMPARE(f.line.takeSent(), bytes({NAK, ACK, 'C'}));
    QCOMPARE(f.finished.count(), 1);
    QByteArray expected = pattern(1500);
    // Without a size the fill cannot be told from data, so both blocks are kept whole: 1500 bytes
    // of payload and 548 bytes of 0x1A.
    expected.append(2048 - 1500, '\x1A');
    QCOMPARE(readFile(f.finished.at(0).at(0).toString()), expected);
}

void TestYmodemAdapter::badBlockIsNakedAndResent_data()
{
    QTest::addColumn<int>("state");      // state in which the bad block comes
    QTest::addColumn<QByteArray>("bad"); // what comes in place of the good block

    const QByteArray block = makeFrame(STX, 2, pattern(1024));
    const QByteArray first = makeFrame(STX, 1, QByteArray(1024, 'F'));
    // A 1K frame has three leading bytes, 1024 data bytes and two CRC bytes. Index 700 therefore
    // falls in the data, 1027 is the first CRC byte and 2 is the complement of the block number,
    // so each row breaks a different check.
    QTest::newRow("data byte, file block") << 2 << flipped(block, 700, 0x21);
    QTest::newRow("crc byte, file block") << 2 << flipped(block, 1027, 0x21);
    QTest::newRow("complement, file block") << 2 << flipped(block, 2, 0x10);
    QTest::newRow("data byte, first block") << 1 << flipped(first, 30, 0x21);
    // An intact EOT, but with none of the 1024 announced bytes stored. It must be refused like a
    // damaged block instead of ending the file.
    QTest::newRow("EOT before the announced size") << 2 << bytes({EOT});
}

void TestYmodemAdapter::badBlockIsNakedAndResent()
{
    QFETCH(int, state);
    QFETCH(QByteArray, bad);

    Fixture f;
    const QByteArray payload = pattern(1024);
    f.line.feed(headerFrame("elog", "1024"));
    const QByteArray first = makeFrame(STX, 1, QByteArray(1024, 'F'));
    if (state == 2)
        f.line.feed(first);
    f.line.takeSent();
    // In state 1 the damaged frame is block 1, in state 2 it is the first file block; the frame
    // resent has to be the one the receiver still waits for.
    const QByteArray good = state == 2 ? makeFrame(STX, 2, payload) : first;

    f.line.feed(bad);
    // Reads sent without clearing it. The NAK is held back because an answer given while the rest
    // of a damaged frame still arrives would cross the device's bytes; the next line runs the
    // event loop until the quiet wait ends.
    QCOMPARE(f.line.sent, QByteArray()); // nothing until the line is quiet
    QTRY_VERIFY(!f.line.sent.isEmpty());
    QCOMPARE(f.line.takeSent(), bytes({NAK}));
    QCOMPARE(f.rx.receiveState, state);
    QCOMPARE(readFile(f.rx.fileName).size(), 0);

    f.line.feed(good);
    QCOMPARE(f.line.takeSent(), bytes({ACK}));
    // When block 1 was the damaged one, the file block is still to come; after it both kinds of
    // row end in state 3 with the same file.
    if (state == 1) {
        f.line.feed(makeFrame(STX, 2, payload));
        QCOMPARE(f.line.takeSent(), bytes({ACK}));
    }
    QCOMPARE(f.rx.receiveState, 3);
    QCOMPARE(readFile(f.rx.fileName), payload);
}

void TestYmodemAdapter::repeatedBlockStoredOnce()
{
    Fixture f;
    f.start("2048");
    const QList<QByteArray> blocks = dataFrames(pattern(2048), 1024, 2);
    f.line.feed(blocks.at(0));
    f.line.feed(blocks.at(0)); // our ACK was lost; the device repeats
    QCOMPARE(f.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(f.rx.receiveState, 2);
    f.line.feed(blocks.at(1));
    QCOMPARE(f.rx.receiveState, 3);
    // In state 3 all data is stored, yet a repeat still needs its ACK, or a device that missed the
    // first one could not go on to EOT. The file must not grow past 2048 bytes.
    f.line.feed(blocks.at(1)); // repeated after the size was reached
    QCOMPARE(f.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(readFile(f.rx.fileName), pattern(2048));

    // A block is known by its number: the same number with other data is
    // the last block again, not kept.
    Fixture g;
    g.start("2048");
    g.line.feed(makeFrame(STX, 2, pattern(1024, 3)));
    g.line.feed(makeFrame(STX, 2, pattern(1024, 5)));
    QCOMPARE(g.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(g.rx.receiveState, 2);
    QCOMPARE(readFile(g.rx.fileName), pattern(1024, 3));
}

void TestYmodemAdapter::noiseAndRepeatedHeaderAreTolerated()
{
    Fixture f;
    const QByteArray header = headerFrame("elog", "100");
    // Two things at once: noise in front of the header is skipped, and a header split after 60
    // bytes is joined with the next arrival. The explicit length 2 is needed because the noise
    // contains a zero byte.
    f.line.feed(QByteArray("\xFF\x00", 2) + header.left(60));
    f.line.feed(header.mid(60));
    QCOMPARE(f.rx.receiveState, 1);
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));

    // The repeat gets the full ACK "C" again and the state stays at 1, so a lost answer does not
    // start a second file or end the download.
    f.line.feed(header); // the device missed our answer
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    QCOMPARE(f.rx.receiveState, 1);

    f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    f.line.feed(QByteArray("\x7F", 1) + makeFrame(STX, 2, pattern(100)));
    QCOMPARE(f.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(f.rx.receiveState, 3);
    QCOMPARE(readFile(f.rx.fileName), pattern(100));
}

void TestYmodemAdapter::eotWithTrailingByte()
{
    Fixture f;
    f.start("10");
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    f.line.takeSent();
    // The byte behind EOT in the same arrival is ignored: it neither spoils the first EOT nor
    // counts as the second. The 10 announced bytes are stored by now, so this EOT is not too
    // early.
    f.line.feed(bytes({EOT, 'x'}));
    QCOMPARE(f.line.takeSent(), bytes({NAK}));
    QCOMPARE(f.rx.receiveState, 4);
    QCOMPARE(f.finished.count(), 0);
    f.line.feed("?"); // only EOT ends it
    QCOMPARE(f.line.takeSent(), QByteArray());
    QCOMPARE(f.rx.receiveState, 4);
    QCOMPARE(f.finished.count(), 0);
    f.line.feed(QByteArray(1, EOT));
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    QCOMPARE(f.finished.count(), 1);
    QCOMPARE(readFile(f.finished.at(0).at(0).toString()), pattern(10));
}

void TestYmodemAdapter::stalledTransferGivesUp_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("partialFrame");
    QTest::newRow("after the header") << 1 << false;
    QTest::newRow("mid-file") << 2 << false;
    QTest::newRow("mid-file, inside a block") << 2 << true;
    QTest::newRow("waiting for EOT") << 3 << false;
    QTest::newRow("waiting for the second EOT") << 4 << false;
}

void TestYmodemAdapter::stalledTransferGivesUp()
{
    QFETCH(int, state);
    QFETCH(bool, partialFrame);

    Fixture f;
    f.line.feed(headerFrame("elog", "2048"));
    if (state >= 2)
        f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    // Two blocks of 1024 fill the announced 2048 and bring state 3; in state 2 no file block has
    // come whole.
    if (state >= 3) {
        for (const QByteArray &b : dataFrames(pattern(2048), 1024, 2))
            f.line.feed(b);
    }
    if (state >= 4)
        f.line.feed(QByteArray(1, EOT));
    if (partialFrame)
        f.line.feed(makeFrame(STX, 2, pattern(1024)).left(400));
    QCOMPARE(f.rx.receiveState, state);
    // The path is noted while the download runs, because giving up resets the receiver and the
    // test must still be able to look for the deleted file.
    const QString partial = f.rx.fileName;
    QVERIFY(QFile::exists(partial));
    f.line.takeSent();

    QTRY_COMPARE_WITH_TIMEOUT(f.failed.count(), 1, 10000);
    const QByteArray sent = f.line.takeSent();
    // Silence costs the same in every state: each of the ten tries sends one NAK, and the wait
    // after the tenth NAK sends CAN CAN instead. Half a block in the buffer must not add or save a
    // try.
    QCOMPARE(sent, QByteArray(Tries, NAK) + bytes({CAN, CAN}));
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.finished.count(), 0);
    QCOMPARE(f.rx.receiveState, 0);
    QVERIFY(f.rx.rxBuffer.isEmpty());
    QCOMPARE(f.rx.bytesStored, qint64(0));
    QVERIFY(!QFile::exists(partial));
    QVERIFY(!f.failed.at(0).at(0).toString().isEmpty());
}

void TestYmodemAdapter::tooManyBadBlocksGiveUp_data()
{
    QTest::addColumn<QByteArray>("bad");
    // The block has the number the receiver waits for and only one data byte is wrong, so the
    // refusals count as tries for one block and do not end as a block out of order.
    QTest::newRow("damaged block") << flipped(makeFrame(STX, 2, pattern(1024)), 100, 1);
    QTest::newRow("EOT short of the announced size") << bytes({EOT});
}

void TestYmodemAdapter::tooManyBadBlocksGiveUp()
{
    QFETCH(QByteArray, bad);
    Fixture f;
    f.start("1024");
    const QString partial = f.rx.fileName;
    int naks = 0;
    // Eleven passes at the most: ten draw a NAK and the eleventh draws CAN CAN. Each pass waits
    // for an answer before feeding again, since bytes fed before the line is quiet would belong to
    // the same refusal.
    for (int i = 0; i <= Tries && f.failed.isEmpty(); ++i) {
        f.line.feed(bad);
        QTRY_VERIFY(!f.line.sent.isEmpty() || !f.failed.isEmpty());
        const QByteArray s = f.line.takeSent();
        if (s == bytes({NAK}))
            ++naks;
        else
            QCOMPARE(s, bytes({CAN, CAN}));
    }
    // Needs the event loop, as the signal can come later than the CAN CAN that ended the last
    // pass.
    QTRY_COMPARE(f.failed.count(), 1);
    QCOMPARE(naks, Tries);
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.finished.count(), 0);
    QVERIFY(!QFile::exists(partial));
}

void TestYmodemAdapter::senderCancel()
{
    Fixture f;
    f.start("5000");
    f.line.feed(makeFrame(STX, 2, pattern(1024)));
    const QString partial = f.rx.fileName;
    f.line.takeSent();
    // The two CANs come in separate arrivals and must still count as a pair. A lone 0x18 can be
    // noise, so it may not end the download.
    f.line.feed(bytes({CAN}));
    QCOMPARE(f.rx.receiveState, 2); // one CAN is not enough
    f.line.feed(bytes({CAN}));
    QTRY_COMPARE(f.failed.count(), 1);
    // The device ended the transfer itself, so no CAN CAN goes back to it; compare
    // abortDuringPolls, where the receiver is the one that stops.
    QCOMPARE(f.line.takeSent(), QByteArray());
    QVERIFY(!f.line.isOpen());
    QVERIFY(!QFile::exists(partial));
}

void TestYmodemAdapter::adapterCarriesOutTheCore_data()
{
    QTest::addColumn<QByteArray>("sizeText");
    QTest::addColumn<QByteArray>("arrival"); // after the header and the first block
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QString>("failure");    // empty: the file arrives
    QTest::addColumn<QByteArray>("file");

    const QByteArray block = makeFrame(STX, 2, pattern(1024));
    QTest::newRow("CAN CAN behind a block, same read")
        << QByteArray("5000") << block + bytes({CAN, CAN}) << bytes({ACK})
        << "device cancelled" << QByteArray();
    // The pair counts even between bytes that form no frame. The string is split correctly without
    // extra quotes because 'U' is no hex digit and so ends the escape before it.
    QTest::newRow("CAN CAN inside noise")
        << QByteArray("5000") << QByteArray("UU\x18\x18UU") << QByteArray()
        << "device cancelled" << QByteArray();
    QTest::newRow("no size: block, EOT EOT in one read")
        << QByteArray() << block + bytes({EOT, EOT}) << bytes({ACK, NAK, ACK, 'C'}) << QString()
        << pattern(1024);
    // A size of 0 differs from no size: the file is complete once block 1 has passed, so EOT is
    // accepted and an empty file is delivered as a success.
    QTest::newRow("empty log: EOT EOT")
        << QByteArray("0") << bytes({EOT, EOT}) << bytes({NAK, ACK, 'C'}) << QString()
        << QByteArray();
}

// Decisions of the core reach the line, the file and the signals at once,
// without waiting for a time-out.
void TestYmodemAdapter::adapterCarriesOutTheCore()
{
    QFETCH(QByteArray, sizeText);
    QFETCH(QByteArray, arrival);
    QFETCH(QByteArray, answers);
    QFETCH(QString, failure);
    QFETCH(QByteArray, file);

    Fixture f;
    f.start(sizeText);
    const QString partial = f.rx.fileName;
    f.line.feed(arrival);
    // Taken directly after the feed, with no event loop in between, so an answer that waits for a
    // timer would be missing here. The hex text makes a mismatch readable, as most answers are
    // control bytes.
    QCOMPARE(f.line.takeSent().toHex(' '), answers.toHex(' '));
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.rx.receiveState, 0);
    if (failure.isEmpty()) {
        QCOMPARE(f.finished.count(), 1);
        QCOMPARE(readFile(f.finished.at(0).at(0).toString()), file);
        return;
    }
    // Line and state are checked at once above, but the failure signal is given the event loop to
    // arrive in.
    QTRY_COMPARE(f.failed.count(), 1);
    QVERIFY2(f.failed.at(0).at(0).toString().contains(failure),
             qPrintable(f.failed.at(0).at(0).toString()));
    QCOMPARE(f.finished.count(), 0);
    QVERIFY(!QFile::exists(partial));
}

void TestYmodemAdapter::abortDuringPolls()
{
    Fixture f;
    f.rx.sendPoll();
    QCOMPARE(f.line.takeSent(), QByteArray("C"));
    f.rx.abort(QStringLiteral("Cancelled"));
    QTRY_COMPARE(f.failed.count(), 1);
    QCOMPARE(f.failed.at(0).at(0).toString(), QStringLiteral("Cancelled"));
    QCOMPARE(f.line.takeSent(), QByteArray()); // no transfer yet: nothing to cancel
    QVERIFY(!f.line.isOpen());

    f.rx.abort(QStringLiteral("again")); // nothing left to abort
    // Lets a queued second signal arrive if there is one; without the wait the count could still
    // be 1 merely because nothing had been delivered yet.
    QTest::qWait(20);
    QCOMPARE(f.failed.count(), 1);

    Fixture g;
    // With a header accepted the device is sending, so the same call now has to tell it to stop
    // with CAN CAN.
    g.start("5000");
    g.rx.abort(QStringLiteral("Cancelled"));
    QCOMPARE(g.line.takeSent(), bytes({CAN, CAN}));
    QTRY_COMPARE(g.failed.count(), 1);
}

void TestYmodemAdapter::resetAfterInterruptedTransfer()
{
    Fixture f;
    f.start("3000");
    f.line.feed(makeFrame(STX, 2, pattern(1024)).left(500));
    const QString partial = f.rx.fileName;
    QVERIFY(QFile::exists(partial));

    // The device went away; a new download begins on a reopened line.
    f.rx.reset();
    // Half a block and an open file were left behind. If any of these stayed, the next header
    // would meet the old state, or the old 500 bytes would be joined to the new frames.
    QCOMPARE(f.rx.receiveState, 0);
    QVERIFY(!f.rx.headerReceived);
    QVERIFY(f.rx.rxBuffer.isEmpty());
    QCOMPARE(f.rx.bytesStored, qint64(0));
    QVERIFY(!QFile::exists(partial));

    f.line.takeSent();
    f.line.feed(headerFrame("elog", "10"));
    f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    f.line.feed(QByteArray(1, EOT));
    f.line.feed(QByteArray(1, EOT));
    // In order: ACK "C" for the header, ACK for block 1, ACK for block 2, NAK for the first EOT,
    // ACK "C" for the second. Nothing from the interrupted download mixes in.
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C', ACK, ACK, NAK, ACK, 'C'}));
    QCOMPARE(f.finished.count(), 1);
    QCOMPARE(readFile(f.finished.at(0).at(0).toString()), pattern(10));
}

void TestYmodemAdapter::portConnectedOnce()
{
    Fixture f;
    // With the call in the fixture this makes three on the same line. If each one added a
    // connection, a single arrival would run the receiver several times.
    f.rx.setPort(&f.line);
    f.rx.setPort(&f.line);
    f.line.feed(headerFrame("elog", "10"));
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    QCOMPARE(f.line.takeSent(), bytes({ACK}));
    QCOMPARE(f.rx.receiveState, 2);
}

void TestYmodemAdapter::finalAckWrittenBeforeClose()
{
    Fixture f;
    f.start("10");
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    f.line.feed(QByteArray(1, EOT));
    // Switched on only for the last answer, so that it is still pending when the receiver turns to
    // closing. A count of 0 at the close shows the bytes were pushed out first; otherwise the
    // device would miss the final ACK and keep repeating its EOT.
    f.line.deferWrites = true;
    f.line.takeSent();
    f.line.feed(QByteArray(1, EOT));
    QCOMPARE(f.line.closeCount, 1);
    QCOMPARE(f.line.pendingAtClose, 0);
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));

    Fixture g; // the CAN CAN of a give-up likewise
    g.start("5000");
    g.line.deferWrites = true;
    g.rx.abort(QStringLiteral("stop"));
    QCOMPARE(g.line.pendingAtClose, 0);
    QCOMPARE(g.line.takeSent(), bytes({CAN, CAN}));
}

void TestYmodemAdapter::headerNameCannotChoosePath_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expectedBase");
    QTest::newRow("parent dirs") << QByteArray("../../escaped") << "escaped";
    QTest::newRow("absolute") << QByteArray("/tmp/nodarix-escape") << "nodarix-escape";
    QTest::newRow("windows") << QByteArray("..\\..\\escaped.txt") << "escaped.txt";
    QTest::newRow("only unsafe characters") << QByteArray("///") << "";
    QTest::newRow("empty: the time stamp alone") << QByteArray() << "";
    // Windows reserves these names whatever the case and even with an extension, so they get an
    // underscore in front. The rows above lose everything up to the last separator, of either
    // kind, and "///" leaves nothing but the time stamp.
    QTest::newRow("device name") << QByteArray("NUL") << "_NUL";
    QTest::newRow("device name with an extension") << QByteArray("COM1.txt") << "_COM1.txt";
    QTest::newRow("device name, lower case") << QByteArray("aux") << "_aux";
}

void TestYmodemAdapter::headerNameCannotChoosePath()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, expectedBase);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir(work.path()).mkpath(QStringLiteral("a/b"));
    // Two levels down on purpose: "../../escaped" resolved from here lands directly in the
    // temporary directory, which is the tree searched below.
    QDir::setCurrent(work.filePath(QStringLiteral("a/b")));

    {
        Fixture f;
        f.line.feed(headerFrame(name, "10"));
        f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
        f.line.feed(makeFrame(STX, 2, pattern(10)));
        f.line.feed(QByteArray(1, EOT));
        f.line.feed(QByteArray(1, EOT));
        QCOMPARE(f.finished.count(), 1);
        const QFileInfo info(f.finished.at(0).at(0).toString());
        QCOMPARE(info.absolutePath(), QFileInfo(f.rx.receiveDirectory()).absoluteFilePath());
        // The base is escaped because "escaped.txt" contains a dot, which would otherwise match
        // any character. The 14 digits are the time stamp.
        QVERIFY(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(expectedBase)
                                   + QStringLiteral("\\d{14}$"))
                    .match(info.fileName())
                    .hasMatch());
        QCOMPARE(readFile(info.filePath()), pattern(10));

        // Nothing appeared anywhere in the working tree.
        QDirIterator it(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
    }
    // The current directory belongs to the whole process, so later tests would inherit it, and the
    // temporary directory should not be in use when it is deleted.
    QDir::setCurrent(oldCwd);
}

void TestYmodemAdapter::batchEndIsNoHeader_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<int>("chunk");          // 0: in one arrival
    QTest::addColumn<bool>("headerBehind");  // a header in the same arrival
    // The last argument replaces the usual 0x1A fill with zeros, which makes all 128 data bytes
    // zero. The frame has 133 bytes, so chunks of 50 arrive as 50, 50 and 33.
    const QByteArray zeros = makeFrame(SOH, 0, QByteArray(), '\0');
    QTest::newRow("alone") << zeros << 0 << false;
    QTest::newRow("in chunks of 50") << zeros << 50 << false;
    QTest::newRow("with a header behind it") << zeros << 0 << true;
}

// Block 0 with 128 zero data bytes ends a batch: it is answered with ACK and
// never starts a file. (A nameless block 0 with a size is a header:
// headerNameCannotChoosePath.)
void TestYmodemAdapter::batchEndIsNoHeader()
{
    QFETCH(QByteArray, end);
    QFETCH(int, chunk);
    QFETCH(bool, headerBehind);

    Fixture f;
    const QByteArray header = headerFrame("elog", "10");
    const QByteArray arrival = headerBehind ? end + header : end;
    if (chunk > 0)
        f.line.feedInChunks(arrival, chunk);
    else
        f.line.feed(arrival);

    if (headerBehind) {
        // One ACK for the batch end, then ACK "C" for the header: the frame behind must be looked
        // at in the same arrival and not wait for further bytes.
        QCOMPARE(f.line.takeSent(), bytes({ACK, ACK, 'C'}));
    } else {
        QCOMPARE(f.line.takeSent(), bytes({ACK}));
        // Answering the batch end leaves the receiver as idle as before, with no file name taken,
        // and the header fed next is accepted normally.
        QVERIFY(!f.rx.headerReceived);
        QCOMPARE(f.rx.receiveState, 0);
        QVERIFY(f.rx.fileName.isEmpty());
        f.line.feed(header);
        QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    }
    QVERIFY(f.rx.headerReceived);
    QCOMPARE(f.rx.receiveState, 1);
    f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    f.line.feed(QByteArray(1, EOT));
    f.line.feed(QByteArray(1, EOT));
    QCOMPARE(f.finished.count(), 1);
    const QString path = f.finished.at(0).at(0).toString();
    // A left-over of the same second from another test takes a number.
    QVERIFY2(QRegularExpression(QStringLiteral("^elog\\d{14}(-\\d+)?$")).match(QFileInfo(path).fileName()).hasMatch(),
             qPrintable(path));
    QCOMPARE(readFile(path), pattern(10));
}

namespace {

// The receiver and the device's sender on one in-process line: every
// write of either side is one arrival at the other.
struct InProcessRig
{
    explicit InProcessRig(const DeviceSender::Options &options)
        : sender([this](const QByteArray &b) { line.feed(b); }, options)
    {
        // Closes the loop: what the receiver writes reaches the sender, and what the sender writes
        // is fed to the line. Both lambdas hold this, so a rig must stay where it was built.
        line.farEnd = [this](const QByteArray &b) { sender.hear(b); };
        rx.setPort(&line);
    }
    QStringList files()
    {
        return QDir(rx.receiveDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // The line comes first and the receiver last of the three, so a receiver that still writes
    // while it is destroyed finds both the line and the sender alive.
    FakeLine line;
    DeviceSender sender;
    ymodem rx;
    QSignalSpy finished{&rx, &ymodem::finRcv};
    QSignalSpy failed{&rx, &ymodem::rcvFailed};
};

} // namespace

void TestYmodemAdapter::senderFaults_data()
{
    QTest::addColumn<DeviceSender::Options>("options");
    QTest::addColumn<QString>("failure"); // empty: the file arrives whole
    QTest::addColumn<bool>("toldToStop"); // our CAN CAN reached the device
    // A complete download counts one NAK, the regular answer to the first EOT. The count therefore
    // shows whether a fault cost an additional request.
    QTest::addColumn<int>("naks");        // NAKs the device got

    DeviceSender::Options two;
    two.payload = pattern(2048);

    DeviceSender::Options o = two;
    o.firstAckLost = true;
    QTest::newRow("block 1 again, in a read of its own") << o << QString() << false << 1;
    o = two;
    o.doubleFirst = true;
    QTest::newRow("block 1 and its copy in one read") << o << QString() << false << 1;
    // Set on top of doubleFirst, as o is not reset in between: the same two copies, with the read
    // ending between them.
    o.splitDouble = true;
    QTest::newRow("block 1 and its copy, the read ending between them") << o << QString() << false << 1;

    const QString order = QStringLiteral("out of order");
    o = DeviceSender::Options();
    o.payload = pattern(3 * 1024);
    o.headerAt = 1;
    QTest::newRow("a header during the data") << o << order << true << 0;

    o = DeviceSender::Options();
    o.payload = pattern(8 * 1024);
    // The count starts at the payload's first block, which has number 2 on the wire. Skipping four
    // from index 1 leaves out blocks 3 to 6, so 7 follows 2.
    o.skipBlock = 1;
    o.skipCount = 4;
    QTest::newRow("block 7 after block 2") << o << order << true << 0;

    DeviceSender::Options five;
    // 4820 bytes: four full blocks and a fifth with 724 bytes of data and 300 of fill, so the rows
    // without a size can show that the fill is kept.
    five.payload = pattern(5 * 1024 - 300);
    o = five;
    o.skipBlock = 2;
    QTest::newRow("a block skipped, size announced") << o << order << true << 0;
    // Keeps the skip from the row above. With no announced size a missing block cannot be noticed
    // from the total, so the block number has to give it away.
    o.announceSize = false;
    QTest::newRow("a block skipped, no size") << o << order << true << 0;

    o = five;
    // A stray 0x04 looks like the first EOT and draws a NAK; the block that follows shows that the
    // file goes on. With the NAK of the real first EOT that makes two.
    o.strayEotBefore = 3;
    QTest::newRow("a stray 0x04 before a block, size announced") << o << QString() << false << 2;
    o.announceSize = false;
    QTest::newRow("a stray 0x04 before a block, no size") << o << QString() << false << 2;

    o = two;
    // A 1029-byte frame takes about 1072 ms at 9600 baud, so it ends some 10.6 s after the answer,
    // past the 10 s deadline. It arrives only because a block under way is given extra time (see
    // graceIsTheBlocksOwn).
    o.blockDelayMs = 9500;
    o.baud = 9600;
    QTest::newRow("each 1K block begins 9.5 s after the answer, at 9600 baud")
        << o << QString() << false << 1;

    o = five;
    // Noise every 300 ms keeps the line from being quiet for the 1000 ms a NAK waits for, hence no
    // NAKs. The device's CAN CAN must be noticed all the same while the receiver is discarding
    // bytes.
    o.corruptBlock = 1;
    o.noiseFrom = 1;
    o.noiseEveryMs = 300;
    o.cancelAfterNoise = 3;
    QTest::newRow("CAN CAN in noise faster than the quiet time, a damaged block dropped")
        << o << QStringLiteral("device cancelled") << false << 0;

    o = five;
    o.burstBefore = 1;
    o.burstSize = 1024 * 1024;
    QTest::newRow("1 MiB of noise in one read") << o << QString() << false << 1;
}

// The file is made of the blocks the device sent, in order, each once;
// anything else ends the download with nothing left behind.
void TestYmodemAdapter::senderFaults()
{
    QFETCH(DeviceSender::Options, options);
    QFETCH(QString, failure);
    QFETCH(bool, toldToStop);
    QFETCH(int, naks);
    // A larger scale than in init: the 10 s deadline lasts 2.5 s here, so the small delays of
    // timers and event loop weigh less against the times the rows are about.
    Timing::setScale(0.25);

    InProcessRig rig(options);
    rig.rx.reset();
    // Taken before the first poll and compared at the end, so a partial file left by a failure
    // shows up, while files that were there already do not matter.
    const QStringList before = rig.files();
    rig.rx.sendPoll();
    QVERIFY(Timing::pumpUntil([&]() { return rig.finished.count() + rig.failed.count() > 0; },
                              60000));
    QVERIFY(!rig.line.isOpen());
    QCOMPARE(rig.rx.receiveState, 0);

    if (failure.isEmpty()) {
        QCOMPARE(rig.failed.count(), 0);
        QByteArray expected = options.payload;
        // The outer remainder covers an exact multiple: 2048 gives (1024 - 0) % 1024 = 0 and no
        // fill, while 4820 gives 1024 - 724 = 300.
        if (!options.announceSize) // every block whole, fill included
            expected.append((1024 - expected.size() % 1024) % 1024, '\x1A');
        const QString path = rig.finished.at(0).at(0).toString();
        QCOMPARE(readFile(path), expected);
        // The delivered file has to go before the directory is compared with its earlier listing.
        QFile::remove(path);
        // The receiver is finished, but the sender may need the event loop to take in the final
        // ACK.
        QTRY_VERIFY(rig.sender.gotFinalAck);
    } else {
        QCOMPARE(rig.finished.count(), 0);
        const QString reason = rig.failed.at(0).at(0).toString();
        QVERIFY2(reason.contains(failure), qPrintable(reason));
        QCOMPARE(rig.sender.cancelled, toldToStop);
    }
    QCOMPARE(rig.files(), before);
    QCOMPARE(rig.sender.naks, naks);
    // One pass over the noise, not one per byte: a generous bound.
    if (options.burstSize > 0)
        QVERIFY2(rig.sender.burstWriteMs >= 0 && rig.sender.burstWriteMs < 2000,
                 qPrintable(QString::number(rig.sender.burstWriteMs)));
}

void TestYmodemAdapter::lineGetsTheAnswers_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QByteArray>("answers");

    const QByteArray first = makeFrame(STX, 1, QByteArray(1024, 'F'));
    const QByteArray eot(1, EOT);
    QList<QByteArray> sized{headerFrame("log", "1500"), first, makeFrame(STX, 2, pattern(1024)),
                            makeFrame(STX, 3, pattern(476)), eot, eot};
    QTest::newRow("a sized file, each write whole")
        << sized << bytes({ACK, 'C', ACK, ACK, ACK, NAK, ACK, 'C'});
    // The word "noise" is the one arrival without an answer. The repeated block 2 is acknowledged
    // again, so the three single ACKs belong to block 1, block 2 and its copy.
    QList<QByteArray> unsized{headerFrame("log", ""), first, makeFrame(SOH, 2, pattern(128)),
                              QByteArray("noise"), makeFrame(SOH, 2, pattern(128)), eot, eot};
    QTest::newRow("no size, noise (no answer), a repeat")
        << unsized << bytes({ACK, 'C', ACK, ACK, ACK, NAK, ACK, 'C'});
    // The pieces of 7 cut across frame borders, so one arrival can hold the end of one frame and
    // the start of the next. The second EOT stays an arrival of its own.
    QTest::newRow("in pieces of 7")
        << inPieces(headerFrame("log", "10") + first + makeFrame(STX, 2, pattern(10)) + eot, 7)
               + QList<QByteArray>{eot}
        << bytes({ACK, 'C', ACK, ACK, NAK, ACK, 'C'});
    // Block 3 comes while block 1 is expected. A wrong number cannot be repaired by asking again,
    // so CAN CAN follows at once and no NAK.
    QTest::newRow("header again, ACK C twice, then out of order")
        << QList<QByteArray>{headerFrame("log", "10"), headerFrame("log", "10"),
                             makeFrame(STX, 3, pattern(10))}
        << bytes({ACK, 'C', ACK, 'C', CAN, CAN});
    QTest::newRow("a batch end, noise before the header")
        << QList<QByteArray>{makeFrame(SOH, 0, QByteArray(), '\0'), QByteArray("xy"),
                             headerFrame("log", "10")}
        << bytes({ACK, ACK, 'C'});
}

// Byte for byte the answers on the line, the final ACK "C" included; a
// decision without an answer sends nothing.
void TestYmodemAdapter::lineGetsTheAnswers()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QByteArray, answers);
    Fixture f;
    for (const QByteArray &arrival : qAsConst(arrivals))
        f.line.feed(arrival);
    QCOMPARE(f.line.takeSent().toHex(' '), answers.toHex(' '));
}

// A modal dialog's update pumps events; bytes that arrive in it are taken
// once, in order, and every answer goes out once.
void TestYmodemAdapter::pumpingProgressTakesEveryByteOnce()
{
    Fixture f;
    QProgressDialog dialog;
    // Modality is what makes QProgressDialog::setValue process events; without it the update would
    // let nothing in. Shown at once and already at 1, the dialog is up before the first byte
    // arrives.
    dialog.setModal(true);
    dialog.setMinimumDuration(0);
    dialog.setRange(0, 100);
    dialog.show();
    dialog.setValue(1);
    f.rx.progressDialog = &dialog;

    const QByteArray payload = pattern(3000, 11);
    const QList<QByteArray> blocks = dataFrames(payload, 1024, 2);
    QByteArray wire = headerFrame("log", "3000") + makeFrame(STX, 1, QByteArray(1024, 'F'));
    for (const QByteArray &b : blocks)
        wire += b;
    wire += QByteArray(1, EOT) + QByteArray(1, EOT);
    // Each arrival brings the next piece in from inside the update it causes.
    QList<QByteArray> pieces = inPieces(wire, 600);
    int fed = 0;
    std::function<void()> feedNext = [&]() {
        if (fed < pieces.size())
            f.line.feed(pieces.at(fed++));
    };
    // Each arrival schedules exactly one further piece with a zero timer, which fires at the next
    // chance events are processed, whether in the dialog's update or in the test's own loop.
    QObject::connect(&f.line, &QIODevice::readyRead, &dialog,
                     [&]() { QTimer::singleShot(0, &dialog, feedNext); });
    feedNext();
    QTRY_COMPARE(f.finished.count(), 1);
    QCOMPARE(fed, pieces.size());
    QCOMPARE(f.failed.count(), 0);
    QCOMPARE(readFile(f.finished.at(0).at(0).toString()), payload);
    // Four single ACKs: block 1 and the three blocks that 3000 bytes need (1024, 1024 and 952). A
    // byte taken twice or out of order would change this list or the file.
    QCOMPARE(f.line.takeSent().toHex(' '),
             bytes({ACK, 'C', ACK, ACK, ACK, ACK, NAK, ACK, 'C'}).toHex(' '));
}

void TestYmodemAdapter::headerShowsProgressBeforeItsAnswer()
{
    Fixture f;
    QProgressDialog dialog;
    f.rx.progressDialog = &dialog;
    auto *bar = dialog.findChild<QProgressBar *>();
    QVERIFY(bar);
    // The slot runs inside setValue, so the copy of sent shows exactly what had been written when
    // the bar moved. The record is not cleared, so it grows from entry to entry.
    QList<QPair<int, QByteArray>> seen; // each value, and what the line had by then
    QObject::connect(bar, &QProgressBar::valueChanged, bar,
                     [&](int v) { seen << qMakePair(v, f.line.sent); });
    f.line.feed(headerFrame("log", "10"));
    QCOMPARE(f.line.sent, bytes({ACK, 'C'}));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).first, 5);
    // Nothing was on the line when 5 was shown. Since the device stays silent until it is
    // answered, showing the header's progress first keeps a slow update from overlapping with
    // block 1.
    QCOMPARE(seen.at(0).second, QByteArray());

    f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).first, 35);
    QCOMPARE(seen.at(1).second, bytes({ACK, 'C', ACK})); // the others after their answer
}

void TestYmodemAdapter::bytesInTheHeadersProgress_data()
{
    QTest::addColumn<QByteArray>("before");    // an arrival ahead of the header's
    QTest::addColumn<QByteArray>("arrival");   // the one the header ends
    QTest::addColumn<QByteArray>("meanwhile"); // arrives while its progress is shown
    QTest::addColumn<bool>("quietEnds");       // the quiet wait's time runs out meanwhile
    QTest::addColumn<bool>("quietRuns");       // once the arrival has been carried out
    QTest::addColumn<QByteArray>("answeredFirst"); // on the line before that
    QTest::addColumn<QByteArray>("after");     // arrives afterwards
    QTest::addColumn<QByteArray>("answers");

    const QByteArray header = headerFrame("log", "1024");
    const QByteArray first = makeFrame(STX, 1, QByteArray(1024, 'F'));
    const QByteArray block = makeFrame(STX, 2, pattern(1024));
    QTest::newRow("a whole block: answered after the header")
        << QByteArray() << header << first << false << false << bytes({ACK, 'C', ACK}) << block
        << bytes({ACK, 'C', ACK, ACK});
    QTest::newRow("a block begun: the quiet wait runs for it")
        << QByteArray() << header << first.left(500) << false << true << bytes({ACK, 'C'})
        << first.mid(500) + block << bytes({ACK, 'C', ACK, ACK});
    // The header arrives with 300 bytes of block 1; the other 729 and 100 bytes of block 2 come
    // during the update. Block 1 is then whole and answered, and the quiet wait runs for the 100
    // bytes left over.
    QTest::newRow("behind the header's tail: every byte once, in order")
        << QByteArray() << header + first.left(300) << first.mid(300) + block.left(100) << false
        << true << bytes({ACK, 'C', ACK}) << block.mid(100) << bytes({ACK, 'C', ACK, ACK});
    // The first 60 bytes of the header start the quiet wait, which ends during the update. By then
    // it concerns a frame that is complete, so the 300 bytes of block 1 behind it must not be
    // dropped.
    QTest::newRow("the quiet time runs out meanwhile: the block behind is not cut")
        << header.left(60) << header.mid(60) + first.left(300) << QByteArray() << true << true
        << bytes({ACK, 'C'}) << first.mid(300) + block << bytes({ACK, 'C', ACK, ACK});
}

// The header's progress is shown before its answer, and a modal dialog's
// update pumps events: what comes meanwhile is looked at after the header's
// answer, and the waits follow the receiver as it is then.
void TestYmodemAdapter::bytesInTheHeadersProgress()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, arrival);
    QFETCH(QByteArray, meanwhile);
    QFETCH(bool, quietEnds);
    QFETCH(bool, quietRuns);
    QFETCH(QByteArray, answeredFirst);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, answers);
    Timing::setScale(1); // no wait ends by itself: the test ends them

    Fixture f;
    QProgressDialog dialog;
    f.rx.progressDialog = &dialog;
    auto *bar = dialog.findChild<QProgressBar *>();
    QVERIFY(bar);
    QTimer *quiet = quietWaitOf(f.rx);
    QVERIFY(quiet);
    bool shown = false;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        // Only the header's progress is of interest; without this the bytes in meanwhile would be
        // fed again at each later value.
        if (value != 5)
            return;
        shown = true;
        if (quietEnds) {
            // Makes sure the row tests something: the wait must really be running for the split
            // header when it is ended.
            QVERIFY(quiet->isActive());
            endWait(quiet);
        }
        if (!meanwhile.isEmpty())
            f.line.feed(meanwhile);
    });
    if (!before.isEmpty())
        f.line.feed(before);
    f.line.feed(arrival);
    QVERIFY(shown);
    QCOMPARE(quiet->isActive(), quietRuns);
    QCOMPARE(f.line.sent.toHex(' '), answeredFirst.toHex(' '));
    f.line.feed(after);
    QCOMPARE(f.line.takeSent().toHex(' '), answers.toHex(' '));
    QCOMPARE(f.rx.receiveState, 3);
    QCOMPARE(readFile(f.rx.fileName), pattern(1024));
    // Everything fed was a whole frame in the end, so no quiet wait may be left running that could
    // later send a NAK into a finished transfer.
    QVERIFY(!quiet->isActive());
}

// The final ACK "C" goes out and the port closes, then 2 s pass before the
// file is delivered; the progress reaches 100 only after them.
void TestYmodemAdapter::pauseBeforeTheFile()
{
    Timing::setScale(0.05);
    Fixture f;
    QProgressDialog dialog;
    f.rx.progressDialog = &dialog;
    auto *bar = dialog.findChild<QProgressBar *>();
    QVERIFY(bar);
    f.start("10");
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    f.line.feed(QByteArray(1, EOT));
    f.line.takeSent();
    QCOMPARE(bar->value(), 85);
    QElapsedTimer clock;
    // Both start at -1, so a bar that does not reach 100 or a signal that does not come fails the
    // comparisons below.
    qint64 pausedNs = -1;
    qint64 fullNs = -1;
    QByteArray sentBefore;
    bool openBefore = true;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        if (value == 100)
            fullNs = clock.nsecsElapsed();
    });
    // Copies the line's state at the moment of delivery; looking after the feed would not show
    // whether the answer and the close came before the file.
    QObject::connect(&f.rx, &ymodem::finRcv, &f.rx, [&]() {
        pausedNs = clock.nsecsElapsed();
        sentBefore = f.line.sent;
        openBefore = f.line.isOpen();
    });
    clock.start();
    f.line.feed(QByteArray(1, EOT));
    QCOMPARE(f.finished.count(), 1);
    QCOMPARE(sentBefore, bytes({ACK, 'C'}));
    QVERIFY(!openBefore);
    // 2000 ms at scale 0.05 are 100 ms, or 100,000,000 ns. The bar must reach 100 after that pause
    // and no later than the signal.
    const qint64 pauseNs = qint64(Timing::scaled(2000)) * 1000000;
    QVERIFY2(pausedNs >= pauseNs, qPrintable(QString::number(pausedNs)));
    QVERIFY2(fullNs >= pauseNs && fullNs <= pausedNs, qPrintable(QString::number(fullNs)));
}

// A block under way when its deadline passes is given the time its length
// takes at 9600 baud, once; a block that did not come whole in it is
// dropped and asked for again when the line is quiet.
void TestYmodemAdapter::graceIsTheBlocksOwn()
{
    Timing::setScale(1); // no wait ends by itself: the test ends them
    Fixture f;
    f.start("2048");
    QTimer *deadline = deadlineOf(f.rx);
    QTimer *quiet = quietWaitOf(f.rx);
    QVERIFY(deadline && quiet);
    QVERIFY(deadline->isActive());
    QCOMPARE(deadline->interval(), 10000);

    const QByteArray block = makeFrame(STX, 2, pattern(1024));
    f.line.feed(block.left(500));
    QVERIFY(quiet->isActive());
    QCOMPARE(quiet->interval(), 1000);
    endWait(deadline);
    // The first expiry sends nothing: with 500 of 1029 bytes there, the deadline starts once more
    // with the block's own time instead of the full 10 s.
    QVERIFY(deadline->isActive());
    QCOMPARE(deadline->interval(), 1072); // 1029 bytes of 10 bits at 9600 baud
    QCOMPARE(f.line.takeSent(), QByteArray());

    endWait(deadline); // still not whole: cut short
    // No second extension: the wait is back at 10 s and still no NAK is sent, since the remaining
    // bytes may be on their way.
    QVERIFY(deadline->isActive());
    QCOMPARE(deadline->interval(), 10000);
    QCOMPARE(f.line.takeSent(), QByteArray());
    // The other 529 bytes belong to a block already dropped. They must be swallowed and not read
    // as a new frame, and only the quiet after them brings the NAK.
    f.line.feed(block.mid(500)); // the rest goes with it
    QVERIFY(quiet->isActive());
    endWait(quiet);
    QCOMPARE(f.line.takeSent(), bytes({NAK}));
    QVERIFY(!quiet->isActive());

    // A small block under way: 133 bytes take 139 ms.
    Fixture g;
    // Without an announced size 128-byte blocks work the same way, and the extension follows the
    // length of the frame that has begun, not a fixed 1K.
    g.start("");
    g.line.feed(makeFrame(SOH, 2, pattern(128)).left(40));
    endWait(deadlineOf(g.rx));
    QCOMPARE(deadlineOf(g.rx)->interval(), 139);
}

void TestYmodemAdapter::sameSecondKeepsEarlierFiles_data()
{
    QTest::addColumn<QStringList>("taken"); // the name's endings already there
    QTest::addColumn<QString>("ending");    // the new file's
    QTest::addColumn<bool>("completes");    // else the device cancels mid-file
    QTest::newRow("the name alone") << QStringList{""} << "-1" << true;
    QTest::newRow("the name and -1") << QStringList{"", "-1"} << "-2" << true;
    QTest::newRow("the name alone, a failed download") << QStringList{""} << "-1" << false;
    QTest::newRow("the name and -1, a failed download") << QStringList{"", "-1"} << "-2" << false;
}

// A file of an earlier download of the same second is not written over:
// the new one takes the next free number. A download that fails deletes
// its own file alone.
void TestYmodemAdapter::sameSecondKeepsEarlierFiles()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, ending);
    QFETCH(bool, completes);
    Fixture f;
    const QDir dir(f.rx.receiveDirectory());
    for (const QString &name : receivedFiles(f.rx))
        QFile::remove(dir.filePath(name));
    // Every second the download may begin in.
    QStringList kept;
    const QDateTime now = QDateTime::currentDateTime();
    // The receiver takes its time stamp a little later than this loop, so ten seconds in a row are
    // covered. Started at 12:00:07, it occupies the names for :07 to :16, two for each second when
    // "-1" is taken too.
    for (int s = 0; s < 10; ++s) {
        const QString base =
            QStringLiteral("elog") + now.addSecs(s).toString(QStringLiteral("yyyyMMddhhmmss"));
        for (const QString &end : qAsConst(taken)) {
            const QString name = base + end;
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file holds its own name, so an overwritten or swapped file is noticed when the
            // contents are compared at the end.
            file.write(name.toLatin1());
            kept << name;
        }
    }

    const QRegularExpression newName(QStringLiteral("^elog\\d{14}") + ending + QStringLiteral("$"));
    // 10 bytes are complete after one block; 5000 keep the download open after it, so that the
    // cancel meets a file partly written.
    f.start(completes ? "10" : "5000");
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    QString path;
    if (completes) {
        f.line.feed(QByteArray(1, EOT));
        f.line.feed(QByteArray(1, EOT));
        QCOMPARE(f.finished.count(), 1);
        path = f.finished.at(0).at(0).toString();
        QCOMPARE(readFile(path), pattern(10));
    } else {
        path = f.rx.fileName;
        // The fill is still in the file: 1024 bytes are within the announced 5000, so the receiver
        // cannot know yet that only 10 of them are payload.
        QCOMPARE(readFile(path), pattern(10).leftJustified(1024, 0x1A));
        f.line.feed(bytes({CAN, CAN}));
        QTRY_COMPARE(f.failed.count(), 1);
        QVERIFY(!QFile::exists(path));
    }
    QVERIFY2(newName.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
    for (const QString &name : qAsConst(kept)) {
        QCOMPARE(readFile(dir.filePath(name)), name.toLatin1());
        QFile::remove(dir.filePath(name));
    }
}

void TestYmodemAdapter::quitEndsTheDownload_data()
{
    QTest::addColumn<int>("blocks"); // -1: still polling
    QTest::addColumn<QByteArray>("told");
    // Each expected text begins with the "C" of the poll. Without a header there is no transfer to
    // cancel, so CAN CAN is missing from this row alone.
    QTest::newRow("during the polls") << -1 << QByteArray("C");
    QTest::newRow("after the header") << 0 << bytes({'C', ACK, 'C', CAN, CAN});
    QTest::newRow("after a block") << 1 << bytes({'C', ACK, 'C', ACK, ACK, CAN, CAN});
}

// The application's loop ends in a download: it ends as Cancel ends it,
// without a word and without a file left.
void TestYmodemAdapter::quitEndsTheDownload()
{
    QFETCH(int, blocks);
    QFETCH(QByteArray, told);
    {
        Fixture f;
        for (const QString &name : receivedFiles(f.rx))
            QFile::remove(QDir(f.rx.receiveDirectory()).filePath(name));
        f.rx.sendPoll();
        if (blocks >= 0)
            f.line.feed(headerFrame("log", "5000"));
        if (blocks >= 1) {
            f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
            f.line.feed(makeFrame(STX, 2, pattern(1024)));
        }
        // The file exists as soon as the header is accepted, before any data, so quitting right
        // after the header already has something to delete.
        QCOMPARE(receivedFiles(f.rx).size(), blocks >= 0 ? 1 : 0);
        // Queued first, so the loop below ends as soon as it starts. The download has to be wound
        // up with the loop's end, because everything after it is checked directly.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QCOMPARE(f.line.takeSent(), told);
        QVERIFY(!f.line.isOpen());
        QCOMPARE(receivedFiles(f.rx), QStringList());
        // Gives a queued failure signal the chance to arrive: a message on quitting would open a
        // window in an application that is going away.
        QTest::qWait(10);
        QCOMPARE(f.failed.count(), 0);
    }
    // Destroyed in a download (the window goes first): the same.
    FakeLine line;
    // Held by pointer so that the receiver can be destroyed while the line stays alive to be
    // examined.
    auto rx = std::make_unique<ymodem>();
    rx->setPort(&line);
    line.feed(headerFrame("log", "5000"));
    line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    line.feed(makeFrame(STX, 2, pattern(1024)));
    // Worked out while the receiver still exists, as the directory is listed again after it is
    // gone.
    const QDir dir(rx->receiveDirectory());
    QCOMPARE(dir.entryList(QDir::Files).size(), 1);
    line.takeSent();
    // This destroys the receiver; it is the smart pointer's reset, not the receiver's own function
    // of the same name used in other tests.
    rx.reset();
    QCOMPARE(line.takeSent(), bytes({CAN, CAN}));
    QVERIFY(!line.isOpen());
    QCOMPARE(dir.entryList(QDir::Files), QStringList());
}

// With Qt Widgets in use this creates a full QApplication, which the progress dialogs need. The
// moc file is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestYmodemAdapter)
#include "tst_ymodemadapter.moc"
