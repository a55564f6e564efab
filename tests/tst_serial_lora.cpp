/*
 * Drives the serial and LoRa controls of the main window against a simulated Modbus device and
 * checks both directions of their register blocks, 0-4 and 21-27. A read test fills the device,
 * clicks the page's button, waits for the status bar message and compares the controls. A write
 * test sets the controls, clicks, and expects either one block on the device or an error box with
 * nothing sent. The device lives for the whole run, while its registers are zeroed and the window
 * is opened anew around each data row. The tests reach into the window's widgets and its loraBand
 * directly, so what a row expects also depends on the controls' starting values.
 */
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;
// Lets the register list be a data column, since addColumn and QFETCH go through QMetaType. The
// macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Regs)

namespace {
// Modbus function code Write Multiple Registers. A block has to arrive as one such request, not
// register by register.
const quint8 kWriteMultiple = 0x10;
}

// QtTest pairs each test with the slot of the same name plus _data. The _data slot runs once,
// before init() is called for its rows, so it must not use the window; init() and cleanup() then
// run around every row.
class TestSerialLora : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void serialRead_data();
    void serialRead();
    void serialWrite_data();
    void serialWrite();
    void serialWriteHiddenAddress_data();
    void serialWriteHiddenAddress();
    void loraRead_data();
    void loraRead();
    void loraWrite_data();
    void loraWrite();
    void failedReads_data();
    void failedReads();
    void writeReplyStatus();
    void bandFromGating_data();
    void bandFromGating();
};

void TestSerialLora::initTestCase()
{
    Timing::setScale(0.05);
    startDevice();
}

void TestSerialLora::cleanupTestCase()
{
    stopDevice();
}

void TestSerialLora::init()
{
    // Thirty zeros cover both blocks, so no value of an earlier row can satisfy a comparison. The
    // parentheses matter: Regs{30, 0} would be a list of two registers.
    device->setRegisters(0, Regs(30, 0));
    openWindow();
}

void TestSerialLora::cleanup()
{
    closeWindow();
}

// registers 0-4 on the device -> what the page shows; the data and stop bit
// boxes start on "8" and "1".
void TestSerialLora::serialRead_data()
{
    // Registers 0 and 3 are combo box indexes, while 1 and 2 hold the number shown as the item's
    // text. That is why an unknown value has two outcomes below: an index without an item leaves
    // the box at -1, a number without an item leaves the box alone.
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<QString>("address");

    // Baud index 1, 8 data bits, 2 stop bits, parity index 2, address 17.
    QTest::newRow("plain") << Regs{1, 8, 2, 2, 17} << 1 << "8" << "2" << 2 << "17";
    QTest::newRow("19200 even") << Regs{4, 8, 1, 1, 250} << 4 << "8" << "1" << 1 << "250";
    // A register that cannot be shown must not stop the others: the address 3 still appears, and
    // the message is still "OK!".
    QTest::newRow("baud index unknown") << Regs{5, 8, 1, 0, 3} << -1 << "8" << "1" << 0 << "3";
    QTest::newRow("parity index unknown") << Regs{0, 8, 1, 3, 3} << 0 << "8" << "1" << -1 << "3";
    QTest::newRow("7 data bits, 3 stop bits keep items") << Regs{0, 7, 3, 0, 1} << 0 << "8" << "1" << 0 << "1";
}

void TestSerialLora::serialRead()
{
    QFETCH(Regs, regs);
    device->setRegisters(0, regs);
    // Puts the box on "1", which the row with 3 stop bits expects to find unchanged.
    w->ui->s_stopBitsCombo->setCurrentIndex(0);

    w->ui->serialBtnRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    // The whole block has to be fetched with a single request for five registers.
    QCOMPARE(device->lastRequest().address, quint16(0));
    QCOMPARE(device->lastRequest().count, quint16(5));

    // QTEST compares with the data column named in its second argument, so these names must match
    // those given to addColumn.
    QTEST(w->ui->s_baudCombo->currentIndex(), "baud");
    QTEST(w->ui->s_dataBitsCombo->currentText(), "dataBits");
    QTEST(w->ui->s_stopBitsCombo->currentText(), "stopBits");
    QTEST(w->ui->s_parityCombo->currentIndex(), "parity");
    QTEST(w->ui->portEdit_2->text(), "address");
}

