/*
 * Runs the register reads and writes of the main window against a simulated Modbus device and
 * checks the requests sent, the field contents and the status bar messages. The device is shared
 * by the whole run, while each test gets a new window, so init clears the device's rules and log
 * first. A typical test sets registers or a misbehaviour on the device, sends a request, waits for
 * the message and only then compares the field and the device's log. Cases that need a particular
 * reply build a QModbusReply by hand. The last test covers boxes queued to run after a handler.
 */
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"
#include "app/registers/registers.h"
#include "app/registers/timing.h"
#include "tests/support/devicetest.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QModbusClient>
#include <QModbusReply>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using Regs = QVector<quint16>;
Q_DECLARE_METATYPE(Regs)

namespace {

// A main window with two reply slots that feed the shared reply bodies.
class ProbeWindow : public MainWindow
{
public:
    // The field that both probe slots fill. Tests put a known text in it first, to see whether a
    // reply changed it.
    QLineEdit edit;
    // The slot takes no argument, so the shared body has to find the finished reply by itself.
    // Called directly, as readErrorKeepsControl does, there is no reply and nothing may change.
    void textProbeReadReady() { textReadReady(&edit); }
    void numberProbeReadReady() { numberReadReady(&edit); }
};

// The cast turns a member of the derived class into a slot of MainWindow. It may only be called on
// an object that really is a ProbeWindow, which is why init creates no other window.
const MainWindow::ReplySlot kTextSlot =
    static_cast<MainWindow::ReplySlot>(&ProbeWindow::textProbeReadReady);
const MainWindow::ReplySlot kNumberSlot =
    static_cast<MainWindow::ReplySlot>(&ProbeWindow::numberProbeReadReady);

// The status bar's messages as the operator sees them change: each text
// (empty: the bar went blank) with the real time it showed at.
class MessageWatch : public QObject
{
public:
    // The clock starts before the connection is made, so the first recorded change already has a
    // valid time. It measures real time, which Timing's scale does not touch.
    explicit MessageWatch(QStatusBar *bar)
    {
        m_clock.start();
        // Having this as the context ends the connection with the watch, so the lambda cannot run
        // on a destroyed object when the bar outlives it.
        connect(bar, &QStatusBar::messageChanged, this,
                [this](const QString &text) { changes.append({m_clock.elapsed(), text}); });
    }

    // How long text showed until the bar went blank; -1 when it never went.
    qint64 shownFor(const QString &text) const
    {
        // Starts at the last change but one, since the time shown is the distance to the change
        // after it. With {100, "E"} and {5100, ""} the result is 5000. Fewer than two changes skip
        // the loop, and searching from the end finds the latest showing of a text that came twice.
        for (int i = changes.size() - 2; i >= 0; --i) {
            if (changes.at(i).second == text)
                return changes.at(i + 1).second.isEmpty()
                           ? changes.at(i + 1).first - changes.at(i).first
                           : -1;
        }
        // Reached when the text was never recorded or is still the latest change. A text replaced
        // by another one, not by a blank bar, gives -1 above.
        return -1;
    }

    QList<QPair<qint64, QString>> changes;

private:
    QElapsedTimer m_clock;
};

} // namespace

class TestRegisters : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void textRead_data();
    void textRead();
    void textWrite_data();
    void textWrite();
    void textWriteRefused_data();
    void textWriteRefused();
    void numberRead_data();
    void numberRead();
    void numberWrite_data();
    void numberWrite();
    void activationMode_data();
    void activationMode();
    void replyStatus_data();
    void replyStatus();
    void notSent_data();
    void notSent();
    void messageLifetime_data();
    void messageLifetime();
    void errorTexts_data();
    void errorTexts();
    void readErrorKeepsControl();
    void emptyResult_data();
    void emptyResult();
    void noClient();
    void deviceId_data();
    void deviceId();
    void delayWaits();
    void boxAfterHandler_data();
    void boxAfterHandler();

private:
    QStatusBar *bar() const { return w->ui->statusBar; }
    // One request of op at registers 500 and 501: a read ("read") or a
    // write of the probe's text "12" or of two values, each through its
    // own command ("text", "number", "unit", "sendunit").
    void sendAt500(const QString &op);
    // The window init makes is always a probe window.
    ProbeWindow *probe() const { return static_cast<ProbeWindow *>(w); }
};

