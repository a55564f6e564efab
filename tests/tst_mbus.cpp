// M-Bus pages end to end: the meter slot set-up (Reload, Apply, the single
// fields), the scan command frames on the raw serial line and the command
// status check, and the meter data read-out into the table.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/connectprobe.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QSerialPort>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QtTest>

#include <ctime>

using Regs = QVector<quint16>;
Q_DECLARE_METATYPE(Regs)

namespace {

// Function code of a holding-register read; writes() uses it to tell reads from everything else in
// the device's log.
const quint8 kReadHolding = 0x03;
const QString kAddressRange = "Primary Address Should between 0 and 250!";
const QString kMeterRange = "Meter Number Should between 1 and 4!";

// One value record: marker/VIF, raw 64-bit value, time stamp.
Regs record(quint16 marker, quint64 raw, quint32 time)
{
    // Ten registers, high word first. For raw 12345 the four value words are 0, 0, 0, 0x3039; time
    // 1600000000 is 0x5F5E1000 and becomes 0x5F5E, 0x1000 in the last two.
    return {marker, 0,
            quint16(raw >> 48), quint16(raw >> 32), quint16(raw >> 16), quint16(raw),
            0, 0, quint16(time >> 16), quint16(time)};
}

// Marker 0xFFFF stands for a record without a value: setMeterOne adds four of them, and the
// read-out still gives one row. The whole word counts, since a record with marker 0x00FF does get
// a row in valueFields.
Regs emptyRecords(int count)
{
    Regs regs;
    for (int i = 0; i < count; ++i)
        regs += record(0xFFFF, 0, 0);
    return regs;
}

// Header with the given first, serial, manufacturer and version/medium words.
Regs header(quint16 addressMode, quint32 serial, quint16 manufacturer, quint16 versionMedium)
{
    // Twenty registers, zero where nothing is set. The serial number is split high word first:
    // 1234567 is 0x0012D687, so h[5] is 0x0012 and h[6] is 0xD687.
    Regs h(20, 0);
    h[0] = addressMode;
    h[5] = quint16(serial >> 16);
    h[6] = quint16(serial);
    h[7] = manufacturer;
    h[8] = versionMedium;
    return h;
}

} // namespace

// Drives the window against two serial lines. The simulated device from DeviceTest answers the
// Modbus requests and logs them, so a test can check what was sent and in which order. The second
// line, owned here, carries the raw scan frames: the window uses its B end and the test listens on
// its A end. Message boxes are collected by a BoxCatcher made anew for each test.
class TestMbus : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // MBus-Set
    void reloadReadsSlot_data();
    void reloadReadsSlot();
    void primaryRead_data();
    void primaryRead();
    void primaryWrite_data();
    void primaryWrite();
    void modeReadForOtherSlot();
    void secondaryRoundTrip_data();
    void secondaryRoundTrip();
    void readoutWrite_data();
    void readoutWrite();
    void apply_data();
    void apply();
    void reloadKeepsFirstFailure();

    // MBus-Scan
    void requestFrame_data();
    void requestFrame();
    void scanFrameOnLinkPort();
    void linkDownStaysDown();
    void unopenablePort_data();
    void unopenablePort();
    void reopenFailureReported();
    void connectWhileFrameHoldsPort();
    void check_data();
    void check();

    // MBus-Data
    void headerFields_data();
    void headerFields();
    void valueFields_data();
    void valueFields();
    void fullMeter();
    void eachMeterKeepsItsHeader();
    void shortValueReplyAddsNoRows();
    void meterListRefused_data();
    void meterListRefused();
    void clearDuringRead();

private:
    // Every request other than a holding-register read.
    QList<SimDevice::Request> writes() const
    {
        // Leaves out the reads that surround a write, so a test can check the number and order of
        // the writes alone.
        QList<SimDevice::Request> list;
        for (const SimDevice::Request &r : device->requests())
            if (r.functionCode != kReadHolding)
                list << r;
        return list;
    }
    QString cell(int row, int column) const
    {
        return w->mbusDataModel->item(row, column) ? w->mbusDataModel->item(row, column)->text()
                                                   : QString("<none>");
    }
    // Moves the Modbus link onto the raw line, whose other end the test reads.
    bool linkOnRawLine()
    {
        // The client is still connected to the simulated device, so it has to let go before it can
        // be opened on another port. Callers must check the result, as the frame tests mean
        // nothing without this link.
        w->modbusDevice->disconnectDevice();
        return openQuickClient(w->modbusDevice, line->pathB());
    }
    // Meter 1 with one header and one record in its first value block.
    void setMeterOne(const Regs &h, const Regs &firstRecord)
    {
        // The header fills 3000 to 3019. The first value block is 5 records of 10 registers, 3020
        // to 3069, so one real record is padded with four empty ones.
        device->setRegisters(3000, h);
        device->setRegisters(3020, firstRecord + emptyRecords(4));
    }

    // Pseudo-terminal pair shared by all tests of the run; raw holds its A end open throughout.
    PtyPair *line = nullptr;
    QSerialPort *raw = nullptr;
    // Bytes that came out of the raw line since init. It grows only while the event loop runs,
    // which is why tests compare it with QTRY_COMPARE, or wait first when nothing should arrive.
    QByteArray received;
    BoxCatcher *boxes = nullptr;
};

