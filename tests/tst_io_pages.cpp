// I/O, RF, PID and Adjust pages end to end against the simulated device.
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;
// Register lists travel through addColumn<Regs> and QFETCH as a data column, which needs a type
// known to Qt's meta-type system. The macro has to stand at global scope, so it comes before the
// unnamed namespace.
Q_DECLARE_METATYPE(Regs)

namespace {
const quint8 kWriteSingle = 0x06;
const quint8 kWriteMultiple = 0x10;
const quint8 kReadHolding = 0x03;
// Compared character for character, or as a prefix, so this text must match the status bar
// exactly, spelling included. The code at its end is the 0x02 the tests hand to answerException().
const QString kException2 = "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";
}

// Each *_data() method fills a table and Qt Test runs its partner once per row, with init() and
// cleanup() around every row. The device is started once for the whole run, while each row gets a
// window of its own. A test prepares the device's registers or its failure, fills the widgets,
// clicks a button, and then checks up to three places: the request the device logged, the edits,
// and the status bar.
class TestIoPages : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void ioRead_data();
    void ioRead();
    void ioReadFails_data();
    void ioReadFails();
    void outputWrite_data();
    void outputWrite();
    void outputWriteReplyError_data();
    void outputWriteReplyError();
    void signalStrength_data();
    void signalStrength();
    void pidRead_data();
    void pidRead();
    void pidWrite_data();
    void pidWrite();
    void pidWriteWithoutControlItem();
    void adjustRows_data();
    void adjustRows();
    void adjustValues_data();
    void adjustValues();

private:
    // An emptied combo makes the first item added its current one, so the first entry of the list
    // is the channel under test: {"3", "1"} selects channel 3. An empty list leaves the combo with
    // no current item (index -1).
    void setChannels(QComboBox *combo, const QStringList &items)
    {
        combo->clear();
        combo->addItems(items);
    }
};

// Runs once, before the first test. The time scale is set before the device starts and before any
// init() opens a window.
void TestIoPages::initTestCase()
{
    Timing::setScale(0.05);
    startDevice();
}

void TestIoPages::cleanupTestCase()
{
    stopDevice();
}

// A window per row keeps texts, messages and the theme of one row out of the next. adjustRows()
// depends on it: it expects the Adjust page closed at its start and opens it with darkTheme().
void TestIoPages::init()
{
    openWindow();
}

void TestIoPages::cleanup()
{
    closeWindow();
}