void TestRegisters::initTestCase()
{
    // Shortens the waits that go through Timing to a twentieth, so delay(4000) takes 200 ms. It is
    // set before the device starts and before the first window exists.
    Timing::setScale(0.05);
    startDevice();
}

void TestRegisters::cleanupTestCase()
{
    stopDevice();
}

void TestRegisters::init()
{
    // Rules and requests left by the test before would otherwise change the answers and the
    // request counts of this one. The units go back to 1 because deviceId changes them.
    device->clearRules();
    device->clearLog();
    device->setUnits({1});
    w = new ProbeWindow;
    // Many tests use the client without a check of their own, so a window without one has to fail
    // here.
    QVERIFY(w->modbusDevice);
    connectWindow();
}

void TestRegisters::cleanup()
{
    // Lets late answers of the finished test drain away.
    closeWindow();
}

void TestRegisters::sendAt500(const QString &op)
{
    // "12" is valid both as text and as a number, so the same field serves writeText and
    // writeNumber without being refused.
    probe()->edit.setText("12");
    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, 500, Regs{1, 2});
    // The last branch takes whatever is not named above it, so a misspelt operation in a table
    // would be sent through sendWriteUnit without notice.
    if (op == "read")
        w->readRegisters(500, 2, kTextSlot);
    else if (op == "text")
        w->writeText(&probe()->edit, 500, 2);
    else if (op == "number")
        w->writeNumber(&probe()->edit, 500);
    else if (op == "unit")
        w->writeUnit(unit);
    else
        w->sendWriteUnit(unit);
}

// registers on the device, count read, registers the device answers with
// (-1: all), text shown
void TestRegisters::textRead_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("text");

    // The bytes are read high then low: 41 42 43 00. The zero ends the text at "ABC", and the 0x44
    // in the third register is not shown.
    QTest::newRow("ends at zero low byte") << Regs{0x4142, 0x4300, 0x4400} << 3 << -1 << "ABC";
    QTest::newRow("zero first high byte") << Regs{0x0041, 0x4243} << 2 << -1 << "";
    QTest::newRow("whole field, no zero") << Regs{0x4142, 0x4344} << 2 << -1 << "ABCD";
    // A zero in the high byte ends the text too, so the 0x43 after it is dropped although it is in
    // the same register.
    QTest::newRow("zero high byte later") << Regs{0x4142, 0x0043} << 2 << -1 << "AB";
    QTest::newRow("latin-1 bytes") << Regs{0x61E9, 0xFF00} << 2 << -1 << QString::fromUtf8("aéÿ");
    // A cut text is not shown as the device's: the field keeps its text.
    QTest::newRow("short answer") << Regs{0x4142, 0x4344, 0x4546} << 3 << 1 << "old";
}

void TestRegisters::textRead()
{
    QFETCH(Regs, regs);
    QFETCH(int, count);
    QFETCH(int, answered);
    QFETCH(QString, text);

    device->setRegisters(4000, regs);
    // The rule spans just the field read. In the short row it covers 4000 to 4002 and hands back
    // one register, which gives "1 of 3" in the message.
    if (answered >= 0)
        device->answerShort(4000, 4000 + count - 1, quint16(answered));
    // The earlier text tells a field that was set to empty from one that was never touched.
    probe()->edit.setText("old");
    w->readRegisters(4000, quint16(count), kTextSlot);

    QVERIFY(waitForMessage());
    if (answered >= 0) {
        QCOMPARE(bar()->currentMessage(),
                 QString("Read response error: the device answered %1 of %2 registers.")
                     .arg(answered).arg(count));
    } else {
        QCOMPARE(bar()->currentMessage(), QString("OK!"));
    }
    QCOMPARE(probe()->edit.text(), text);
    const SimDevice::Request req = device->lastRequest();
    // Function code 3 is the Modbus request to read holding registers.
    QCOMPARE(int(req.functionCode), 3);
    QCOMPARE(int(req.address), 4000);
    QCOMPARE(int(req.count), count);
}