void TestMbus::initTestCase()
{
    // Expected time stamps are written in UTC, such as "2020-09-13 12:26:40 Sun" for 1600000000.
    // The zone is fixed before any time is formatted, so the machine's own setting does not
    // matter.
    qputenv("TZ", "UTC");
    tzset();
    // QSignalSpy can record the state argument of stateChanged only if its type is known to the
    // meta-type system.
    qRegisterMetaType<QModbusDevice::State>();
    Timing::setScale(0.05);
    startDevice();
    // A failed check inside a helper returns from the helper alone, so the failure has to be asked
    // for here before going on.
    if (QTest::currentTestFailed())
        return;
    line = new PtyPair;
    QVERIFY2(line->isReady(), qPrintable(line->log()));
    raw = new QSerialPort;
    raw->setPortName(line->pathA());
    raw->setBaudRate(9600);
    QVERIFY2(raw->open(QIODevice::ReadWrite), qPrintable(raw->errorString()));
    connect(raw, &QSerialPort::readyRead, this, [this] { received += raw->readAll(); });
}

void TestMbus::cleanupTestCase()
{
    // The port closes before the pair it is opened on goes away. Both pointers are still null if
    // initTestCase stopped early, and deleting null does nothing.
    delete raw;
    delete line;
    stopDevice();
}

void TestMbus::init()
{
    // Each meter takes 220 registers, 20 for the header and 200 for its values, so meter 3 starts
    // at 3000 + 2 * 220 = 3440. The device outlives the single test, so the set-up registers and
    // these two meters are cleared here from what the last test stored.
    device->setRegisters(2000, Regs(100, 0));
    device->setRegisters(3000, header(0, 0, 0, 0) + emptyRecords(20));
    device->setRegisters(3440, header(0, 0, 0, 0) + emptyRecords(20));
    received.clear();
    openWindow();
    boxes = new BoxCatcher;
}

void TestMbus::cleanup()
{
    // Runs the event loop once more while the box catcher and the window still exist, so late
    // events do not reach the next test.
    QTest::qWait(50);
    delete boxes;
    boxes = nullptr;
    closeWindow();
    // Puts the port file back if a test left it renamed, as reopenFailureReported does. If there
    // is no ".away" file, the rename fails and changes nothing.
    QFile::rename(line->pathB() + ".away", line->pathB());
}

// --- MBus-Set ---------------------------------------------------------------

void TestMbus::reloadReadsSlot_data()
{
    // Slots lie 20 registers apart: index 2 gives 2000 + 2 * 20 = 2040. A time stamp of 0 is shown
    // as an empty text and not as 1970.
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("base");
    QTest::addColumn<quint32>("time");
    QTest::addColumn<QString>("timeText");
    QTest::newRow("first slot") << 0 << 2000 << quint32(1600000000) << "2020-09-13 12:26:40 Sun";
    QTest::newRow("third slot") << 2 << 2040 << quint32(1600000000) << "2020-09-13 12:26:40 Sun";
    QTest::newRow("no time stamp yet") << 0 << 2000 << quint32(0) << "";
}

void TestMbus::reloadReadsSlot()
{
    QFETCH(int, slot);
    QFETCH(int, base);
    QFETCH(quint32, time);
    // In 0x0501 the high byte is address 5 and the low byte mode 1, "Secondary". Offsets 5 and 6
    // hold the read-out interval: 0x0001, 0x1170 is 65536 + 4464 = 70000. Offsets 9 and 10 hold
    // the time.
    device->setRegisters(quint16(base), {0x0501, 0, 0, 0, 0, 0x0001, 0x1170, 0, 0,
                                         quint16(time >> 16), quint16(time)});
    w->ui->mbusRegister->setCurrentIndex(slot);
    // Filled beforehand so that the empty text expected for time 0 proves the field was written.
    w->ui->mbusTimestampEdit->setText("before");

    // The click returns only after all three reads, so the results are checked at once, without
    // waiting. The secondary address at offsets 1 to 4 is not among what Reload asks for.
    w->ui->mbusSetReload->click();
    QVERIFY(w->ui->mbusSetReload->isEnabled());
    QCOMPARE(message(), QString("OK!"));
    const auto log = device->requests();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.at(0).address, quint16(base));
    QCOMPARE(log.at(0).count, quint16(1));
    QCOMPARE(log.at(1).address, quint16(base + 5));
    QCOMPARE(log.at(1).count, quint16(2));
    QCOMPARE(log.at(2).address, quint16(base + 9));
    QCOMPARE(log.at(2).count, quint16(2));
    QCOMPARE(w->ui->mbusPrimaryAddressEdit_11->text(), QString("5"));
    QCOMPARE(w->ui->mbusDeviceMode_11->currentText(), QString("Secondary"));
    QCOMPARE(w->ui->mbusReadOutEdit->text(), QString("70000"));
    QTEST(w->ui->mbusTimestampEdit->text(), "timeText");
}

void TestMbus::primaryRead_data()
{
    QTest::addColumn<quint16>("reg");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("mode");
    // High byte address, low byte mode: 0x0A02 is address 10 with mode 2, for which the combo box
    // has no item, so its index becomes -1. A read shows 255 as it stands, although a write would
    // refuse it.
    QTest::newRow("5 secondary") << quint16(0x0501) << "5" << 1;
    QTest::newRow("10 primary") << quint16(0x0A00) << "10" << 0;
    QTest::newRow("mode 2 has no item") << quint16(0x0A02) << "10" << -1;
    QTest::newRow("255") << quint16(0xFF00) << "255" << 0;
}

