// RTU polling schedule, mode, clock, time zone and time-out end to end
// against the simulated device, and the PC's standard time-zone bias.
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/rtu/timezonebias.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimeZone>
#include <QtTest>

#include <ctime>
#include <memory>

using Regs = QVector<quint16>;
// Lets register lists serve as table columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Regs)
using Hours = QList<int>;
Q_DECLARE_METATYPE(Hours)

namespace {
// Compared with the status bar character for character. checkThenMode puts "Schedule: ",
// "Countdown: " or "Mode: " in front of it, while intervalCheck expects it bare.
const QString kException2 = "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";

// Takes the window's client away for the lifetime of the object.
class NoClient
{
public:
    // The pointer is saved in the initialiser list, before the body sets the window's copy to
    // null. The object owns neither the window nor the client.
    explicit NoClient(MainWindow *w) : m_window(w), m_client(w->modbusDevice) { w->modbusDevice = nullptr; }
    // Puts the same client back, so the object must end before the window does; the tests keep it
    // in an inner block for that.
    ~NoClient() { m_window->modbusDevice = m_client; }

private:
    MainWindow *m_window;
    QModbusClient *m_client;
};

// Sets the process's time zone for the lifetime of the object.
class PinnedZone
{
public:
    // The old value is read before the body overwrites it.
    explicit PinnedZone(const QByteArray &zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library caches the zone, so changing the variable is followed by tzset() here and
        // again on restoring.
        tzset();
    }
    ~PinnedZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};
}

// Drives the real window against a simulated device. A test loads registers or a fault into the
// device, clicks a button, waits for traffic or a message, and then compares the device's request
// log with the widgets and the status bar.
class TestRtuTiming : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scheduleSet_data();
    void scheduleSet();
    void scheduleCheck_data();
    void scheduleCheck();
    void checkThenMode_data();
    void checkThenMode();
    void intervalAndCountdownSet_data();
    void intervalAndCountdownSet();
    void intervalCheck();
    void modeClicks_data();
    void modeClicks();
    void timeStampCheck_data();
    void timeStampCheck();
    void timeStampSet();
    void timeZoneCheck_data();
    void timeZoneCheck();
    void timeZoneSet_data();
    void timeZoneSet();
    void standardBias_data();
    void standardBias();
    void timeOutCheck_data();
    void timeOutCheck();
    void timeOutSet_data();
    void timeOutSet();
    void timeOutCheckNotSent();

private:
    QCheckBox *hourBox(int hour) const
    {
        // Midnight's box is numbered 24, not 0; hours 1 to 23 use their own number.
        return w->findChild<QCheckBox *>(QString("checkBox_%1").arg(hour == 0 ? 24 : hour));
    }

    // Hours come out in ascending order, so expected lists must be ascending too: {0, 15, 16}, not
    // {15, 16, 0}.
    Hours checkedHours() const
    {
        Hours hours;
        for (int h = 0; h < 24; ++h) {
            if (hourBox(h)->isChecked())
                hours << h;
        }
        return hours;
    }
};

void TestRtuTiming::initTestCase()
{
    // Set once for the whole run, before the device starts and before init() opens the first
    // window.
    Timing::setScale(0.05);
    startDevice();
}

void TestRtuTiming::cleanupTestCase()
{
    stopDevice();
}

void TestRtuTiming::init()
{
    // Nine zeros, not the two values 9 and 0: this clears 800 to 808, the range these tests use.
    // It runs before each data row, so no row sees registers left by an earlier one.
    device->setRegisters(800, Regs(9, 0));
    openWindow();
}

void TestRtuTiming::cleanup()
{
    closeWindow();
}

