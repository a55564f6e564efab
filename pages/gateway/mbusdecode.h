#pragma once

#include <QString>
#include <QtGlobal>

// Decoding of the M-Bus (EN 13757-3) fields that the gateway hands over,
// already taken out of the telegram, in its meter registers: manufacturer
// code, medium code, and a primary VIF with its binary value.

// Three-letter manufacturer code of the 16-bit field whose low byte is
// byte1 and high byte byte2: bits 14-10, 9-5 and 4-0 are letters, 1 = 'A'.
QString mbus_decode_manufacturer(quint8 byte1, quint8 byte2);

// Name of a medium (device type) code of the variable data structure;
// "Unknown medium (0xNN)" for a code the table does not name.
QString mbus_data_variable_medium_lookup(int medium);

// Unit, scaled value and quantity of a primary VIF (0 to 255; the extension
// bit 0x80 only says that a VIFE follows and is ignored) with its raw value.
// A VIF without a fixed unit and power of ten gives "Unknown", 0, "Unknown"
// and false.
bool mbus_vif_unit_normalize(int vif, double value, QString *unit, double *scaled,
                             QString *quantity);