void TestMbus::primaryRead()
{
    QFETCH(quint16, reg);
    device->setRegister(2000, reg);
    // Unlike Reload, this button returns before the answer is in, so the test waits for the
    // request and then for the text. A successful read here leaves the status bar empty.
    w->ui->mbusPrimaryRead_12->click();
    QTRY_COMPARE(device->requests().size(), 1);
    QTRY_VERIFY(!w->ui->mbusPrimaryAddressEdit_11->text().isEmpty());
    QTEST(w->ui->mbusPrimaryAddressEdit_11->text(), "address");
    QTEST(w->ui->mbusDeviceMode_11->currentIndex(), "mode");
    QCOMPARE(message(), QString());
}

// address text and the mode register byte read before -> register 2000, or
// the box and nothing sent
void TestMbus::primaryWrite_data()
{
    // The register is address * 256 + mode: address 5 with mode 1 gives 0x0501, and 250 with mode
    // 0 gives 0xFA00. Surrounding blanks are accepted. In the refused rows the box text tells a
    // bad address from a mode that is unread or unknown.
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("modeByte");  // -1: never read
    QTest::addColumn<int>("written");   // -1: refused
    QTest::addColumn<QString>("box");

    const QString notRead = "Please Reload first: the Device Mode has not been read from the device.";
    const QString unknown = "The Device Mode read from the device is unknown; "
                            "the Primary Address cannot be written.";
    QTest::newRow("5 secondary") << "5" << 1 << 0x0501 << QString();
    QTest::newRow("0 primary") << "0" << 0 << 0x0000 << QString();
    QTest::newRow("250 primary") << "250" << 0 << 0xFA00 << QString();
    QTest::newRow("blanks around") << " 7 " << 1 << 0x0701 << QString();
    QTest::newRow("251") << "251" << 0 << -1 << kAddressRange;
    QTest::newRow("300 would write 44") << "300" << 0 << -1 << kAddressRange;
    QTest::newRow("-1") << "-1" << 0 << -1 << kAddressRange;
    QTest::newRow("abc would write 0") << "abc" << 0 << -1 << kAddressRange;
    QTest::newRow("blanks only") << "  " << 0 << -1 << kAddressRange;
    // Mode 2 leaves the combo box at index -1. Added to the address this would give 5 * 256 - 1 =
    // 0x04FF, address 4 with mode 0xFF, so the write has to be refused.
    QTest::newRow("mode 2 would write address-1, 0xFF") << "5" << 2 << -1 << unknown;
    QTest::newRow("form's mode over the device's") << "5" << -1 << -1 << notRead;
}

void TestMbus::primaryWrite()
{
    QFETCH(QString, address);
    QFETCH(int, modeByte);
    QFETCH(int, written);
    QFETCH(QString, box);
    if (modeByte >= 0) {
        // 0x63 is 99, an address that none of the rows uses. Seeing it in the field proves that
        // the read, and with it the mode, has arrived before the row's own address is typed over
        // it.
        device->setRegister(2000, quint16(0x6300 | modeByte));
        w->ui->mbusPrimaryRead_12->click();
        QTRY_COMPARE(w->ui->mbusPrimaryAddressEdit_11->text(), QString("99"));
        device->clearLog();
    }
    w->ui->mbusPrimaryAddressEdit_11->setText(address);

    w->ui->mbusPrimaryWrite_11->click();
    if (written < 0) {
        QTRY_COMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, box);
        // Gives a request sent in spite of the box time to reach the device; only then does an
        // empty log mean something.
        QTest::qWait(100);
        QCOMPARE(device->requests().size(), 0);
        return;
    }
    QTRY_COMPARE(message(), QString("OK!"));
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(writes().size(), 1);
    QCOMPARE(writes().first().address, quint16(2000));
    QCOMPARE(writes().first().values, Regs{quint16(written)});
}

// A mode read for one slot is not written to another.
void TestMbus::modeReadForOtherSlot()
{
    // Slot 0's mode is read and the selection then moves to slot 1. The write must be refused just
    // as if no mode had been read, with nothing sent.
    device->setRegister(2000, 0x0501);
    w->ui->mbusPrimaryRead_12->click();
    QTRY_COMPARE(w->ui->mbusPrimaryAddressEdit_11->text(), QString("5"));
    w->ui->mbusRegister->setCurrentIndex(1);
    device->clearLog();

    w->ui->mbusPrimaryWrite_11->click();
    QTRY_COMPARE(boxes->count(), 1);
    QTest::qWait(100);
    QCOMPARE(device->requests().size(), 0);
}