// text, start, field size, padded, registers written
void TestRegisters::textWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("padded");
    QTest::addColumn<Regs>("written");

    QTest::newRow("padded to field") << "ABC" << 4000 << 4 << true << Regs{0x4142, 0x4300, 0, 0};
    // An odd length already ends in a zero low byte, 0x4300, so no further register is added, and
    // the rest of the field is not written.
    QTest::newRow("not padded") << "ABC" << 4517 << 32 << false << Regs{0x4142, 0x4300};
    // An even length has no zero byte of its own. The extra register gives a reader a place to
    // stop; without it, old text further on in the field would be read as part of this one.
    QTest::newRow("unpadded even text ends in one zero register") << "ABCD" << 4517 << 32 << false
                                                                  << Regs{0x4142, 0x4344, 0};
    // 64 characters take all 32 registers, so the closing zero has no room and is left out; a 33rd
    // register would lie outside the field.
    QTest::newRow("unpadded filling its field") << QString(64, 'T') << 4517 << 32 << false
                                                << Regs(32, 0x5454);
    QTest::newRow("the start address chooses nothing") << "ABC" << 4517 << 4 << true
                                                       << Regs{0x4142, 0x4300, 0, 0};
    QTest::newRow("latin-1 bytes") << QString::fromUtf8("aé") << 4000 << 1 << true << Regs{0x61E9};
    QTest::newRow("fills field exactly") << "ABCD" << 4000 << 2 << true << Regs{0x4142, 0x4344};
    // With padding an empty text is a valid write that clears the field; without padding it is
    // refused, as textWriteRefused shows.
    QTest::newRow("empty text clears field") << "" << 4000 << 2 << true << Regs{0, 0};
}

void TestRegisters::textWrite()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(bool, padded);
    QFETCH(Regs, written);

    // The register after the field must survive every write.
    const quint16 after = quint16(start + count);
    // A value that none of the rows writes, so registers that were written with zero can be told
    // from those left alone.
    device->setRegisters(quint16(start), Regs(count, 0x7777));
    device->setRegister(after, 0xBEEF);
    probe()->edit.setText(text);
    w->writeText(&probe()->edit, start, count,
                 padded ? MainWindow::TextPadding::ToField : MainWindow::TextPadding::None);

    QVERIFY(waitForMessage());
    QCOMPARE(bar()->currentMessage(), QString("OK!"));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(int(device->lastRequest().address), start);
    QCOMPARE(device->lastRequest().values, written);
    // Compares only as many registers as were written. For an unpadded text this is shorter than
    // the field.
    QCOMPARE(device->registerValues(quint16(start), quint16(written.size())), written);
    QCOMPARE(device->registerValue(after), quint16(0xBEEF));
}

// text, start, field size, padded, message
void TestRegisters::textWriteRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("padded");
    QTest::addColumn<QString>("message");

    QTest::newRow("longer than field") << "ABCDE" << 4000 << 2 << true
                                       << "Write error: the text is longer than 4 characters.";
    // The limit is two characters for each register, so 32 registers hold 64 and the 65th is
    // refused. The text is not cut to fit.
    QTest::newRow("unpadded longer than field") << QString(65, 'x') << 4517 << 32 << false
                                                << "Write error: the text is longer than 64 characters.";
    // A register byte holds one Latin-1 character, and the omega lies above U+00FF. The whole text
    // is refused, so the A and B are not sent either.
    QTest::newRow("above U+00FF") << QString::fromUtf8("AΩB") << 4000 << 4 << true
                                  << "Write error: the text may only hold Latin-1 characters.";
    QTest::newRow("unpadded empty") << "" << 4517 << 32 << false << "Write error: the text is empty.";
}

void TestRegisters::textWriteRefused()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(bool, padded);
    QFETCH(QString, message);

    probe()->edit.setText(text);
    w->writeText(&probe()->edit, start, count,
                 padded ? MainWindow::TextPadding::ToField : MainWindow::TextPadding::None);
    // The refusal comes from the call itself, before any request, so the message is there without
    // waiting.
    QCOMPARE(bar()->currentMessage(), message);
    // 100 ms at the test's scale, long enough for a wrongly sent request to show up in the
    // device's log. The message must also outlast this wait.
    MainWindow::delay(2000);
    QVERIFY(device->requests().isEmpty());
    QCOMPARE(bar()->currentMessage(), message);
}

void TestRegisters::numberRead_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("text");

    // A register is shown as a signed 16-bit number: 0xFFFF is 65535 - 65536 = -1, and 0x8000 is
    // -32768.
    QTest::newRow("0xFFFF is -1") << Regs{0xFFFF} << -1 << "-1";
    QTest::newRow("largest") << Regs{0x7FFF} << -1 << "32767";
    QTest::newRow("smallest") << Regs{0x8000} << -1 << "-32768";
    QTest::newRow("zero") << Regs{0} << -1 << "0";
}

