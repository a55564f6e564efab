/*
 * Turns raw M-Bus codes into readable text and scaled numbers: manufacturer letters, the medium
 * name, and the unit, quantity and value of a primary VIF. The medium and VIF lookups scan
 * constant tables and have a fallback for codes not listed. The functions keep no state, so they
 * can be called in any order.
 */
#include "pages/gateway/mbusdecode.h"

#include <cmath>

namespace {

// One medium code and its display name, which is read as Latin-1.
struct Medium
{
    int code;
    const char *name;
};

// Codes missing here, such as 0x11 to 0x14, get the numbered fallback text of
// mbus_data_variable_medium_lookup.
const Medium kMedia[] = {
    {0x00, "Other"},
    {0x01, "Oil"},
    {0x02, "Electricity"},
    {0x03, "Gas"},
    {0x04, "Heat: Outlet"},
    {0x05, "Steam"},
    {0x06, "Hot water"},
    {0x07, "Water"},
    {0x08, "Heat Cost Allocator"},
    {0x09, "Compressed Air"},
    {0x0A, "Cooling load meter: Outlet"},
    {0x0B, "Cooling load meter: Inlet"},
    {0x0C, "Heat: Inlet"},
    {0x0D, "Heat / Cooling load meter"},
    {0x0E, "Bus / System component"},
    {0x0F, "Unknown medium"},
    {0x10, "Reserved"},
    {0x15, "Hot water (90 C and above)"},
    {0x16, "Cold water"},
    {0x17, "Dual register (hot/cold) water"},
    {0x18, "Pressure"},
    {0x19, "A/D Converter"},
    {0x20, "Reserved"},
};

// One run of primary VIF codes with one quantity and unit. The power of ten
// is exponent + (vif - first) when the low bits count, else exponent.
struct VifRange
{
    // Both ends of the run are inclusive; a single code has first equal to last.
    int first;
    int last;
    const char *quantity;
    const char *unit;
    int exponent;
    bool stepped;
};

// The degree sign as UTF-8 bytes, which is why units are converted with fromUtf8. The literal is
// split because C is a hex digit and would otherwise be read as part of the escape.
const char *const kDegC = "\xC2\xB0" "C";

// The runs do not overlap, so the order of the rows does not affect a lookup. Codes 0x6C, 0x6D,
// 0x6F and 0x7B to 0x7F match no row and are reported as unknown.
const VifRange kVifs[] = {
    {0x00, 0x07, "Energy", "Wh", -3, true},
    {0x08, 0x0F, "Energy", "J", 0, true},
    {0x10, 0x17, "Volume", "m^3", -6, true},
    {0x18, 0x1F, "Mass", "kg", -3, true},
    {0x20, 0x20, "On time", "s", 0, false},
    {0x21, 0x21, "On time", "min", 0, false},
    {0x22, 0x22, "On time", "h", 0, false},
    {0x23, 0x23, "On time", "days", 0, false},
    {0x24, 0x24, "Operating time", "s", 0, false},
    {0x25, 0x25, "Operating time", "min", 0, false},
    {0x26, 0x26, "Operating time", "h", 0, false},
    {0x27, 0x27, "Operating time", "days", 0, false},
    {0x28, 0x2F, "Power", "W", -3, true},
    {0x30, 0x37, "Power", "J/h", 0, true},
    {0x38, 0x3F, "Volume flow", "m^3/h", -6, true},
    {0x40, 0x47, "Volume flow", "m^3/min", -7, true},
    {0x48, 0x4F, "Volume flow", "m^3/s", -9, true},
    {0x50, 0x57, "Mass flow", "kg/h", -3, true},
    {0x58, 0x5B, "Flow temperature", kDegC, -3, true},
    {0x5C, 0x5F, "Return temperature", kDegC, -3, true},
    {0x60, 0x63, "Temperature difference", "K", -3, true},
    {0x64, 0x67, "External temperature", kDegC, -3, true},
    {0x68, 0x6B, "Pressure", "bar", -3, true},
    // 0x6C and 0x6D are time points: packed dates, not scalable numbers.
    {0x6E, 0x6E, "Units for H.C.A.", "", 0, false},
    {0x70, 0x70, "Averaging duration", "s", 0, false},
    {0x71, 0x71, "Averaging duration", "min", 0, false},
    {0x72, 0x72, "Averaging duration", "h", 0, false},
    {0x73, 0x73, "Averaging duration", "days", 0, false},
    {0x74, 0x74, "Actuality duration", "s", 0, false},
    {0x75, 0x75, "Actuality duration", "min", 0, false},
    {0x76, 0x76, "Actuality duration", "h", 0, false},
    {0x77, 0x77, "Actuality duration", "days", 0, false},
    {0x78, 0x78, "Fabrication number", "", 0, false},
    {0x79, 0x79, "Enhanced identification", "", 0, false},
    {0x7A, 0x7A, "Bus address", "", 0, false},
};

// value × 10^exponent; a negative power divides, which keeps decimal
// results such as 12345 × 10^-3 exact to the last digit shown.
double scaleByPowerOfTen(double value, int exponent)
{
    // Positive powers such as 1000 are exact in a double while 0.001 is not, so the power is taken
    // of the absolute exponent and the sign picks the operation.
    const double factor = std::pow(10.0, std::abs(exponent));
    return exponent < 0 ? value / factor : value * factor;
}

} // namespace