// text typed -> registers written at 2001, which read back as the same text
void TestMbus::secondaryRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Regs>("written");   // empty: refused
    QTest::addColumn<QString>("shown");

    // Eight bytes fill the four registers 2001 to 2004, two to a register with the first in the
    // high half: "12 34" becomes 0x1234. A single digit counts as a byte, so "0 f" is 0x000F and
    // reads back as "00 0F". Any other number of bytes is refused.
    QTest::newRow("eight bytes") << "12 34 56 78 9A BC DE F0" << Regs{0x1234, 0x5678, 0x9ABC, 0xDEF0}
                                 << "12 34 56 78 9A BC DE F0";
    QTest::newRow("zeros and lower case") << "12 34 00 56 ab cd 0 f" << Regs{0x1234, 0x0056, 0xABCD, 0x000F}
                                          << "12 34 00 56 AB CD 00 0F";
    QTest::newRow("three bytes would mix addresses") << "12 34 56" << Regs{} << QString();
    QTest::newRow("six bytes") << "12 34 56 78 9A BC" << Regs{} << QString();
    QTest::newRow("nine bytes would run into 2005") << "12 34 56 78 9A BC DE F0 11" << Regs{} << QString();
    QTest::newRow("ten bytes") << "12 34 56 78 9A BC DE F0 11 22" << Regs{} << QString();
    QTest::newRow("not hex") << "12 34 56 78 9A BC DE G0" << Regs{} << QString();
    QTest::newRow("empty") << "" << Regs{} << QString();
}

void TestMbus::secondaryRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(Regs, written);
    QFETCH(QString, shown);
    // 1 to 4 stand for the old address, and 77 in 2005 is a sentinel: that register belongs to the
    // read-out interval and must survive both a refused and an accepted write.
    device->setRegisters(2001, {1, 2, 3, 4, 77});
    w->ui->mbusSecondaryEdit->setText(text);

    w->ui->mbusSecondaryWrite->click();
    if (written.isEmpty()) {
        QTRY_COMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QTest::qWait(100);
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(device->registerValues(2001, 5), (Regs{1, 2, 3, 4, 77}));
        return;
    }
    QTRY_COMPARE(message(), QString("OK!"));
    QCOMPARE(writes().size(), 1);
    QCOMPARE(writes().first().address, quint16(2001));
    QCOMPARE(writes().first().values, written);
    QCOMPARE(device->registerValue(2005), quint16(77));

    // Field and status message are emptied first, so the text and the "OK!" checked next can only
    // come from the read.
    w->ui->mbusSecondaryEdit->clear();
    w->ui->statusBar->clearMessage();
    w->ui->mbusSecondaryRead->click();
    QTRY_COMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().count, quint16(4));
    QCOMPARE(w->ui->mbusSecondaryEdit->text(), shown);
}

void TestMbus::readoutWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Regs>("written");   // empty: refused

    // The interval is an unsigned 32-bit number, high word first: 70000 is 1 * 65536 + 4464. The
    // largest value that fits is accepted, and one more, 4294967296, is refused.
    QTest::newRow("60") << "60" << Regs{0, 60};
    QTest::newRow("70000") << "70000" << Regs{1, 4464};
    QTest::newRow("largest") << "4294967295" << Regs{0xFFFF, 0xFFFF};
    QTest::newRow("-1") << "-1" << Regs{};
    QTest::newRow("2^32") << "4294967296" << Regs{};
    QTest::newRow("not a number") << "1 minute" << Regs{};
    QTest::newRow("blanks only") << " " << Regs{};
}

void TestMbus::readoutWrite()
{
    QFETCH(QString, text);
    QFETCH(Regs, written);
    w->ui->mbusReadOutEdit->setText(text);
    w->ui->mbusReadoutWrite->click();
    if (written.isEmpty()) {
        QTRY_COMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QTest::qWait(100);
        QCOMPARE(device->requests().size(), 0);
        return;
    }
    QTRY_COMPARE(message(), QString("OK!"));
    QCOMPARE(writes().size(), 1);
    QCOMPARE(writes().first().address, quint16(2005));
    QCOMPARE(writes().first().values, written);
}

// Apply writes the fields that hold text, then the PC's clock; a field that
// would be refused stops it before anything is sent.
void TestMbus::apply_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QList<int>>("addresses");   // empty: refused

    // A field is skipped only when it is completely empty. A single blank counts as text, is
    // checked as an address and stops the whole Apply. The time stamp at 2009 has no condition of
    // its own, so it is written even with both fields empty.
    QTest::newRow("all three") << "5" << "60" << QList<int>{2000, 2005, 2009};
    QTest::newRow("blank address is text") << " " << "" << QList<int>{};
    QTest::newRow("both empty: time stamp only") << "" << "" << QList<int>{2009};
    QTest::newRow("readout only") << "" << "60" << QList<int>{2005, 2009};
    QTest::newRow("bad readout stops all") << "5" << "x" << QList<int>{};
    QTest::newRow("bad address stops all") << "300" << "60" << QList<int>{};
}