void TestRegisters::numberRead()
{
    QFETCH(Regs, regs);
    QFETCH(int, answered);
    QFETCH(QString, text);

    device->setRegisters(300, regs);
    if (answered >= 0)
        device->answerShort(300, 300, quint16(answered));
    probe()->edit.setText("old");
    w->readRegister(300, kNumberSlot);

    QVERIFY(waitForMessage());
    QCOMPARE(bar()->currentMessage(), QString("OK!"));
    QCOMPARE(probe()->edit.text(), text);
    QCOMPARE(int(device->lastRequest().count), 1);
}

// text, register written (-1: refused)
void TestRegisters::numberWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("written");

    QTest::newRow("-1") << "-1" << 0xFFFF;
    QTest::newRow("smallest") << "-32768" << 0x8000;
    // 65535 and -1 write the same register value, 0xFFFF. Since reading is signed, a field written
    // with 65535 shows -1 when it is read back.
    QTest::newRow("largest") << "65535" << 0xFFFF;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("blanks around") << " 42 " << 42;
    // Refused rather than cut to 16 bits, which would write 70000 - 65536 = 4464.
    QTest::newRow("70000") << "70000" << -1;
    QTest::newRow("65536") << "65536" << -1;
    QTest::newRow("-32769") << "-32769" << -1;
    QTest::newRow("not a number") << "abc" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestRegisters::numberWrite()
{
    QFETCH(QString, text);
    QFETCH(int, written);

    device->setRegister(310, 0x5555);
    probe()->edit.setText(text);
    w->writeNumber(&probe()->edit, 310);

    // A refused number sends nothing: the message quotes the text as typed, the log stays empty
    // and the register keeps its 0x5555.
    if (written < 0) {
        QCOMPARE(bar()->currentMessage(),
                 QString("Write error: \"%1\" is not a whole number from -32768 to 65535.").arg(text));
        MainWindow::delay(2000);
        QVERIFY(device->requests().isEmpty());
        QCOMPARE(device->registerValue(310), quint16(0x5555));
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(bar()->currentMessage(), QString("OK!"));
    QCOMPARE(device->lastRequest().values, Regs{quint16(written)});
    QCOMPARE(device->registerValue(310), quint16(written));
}

void TestRegisters::activationMode_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("written");

    QTest::newRow("OTAA") << "otaaEnable" << 1;
    QTest::newRow("ABP") << "abpEnable" << 0;
    // The mode is chosen by the button's object name, not by its checked state. A name that is
    // neither of the two writes 0, the same as ABP.
    QTest::newRow("other button") << "someRadio" << 0;
}

void TestRegisters::activationMode()
{
    QFETCH(QString, button);
    QFETCH(int, written);

    QRadioButton radio;
    radio.setObjectName(button);
    // Neither of the two modes, so a write of 0 can be told from no write at all.
    device->setRegister(256, 0x7777);
    w->writeActivationMode(&radio, 256);
    QVERIFY(waitForMessage());
    QCOMPARE(bar()->currentMessage(), QString("OK!"));
    QCOMPARE(int(device->lastRequest().address), 256);
    QCOMPARE(device->registerValue(256), quint16(written));
}

// operation, device behaviour, expected message (regular expression)
void TestRegisters::replyStatus_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QString>("pattern");

    // These names are the operations sendAt500 knows. Each gets four rows, 20 in all, so the read
    // and the write commands are held to the same form of message.
    const char *const ops[] = {"read", "text", "number", "unit", "sendunit"};
    for (const char *op : ops) {
        const QString kind = QString(op) == "read" ? "Read" : "Write";
        QTest::addRow("%s exception 2", op) << op << "exc2"
            << QString("^%1 response error: .+ \\(Mobus exception: 0x2\\)$").arg(kind);
        // The exception is shown in lower-case hex, so 11 appears as 0xb. The part matched by .+
        // is the error text, which the test leaves open.
        QTest::addRow("%s exception 11", op) << op << "exc11"
            << QString("^%1 response error: .+ \\(Mobus exception: 0xb\\)$").arg(kind);
        // A time-out carries no exception, so the message shows the value of
        // QModbusDevice::TimeoutError, 5, instead.
        QTest::addRow("%s time-out", op) << op << "silent"
            << QString("^%1 response error: .+ \\(code: 0x5\\)$").arg(kind);
        QTest::addRow("%s success", op) << op << "ok" << "^OK!$";
    }
}

