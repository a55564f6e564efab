#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// Register encodings shared by every page. Registers are 16-bit holding
// registers; multi-register values put the high part first.

// Text, two characters per register, the first in the high byte. Reading
// stops at the first zero byte or after the last register.
QString registersToText(const QVector<quint16> &values);

// A field as stored: count registers (all of values when count is below
// 0), each as two characters, high byte first, every byte its Latin-1
// character, zero bytes included. A register past the end of values reads
// as 0.
QString registersToRawText(const QVector<quint16> &values, int count = -1);

// Packs text two characters per register (each character its Latin-1 code,
// 0 for a character above U+00FF) and appends zero registers up to padTo.
QVector<quint16> textToRegisters(const QString &text, int padTo = 0);

// Registers the packed text needs: length / 2, rounded up.
int textRegisterCount(const QString &text);

// Why a text from a single-line field cannot be written to registers as it
// stands. A character outside Latin-1 would be stored as a zero byte, which
// ends the text; a control character (below U+0020, or U+007F) only gets
// into such a field by a paste and would be stored as it is ("pw\n" is not
// the password "pw"). Every writer of such a text checks it here first.
enum class TextFault { None, NotLatin1, ControlCharacter };

// The fault of text; a character outside Latin-1 is named before a control
// character, wherever each stands.
TextFault textFault(const QString &text);

// What the refusal of a text says, worded by the place that checks it:
// notLatin1 or control, the empty text for a text without fault.
QString textFaultMessage(TextFault fault, const QString &notLatin1, const QString &control);

// One register as a signed 16-bit number (0xFFFF is -1).
qint16 registerToSigned(quint16 value);

// Decimal text of a one-register value. Accepts lowest to highest, at most
// -32768 to 65535 (negative numbers are stored in two's complement);
// anything else is refused.
bool parseRegisterNumber(const QString &text, quint16 *value, int lowest = -32768,
                         int highest = 65535);

// 32-bit values (and Unix time stamps) in two registers, high word first.
quint32 registersToUInt32(quint16 high, quint16 low);
QVector<quint16> uint32ToRegisters(quint32 value);

// Unix seconds as local time "yyyy-MM-dd hh:mm:ss ddd".
QString formatTimestamp(quint32 unixSeconds);
// A time a device reports: the same text, but empty for 0 (no time yet).
QString formatDeviceTime(quint32 unixSeconds);

// Key and EUI text: every register as two bytes, high byte first, each
// byte two upper-case hex digits, bytes separated by single blanks.
QString registersToHex(const QVector<quint16> &values);

// Parses key text back into registers. Bytes are one or two hex digits
// (either case) separated by blanks; there must be an even number of them,
// at least one register and at most maxRegisters. Returns false and leaves
// *values alone for any other text.
bool hexToRegisters(const QString &text, int maxRegisters, QVector<quint16> *values);