void TestMbus::apply()
{
    QFETCH(QString, address);
    QFETCH(QString, readout);
    QFETCH(QList<int>, addresses);
    // Without this read the address would be refused, because the mode is not known. The registers
    // are zero after init, so the field shows 0 and the mode is 0, which gives 0x0500 for address
    // 5.
    w->ui->mbusPrimaryRead_12->click();   // the mode goes back as the device holds it
    QTRY_COMPARE(w->ui->mbusPrimaryAddressEdit_11->text(), QString("0"));
    device->clearLog();
    w->ui->mbusPrimaryAddressEdit_11->setText(address);
    w->ui->mbusReadOutEdit->setText(readout);
    w->ui->mbusTimestampEdit->clear();

    // The click returns after the last write, so the clock value sent has to lie between these two
    // readings.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    w->ui->pushButton_3->click();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY(w->ui->pushButton_3->isEnabled());

    if (addresses.isEmpty()) {
        QTRY_COMPARE(boxes->count(), 1);
        QCOMPARE(device->requests().size(), 0);
        // A refused Apply does not touch the time field either.
        QVERIFY(w->ui->mbusTimestampEdit->text().isEmpty());
        return;
    }
    QCOMPARE(message(), QString("OK!"));
    const auto list = writes();
    QCOMPARE(list.size(), addresses.size());
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(int(list.at(i).address), addresses.at(i));
        if (list.at(i).address == 2000)
            QCOMPARE(list.at(i).values, Regs{0x0500});
        if (list.at(i).address == 2005)
            QCOMPARE(list.at(i).values, (Regs{0, 60}));
    }
    const Regs t = list.last().values;
    QCOMPARE(t.size(), 2);
    // The cast widens the high word before the shift, so times past 2038 do not overflow an int.
    // Words 0x5F5E and 0x1000 give 1600000000.
    const qint64 written = qint64(t[0]) << 16 | t[1];
    QVERIFY(written >= before && written <= after);
    QCOMPARE(w->ui->mbusTimestampEdit->text(), QDateTime::fromSecsSinceEpoch(written).toString("yyyy-MM-dd hh:mm:ss ddd"));
}

void TestMbus::reloadKeepsFirstFailure()
{
    // Two of the three reads fail: the interval with exception 2, the time stamp with a reply one
    // register long instead of two. The message must name the first, while the count of 3 shows
    // that Reload carries on after a failure. Fields whose read failed keep their text.
    device->answerException(2005, 2006, 0x02);
    device->answerShort(2009, 2010, 1);
    w->ui->mbusReadOutEdit->setText("keep");
    w->ui->mbusTimestampEdit->setText("keep");

    w->ui->mbusSetReload->click();
    QVERIFY2(message().startsWith("Readout Interval: Read response error:"), qPrintable(message()));
    QVERIFY(message().contains("Mobus exception: 0x2"));
    QCOMPARE(w->ui->mbusReadOutEdit->text(), QString("keep"));
    QCOMPARE(w->ui->mbusTimestampEdit->text(), QString("keep"));
    QCOMPARE(device->requests().size(), 3);
}

// --- MBus-Scan --------------------------------------------------------------

void TestMbus::requestFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("frame");   // empty: refused

    // The length is passed explicitly because a frame may contain zero bytes; without it the array
    // for address 0 would end after three bytes. The address is the last byte, so 250 appears as
    // 0xFA.
    QTest::newRow("5") << "5" << QByteArray("\x5A\x12\x01\x05", 4);
    QTest::newRow("0") << "0" << QByteArray("\x5A\x12\x01\x00", 4);
    QTest::newRow("250") << "250" << QByteArray("\x5A\x12\x01\xFA", 4);
    QTest::newRow("300 would ask meter 44") << "300" << QByteArray();
    QTest::newRow("-1 would broadcast") << "-1" << QByteArray();
    QTest::newRow("empty would ask meter 0") << "" << QByteArray();
    QTest::newRow("letters") << "x1" << QByteArray();
}

void TestMbus::requestFrame()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, frame);
    QVERIFY(linkOnRawLine());
    w->ui->mbusReqEdit->setText(text);

    // Watches whether the link is dropped. Sending a frame needs the port and therefore interrupts
    // the link, so a refused address must be caught before that, with no state change at all.
    QSignalSpy states(w->modbusDevice, &QModbusDevice::stateChanged);
    QVERIFY(states.isValid());
    w->ui->pushButton_6->click();
    QCOMPARE(boxes->count(), 1);
    if (frame.isEmpty()) {
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, kAddressRange);
        QTest::qWait(100);
        QCOMPARE(received, QByteArray());
        QCOMPARE(states.count(), 0);   // the link was never given up
        return;
    }
    QCOMPARE(boxes->last().title, QString("OK"));
    QCOMPARE(boxes->last().text, QString("Scan One Meter to Obtain Data. Done"));
    // The bytes come in through the event loop, hence the wait. By then the click has already
    // returned, with the link connected again and the window's own serial port closed.
    QTRY_COMPARE(received, frame);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(!w->serialPort->isOpen());
}

// The frame goes out on the link's port even when the connection bar names
// another one.
void TestMbus::scanFrameOnLinkPort()
{
    QVERIFY(linkOnRawLine());
    // The combo box gets the simulated device's port, while the link stands on the raw line. The
    // frame arriving in received shows that the link's port was used, and the connection parameter
    // shows that the link returned to the same port.
    w->ui->portComboBox->addItem(pty->pathB());
    w->ui->pushButton_11->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("OK"));
    QCOMPARE(boxes->last().text, QString("write cmd ok"));
    QTRY_COMPARE(received, QByteArray("\x5A\x11\x00\x00", 4));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->modbusDevice->connectionParameter(QModbusDevice::SerialPortNameParameter).toString(),
             line->pathB());
}

void TestMbus::linkDownStaysDown()
{
    // With the link down, the port comes from the connection bar. After the frame the link must
    // stay down, since there was none to restore.
    w->modbusDevice->disconnectDevice();
    w->ui->portComboBox->addItem(line->pathB());
    w->ui->mbusReqEdit->setText("5");
    w->ui->pushButton_6->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("OK"));
    QTRY_COMPARE(received, QByteArray("\x5A\x12\x01\x05", 4));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(!w->serialPort->isOpen());
}