void TestRegisters::replyStatus()
{
    QFETCH(QString, op);
    QFETCH(QString, behaviour);
    QFETCH(QString, pattern);

    // The range covers the one- and two-register requests that sendAt500 makes at 500. The "ok"
    // rows set no rule and get the device's normal answer.
    if (behaviour == "exc2")
        device->answerException(500, 510, 2);
    else if (behaviour == "exc11")
        device->answerException(500, 510, 11);
    else if (behaviour == "silent")
        device->staySilent(500, 510);

    sendAt500(op);

    QVERIFY(waitForMessage());
    const QString shown = bar()->currentMessage();
    QVERIFY2(QRegularExpression(pattern).match(shown).hasMatch(), qPrintable(shown));
    // Nothing follows: an error is not replaced by "OK!".
    MainWindow::delay(4000);
    // The message has to stand after a further 200 ms, the scaled 4000, in which a late second
    // message would have replaced it.
    QCOMPARE(bar()->currentMessage(), shown);
    // Holds for the silent device too: a request that times out must not be sent again.
    QCOMPARE(device->requests().size(), 1);
}

// A request that the client cannot send (link down).
void TestRegisters::notSent_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("read") << "read" << "Read error: ";
    QTest::newRow("writeText") << "text" << "Write error: ";
    QTest::newRow("writeNumber") << "number" << "Write error: ";
    QTest::newRow("writeUnit") << "unit" << "Write error: ";
    QTest::newRow("sendWriteUnit") << "sendunit" << "Write error: ";
}

void TestRegisters::notSent()
{
    QFETCH(QString, op);
    QFETCH(QString, prefix);

    w->modbusDevice->disconnectDevice();
    // Disconnecting may finish only later in the event loop, and until the client is unconnected a
    // request could still be accepted.
    QTRY_COMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    // 7 is valid as text and as a number, so the error can only come from the sending and not from
    // a check of the input.
    probe()->edit.setText("7");
    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, 20, Regs{7});
    if (op == "read")
        w->readRegister(20, kTextSlot);
    else if (op == "text")
        w->writeText(&probe()->edit, 20, 1);
    else if (op == "number")
        w->writeNumber(&probe()->edit, 20);
    else if (op == "unit")
        w->writeUnit(unit);
    else
        w->sendWriteUnit(unit);

    // Checked first, because with an empty error string the next comparison would pass on the
    // prefix alone.
    QVERIFY(!w->modbusDevice->errorString().isEmpty());
    // No wait is needed: without a request there is no reply, and the call itself has to report
    // the failure.
    QCOMPARE(bar()->currentMessage(), prefix + w->modbusDevice->errorString());
    QCOMPARE(probe()->edit.text(), QString("7"));
}

// How long a message stays, as the operator sees it: an error goes by
// itself after its time, "OK!" stays. Real time, bounded only from below
// (a busy machine may clear the bar late, never early).
void TestRegisters::messageLifetime_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<bool>("stays");

    // Each place that reports: the reply slots, then the sending.
    QTest::newRow("read error") << "read" << "exc2" << false;
    QTest::newRow("read short answer") << "read" << "short" << false;
    QTest::newRow("text write error") << "text" << "exc2" << false;
    QTest::newRow("number write error") << "number" << "exc2" << false;
    QTest::newRow("unit write error") << "sendunit" << "exc2" << false;
    QTest::newRow("read not sent") << "read" << "down" << false;
    QTest::newRow("write not sent") << "unit" << "down" << false;
    QTest::newRow("read OK") << "read" << "ok" << true;
    QTest::newRow("write OK") << "text" << "ok" << true;
}

