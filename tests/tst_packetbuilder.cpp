// The packets of a transfer: answers, blocks and their CRC.

#include "pages/rtu/ymodem/packetbuilder.h"
#include "tests/support/testframes.h"

#include <QtTest>

namespace {

using namespace YmodemFrames;

// Wraps the crc16 of the YmodemFrames helpers. crc16Xmodem holds it to the same fixed values as
// the builder's own CRC, so an error in the helper cannot hide behind an equal one in the builder.
quint16 referenceCrc(const QByteArray &data) { return YmodemFrames::crc16(data); }

} // namespace

// The answers tests carry this enum through a QVariant in addColumn and QFETCH, which needs the
// type declared to the meta-type system before its first use.
Q_DECLARE_METATYPE(Ymodem::Answer)

class TestPacketBuilder : public QObject
{
    Q_OBJECT

private slots:
    void crc16Xmodem_data();
    void crc16Xmodem();
    void controlPackets_data();
    void controlPackets();
    void answers_data();
    void answers();
    void headerBlock_data();
    void headerBlock();
    void dataBlock();
    void blockNumbers_data();
    void blockNumbers();
    void endBlock();
};

void TestPacketBuilder::crc16Xmodem_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    QTest::newRow("empty") << QByteArray() << 0x0000;
    QTest::newRow("check string") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("single A") << QByteArray("A") << 0x58E5;
    // Zero bytes leave a CRC that starts at 0 unchanged, so this row gives 0x0000 like the empty
    // one; a different start value would show here, though not in a row of no bytes.
    QTest::newRow("128 zeros") << QByteArray(128, '\0') << 0x0000;
    QTest::newRow("1024 fill bytes") << QByteArray(1024, '\x1A') << 0xFC96;
    // Holds each byte value once. Values from 128 up are negative where char is signed, so a CRC
    // that sign-extends its input fails this row.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QTest::newRow("bytes 0..255") << all << 0x7E55;
}

void TestPacketBuilder::crc16Xmodem()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(PacketBuilder::crc16Xmodem(data)), crc);
    QCOMPARE(int(referenceCrc(data)), crc);
}

void TestPacketBuilder::controlPackets_data()
{
    // The number is the case label in controlPackets; the two lists have to change together.
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ack C") << 0 << bytes({ACK, 'C'});
    QTest::newRow("ack") << 1 << bytes({ACK});
    QTest::newRow("nak") << 2 << bytes({NAK});
    QTest::newRow("eot") << 3 << bytes({EOT});
    QTest::newRow("eot answer") << 4 << bytes({ACK, 'C'});
    QTest::newRow("cancel") << 5 << bytes({CAN, CAN});
}