// controls -> registers written from 0, or the box and nothing sent
void TestSerialLora::serialWrite_data()
{
    // baud, stop and parity are combo box indexes. An empty box text means that the write is
    // expected to go out.
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("parity");
    QTest::addColumn<QString>("address");
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("box");

    const QString range = "Device Modbus Address Should between 1 and 250!";
    QTest::newRow("lowest address") << 0 << 0 << 0 << "1" << Regs{0, 8, 1, 0, 1} << QString();
    // Stop index 1 is sent as 2, the number of stop bits, whereas baud 4 and parity 2 are sent as
    // the indexes themselves. The 8 comes from the data bits box, which this test leaves alone.
    QTest::newRow("highest address") << 4 << 1 << 2 << "250" << Regs{4, 8, 2, 2, 250} << QString();
    QTest::newRow("address 0") << 0 << 0 << 0 << "0" << Regs{} << range;
    QTest::newRow("address 251") << 0 << 0 << 0 << "251" << Regs{} << range;
    // 65537 is 65536 + 1, so cut to 16 bits it would pass as address 1. The range has to be
    // checked on the full number.
    QTest::newRow("address 65537 (wraps to 1)") << 0 << 0 << 0 << "65537" << Regs{} << range;
    QTest::newRow("letters") << 0 << 0 << 0 << "ab" << Regs{} << range;
    QTest::newRow("empty") << 0 << 0 << 0 << "" << Regs{} << range;
    // Index -1 is what a read with an unknown baud index leaves behind. Converted to a register it
    // would be 65535, so the write has to be refused.
    QTest::newRow("no baud item") << -1 << 0 << 0 << "1" << Regs{}
                                  << "Please select the RS-485 baud rate.";
    QTest::newRow("no parity item") << 0 << 0 << -1 << "1" << Regs{}
                                    << "Please select the RS-485 parity.";
}

void TestSerialLora::serialWrite()
{
    QFETCH(int, baud);
    QFETCH(int, stop);
    QFETCH(int, parity);
    QFETCH(QString, address);
    QFETCH(Regs, written);
    QFETCH(QString, box);

    w->ui->s_baudCombo->setCurrentIndex(baud);
    w->ui->s_stopBitsCombo->setCurrentIndex(stop);
    w->ui->s_parityCombo->setCurrentIndex(parity);
    w->ui->portEdit_2->setText(address);

    // Must exist before the click, so that a box opened by the click is caught.
    BoxCatcher boxes;
    w->ui->serialBtn->click();

    if (!box.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, box);
        expectNothingSent();
        // A refused write leaves the status bar empty as well.
        QCOMPARE(message(), QString());
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(boxes.count(), 0);
    // One request in all: while the address field is in use, the write does not ask the device for
    // register 4 first.
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(0));
    QCOMPARE(device->lastRequest().values, written);
}

// What the page can know of the device's address when Write is clicked: read on this connection,
// not read, read before the connection was reset, not read and refused when asked for, or read and
// then followed by a failed read.
enum KnownAddress { ReadBefore, NotRead, ReadOfEarlierDevice, AddressReadFails, ReadThenFailedRead };
Q_DECLARE_METATYPE(KnownAddress)

// With the address row hidden the block still goes out whole, register 4
// carrying the address the device has (17 when the page read it, 23 on the
// device now), never the form's text.
void TestSerialLora::serialWriteHiddenAddress_data()
{
    // An empty written list means that no write may reach the device at all.
    QTest::addColumn<KnownAddress>("known");
    QTest::addColumn<QList<quint16>>("reads");   // read requests the Write sends, by address
    QTest::addColumn<Regs>("written");

    // Baud index 2, 8 data bits, stop index 1 sent as 2, parity index 1, then the remembered 17,
    // although the device holds 23 by now. No read request is expected.
    QTest::newRow("after a read of this device") << ReadBefore << QList<quint16>{} << Regs{2, 8, 2, 1, 17};
    QTest::newRow("no read: asks the device") << NotRead << QList<quint16>{4} << Regs{2, 8, 2, 1, 23};
    QTest::newRow("read of the device before a disconnect")
        << ReadOfEarlierDevice << QList<quint16>{4} << Regs{2, 8, 2, 1, 23};
    // Without an address the write is dropped; it must not fall back on the "1" in the hidden
    // field.
    QTest::newRow("address read fails") << AddressReadFails << QList<quint16>{4} << Regs{};
    // A failed read of the block forgets the address the earlier one gave.
    QTest::newRow("read, then a failed read") << ReadThenFailedRead << QList<quint16>{4}
                                              << Regs{2, 8, 2, 1, 23};
}