// Hour boxes -> registers 800 (hours 16-23) and 801 (hours 0-15).
void TestRtuTiming::scheduleSet_data()
{
    QTest::addColumn<Hours>("hours");
    QTest::addColumn<Regs>("written");

    // Hour 23 is bit 23 - 16 = 7 of register 800, giving 0x0080, and hour 0 is bit 0 of register
    // 801, giving 0x0001.
    QTest::newRow("00:00 and 23:00") << Hours{0, 23} << Regs{0x0080, 0x0001};
    QTest::newRow("none") << Hours{} << Regs{0, 0};
    // The two hours on either side of the register boundary: 15 is the top bit of 801 and 16 the
    // lowest bit of 800.
    QTest::newRow("15:00 and 16:00") << Hours{15, 16} << Regs{0x0001, 0x8000};
    Hours all;
    for (int h = 0; h < 24; ++h)
        all << h;
    QTest::newRow("every hour") << all << Regs{0x00FF, 0xFFFF};
}

void TestRtuTiming::scheduleSet()
{
    QFETCH(Hours, hours);
    QFETCH(Regs, written);

    // Boxes are only ticked, never cleared, so the expected values depend on a new window starting
    // with none ticked.
    for (int h : hours)
        hourBox(h)->setChecked(true);
    w->ui->sensorTimeSetPushButton->click();
    QVERIFY(waitForRequests(1));
    QCOMPARE(int(device->lastRequest().address), 800);
    QCOMPARE(device->lastRequest().values, written);
    // The request reaching the device does not mean that its reply has been handled, so the
    // message is polled for.
    QTRY_COMPARE(message(), QString("OK!"));
}

// Registers 800-801 -> checked boxes (earlier ticks cleared, the upper
// byte of 800 ignored), then the mode read; "OK!" at the end.
void TestRtuTiming::scheduleCheck_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<Hours>("hours");

    // The low byte 0x80 has bit 7 set, which is hour 16 + 7 = 23; the 0xFF above it must not tick
    // a box.
    QTest::newRow("0xFF80, 0") << Regs{0xFF80, 0} << Hours{23};
    // Bit 0 of 800 is hour 16, and 0x8001 in 801 gives hours 0 and 15.
    QTest::newRow("0x0001, 0x8001") << Regs{0x0001, 0x8001} << Hours{0, 15, 16};
    QTest::newRow("none") << Regs{0, 0} << Hours{};
}

void TestRtuTiming::scheduleCheck()
{
    QFETCH(Regs, regs);
    QFETCH(Hours, hours);

    device->setRegisters(800, regs);
    // init() left the mode at 0, so a checked schedule button at the end shows that this value was
    // read.
    device->setRegister(804, 1);
    // Hour 5 is in none of the expected lists, so a tick that survives the check fails the row.
    hourBox(5)->setChecked(true);
    w->ui->sensorTimeCheckPushButton->click();
    QCOMPARE(message(), QString("OK!"));   // the command waits for both replies
    QCOMPARE(checkedHours(), hours);
    const QList<SimDevice::Request> requests = device->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(int(requests.at(0).address), 800);
    QCOMPARE(int(requests.at(0).count), 2);
    QCOMPARE(int(requests.at(1).address), 804);
    QVERIFY(w->ui->sensorSTradioButton->isChecked());
    QVERIFY(!w->ui->sensorCTRadioButton->isChecked());
}

// The schedule and countdown checks read the mode afterwards; whichever
// read fails, its error is what the status bar ends on.
void TestRtuTiming::checkThenMode_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("modeShown");

    // modeShown is true where the first read fails, because the mode is still read and displayed.
    // The first error must then outlast that successful second read.
    QTest::newRow("schedule exception") << "schedule" << "first exception" << "Schedule: " + kException2 << true;
    QTest::newRow("schedule one register") << "schedule" << "first short"
        << "Schedule: Read response error: the device answered 1 of 2 registers." << true;
    QTest::newRow("schedule, mode exception") << "schedule" << "mode exception" << "Mode: " + kException2 << false;
    QTest::newRow("countdown exception") << "countdown" << "first exception" << "Countdown: " + kException2 << true;
    QTest::newRow("countdown, mode exception") << "countdown" << "mode exception" << "Mode: " + kException2 << false;
}

