/*
 * Drives the LoRaWAN widgets of a real main window against a simulated Modbus device and compares
 * what the status bar, the line edits and the device's registers and request log show afterwards.
 * The key tests are data driven: a name in the data picks an entry of one table, which supplies
 * the widgets to use and the registers to expect. Every test starts with registers reset to a
 * filler value and a newly opened window, so requests and text can be checked exactly. The
 * activation method is tested separately through its two radio buttons.
 */
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;
Q_DECLARE_METATYPE(Regs)

namespace {
const quint8 kWriteMultiple = 0x10;
// None of the register lists written by the tests contains this value, so finding it after a write
// shows that the register was left alone.
const quint16 kFiller = 0x5a5a;

// A row of the page: its line edit and buttons, the field it shows, and the
// caption the form puts beside it. The ABP key rows cross over.
struct Row
{
    // Key used by the data tables to pick a row through rowNamed(); it also labels the generated
    // test rows.
    const char *name;
    const char *edit;
    const char *read;
    const char *write;
    // First register of the field. count is in registers of two bytes each, so Dev_addr with count
    // 2 takes 4 bytes of text.
    int start;
    int count;
    const char *caption;
};

// The widget strings are object names looked up at run time, so a misspelling compiles and only
// shows up when the lookup finds nothing. The fields lie back to back in two blocks, 200 to 217
// and 240 to 255, so a write that is too long lands in the next field or, after App_key, in
// register 256.
const Row kRows[] = {
    {"Dev_addr", "abpDevAddrLine", "abpDevAddrRead", "abpDevAddrWrite", 200, 2, "Dev_addr"},
    {"Nwks_key", "abpAppsKeyLine", "abpAppsKeyRead", "abpAppsKeyWrite", 202, 8, "Nwks_key"},
    {"Apps_key", "abpNswksKeyLine", "abpNwksKeyRead", "abpNwksKeyWrite", 210, 8, "Apps_key"},
    {"Dev_eui", "otaaDevEuiLine", "otaaDevEuiRead", "otaaDevEuiWrite", 240, 4, "Dev_eui"},
    {"App_eui", "otaaAppEuiLine", "otaaAppEuiRead", "otaaAppEuiWrite", 244, 4, "App_eui"},
    {"App_key", "otaaAppKeyLine", "otaaAppKeyRead", "otaaAppKeyWrite", 248, 8, "App_key"},
};

// Returns a reference into kRows itself, which lets keyRead() tell rows apart by address.
const Row &rowNamed(const QString &name)
{
    for (const Row &row : kRows) {
        if (name == QLatin1String(row.name))
            return row;
    }
    // An unknown name ends up at Dev_addr, so names in the data tables must match kRows exactly,
    // or the wrong field is tested.
    return kRows[0];
}

// count registers 0x0102, 0x0304, ... and their text "01 02 03 04 ...".
Regs counting(int count)
{
    // Every byte differs from its neighbours, so swapped bytes or shifted registers show. With i =
    // 1 the high byte is 3 and the low byte 4, giving 0x0304.
    Regs regs;
    for (int i = 0; i < count; ++i)
        regs.append(quint16((2 * i + 1) << 8 | (2 * i + 2)));
    return regs;
}

// Takes bytes, not registers: countingText(2 * n) is the text for counting(n). Byte 10 becomes
// "0A", padded to two digits and in upper case.
QString countingText(int bytes, const QString &separator = " ")
{
    QStringList parts;
    for (int i = 1; i <= bytes; ++i)
        parts << QString("%1").arg(i, 2, 16, QChar('0')).toUpper();
    return parts.join(separator);
}
}

// QtTest runs init() and cleanup() around every data row, not just every test function, while the
// device lives from initTestCase() to cleanupTestCase().
class TestLoraWan : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void keyRead_data();
    void keyRead();
    void keyWrite_data();
    void keyWrite();
    void failedReads_data();
    void failedReads();
    void activationMethod();

private:
    // Looks in the current window on each call. The pointer must not be kept past cleanup(), which
    // closes that window.
    QLineEdit *edit(const Row &row) const { return w->findChild<QLineEdit *>(row.edit); }
};

void TestLoraWan::initTestCase()
{
    // Set once before the device starts and before any window opens, so the whole run uses one
    // scale.
    Timing::setScale(0.05);
    startDevice();
}

void TestLoraWan::cleanupTestCase()
{
    stopDevice();
}

