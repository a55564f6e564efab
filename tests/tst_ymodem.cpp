/*
 * Tests the Ymodem code from single packets, header fields and file names up to whole downloads.
 * The byte-level tests feed frames into a line held in memory and read the receiver's answers back
 * at once; the later ones let a simulated sender answer from the event loop, over a pty pair or
 * the same kind of line. A download takes the receiver from state 0 through 1 (header taken), 2
 * (file blocks), 3 (size reached) and 4 (first EOT seen) back to 0. The tests share a private home
 * directory for received files, and a time scale that is set anew before each row.
 */
#include "pages/rtu/receivedfilename.h"
#include "pages/rtu/ymodem.h"

#include "app/timing.h"
#include "tests/support/ptypair.h"
#include "tests/support/ymodemsender.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

using namespace YmodemFrames;
using DeviceSender = YmodemSender;

// The CRC of the test support under its own name, so that crc16Xmodem can hold it and
// PacketBuilder's to the same table.
quint16 referenceCrc(const QByteArray &data) { return YmodemFrames::crc16(data); }

// Data shorter than the block is filled up with fill. A frame is start byte, number, complement,
// data and two CRC bytes: 133 bytes for SOH, 1029 for STX.
QByteArray makeFrame(char start, int number, const QByteArray &data, char fill = 0x1A)
{
    return YmodemFrames::frame(start, number, data, fill);
}

// The size is passed as text and not as a number, so that a test can announce nonsense, a negative
// size or none.
QByteArray headerFrame(const QByteArray &name, const QByteArray &sizeText)
{
    return YmodemFrames::header(name, sizeText);
}

QByteArray bytes(std::initializer_list<char> list)
{
    QByteArray b;
    for (char c : list)
        b.append(c);
    return b;
}

// frame with the byte at index at XORed with mask.
QByteArray flipped(QByteArray frame, int at, char mask)
{
    // A mask other than 0 is certain to change the byte. frame is a copy, so the caller's good
    // frame stays usable for the resend.
    frame[at] = char(frame.at(at) ^ mask);
    return frame;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file gives the same empty array as an empty one, so a size of 0 does not by itself
    // show that the file exists.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A line whose far end is the test: feed() delivers bytes to the reader,
// everything written is collected (and handed to farEnd from the event
// loop, when set). With deferWrites, written bytes stay pending until
// waitForBytesWritten(), and close() notes what was pending.
class FakeLine : public QIODevice
{
public:
    // Unbuffered keeps QIODevice from holding bytes of its own, so whatever has not been read yet
    // is in incoming.
    FakeLine() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    void feed(const QByteArray &data)
    {
        // The receiver closes the line at the end of a transfer; what is fed after that is lost,
        // as on a closed port.
        if (!isOpen())
            return;
        incoming.append(data);
        // The signal is emitted directly, so a receiver connected to it has done its work and
        // written its answer by the time feed() returns. The tests compare right after feeding for
        // this reason.
        emit readyRead();
    }
    void feedInChunks(const QByteArray &data, int chunk)
    {
        // chunk has to be positive, or the loop makes no progress. The last piece may be shorter:
        // a 133-byte header in chunks of 60 arrives as 60, 60 and 13.
        for (int off = 0; off < data.size(); off += chunk)
            feed(data.mid(off, chunk));
    }
    QByteArray takeSent()
    {
        // Emptied with each call, so a comparison sees just the answers since the previous one.
        const QByteArray s = sent;
        sent.clear();
        return s;
    }

    bool isSequential() const override { return true; }
    // The base class count is added as QIODevice asks of its subclasses; it covers bytes the base
    // class may hold itself.
    qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }
    qint64 bytesToWrite() const override { return pending.size(); }
    bool waitForBytesWritten(int) override
    {
        // Reports false when there was nothing to write, as QIODevice does on a time-out, so a
        // caller that loops on it comes to an end.
        if (pending.isEmpty())
            return false;
        sent.append(pending);
        pending.clear();
        return true;
    }
    void close() override
    {
        // Noted before the base class closes, since this is the moment at which unwritten bytes
        // would be lost on a real port.
        pendingAtClose = pending.size();
        ++closeCount;
        QIODevice::close();
    }

    // The other side of the line. It may be left empty, and the answers are then merely collected
    // in sent.
    std::function<void(const QByteArray &)> farEnd;
    bool deferWrites = false;
    // -1 means the line has not been closed yet, which keeps it apart from a close with nothing
    // pending.
    int pendingAtClose = -1;
    int closeCount = 0;
    QByteArray sent;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Gives at most what has arrived, and 0 when there is nothing, which is no error on a
        // sequential device.
        const qint64 n = qMin<qint64>(maxSize, incoming.size());
        memcpy(data, incoming.constData(), size_t(n));
        incoming.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char *data, qint64 len) override
    {
        // A copy is needed: the caller's buffer may be gone when the queued call below delivers
        // the bytes.
        const QByteArray bytes(data, int(len));
        (deferWrites ? pending : sent).append(bytes);
        if (farEnd) {
            // Queued so that the far end's reply does not run the receiver again from within its
            // own write. farEnd is tested once more on delivery because it may have been cleared
            // in between.
            QMetaObject::invokeMethod(this, [this, bytes]() {
                if (farEnd)
                    farEnd(bytes);
            }, Qt::QueuedConnection);
        }
        return len;
    }

private:
    QByteArray incoming;
    QByteArray pending;
};

// Receiver on a fake line, with spies on both outcomes.
struct Fixture
{
    // The order matters: the spies watch rx and rx uses the line, so the line is built first and
    // destroyed last.
    FakeLine line;
    ymodem rx;
    QSignalSpy finished{&rx, &ymodem::finRcv};
    QSignalSpy failed{&rx, &ymodem::rcvFailed};

    Fixture() { rx.setPort(&line); }
    ~Fixture()
    {
        // The spies still exist while this body runs. The first argument of finRcv is the path of
        // the finished file, so files that arrived do not pile up between rows.
        for (const QList<QVariant> &args : qAsConst(finished))
            QFile::remove(args.at(0).toString());
    }

    // Header plus the device's first data block; leaves the receiver in state 2.
    void start(const QByteArray &sizeText, const QByteArray &name = "elog")
    {
        line.feed(headerFrame(name, sizeText));
        // The device's block 1 is acknowledged but not stored; the file begins with block 2. The
        // filling of 'F' would show up in the file if this went wrong.
        line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
        // Drops the answers to the header and block 1, so a test starts with an empty record.
        line.takeSent();
    }
};

// The event-log page's polling, without the page.
void pollForHeader(ymodem &rx, QSerialPort &host)
{
    // Polls up to 20 times with a wait after each. The wait keeps the event loop running, which is
    // where the header arrives; a port closed by the receiver ends the polling early.
    for (int i = 0; i < 20 && !rx.headerReceived && host.isOpen(); ++i) {
        rx.sendPoll();
        Timing::pump(3000);
    }
}

} // namespace

// Needed for the data columns that hold the sender's options.
Q_DECLARE_METATYPE(YmodemSender::Options)

class TestYmodem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void crc16Xmodem_data();
    void crc16Xmodem();
    void controlPackets_data();
    void controlPackets();
    void headerBlock();
    void dataBlock();
    void endBlock();
    void sendDirection_data();
    void sendDirection();
    void parseHeader_data();
    void parseHeader();
    void safeFileName_data();
    void safeFileName();
    void frameValidity_data();
    void frameValidity();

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
    void staleInputDroppedOnReset();

    void endToEnd_data();
    void endToEnd();
    void endToEndSenderStops();
    void endToEndBrokenPort();
    void faultyLineCannotHoldTheDownload_data();
    void faultyLineCannotHoldTheDownload();
    void noiseGetsItsNakAtTheBlockDeadline();
    void sizeCeiling_data();
    void sizeCeiling();
    void senderFaults_data();
    void senderFaults();

private:
    // Removed with everything in it when the test object goes, including files that a failed row
    // left behind.
    QTemporaryDir privateHome;
};

void TestYmodem::initTestCase()
{
    // A home of its own: runs side by side must not see each other's files.
    QVERIFY(privateHome.isValid());
    // Has to come before the first look-up of a standard path, since the receive directory is
    // expected below this home.
    qputenv("HOME", QFile::encodeName(privateHome.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void TestYmodem::init()
{
    // Runs before each data row, so a test may set another scale without putting this one back.
    Timing::setScale(0.01);
}

// --- packets and helpers ---------------------------------------------------

void TestYmodem::crc16Xmodem_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    // The CRC starts at 0, and zero bytes leave a CRC of 0 unchanged, hence 0 here and for the 128
    // zeros below as well.
    QTest::newRow("empty") << QByteArray() << 0x0000;
    // The published check value of CRC-16/XMODEM for these nine digits.
    QTest::newRow("check string") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("single A") << QByteArray("A") << 0x58E5;
    QTest::newRow("128 zeros") << QByteArray(128, '\0') << 0x0000;
    QTest::newRow("1024 fill bytes") << QByteArray(1024, '\x1A') << 0xFC96;
    QByteArray all;
    // Covers the bytes from 0x80 on too, which are negative where char is signed and would spoil a
    // table index if not converted first.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QTest::newRow("bytes 0..255") << all << 0x7E55;
}

void TestYmodem::crc16Xmodem()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(PacketBuilder::crc16Xmodem(data)), crc);
    // The test frames are held to the same values; an error shared by both sides would otherwise
    // go unseen.
    QCOMPARE(int(referenceCrc(data)), crc);
}