void TestPacketBuilder::controlPackets()
{
    QFETCH(int, which);
    QFETCH(QByteArray, expected);
    PacketBuilder b;
    // A build has to replace the packet: appending to these bytes would fail the comparison.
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

// The answer the core decided, in place of whatever was built before.
void TestPacketBuilder::answers_data()
{
    QTest::addColumn<Ymodem::Answer>("answer");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("none: nothing to send") << Ymodem::Answer::None << QByteArray();
    QTest::newRow("ack") << Ymodem::Answer::Ack << bytes({ACK});
    QTest::newRow("ack C") << Ymodem::Answer::AckC << bytes({ACK, 'C'});
    QTest::newRow("nak") << Ymodem::Answer::Nak << bytes({NAK});
    QTest::newRow("the final ack C") << Ymodem::Answer::EotAckC << bytes({ACK, 'C'});
}

void TestPacketBuilder::answers()
{
    QFETCH(Ymodem::Answer, answer);
    QFETCH(QByteArray, expected);
    PacketBuilder b;
    b.buildNak(); // the packet of the answer before
    b.buildAnswer(answer);
    QCOMPARE(b.packet.toHex(' '), expected.toHex(' '));
}

void TestPacketBuilder::headerBlock_data()
{
    QTest::addColumn<QString>("sourcePath");
    QTest::addColumn<QByteArray>("name"); // as the header carries it
    QTest::newRow("the part after the last slash") << "/var/data/events.bin"
                                             << QByteArray("events.bin");
    QTest::newRow("no directory") << "events.bin" << QByteArray("events.bin");
    // The length 14 is needed because fromLatin1 would otherwise stop at the NUL. The part after
    // the last slash is "ev", NUL, "x.bin", of which the header may carry only "ev".
    QTest::newRow("cut at its first NUL") << QString::fromLatin1("/data/ev\0x.bin", 14)
                                          << QByteArray("ev");
}

void TestPacketBuilder::headerBlock()
{
    QFETCH(QString, sourcePath);
    QFETCH(QByteArray, name);
    PacketBuilder b;
    b.sourcePath = sourcePath;
    b.payload = pattern(1500);
    b.buildHeaderBlock();
    // 3 bytes of start, number and complement, 128 of data and 2 of CRC make 133. The size field
    // is the payload's length as decimal text, here "1500".
    QCOMPARE(b.packet.size(), 133);
    QCOMPARE(b.packet.toHex(' '), headerFrame(name, "1500").toHex(' '));
}

void TestPacketBuilder::dataBlock()
{
    PacketBuilder b;
    b.payload = pattern(100);
    // With one block in all, the first build uses it up, and the second has to empty the packet
    // instead of leaving the old block to be sent again.
    b.blockCount = 1;
    b.buildDataBlock();
    QCOMPARE(b.packet.size(), 1029);
    QCOMPARE(b.packet.left(3), bytes({STX, 0x01, char(0xFE)}));
    QCOMPARE(b.packet.mid(3, 100), pattern(100));
    // The 100 payload bytes begin at offset 3, so the fill starts at 103 and takes 1024 - 100 =
    // 924 bytes, up to the CRC.
    QCOMPARE(b.packet.mid(103, 924), QByteArray(924, '\x1A'));
    QCOMPARE(b.packet, makeFrame(STX, 1, pattern(100)));

    b.buildDataBlock(); // past the last block: nothing to send
    QVERIFY(b.packet.isEmpty());
}

// The number on the wire is the block's number in 8 bits, its complement
// beside it.
void TestPacketBuilder::blockNumbers_data()
{
    QTest::addColumn<int>("before"); // blocks built before
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("block 1") << 0 << bytes({STX, 0x01, char(0xFE)});
    QTest::newRow("block 127") << 126 << bytes({STX, 0x7F, char(0x80)});
    QTest::newRow("block 128") << 127 << bytes({STX, char(0x80), 0x7F});
    // 200 is 0xC8, and its complement is 255 - 200 = 55, or 0x37.
    QTest::newRow("block 200") << 199 << bytes({STX, char(0xC8), 0x37});
    QTest::newRow("block 255") << 254 << bytes({STX, char(0xFF), 0x00});
}

void TestPacketBuilder::blockNumbers()
{
    QFETCH(int, before);
    QFETCH(QByteArray, start);
    PacketBuilder b;
    b.payload = pattern(1024);
    b.blockCount = 255;
    // blockNumber counts the blocks already built, so the build makes block before + 1: 199 gives
    // block 200.
    b.blockNumber = before;
    b.buildDataBlock();
    QCOMPARE(b.packet.left(3).toHex(' '), start.toHex(' '));
    // Data and CRC without the three leading bytes. The data expected is the front of payload
    // whatever the number, so block 200 too carries the first 1024 bytes: payload is not indexed
    // by block number.
    QCOMPARE(b.packet.mid(3), makeFrame(STX, before + 1, pattern(1024)).mid(3));
}

void TestPacketBuilder::endBlock()
{
    PacketBuilder b;
    b.buildEndBlock();
    // The closing block is a short one with number 0 and no name. Its data is filled with zeros,
    // so the fill is passed here in place of the 0x1A that data blocks get.
    QCOMPARE(b.packet, makeFrame(SOH, 0, QByteArray(), '\0'));
}

QTEST_APPLESS_MAIN(TestPacketBuilder)
#include "tst_packetbuilder.moc"