void TestRegisters::messageLifetime()
{
    QFETCH(QString, op);
    QFETCH(QString, behaviour);
    QFETCH(bool, stays);

    if (behaviour == "exc2")
        device->answerException(500, 510, 2);
    else if (behaviour == "short")
        device->answerShort(500, 510, 1);
    else if (behaviour == "down")
        w->modbusDevice->disconnectDevice();
    // Every row waits for its link state: "down" needs the closing finished, the others a
    // connected client, or the request would fail for the wrong reason.
    QTRY_COMPARE(w->modbusDevice->state(), behaviour == "down" ? QModbusDevice::UnconnectedState
                                                               : QModbusDevice::ConnectedState);

    // Created after the link state has settled, so whatever the bar showed on the way there is not
    // in the record.
    MessageWatch watch(bar());
    sendAt500(op);
    QVERIFY(waitForMessage());
    const QString shown = message();
    // Ties the kind of message to its lifetime: only the rows that expect "OK!" expect it to stay.
    QCOMPARE(shown == "OK!", stays);

    if (stays) {
        // Well past an error's time.
        QTest::qWait(6500);
        QCOMPARE(message(), shown);
        // -1 means that no blank followed the text. Together with the line before, this also rules
        // out a message that vanished and came back.
        QCOMPARE(watch.shownFor(shown), qint64(-1));
        return;
    }
    // The limit is three times the 5 s the message lives, which leaves room for a busy machine;
    // the lower bound is checked after it.
    QTRY_VERIFY_WITH_TIMEOUT(message().isEmpty(), 15000);
    // 5 s, less the early firing a coarse timer may have.
    QVERIFY2(watch.shownFor(shown) >= 4700, qPrintable(QString::number(watch.shownFor(shown))));
}

// error, raw function code, raw data, error text, read text, write text
void TestRegisters::errorTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("functionCode");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("write");

    // The high bit of the function code marks an exception: 0x83 is 0x80 + 3, the answer to a
    // read. The single data byte is the exception number.
    QTest::newRow("exception 2") << int(QModbusDevice::ProtocolError) << 0x83 << QByteArray("\x02", 1)
        << "Read response error: E (Mobus exception: 0x2)"
        << "Write response error: E (Mobus exception: 0x2)";
    QTest::newRow("exception 11") << int(QModbusDevice::ProtocolError) << 0x90 << QByteArray("\x0b", 1)
        << "Read response error: E (Mobus exception: 0xb)"
        << "Write response error: E (Mobus exception: 0xb)";
    // With no byte to take the number from, the text shows 0xff in its place.
    QTest::newRow("exception without byte") << int(QModbusDevice::ProtocolError) << 0x83 << QByteArray()
        << "Read response error: E (Mobus exception: 0xff)"
        << "Write response error: E (Mobus exception: 0xff)";
    // Function code 3 without the high bit is an ordinary answer. Its first data byte is 2, which
    // must not be reported as exception 2, so 0xff is shown here as well.
    QTest::newRow("protocol error, no exception") << int(QModbusDevice::ProtocolError) << 0x03
        << QByteArray("\x02\x00\x01", 3)
        << "Read response error: E (Mobus exception: 0xff)"
        << "Write response error: E (Mobus exception: 0xff)";
    QTest::newRow("time-out") << int(QModbusDevice::TimeoutError) << 0x03 << QByteArray()
        << "Read response error: E (code: 0x5)" << "Write response error: E (code: 0x5)";
    // Errors other than a protocol error show the value of their QModbusDevice::Error in hex;
    // UnknownError is 8.
    QTest::newRow("unknown error") << int(QModbusDevice::UnknownError) << 0x03 << QByteArray()
        << "Read response error: E (code: 0x8)" << "Write response error: E (code: 0x8)";
}

void TestRegisters::errorTexts()
{
    QFETCH(int, error);
    QFETCH(int, functionCode);
    QFETCH(QByteArray, data);
    QFETCH(QString, read);
    QFETCH(QString, write);

    // On the stack, because the two text functions only get a pointer and no slot that releases
    // the reply is connected to it.
    QModbusReply reply(QModbusReply::Common, 1);
    QModbusResponse raw;
    raw.setFunctionCode(QModbusPdu::FunctionCode(functionCode));
    raw.setData(data);
    // Set before the error, since setError also finishes the reply, and a slot connected to it
    // reads the raw result at that moment.
    reply.setRawResult(raw);
    reply.setError(QModbusDevice::Error(error), "E");

    QCOMPARE(MainWindow::readErrorText(&reply), read);
    QCOMPARE(MainWindow::writeErrorText(&reply), write);
}

