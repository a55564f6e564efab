#pragma once

#include "pages/gateway/dlmsmodel.h"

#include <QString>
#include <QVector>

// The gateway's OBIS code table: 20 entries of 22 holding registers from
// 7000 (code A.B, C.D, E.F; value text; time stamp; status).
namespace ObisCodec {

const int kFirstRegister = 7000;
const int kEntryRegisters = 22;
const int kEntryCount = 20;
const int kCodeRegisters = 3;

inline int entryAddress(int entry)
{
    return kFirstRegister + kEntryRegisters * entry;
}

// Code text "A.B.C.D.E.F" of the three code registers (the bytes in decimal).
QString codeText(const QVector<quint16> &code);

// Parses code text typed as six hexadecimal bytes ("01 00 01 08 00 FF")
// into the three code registers and the text the table shows for them.
// Any other text, and the all-zero code that marks a free entry, gives
// false and leaves the outputs alone.
bool parseCode(const QString &text, QVector<quint16> *registers, QString *shown);

// Fills row from the entry at offset of values (the entry's 22 registers).
// A free entry (code registers all 0) empties the row. A status value other
// than 0 to 2 leaves the row's status text as it was; a time stamp of 0
// (never read) shows as an empty text.
void decodeEntry(const QVector<quint16> &values, int offset, ObisRow *row);

// The edit dialog was opened before the device connection changed.
QString sessionChangedMessage();

} // namespace ObisCodec