void TestRtuTiming::checkThenMode()
{
    QFETCH(QString, check);
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    QFETCH(bool, modeShown);

    const bool schedule = (check == "schedule");
    // Fills 800 to 804: all 24 hours ticked, interval 0, countdown 42 and mode 0, which means
    // countdown. These differ from the widget values set below, so it shows which reads took
    // effect.
    device->setRegisters(800, Regs{0x00FF, 0xFFFF, 0, 42, 0});
    // The fault covers just the addresses of the first read, so the mode read at 804 still gets a
    // normal answer.
    if (failure == "first exception")
        device->answerException(schedule ? 800 : 803, schedule ? 801 : 803, 0x02);
    else if (failure == "first short")
        device->answerShort(800, 801, 1);
    else
        device->answerException(804, 804, 0x02);
    // Stale values for the three displays. What is left of them afterwards tells cleared, replaced
    // and untouched apart.
    hourBox(3)->setChecked(true);
    w->ui->sensorCountDownLineEdit->setText("7");
    w->ui->sensorSTradioButton->setChecked(true);

    (schedule ? w->ui->sensorTimeCheckPushButton : w->ui->sensorCountdownCheckButton)->click();
    QCOMPARE(message(), expected);
    // Checked again after a pause, so that a late reply cannot replace the error unnoticed.
    QTest::qWait(100);
    QCOMPARE(message(), expected);
    // Two requests in all rows: a failed first read does not cancel the mode read, which comes
    // last.
    QCOMPARE(device->requests().size(), 2);
    QCOMPARE(int(device->lastRequest().address), 804);

    // The mode (0: countdown) shows only after a good mode read.
    QCOMPARE(w->ui->sensorCTRadioButton->isChecked(), modeShown);
    // The schedule button was checked beforehand and register 804 holds 0, so a good mode read
    // flips the choice and a failed one leaves it alone.
    QCOMPARE(w->ui->sensorSTradioButton->isChecked(), !modeShown);
    // Here the first read succeeded, so its data stays on show although the command ends with the
    // mode's error.
    if (failure == "mode exception") {
        if (schedule)
            QCOMPARE(checkedHours().size(), 24);
        else
            QCOMPARE(w->ui->sensorCountDownLineEdit->text(), QString("42"));
    } else {
        // The two checks differ on failure: the schedule's boxes end up cleared, while the
        // countdown field keeps its old text.
        if (schedule)
            QCOMPARE(checkedHours(), Hours{});   // emptied before the read
        else
            QCOMPARE(w->ui->sensorCountDownLineEdit->text(), QString("7"));
    }
}

// Interval and countdown texts -> register, or the "Error" box and nothing
// sent for what a register cannot hold.
void TestRtuTiming::intervalAndCountdownSet_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("written");   // -1: refused

    // Both fields take the same seven texts, as they share one range and differ in register and
    // wording.
    for (const char *field : {"interval", "countdown"}) {
        QTest::addRow("%s 60", field) << field << "60" << 60;
        QTest::addRow("%s 0", field) << field << "0" << 0;
        QTest::addRow("%s 65535", field) << field << "65535" << 65535;
        // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, and -1 would become 65535. Both
        // must be refused rather than wrapped.
        QTest::addRow("%s 70000", field) << field << "70000" << -1;
        QTest::addRow("%s -1", field) << field << "-1" << -1;
        QTest::addRow("%s empty", field) << field << "" << -1;
        QTest::addRow("%s 1.5", field) << field << "1.5" << -1;
    }
}

void TestRtuTiming::intervalAndCountdownSet()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, written);

    // Chooses field, button, register and wording throughout. The countdown's Set button is the
    // one whose name ends in _2.
    const bool interval = (field == "interval");
    (interval ? w->ui->sensorIntervalLineEdit : w->ui->sensorCountDownLineEdit)->setText(text);
    // Created before the click, so that a box opened by the click is caught.
    BoxCatcher boxes;
    (interval ? w->ui->sensorIntervalSetPushButton : w->ui->sensorIntervalSetPushButton_2)->click();
    if (written < 0) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, interval ? QString("Interval should be a whole number between 0 and 65535!")
                                             : QString("Countdown Time should be a whole number between 0 and 65535!"));
        // Nothing arriving can only be shown by waiting, so the request log is read after a pause.
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        return;
    }
    QVERIFY(waitForRequests(1));
    QCOMPARE(int(device->lastRequest().address), interval ? 802 : 803);
    QCOMPARE(device->lastRequest().values, Regs{quint16(written)});
    QTRY_COMPARE(message(), QString("OK!"));
}

