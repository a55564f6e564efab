#pragma once

#include <QString>
#include <QVector>

// Register layouts of the gateway's CoAP and DTLS blocks: text fields
// (two characters per register, zero-padded) and index registers.
namespace CoapBlocks {

const int kCoapStart = 4700;      // URL (32 registers), method index
const int kUrlRegisters = 32;
const int kDtlsUrlStart = 4735;   // URL Get (40 registers), DTLS on/off index
const int kUrlGetRegisters = 40;
const int kIdentityStart = 4776;  // user ID (16 registers), PSK (32 registers)
const int kUserRegisters = 16;
const int kPskRegisters = 32;
const int kStatusRegister = 5700;
const int kCheckStart = 5701;     // result number, payload (40 registers)
const int kPayloadRegisters = 40;

// A text field of textRegisters registers followed by one index register.
QVector<quint16> textAndIndex(const QString &text, int textRegisters, quint16 index);

// Two text fields back to back.
QVector<quint16> twoTexts(const QString &first, int firstRegisters, const QString &second,
                          int secondRegisters);

// The text field of count registers that starts at register first of values.
QString textAt(const QVector<quint16> &values, int first, int count);

} // namespace CoapBlocks