// Read button with the row's channel list -> register and count asked for,
// and the reply shown in the row's edit(s). Reads show no "OK!".
void TestIoPages::ioRead_data()
{
    // The expected address is a base plus the channel: current input 1000 + 3 = 1003, voltage
    // input 1016 + 2 = 1018, current output 1064 + 4 = 1068, voltage output 1080 + 5 = 1085. A PWM
    // output takes two registers per channel, frequency then duty, so channel 7 is at 1096 + 2 * 7
    // = 1110 and channel 6 at 1108.
    QTest::addColumn<QString>("readButton");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("firstEdit");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("secondEdit");
    QTest::addColumn<QString>("second");

    const QStringList none;
    // Currents are held in uA and shown in mA without trailing zeros: 4000 gives "4", 12345 gives
    // "12.345".
    QTest::newRow("current input 4000 uA") << "currentInputPushButton" << "currentInputComboBox" << QStringList{"1", "3"}
        << 1001 << 1 << Regs{4000} << "currentInputLineEdit" << "4" << "" << "";
    // The channel comes from the item's text, not its position: "3" is the first item here and the
    // read still goes to 1003.
    QTest::newRow("current input 12345 uA, channel 3") << "currentInputPushButton" << "currentInputComboBox" << QStringList{"3", "1"}
        << 1003 << 1 << Regs{12345} << "currentInputLineEdit" << "12.345" << "" << "";
    QTest::newRow("current input 0") << "currentInputPushButton" << "currentInputComboBox" << QStringList{"1"}
        << 1001 << 1 << Regs{0} << "currentInputLineEdit" << "0" << "" << "";
    QTest::newRow("current output 65535 uA") << "currentOutputReadPushButton" << "currentOutputComboBox" << QStringList{"4"}
        << 1068 << 1 << Regs{65535} << "currentOutputLineEdit" << "65.535" << "" << "";
    // 65000 has the top bit set; taken as a signed number it would show as -536.
    QTest::newRow("voltage input unsigned") << "voltageInputPushButton" << "voltageInputComboBox" << QStringList{"2", "0"}
        << 1018 << 1 << Regs{65000} << "voltageInputLineEdit" << "65000" << "" << "";
    QTest::newRow("voltage output") << "rvPshBtn" << "voltageOutputcomboBox" << QStringList{"5"}
        << 1085 << 1 << Regs{9999} << "voltageOutputLineEdit" << "9999" << "" << "";
    // With no item in the combo the read still goes out, and to a fixed address; PWM input asks
    // for two registers, 1032 and 1033.
    QTest::newRow("PWM input, no channel list") << "PWMInputPushButton" << "PWMInputComboBox" << none
        << 1032 << 2 << Regs{50, 30} << "PWMInputlineEdit" << "50" << "PWMInputlineEdit2" << "30";
    QTest::newRow("thermocouple, no channel list") << "thermocoupleInputPushButton" << "thermocoupleComboBox" << none
        << 1048 << 1 << Regs{40000} << "thermocopuleLineEdit" << "40000" << "" << "";
    QTest::newRow("PWM output channel 7") << "PwmOutputReadPushButton" << "PWMOutputComboBox" << QStringList{"7", "6"}
        << 1110 << 2 << Regs{65535, 100} << "PWMOutputlineEdit" << "65535" << "PWMOutputLineEdit2" << "100";
    QTest::newRow("PWM output channel 6") << "PwmOutputReadPushButton" << "PWMOutputComboBox" << QStringList{"6", "7"}
        << 1108 << 2 << Regs{1000, 0} << "PWMOutputlineEdit" << "1000" << "PWMOutputLineEdit2" << "0";
}

void TestIoPages::ioRead()
{
    QFETCH(QString, readButton);
    QFETCH(QString, combo);
    QFETCH(QStringList, channels);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(Regs, regs);
    QFETCH(QString, firstEdit);
    QFETCH(QString, first);
    QFETCH(QString, secondEdit);
    QFETCH(QString, second);

    setChannels(w->findChild<QComboBox *>(combo), channels);
    device->setRegisters(quint16(address), regs);
    // Neither "old" nor "before" is an expected result, so the checks below pass only if the reply
    // replaced the edit's text and the read cleared the status bar.
    edit(firstEdit)->setText("old");
    w->ui->statusBar->showMessage("before");

    button(readButton)->click();
    QVERIFY(waitForRequests(1));
    QCOMPARE(device->lastRequest().functionCode, kReadHolding);
    QCOMPARE(int(device->lastRequest().address), address);
    QCOMPARE(int(device->lastRequest().count), count);
    // The device logs the request before the window has handled the reply, hence the retry. The
    // second edit is then compared at once, as both values come from the same reply.
    QTRY_COMPARE(edit(firstEdit)->text(), first);
    if (!secondEdit.isEmpty())
        QCOMPARE(edit(secondEdit)->text(), second);
    QCOMPARE(message(), QString());
}

