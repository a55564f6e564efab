// Whole downloads from the test sender over pseudo-terminals.

#include "app/registers/timing.h"
#include "pages/rtu/ymodem/ymodem.h"
#include "tests/support/fakeline.h"
#include "tests/support/ptypair.h"
#include "tests/support/ymodemsender.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using namespace YmodemFrames;
using DeviceSender = YmodemSender;

// The receiver's limits: the tries for one block (it fails at the one
// after the last), the block deadline, the largest file.
const int Tries = 10;
const int BlockMs = 10000;
const qint64 MaxFile = 1024 * 1024;

// frame with the byte at index at XORed with mask.
QByteArray flipped(QByteArray frame, int at, char mask)
{
    frame[at] = char(frame.at(at) ^ mask);
    return frame;
}

// The event-log page's polling, without the page.
void pollForHeader(ymodem &rx, QSerialPort &host)
{
    for (int i = 0; i < 20 && !rx.headerReceived && host.isOpen(); ++i) {
        rx.sendPoll();
        Timing::pump(3000);
    }
}

} // namespace

Q_DECLARE_METATYPE(YmodemSender::Options)

class TestYmodemPty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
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

private:
    QTemporaryDir privateHome;
};

void TestYmodemPty::initTestCase()
{
    // A home of its own: runs side by side must not see each other's files.
    QVERIFY(privateHome.isValid());
    qputenv("HOME", QFile::encodeName(privateHome.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void TestYmodemPty::init()
{
    Timing::setScale(0.01);
}

// What the device sent while the port was closed (the end of an earlier
// batch, an old header) is gone once the receiver is reset on the opened
// port, before the first poll.
void TestYmodemPty::staleInputDroppedOnReset()
{
    Timing::setScale(0.05);
    PtyPair pty;
    QVERIFY2(pty.isReady(), qPrintable(pty.log()));
    QSerialPort stale;
    QVERIFY(openSerial9600(stale, pty.pathB()));
    const QByteArray left = makeFrame(SOH, 0, QByteArray(), '\0') + headerFrame("old", "4096")
                            + makeFrame(STX, 1, QByteArray(1024, 'U')).left(300);
    stale.write(left);
    QVERIFY(stale.waitForBytesWritten(1000));
    stale.close();

    DeviceSender::Options o;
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
    rx.reset();
    QCOMPARE(host.bytesAvailable(), qint64(0));

    pollForHeader(rx, host);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 30000);
    QCOMPARE(failed.count(), 0);
    const QString path = finished.at(0).at(0).toString();
    QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("EventLog")), qPrintable(path));
    QCOMPARE(readFile(path), o.payload);
    QCOMPARE(device.headersSent, 1);
    QFile::remove(path);
}

void TestYmodemPty::endToEnd_data()
{
    QTest::addColumn<DeviceSender::Options>("options");

    DeviceSender::Options good;
    good.payload = pattern(16 + 20 * 5);
    QTest::newRow("good file") << good;

    DeviceSender::Options big = good;
    big.payload = pattern(16 + 20 * 1000);
    QTest::newRow("full log, 1K blocks") << big;

    DeviceSender::Options small = good;
    small.payload = pattern(700);
    small.blockSize = 128;
    QTest::newRow("128-byte blocks") << small;

    DeviceSender::Options twice = good;
    twice.doubleFirst = true;
    QTest::newRow("first block twice") << twice;

    DeviceSender::Options corrupt = good;
    corrupt.payload = pattern(3000);
    corrupt.corruptBlock = 1;
    QTest::newRow("corrupted block resent") << corrupt;

    DeviceSender::Options path = good;
    path.name = "../../../tmp/owned";
    QTest::newRow("path in header name") << path;
}

void TestYmodemPty::endToEnd()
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
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 30000);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!host.isOpen());

    const QString path = finished.at(0).at(0).toString();
    QCOMPARE(readFile(path), options.payload);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(rx.receiveDirectory()).absoluteFilePath());
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/owned")));
    QTRY_VERIFY(device.gotFinalAck); // the last answer reached the device
    if (options.corruptBlock >= 0)
        QCOMPARE(device.naks, 2); // one for the bad block, one for the first EOT
    QFile::remove(path);
}

void TestYmodemPty::endToEndSenderStops()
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
    QTRY_VERIFY(rx.receiveState == 2 && rx.bytesStored == 2048);
    const QString partial = rx.fileName;

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!host.isOpen());
    QTRY_VERIFY(device.cancelled); // CAN CAN reached the device
    QCOMPARE(device.naks, Tries);
    QCOMPARE(rx.receiveState, 0);
    QVERIFY(!QFile::exists(partial));
}

