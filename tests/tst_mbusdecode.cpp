// M-Bus field decoding: manufacturer code, medium names and the primary VIF
// table, checked against values worked out by hand from the standard.

#include "pages/gateway/mbusdecode.h"

#include <QtTest>

#include <limits>

// Feeds three M-Bus decoding functions with tables of raw codes and compares their answers with
// fixed expected values. Qt Test calls a slot ending in _data first, then runs the slot of the
// same name once per row, which fetches the inputs and checks the result. The VIF lookup gets two
// such pairs, one for codes it converts and one for codes it refuses. The slots share no state, so
// a row can be added without touching the others.
class TestMbusDecode : public QObject
{
    Q_OBJECT

private slots:
    void manufacturer_data();
    void manufacturer();
    void medium_data();
    void medium();
    void vif_data();
    void vif();
    void unknownVifLeavesNoValue_data();
    void unknownVifLeavesNoValue();
};

void TestMbusDecode::manufacturer_data()
{
    // Both bytes are held as int, which QFETCH has to match; manufacturer() narrows them to quint8
    // for the call.
    QTest::addColumn<int>("byte1");
    QTest::addColumn<int>("byte2");
    QTest::addColumn<QString>("code");

    // id = byte1 + 256 × byte2; five bits per letter, 1 = 'A'.
    QTest::newRow("0x0443 ABC") << 0x43 << 0x04 << "ABC";
    QTest::newRow("ZZZ") << 0x5A << 0x6B << "ZZZ";        // 26<<10 | 26<<5 | 26
    QTest::newRow("AAA") << 0x21 << 0x04 << "AAA";        // 1<<10 | 1<<5 | 1
    QTest::newRow("bit 15 ignored") << 0x43 << 0x84 << "ABC";
    // 0x4304 splits into 16, 24 and 4, which gives P, X and D, so a decoder that swapped the bytes
    // would fail here.
    QTest::newRow("byte order matters") << 0x04 << 0x43 << "PXD";   // 0x4304
}

void TestMbusDecode::manufacturer()
{
    QFETCH(int, byte1);
    QFETCH(int, byte2);
    QTEST(mbus_decode_manufacturer(quint8(byte1), quint8(byte2)), "code");
}

void TestMbusDecode::medium_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("0x00") << 0x00 << "Other";
    QTest::newRow("0x02") << 0x02 << "Electricity";
    QTest::newRow("0x04") << 0x04 << "Heat: Outlet";
    QTest::newRow("0x06") << 0x06 << "Hot water";
    QTest::newRow("0x07") << 0x07 << "Water";
    QTest::newRow("0x08") << 0x08 << "Heat Cost Allocator";
    QTest::newRow("0x0A") << 0x0A << "Cooling load meter: Outlet";
    QTest::newRow("0x10") << 0x10 << "Reserved";
    QTest::newRow("0x20") << 0x20 << "Reserved";
    // A code without a name comes back as text that ends in the code itself, in lower-case hex.
    QTest::newRow("0x1B unnamed") << 0x1B << "Unknown medium (0x1b)";
    QTest::newRow("0xFF unnamed") << 0xFF << "Unknown medium (0xff)";
    QTest::newRow("0x21 unnamed") << 0x21 << "Unknown medium (0x21)";
}

void TestMbusDecode::medium()
{
    QFETCH(int, code);
    QTEST(mbus_data_variable_medium_lookup(code), "name");
}