// The interval check empties its field, shows no "OK!", and leaves the
// field empty after a failure.
void TestRtuTiming::intervalCheck()
{
    // 65000 is above 32767; read as a signed value it would show as -536.
    device->setRegister(802, 65000);
    w->ui->sensorIntervalLineEdit->setText("1");
    w->ui->sensorIntervalCheckPushButton->click();
    // Checked straight after the click, before the reply is processed. The next line then waits
    // for the value to arrive.
    QCOMPARE(w->ui->sensorIntervalLineEdit->text(), QString());
    QTRY_COMPARE(w->ui->sensorIntervalLineEdit->text(), QString("65000"));
    QVERIFY(waitForRequests(1));
    QCOMPARE(message(), QString());

    // The successful check left the status bar empty, so the message awaited below belongs to this
    // failure. The field holds 65000 at this point, and finding it empty afterwards shows that it
    // was cleared.
    device->answerException(802, 802, 0x02);
    w->ui->sensorIntervalCheckPushButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), kException2);
    QCOMPARE(w->ui->sensorIntervalLineEdit->text(), QString());
}

// Clicks on the two mode buttons ("S" schedule, "C" countdown) -> which
// button is checked and the values written to 804. Without a client the
// buttons still act as one choice.
void TestRtuTiming::modeClicks_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<bool>("client");
    QTest::addColumn<bool>("schedule");
    QTest::addColumn<Regs>("written");

    QTest::newRow("S") << "S" << true << true << Regs{1};
    QTest::newRow("C") << "C" << true << false << Regs{0};
    // Clicking the button that is already checked leaves it checked and writes the value again,
    // hence two entries.
    QTest::newRow("S S keeps schedule") << "SS" << true << true << Regs{1, 1};
    QTest::newRow("S C") << "SC" << true << false << Regs{1, 0};
    QTest::newRow("C C S") << "CCS" << true << true << Regs{0, 0, 1};
    // The choice ends on "C" as if connected, but the list of written values stays empty.
    QTest::newRow("no client S C C") << "SCC" << false << false << Regs{};
}

void TestRtuTiming::modeClicks()
{
    QFETCH(QString, clicks);
    QFETCH(bool, client);
    QFETCH(bool, schedule);
    QFETCH(Regs, written);

    {
        // Empty when the row has a client. The enclosing block ends the object's life, so the
        // client is back before the mode reads further down.
        std::unique_ptr<NoClient> noClient(client ? nullptr : new NoClient(w));
        int sent = 0;
        for (const QChar c : clicks) {
            QRadioButton *button = (c == 'S') ? w->ui->sensorSTradioButton : w->ui->sensorCTRadioButton;
            button->click();
            // The buttons are compared right after the click, before waiting for the request to
            // reach the device.
            QCOMPARE(w->ui->sensorSTradioButton->isChecked(), c == 'S');
            QCOMPARE(w->ui->sensorCTRadioButton->isChecked(), c == 'C');
            if (client)
                QVERIFY(waitForRequests(++sent));
        }
    }
    // Gives a surplus write time to arrive, so that it shows up in the comparison below.
    QTest::qWait(100);

    QCOMPARE(w->ui->sensorSTradioButton->isChecked(), schedule);
    QCOMPARE(w->ui->sensorCTRadioButton->isChecked(), !schedule);
    Regs values;
    for (const SimDevice::Request &r : device->requests()) {
        QCOMPARE(int(r.address), 804);
        values << r.values;
    }
    QCOMPARE(values, written);

    // A mode read checks exactly one button.
    for (const quint16 mode : {quint16(2), quint16(0)}) {
        // Mode 2 shows that a nonzero value other than 1 also selects the schedule; 0 selects the
        // countdown. The button used here reads the countdown and then the mode.
        device->setRegister(804, mode);
        w->ui->sensorSTradioButton->setChecked(true);
        w->ui->sensorCTRadioButton->setChecked(true);
        w->ui->sensorCountdownCheckButton->click();
        QCOMPARE(message(), QString("OK!"));
        QCOMPARE(w->ui->sensorSTradioButton->isChecked(), mode != 0);
        QCOMPARE(w->ui->sensorCTRadioButton->isChecked(), mode == 0);
    }
}