void TestYmodemPty::endToEndBrokenPort()
{
    Timing::setScale(0.05);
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
    QTRY_COMPARE(rx.receiveState, 2);

    pty.reset(); // the cable is pulled
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    QVERIFY2(failed.at(0).at(0).toString().contains(QStringLiteral("serial port")),
             qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(!host.isOpen());
    QCOMPARE(rx.receiveState, 0);
}

namespace {

// The receiver, the device's sender and the pty between them; the first
// poll is sent by start().
struct LineRig
{
    explicit LineRig(const DeviceSender::Options &options)
        : device(pty.pathB(), options)
    {
    }

    bool start()
    {
        if (!pty.isReady() || !openSerial9600(host, pty.pathA()) || !device.open())
            return false;
        rx.reset();
        rx.setPort(&host);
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
        return Timing::pumpUntil([this]() { return ended(); }, ms);
    }

    PtyPair pty;
    QSerialPort host;
    DeviceSender device;
    ymodem rx;
    QSignalSpy finished{&rx, &ymodem::finRcv};
    QSignalSpy failed{&rx, &ymodem::rcvFailed};
    QStringList before;
};

} // namespace

void TestYmodemPty::faultyLineCannotHoldTheDownload_data()
{
    QTest::addColumn<DeviceSender::Options>("options");
    QTest::addColumn<bool>("completes");

    DeviceSender::Options base;
    base.name = "e";
    base.payload = pattern(5000);

    DeviceSender::Options silent = base;
    silent.stopAfter = 2;
    silent.noiseFrom = 1;
    silent.noiseEveryMs = 5000;
    QTest::newRow("silent after two blocks, noise every 5 s") << silent << false;

    DeviceSender::Options flippedBit = base;
    flippedBit.corruptBlock = 1;
    flippedBit.noiseFrom = 1;
    flippedBit.noiseEveryMs = 500;
    QTest::newRow("flipped bit, then noise every 0.5 s") << flippedBit << true;

    DeviceSender::Options repeat = base;
    repeat.repeatBlock = 1;
    QTest::newRow("a good block again and again") << repeat << false;
}

// Arrivals that bring no progress do not move the block deadline: noise is
// answered with NAK, and the tries for one block are counted, repeats of a
// block among them.
void TestYmodemPty::faultyLineCannotHoldTheDownload()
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
        QVERIFY(rig.device.noiseSent > 0);
        return;
    }

    QCOMPARE(rig.finished.count(), 0);
    QVERIFY2(rig.failed.at(0).at(0).toString().contains(QStringLiteral("did not send the event log correctly")),
             qPrintable(rig.failed.at(0).at(0).toString()));
    QTRY_VERIFY(rig.device.cancelled);
    QCOMPARE(rig.files(), rig.before); // the partial file is gone
    if (options.stopAfter >= 0) {
        QCOMPARE(rig.device.naks, Tries);
        QVERIFY(rig.device.noiseSent >= Tries);
    }
    if (options.repeatBlock >= 0) {
        // The block, then its repeats: MaxRetries answered, the next one
        // ends the download.
        QCOMPARE(rig.device.blocksSent, options.repeatBlock + 1 + Tries + 1);
        QCOMPARE(rig.device.naks, 0);
    }
}

// A byte of noise every 5 s after the device has fallen silent gets a NAK
// when the block is 10 s overdue (on the scaled time of the others).
void TestYmodemPty::noiseGetsItsNakAtTheBlockDeadline()
{
    Timing::setScale(0.05); // the noise's pace and the deadline well apart from a poll's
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
    QTRY_VERIFY_WITH_TIMEOUT(rig.device.naks == 1, 15000);
    QVERIFY(clock.elapsed() >= Timing::scaled(BlockMs) * 8 / 10);
    QVERIFY(rig.device.noiseSent >= 1);
    QCOMPARE(rig.failed.count(), 0);
    QCOMPARE(rig.rx.receiveState, 2);
    rig.rx.abort(QStringLiteral("done"));
}

void TestYmodemPty::sizeCeiling_data()
{
    QTest::addColumn<DeviceSender::Options>("options");
    QTest::addColumn<bool>("arrives");

    const int MiB = int(MaxFile);
    DeviceSender::Options small;
    small.payload = pattern(2000);

    DeviceSender::Options o = small;
    o.sizeText = QByteArray::number(MiB + 1);
    QTest::newRow("header announces 1 MiB and a byte") << o << false;
    o.sizeText = "2147483648";
    QTest::newRow("header announces 2 GiB") << o << false;
    o.sizeText = "99999999999999999999";
    QTest::newRow("header announces more than 64 bits hold") << o << false;

    DeviceSender::Options past;
    past.payload = pattern(MiB + 1);
    past.sizeText = "abc";
    QTest::newRow("no size, a byte past 1 MiB") << past << false;
    past.sizeText = "-5";
    past.payload = pattern(MiB + 5000);
    QTest::newRow("size -5, past 1 MiB") << past << false;

    DeviceSender::Options whole;
    whole.payload = pattern(MiB);
    whole.sizeText = "abc";
    QTest::newRow("no size, 1 MiB exactly") << whole << true;
    whole.sizeText.clear();
    QTest::newRow("announced 1 MiB") << whole << true;

    DeviceSender::Options records;
    records.payload = pattern(16 + 20 * 1200);
    QTest::newRow("1200 records") << records << true;
    records.sizeText = "abc";
    QTest::newRow("1200 records, no size") << records << true;
}

// A download stops at 1 MiB: a header that announces more is refused, a
// transfer that goes past it is stopped, and either way the device is told.
void TestYmodemPty::sizeCeiling()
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
        if (options.sizeText == "abc") // every block whole, fill included
            expected.append((1024 - expected.size() % 1024) % 1024, '\x1A');
        const QString path = rig.finished.at(0).at(0).toString();
        QCOMPARE(readFile(path), expected);
        QFile::remove(path);
        return;
    }

    QCOMPARE(rig.finished.count(), 0);
    const QString reason = rig.failed.at(0).at(0).toString();
    QVERIFY2(reason.contains(QString::number(MaxFile)), qPrintable(reason));
    QTRY_VERIFY(rig.device.cancelled);
    QCOMPARE(rig.files(), rig.before);
    // Nothing past the ceiling was asked for.
    QVERIFY(rig.device.blocksSent <= int(MaxFile / 1024) + 1);
}

QTEST_GUILESS_MAIN(TestYmodemPty)
#include "tst_ymodempty.moc"