// A failed read leaves the row's first edit empty and the error in view;
// the PWM duty edit is never cleared. A reply with fewer registers than
// asked fills nothing.
void TestIoPages::ioReadFails_data()
{
    QTest::addColumn<QString>("readButton");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("firstEdit");
    QTest::addColumn<QString>("secondEdit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("current input exception") << "currentInputPushButton" << 1000 << 1 << "exception"
        << "currentInputLineEdit" << "" << kException2;
    QTest::newRow("voltage output exception") << "rvPshBtn" << 1080 << 1 << "exception"
        << "voltageOutputLineEdit" << "" << kException2;
    QTest::newRow("PWM input exception") << "PWMInputPushButton" << 1032 << 2 << "exception"
        << "PWMInputlineEdit" << "PWMInputlineEdit2" << kException2;
    QTest::newRow("PWM input one register") << "PWMInputPushButton" << 1032 << 2 << "short"
        << "PWMInputlineEdit" << "PWMInputlineEdit2" << "Read response error: the device answered 1 of 2 registers.";
    QTest::newRow("PWM output one register") << "PwmOutputReadPushButton" << 1096 << 2 << "short"
        << "PWMOutputlineEdit" << "PWMOutputLineEdit2" << "Read response error: the device answered 1 of 2 registers.";
    // How the message goes on after a timeout is left open: ioReadFails() compares only the start
    // of the message with this column.
    QTest::newRow("thermocouple silent") << "thermocoupleInputPushButton" << 1048 << 1 << "silent"
        << "thermocopuleLineEdit" << "" << "Read response error: ";
}

void TestIoPages::ioReadFails()
{
    QFETCH(QString, readButton);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QString, failure);
    QFETCH(QString, firstEdit);
    QFETCH(QString, secondEdit);
    QFETCH(QString, expected);

    // The device's failure calls take an inclusive range, so two registers at 1032 give 1032 to
    // 1033.
    const quint16 first = quint16(address), last = quint16(address + count - 1);
    // 77 is a value that would be seen if it were used: the short reply still carries one
    // register, and showing it in the first edit would fail the test.
    device->setRegisters(first, Regs(count, 77));
    if (failure == "exception")
        device->answerException(first, last, 0x02);
    else if (failure == "short")
        device->answerShort(first, last, 1);
    else
        device->staySilent(first, last);
    edit(firstEdit)->setText("old");
    if (!secondEdit.isEmpty())
        edit(secondEdit)->setText("duty");

    button(readButton)->click();
    // Checked straight after the click, without waiting for the reply: the edit must be emptied
    // when the read is started, not when it fails.
    QCOMPARE(edit(firstEdit)->text(), QString());
    QVERIFY(waitForMessage());
    QVERIFY2(message().startsWith(expected), qPrintable(message()));
    // Gives a late fill of the edit time to show up before the edits are looked at again.
    QTest::qWait(100);
    QCOMPARE(edit(firstEdit)->text(), QString());
    if (!secondEdit.isEmpty())
        QCOMPARE(edit(secondEdit)->text(), QString("duty"));
}