// Registers 805-806 -> local time (the tests run with TZ=UTC); a reply of
// one register decodes nothing.
void TestRtuTiming::timeStampCheck_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<bool>("oneRegister");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("status");

    QTest::newRow("epoch") << Regs{0, 0} << false << "1970-01-01 00:00:00 Thu" << "OK!";
    // The first register is the upper half: 0x6950 and 0x4F80 join to 0x69504F80. Swapped words
    // would give a different date.
    QTest::newRow("high word first") << Regs{0x6950, 0x4F80} << false
        << QDateTime::fromSecsSinceEpoch(0x69504F80, Qt::UTC).toString("yyyy-MM-dd hh:mm:ss ddd") << "OK!";
    // 0xFFFFFFFF is 4294967295 seconds, beyond a signed 32-bit count, so the value has to be
    // treated as unsigned.
    QTest::newRow("highest") << Regs{0xFFFF, 0xFFFF} << false << "2106-02-07 06:28:15 Sun" << "OK!";
    QTest::newRow("one register") << Regs{0x6950, 0x4F80} << true << "old"
        << "Read response error: the device answered 1 of 2 registers.";
}

void TestRtuTiming::timeStampCheck()
{
    QFETCH(Regs, regs);
    QFETCH(bool, oneRegister);
    QFETCH(QString, shown);
    QFETCH(QString, status);

    device->setRegisters(805, regs);
    if (oneRegister)
        device->answerShort(805, 806, 1);
    // A marker text: it must be replaced by a full reply and survive a short one.
    w->ui->sensorTSLineEdit->setText("old");
    w->ui->sensorTSChkButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), status);
    QCOMPARE(int(device->lastRequest().address), 805);
    QCOMPARE(int(device->lastRequest().count), 2);
    QCOMPARE(w->ui->sensorTSLineEdit->text(), shown);
}

// Set shows the PC's time and writes the same instant, high word first.
void TestRtuTiming::timeStampSet()
{
    // The clock is read on both sides of the click and the written second must lie between the
    // two, so the test also holds when a second ticks over meanwhile.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    w->ui->sensorTSSetBtn->click();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY(waitForRequests(1));
    QTRY_COMPARE(message(), QString("OK!"));
    QCOMPARE(int(device->lastRequest().address), 805);
    const Regs v = device->lastRequest().values;
    QCOMPARE(v.size(), 2);
    // Widened before the shift, because a high word of 0x8000 or more would overflow a 32-bit int.
    const qint64 written = (qint64(v[0]) << 16) | v[1];
    QVERIFY2(written >= before && written <= after, qPrintable(QString::number(written)));
    QCOMPARE(w->ui->sensorTSLineEdit->text(),
             QDateTime::fromSecsSinceEpoch(written, Qt::UTC).toString("yyyy-MM-dd hh:mm:ss ddd"));

    // Without a client the time is still shown.
    device->clearLog();
    // Log and field are emptied so that the checks below see the effect of the second click alone.
    w->ui->sensorTSLineEdit->clear();
    {
        NoClient noClient(w);
        w->ui->sensorTSSetBtn->click();
    }
    QVERIFY(!w->ui->sensorTSLineEdit->text().isEmpty());
    QTest::qWait(150);
    QCOMPARE(device->requests().size(), 0);
}