void TestYmodem::controlPackets_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ack C") << 0 << bytes({ACK, 'C'});
    QTest::newRow("ack") << 1 << bytes({ACK});
    QTest::newRow("nak") << 2 << bytes({NAK});
    QTest::newRow("eot") << 3 << bytes({EOT});
    QTest::newRow("eot answer") << 4 << bytes({ACK, 'C'});
    QTest::newRow("cancel") << 5 << bytes({CAN, CAN});
}

void TestYmodem::controlPackets()
{
    QFETCH(int, which);
    QFETCH(QByteArray, expected);
    PacketBuilder b;
    // Each build call has to replace the packet; one that appended would leave this text in front.
    b.packet = "left over";
    switch (which) {
    case 0: b.buildAckC(); break;
    case 1: b.buildAck(); break;
    case 2: b.buildNak(); break;
    case 3: b.buildEot(); break;
    case 4: b.buildEotAckC(); break;
    case 5: b.buildCancel(); break;
    }
    QCOMPARE(b.packet, expected);
}

void TestYmodem::headerBlock()
{
    PacketBuilder b;
    b.sourcePath = QStringLiteral("/var/data/events.bin");
    b.payload = pattern(1500);
    b.buildHeaderBlock();
    // 133 is 3 bytes in front, 128 of data and 2 of CRC. The header names the last part of the
    // path, "events.bin", and gives the payload size as decimal text.
    QCOMPARE(b.packet.size(), 133);
    QCOMPARE(b.packet, headerFrame("events.bin", "1500"));
}

void TestYmodem::dataBlock()
{
    PacketBuilder b;
    b.payload = pattern(100);
    // Set by hand, as the builder is used here without anything that works it out from the
    // payload.
    b.blockCount = 1;
    b.buildDataBlock();
    QCOMPARE(b.packet.size(), 1029);
    // The number is followed by its complement: 0x01 and 0xFE add up to 0xFF.
    QCOMPARE(b.packet.left(3), bytes({STX, 0x01, char(0xFE)}));
    QCOMPARE(b.packet.mid(3, 100), pattern(100));
    // The data starts at byte 3, so 100 payload bytes end before 103, and 1024 - 100 = 924 bytes
    // of fill follow.
    QCOMPARE(b.packet.mid(103, 924), QByteArray(924, '\x1A'));
    QCOMPARE(b.packet, makeFrame(STX, 1, pattern(100)));

    b.buildDataBlock(); // past the last block: nothing to send
    QVERIFY(b.packet.isEmpty());
}

void TestYmodem::endBlock()
{
    PacketBuilder b;
    b.buildEndBlock();
    // The packet that closes a batch: block 0 with 128 zero bytes, where a header would have a
    // name and a size.
    QCOMPARE(b.packet, makeFrame(SOH, 0, QByteArray(), '\0'));
}

void TestYmodem::sendDirection_data()
{
    QTest::addColumn<int>("payloadSize");
    // 1500 bytes make one whole block and one with 476 bytes of payload and 548 of fill.
    QTest::newRow("two blocks, the last one filled") << 1500;
    QTest::newRow("one block") << 100;
}

// The send direction against the wire: what each answer of a receiver
// draws from it.
void TestYmodem::sendDirection()
{
    QFETCH(int, payloadSize);

    FakeLine line;
    ymodem tx;
    tx.port = &line; // setPort would hand the line to the receive direction
    // A direct connection, so each feed() below runs one step of the sender and its packet can be
    // compared at once.
    QObject::connect(&line, &QIODevice::readyRead, &tx, &ymodem::uploadToSlave);
    tx.builder.sourcePath = QStringLiteral("/data/out/events.bin");
    tx.builder.payload = pattern(payloadSize);
    // Sent files number their data blocks from 1. The receive tests number from 2, because there
    // block 1 is the device's extra first block.
    const QList<QByteArray> blocks = dataFrames(pattern(payloadSize), 1024, 1);
    tx.builder.blockCount = quint8(blocks.size());

    line.feed("C");
    // The receiver's 'C' asks for the header; the sender then stands in state 1 until ACK and 'C'
    // ask for data.
    QCOMPARE(line.takeSent(), headerFrame("events.bin", QByteArray::number(payloadSize)));
    QCOMPARE(tx.sendState, 1);
    line.feed(bytes({ACK, 'C'}));
    QCOMPARE(line.takeSent(), blocks.at(0));
    // Each plain ACK draws the next block. With 1500 bytes the loop runs once, and sending block
    // 2, the last, brings the sender to state 3.
    for (int i = 1; i < blocks.size(); ++i) {
        QCOMPARE(tx.sendState, 2);
        line.feed(bytes({ACK}));
        QCOMPARE(line.takeSent(), blocks.at(i));
    }
    if (blocks.size() == 1)
        line.feed(bytes({ACK})); // nothing more to send
    QCOMPARE(line.takeSent(), QByteArray());
    QCOMPARE(tx.sendState, 3);

    // The closing exchange: 'C' draws EOT, ACK with 'C' draws the empty block 0, and the last ACK
    // draws nothing and returns the sender to state 0.
    line.feed("C");
    QCOMPARE(line.takeSent(), bytes({EOT}));
    line.feed(bytes({ACK, 'C'}));
    QCOMPARE(line.takeSent(), makeFrame(SOH, 0, QByteArray(), '\0'));
    line.feed(bytes({ACK}));
    QCOMPARE(line.takeSent(), QByteArray());
    QCOMPARE(tx.sendState, 0);
}

void TestYmodem::parseHeader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");

    // Fills the content with zeros to the 128 data bytes of a header block; the content must not
    // be longer than that.
    auto block = [](const QByteArray &content) {
        QByteArray d = content;
        d.append(128 - d.size(), '\0');
        return d;
    };
    // The length is given because the text holds a NUL: 3 + 1 + 4 = 8. The literal is split
    // because "\0" followed by 15 would be read as one octal escape.
    QTest::newRow("name and size") << block(QByteArray("abc\0" "1500", 8)) << "abc" << qint64(1500);
    // An empty name does not make the header invalid; the size behind it is still read.
    QTest::newRow("empty name") << block(QByteArray("\0" "20", 3)) << "" << qint64(20);
    // The size ends at the first blank. Senders may put further fields behind it, and these are
    // not to spoil the 76.
    QTest::newRow("size followed by more fields")
        << block(QByteArray("log\0" "76 14657025237 100644", 25)) << "log" << qint64(76);
    // The digits in front do not count: a field that is not a number as a whole gives -1, which
    // means that the size is unknown.
    QTest::newRow("size not a number") << block(QByteArray("log\0" "12ab", 8)) << "log" << qint64(-1);
    QTest::newRow("negative size") << block(QByteArray("log\0" "-5", 6)) << "log" << qint64(-1);
    QTest::newRow("no size") << block(QByteArray("log", 3)) << "log" << qint64(-1);
    QTest::newRow("size past 32 bits")
        << block(QByteArray("log\0" "99999999999", 15)) << "log" << qint64(99999999999LL);
    // Held at the largest value and not turned into -1. The download then still counts as too
    // large, where an unknown size would be let through.
    QTest::newRow("size past 64 bits: as large as can be")
        << block(QByteArray("log\0" "99999999999999999999", 24)) << "log"
        << std::numeric_limits<qint64>::max();
    // Byte 0xE9 is taken as Latin-1; read as UTF-8 it would not be a valid character.
    QTest::newRow("latin-1 name") << block(QByteArray("\xE9v\0" "5", 5)) << QString::fromLatin1("\xE9v") << qint64(5);
    // Without a NUL the name takes the whole block and no room is left for a size; the parser must
    // stop at the end of the data.
    QTest::newRow("unterminated name") << QByteArray(128, 'x') << QString(128, 'x') << qint64(-1);
}

void TestYmodem::parseHeader()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    const Ymodem::Header h = Ymodem::parseHeader(data);
    QCOMPARE(h.name, name);
    QCOMPARE(h.size, size);
}