// The port cannot be opened for the frame: "fail", and a link that was up
// comes back.
void TestMbus::unopenablePort_data()
{
    QTest::addColumn<bool>("linkUp");
    QTest::newRow("link up") << true;
    QTest::newRow("link down") << false;
}

void TestMbus::unopenablePort()
{
    QFETCH(bool, linkUp);
    const QString path = line->pathB();
    QMetaObject::Connection gone;
    QMetaObject::Connection back;
    if (linkUp) {
        QVERIFY(linkOnRawLine());
        // The port goes away once the link has let go of it and is back
        // before the link reconnects.
        gone = connect(w->modbusDevice, &QModbusDevice::stateChanged, this, [path](QModbusDevice::State s) {
            if (s == QModbusDevice::UnconnectedState)
                QFile::rename(path, path + ".away");
        });
        back = connect(w->serialPort, &QSerialPort::errorOccurred, this, [path](QSerialPort::SerialPortError e) {
            // The signal is also emitted with NoError when the port clears its error state, so
            // only a real error, here the failed open, brings the file back.
            if (e != QSerialPort::NoError)
                QFile::rename(path + ".away", path);
        });
    } else {
        w->modbusDevice->disconnectDevice();
        // No link exists to supply a port name, so naming a port that does not exist is enough to
        // make the open fail.
        w->ui->portComboBox->addItem(path + ".missing");
    }

    w->ui->pushButton_11->click();
    // The hooks must go before cleanup closes the window, as a link that drops then would rename
    // the port away again. In the link-down row both are default-constructed, and disconnecting
    // those does nothing.
    disconnect(gone);
    disconnect(back);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("fail"));
    QVERIFY2(boxes->last().text.startsWith("write fail\nThe serial port "), qPrintable(boxes->last().text));
    QCOMPARE(w->modbusDevice->state(), linkUp ? QModbusDevice::ConnectedState : QModbusDevice::UnconnectedState);
    QVERIFY(!w->serialPort->isOpen());
    QTest::qWait(100);
    QCOMPARE(received, QByteArray());
}

void TestMbus::reopenFailureReported()
{
    QVERIFY(linkOnRawLine());
    const QString path = line->pathB();
    // aboutToClose fires once the frame is out and the port is being given up, so the send
    // succeeds and the reopening fails. The box therefore still says OK, and the lost link is
    // reported in the status bar. cleanup renames the port back.
    auto hook = connect(w->serialPort, &QSerialPort::aboutToClose, this,
                        [path] { QFile::rename(path, path + ".away"); });

    w->ui->pushButton_11->click();
    disconnect(hook);
    QCOMPARE(boxes->last().title, QString("OK"));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY2(message().startsWith("The Modbus link could not be reopened: "), qPrintable(message()));
}

// Connect pressed while the frame holds the port: refused, no login
// behind the command, and the link that was up comes back.
void TestMbus::connectWhileFrameHoldsPort()
{
    QVERIFY(linkOnRawLine());
    // Set up before the click, because the press it makes has to fall within the time the frame
    // holds the port, and the click returns only when that is over.
    ConnectProbe probe(w);
    w->ui->pushButton_11->click();

    QVERIFY(probe.pressed);
    QVERIFY(!probe.loginShown);
    QCOMPARE(probe.statusAfterPress,
             QString("The serial port is busy with a transfer; try again when it ends."));
    QCOMPARE(boxes->last().text, QString("write cmd ok"));
    QTRY_COMPARE(received, QByteArray("\x5A\x11\x00\x00", 4));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(!w->serialPort->isOpen());
}

void TestMbus::check_data()
{
    QTest::addColumn<quint16>("reg");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ret");
    // The high byte is the command type and the low byte the result, both in upper-case hex
    // without leading zeros: 0x0A05 shows "A" and "5".
    QTest::newRow("0x1200") << quint16(0x1200) << "12" << "0";
    QTest::newRow("0x11FF") << quint16(0x11FF) << "11" << "FF";
    QTest::newRow("0x0A05") << quint16(0x0A05) << "A" << "5";
}

void TestMbus::check()
{
    QFETCH(quint16, reg);
    device->setRegister(800, reg);
    // Check neither clears a standing message nor replaces it with "OK!".
    w->ui->statusBar->showMessage("standing");
    w->ui->pushButton_7->click();
    // Waiting for the field works because the window is new in each row and the field starts
    // empty.
    QTRY_VERIFY(!w->ui->mbusCmdRet->text().isEmpty());
    QCOMPARE(device->lastRequest().address, quint16(800));
    QCOMPARE(device->lastRequest().count, quint16(1));
    QTEST(w->ui->mbusCmdType->text(), "type");
    QTEST(w->ui->mbusCmdRet->text(), "ret");
    QCOMPARE(message(), QString("standing"));

    // A failed check leaves both fields as they are.
    device->answerException(800, 800, 0x04);
    w->ui->pushButton_7->click();
    QTRY_VERIFY(message().contains("Mobus exception: 0x4"));
    QTEST(w->ui->mbusCmdType->text(), "type");
    QTEST(w->ui->mbusCmdRet->text(), "ret");
}

// --- MBus-Data --------------------------------------------------------------

