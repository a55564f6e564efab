// Building the packets of a transfer: answers, blocks, CRC.

#include "pages/rtu/ymodem/packetbuilder.h"

#include "pages/rtu/ymodem/ymodemframes.h"

using namespace Ymodem;

quint16 PacketBuilder::crc16Xmodem(const QByteArray &data)
{
    return Ymodem::crc16(data.constData(), data.size());
}

// High byte first, so 0x1234 is appended as 0x12, 0x34.
void PacketBuilder::appendCrc(const QByteArray &data)
{
    const quint16 crc = crc16Xmodem(data);
    packet.append(char(crc >> 8));
    packet.append(char(crc & 0xFF));
}

void PacketBuilder::buildAckC()
{
    packet.clear();
    packet.append(ACK).append(CRC_REQUEST);
}

void PacketBuilder::buildAck()
{
    packet.clear();
    packet.append(ACK);
}

void PacketBuilder::buildNak()
{
    packet.clear();
    packet.append(NAK);
}

void PacketBuilder::buildEot()
{
    packet.clear();
    packet.append(EOT);
}

void PacketBuilder::buildEotAckC()
{
    buildAckC();
}

// None empties the packet, so bytes of an earlier answer do not remain in it.
void PacketBuilder::buildAnswer(Ymodem::Answer answer)
{
    switch (answer) {
    case Ymodem::Answer::None:
        packet.clear();
        break;
    case Ymodem::Answer::Ack:
        buildAck();
        break;
    case Ymodem::Answer::AckC:
        buildAckC();
        break;
    case Ymodem::Answer::Nak:
        buildNak();
        break;
    case Ymodem::Answer::EotAckC:
        buildEotAckC();
        break;
    }
}

void PacketBuilder::buildCancel()
{
    packet.clear();
    packet.append(CAN).append(CAN);
}

// Block 0 holds the base name, a NUL, the payload size in decimal and zeros.
void PacketBuilder::buildHeaderBlock()
{
    packet.clear();
    packet.append(SOH).append('\0').append('\xFF');

    const QString base = sourcePath.mid(sourcePath.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray name = base.toLocal8Bit();
    // A NUL inside the name would end it early and make the rest read as the size.
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    const QByteArray size = QByteArray::number(payload.size());
    // Shortens the name, not the size, and leaves room for a NUL after each.
    name.truncate(qMax(0, SmallBlockSize - 2 - size.size()));

    QByteArray data = name;
    data.append('\0').append(size);
    data.append(SmallBlockSize - data.size(), '\0');
    packet.append(data);
    appendCrc(data);
}

// Leaves payload as it is, so the caller has to remove the sent bytes before the next call. The
// count goes up first, making the first block number 1; past blockCount the packet stays empty.
void PacketBuilder::buildDataBlock()
{
    packet.clear();
    ++blockNumber;
    if (blockNumber > blockCount)
        return;

    const quint8 number = quint8(blockNumber & 0xFF);
    packet.append(STX).append(char(number)).append(char(0xFF - number));
    QByteArray data = payload.left(LargeBlockSize);
    // Fills up a short last block; the size in block 0 tells data from filling.
    data.append(LargeBlockSize - data.size(), FILL);
    packet.append(data);
    appendCrc(data);
}

// An empty name in block 0 tells the receiver that no more files follow.
void PacketBuilder::buildEndBlock()
{
    packet.clear();
    packet.append(SOH).append('\0').append('\xFF');
    const QByteArray data(SmallBlockSize, '\0');
    packet.append(data);
    appendCrc(data);
}