void TestYmodem::safeFileName_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "EventLog.bin" << "EventLog.bin";
    // The last path component is ".profile", and its leading dot is dropped too, so no hidden file
    // results.
    QTest::newRow("relative path") << "../../home/x/.profile" << "profile";
    QTest::newRow("absolute path") << "/etc/cron.d/job" << "job";
    // The backslash separates directories on every platform here, not just where the system uses
    // it.
    QTest::newRow("windows path") << "C:\\Windows\\evil.dll" << "evil.dll";
    // Nothing but dots leaves an empty name; the receiver then uses the time stamp alone.
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("drive and stream") << "C:x:y" << "C_x_y";
    // One underscore for each replaced character: the blank gives one, the six signs behind the b
    // give six.
    QTest::newRow("odd characters") << "a b*?<>|\"" << "a_b______";
    // The accented letter gives a single underscore although it is two bytes in UTF-8, so
    // characters are replaced and not bytes.
    QTest::newRow("non-ascii") << QString::fromUtf8("é1") << "_1";
    QTest::newRow("trailing slash") << "dir/" << "";
    // Names are cut to 64 characters.
    QTest::newRow("long name") << QString(300, 'n') << QString(64, 'n');
    // Windows device names, with or without an extension, in any case.
    QTest::newRow("NUL") << "NUL" << "_NUL";
    QTest::newRow("aux") << "aux" << "_aux";
    QTest::newRow("CON") << "CON" << "_CON";
    QTest::newRow("PRN") << "PRN" << "_PRN";
    // The part before the first dot decides, since Windows takes such a name for the device with
    // any extension.
    QTest::newRow("COM1.txt") << "COM1.txt" << "_COM1.txt";
    QTest::newRow("lpt9 with two extensions") << "lpt9.log.gz" << "_lpt9.log.gz";
    QTest::newRow("LPT1") << "LPT1" << "_LPT1";
    QTest::newRow("Com3, after a path") << "dir/Com3.bin" << "_Com3.bin";
    // The leading dots go first and the device check comes after; the other way round "nul.x"
    // would come out unchanged.
    QTest::newRow("device name after leading dots") << "..nul.x" << "_nul.x";
    // The underscore counts towards the limit: "_CON." has 5 characters and 59 more make 64.
    QTest::newRow("device name, long") << QString("CON.") + QString(300, 'n')
                                       << QString("_CON.") + QString(59, 'n');
    // The device names have a single digit behind COM or LPT, so COM10 is an ordinary name, and so
    // is COM without a digit.
    QTest::newRow("not a device: COM10") << "COM10" << "COM10";
    QTest::newRow("not a device: CONSOLE.log") << "CONSOLE.log" << "CONSOLE.log";
    QTest::newRow("not a device: a name ending in NUL") << "xNUL" << "xNUL";
    QTest::newRow("not a device: COM") << "COM.txt" << "COM.txt";
}

void TestYmodem::safeFileName()
{
    QFETCH(QString, deviceName);
    QFETCH(QString, safe);
    QCOMPARE(Ymodem::safeFileName(deviceName), safe);
}

void TestYmodem::frameValidity_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    const QByteArray good = makeFrame(STX, 3, pattern(1024));
    QTest::newRow("good 1K") << good << true;
    QTest::newRow("good 128") << makeFrame(SOH, 200, pattern(128)) << true;
    QByteArray badData = good;
    // Byte 500 lies in the data, which runs from 3 to 1026, so the CRC no longer fits.
    badData[500] = char(badData.at(500) ^ 1);
    QTest::newRow("data damaged") << badData << false;
    QByteArray badCrc = good;
    // The last of the 1029 bytes: the lower half of the CRC has to be checked as well.
    badCrc[1028] = char(badCrc.at(1028) ^ 0x80);
    QTest::newRow("crc damaged") << badCrc << false;
    QByteArray badPair = good;
    // The complement of 3 is 0xFC. Data and CRC are still right, so the number pair needs a check
    // of its own.
    badPair[2] = char(0xFB);
    QTest::newRow("complement wrong") << badPair << false;
    // One byte less than a whole 1K frame.
    QTest::newRow("too short") << good.left(1028) << false;
    QByteArray other = good;
    other[0] = 'X';
    QTest::newRow("unknown start") << other << false;
}

void TestYmodem::frameValidity()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QCOMPARE(Ymodem::isValidFrame(frame), valid);
}

// --- receiver driven by bytes ------------------------------------------------

void TestYmodem::receiveFile_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("chunk");       // 0: each frame in one arrival
    QTest::addColumn<bool>("doubleFirst");

    QTest::newRow("one 1K block") << 1024 << 76 << 0 << false;
    // The second block holds 476 bytes of the file and 548 of fill, which must not reach the file.
    QTest::newRow("announced 1500, two 1K blocks") << 1024 << 1500 << 0 << false;
    // Both blocks are full, so the end has to be recognised without a short last block.
    QTest::newRow("exact multiple of 1K") << 1024 << 2048 << 0 << false;
    QTest::newRow("128-byte blocks") << 128 << 300 << 0 << false;
    // A 1029-byte frame arrives in 18 pieces, 17 of 60 bytes and one of 9, and is answered after
    // the last.
    QTest::newRow("arrivals in chunks of 60") << 1024 << 2100 << 60 << false;
    QTest::newRow("byte by byte") << 1024 << 1100 << 1 << false;
    QTest::newRow("first block twice, together") << 1024 << 500 << 0 << true;
    // The first frame ends 9 bytes into a piece of 60, so the same arrival brings 51 bytes of the
    // copy.
    QTest::newRow("first block twice, in chunks") << 1024 << 500 << 60 << true;
}

void TestYmodem::receiveFile()
{
    QFETCH(int, blockSize);
    QFETCH(int, payloadSize);
    QFETCH(int, chunk);
    QFETCH(bool, doubleFirst);

    Fixture f;
    const QByteArray payload = pattern(payloadSize);
    // Sends the same frames whole or in pieces, so every check below holds for both ways of
    // arriving.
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
    deliver(doubleFirst ? first + first : first);
    // A copy directly behind the first block gets no ACK of its own; a second one would put the
    // answers out of step with the blocks the device sends.
    QCOMPARE(f.line.takeSent(), bytes({ACK}));
    QCOMPARE(f.rx.receiveState, 2);
    QCOMPARE(readFile(f.rx.fileName).size(), 0);

    const QList<QByteArray> blocks = dataFrames(payload, blockSize, 2);
    for (int i = 0; i < blocks.size(); ++i) {
        // The state has to stay 2 up to the block that completes the announced size; that one
        // moves it to 3.
        QCOMPARE(f.rx.receiveState, 2);
        deliver(blocks.at(i));
        QCOMPARE(f.line.takeSent(), bytes({ACK}));
    }
    QCOMPARE(f.rx.receiveState, 3);
    // The count starts again at 0 once the file is complete, ready for the next download.
    QCOMPARE(f.rx.bytesStored, qint64(0));

    deliver(QByteArray(1, EOT));
    // The first EOT is refused on purpose. It is a single byte that noise could imitate, so the
    // end counts when the device repeats it.
    QCOMPARE(f.line.takeSent(), bytes({NAK}));
    QCOMPARE(f.rx.receiveState, 4);

    deliver(QByteArray(1, EOT));
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    QCOMPARE(f.rx.receiveState, 0);
    // The receiver closes the port itself at the end of a download; the caller does not have to.
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.finished.count(), 1);
    QCOMPARE(f.failed.count(), 0);

    const QString path = f.finished.at(0).at(0).toString();
    QCOMPARE(readFile(path), payload); // the announced size only, no fill
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(f.rx.receiveDirectory()).absoluteFilePath());
    // The name from the header is followed by 14 digits of time stamp, so two downloads of the
    // same log do not share a file name.
    QVERIFY(QRegularExpression(QStringLiteral("^elog\\d{14}$")).match(QFileInfo(path).fileName()).hasMatch());
}

void TestYmodem::unknownSizeKeepsAllBlocks()
{
    Fixture f;
    // "unknown" is not a number, so the size is taken as unknown and the receiver cannot tell
    // payload from fill.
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
    // Two 1K blocks are stored whole, which leaves 548 bytes of fill behind the 1500.
    expected.append(2048 - 1500, '\x1A');
    QCOMPARE(readFile(f.finished.at(0).at(0).toString()), expected);
}

void TestYmodem::badBlockIsNakedAndResent_data()
{
    QTest::addColumn<int>("state");      // state in which the bad block comes
    QTest::addColumn<QByteArray>("bad"); // what comes in place of the good block

    const QByteArray block = makeFrame(STX, 2, pattern(1024));
    const QByteArray first = makeFrame(STX, 1, QByteArray(1024, 'F'));
    // Byte 700 lies in the data, 1027 is the first CRC byte and 2 is the complement, so each check
    // of a frame fails once.
    QTest::newRow("data byte, file block") << 2 << flipped(block, 700, 0x21);
    QTest::newRow("crc byte, file block") << 2 << flipped(block, 1027, 0x21);
    QTest::newRow("complement, file block") << 2 << flipped(block, 2, 0x10);
    QTest::newRow("data byte, first block") << 1 << flipped(first, 30, 0x21);
    // With 1024 bytes announced and none stored, an EOT is treated like a damaged block: NAK, and
    // the state stays.
    QTest::newRow("EOT before the announced size") << 2 << bytes({EOT});
}

