#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include "pages/rtu/sensormodel.h"

// One entry of the device's sensor table: 7 holding registers at 500 + 7k.
namespace SensorCodec {

const int kFirstRegister = 500;
const int kEntryRegisters = 7;
const int kEntryCount = 20;
const int kNameRegisters = 4;
const int kMaxNameLength = 8;

// Register address of entry slot.
inline int entryAddress(int slot) { return kFirstRegister + kEntryRegisters * slot; }

// Name (4 registers, zero padded, cut to 8 characters), function code in the
// high and slave ID in the low byte, low 16 bits of the address, length.
QVector<quint16> encodeEntry(const SensorRow &row);

// Decodes the entry that starts at values[offset] into name, slaveId,
// functionCode, address and length; other fields stay. A register beyond
// the end of values counts as 0.
void decodeEntry(const QVector<quint16> &values, int offset, SensorRow *row);

// The rules for the fields of an entry that the operator types, each giving
// the message to show when the field breaks it and an empty text when not.
QString nameProblem(const QString &name);
// Function codes 3 and 4 read 1 to 10 registers, the others 1 to 80 bits.
QString lengthProblem(bool readsRegisters, int length);
QString addressProblem(int address);

// Whether two rows hold the same entry (name, slave ID, function code,
// address and length).
bool sameEntry(const SensorRow &a, const SensorRow &b);
// What Edit and Delete show when the entry is no longer the one shown.
QString entryChangedMessage();
// What Edit shows when the connection changed while its dialog was open;
// tableRead: the table was read again since (otherwise it asks for that).
QString sessionChangedMessage(bool tableRead);
// What a double click on the table shows while another Edit, or Reload,
// keeps Edit off.
QString editBusyMessage(bool otherEditOpen);

} // namespace SensorCodec
