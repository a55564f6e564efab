// The register encodings of regcodec that need no device: 32-bit words and
// time stamps, key text in hex both ways, and raw register text.

#include "app/registers/regcodec.h"

#include <QtTest>

using Regs = QVector<quint16>;

class TestRegCodec : public QObject
{
    Q_OBJECT

private slots:
    void wordsAndTimestamps_data();
    void wordsAndTimestamps();
    void hexDisplay_data();
    void hexDisplay();
    void hexParse_data();
    void hexParse();
    void rawText_data();
    void rawText();
};

// high word, low word, value, local time text (TZ=UTC)
void TestRegCodec::wordsAndTimestamps_data()
{
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("time");

    QTest::newRow("epoch") << 0 << 0 << quint32(0) << "1970-01-01 00:00:00 Thu";
    // The first register holds the upper 16 bits: 0x1234 * 65536 + 0x5678 = 0x12345678. Swapped
    // words would give 0x56781234.
    QTest::newRow("high word first") << 0x1234 << 0x5678 << quint32(0x12345678)
                                     << "1979-09-05 22:51:36 Wed";
    QTest::newRow("2024") << 0x6592 << 0xB5F0 << quint32(1704113648) << "2024-01-01 12:54:08 Mon";
    // The value has to stay unsigned up to the time text; as a signed 32-bit number it would be
    // -1, a second before 1970.
    QTest::newRow("largest") << 0xFFFF << 0xFFFF << quint32(0xFFFFFFFF) << "2106-02-07 06:28:15 Sun";
}

void TestRegCodec::wordsAndTimestamps()
{
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(quint32, value);
    QFETCH(QString, time);

    QCOMPARE(registersToUInt32(quint16(high), quint16(low)), value);
    // The inverse of the line before, so each row is checked in both directions.
    QCOMPARE(uint32ToRegisters(value), (Regs{quint16(high), quint16(low)}));
    QCOMPARE(formatTimestamp(value), time);
}

void TestRegCodec::hexDisplay_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("text");

    QTest::newRow("two registers") << Regs{0x01AB, 0x3C00} << "01 AB 3C 00";
    QTest::newRow("none") << Regs{} << "";
    QTest::newRow("leading zeros") << Regs{0x0A0B} << "0A 0B";
    QTest::newRow("16 bytes") << Regs(8, 0xFFEE) << "FF EE FF EE FF EE FF EE FF EE FF EE FF EE FF EE";
}

void TestRegCodec::hexDisplay()
{
    QFETCH(Regs, regs);
    QFETCH(QString, text);
    QCOMPARE(registersToHex(regs), text);
    // Each register takes six characters, "FF EE" and a blank, and the last blank is dropped: 8
    // registers give 47. No registers would give -1 by that rule, hence the separate case.
    QCOMPARE(registersToHex(regs).size(), regs.isEmpty() ? 0 : 6 * regs.size() - 1);
}

// text, field registers, accepted, registers
void TestRegCodec::hexParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Regs>("regs");

    QTest::newRow("shown form") << "01 AB 3C 00" << 2 << true << Regs{0x01AB, 0x3C00};
    // Each group of digits is one byte, so "a" and "b" become 0x0A and 0x0B and share one
    // register, 0x0A0B.
    QTest::newRow("lower case, one digit") << "a b" << 2 << true << Regs{0x0A0B};
    QTest::newRow("extra blanks") << " 01  02 " << 1 << true << Regs{0x0102};
    // Fewer bytes than the field holds are accepted as they are: one register comes back, not four
    // padded with zeros.
    QTest::newRow("fewer than field") << "12 34" << 4 << true << Regs{0x1234};
    // Three bytes would leave half a register open; the text is refused rather than completed with
    // a zero.
    QTest::newRow("odd byte count") << "01 02 03" << 2 << false << Regs{};
    QTest::newRow("more than field") << "01 02 03 04" << 1 << false << Regs{};
    QTest::newRow("three digits") << "100 02" << 1 << false << Regs{};
    QTest::newRow("not hex") << "0G 02" << 1 << false << Regs{};
    // QString's own number conversion takes a 0x prefix in base 16, but this field must refuse it.
    QTest::newRow("0x prefix") << "0x1 02" << 1 << false << Regs{};
    QTest::newRow("empty") << "" << 1 << false << Regs{};
}

void TestRegCodec::hexParse()
{
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(bool, ok);
    QFETCH(Regs, regs);

    // The marker shows that a refused text leaves the caller's registers untouched, neither
    // cleared nor partly filled.
    Regs out{0xDEAD};
    QCOMPARE(hexToRegisters(text, field, &out), ok);
    QCOMPARE(out, ok ? regs : Regs{0xDEAD});
}

void TestRegCodec::rawText_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    const QChar nul(0);
    // A count of -1 takes the registers as they come. The expected text is joined from pieces
    // because a plain literal would end at its first NUL.
    QTest::newRow("zero bytes kept") << Regs{0x4100, 0x0042} << -1
                                     << QString("A") + nul + nul + "B";
    QTest::newRow("Latin-1 bytes") << Regs{0xE9FF} << -1 << QString::fromLatin1("\xE9\xFF");
    QTest::newRow("none") << Regs{} << -1 << "";
    // Three registers are six characters: two come from the reply and four are NULs.
    QTest::newRow("short reply padded") << Regs{0x4142} << 3 << QString("AB") + QString(4, nul);
    // A count of 1 keeps two characters, so the second register is dropped.
    QTest::newRow("longer cut") << Regs{0x4142, 0x4344} << 1 << "AB";
}

void TestRegCodec::rawText()
{
    QFETCH(Regs, regs);
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(registersToRawText(regs, count), text);
}

QTEST_GUILESS_MAIN(TestRegCodec)
#include "tst_regcodec.moc"