void TestLoraWan::init()
{
    // Fills registers 195 to 264, which covers all fields, register 256 and the neighbours on both
    // sides that keyWrite() inspects.
    device->setRegisters(195, Regs(70, kFiller));
    openWindow();
}

void TestLoraWan::cleanup()
{
    closeWindow();
}

// the field's registers on the device -> the text of its row's line edit
void TestLoraWan::keyRead_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<Regs>("onDevice");
    QTest::addColumn<QString>("shown");

    QTest::newRow("Dev_addr") << "Dev_addr" << Regs{0x01ab, 0x3c00} << "01 AB 3C 00";
    // Zero bytes must keep both digits, and 0x1000 at the end shows that the last register is not
    // cut or swapped.
    QTest::newRow("Nwks_key edges") << "Nwks_key" << Regs{0x0000, 0xffff, 0x0a0b, 0, 0, 0, 0, 0x1000}
                                    << "00 00 FF FF 0A 0B 00 00 00 00 00 00 00 00 10 00";
    QTest::newRow("Apps_key") << "Apps_key" << counting(8) << countingText(16);
    QTest::newRow("Dev_eui") << "Dev_eui" << counting(4) << countingText(8);
    QTest::newRow("App_eui") << "App_eui" << Regs{0xfedc, 0xba98, 0x7654, 0x3210}
                             << "FE DC BA 98 76 54 32 10";
    QTest::newRow("App_key") << "App_key" << counting(8) << countingText(16);
}

void TestLoraWan::keyRead()
{
    QFETCH(QString, row);
    QFETCH(Regs, onDevice);
    QFETCH(QString, shown);
    const Row &r = rowNamed(row);
    device->setRegisters(quint16(r.start), onDevice);
    // Old text proves that the read replaces the content instead of adding to it.
    edit(r)->setText("old text");

    button(r.read)->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(r.start));
    QCOMPARE(device->lastRequest().count, quint16(r.count));
    QCOMPARE(edit(r)->text(), shown);
    // The other rows keep their (empty) text.
    for (const Row &other : kRows) {
        if (&other != &r)
            QCOMPARE(edit(other)->text(), QString());
    }
}

// typed text -> exactly the field's registers written, or a status message
// (which never quotes the text) and nothing sent
void TestLoraWan::keyWrite_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Regs>("written");

    // Full-width writes for all six fields. For Dev_addr, "01 02 03 04" must arrive as 0x0102,
    // 0x0304.
    for (const Row &r : kRows)
        QTest::addRow("%s full width", r.name) << r.name << countingText(2 * r.count) << counting(r.count);

    QTest::newRow("lower case") << "Dev_addr" << "01 ab 3c 00" << Regs{0x01ab, 0x3c00};
    // Each digit is a byte of its own: 01, 0A, 0B, 00 pack into 0x010a and 0x0b00.
    QTest::newRow("one-digit bytes") << "Dev_addr" << "1 a b 0" << Regs{0x010a, 0x0b00};
    QTest::newRow("extra blanks") << "Dev_addr" << "  01  AB 3C   00 " << Regs{0x01ab, 0x3c00};

    // From here on an empty register list marks text that must be refused.
    QTest::newRow("G1 is no hex") << "Dev_addr" << "G1 AB 3C 00" << Regs{};
    QTest::newRow("1FF is no byte") << "Dev_addr" << "1FF 02 03 04" << Regs{};
    QTest::newRow("0x prefix") << "Dev_addr" << "0x01 02 03 04" << Regs{};
    QTest::newRow("sign") << "Dev_addr" << "+1 02 03 04" << Regs{};
    QTest::newRow("no blanks") << "Dev_addr" << "01AB3C00" << Regs{};
    QTest::newRow("empty") << "Dev_addr" << "" << Regs{};
    QTest::newRow("tab separated") << "Dev_addr" << "01\tAB 3C 00" << Regs{};
    QTest::newRow("three bytes") << "Dev_addr" << "01 02 03" << Regs{};
    // Six bytes would fill three registers, 200 to 202, and so overwrite the start of Nwks_key.
    QTest::newRow("Dev_addr into Nwks_key") << "Dev_addr" << countingText(6) << Regs{};
    QTest::newRow("Dev_eui into App_eui") << "Dev_eui" << countingText(10) << Regs{};
    // Eighteen bytes are nine registers, 248 to 256, the last being the activation method.
    QTest::newRow("App_key into 256") << "App_key" << countingText(18) << Regs{};
    QTest::newRow("App_key half new") << "App_key" << countingText(8) << Regs{};
    QTest::newRow("Nwks_key one byte short") << "Nwks_key" << countingText(15) << Regs{};
    QTest::newRow("Apps_key 17 bytes") << "Apps_key" << countingText(17) << Regs{};
}