void TestYmodem::badBlockIsNakedAndResent()
{
    QFETCH(int, state);
    QFETCH(QByteArray, bad);

    Fixture f;
    const QByteArray payload = pattern(1024);
    f.line.feed(headerFrame("elog", "1024"));
    const QByteArray first = makeFrame(STX, 1, QByteArray(1024, 'F'));
    // Block 1 is left out for the row in state 1, since there it is the one that comes damaged.
    if (state == 2)
        f.line.feed(first);
    f.line.takeSent();
    const QByteArray good = state == 2 ? makeFrame(STX, 2, payload) : first;

    f.line.feed(bad);
    // The rest of a damaged block may still be on its way, so a NAK at this point could cross with
    // it.
    QCOMPARE(f.line.sent, QByteArray()); // nothing until the line is quiet
    QTRY_VERIFY(!f.line.sent.isEmpty());
    QCOMPARE(f.line.takeSent(), bytes({NAK}));
    QCOMPARE(f.rx.receiveState, state);
    // Nothing of the bad block may be in the file, or the resent one would be stored behind it.
    QCOMPARE(readFile(f.rx.fileName).size(), 0);

    f.line.feed(good);
    QCOMPARE(f.line.takeSent(), bytes({ACK}));
    // In state 1 the good frame was block 1, which is not stored, so the file block has yet to
    // follow.
    if (state == 1) {
        f.line.feed(makeFrame(STX, 2, payload));
        QCOMPARE(f.line.takeSent(), bytes({ACK}));
    }
    QCOMPARE(f.rx.receiveState, 3);
    QCOMPARE(readFile(f.rx.fileName), payload);
}

void TestYmodem::repeatedBlockStoredOnce()
{
    Fixture f;
    f.start("2048");
    const QList<QByteArray> blocks = dataFrames(pattern(2048), 1024, 2);
    f.line.feed(blocks.at(0));
    f.line.feed(blocks.at(0)); // our ACK was lost; the device repeats
    // The copy has to be acknowledged although it is dropped; without an ACK the device would go
    // on repeating it.
    QCOMPARE(f.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(f.rx.receiveState, 2);
    f.line.feed(blocks.at(1));
    QCOMPARE(f.rx.receiveState, 3);
    // In state 3 no more data is expected, yet a late copy of the last block still gets its ACK.
    f.line.feed(blocks.at(1)); // repeated after the size was reached
    QCOMPARE(f.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(readFile(f.rx.fileName), pattern(2048));

    // A block is known by its number: the same number with other data is
    // the last block again, not kept.
    Fixture g;
    g.start("2048");
    // The second argument of pattern varies the content, so the file shows which of the two blocks
    // was kept.
    g.line.feed(makeFrame(STX, 2, pattern(1024, 3)));
    g.line.feed(makeFrame(STX, 2, pattern(1024, 5)));
    QCOMPARE(g.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(g.rx.receiveState, 2);
    QCOMPARE(readFile(g.rx.fileName), pattern(1024, 3));
}

void TestYmodem::noiseAndRepeatedHeaderAreTolerated()
{
    Fixture f;
    const QByteArray header = headerFrame("elog", "100");
    // Two bytes of noise stand in front of the header, and the arrival ends inside it; the
    // receiver has to find the start byte and keep the rest until more comes.
    f.line.feed(QByteArray("\xFF\x00", 2) + header.left(60));
    f.line.feed(header.mid(60));
    QCOMPARE(f.rx.receiveState, 1);
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));

    f.line.feed(header); // the device missed our answer
    // The answer is given again and the state stays 1, so a lost answer does not cost the
    // transfer.
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    QCOMPARE(f.rx.receiveState, 1);

    f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    // A stray byte between two blocks is skipped within one arrival, and the block behind it is
    // still taken.
    f.line.feed(QByteArray("\x7F", 1) + makeFrame(STX, 2, pattern(100)));
    QCOMPARE(f.line.takeSent(), bytes({ACK, ACK}));
    QCOMPARE(f.rx.receiveState, 3);
    QCOMPARE(readFile(f.rx.fileName), pattern(100));
}

void TestYmodem::eotWithTrailingByte()
{
    Fixture f;
    f.start("10");
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    f.line.takeSent();
    // The EOT counts although another byte arrives with it, and that byte must not be taken for
    // the second EOT.
    f.line.feed(bytes({EOT, 'x'}));
    QCOMPARE(f.line.takeSent(), bytes({NAK}));
    QCOMPARE(f.rx.receiveState, 4);
    QCOMPARE(f.finished.count(), 0);
    f.line.feed("?"); // only EOT ends it
    // Other bytes get no answer at once and leave the state at 4.
    QCOMPARE(f.line.takeSent(), QByteArray());
    QCOMPARE(f.rx.receiveState, 4);
    QCOMPARE(f.finished.count(), 0);
    f.line.feed(QByteArray(1, EOT));
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    QCOMPARE(f.finished.count(), 1);
    QCOMPARE(readFile(f.finished.at(0).at(0).toString()), pattern(10));
}

void TestYmodem::stalledTransferGivesUp_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("partialFrame");
    QTest::newRow("after the header") << 1 << false;
    QTest::newRow("mid-file") << 2 << false;
    QTest::newRow("mid-file, inside a block") << 2 << true;
    QTest::newRow("waiting for EOT") << 3 << false;
    QTest::newRow("waiting for the second EOT") << 4 << false;
}

void TestYmodem::stalledTransferGivesUp()
{
    QFETCH(int, state);
    QFETCH(bool, partialFrame);

    Fixture f;
    // 2048 bytes are two 1K blocks, so the states below can be reached one after the other.
    f.line.feed(headerFrame("elog", "2048"));
    if (state >= 2)
        f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    if (state >= 3) {
        for (const QByteArray &b : dataFrames(pattern(2048), 1024, 2))
            f.line.feed(b);
    }
    if (state >= 4)
        f.line.feed(QByteArray(1, EOT));
    // 400 of the 1029 bytes stay in the buffer. An unfinished block must not keep the transfer
    // waiting any longer than silence does.
    if (partialFrame)
        f.line.feed(makeFrame(STX, 2, pattern(1024)).left(400));
    QCOMPARE(f.rx.receiveState, state);
    const QString partial = f.rx.fileName;
    // The file exists from the header on, in state 1 already, so giving up in any of these states
    // has a file to remove.
    QVERIFY(QFile::exists(partial));
    f.line.takeSent();

    QTRY_COMPARE_WITH_TIMEOUT(f.failed.count(), 1, 10000);
    const QByteArray sent = f.line.takeSent();
    // Silence is answered with one NAK per time-out, MaxRetries in all, and then with CAN CAN so
    // that the device stops as well.
    QCOMPARE(sent, QByteArray(Ymodem::MaxRetries, NAK) + bytes({CAN, CAN}));
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.finished.count(), 0);
    // Giving up has to leave the receiver as it was before the header, with no bytes, count or
    // file carried into the next download.
    QCOMPARE(f.rx.receiveState, 0);
    QVERIFY(f.rx.rxBuffer.isEmpty());
    QCOMPARE(f.rx.bytesStored, qint64(0));
    QVERIFY(!QFile::exists(partial));
    QVERIFY(!f.failed.at(0).at(0).toString().isEmpty());
}

void TestYmodem::tooManyBadBlocksGiveUp_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::newRow("damaged block") << flipped(makeFrame(STX, 2, pattern(1024)), 100, 1);
    QTest::newRow("EOT short of the announced size") << bytes({EOT});
}

void TestYmodem::tooManyBadBlocksGiveUp()
{
    QFETCH(QByteArray, bad);
    Fixture f;
    f.start("1024");
    const QString partial = f.rx.fileName;
    int naks = 0;
    // One round more than there are retries: the first MaxRetries draw a NAK each and the next one
    // draws CAN CAN.
    for (int i = 0; i <= Ymodem::MaxRetries && f.failed.isEmpty(); ++i) {
        f.line.feed(bad);
        // Looks at sent without emptying it, because the answer comes after the line has been
        // quiet; takeSent() in the condition would lose it.
        QTRY_VERIFY(!f.line.sent.isEmpty() || !f.failed.isEmpty());
        const QByteArray s = f.line.takeSent();
        if (s == bytes({NAK}))
            ++naks;
        else
            QCOMPARE(s, bytes({CAN, CAN}));
    }
    // The signal may come from the event loop after the CAN CAN has been written, so it is waited
    // for.
    QTRY_COMPARE(f.failed.count(), 1);
    QCOMPARE(naks, Ymodem::MaxRetries);
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.finished.count(), 0);
    QVERIFY(!QFile::exists(partial));
}