// Output texts -> the register written, or the status-bar message with
// nothing sent. Current and voltage writes end on "OK!", the PWM write on
// an empty status bar.
void TestIoPages::outputWrite_data()
{
    // A row has either registers to expect or a refusal text. In refused rows the address 0 and
    // the empty list are fillers, since outputWrite() returns before it looks at them.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("duty");
    QTest::addColumn<int>("address");
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("refusal");

    const QString low = "Set Current Error: current output must bigger than 4mA";
    const QString high = "Set Current Error: current output must less than 20mA";
    QTest::newRow("current 4") << "current" << "4" << "" << 1068 << Regs{4000} << "";
    QTest::newRow("current 20") << "current" << "20" << "" << 1068 << Regs{20000} << "";
    // The text is mA and the register uA. A binary product such as 4.004 * 1000 can fall just
    // short of the whole number, and the result must still be 4004. Yet digits beyond the third
    // decimal are cut, not rounded: 12.3456 gives 12345, and 4.0039999999 gives 4003 rather than
    // 4004. A change to the conversion has to satisfy both.
    QTest::newRow("current 4.004 exact") << "current" << "4.004" << "" << 1068 << Regs{4004} << "";
    QTest::newRow("current 16.380 exact") << "current" << "16.380" << "" << 1068 << Regs{16380} << "";
    QTest::newRow("current 12.3456 cut") << "current" << "12.3456" << "" << 1068 << Regs{12345} << "";
    QTest::newRow("current 4.0039999999 cut") << "current" << "4.0039999999" << "" << 1068 << Regs{4003} << "";
    // The limits apply to the value as typed, before the cut: 20.0001 would be cut to a valid
    // 20000 and is refused all the same.
    QTest::newRow("current 3.999999999 below 4") << "current" << "3.999999999" << "" << 0 << Regs{} << low;
    QTest::newRow("current 3.9999") << "current" << "3.9999" << "" << 0 << Regs{} << low;
    QTest::newRow("current 20.0001") << "current" << "20.0001" << "" << 0 << Regs{} << high;
    // Empty text and "nan" get the lower-limit message; the current row has no message of its own
    // for text that is not a number.
    QTest::newRow("current empty") << "current" << "" << "" << 0 << Regs{} << low;
    QTest::newRow("current nan") << "current" << "nan" << "" << 0 << Regs{} << low;
    QTest::newRow("current inf") << "current" << "inf" << "" << 0 << Regs{} << high;

    const QString volts = "Set Voltage Error: voltage output must less than 10000mv";
    const QString notVolts = "Set Voltage Error: voltage output must be a number";
    QTest::newRow("voltage 10000") << "voltage" << "10000" << "" << 1085 << Regs{10000} << "";
    // Unlike the current, a voltage is cut to whole mV before its limits are checked: 10000.9
    // becomes 10000 and passes, -0.5 becomes 0, and 10001 is refused.
    QTest::newRow("voltage 10000.9") << "voltage" << "10000.9" << "" << 1085 << Regs{10000} << "";
    QTest::newRow("voltage -0.5") << "voltage" << "-0.5" << "" << 1085 << Regs{0} << "";
    QTest::newRow("voltage 10001") << "voltage" << "10001" << "" << 0 << Regs{} << volts;
    // Values below zero are refused with the same text as those above the limit.
    QTest::newRow("voltage -5") << "voltage" << "-5" << "" << 0 << Regs{} << volts;
    // The range has to be checked before the value is narrowed to a register: 70000 would wrap to
    // 70000 - 65536 = 4464, which looks valid.
    QTest::newRow("voltage 70000") << "voltage" << "70000" << "" << 0 << Regs{} << volts;
    QTest::newRow("voltage inf") << "voltage" << "inf" << "" << 0 << Regs{} << volts;
    QTest::newRow("voltage nan") << "voltage" << "nan" << "" << 0 << Regs{} << notVolts;
    QTest::newRow("voltage letters") << "voltage" << "5 V" << "" << 0 << Regs{} << notVolts;
    QTest::newRow("voltage empty") << "voltage" << "" << "" << 0 << Regs{} << notVolts;

    const QString tooFast = "Set Frequency Error: frequency output must less than 100000Hz";
    const QString noRegister = "Set Frequency Error: frequency output must not exceed 65535Hz";
    const QString notHz = "Set Frequency Error: frequency output must be a whole number of Hz";
    const QString dutyRange = "Set Occupu Error: occupy output must less than 100%";
    const QString notDuty = "Set Occupy Error: occupy output must be a whole number";
    QTest::newRow("pwm 1000 Hz 50 %") << "pwm" << "1000" << "50" << 1110 << Regs{1000, 50} << "";
    QTest::newRow("pwm 65535 Hz 100 %") << "pwm" << "65535" << "100" << 1110 << Regs{65535, 100} << "";
    QTest::newRow("pwm 0 Hz 0 %") << "pwm" << "0" << "0" << 1110 << Regs{0, 0} << "";
    // Two upper limits with a text each: 65536 to 100000 Hz does not fit a register, and above
    // 100000 Hz the other message takes over. 100000 itself still belongs to the first group.
    QTest::newRow("pwm 65536 Hz") << "pwm" << "65536" << "50" << 0 << Regs{} << noRegister;
    QTest::newRow("pwm 100000 Hz") << "pwm" << "100000" << "50" << 0 << Regs{} << noRegister;
    // Both fields are bad here, and the frequency's message must win because the frequency is
    // checked first.
    QTest::newRow("pwm 100001 Hz before the duty") << "pwm" << "100001" << "abc" << 0 << Regs{} << tooFast;
    QTest::newRow("pwm abc Hz") << "pwm" << "abc" << "50" << 0 << Regs{} << notHz;
    QTest::newRow("pwm -5 Hz") << "pwm" << "-5" << "50" << 0 << Regs{} << notHz;
    QTest::newRow("pwm empty Hz") << "pwm" << "" << "50" << 0 << Regs{} << notHz;
    // A duty that is no whole number and one out of range get different texts. -1 parses as a
    // whole number and so gets the range message, whereas a negative frequency is answered as not
    // being a whole number of Hz.
    QTest::newRow("pwm 12.5 %") << "pwm" << "1000" << "12.5" << 0 << Regs{} << notDuty;
    QTest::newRow("pwm 101 %") << "pwm" << "1000" << "101" << 0 << Regs{} << dutyRange;
    QTest::newRow("pwm 300 %") << "pwm" << "1000" << "300" << 0 << Regs{} << dutyRange;
    QTest::newRow("pwm -1 %") << "pwm" << "1000" << "-1" << 0 << Regs{} << dutyRange;
}

