// Reading the frames of a transfer: header fields, frame sizes, CRC.

#include "pages/rtu/ymodem/ymodemframes.h"

#include <limits>

namespace Ymodem {

// Plain functions over bytes already cut from the stream, with no state kept between calls.
// isValidFrame takes the expected length from frameSize and compares crc16 over the data with the
// two trailing bytes. parseHeader and isBatchEnd check no CRC themselves, so the frame has to pass
// isValidFrame first.
Header parseHeader(const QByteArray &data)
{
    Header header;
    const int nameEnd = data.indexOf('\0');
    header.name = QString::fromLatin1(nameEnd < 0 ? data : data.left(nameEnd));
    if (nameEnd < 0)
        return header;

    int sizeEnd = data.indexOf('\0', nameEnd + 1);
    if (sizeEnd < 0)
        sizeEnd = data.size();
    QByteArray sizeText = data.mid(nameEnd + 1, sizeEnd - nameEnd - 1);
    // Senders may follow the size with further blank-separated fields.
    const int blank = sizeText.indexOf(' ');
    if (blank >= 0)
        sizeText.truncate(blank);

    // Empty text, a sign or a letter ("-5", "12a") leaves header.size at -1.
    bool digitsOnly = !sizeText.isEmpty();
    for (const char c : qAsConst(sizeText)) {
        if (c < '0' || c > '9')
            digitsOnly = false;
    }
    if (digitsOnly) {
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok);
        // Too many digits for qint64: more than any file we take.
        header.size = ok ? size : std::numeric_limits<qint64>::max();
    }
    return header;
}

bool isBatchEnd(const QByteArray &frame)
{
    // The length test comes first and keeps the at() calls in range.
    return frame.size() == SmallFrameSize && frame.at(0) == SOH && frame.at(1) == 0
           && frame.mid(3, SmallBlockSize).count('\0') == SmallBlockSize;
}

int frameSize(char start)
{
    if (start == SOH)
        return SmallFrameSize;
    if (start == STX)
        return LargeFrameSize;
    return 0;
}

quint16 crc16(const char *data, int size)
{
    quint16 crc = 0;
    for (int i = 0; i < size; ++i) {
        // Each byte enters at the top because the high bit is shifted out first.
        crc ^= quint16(quint8(data[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

bool isValidFrame(const QByteArray &frame)
{
    if (frame.isEmpty())
        return false;
    const int size = frameSize(frame.at(0));
    // An unknown start byte gives 0 and is refused here.
    if (size == 0 || frame.size() != size)
        return false;
    const quint8 number = quint8(frame.at(1));
    const quint8 complement = quint8(frame.at(2));
    // Block 1 carries 0xFE: 0x01 ^ 0xFE is 0xFF.
    if (quint8(number ^ complement) != 0xFF)
        return false;
    // High byte first: 0x12 0x34 reads as 0x1234.
    const quint16 crc = quint16((quint8(frame.at(size - 2)) << 8) | quint8(frame.at(size - 1)));
    // Leaves out three leading and two CRC bytes: 133 - 5 = 128.
    return crc16(frame.constData() + 3, size - 5) == crc;
}

} // namespace Ymodem