void TestSerialLora::serialWriteHiddenAddress()
{
    QFETCH(KnownAddress, known);
    QFETCH(QList<quint16>, reads);
    QFETCH(Regs, written);

    // These three cases start from a successful read, which makes 17 the address the page has
    // seen.
    if (known == ReadBefore || known == ReadOfEarlierDevice || known == ReadThenFailedRead) {
        device->setRegisters(0, Regs{0, 8, 1, 0, 17});
        w->ui->serialBtnRead->click();
        QVERIFY(waitForMessage());
        QCOMPARE(w->ui->portEdit_2->text(), QString("17"));
    }
    if (known == ReadOfEarlierDevice)
        w->resetConnectionState();
    if (known == ReadThenFailedRead) {
        // Refuses the block with exception 2, so this second read fails after the first one
        // succeeded.
        device->answerException(0, 4, 0x02);
        // Removes the "OK!" of the first read, so that the message checked below belongs to the
        // failed one.
        w->ui->statusBar->clearMessage();
        w->ui->serialBtnRead->click();
        QVERIFY(waitForMessage());
        QVERIFY2(message().startsWith("Read response error: "), qPrintable(message()));
        // The Write must be able to read register 4 again, so the refusal has to go before it.
        device->clearRules();
    }
    // Only register 4 is refused, which makes the Write's own question for the address fail.
    if (known == AddressReadFails)
        device->answerException(4, 4, 0x02);
    // Changed after the reads, so that the three possible sources differ: 17 is remembered, 23 is
    // fresh from the device, 1 is the form's text.
    device->setRegister(4, 23);
    // From here the log holds only what the Write sends.
    device->clearLog();

    w->ui->s_baudCombo->setCurrentIndex(2);
    w->ui->s_stopBitsCombo->setCurrentIndex(1);
    w->ui->s_parityCombo->setCurrentIndex(1);
    w->ui->portEdit_2->setText("1");
    w->ui->portEdit_2->hide();
    w->ui->statusBar->clearMessage();

    BoxCatcher boxes;
    w->ui->serialBtn->click();
    QVERIFY(waitForMessage());
    // Gives a late request or box time to show up before they are counted.
    QTest::qWait(150);
    QCOMPARE(boxes.count(), 0);

    QList<quint16> readAt;
    QList<SimDevice::Request> writes;
    // Everything but a Read Holding Registers request (0x03) counts as a write, so an unexpected
    // function code makes the test fail too.
    for (const SimDevice::Request &r : device->requests()) {
        if (r.functionCode == 0x03)
            readAt << r.address;
        else
            writes << r;
    }
    QCOMPARE(readAt, reads);
    if (written.isEmpty()) {
        QVERIFY(writes.isEmpty());
        QVERIFY2(message().startsWith("Read response error: "), qPrintable(message()));
        return;
    }
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().functionCode, kWriteMultiple);
    QCOMPARE(writes.first().address, quint16(0));
    QCOMPARE(writes.first().values, written);
    QCOMPARE(message(), QString("OK!"));
}