void TestMbusDecode::vif_data()
{
    QTest::addColumn<int>("vif");
    QTest::addColumn<double>("raw");
    QTest::addColumn<QString>("value");   // as the table shows it ('g', 10)
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("quantity");

    // As a double this rounds up to 2^64; the ten digits compared in vif() do not show the
    // difference.
    const double maxRaw = double(std::numeric_limits<quint64>::max());
    QTest::newRow("0x13 volume 1e-3 m^3") << 0x13 << 12345.0 << "12.345" << "m^3" << "Volume";
    QTest::newRow("0x10 volume 1e-6 m^3") << 0x10 << 1.0 << "1e-06" << "m^3" << "Volume";
    QTest::newRow("0x17 volume 10 m^3") << 0x17 << 3.0 << "30" << "m^3" << "Volume";
    QTest::newRow("0x03 energy 1 Wh") << 0x03 << 1234.0 << "1234" << "Wh" << "Energy";
    QTest::newRow("0x06 energy 1e3 Wh") << 0x06 << 15.0 << "15000" << "Wh" << "Energy";
    QTest::newRow("0x00 energy 1e-3 Wh") << 0x00 << 1.0 << "0.001" << "Wh" << "Energy";
    QTest::newRow("0x0E energy 1e6 J") << 0x0E << 2.0 << "2000000" << "J" << "Energy";
    QTest::newRow("0x2B power 1 W") << 0x2B << 250.0 << "250" << "W" << "Power";
    QTest::newRow("0x3B flow 1e-3 m^3/h") << 0x3B << 1500.0 << "1.5" << "m^3/h" << "Volume flow";
    QTest::newRow("0x5A flow temp 0.1 C") << 0x5A << 654.0 << "65.4" << "\u00B0C" << "Flow temperature";
    QTest::newRow("0x61 temp diff 0.01 K") << 0x61 << 512.0 << "5.12" << "K" << "Temperature difference";
    QTest::newRow("0x22 on time h") << 0x22 << 8760.0 << "8760" << "h" << "On time";
    QTest::newRow("0x27 operating days") << 0x27 << 3.0 << "3" << "days" << "Operating time";
    QTest::newRow("0x78 fabrication number") << 0x78 << 12345678.0 << "12345678" << "" << "Fabrication number";
    // The extension bit only announces a VIFE.
    QTest::newRow("0x93 as 0x13") << 0x93 << 12345.0 << "12.345" << "m^3" << "Volume";
    // All 64 bits set is the largest unsigned value, never -1.
    QTest::newRow("raw 2^64-1, 0x16") << 0x16 << maxRaw << "1.844674407e+19" << "m^3" << "Volume";
    QTest::newRow("raw 2^64-1, 0x13") << 0x13 << maxRaw << "1.844674407e+16" << "m^3" << "Volume";
}

void TestMbusDecode::vif()
{
    QFETCH(int, vif);
    QFETCH(double, raw);
    // The outputs start with values the call has to replace, so one left unwritten fails its
    // comparison.
    QString unit = "stale";
    QString quantity = "stale";
    double scaled = -1;
    QVERIFY(mbus_vif_unit_normalize(vif, raw, &unit, &scaled, &quantity));
    // Ten significant digits hide the rounding of a decimal factor, so 12345 scaled by 1e-3
    // compares as 12.345. The 'g' format turns to an exponent below 1e-4, hence 1e-06 but 0.001 in
    // the table.
    QTEST(QString::number(scaled, 'g', 10), "value");
    QTEST(unit, "unit");
    QTEST(quantity, "quantity");
}

void TestMbusDecode::unknownVifLeavesNoValue_data()
{
    QTest::addColumn<int>("vif");
    QTest::newRow("0x6C date") << 0x6C;
    QTest::newRow("0x6D date and time") << 0x6D;
    QTest::newRow("0x6F reserved") << 0x6F;
    QTest::newRow("0x7B extension table") << 0x7B;
    QTest::newRow("0x7C plain text") << 0x7C;
    QTest::newRow("0x7E any") << 0x7E;
    QTest::newRow("0x7F manufacturer") << 0x7F;
    QTest::newRow("0xFD extension table") << 0xFD;
    // This is 0x7F with the extension bit set; the code is refused with and without that bit.
    QTest::newRow("0xFF") << 0xFF;
}

void TestMbusDecode::unknownVifLeavesNoValue()
{
    QFETCH(int, vif);
    QString unit = "stale";
    QString quantity = "stale";
    double scaled = -1;
    // A refused code returns false but still writes all three outputs: Unknown for both texts and
    // 0 for the value, so the raw 4711 does not get through.
    QVERIFY(!mbus_vif_unit_normalize(vif, 4711.0, &unit, &scaled, &quantity));
    QCOMPARE(unit, QString("Unknown"));
    QCOMPARE(scaled, 0.0);
    QCOMPARE(quantity, QString("Unknown"));
}

// Runs the slots without an application object. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestMbusDecode)
#include "tst_mbusdecode.moc"