// A failed reply shows its message and leaves the control as it was; a
// slot invoked by something other than a reply touches nothing.
void TestRegisters::readErrorKeepsControl()
{
    // On the heap, unlike the reply in errorTexts: the slot connected below releases it with
    // deferred deletion, which an object on the stack would not survive.
    auto *reply = new QModbusReply(QModbusReply::Common, 1);
    QModbusResponse raw;
    raw.setFunctionCode(QModbusPdu::FunctionCode(0x83));
    reply->setRawResult(raw);
    connect(reply, &QModbusReply::finished, w, kTextSlot);
    probe()->edit.setText("keep");
    // Finishes the reply and runs the slot within this call, so the message can be checked on the
    // next line. The raw result has no data byte, hence 0xff.
    reply->setError(QModbusDevice::ProtocolError, "E");
    QCOMPARE(bar()->currentMessage(), QString("Read response error: E (Mobus exception: 0xff)"));
    QCOMPARE(probe()->edit.text(), QString("keep"));
    // The reply is still alive here, because deferred deletion waits for the event loop. The guard
    // turns null once it is deleted, which shows that the slot gave it up after an error too.
    QPointer<QModbusReply> guard(reply);
    QTRY_VERIFY(guard.isNull()); // released by deferred deletion

    bar()->showMessage("before");
    // Direct calls, without a signal and so without a reply behind them. Both the field and the
    // message have to stay as they were.
    probe()->textProbeReadReady();
    probe()->numberProbeReadReady();
    QCOMPARE(probe()->edit.text(), QString("keep"));
    QCOMPARE(bar()->currentMessage(), QString("before"));
}

// A reply without values: the client library refuses such answers from the
// wire, so the reply is made by hand.
void TestRegisters::emptyResult_data()
{
    QTest::addColumn<bool>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // No registers are an empty text, so the field is cleared and the read counts as a success.
    QTest::newRow("text") << false << "" << "OK!";
    // A number reply without its register is no number: the field stays.
    QTest::newRow("number") << true << "old"
                            << "Read response error: the device answered 0 of 1 registers.";
}

void TestRegisters::emptyResult()
{
    QFETCH(bool, number);
    QFETCH(QString, text);
    QFETCH(QString, message);

    auto *reply = new QModbusReply(QModbusReply::Common, 1);
    // A result with a count of 0 has no values at all, which is the case the slots must notice
    // before they take the first one.
    reply->setResult(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 300, 0));
    connect(reply, &QModbusReply::finished, w, number ? kNumberSlot : kTextSlot);
    probe()->edit.setText("old");
    // Emits finished, so the slot has run by the time this call returns.
    reply->setFinished(true);
    QCOMPARE(probe()->edit.text(), text);
    QCOMPARE(bar()->currentMessage(), message);
    QPointer<QModbusReply> guard(reply);
    QTRY_VERIFY(guard.isNull());
}

void TestRegisters::noClient()
{
    // Keeps the client to put it back below. No check may stand in between: a failing QCOMPARE
    // returns from the test at once and would leave the window without its client for cleanup.
    QModbusClient *client = w->modbusDevice;
    w->modbusDevice = nullptr;
    bar()->showMessage("before");
    probe()->edit.setText("x");
    QRadioButton radio;
    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, 1, Regs{1});

    // Unlike in notSent, where a client exists but is disconnected, these calls have to return
    // silently: no message, no request and no use of the null pointer.
    w->readRegisters(1, 2, kTextSlot);
    w->readRegister(1, kTextSlot);
    w->writeText(&probe()->edit, 1, 2);
    w->writeNumber(&probe()->edit, 1);
    w->writeActivationMode(&radio, 1);
    w->sendWriteUnit(unit);

    w->modbusDevice = client;
    QCOMPARE(bar()->currentMessage(), QString("before"));
    MainWindow::delay(2000);
    QVERIFY(device->requests().isEmpty());
}

void TestRegisters::deviceId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address");

    QTest::newRow("5") << "5" << 5;
    QTest::newRow("247") << "247" << 247;
    // Addresses are held to 1 to 247: 300 becomes 247 and 0 becomes 1. Text that is no number ends
    // at 1 as well.
    QTest::newRow("300 limited") << "300" << 247;
    QTest::newRow("0 limited") << "0" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("not a number") << "abc" << 1;
}

void TestRegisters::deviceId()
{
    QFETCH(QString, text);
    QFETCH(int, address);

    // The device answers as unit 1 and as the expected address, so an answer alone does not prove
    // which one was asked; the unit in the last request does.
    device->setUnits({1, quint8(address)});
    // 0x4F and 0x4B are the letters O and K, so the field shows "OK". This is the register's text,
    // not the status message, which ends in an exclamation mark.
    device->setRegister(40, 0x4F4B);
    w->setDeviceId(text);
    QCOMPARE(w->ui->serverEdit->value(), address);

    w->readRegister(40, kTextSlot);
    QVERIFY(waitForMessage());
    QCOMPARE(bar()->currentMessage(), QString("OK!"));
    QCOMPARE(probe()->edit.text(), QString("OK"));
    QCOMPARE(int(device->lastRequest().unit), address);
}