void TestIoPages::outputWrite()
{
    QFETCH(QString, row);
    QFETCH(QString, text);
    QFETCH(QString, duty);
    QFETCH(int, address);
    QFETCH(Regs, written);
    QFETCH(QString, refusal);

    // The first items give the addresses in the table: 1064 + 4 = 1068, 1080 + 5 = 1085 and 1096 +
    // 2 * 7 = 1110.
    setChannels(w->ui->currentOutputComboBox, {"4"});
    setChannels(w->ui->voltageOutputcomboBox, {"5"});
    setChannels(w->ui->PWMOutputComboBox, {"7", "6"});

    QPushButton *write = nullptr;
    if (row == "current") {
        w->ui->currentOutputLineEdit->setText(text);
        write = w->ui->currentOutputPushButton;
    } else if (row == "voltage") {
        w->ui->voltageOutputLineEdit->setText(text);
        write = w->ui->voltageOutputPushButton;
    } else {
        w->ui->PWMOutputlineEdit->setText(text);
        w->ui->PWMOutputLineEdit2->setText(duty);
        write = w->ui->PWMOutputPushButton;
    }
    w->ui->statusBar->showMessage("before");
    write->click();

    if (!refusal.isEmpty()) {
        // A refusal is shown within the click itself, so no wait is needed. The pause after it
        // gives a request sent by mistake time to reach the device's log, and the text must
        // outlast it.
        QCOMPARE(message(), refusal);
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(message(), refusal);
        return;
    }
    QVERIFY(waitForRequests(1));
    // One register goes out as function 0x06; the PWM pair goes out as a single 0x10 request, so
    // frequency and duty travel together.
    QCOMPARE(device->lastRequest().functionCode, written.size() == 1 ? kWriteSingle : kWriteMultiple);
    QCOMPARE(int(device->lastRequest().address), address);
    QCOMPARE(device->lastRequest().values, written);
    // The PWM row is compared without a retry: "before" must already be gone once the request is
    // logged. The other rows retry because "OK!" has to wait for the reply.
    if (row == "pwm")
        QCOMPARE(message(), QString());
    else
        QTRY_COMPARE(message(), QString("OK!"));
}

void TestIoPages::outputWriteReplyError_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("current") << "current";
    QTest::newRow("pwm") << "pwm";
}

void TestIoPages::outputWriteReplyError()
{
    QFETCH(QString, row);
    // The channel lists are not set in this test, so the range covers every output register a
    // write could reach, from 1064 (current output, channel 0) to 1096 + 2 * 7 + 1 = 1111 (duty of
    // PWM channel 7).
    device->answerException(1064, 1111, 0x04);
    w->ui->currentOutputLineEdit->setText("10");
    w->ui->PWMOutputlineEdit->setText("10");
    w->ui->PWMOutputLineEdit2->setText("10");
    (row == "pwm" ? w->ui->PWMOutputPushButton : w->ui->currentOutputPushButton)->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("Write response error: Modbus Exception Response. (Mobus exception: 0x4)"));
    // The error must stay in view: a success message that arrived after it would be caught here.
    QTest::qWait(100);
    QVERIFY(message() != "OK!");
}

// RSSI and SNR are signed and end on "OK!"; a failed read keeps the text.
void TestIoPages::signalStrength_data()
{
    QTest::addColumn<QString>("readButton");
    QTest::addColumn<QString>("lineEdit");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("status");

    // Registers are unsigned, so negative values are given as value + 65536: 65486 - 65536 = -50,
    // and 65524 - 65536 = -12.
    QTest::newRow("RSSI -50") << "RSSIRead" << "rssiLineEdit" << 160 << 65486 << false << "-50" << "OK!";
    QTest::newRow("SNR 7") << "SNNRRead" << "snnrLineEdit" << 161 << 7 << false << "7" << "OK!";
    QTest::newRow("SNR -12") << "SNNRRead" << "snnrLineEdit" << 161 << 65524 << false << "-12" << "OK!";
    // The register holds 1, but the read is answered with an exception, so "old" must remain in
    // the edit.
    QTest::newRow("RSSI exception") << "RSSIRead" << "rssiLineEdit" << 160 << 1 << true << "old" << kException2;
}