void TestYmodem::senderCancel()
{
    Fixture f;
    f.start("5000");
    f.line.feed(makeFrame(STX, 2, pattern(1024)));
    const QString partial = f.rx.fileName;
    f.line.takeSent();
    // A single 0x18 may be noise. The second one comes in another arrival, so the first has to be
    // remembered.
    f.line.feed(bytes({CAN}));
    QCOMPARE(f.rx.receiveState, 2); // one CAN is not enough
    f.line.feed(bytes({CAN}));
    QTRY_COMPARE(f.failed.count(), 1);
    // The device has ended the transfer itself, so it gets no CAN CAN in return.
    QCOMPARE(f.line.takeSent(), QByteArray());
    QVERIFY(!f.line.isOpen());
    QVERIFY(!QFile::exists(partial));
}

void TestYmodem::adapterCarriesOutTheCore_data()
{
    QTest::addColumn<QByteArray>("sizeText");
    QTest::addColumn<QByteArray>("arrival"); // after the header and the first block
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QString>("failure");    // empty: the file arrives
    QTest::addColumn<QByteArray>("file");

    const QByteArray block = makeFrame(STX, 2, pattern(1024));
    // The block is complete and gets its ACK before the cancel behind it is acted on.
    QTest::newRow("CAN CAN behind a block, same read")
        << QByteArray("5000") << block + bytes({CAN, CAN}) << bytes({ACK})
        << "device cancelled" << QByteArray();
    // The pair is found between other bytes, without a frame around it and without an answer.
    QTest::newRow("CAN CAN inside noise")
        << QByteArray("5000") << QByteArray("UU\x18\x18UU") << QByteArray()
        << "device cancelled" << QByteArray();
    // Without a size the first EOT is not too early. The answers are ACK for the block, NAK for
    // the first EOT, and ACK with 'C' for the second.
    QTest::newRow("no size: block, EOT EOT in one read")
        << QByteArray() << block + bytes({EOT, EOT}) << bytes({ACK, NAK, ACK, 'C'}) << QString()
        << pattern(1024);
    // A size of 0 is a known size and not a missing one: the file is complete before any block, so
    // EOT is accepted right after block 1.
    QTest::newRow("empty log: EOT EOT")
        << QByteArray("0") << bytes({EOT, EOT}) << bytes({NAK, ACK, 'C'}) << QString()
        << QByteArray();
}

// Decisions of the core reach the line, the file and the signals at once,
// without waiting for a time-out.
void TestYmodem::adapterCarriesOutTheCore()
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
    // Compared as hex text, so that a failed comparison prints the control bytes legibly.
    QCOMPARE(f.line.takeSent().toHex(' '), answers.toHex(' '));
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.rx.receiveState, 0);
    if (failure.isEmpty()) {
        QCOMPARE(f.finished.count(), 1);
        QCOMPARE(readFile(f.finished.at(0).at(0).toString()), file);
        return;
    }
    QTRY_COMPARE(f.failed.count(), 1);
    QVERIFY2(f.failed.at(0).at(0).toString().contains(failure),
             qPrintable(f.failed.at(0).at(0).toString()));
    QCOMPARE(f.finished.count(), 0);
    QVERIFY(!QFile::exists(partial));
}

void TestYmodem::abortDuringPolls()
{
    Fixture f;
    f.rx.sendPoll();
    // A poll is the single byte 'C', which asks the device for a transfer with CRC.
    QCOMPARE(f.line.takeSent(), QByteArray("C"));
    // Aborting before a header has come still closes the port and reports the reason given.
    f.rx.abort(QStringLiteral("Cancelled"));
    QTRY_COMPARE(f.failed.count(), 1);
    QCOMPARE(f.failed.at(0).at(0).toString(), QStringLiteral("Cancelled"));
    QCOMPARE(f.line.takeSent(), QByteArray()); // no transfer yet: nothing to cancel
    QVERIFY(!f.line.isOpen());

    f.rx.abort(QStringLiteral("again")); // nothing left to abort
    // A second signal might come from the event loop, so it gets time to appear before it is ruled
    // out.
    QTest::qWait(20);
    QCOMPARE(f.failed.count(), 1);

    Fixture g;
    // Once a header has been taken the device is sending, so here the abort has to tell it to
    // stop.
    g.start("5000");
    g.rx.abort(QStringLiteral("Cancelled"));
    QCOMPARE(g.line.takeSent(), bytes({CAN, CAN}));
    QTRY_COMPARE(g.failed.count(), 1);
}

void TestYmodem::resetAfterInterruptedTransfer()
{
    Fixture f;
    f.start("3000");
    // Leaves all kinds of remains at once: a created file, a state of 2, and 500 bytes of a block
    // in the buffer.
    f.line.feed(makeFrame(STX, 2, pattern(1024)).left(500));
    const QString partial = f.rx.fileName;
    QVERIFY(QFile::exists(partial));

    // The device went away; a new download begins on a reopened line.
    f.rx.reset();
    // Bytes kept in the buffer would otherwise be put together with the next header, and the old
    // count would shorten the new file.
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
    // The answers of a complete download in order: ACK and 'C' for the header, ACK for each of two
    // blocks, NAK for the first EOT, ACK and 'C' for the second.
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C', ACK, ACK, NAK, ACK, 'C'}));
    QCOMPARE(f.finished.count(), 1);
    QCOMPARE(readFile(f.finished.at(0).at(0).toString()), pattern(10));
}

void TestYmodem::portConnectedOnce()
{
    Fixture f;
    // The fixture has already set this port. Were each call to add a connection, the reader would
    // run several times per arrival.
    f.rx.setPort(&f.line);
    f.rx.setPort(&f.line);
    f.line.feed(headerFrame("elog", "10"));
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));
    f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
    QCOMPARE(f.line.takeSent(), bytes({ACK}));
    QCOMPARE(f.rx.receiveState, 2);
}

void TestYmodem::finalAckWrittenBeforeClose()
{
    Fixture f;
    f.start("10");
    f.line.feed(makeFrame(STX, 2, pattern(10)));
    f.line.feed(QByteArray(1, EOT));
    // Switched on just before the last answer, so what is pending at the close can be that answer
    // alone.
    f.line.deferWrites = true;
    f.line.takeSent();
    f.line.feed(QByteArray(1, EOT));
    QCOMPARE(f.line.closeCount, 1);
    // Closing a port drops what it has not yet written, and the device would then wait for the
    // final ACK. Nothing may be pending at this point.
    QCOMPARE(f.line.pendingAtClose, 0);
    QCOMPARE(f.line.takeSent(), bytes({ACK, 'C'}));

    Fixture g; // the CAN CAN of a give-up likewise
    g.start("5000");
    g.line.deferWrites = true;
    g.rx.abort(QStringLiteral("stop"));
    QCOMPARE(g.line.pendingAtClose, 0);
    QCOMPARE(g.line.takeSent(), bytes({CAN, CAN}));
}

void TestYmodem::headerNameCannotChoosePath_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expectedBase");
    QTest::newRow("parent dirs") << QByteArray("../../escaped") << "escaped";
    QTest::newRow("absolute") << QByteArray("/tmp/nodarix-escape") << "nodarix-escape";
    QTest::newRow("windows") << QByteArray("..\\..\\escaped.txt") << "escaped.txt";
    // Nothing is left of the name, so the file is called by its time stamp alone.
    QTest::newRow("only unsafe characters") << QByteArray("///") << "";
    QTest::newRow("empty: the time stamp alone") << QByteArray() << "";
    QTest::newRow("device name") << QByteArray("NUL") << "_NUL";
    QTest::newRow("device name with an extension") << QByteArray("COM1.txt") << "_COM1.txt";
    QTest::newRow("device name, lower case") << QByteArray("aux") << "_aux";
}

void TestYmodem::headerNameCannotChoosePath()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, expectedBase);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir(work.path()).mkpath(QStringLiteral("a/b"));
    // The working directory lies two levels down, so a name with "../../" taken literally would
    // land in work, where the search below finds it.
    QDir::setCurrent(work.filePath(QStringLiteral("a/b")));

    {
        // The inner scope ends the fixture, and with it removes the received file, before the
        // working directory is changed back.
        Fixture f;
        f.line.feed(headerFrame(name, "10"));
        f.line.feed(makeFrame(STX, 1, QByteArray(1024, 'F')));
        f.line.feed(makeFrame(STX, 2, pattern(10)));
        f.line.feed(QByteArray(1, EOT));
        f.line.feed(QByteArray(1, EOT));
        QCOMPARE(f.finished.count(), 1);
        const QFileInfo info(f.finished.at(0).at(0).toString());
        QCOMPARE(info.absolutePath(), QFileInfo(f.rx.receiveDirectory()).absoluteFilePath());
        // The base name is escaped because the dot in "escaped.txt" would otherwise match any
        // character.
        QVERIFY(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(expectedBase)
                                   + QStringLiteral("\\d{14}$"))
                    .match(info.fileName())
                    .hasMatch());
        QCOMPARE(readFile(info.filePath()), pattern(10));

        // Nothing appeared anywhere in the working tree.
        QDirIterator it(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // The message is put together even when the check passes, so next() is called only if
        // there is an entry.
        QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
    }
    QDir::setCurrent(oldCwd);
}