// registers 21-27 -> what the page shows; power starts on "14"
void TestSerialLora::loraRead_data()
{
    // The last two registers of each row have no column, as no control is compared with them.
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("power");
    QTest::addColumn<int>("sf");
    QTest::addColumn<int>("bandwidth");
    QTest::addColumn<int>("codeRate");

    // The frequency is in tenths of a MHz, so 4335 shows as 433.5. Spreading factor and bandwidth
    // are indexes, 2 and 1. The coding rate counts from one, so register 3 selects index 2.
    QTest::newRow("433.5 MHz, not in the list") << Regs{4335, 17, 2, 1, 3, 0, 0x3434} << "433.5" << "17" << 2 << 1 << 2;
    QTest::newRow("whole MHz") << Regs{4330, 22, 7, 2, 4, 0, 0} << "433" << "22" << 7 << 2 << 3;
    QTest::newRow("925.5 MHz") << Regs{9255, 14, 0, 0, 1, 0, 0} << "925.5" << "14" << 0 << 0 << 0;
    // Power is matched by its text: 30 has no item, so "14" stays. The index registers in the rows
    // below end at -1 instead.
    QTest::newRow("unknown power keeps item") << Regs{8680, 30, 2, 0, 1, 0, 0} << "868" << "14" << 2 << 0 << 0;
    QTest::newRow("sf index above 7") << Regs{8680, 14, 8, 0, 1, 0, 0} << "868" << "14" << -1 << 0 << 0;
    // Coding rate 0 lies one below the first item and gives index -1.
    QTest::newRow("coding rate 0") << Regs{8680, 14, 2, 0, 0, 0, 0} << "868" << "14" << 2 << 0 << -1;
    QTest::newRow("bandwidth index 3") << Regs{8680, 14, 2, 3, 1, 0, 0} << "868" << "14" << 2 << -1 << 0;
}

void TestSerialLora::loraRead()
{
    QFETCH(Regs, regs);
    device->setRegisters(21, regs);
    // Starts on "14", the item that the unknown power must leave selected.
    w->ui->RFPowerComboBox->setCurrentIndex(0);

    w->ui->loraGetButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(21));
    QCOMPARE(device->lastRequest().count, quint16(7));

    QTEST(w->ui->FrequencyComboBox->currentText(), "frequency");
    QTEST(w->ui->RFPowerComboBox->currentText(), "power");
    QTEST(w->ui->SFComboBox->currentIndex(), "sf");
    QTEST(w->ui->BandwidthComboBox->currentIndex(), "bandwidth");
    QTEST(w->ui->CodeRateComboBox->currentIndex(), "codeRate");
}

// band, frequency text, power item, combo indexes -> registers from 21 or
// the "LoRa" box and nothing sent
void TestSerialLora::loraWrite_data()
{
    // The rows also fix the order of the checks: the overall range of 410 to 930 MHz first, then
    // the range of the band, then the power. Bands 0, 1 and 2 have the low, high and narrow range;
    // band 2 alone limits the power.
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("power");
    QTest::addColumn<int>("sf");
    QTest::addColumn<int>("codeRate");
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("box");

    const QString wide = "Please Set LoRa Frequency range: 410MHz ~ 930MHz.";
    const QString low = "Please Set LoRa Frequency range: 410MHz ~ 493MHz.";
    const QString high = "Please Set LoRa Frequency range: 850MHz ~ 930MHz.";
    const QString narrow = "Please Set LoRa Frequency range: 920MHz ~ 925MHz.";
    const QString powerBox = "Please Set LoRa Tx(RF) Power range: 14dBm ~ 17dBm.";

    // 433 MHz is sent as 4330, power 14 as it is, spreading factor index 2, bandwidth index 0, and
    // coding rate index 0 as 1.
    QTest::newRow("band 0 433") << 0 << "433" << "14" << 2 << 0 << Regs{4330, 14, 2, 0, 1, 0, 0x3434} << QString();
    QTest::newRow("band 0 410 bound") << 0 << "410" << "22" << 0 << 3 << Regs{4100, 22, 0, 0, 4, 0, 0x3434} << QString();
    QTest::newRow("band 0 493 bound") << 0 << "493" << "14" << 2 << 0 << Regs{4930, 14, 2, 0, 1, 0, 0x3434} << QString();
    // 433.15 MHz is 4331.5 tenths, and the fraction is dropped rather than rounded.
    QTest::newRow("433.15 truncates") << 0 << "433.15" << "14" << 2 << 0 << Regs{4331, 14, 2, 0, 1, 0, 0x3434} << QString();
    QTest::newRow("band 0 500") << 0 << "500" << "14" << 2 << 0 << Regs{} << low;
    // In tenths this would be cut to 4930, which is within the band. The limits therefore apply to
    // the number typed, not to the register value; 930.01 below tests the same at the upper end.
    QTest::newRow("band 0 493.05") << 0 << "493.05" << "14" << 2 << 0 << Regs{} << low;
    QTest::newRow("409.99") << 0 << "409.99" << "14" << 2 << 0 << Regs{} << wide;
    QTest::newRow("band 1 433") << 1 << "433" << "14" << 2 << 0 << Regs{} << high;
    QTest::newRow("band 1 930 bound") << 1 << "930" << "22" << 2 << 0 << Regs{9300, 22, 2, 0, 1, 0, 0x3434} << QString();
    QTest::newRow("band 1 930.01") << 1 << "930.01" << "14" << 2 << 0 << Regs{} << wide;
    QTest::newRow("band 2 power 18") << 2 << "920" << "18" << 2 << 0 << Regs{} << powerBox;
    QTest::newRow("band 2 power 17") << 2 << "920" << "17" << 2 << 0 << Regs{9200, 17, 2, 0, 1, 0, 0x3434} << QString();
    QTest::newRow("band 2 925 bound") << 2 << "925" << "14" << 2 << 0 << Regs{9250, 14, 2, 0, 1, 0, 0x3434} << QString();
    // Both the frequency and the power are out of range here, and only the frequency is reported.
    QTest::newRow("band 2 926 before power") << 2 << "926" << "18" << 2 << 0 << Regs{} << narrow;
    QTest::newRow("empty frequency") << 0 << "" << "14" << 2 << 0 << Regs{} << wide;
    QTest::newRow("not a number") << 0 << "433 MHz" << "14" << 2 << 0 << Regs{} << wide;
    // NaN compares false with every limit, so a check that only looks for "too low" or "too high"
    // would let it through.
    QTest::newRow("nan") << 0 << "nan" << "14" << 2 << 0 << Regs{} << wide;
    QTest::newRow("inf") << 1 << "inf" << "14" << 2 << 0 << Regs{} << wide;
    // A band other than 0, 1 and 2 leaves only the overall range, and power 22 is accepted.
    QTest::newRow("no band check") << 5 << "433" << "22" << 2 << 0 << Regs{4330, 22, 2, 0, 1, 0, 0x3434} << QString();
    QTest::newRow("no spreading factor") << 0 << "433" << "14" << -1 << 0 << Regs{} << "Please Set LoRa Spreading Factor.";
    QTest::newRow("no coding rate") << 0 << "433" << "14" << 2 << -1 << Regs{} << "Please Set LoRa Coding Rate.";
}

