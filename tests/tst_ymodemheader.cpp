// What a header block announces, the frames taken as whole, and the
// name a received file gets.

#include "pages/rtu/ymodem/receivedfilename.h"
#include "pages/rtu/ymodem/ymodemframes.h"
#include "tests/support/testframes.h"

#include <QtTest>

#include <limits>

namespace {

using namespace YmodemFrames;

} // namespace

// Checks plain functions that read a header block, clean the name it carries and judge whole
// frames, with no port or running transfer involved. Each check is a pair of slots: the one ending
// in _data fills a table, and Qt Test runs its partner once per row. Values pass between them by
// column name, so names and types must agree with the partner's QFETCH lines. No row depends on
// another.
class TestYmodemHeader : public QObject
{
    Q_OBJECT

private slots:
    void parseHeader_data();
    void parseHeader();
    void safeFileName_data();
    void safeFileName();
    void frameValidity_data();
    void frameValidity();
    void batchEnd_data();
    void batchEnd();
};

void TestYmodemHeader::parseHeader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("name");
    // Rows must stream exactly this type, hence the qint64 casts: Qt Test does not convert a bare
    // int such as 1500. A size of -1 means none could be read.
    QTest::addColumn<qint64>("size");

    // Pads content with zeros to the 128 data bytes of a short block; content must not be longer
    // than that.
    auto block = [](const QByteArray &content) {
        QByteArray d = content;
        d.append(128 - d.size(), '\0');
        return d;
    };
    // The explicit length keeps the bytes after the embedded zero: 3 + 1 + 4 = 8. The literal is
    // split because "\01500" would be read as an octal escape.
    QTest::newRow("name and size") << block(QByteArray("abc\0" "1500", 8)) << "abc" << qint64(1500);
    QTest::newRow("empty name") << block(QByteArray("\0" "20", 3)) << "" << qint64(20);
    QTest::newRow("empty name, no size") << block(QByteArray()) << "" << qint64(-1);
    QTest::newRow("size followed by more fields")
        << block(QByteArray("log\0" "76 14657025237 100644", 25)) << "log" << qint64(76);
    QTest::newRow("size not a number") << block(QByteArray("log\0" "12ab", 8)) << "log" << qint64(-1);
    QTest::newRow("negative size") << block(QByteArray("log\0" "-5", 6)) << "log" << qint64(-1);
    QTest::newRow("no size") << block(QByteArray("log", 3)) << "log" << qint64(-1);
    QTest::newRow("size past 32 bits")
        << block(QByteArray("log\0" "99999999999", 15)) << "log" << qint64(99999999999LL);
    // Twenty digits overflow qint64. The result is clamped rather than -1, so a limit on the size
    // still sees a huge file and not an unknown one.
    QTest::newRow("size past 64 bits: as large as can be")
        << block(QByteArray("log\0" "99999999999999999999", 24)) << "log"
        << std::numeric_limits<qint64>::max();
    QTest::newRow("latin-1 name") << block(QByteArray("\xE9v\0" "5", 5)) << QString::fromLatin1("\xE9v") << qint64(5);
    // With no zero byte in the block, the name runs to the end of the data and nothing is left for
    // a size.
    QTest::newRow("unterminated name") << QByteArray(128, 'x') << QString(128, 'x') << qint64(-1);
}

void TestYmodemHeader::parseHeader()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    const Ymodem::Header h = Ymodem::parseHeader(data);
    QCOMPARE(h.name, name);
    QCOMPARE(h.size, size);
}