void TestYmodem::batchEndIsNoHeader_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<int>("chunk");          // 0: in one arrival
    QTest::addColumn<bool>("headerBehind");  // a header in the same arrival
    // Name and size are both empty here, which is what sets this block apart from a header without
    // a name.
    const QByteArray zeros = makeFrame(SOH, 0, QByteArray(), '\0');
    QTest::newRow("alone") << zeros << 0 << false;
    QTest::newRow("in chunks of 50") << zeros << 50 << false;
    QTest::newRow("with a header behind it") << zeros << 0 << true;
}

// Block 0 with 128 zero data bytes ends a batch: it is answered with ACK and
// never starts a file. (A nameless block 0 with a size is a header:
// headerNameCannotChoosePath.)
void TestYmodem::batchEndIsNoHeader()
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
        // The first ACK answers the end of the batch, ACK with 'C' the header. The rest of an
        // arrival must not be thrown away with the end block.
        QCOMPARE(f.line.takeSent(), bytes({ACK, ACK, 'C'}));
    } else {
        // No 'C' goes with this ACK, since the receiver is not asking for data yet.
        QCOMPARE(f.line.takeSent(), bytes({ACK}));
        QVERIFY(!f.rx.headerReceived);
        QCOMPARE(f.rx.receiveState, 0);
        QVERIFY(f.rx.fileName.isEmpty());
        // The same receiver has to take a header afterwards, so the end block must not have used
        // it up.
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

// What the device sent while the port was closed (the end of an earlier
// batch, an old header) is gone once the receiver is reset on the opened
// port, before the first poll.
void TestYmodem::staleInputDroppedOnReset()
{
    Timing::setScale(0.05);
    PtyPair pty;
    QVERIFY2(pty.isReady(), qPrintable(pty.log()));
    QSerialPort stale;
    QVERIFY(openSerial9600(stale, pty.pathB()));
    // An end of batch, an old header and 300 bytes of a block. Any of them, if kept, would be
    // answered or taken for part of the new transfer.
    const QByteArray left = makeFrame(SOH, 0, QByteArray(), '\0') + headerFrame("old", "4096")
                            + makeFrame(STX, 1, QByteArray(1024, 'U')).left(300);
    stale.write(left);
    QVERIFY(stale.waitForBytesWritten(1000));
    // The bytes stay in the pty after this port is closed, waiting for the host's side to open.
    stale.close();

    DeviceSender::Options o;
    // 116 bytes, put together like a log of 16 bytes and five records of 20.
    o.payload = pattern(16 + 20 * 5);
    DeviceSender device(pty.pathB(), o);
    QVERIFY(device.open());

    QSerialPort host;
    QVERIFY2(openSerial9600(host, pty.pathA()), qPrintable(host.errorString()));
    // Some of it already read by the port, the rest still in the driver.
    QTRY_VERIFY(host.bytesAvailable() > 0);

    ymodem rx;
    QSignalSpy finished(&rx, &ymodem::finRcv);
    QSignalSpy failed(&rx, &ymodem::rcvFailed);
    rx.setPort(&host);
    // Called after setPort, because the receiver can clear the input of a port only once it has
    // the port.
    rx.reset();
    QCOMPARE(host.bytesAvailable(), qint64(0));

    pollForHeader(rx, host);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 30000);
    QCOMPARE(failed.count(), 0);
    const QString path = finished.at(0).at(0).toString();
    // The new sender's name and not "old", so the header that was left over did not start this
    // file.
    QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("EventLog")), qPrintable(path));
    QCOMPARE(readFile(path), o.payload);
    // A stale header taken first would have upset the exchange, and the device would have had to
    // send its own again.
    QCOMPARE(device.headersSent, 1);
    QFile::remove(path);
}

// --- end to end over a pty pair ---------------------------------------------

void TestYmodem::endToEnd_data()
{
    QTest::addColumn<DeviceSender::Options>("options");

    DeviceSender::Options good;
    good.payload = pattern(16 + 20 * 5);
    QTest::newRow("good file") << good;

    DeviceSender::Options big = good;
    // 20016 bytes in 20 blocks, the last with 560 bytes of payload.
    big.payload = pattern(16 + 20 * 1000);
    QTest::newRow("full log, 1K blocks") << big;

    DeviceSender::Options small = good;
    small.payload = pattern(700);
    // 700 bytes in blocks of 128 make six blocks, the last with 60 bytes of payload.
    small.blockSize = 128;
    QTest::newRow("128-byte blocks") << small;

    DeviceSender::Options twice = good;
    twice.doubleFirst = true;
    QTest::newRow("first block twice") << twice;

    DeviceSender::Options corrupt = good;
    corrupt.payload = pattern(3000);
    // Counted from 0, so the second file block is the one sent damaged.
    corrupt.corruptBlock = 1;
    QTest::newRow("corrupted block resent") << corrupt;

    DeviceSender::Options path = good;
    path.name = "../../../tmp/owned";
    QTest::newRow("path in header name") << path;
}

void TestYmodem::endToEnd()
{
    QFETCH(DeviceSender::Options, options);
    Timing::setScale(0.05);

    PtyPair pty;
    QVERIFY2(pty.isReady(), qPrintable(pty.log()));
    QSerialPort host;
    QVERIFY2(openSerial9600(host, pty.pathA()), qPrintable(host.errorString()));
    DeviceSender device(pty.pathB(), options);
    QVERIFY(device.open());

    ymodem rx;
    QSignalSpy finished(&rx, &ymodem::finRcv);
    QSignalSpy failed(&rx, &ymodem::rcvFailed);
    rx.reset();
    rx.setPort(&host);

    pollForHeader(rx, host);
    QVERIFY(rx.headerReceived);
    // Waits for either outcome, so a failed download shows at once and not after the whole
    // time-out.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 30000);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!host.isOpen());

    const QString path = finished.at(0).at(0).toString();
    QCOMPARE(readFile(path), options.payload);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(rx.receiveDirectory()).absoluteFilePath());
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/owned")));
    // The port is closed by now, so this shows that the last answer left it before the close.
    QTRY_VERIFY(device.gotFinalAck); // the last answer reached the device
    if (options.corruptBlock >= 0)
        QCOMPARE(device.naks, 2); // one for the bad block, one for the first EOT
    QFile::remove(path);
}

void TestYmodem::endToEndSenderStops()
{
    Timing::setScale(0.05);
    PtyPair pty;
    QVERIFY2(pty.isReady(), qPrintable(pty.log()));
    QSerialPort host;
    QVERIFY(openSerial9600(host, pty.pathA()));
    DeviceSender::Options o;
    o.payload = pattern(5000);
    o.stopAfter = 2;
    DeviceSender device(pty.pathB(), o);
    QVERIFY(device.open());

    ymodem rx;
    QSignalSpy finished(&rx, &ymodem::finRcv);
    QSignalSpy failed(&rx, &ymodem::rcvFailed);
    rx.reset();
    rx.setPort(&host);
    pollForHeader(rx, host);
    QVERIFY(rx.headerReceived);
    // Two blocks stored and the download still open: the sender has fallen silent by design, and
    // the receiver does not know it yet.
    QTRY_VERIFY(rx.receiveState == 2 && rx.bytesStored == 2048);
    const QString partial = rx.fileName;

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!host.isOpen());
    QTRY_VERIFY(device.cancelled); // CAN CAN reached the device
    // The file was cut short before any EOT, so every NAK the device counts comes from a time-out.
    QCOMPARE(device.naks, Ymodem::MaxRetries);
    QCOMPARE(rx.receiveState, 0);
    QVERIFY(!QFile::exists(partial));
}