void TestSerialLora::loraWrite()
{
    QFETCH(int, band);
    QFETCH(QString, frequency);
    QFETCH(QString, power);
    QFETCH(int, sf);
    QFETCH(int, codeRate);
    QFETCH(Regs, written);
    QFETCH(QString, box);

    // Sets the band directly, without a model; bandFromGating() covers the way from the model to
    // the band.
    w->loraBand = band;
    w->ui->FrequencyComboBox->setCurrentText(frequency);
    w->ui->RFPowerComboBox->setCurrentText(power);
    // A combo box that is not editable ignores a text it has no item for. This stops the row if
    // the power asked for was not selected.
    QCOMPARE(w->ui->RFPowerComboBox->currentText(), power);
    w->ui->SFComboBox->setCurrentIndex(sf);
    // Fixed for all rows, hence the 0 in the fourth register of each expected block.
    w->ui->BandwidthComboBox->setCurrentIndex(0);
    w->ui->CodeRateComboBox->setCurrentIndex(codeRate);

    BoxCatcher boxes;
    w->ui->loraSetButton->click();

    if (!box.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("LoRa"));
        QCOMPARE(boxes.last().text, box);
        expectNothingSent();
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(21));
    QCOMPARE(device->lastRequest().values, written);
}

// A read that fails, or answers fewer registers than asked, leaves the
// controls as they were and never shows "OK!".
void TestSerialLora::failedReads_data()
{
    // Two pages times three failures: an exception reply, a reply with too few registers, and no
    // reply.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");

    for (const char *page : {"serial", "lora"}) {
        QTest::addRow("%s exception", page) << page << "exception"
            << "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";
        // The %1 is left in the text on purpose of the test, which fills in the page's register
        // count: "3 of 5" for serial, "3 of 7" for LoRa.
        QTest::addRow("%s short", page) << page << "short"
            << "Read response error: the device answered 3 of %1 registers.";
        // Only the prefix is compared when the device is silent; the text after it is left open.
        QTest::addRow("%s silent", page) << page << "silent" << "Read response error: ";
    }
}