void TestIoPages::signalStrength()
{
    QFETCH(QString, readButton);
    QFETCH(QString, lineEdit);
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(bool, fails);
    QFETCH(QString, shown);
    QFETCH(QString, status);

    device->setRegister(quint16(address), quint16(value));
    if (fails)
        device->answerException(quint16(address), quint16(address), 0x02);
    edit(lineEdit)->setText("old");
    button(readButton)->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), status);
    QCOMPARE(int(device->lastRequest().address), address);
    QCOMPARE(int(device->lastRequest().count), 1);
    // Compared without a retry: the edit has to be filled by the time the message appears.
    QCOMPARE(edit(lineEdit)->text(), shown);
}

// Registers 150-156 -> the PID controls (maximum before minimum); no
// message after a good read; a failed or short read leaves the six edits
// empty and the combo as it was.
void TestIoPages::pidRead_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("control");
    // The order here differs from the registers, which run control, temperature, maximum, minimum,
    // Kp, Ti, Td from 150 on. So {1, 2500, 20, 4, 50, 30, 10} gives minimum 4, maximum 20 and Td
    // 10.
    QTest::addColumn<QStringList>("fields");   // temperature, min, max, Td, Kp, Ti
    QTest::addColumn<QString>("status");

    const QStringList empty{"", "", "", "", "", ""};
    QTest::newRow("on") << Regs{1, 2500, 20, 4, 50, 30, 10} << "" << 1
                        << QStringList{"2500", "4", "20", "10", "50", "30"} << "";
    // A control value without an item of its own deselects the combo (index -1), and the other six
    // fields are still filled. 65535 must show as it is, not as -1.
    QTest::newRow("control 2 has no item") << Regs{2, 0, 65535, 0, 1, 2, 3} << "" << -1
                                           << QStringList{"0", "0", "65535", "3", "1", "2"} << "";
    // The 0 expected for the control is the combo's index in a newly opened window, although the
    // register holds 1: a failed read must not move it.
    QTest::newRow("exception") << Regs{1, 2, 3, 4, 5, 6, 7} << "exception" << 0 << empty << kException2;
    QTest::newRow("three registers") << Regs{1, 2, 3, 4, 5, 6, 7} << "short" << 0 << empty
                                     << "Read response error: the device answered 3 of 7 registers.";
}

void TestIoPages::pidRead()
{
    QFETCH(Regs, regs);
    QFETCH(QString, failure);
    QFETCH(int, control);
    QFETCH(QStringList, fields);
    QFETCH(QString, status);

    device->setRegisters(150, regs);
    if (failure == "exception")
        device->answerException(150, 156, 0x02);
    else if (failure == "short")
        device->answerShort(150, 156, 3);
    // Must keep the order of the "fields" column, since the edits and the expected texts are
    // paired by index; pidWrite() has the same array.
    QLineEdit *edits[] = {w->ui->temperatureLineEdit, w->ui->pidMinLineEdit, w->ui->pidMaxLineEdit,
                          w->ui->pidTdLineEdit, w->ui->pidKpLineEdit, w->ui->pidTiLineEdit};
    for (QLineEdit *e : edits)
        e->setText("old");

    QVERIFY(w->ui->groupBox_6->isHidden());
    w->ui->pidButtonRead->click();
    QVERIFY(waitForRequests(1));
    QCOMPARE(int(device->lastRequest().address), 150);
    QCOMPARE(int(device->lastRequest().count), 7);
    QTRY_COMPARE(message(), status);
    QCOMPARE(w->ui->pidControlComboBox->currentIndex(), control);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(edits[i]->text(), fields.at(i));
}