void TestYmodem::endToEndBrokenPort()
{
    Timing::setScale(0.05);
    // Held by pointer so that the pty can be taken away in the middle of the test.
    auto pty = std::make_unique<PtyPair>();
    QVERIFY2(pty->isReady(), qPrintable(pty->log()));
    QSerialPort host;
    QVERIFY(openSerial9600(host, pty->pathA()));
    DeviceSender::Options o;
    o.payload = pattern(5000);
    o.stopAfter = 1;
    DeviceSender device(pty->pathB(), o);
    QVERIFY(device.open());

    ymodem rx;
    QSignalSpy failed(&rx, &ymodem::rcvFailed);
    rx.reset();
    rx.setPort(&host);
    pollForHeader(rx, host);
    // The failure has to hit a running transfer and not the polling, so the pty stays until file
    // blocks are expected.
    QTRY_COMPARE(rx.receiveState, 2);

    pty.reset(); // the cable is pulled
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    // The reason names the port, so the user is not told that the device sent something wrong.
    QVERIFY2(failed.at(0).at(0).toString().contains(QStringLiteral("serial port")),
             qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(!host.isOpen());
    QCOMPARE(rx.receiveState, 0);
}

// --- faults of the line and the sender ----------------------------------------

namespace {

// The receiver, the device's sender and the pty between them; the first
// poll is sent by start().
struct LineRig
{
    // pty is declared before device and therefore already built when its path is used here.
    explicit LineRig(const DeviceSender::Options &options)
        : device(pty.pathB(), options)
    {
    }

    bool start()
    {
        // The pty is tested first, because the two opens rely on its paths. A false result covers
        // all three, so the caller prints the pty's log.
        if (!pty.isReady() || !openSerial9600(host, pty.pathA()) || !device.open())
            return false;
        rx.reset();
        rx.setPort(&host);
        // Taken before the first poll, since the header creates a file; after a failure the list
        // has to be the same again.
        before = files();
        rx.sendPoll();
        return true;
    }
    QStringList files()
    {
        return QDir(rx.receiveDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    bool ended() const { return finished.count() + failed.count() > 0; }
    // A live event loop: a QTRY wait would add its sleeps to every block.
    bool waitForEnd(int ms)
    {
        // Returns false when ms has passed without an outcome, so the caller has to check the
        // result.
        return Timing::pumpUntil([this]() { return ended(); }, ms);
    }

    // Declared first and so destroyed last, after the ports that are open on it.
    PtyPair pty;
    QSerialPort host;
    DeviceSender device;
    ymodem rx;
    QSignalSpy finished{&rx, &ymodem::finRcv};
    QSignalSpy failed{&rx, &ymodem::rcvFailed};
    QStringList before;
};

} // namespace

void TestYmodem::faultyLineCannotHoldTheDownload_data()
{
    QTest::addColumn<DeviceSender::Options>("options");
    QTest::addColumn<bool>("completes");

    DeviceSender::Options base;
    base.name = "e";
    base.payload = pattern(5000);

    DeviceSender::Options silent = base;
    silent.stopAfter = 2;
    silent.noiseFrom = 1;
    // Noise every 5 s falls inside the 10 s allowed for a block, so a deadline that moved with
    // each arrival would not be reached.
    silent.noiseEveryMs = 5000;
    QTest::newRow("silent after two blocks, noise every 5 s") << silent << false;

    DeviceSender::Options flippedBit = base;
    flippedBit.corruptBlock = 1;
    flippedBit.noiseFrom = 1;
    // Here the device goes on answering, so the noise may delay the resend but not prevent it.
    flippedBit.noiseEveryMs = 500;
    QTest::newRow("flipped bit, then noise every 0.5 s") << flippedBit << true;

    DeviceSender::Options repeat = base;
    // Valid frames that bring nothing new: the CRC is right each time, so counting damaged blocks
    // would not end this.
    repeat.repeatBlock = 1;
    QTest::newRow("a good block again and again") << repeat << false;
}

// Arrivals that bring no progress do not move the block deadline: noise is
// answered with NAK, and the tries for one block are counted, repeats of a
// block among them.
void TestYmodem::faultyLineCannotHoldTheDownload()
{
    QFETCH(DeviceSender::Options, options);
    QFETCH(bool, completes);
    Timing::setScale(0.05);

    LineRig rig(options);
    QVERIFY2(rig.start(), qPrintable(rig.pty.log()));
    QVERIFY(rig.waitForEnd(30000));
    QVERIFY(!rig.host.isOpen());
    QCOMPARE(rig.rx.receiveState, 0);

    if (completes) {
        QCOMPARE(rig.failed.count(), 0);
        const QString path = rig.finished.at(0).at(0).toString();
        QCOMPARE(readFile(path), options.payload);
        QFile::remove(path);
        QCOMPARE(rig.device.naks, 2); // the bad block, the first EOT
        // Makes sure that the row did meet noise and did not pass on a quiet line.
        QVERIFY(rig.device.noiseSent > 0);
        return;
    }

    QCOMPARE(rig.finished.count(), 0);
    QVERIFY2(rig.failed.at(0).at(0).toString().contains(QStringLiteral("did not send the event log correctly")),
             qPrintable(rig.failed.at(0).at(0).toString()));
    // The CAN CAN may still be on its way through the pty when the receiver has finished.
    QTRY_VERIFY(rig.device.cancelled);
    QCOMPARE(rig.files(), rig.before); // the partial file is gone
    if (options.stopAfter >= 0) {
        QCOMPARE(rig.device.naks, Ymodem::MaxRetries);
        // Noise arrived at least as often as a NAK was due and still did not put the NAKs off.
        QVERIFY(rig.device.noiseSent >= Ymodem::MaxRetries);
    }
    if (options.repeatBlock >= 0) {
        // The block, then its repeats: MaxRetries answered, the next one
        // ends the download.
        QCOMPARE(rig.device.blocksSent, options.repeatBlock + 1 + Ymodem::MaxRetries + 1);
        // The repeats are intact, so they are answered with ACK and counted as tries all the same.
        QCOMPARE(rig.device.naks, 0);
    }
}

// The one case at the program's own timing: a byte of noise every 5 s after
// the device has fallen silent gets a NAK when the block is 10 s overdue.
void TestYmodem::noiseGetsItsNakAtTheBlockDeadline()
{
    // At a small scale the poll interval of the test would blur the deadline, so the real lengths
    // are used here.
    Timing::setScale(1);
    DeviceSender::Options o;
    o.name = "e";
    o.payload = pattern(5000);
    o.stopAfter = 2;
    o.noiseFrom = 1;
    o.noiseEveryMs = 5000;
    LineRig rig(o);
    QVERIFY2(rig.start(), qPrintable(rig.pty.log()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.rx.receiveState == 2 && rig.rx.bytesStored == 2048, 5000);

    QElapsedTimer clock;
    clock.start();
    // Noise that restarted the deadline would come every 5 s and no NAK would be seen within these
    // 15 s.
    QTRY_VERIFY_WITH_TIMEOUT(rig.device.naks == 1, 15000);
    // Below the 10 s deadline on purpose: the clock starts when the test notices the second block,
    // a little after it was stored.
    QVERIFY(clock.elapsed() >= 9000);
    QVERIFY(rig.device.noiseSent >= 1);
    QCOMPARE(rig.failed.count(), 0);
    QCOMPARE(rig.rx.receiveState, 2);
    // Ends the download now; otherwise the remaining retries would take 10 s each.
    rig.rx.abort(QStringLiteral("done"));
}

void TestYmodem::sizeCeiling_data()
{
    QTest::addColumn<DeviceSender::Options>("options");
    QTest::addColumn<bool>("arrives");

    const int MiB = int(Ymodem::MaxFileSize);
    DeviceSender::Options small;
    small.payload = pattern(2000);

    DeviceSender::Options o = small;
    // Just the announcement is too large, the payload has 2000 bytes, so the refusal has to come
    // from the header.
    o.sizeText = QByteArray::number(MiB + 1);
    QTest::newRow("header announces 1 MiB and a byte") << o << false;
    // 2 to the power of 31, one more than a signed 32-bit number holds. Cut to that it would turn
    // negative and pass for an unknown size.
    o.sizeText = "2147483648";
    QTest::newRow("header announces 2 GiB") << o << false;
    o.sizeText = "99999999999999999999";
    QTest::newRow("header announces more than 64 bits hold") << o << false;

    DeviceSender::Options past;
    past.payload = pattern(MiB + 1);
    // With no usable size the header cannot be refused, so the limit has to be applied to the
    // stored bytes.
    past.sizeText = "abc";
    QTest::newRow("no size, a byte past 1 MiB") << past << false;
    past.sizeText = "-5";
    past.payload = pattern(MiB + 5000);
    QTest::newRow("size -5, past 1 MiB") << past << false;

    DeviceSender::Options whole;
    // Exactly 1024 full blocks. The limit itself is still allowed, and as there is no fill, the
    // file is the same with and without a size.
    whole.payload = pattern(MiB);
    whole.sizeText = "abc";
    QTest::newRow("no size, 1 MiB exactly") << whole << true;
    whole.sizeText.clear();
    QTest::newRow("announced 1 MiB") << whole << true;

    DeviceSender::Options records;
    // 24016 bytes, well below the limit, so an ordinary long log is not touched by it.
    records.payload = pattern(16 + 20 * 1200);
    QTest::newRow("1200 records") << records << true;
    records.sizeText = "abc";
    QTest::newRow("1200 records, no size") << records << true;
}

// A download stops at 1 MiB: a header that announces more is refused, a
// transfer that goes past it is stopped, and either way the device is told.
void TestYmodem::sizeCeiling()
{
    QFETCH(DeviceSender::Options, options);
    QFETCH(bool, arrives);
    Timing::setScale(0.05);

    LineRig rig(options);
    QVERIFY2(rig.start(), qPrintable(rig.pty.log()));
    QVERIFY(rig.waitForEnd(60000));
    QVERIFY(!rig.host.isOpen());
    QCOMPARE(rig.rx.receiveState, 0);

    if (arrives) {
        QCOMPARE(rig.failed.count(), 0);
        QByteArray expected = options.payload;
        // The outer remainder turns 1024 into 0 for a payload of whole blocks. For 24016 bytes,
        // 464 lie in the last block and 560 bytes of fill are added.
        if (options.sizeText == "abc") // every block whole, fill included
            expected.append((1024 - expected.size() % 1024) % 1024, '\x1A');
        const QString path = rig.finished.at(0).at(0).toString();
        QCOMPARE(readFile(path), expected);
        QFile::remove(path);
        return;
    }

    QCOMPARE(rig.finished.count(), 0);
    const QString reason = rig.failed.at(0).at(0).toString();
    // The reason states the limit in bytes, so the user can tell a log that is too large from a
    // bad line.
    QVERIFY2(reason.contains(QString::number(Ymodem::MaxFileSize)), qPrintable(reason));
    QTRY_VERIFY(rig.device.cancelled);
    QCOMPARE(rig.files(), rig.before);
    // Nothing past the ceiling was asked for.
    QVERIFY(rig.device.blocksSent <= int(Ymodem::MaxFileSize / 1024) + 1);
}

namespace {

// The receiver and the device's sender on one in-process line: every
// write of either side is one arrival at the other.
struct InProcessRig
{
    explicit InProcessRig(const DeviceSender::Options &options)
        : sender([this](const QByteArray &b) { line.feed(b); }, options)
    {
        // The line calls this from the event loop, so sender and receiver take turns and do not
        // call each other ever more deeply.
        line.farEnd = [this](const QByteArray &b) { sender.hear(b); };
        rx.setPort(&line);
    }
    QStringList files()
    {
        return QDir(rx.receiveDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // Declared first because the sender's callback and the receiver both use it, and it has to
    // outlast them.
    FakeLine line;
    DeviceSender sender;
    ymodem rx;
    QSignalSpy finished{&rx, &ymodem::finRcv};
    QSignalSpy failed{&rx, &ymodem::rcvFailed};
};

} // namespace

void TestYmodem::senderFaults_data()
{
    QTest::addColumn<DeviceSender::Options>("options");
    QTest::addColumn<QString>("failure"); // empty: the file arrives whole
    QTest::addColumn<bool>("toldToStop"); // our CAN CAN reached the device
    QTest::addColumn<int>("naks");        // NAKs the device got

    DeviceSender::Options two;
    two.payload = pattern(2048);

    DeviceSender::Options o = two;
    // The device repeats block 1 after the receiver has already moved on to file blocks; the copy
    // must not be taken for data.
    o.firstAckLost = true;
    // The one NAK in this and the other undisturbed rows is the answer to the first EOT.
    QTest::newRow("block 1 again, in a read of its own") << o << QString() << false << 1;
    o = two;
    o.doubleFirst = true;
    QTest::newRow("block 1 and its copy in one read") << o << QString() << false << 1;
    // The copy now comes in a read after the block, so the receiver cannot rely on finding both in
    // its buffer together.
    o.splitDouble = true;
    QTest::newRow("block 1 and its copy, the read ending between them") << o << QString() << false << 1;

    const QString order = QStringLiteral("out of order");
    o = DeviceSender::Options();
    o.payload = pattern(3 * 1024);
    // A header is repeated harmlessly before the first block; after data has been stored it would
    // mean a new file, so the download ends.
    o.headerAt = 1;
    QTest::newRow("a header during the data") << o << order << true << 0;

    o = DeviceSender::Options();
    o.payload = pattern(8 * 1024);
    // File blocks are numbered from 2, so index 0 is block 2. Leaving out indexes 1 to 4 drops
    // blocks 3 to 6, and 7 comes next.
    o.skipBlock = 1;
    o.skipCount = 4;
    QTest::newRow("block 7 after block 2") << o << order << true << 0;

    DeviceSender::Options five;
    // 4820 bytes in five blocks, the last with 724 bytes of payload, so fill is part of the rows
    // that use it.
    five.payload = pattern(5 * 1024 - 300);
    o = five;
    o.skipBlock = 2;
    QTest::newRow("a block skipped, size announced") << o << order << true << 0;
    // Without a size the total cannot reveal a missing block; the block number has to.
    o.announceSize = false;
    QTest::newRow("a block skipped, no size") << o << order << true << 0;

    o = five;
    // One NAK answers the stray byte and one the first real EOT, hence 2. The block behind the
    // stray byte must still be stored.
    o.strayEotBefore = 3;
    QTest::newRow("a stray 0x04 before a block, size announced") << o << QString() << false << 2;
    o.announceSize = false;
    QTest::newRow("a stray 0x04 before a block, no size") << o << QString() << false << 2;

    o = two;
    // At ten bits a byte a 1029-byte frame takes about 1.07 s, so it is complete some 10.6 s after
    // the answer. A block that has begun within 10 s must not be refused for ending later.
    o.blockDelayMs = 9500;
    o.baud = 9600;
    QTest::newRow("each 1K block begins 9.5 s after the answer, at 9600 baud")
        << o << QString() << false << 1;

    o = five;
    // Noise every 300 ms keeps the line from falling quiet, so the NAK for the damaged block is
    // still held back when the cancel arrives; hence 0 NAKs.
    o.corruptBlock = 1;
    o.noiseFrom = 1;
    o.noiseEveryMs = 300;
    o.cancelAfterNoise = 3;
    QTest::newRow("CAN CAN in noise faster than the quiet time, a damaged block dropped")
        << o << QStringLiteral("device cancelled") << false << 0;

    o = five;
    // A megabyte without a frame in it, followed by good blocks: the receiver has to get through
    // it quickly and lose nothing behind it.
    o.burstBefore = 1;
    o.burstSize = 1024 * 1024;
    QTest::newRow("1 MiB of noise in one read") << o << QString() << false << 1;
}

// The file is made of the blocks the device sent, in order, each once;
// anything else ends the download with nothing left behind.
void TestYmodem::senderFaults()
{
    QFETCH(DeviceSender::Options, options);
    QFETCH(QString, failure);
    QFETCH(bool, toldToStop);
    QFETCH(int, naks);
    Timing::setScale(0.25);

    InProcessRig rig(options);
    rig.rx.reset();
    // Taken after reset, which may remove a partial file, and before the poll, which leads to a
    // new one.
    const QStringList before = rig.files();
    rig.rx.sendPoll();
    QVERIFY(Timing::pumpUntil([&]() { return rig.finished.count() + rig.failed.count() > 0; },
                              60000));
    QVERIFY(!rig.line.isOpen());
    QCOMPARE(rig.rx.receiveState, 0);

    if (failure.isEmpty()) {
        QCOMPARE(rig.failed.count(), 0);
        // Without an announced size the fill of the last block belongs to the file: 4820 bytes
        // grow by 300 to 5120.
        QByteArray expected = options.payload;
        if (!options.announceSize) // every block whole, fill included
            expected.append((1024 - expected.size() % 1024) % 1024, '\x1A');
        const QString path = rig.finished.at(0).at(0).toString();
        QCOMPARE(readFile(path), expected);
        QFile::remove(path);
        QTRY_VERIFY(rig.sender.gotFinalAck);
    } else {
        QCOMPARE(rig.finished.count(), 0);
        const QString reason = rig.failed.at(0).at(0).toString();
        QVERIFY2(reason.contains(failure), qPrintable(reason));
        // False for the row in which the device cancels by itself: it is not to be sent a CAN CAN
        // in return.
        QCOMPARE(rig.sender.cancelled, toldToStop);
    }
    // Holds for both outcomes: a file that arrived was removed above, and a failed download has to
    // have removed its own.
    QCOMPARE(rig.files(), before);
    QCOMPARE(rig.sender.naks, naks);
    // One pass over the noise, not one per byte: a generous bound.
    if (options.burstSize > 0)
        QVERIFY2(rig.sender.burstWriteMs >= 0 && rig.sender.burstWriteMs < 2000,
                 qPrintable(QString::number(rig.sender.burstWriteMs)));
}

// The tests need an event loop but no windows, so this main works without a display.
QTEST_GUILESS_MAIN(TestYmodem)
#include "tst_ymodem.moc"