void TestMbus::headerFields_data()
{
    QTest::addColumn<Regs>("h");
    QTest::addColumn<QStringList>("fields");

    // The manufacturer packs three letters of 5 bits each, with A as 1: 0x0443 is 1, 2, 3, which
    // gives ABC, and 0x6B5A is 26 three times, ZZZ. In 0x1A07 the high byte is the version, shown
    // in hex, and the low byte the medium.
    QTest::newRow("secondary, water")
        << header(0x0501, 1234567, 0x0443, 0x1A07)
        << QStringList{"5", "Seconodary", "1234567", "ABC", "1A", "Water"};
    // Medium names are cut to 15 characters, trailing blank included. The serial number is
    // unsigned, so all bits set reads 4294967295 and not -1.
    QTest::newRow("primary, heat cost cut")
        << header(0x0500, 0xFFFFFFFF, 0x0421, 0x0508)
        << QStringList{"5", "Primary", "4294967295", "AAA", "5", "Heat Cost Alloc"};
    QTest::newRow("cooling load cut")
        << header(0xFA00, 0, 0x6B5A, 0x000A)
        << QStringList{"250", "Primary", "0", "ZZZ", "0", "Cooling load me"};
    QTest::newRow("unnamed medium cut")
        << header(0x0102, 1, 0x0443, 0x011B)
        << QStringList{"1", "Seconodary", "1", "ABC", "1", "Unknown medium "};
}

void TestMbus::headerFields()
{
    QFETCH(Regs, h);
    QFETCH(QStringList, fields);
    setMeterOne(h, record(0x13, 1, 0));

    w->ui->mbusPrimaryRead->click();
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(w->mbusDataModel->rowCount(), 1);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(cell(0, c), fields.at(c));
}

void TestMbus::valueFields_data()
{
    QTest::addColumn<Regs>("rec");
    QTest::addColumn<QStringList>("fields");   // Value, Unit, Description, TimeStamp

    // The low byte of the marker selects quantity and scale. 0x13 is volume in thousandths, so
    // 12345 shows 12.345; 0x06 is energy in thousands of Wh, so 1234 shows 1234000. Values are
    // printed with up to ten significant digits.
    QTest::newRow("volume 0x13")
        << record(0x13, 12345, 1600000000)
        << QStringList{"12.345", "m^3", "Volume", "2020-09-13 12:26:40 Sun"};
    QTest::newRow("marker high byte ignored, no time")
        << record(0x4213, 12345, 0) << QStringList{"12.345", "m^3", "Volume", ""};
    QTest::newRow("energy 0x06 kWh")
        << record(0x06, 1234, 1) << QStringList{"1234000", "Wh", "Energy", "1970-01-01 00:00:01 Thu"};
    // Raw value and time are both unsigned: a signed reading would show -1 m^3 and a moment just
    // before 1970.
    QTest::newRow("all bits set stays unsigned")
        << record(0x16, ~quint64(0), 0xFFFFFFFF)
        << QStringList{"1.844674407e+19", "m^3", "Volume", "2106-02-07 06:28:15 Sun"};
    QTest::newRow("plain text VIF unknown")
        << record(0x7C, 99, 0) << QStringList{"0", "Unknown", "Unknown", ""};
    QTest::newRow("0xFF unknown")
        << record(0xFF, 99, 0) << QStringList{"0", "Unknown", "Unknown", ""};
}

void TestMbus::valueFields()
{
    QFETCH(Regs, rec);
    QFETCH(QStringList, fields);
    setMeterOne(header(0x0100, 1, 0x0443, 0x0107), rec);

    w->ui->mbusPrimaryRead->click();
    QCOMPARE(w->mbusDataModel->rowCount(), 1);
    // Columns 0 to 5 come from the header, 6 to 9 from the record. Together they are the ten items
    // that mbusItems holds for each row.
    for (int c = 0; c < 4; ++c)
        QCOMPARE(cell(0, 6 + c), fields.at(c));
    QCOMPARE(w->mbusItems.size(), 10);
}

void TestMbus::fullMeter()
{
    Regs values;
    // Marker 0x13 divides by 1000, so record i shows i + 1 and each row can be recognised by its
    // value.
    for (int i = 0; i < 20; ++i)
        values += record(0x13, quint64(i + 1) * 1000, 0);
    device->setRegisters(3000, header(0x0700, 42, 0x0443, 0x0107) + values);

    w->ui->mbusPrimaryRead->click();
    QVERIFY(w->ui->mbusPrimaryRead->isEnabled());
    QCOMPARE(message(), QString("OK!"));
    const auto log = device->requests();
    QCOMPARE(log.size(), 5);
    // One header read of 20 registers, then the 200 value registers in four reads of 50, each
    // holding 5 whole records. No record is split between two replies.
    const int starts[] = {3000, 3020, 3070, 3120, 3170};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(int(log.at(i).address), starts[i]);
        QCOMPARE(int(log.at(i).count), i == 0 ? 20 : 50);
    }
    QCOMPARE(w->mbusDataModel->rowCount(), 20);
    QCOMPARE(w->mbusItems.size(), 200);
    for (int r = 0; r < 20; ++r) {
        QCOMPARE(cell(r, 0), QString("7"));
        QCOMPARE(cell(r, 2), QString("42"));
        QCOMPARE(cell(r, 6), QString::number(r + 1));
    }
}