// PID fields -> the block written at 150, or the "Error" box and nothing
// sent. Fields a failed read emptied are refused, not sent as 0.
void TestIoPages::pidWrite_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QStringList>("fields");   // temperature, min, max, Td, Kp, Ti
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("box");

    QTest::newRow("plain") << 1 << QStringList{"2500", "4", "20", "10", "50", "30"}
                           << Regs{1, 2500, 20, 4, 50, 30, 10} << "";
    // Both ends of the range are accepted, and so are blanks around a number (" 7 " is sent as 7).
    // The minimum of 65535 lies above the maximum of 0 and is still written: the two are not
    // compared with each other.
    QTest::newRow("bounds") << 0 << QStringList{"0", "65535", "0", "65535", " 7 ", "1"}
                            << Regs{0, 0, 0, 65535, 7, 1, 65535} << "";
    // Each refused row spoils a different field, so the box must name the field at fault and not
    // just report an error.
    QTest::newRow("70000") << 1 << QStringList{"70000", "4", "20", "10", "50", "30"} << Regs{}
                           << "Temperature Point should be a whole number between 0 and 65535!";
    QTest::newRow("-5") << 1 << QStringList{"1", "-5", "20", "10", "50", "30"} << Regs{}
                        << "PID Min should be a whole number between 0 and 65535!";
    QTest::newRow("1.5") << 1 << QStringList{"1", "4", "1.5", "10", "50", "30"} << Regs{}
                         << "PID Max should be a whole number between 0 and 65535!";
    QTest::newRow("empty") << 1 << QStringList{"1", "4", "20", "", "50", "30"} << Regs{}
                           << "PID Td should be a whole number between 0 and 65535!";
}

void TestIoPages::pidWrite()
{
    QFETCH(int, control);
    QFETCH(QStringList, fields);
    QFETCH(Regs, written);
    QFETCH(QString, box);

    w->ui->pidControlComboBox->setCurrentIndex(control);
    QLineEdit *edits[] = {w->ui->temperatureLineEdit, w->ui->pidMinLineEdit, w->ui->pidMaxLineEdit,
                          w->ui->pidTdLineEdit, w->ui->pidKpLineEdit, w->ui->pidTiLineEdit};
    for (int i = 0; i < 6; ++i)
        edits[i]->setText(fields.at(i));
    w->ui->statusBar->showMessage("before");

    // Set up before the click, so that a box opened by the click is caught.
    BoxCatcher boxes;
    w->ui->pidButtonWrite->click();
    if (!box.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, box);
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        return;
    }
    QVERIFY(waitForRequests(1));
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(int(device->lastRequest().address), 150);
    QCOMPARE(device->lastRequest().values, written);
    // A good PID write shows no "OK!", but it does clear the "before" set above.
    QCOMPARE(message(), QString());
    QCOMPARE(boxes.count(), 0);
}

// Register 150 read as 2 leaves the combo empty; the write sends the 2
// back rather than 65535. A write error is reported.
void TestIoPages::pidWriteWithoutControlItem()
{
    device->setRegisters(150, Regs{2, 2500, 20, 4, 50, 30, 10});
    w->ui->pidButtonRead->click();
    // A good PID read leaves no message to wait for, so the filled edit is the sign that the reply
    // has been handled.
    QTRY_COMPARE(w->ui->pidMaxLineEdit->text(), QString("20"));
    QCOMPARE(w->ui->pidControlComboBox->currentIndex(), -1);
    // Without this the read would still be in the log, and waitForRequests(1) below would be met
    // before the write arrived.
    device->clearLog();

    w->ui->pidButtonWrite->click();
    QVERIFY(waitForRequests(1));
    // The combo's index is -1 here, which as a register value would be 65535; the 2 from the last
    // read must be sent instead.
    QCOMPARE(device->lastRequest().values, (Regs{2, 2500, 20, 4, 50, 30, 10}));
    QCOMPARE(device->registerValue(150), quint16(2));

    device->answerException(150, 156, 0x04);
    w->ui->pidButtonWrite->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("Write response error: Modbus Exception Response. (Mobus exception: 0x4)"));
}

// Every Adjust row reads and writes its own register (the second
// references are 410 and 411), once the dark theme has opened the page.
void TestIoPages::adjustRows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("address");

    const struct { const char *row; int address; } rows[] = {
        {"vin", 400}, {"vin_2", 410}, {"vout", 401}, {"iin", 402}, {"iin_2", 411}, {"iout", 403},
        {"factor1", 404}, {"factor2", 405}, {"factor3", 406}, {"factor4", 407}, {"factor5", 408},
        {"factor6", 409},
    };
    for (const auto &r : rows)
        QTest::newRow(r.row) << r.row << r.address;
}