void TestYmodemHeader::safeFileName_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "EventLog.bin" << "EventLog.bin";
    // The last path component is ".profile", and its leading dot is then dropped.
    QTest::newRow("relative path") << "../../home/x/.profile" << "profile";
    QTest::newRow("absolute path") << "/etc/cron.d/job" << "job";
    QTest::newRow("windows path") << "C:\\Windows\\evil.dll" << "evil.dll";
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("drive and stream") << "C:x:y" << "C_x_y";
    // Each refused character becomes one underscore, so the length stays the same: the space gives
    // one, the six after b give six.
    QTest::newRow("odd characters") << "a b*?<>|\"" << "a_b______";
    QTest::newRow("non-ascii") << QString::fromUtf8("é1") << "_1";
    QTest::newRow("trailing slash") << "dir/" << "";
    QTest::newRow("long name") << QString(300, 'n') << QString(64, 'n');
    // Windows device names, with or without an extension, in any case.
    QTest::newRow("NUL") << "NUL" << "_NUL";
    QTest::newRow("aux") << "aux" << "_aux";
    QTest::newRow("CON") << "CON" << "_CON";
    QTest::newRow("PRN") << "PRN" << "_PRN";
    QTest::newRow("COM1.txt") << "COM1.txt" << "_COM1.txt";
    QTest::newRow("lpt9 with two extensions") << "lpt9.log.gz" << "_lpt9.log.gz";
    QTest::newRow("LPT1") << "LPT1" << "_LPT1";
    QTest::newRow("Com3, after a path") << "dir/Com3.bin" << "_Com3.bin";
    // Leading dots go before the device name check; in the other order "nul.x" would slip through.
    QTest::newRow("device name after leading dots") << "..nul.x" << "_nul.x";
    // The added underscore counts towards the 64 characters: 5 for "_CON." and 59 of the n's.
    QTest::newRow("device name, long") << QString("CON.") + QString(300, 'n')
                                       << QString("_CON.") + QString(59, 'n');
    QTest::newRow("not a device: COM10") << "COM10" << "COM10";
    QTest::newRow("not a device: CONSOLE.log") << "CONSOLE.log" << "CONSOLE.log";
    QTest::newRow("not a device: a name ending in NUL") << "xNUL" << "xNUL";
    QTest::newRow("not a device: COM") << "COM.txt" << "COM.txt";
}

void TestYmodemHeader::safeFileName()
{
    QFETCH(QString, deviceName);
    QFETCH(QString, safe);
    QCOMPARE(Ymodem::safeFileName(deviceName), safe);
}

void TestYmodemHeader::frameValidity_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    // 3 leading bytes, 1024 of data and 2 of CRC make 1029, so index 1028 below is the last CRC
    // byte.
    const QByteArray good = makeFrame(STX, 3, pattern(1024));
    QTest::newRow("good 1K") << good << true;
    QTest::newRow("good 128") << makeFrame(SOH, 200, pattern(128)) << true;
    QByteArray badData = good;
    badData[500] = char(badData.at(500) ^ 1);
    QTest::newRow("data damaged") << badData << false;
    QByteArray badCrc = good;
    badCrc[1028] = char(badCrc.at(1028) ^ 0x80);
    QTest::newRow("crc damaged") << badCrc << false;
    QByteArray badPair = good;
    // The complement of block number 3 is 0xFC; 0xFB belongs to 4.
    badPair[2] = char(0xFB);
    QTest::newRow("complement wrong") << badPair << false;
    QTest::newRow("too short") << good.left(1028) << false;
    QByteArray other = good;
    other[0] = 'X';
    QTest::newRow("unknown start") << other << false;
}

void TestYmodemHeader::frameValidity()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QCOMPARE(Ymodem::isValidFrame(frame), valid);
}

// Block 0 with 128 zero data bytes ends a batch; a header without a name
// but with a size does not.
void TestYmodemHeader::batchEnd_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("end");
    QTest::newRow("SOH block 0, zeros") << makeFrame(SOH, 0, QByteArray(), '\0') << true;
    QTest::newRow("no name, a size") << headerFrame("", "20") << false;
    QTest::newRow("a name") << headerFrame("log", "") << false;
    // Only the 128th byte differs from a batch end, so a check that stops at the empty name or
    // size would miss it.
    QTest::newRow("a last data byte set")
        << makeFrame(SOH, 0, QByteArray(127, '\0') + QByteArray(1, '\x01'), '\0') << false;
    QTest::newRow("SOH block 1, zeros") << makeFrame(SOH, 1, QByteArray(), '\0') << false;
    QTest::newRow("STX block 0, zeros") << makeFrame(STX, 0, QByteArray(), '\0') << false;
}

void TestYmodemHeader::batchEnd()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, end);
    QCOMPARE(Ymodem::isBatchEnd(frame), end);
}

QTEST_APPLESS_MAIN(TestYmodemHeader)
#include "tst_ymodemheader.moc"