// Unpacks three 5-bit letters from a 16-bit id, byte1 being the low byte; 1 stands for A, and the
// top bit is ignored. Bytes 0x43 and 0x04 give id 0x0443, whose groups 1, 2 and 3 read "ABC".
QString mbus_decode_manufacturer(quint8 byte1, quint8 byte2)
{
    const int id = byte1 + 256 * byte2;
    QString code;
    code += QChar(64 + ((id >> 10) & 31));
    code += QChar(64 + ((id >> 5) & 31));
    code += QChar(64 + (id & 31));
    return code;
}

QString mbus_data_variable_medium_lookup(int medium)
{
    for (const Medium &m : kMedia) {
        if (m.code == medium)
            return QString::fromLatin1(m.name);
    }
    // Keeps the unlisted code visible as two hex digits: 0x11 becomes "Unknown medium (0x11)".
    return QStringLiteral("Unknown medium (0x%1)").arg(medium & 0xFF, 2, 16, QLatin1Char('0'));
}

// Looks up a VIF and scales value by its power of ten. Each output pointer may be null and is then
// skipped. For an unlisted code it returns false, but still fills the outputs with "Unknown" and
// 0.
bool mbus_vif_unit_normalize(int vif, double value, QString *unit, double *scaled,
                             QString *quantity)
{
    // Bit 7 is dropped before the lookup, so 0x93 is treated like 0x13.
    const int primary = vif & 0x7F;
    for (const VifRange &r : kVifs) {
        if (primary < r.first || primary > r.last)
            continue;
        // For VIF 0x13 the volume run starts at 0x10 with -6, so the exponent is -6 + 3 = -3 and a
        // raw 12345 becomes 12.345 m^3.
        const int exponent = r.stepped ? r.exponent + (primary - r.first) : r.exponent;
        if (unit)
            *unit = QString::fromUtf8(r.unit);
        if (scaled)
            *scaled = scaleByPowerOfTen(value, exponent);
        if (quantity)
            *quantity = QString::fromLatin1(r.quantity);
        return true;
    }
    if (unit)
        *unit = QStringLiteral("Unknown");
    // The result is 0 rather than the raw value, so a caller that ignores the return value shows 0
    // with the unit "Unknown".
    if (scaled)
        *scaled = 0;
    if (quantity)
        *quantity = QStringLiteral("Unknown");
    return false;
}
