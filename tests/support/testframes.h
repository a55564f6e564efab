#pragma once

#include <QByteArray>
#include <QList>

#include <initializer_list>

// Frames of a YMODEM transfer, built independently of the program's code.
namespace YmodemFrames {

const char SOH = 0x01;
const char STX = 0x02;
const char EOT = 0x04;
const char ACK = 0x06;
const char NAK = 0x15;
const char CAN = 0x18;

quint16 crc16(const QByteArray &data);

// start SOH (128 data bytes) or STX (1024); data is cut or filled to size.
QByteArray frame(char start, int number, QByteArray data, char fill = 0x1A);
QByteArray header(const QByteArray &name, const QByteArray &sizeText);
QList<QByteArray> dataFrames(const QByteArray &payload, int blockSize, int firstNumber);
// length bytes of a repeating pattern that seed varies.
QByteArray pattern(int length, int seed = 7);
// frame() and header() under the names the receiver's tests give them.
inline QByteArray makeFrame(char start, int number, const QByteArray &data, char fill = 0x1A)
{
    return frame(start, number, data, fill);
}
inline QByteArray headerFrame(const QByteArray &name, const QByteArray &sizeText)
{
    return header(name, sizeText);
}
// The bytes of list, in order.
QByteArray bytes(std::initializer_list<char> list);

} // namespace YmodemFrames
