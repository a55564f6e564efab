// YMODEM frames for the tests, built apart from the program's own code.

#include "tests/support/testframes.h"

namespace YmodemFrames {

// Table-driven, unlike the bitwise CRC of the code under test.
quint16 crc16(const QByteArray &data)
{
    // Filled on the first call and kept for later ones. Entry i is the CRC of the single byte i,
    // so entry 1 is 0x1021.
    static quint16 table[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i << 8);
            for (int b = 0; b < 8; ++b)
                c = (c & 0x8000) ? quint16((c << 1) ^ 0x1021) : quint16(c << 1);
            table[i] = c;
        }
        ready = true;
    }
    quint16 crc = 0;
    for (const char ch : data)
        crc = quint16((crc << 8) ^ table[((crc >> 8) ^ quint8(ch)) & 0xFF]);
    return crc;
}

QByteArray frame(char start, int number, QByteArray data, char fill)
{
    const int size = start == SOH ? 128 : 1024;
    // Cut before filling, so the fill count below can't be negative.
    data = data.left(size);
    data.append(size - data.size(), fill);
    QByteArray f;
    // The number wraps at 256 and is followed by its complement: block 257 goes out as 0x01 0xFE.
    f.append(start).append(char(number & 0xFF)).append(char(0xFF - (number & 0xFF)));
    f.append(data);
    // The CRC covers the data with its fill but not the three bytes in front, and goes out high
    // byte first.
    const quint16 crc = crc16(data);
    f.append(char(crc >> 8)).append(char(crc & 0xFF));
    return f;
}

QByteArray header(const QByteArray &name, const QByteArray &sizeText)
{
    QByteArray data = name;
    data.append('\0').append(sizeText);
    return frame(SOH, 0, data, '\0');
}

QList<QByteArray> dataFrames(const QByteArray &payload, int blockSize, int firstNumber)
{
    QList<QByteArray> frames;
    const char start = blockSize == 128 ? SOH : STX;
    // The last slice may be short and is filled by frame(): 1500 bytes in blocks of 1024 give a
    // second frame with 476 payload bytes and 548 of fill. An empty payload gives no frames.
    for (int off = 0, n = firstNumber; off < payload.size(); off += blockSize, ++n)
        frames << frame(start, n, payload.mid(off, blockSize));
    return frames;
}

QByteArray pattern(int length, int seed)
{
    QByteArray b(length, '\0');
    // Seed 7 gives 3, 10, 17 and so on, each value cut to its low byte.
    for (int i = 0; i < length; ++i)
        b[i] = char((i * seed + 3) & 0xFF);
    return b;
}

QByteArray bytes(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), int(list.size()));
}

} // namespace YmodemFrames