void TestRegisters::delayWaits()
{
    // 0 ms returns without handling any event.
    bool fired = false;
    // Due at once, but it can fire only when events are handled. It shows that delay(0) handles
    // none, and later that the longer delay does.
    QTimer::singleShot(0, this, [&fired] { fired = true; });
    MainWindow::delay(0);
    QVERIFY(!fired);

    // A longer wait handles the replies that arrive meanwhile.
    device->setRegister(60, 0x4849);
    // The answer is held back so that it arrives while the delay below is waiting, not before it
    // starts.
    device->answerLate(60, 60, 50);
    w->readRegister(60, kTextSlot);
    QElapsedTimer clock;
    clock.start();
    MainWindow::delay(4000); // 200 ms at the test's time scale
    QVERIFY(fired);
    // 4000 at scale 0.05 is 200 ms; the 5 ms allow for a timer that fires slightly early, so at
    // least 195 ms must have passed.
    QVERIFY(clock.elapsed() >= Timing::scaled(4000) - 5);
    // No wait comes between the delay and this check: the reply must have been handled inside the
    // delay. 0x4849 is "HI".
    QCOMPARE(probe()->edit.text(), QString("HI"));
    QCOMPARE(bar()->currentMessage(), QString("OK!"));
}

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestRegisters)
#include "tst_registers.moc"

// What showBoxAfterHandler is given runs from the event loop once the
// handler that gave it has returned, also when the window is gone by then;
// not while the application is quitting.
void TestRegisters::boxAfterHandler_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("runs");
    QTest::newRow("a reply's handler") << "reply" << true;
    QTest::newRow("the window deleted first") << "window deleted" << true;
    QTest::newRow("a quit asked for first") << "quit" << false;
}

void TestRegisters::boxAfterHandler()
{
    QFETCH(QString, from);
    QFETCH(bool, runs);

    bool inHandler = false;
    bool ran = false;
    bool ranInHandler = false;
    // Stands for a handler that asks for a box. inHandler is true only while it runs, so a box run
    // straight away would record true in ranInHandler, and one run from the event loop records
    // false.
    const auto queueBox = [&] {
        inHandler = true;
        // The box writes to locals of this test by reference, so it has to run or be dropped
        // before the test returns; the wait at the end gives it that time.
        showBoxAfterHandler([&] {
            ran = true;
            ranInHandler = inHandler;
        });
        inHandler = false;
    };
    if (from == "reply") {
        bool handled = false;
        // This form of writeUnit hands the reply to the given function, which has to release it,
        // hence the deleteLater.
        QVERIFY(w->writeUnit(holding(500, {7}), [&](QModbusReply *reply) {
            queueBox();
            handled = true;
            reply->deleteLater();
        }));
        QTRY_VERIFY(handled);
    } else if (from == "window deleted") {
        // Called from the test itself, with no reply involved. The box must not depend on the
        // window, which is closed right after it was queued.
        queueBox();
        // cleanup calls closeWindow again after this row, when the window is already closed.
        closeWindow();
    } else {
        // Inside a run of the application's loop, which the quit ends.
        QTimer bound;
        // A limit of 10 s in case the quit under test does not end the loop, which would otherwise
        // hang the whole run.
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
        bound.start(10000);
        // A quit asked for before exec has no loop to end, so the steps wait in a timer that fires
        // once the loop runs.
        QTimer::singleShot(0, qApp, [&] {
            queueBox();
            Timing::quit();
            // Delivers the queued calls already posted to the application while it is quitting. A
            // box waiting among them gets its turn here and must not run.
            QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        });
        qApp->exec();
        // A single-shot timer is active only until it fires, so this proves that Timing::quit
        // ended the loop and not the 10 s limit.
        QVERIFY(bound.isActive());
    }
    // Gives the event loop 50 ms more. The expected boxes run by then at the latest, and one
    // dropped by the quit must not turn up afterwards.
    QTest::qWait(50);
    QCOMPARE(ran, runs);
    QVERIFY(!ranInHandler);
}
