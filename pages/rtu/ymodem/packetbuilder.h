#pragma once

// The packets of a YMODEM (CRC-16) transfer, our answers included.

#include <QByteArray>
#include <QString>

#include "pages/rtu/ymodem/ymodemcore.h"

class PacketBuilder
{
public:
    void buildAckC();
    void buildAck();
    void buildNak();
    void buildEot();
    void buildEotAckC();
    void buildCancel();
    void buildHeaderBlock();
    void buildDataBlock();
    void buildEndBlock();
    // The answer the receive core decided on; nothing for Answer::None.
    void buildAnswer(Ymodem::Answer answer);

    // CRC-16/XMODEM (poly 0x1021, init 0, no reflection, no final xor).
    static quint16 crc16Xmodem(const QByteArray &data);

    QString sourcePath;
    QByteArray payload;
    quint8 blockCount = 0;
    qint64 fileSize = -1; // the size the header announced; -1 when not given
    QByteArray packet;
    int blockNumber = 0;

private:
    void appendCrc(const QByteArray &data);
};