void TestIoPages::adjustRows()
{
    QFETCH(QString, row);
    QFETCH(int, address);

    // "vin_2" -> vinRead_2, vinLineEdit_2, vinWrite_2; "factor1" -> factor1Read ...
    const QString base = row.section('_', 0, 0);
    const QString suffix = row.contains('_') ? "_" + row.section('_', 1) : QString();
    QPushButton *read = button(base + "Read" + suffix);
    QPushButton *write = button(base + "Write" + suffix);
    QLineEdit *field = edit(base + "LineEdit" + suffix);
    QVERIFY(read && write && field);

    // Every register first holds its own number, so a read of the wrong one would show, say, 401,
    // and a write to a wrong one is found by the loop at the end. The row's own register gets
    // 0xFFFF, which as a signed number reads "-1".
    for (quint16 a = 400; a <= 411; ++a)
        device->setRegister(a, a);
    device->setRegister(quint16(address), 0xFFFF);

    QVERIFY(!read->isEnabled());   // the page is closed under the default theme
    w->darkTheme();
    QVERIFY(read->isEnabled());
    QVERIFY(w->ui->tabWidget->isTabEnabled(MainWindow::kAdjustPage));

    read->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(int(device->lastRequest().address), address);
    QCOMPARE(field->text(), QString("-1"));

    // 40000 is 0x9C40, above the signed maximum of 32767: the write takes it although reads are
    // shown signed.
    field->setText("40000");
    write->click();
    // Two requests, because the read above is still in the log; the write is the second.
    QVERIFY(waitForRequests(2));
    QCOMPARE(int(device->lastRequest().address), address);
    QCOMPARE(device->lastRequest().values, Regs{0x9C40});
    QTRY_COMPARE(message(), QString("OK!"));
    for (quint16 a = 400; a <= 411; ++a)
        QCOMPARE(device->registerValue(a), a == address ? quint16(0x9C40) : a);
}

// Adjust text -> register, or refused (nothing sent) when it is no whole
// number a register holds.
void TestIoPages::adjustValues_data()
{
    QTest::addColumn<QString>("text");
    // An int rather than a quint16, so that -1 can mark a refusal without clashing with a register
    // value from 0 to 65535.
    QTest::addColumn<int>("written");   // -1: refused

    // Accepted texts run from -32768 to 65535, the signed and unsigned ranges together, so "65535"
    // and "-1" give the same register. 65536 must be refused; narrowed to 16 bits it would be
    // written as 0.
    QTest::newRow("65535") << "65535" << 0xFFFF;
    QTest::newRow("-1") << "-1" << 0xFFFF;
    QTest::newRow("-32768") << "-32768" << 0x8000;
    QTest::newRow("12.5") << "12.5" << -1;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("65536") << "65536" << -1;
}

void TestIoPages::adjustValues()
{
    QFETCH(QString, text);
    QFETCH(int, written);

    w->darkTheme();
    // A known value in the register factor1 writes to, so that a refused text can be shown to have
    // left it alone.
    device->setRegister(404, 1234);
    w->ui->factor1LineEdit->setText(text);
    w->ui->factor1Write->click();
    if (written < 0) {
        QVERIFY(waitForMessage());
        QVERIFY2(message().startsWith("Write error: "), qPrintable(message()));
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(device->registerValue(404), quint16(1234));
        return;
    }
    QVERIFY(waitForRequests(1));
    QCOMPARE(device->lastRequest().values, Regs{quint16(written)});
    QTRY_COMPARE(message(), QString("OK!"));

    // What was written reads back as a signed number.
    w->ui->factor1LineEdit->clear();
    // The edit was emptied first, so its text can only come from this read. A typed "65535" comes
    // back as "-1" and -32768 as itself.
    w->ui->factor1Read->click();
    QTRY_COMPARE(w->ui->factor1LineEdit->text(), QString::number(qint16(written)));
}

// Supplies main() with the application object the widgets need. The .moc file is included at the
// end because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestIoPages)
#include "tst_io_pages.moc"