// Meters 1 and 3; meter 3's header read fails, so its rows carry no header
// rather than meter 1's.
void TestMbus::eachMeterKeepsItsHeader()
{
    setMeterOne(header(0x0100, 11, 0x0443, 0x0107), record(0x13, 1000, 0));
    // Meter 3's header is at 3440, so its values start at 3460. Only the header range is set to
    // fail, and all ten requests must still go out.
    device->setRegisters(3460, record(0x13, 3000, 0) + emptyRecords(4));
    device->answerException(3440, 3459, 0x02);
    w->ui->mbusPrimaryEdit->setText("1,3");

    w->ui->mbusPrimaryRead->click();
    const auto log = device->requests();
    QCOMPARE(log.size(), 10);
    const int starts[] = {3000, 3020, 3070, 3120, 3170, 3440, 3460, 3510, 3560, 3610};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(int(log.at(i).address), starts[i]);
    QVERIFY2(message().startsWith("Meter 3 header: Read response error:"), qPrintable(message()));

    QCOMPARE(w->mbusDataModel->rowCount(), 2);
    QCOMPARE(cell(0, 0), QString("1"));
    QCOMPARE(cell(0, 2), QString("11"));
    QCOMPARE(cell(0, 6), QString("1"));
    for (int c = 0; c < 6; ++c)
        QCOMPARE(cell(1, c), QString());
    QCOMPARE(cell(1, 6), QString("3"));
}

void TestMbus::shortValueReplyAddsNoRows()
{
    setMeterOne(header(0x0100, 1, 0x0443, 0x0107), record(0x13, 1000, 0));
    // The 10 registers answered hold the one real record complete, yet no row may appear: a short
    // reply is dropped as a whole.
    device->answerShort(3020, 3069, 10);

    w->ui->mbusPrimaryRead->click();
    QCOMPARE(w->mbusDataModel->rowCount(), 0);
    QVERIFY(w->mbusItems.isEmpty());
    QVERIFY2(message().startsWith("Meter 1 values 1-5: Read response error: the device answered 10 of 50"),
             qPrintable(message()));
}

void TestMbus::meterListRefused_data()
{
    QTest::addColumn<QString>("list");
    // Meter n starts at 3000 + (n - 1) * 220, which gives 2780 for 0. Meter 5 would cover 3880 to
    // 4099. For 65536 the address, cut to 16 bits, would again be 2780. One bad or empty item
    // refuses the entire list.
    QTest::newRow("0 would read 2780") << "0";
    QTest::newRow("5 runs into 4000") << "5";
    QTest::newRow("large would wrap") << "65536";
    QTest::newRow("text") << "one";
    QTest::newRow("empty") << "";
    QTest::newRow("empty item") << "1,,2";
    QTest::newRow("trailing comma") << "1,";
}

void TestMbus::meterListRefused()
{
    QFETCH(QString, list);
    w->ui->mbusPrimaryEdit->setText(list);
    w->ui->mbusPrimaryRead->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, kMeterRange);
    QTest::qWait(100);
    QCOMPARE(device->requests().size(), 0);
    QVERIFY(w->ui->mbusPrimaryRead->isEnabled());
}

// Clear while the read runs: the rows so far go, later rows still start
// with their meter's header; a later Read appends to the emptied table.
void TestMbus::clearDuringRead()
{
    Regs values;
    for (int i = 0; i < 20; ++i)
        values += record(0x13, quint64(i + 1) * 1000, 0);
    device->setRegisters(3000, header(0x0900, 9, 0x0443, 0x0107) + values);
    int clearedWith = -1;
    // Runs inside the Read click, while that click waits for its replies. The request for 3070 is
    // the second value block, so the first five rows are already in the table. The check on
    // clearedWith limits the hook to one clearing.
    auto hook = connect(device, &SimDevice::requestReceived, this, [&](const SimDevice::Request &r) {
        if (r.address == 3070 && clearedWith < 0) {
            clearedWith = w->mbusDataModel->rowCount();
            w->ui->clearViewBtn->click();
        }
    });

    w->ui->mbusPrimaryRead->click();
    // The lambda refers to the local clearedWith, so it must not outlive this function. The later
    // Read also has to run without being cleared.
    disconnect(hook);
    QCOMPARE(clearedWith, 5);
    QCOMPARE(w->mbusDataModel->rowCount(), 15);
    QCOMPARE(w->mbusItems.size(), 150);
    QCOMPARE(w->mbusDataModel->columnCount(), 10);
    QCOMPARE(w->mbusDataModel->horizontalHeaderItem(9)->text(), QString("TimeStamp  "));
    // Records 1 to 5 went with the clearing, so row 0 shows 6 and row 14 shows 20. Column headings
    // must outlast the clearing as well, trailing blanks included.
    for (int r = 0; r < 15; ++r) {
        QCOMPARE(cell(r, 0), QString("9"));
        QCOMPARE(cell(r, 6), QString::number(r + 6));
    }

    // After clearing an idle table, a complete Read must give 20 rows again, with none left over
    // from before.
    w->ui->clearViewBtn->click();
    QCOMPARE(w->mbusDataModel->rowCount(), 0);
    QVERIFY(w->mbusItems.isEmpty());
    w->ui->mbusPrimaryRead->click();
    QCOMPARE(w->mbusDataModel->rowCount(), 20);
}

// Provides main() with a QApplication for the widgets; the .moc include below belongs to the
// Q_OBJECT class defined in this source file.
QTEST_MAIN(TestMbus)
#include "tst_mbus.moc"