void TestLoraWan::keyWrite()
{
    QFETCH(QString, row);
    QFETCH(QString, text);
    QFETCH(Regs, written);
    const Row &r = rowNamed(row);
    edit(r)->setText(text);

    BoxCatcher boxes;
    button(r.write)->click();

    if (written.isEmpty()) {
        QVERIFY(waitForMessage());
        QCOMPARE(message(), QString("Write error: %1 takes %2 bytes, each one or two hex digits, "
                                    "separated by blanks.").arg(r.caption).arg(2 * r.count));
        // Leaves time for a request sent late to reach the device before the log is checked for
        // being empty.
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(boxes.count(), 0);
        // Every string contains the empty string, so the check below would fail for the "empty"
        // row without this guard.
        if (text.size() > 3)
            QVERIFY(!message().contains(text.trimmed()));
        QCOMPARE(edit(r)->text(), text);
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(r.start));
    QCOMPARE(device->lastRequest().count, quint16(r.count));
    QCOMPARE(device->lastRequest().values, written);
    // The registers just before and after the field must still hold the filler; for Dev_addr these
    // are 199 and 202.
    QCOMPARE(device->registerValue(quint16(r.start - 1)), kFiller);
    QCOMPARE(device->registerValue(quint16(r.start + r.count)), kFiller);
}

// A read that fails, or answers fewer registers than the field holds,
// leaves the line edit as it was.
void TestLoraWan::failedReads_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("shortReply");

    for (const Row &r : kRows) {
        QTest::addRow("%s exception", r.name) << r.name << false;
        QTest::addRow("%s short", r.name) << r.name << true;
    }
}

void TestLoraWan::failedReads()
{
    QFETCH(QString, row);
    QFETCH(bool, shortReply);
    const Row &r = rowNamed(row);
    // The range given to the device includes its last register: 200 to 201 for Dev_addr.
    const quint16 last = quint16(r.start + r.count - 1);
    if (shortReply)
        device->answerShort(quint16(r.start), last, quint16(r.count - 1));
    else
        device->answerException(quint16(r.start), last, 0x02);
    edit(r)->setText("11 22");

    button(r.read)->click();
    QVERIFY(waitForMessage());
    const QString expected = shortReply
        ? QString("Read response error: the device answered %1 of %2 registers.").arg(r.count - 1).arg(r.count)
        : QString("Read response error: Modbus Exception Response. (Mobus exception: 0x2)");
    QCOMPARE(message(), expected);
    // The error must stay in the status bar, with no later message replacing it.
    QTest::qWait(100);
    QCOMPARE(message(), expected);
    QCOMPARE(edit(r)->text(), QString("11 22"));
}

// Each Enable button unchecks the other and writes the method to 256.
void TestLoraWan::activationMethod()
{
    QRadioButton *abp = w->ui->abpEnable;
    QRadioButton *otaa = w->ui->otaaEnable;

    abp->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(256));
    // The filler from init() stood here before, so 0 can only come from the click.
    QCOMPARE(device->registerValue(256), quint16(0));
    QVERIFY(abp->isChecked());
    QVERIFY(!otaa->isChecked());

    // Without clearing, the "OK!" of the previous click could be taken for the answer to the next
    // one.
    w->ui->statusBar->clearMessage();
    otaa->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->registerValue(256), quint16(1));
    QVERIFY(otaa->isChecked());
    QVERIFY(!abp->isChecked());

    w->ui->statusBar->clearMessage();
    abp->click();
    QVERIFY(waitForMessage());
    QCOMPARE(device->registerValue(256), quint16(0));
    QVERIFY(abp->isChecked());
    QVERIFY(!otaa->isChecked());

    // Three clicks, three requests: the button that gets unchecked must not send a write of its
    // own.
    QCOMPARE(device->requests().size(), 3);
    for (const SimDevice::Request &request : device->requests()) {
        QCOMPARE(request.address, quint16(256));
        QCOMPARE(request.count, quint16(1));
    }
}

// Supplies main() with the application object that widgets need, then runs the private slots.
QTEST_MAIN(TestLoraWan)
#include "tst_lorawan.moc"