// Register 807 (signed minutes, UTC = local + bias) -> time-zone text.
void TestRtuTiming::timeZoneCheck_data()
{
    QTest::addColumn<int>("bias");
    QTest::addColumn<QString>("shown");

    // A negative bias is a zone ahead of UTC: -480 minutes is 8 hours, shown with a plus.
    QTest::newRow("-480") << -480 << "UTC+ 8 : 00";
    QTest::newRow("-330") << -330 << "UTC+ 5 : 30";
    // 305 minutes is 5 hours and 5 minutes. The minutes are not padded, so they read "5", while
    // zero minutes read "00".
    QTest::newRow("-305") << -305 << "UTC+ 5 : 5";
    QTest::newRow("0") << 0 << "UTC+ 0 : 00";
    QTest::newRow("300") << 300 << "UTC -5 : 00";
    QTest::newRow("570") << 570 << "UTC -9 : 30";
    // 30 / 60 is 0 hours, which carries no sign of its own, so the minus has to come from the
    // bias.
    QTest::newRow("30 keeps its sign") << 30 << "UTC -0 : 30";
    QTest::newRow("1") << 1 << "UTC -0 : 1";
}

void TestRtuTiming::timeZoneCheck()
{
    QFETCH(int, bias);
    QFETCH(QString, shown);

    // The register holds the two's complement, so -480 is stored as 65056 and must be read back as
    // signed.
    device->setRegister(807, quint16(bias));
    w->ui->sensorTZChkButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(int(device->lastRequest().address), 807);
    QCOMPARE(w->ui->sensorTZLineEdit->text(), shown);
}

// Set with the PC's zone pinned -> the standard bias shown and written.
void TestRtuTiming::timeZoneSet_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("shown");

    // 0xFEB6 is 65536 - 330, the 16-bit form of -330. In the Sydney row 0xFDA8 is 65536 - 600.
    QTest::newRow("Asia/Kolkata") << QByteArray("Asia/Kolkata") << 0xFEB6 << "UTC+ 5 : 30";
    QTest::newRow("America/New_York") << QByteArray("America/New_York") << 300 << "UTC -5 : 00";
    QTest::newRow("Australia/Sydney") << QByteArray("Australia/Sydney") << 0xFDA8 << "UTC+ 10 : 00";
    QTest::newRow("UTC") << QByteArray("UTC") << 0 << "UTC+ 0 : 00";
}

void TestRtuTiming::timeZoneSet()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, written);
    QFETCH(QString, shown);

    // Stays in force to the end of the function, so both clicks below see the same zone.
    PinnedZone pinned(zone);
    w->ui->sensorTZSetBtn->click();
    // The text is compared before waiting for the write, so it must be on show as soon as the
    // click returns.
    QCOMPARE(w->ui->sensorTZLineEdit->text(), shown);
    QVERIFY(waitForRequests(1));
    QCOMPARE(int(device->lastRequest().address), 807);
    QCOMPARE(device->lastRequest().values, Regs{quint16(written)});
    QTRY_COMPARE(message(), QString("OK!"));

    // A second Set, now with the write refused by the device: the exception code must appear in
    // the status bar.
    device->answerException(807, 807, 0x04);
    w->ui->sensorTZSetBtn->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("Write response error:Modbus Exception Response.(Modbus exception:0x4"));
}

// Standard time whatever the season, north and south.
void TestRtuTiming::standardBias_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("bias");

    QTest::newRow("New York in January") << QByteArray("America/New_York") << QDate(2026, 1, 15) << 300;
    // New York is on UTC-4 in July, which would give 240; the standard bias stays 300.
    QTest::newRow("New York in July") << QByteArray("America/New_York") << QDate(2026, 7, 15) << 300;
    // January is summer in Sydney, where the clock is at UTC+11. Standard time is UTC+10, hence
    // -600 and not -660.
    QTest::newRow("Sydney in January") << QByteArray("Australia/Sydney") << QDate(2026, 1, 15) << -600;
    QTest::newRow("Sydney in July") << QByteArray("Australia/Sydney") << QDate(2026, 7, 15) << -600;
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << QDate(2026, 7, 15) << -330;
    QTest::newRow("Berlin in July") << QByteArray("Europe/Berlin") << QDate(2026, 7, 15) << -60;
    // Some time-zone databases describe Irish winter time as UTC+1 with a negative daylight
    // saving, which would lead to -60. The expected bias is 0.
    QTest::newRow("Dublin in January") << QByteArray("Europe/Dublin") << QDate(2026, 1, 15) << 0;
}