void TestSerialLora::failedReads()
{
    QFETCH(QString, page);
    QFETCH(QString, failure);
    QFETCH(QString, expected);

    const bool serial = (page == "serial");
    const quint16 start = serial ? 0 : 21;
    const int count = serial ? 5 : 7;
    // The values differ from what the controls show, so a read applied by mistake is noticed: baud
    // 3 against 0, address 9 against 1, 868 MHz against 433, spreading factor 5 against 2.
    device->setRegisters(start, serial ? Regs{3, 8, 2, 1, 9} : Regs{8680, 20, 5, 2, 4, 0, 0});
    if (failure == "exception")
        device->answerException(start, start + count - 1, 0x02);
    else if (failure == "short")
        device->answerShort(start, start + count - 1, 3);
    else
        device->staySilent(start, start + count - 1);

    w->ui->portEdit_2->setText("1");
    w->ui->FrequencyComboBox->setCurrentText("433");
    (serial ? w->ui->serialBtnRead : w->ui->loraGetButton)->click();
    QVERIFY(waitForMessage());

    QVERIFY2(message().startsWith(expected.arg(count)), qPrintable(message()));
    // Leaves time for an "OK!" that would wrongly follow the error.
    QTest::qWait(100);
    QVERIFY(message() != "OK!");
    // Baud index 0 and spreading factor index 2 are the window's starting values; the two texts
    // were set above. All four are checked whichever page was read.
    QCOMPARE(w->ui->s_baudCombo->currentIndex(), 0);
    QCOMPARE(w->ui->portEdit_2->text(), QString("1"));
    QCOMPARE(w->ui->FrequencyComboBox->currentText(), QString("433"));
    QCOMPARE(w->ui->SFComboBox->currentIndex(), 2);
}

void TestSerialLora::writeReplyStatus()
{
    device->answerException(21, 27, 0x04);
    // 868 MHz is valid only in the upper band, so this gets the write past the range check and on
    // to the device, which refuses it with exception 4.
    w->loraBand = 1;
    w->ui->FrequencyComboBox->setCurrentText("868");
    w->ui->loraSetButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("Write response error: Modbus Exception Response. (Mobus exception: 0x4)"));
    QTest::qWait(100);
    QVERIFY(message() != "OK!");
}

// The band and the frequency list come from the model gating; a model
// without a band code leaves only the overall range check.
void TestSerialLora::bandFromGating_data()
{
    // Power 18 is used in every row, because band 2 alone refuses it; that makes the power box a
    // sign of band 2.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("frequency");   // typed over the first item; empty keeps it
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("box");

    // The frequency is checked before the power, so reaching the power box also shows that the
    // first item of the list lies within 920 to 925 MHz.
    QTest::newRow("TH first item, power 18") << "KP320-TH" << "" << Regs{} << "Please Set LoRa Tx(RF) Power range: 14dBm ~ 17dBm.";
    QTest::newRow("400 first item") << "KD455-400" << "" << Regs{4330, 18, 2, 0, 1, 0, 0x3434} << QString();
    QTest::newRow("900 rejects 433") << "KD455-900" << "433" << Regs{} << "Please Set LoRa Frequency range: 850MHz ~ 930MHz.";
    // 433 MHz would be refused in band 1, so this write only goes out if the gating has dropped
    // the band set before it.
    QTest::newRow("no band code after a 900") << "KD455" << "433" << Regs{4330, 18, 2, 0, 1, 0, 0x3434} << QString();
}

void TestSerialLora::bandFromGating()
{
    QFETCH(QString, model);
    QFETCH(QString, frequency);
    QFETCH(Regs, written);
    QFETCH(QString, box);

    // Stands for an earlier model of the 900 kind, so that a band left over from it would show.
    w->loraBand = 1;
    w->ui->portEdit_3->setText(model);
    w->configurePagesForModel();
    if (!frequency.isEmpty())
        w->ui->FrequencyComboBox->setCurrentText(frequency);
    // Chosen after the gating has run, so that the gating cannot change it before the write.
    w->ui->RFPowerComboBox->setCurrentText("18");

    BoxCatcher boxes;
    w->ui->loraSetButton->click();
    if (!box.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, box);
        expectNothingSent();
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().values, written);
}

QTEST_MAIN(TestSerialLora)
#include "tst_serial_lora.moc"
