// The packets of a transfer: answers, blocks and their CRC.

#include "pages/rtu/ymodem/packetbuilder.h"
#include "tests/support/testframes.h"

#include <QtTest>

namespace {

using namespace YmodemFrames;

quint16 referenceCrc(const QByteArray &data) { return YmodemFrames::crc16(data); }

} // namespace

class TestPacketBuilder : public QObject
{
    Q_OBJECT

private slots:
    void crc16Xmodem_data();
    void crc16Xmodem();
    void controlPackets_data();
    void controlPackets();
    void headerBlock();
    void dataBlock();
    void endBlock();
};

void TestPacketBuilder::crc16Xmodem_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    QTest::newRow("empty") << QByteArray() << 0x0000;
    QTest::newRow("check string") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("single A") << QByteArray("A") << 0x58E5;
    QTest::newRow("128 zeros") << QByteArray(128, '\0') << 0x0000;
    QTest::newRow("1024 fill bytes") << QByteArray(1024, '\x1A') << 0xFC96;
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

void TestPacketBuilder::headerBlock()
{
    PacketBuilder b;
    b.sourcePath = QStringLiteral("/var/data/events.bin");
    b.payload = pattern(1500);
    b.buildHeaderBlock();
    QCOMPARE(b.packet.size(), 133);
    QCOMPARE(b.packet, headerFrame("events.bin", "1500"));
}

void TestPacketBuilder::dataBlock()
{
    PacketBuilder b;
    b.payload = pattern(100);
    b.blockCount = 1;
    b.buildDataBlock();
    QCOMPARE(b.packet.size(), 1029);
    QCOMPARE(b.packet.left(3), bytes({STX, 0x01, char(0xFE)}));
    QCOMPARE(b.packet.mid(3, 100), pattern(100));
    QCOMPARE(b.packet.mid(103, 924), QByteArray(924, '\x1A'));
    QCOMPARE(b.packet, makeFrame(STX, 1, pattern(100)));

    b.buildDataBlock(); // past the last block: nothing to send
    QVERIFY(b.packet.isEmpty());
}

void TestPacketBuilder::endBlock()
{
    PacketBuilder b;
    b.buildEndBlock();
    QCOMPARE(b.packet, makeFrame(SOH, 0, QByteArray(), '\0'));
}

QTEST_APPLESS_MAIN(TestPacketBuilder)
#include "tst_packetbuilder.moc"