void TestRtuTiming::standardBias()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(int, bias);

    QCOMPARE(standardTimeZoneBias(QTimeZone(zone), date), bias);
    // The same result is required when the zone comes from the system, which follows the pinned TZ
    // variable.
    PinnedZone pinned(zone);
    QCOMPARE(standardTimeZoneBias(QTimeZone::systemTimeZone(), date), bias);
}

// Register 808 (ms) -> whole seconds.
void TestRtuTiming::timeOutCheck_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("shown");

    // The division drops the remainder instead of rounding: 1500 ms shows 1 and 999 ms shows 0.
    QTest::newRow("1500") << 1500 << "1";
    QTest::newRow("999") << 999 << "0";
    QTest::newRow("65535") << 65535 << "65";
}

void TestRtuTiming::timeOutCheck()
{
    QFETCH(int, ms);
    QFETCH(QString, shown);

    device->setRegister(808, quint16(ms));
    w->ui->sensorTimeOutReadPushButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(int(device->lastRequest().address), 808);
    QCOMPARE(w->ui->sensorTimeOutLineEdit->text(), shown);
}

// Time-out text -> milliseconds written, or the status-bar message (which
// stays) and nothing sent.
void TestRtuTiming::timeOutSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("written");   // -1: refused
    QTest::addColumn<QString>("refusal");

    const QString low = "TimeOut time can't be less than or equal to 0!";
    const QString high = "TimeOut time can't be more than 65s!";
    QTest::newRow("1") << "1" << 1000 << "";
    // 65 seconds is 65000 ms and fits a 16-bit register; 66000 would not, so 65 is the largest
    // whole second accepted.
    QTest::newRow("65") << "65" << 65000 << "";
    QTest::newRow("66") << "66" << -1 << high;
    QTest::newRow("0") << "0" << -1 << low;
    QTest::newRow("-1") << "-1" << -1 << low;
    // Empty and non-numeric texts get the same refusal as zero, with no message of their own.
    QTest::newRow("empty") << "" << -1 << low;
    QTest::newRow("letters") << "ten" << -1 << low;
}

void TestRtuTiming::timeOutSet()
{
    QFETCH(QString, text);
    QFETCH(int, written);
    QFETCH(QString, refusal);

    w->ui->sensorTimeOutLineEdit->setText(text);
    w->ui->sensorTimeOutWritePushButton->click();
    if (written < 0) {
        // The refusal is there as soon as the click returns. The second look after the pause shows
        // that it stays.
        QCOMPARE(message(), refusal);
        QTest::qWait(150);
        QCOMPARE(message(), refusal);
        QCOMPARE(device->requests().size(), 0);
        return;
    }
    QVERIFY(waitForRequests(1));
    QCOMPARE(int(device->lastRequest().address), 808);
    QCOMPARE(device->lastRequest().values, Regs{quint16(written)});
    QTRY_COMPARE(message(), QString("OK!"));
}

// A time-out check that cannot be sent says "Read Error: ".
void TestRtuTiming::timeOutCheckNotSent()
{
    // The client object remains and only its connection is closed, unlike with NoClient, so this
    // covers a read that fails on sending.
    w->modbusDevice->disconnectDevice();
    // Disconnecting may finish later through the event loop, so the click waits for the final
    // state.
    QTRY_COMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    w->ui->sensorTimeOutReadPushButton->click();
    QVERIFY2(message().startsWith("Read Error: "), qPrintable(message()));
    // Some reason must follow the prefix; its wording is left open.
    QVERIFY(message().size() > QString("Read Error: ").size());
}

QTEST_MAIN(TestRtuTiming)
#include "tst_rtu_timing.moc"
