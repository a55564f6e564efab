// NB-IoT and MQTT pages: row reads and writes, state names, the interval
// row, and the Reload and Apply sequences against the simulated device.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "tests/support/messagecatcher.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;
// Regs is used as a column type in textRows_data and interval_data, and Qt Test passes such values
// through the meta-type system, which has to know the type.
Q_DECLARE_METATYPE(Regs)

namespace {

// Modbus function codes: 0x03 reads holding registers, 0x10 writes several registers in one
// request. The single-register write, 0x06, appears as a literal in applySkipsEmptyFields.
const quint8 kRead = 0x03;
const quint8 kWriteMultiple = 0x10;

// A field of count registers holding latin1 text, packed here on its own:
// two characters per register, the first in the high byte, zeros after.
Regs textField(const QByteArray &latin1, int count)
{
    // Starting from zeros gives the fill after the text, so the loop only has to set the bytes
    // that exist.
    Regs regs(count, 0);
    // Text beyond 2 * count characters is dropped. For "abc" and count 16, i = 0 and 1 give 0x6162
    // in the first register, i = 2 gives 0x6300 in the second, and the other 14 stay zero.
    for (int i = 0; i < latin1.size() && i / 2 < count; ++i) {
        // The cast to quint8 matters where char is signed: a character such as 0xE9 would
        // otherwise widen to 0xFFE9, and as a low byte it would overwrite the high byte of its
        // register with ones.
        const quint16 byte = quint8(latin1.at(i));
        regs[i / 2] |= (i % 2 == 0) ? quint16(byte << 8) : byte;
    }
    return regs;
}

// "address/count" of every request, oldest first.
QStringList requestList(const QList<SimDevice::Request> &requests)
{
    // Function code and values are left out, so tests that care about those check them separately.
    // The string form lets a whole sequence be compared with one QCOMPARE.
    QStringList list;
    for (const SimDevice::Request &r : requests)
        list << QStringLiteral("%1/%2").arg(r.address).arg(r.count);
    return list;
}

} // namespace

// Qt Test runs each slot ending in _data once to build the rows, then the slot of the same name
// once per row, with init and cleanup around every run. A row therefore starts with a fresh window
// and zeroed registers, while the device itself lives from initTestCase to cleanupTestCase.
class TestNbiotMqtt : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stateNames_data();
    void stateNames();
    void iotMode_data();
    void iotMode();
    void textRows_data();
    void textRows();
    void topicOverLongerTopic_data();
    void topicOverLongerTopic();
    void port_data();
    void port();
    void interval_data();
    void interval();
    void intervalShortReply();

    void reloadSequences_data();
    void reloadSequences();
    void reloadStepFails_data();
    void reloadStepFails();
    void reloadIgnoresForeignFailure();
    void applySkipsEmptyFields_data();
    void applySkipsEmptyFields();
    void applyStepFails_data();
    void applyStepFails();
    void applyWithoutIotMode();
    void passwordStaysInItsField();

private:
    // Device contents that every Reload test starts from.
    void fillDevice();
    void clearPageFields();
};

void TestNbiotMqtt::initTestCase()
{
    // A hundredth of the scale that tst_multistep sets. It is set once here, before the first
    // window opens, and holds for every test of the class.
    Timing::setScale(0.01);
    startDevice();
}

void TestNbiotMqtt::cleanupTestCase()
{
    stopDevice();
}

void TestNbiotMqtt::init()
{
    // The device outlives the single test, so these blocks wipe what the previous row wrote. They
    // cover 4000 to 4599, 5000 to 5009 and 5500, which takes in the text fields, the port, the
    // interval pair at 4565 and both state registers.
    device->setRegisters(4000, Regs(600, 0));
    device->setRegisters(5000, Regs(10, 0));
    device->setRegister(5500, 0);
    openWindow();
}

void TestNbiotMqtt::cleanup()
{
    closeWindow();
}

// The fields lie back to back, so the widths have to match the addresses: 4000 + 16 = 4016, 4016 +
// 8 = 4024, 4024 + 8 = 4032 for the mode; 4500 + 16 = 4516 for the port, then the topic at 4517 +
// 32 = 4549 and the client ID up to 4564. The interval at 4565 is not filled. The expected texts
// in reloadSequences_data, reloadStepFails_data and reloadIgnoresForeignFailure repeat these
// values and must change with them.
void TestNbiotMqtt::fillDevice()
{
    device->setRegisters(4000, textField("internet.m2m", 16));
    device->setRegisters(4016, textField("fieldusr", 8));
    device->setRegisters(4024, textField("s3cr3t-pw", 8));
    device->setRegister(4032, 1);
    device->setRegister(5000, 7);
    device->setRegisters(5001, textField("10.64.0.17", 8));
    device->setRegisters(4500, textField("broker.example.net", 16));
    device->setRegister(4516, 1883);
    device->setRegisters(4517, textField("plant/meters", 32));
    device->setRegisters(4549, textField("gw-0042", 16));
    device->setRegister(5500, 1);
}

// Empties the line edits of both pages, so that text found later came from the device or from the
// test itself. The mode combo box is not touched; a test that depends on its item has to set it.
void TestNbiotMqtt::clearPageFields()
{
    for (const char *name : {"apnLineEdit", "userLineEdit", "passwordLineEdit", "ipLineEdit",
                             "nbStatusLineEdit", "srvLineEdit", "portLineEdit", "topicLineEdit",
                             "idLineEdit", "mqttStatusLineEdit", "intervalLineEdit"})
        edit(name)->clear();
}

// ---------------------------------------------------------------- rows

// state register -> the status field's text (it held "before"); each read
// ends on "OK!"
void TestNbiotMqtt::stateNames_data()
{
    QTest::addColumn<QString>("readButton");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");

    const QString nb = "nbStatusRead", nbField = "nbStatusLineEdit";
    QTest::newRow("nb 7") << nb << nbField << 5000 << 7 << "CEL_CONNECTED";
    // The register is taken as a signed 16-bit number: 65535 - 65536 = -1, which has a name on
    // this page. 65534 becomes -2, which has none and is shown as the number; on the MQTT page -1
    // has no name either.
    QTest::newRow("nb 65535 is -1") << nb << nbField << 5000 << 65535 << "CEL_ERROR";
    QTest::newRow("nb 0") << nb << nbField << 5000 << 0 << "CEL_NOT_READY";
    QTest::newRow("nb 4") << nb << nbField << 5000 << 4 << "CEL_PIN_REQUEST";
    QTest::newRow("nb 8 has no name") << nb << nbField << 5000 << 8 << "8";
    QTest::newRow("nb 65534 has no name") << nb << nbField << 5000 << 65534 << "-2";
    const QString mq = "mqttStatusRead", mqField = "mqttStatusLineEdit";
    QTest::newRow("mqtt 0") << mq << mqField << 5500 << 0 << "DISCONNECTED";
    QTest::newRow("mqtt 1") << mq << mqField << 5500 << 1 << "CONNECTED";
    QTest::newRow("mqtt 2 has no name") << mq << mqField << 5500 << 2 << "2";
    QTest::newRow("mqtt 65535 has no name") << mq << mqField << 5500 << 65535 << "-1";
}

void TestNbiotMqtt::stateNames()
{
    QFETCH(QString, readButton);
    QFETCH(QString, field);
    QFETCH(int, address);
    QFETCH(int, value);

    device->setRegister(quint16(address), quint16(value));
    // A text no row expects, so a read that reports success without touching the field fails the
    // last check.
    edit(field)->setText("before");
    button(readButton)->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(address));
    QCOMPARE(device->lastRequest().count, quint16(1));
    // QTEST compares with the current row's value in the column "shown", which is why that column
    // is not fetched above.
    QTEST(edit(field)->text(), "shown");
}

// IOT mode register -> item, then the row's Write sends it back (or is
// refused when the read left no item)
void TestNbiotMqtt::iotMode_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");

    QTest::newRow("0 MQTT") << 0 << 0;
    QTest::newRow("1 COAP") << 1 << 1;
    // A register value without a matching item must clear the selection (index -1) rather than
    // leave the old item standing as if it had been read.
    QTest::newRow("2 no item") << 2 << -1;
    QTest::newRow("65535 no item") << 65535 << -1;
}

void TestNbiotMqtt::iotMode()
{
    QFETCH(int, value);
    QFETCH(int, index);

    device->setRegister(4032, quint16(value));
    // Starts on an item other than the expected one: index 0 starts from item 1, the other rows
    // from item 0. A read that changes nothing is thereby noticed.
    w->ui->nbmodelCombox->setCurrentIndex(index == 0 ? 1 : 0);
    w->ui->nbModelRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(w->ui->nbmodelCombox->currentIndex(), index);

    // From here on only the write counts. The register gets 9, which is no row's index, so an
    // accepted write must visibly replace it and a refused one must leave it; without this the
    // rows 0 and 1 would already hold the value to be written.
    device->clearLog();
    device->setRegister(4032, 9);
    // Has to exist before the click, since the refusal opens its message box as a result of it.
    BoxCatcher boxes;
    w->ui->nbModeWrite->click();
    if (index < 0) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, QString("Please select the IOT mode."));
        // Gives a request that should not have been sent the time to reach the device before the
        // log is checked for being empty.
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(device->registerValue(4032), quint16(9));
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    // The item's index is itself the register value, with no mapping between them.
    QCOMPARE(device->registerValue(4032), quint16(index));
}

// row Write then Read: the registers sent and the text read back
void TestNbiotMqtt::textRows_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("writeButton");
    QTest::addColumn<QString>("readButton");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Regs>("written");

    // Fixed-width rows write the whole field: "abc" goes out as 0x6162, 0x6300 and 14 zero
    // registers, so nothing of a longer old text can remain behind it.
    Regs apn3 = textField("abc", 16);
    QTest::newRow("APN of 3 characters, 16 registers")
        << "apnLineEdit" << "apnWrite" << "apnRead" << 4000 << "abc" << apn3;
    // The largest text for 16 registers, two characters in each. No zero byte is left to mark the
    // end, so the read has to stop at the field's width.
    QTest::newRow("APN of 32 characters")
        << "apnLineEdit" << "apnWrite" << "apnRead" << 4000 << QString(32, 'a') << Regs(16, 0x6161);
    QTest::newRow("user") << "userLineEdit" << "userWrite" << "userRead" << 4016 << "op"
                          << textField("op", 8);
    QTest::newRow("password") << "passwordLineEdit" << "passwordWrite" << "passwordRead" << 4024
                              << "pa55" << textField("pa55", 8);
    QTest::newRow("server") << "srvLineEdit" << "srvWrite" << "srvRead" << 4500 << "mq.local"
                            << textField("mq.local", 16);
    QTest::newRow("client id") << "idLineEdit" << "idWrite" << "idRead" << 4549 << "node-7"
                               << textField("node-7", 16);
    // Topics are written without fill: an odd one ends in a zero byte, an
    // even one in one zero register.
    QTest::newRow("topic of 5 characters, 3 registers")
        << "topicLineEdit" << "topicWrite" << "topicRead" << 4517 << "abcde"
        << Regs{0x6162, 0x6364, 0x6500};
    QTest::newRow("topic of 4 characters, 3 registers")
        << "topicLineEdit" << "topicWrite" << "topicRead" << 4517 << "abcd"
        << Regs{0x6162, 0x6364, 0};
    // 64 characters take all 32 registers, so the closing zero register of the shorter even topics
    // has no room and must not spill into the client ID at 4549.
    QTest::newRow("topic of 64 characters fills the field")
        << "topicLineEdit" << "topicWrite" << "topicRead" << 4517 << QString(64, 't') << Regs(32, 0x7474);
}

void TestNbiotMqtt::textRows()
{
    QFETCH(QString, field);
    QFETCH(QString, writeButton);
    QFETCH(QString, readButton);
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(Regs, written);

    edit(field)->setText(text);
    button(writeButton)->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    // One request for the whole field; a row that split its write could leave the device with half
    // a text.
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(int(device->lastRequest().address), start);
    QCOMPARE(device->lastRequest().values, written);

    // The field still holds the typed text after the write, so it is replaced to make sure that
    // the final comparison sees what the device returned.
    edit(field)->setText("stale");
    // The write's "OK!" would otherwise still be standing and could be taken for the outcome of
    // the read.
    w->ui->statusBar->clearMessage();
    button(readButton)->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(edit(field)->text(), text);
}

// A new topic over a longer one, then the MQTT Reload shows the new one;
// registers beyond those written keep the old tail.
void TestNbiotMqtt::topicOverLongerTopic_data()
{
    // The old topic has 20 characters and fills registers 4517 to 4526. "ab" writes 0x6162 and a
    // zero register, "abc" writes 0x6162 and 0x6300. The 14 characters of the last row take seven
    // registers plus a zero one, up to 4524, so "ijkl" remains in 4525 and 4526 right behind the
    // end mark.
    QTest::addColumn<QString>("topic");

    QTest::newRow("even") << "ab";
    QTest::newRow("odd") << "abc";
    QTest::newRow("even, one register short of the old") << "sensors/abcdef";
}

void TestNbiotMqtt::topicOverLongerTopic()
{
    QFETCH(QString, topic);

    const Regs old = textField("sensors/abcdefghijkl", 32);
    device->setRegisters(4517, old);
    w->ui->topicLineEdit->setText(topic);
    w->ui->topicWrite->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    // 4526 is the last register of the old topic (4517 + 9). Its surviving value proves that the
    // old tail is really there, so the Reload below has to cut the text at the first zero byte.
    QCOMPARE(device->registerValue(4526), old.at(9));

    w->ui->topicLineEdit->clear();
    // The Reload's click returns only after its sequence has ended, so the outcome is checked
    // directly, without waitForMessage. The same holds for the other Reload and Apply clicks in
    // these tests.
    w->ui->mqttReload->click();
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(w->ui->topicLineEdit->text(), topic);
}

// typed port -> register -> text shown after a read
void TestNbiotMqtt::port_data()
{
    // A stored value of -1 marks a row whose text must be refused; port() then returns before it
    // looks at "shown".
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("1883") << "1883" << 1883 << "1883";
    // Above 32767 a signed reading would show: 40000 would come back as 40000 - 65536 = -25536.
    QTest::newRow("40000 stays unsigned") << "40000" << 40000 << "40000";
    QTest::newRow("65535") << "65535" << 65535 << "65535";
    QTest::newRow("0") << "0" << 0 << "0";
    QTest::newRow("-1 refused") << "-1" << -1 << "";
    QTest::newRow("65536 refused") << "65536" << -1 << "";
}

void TestNbiotMqtt::port()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);

    // A known value in the register lets the refused rows show that it was not overwritten.
    device->setRegister(4516, 1883);
    w->ui->portLineEdit->setText(typed);
    w->ui->portWrite->click();
    if (stored < 0) {
        // The text is checked before it is sent, so the refusal is already in the status bar when
        // click() returns.
        QCOMPARE(message(),
                 QString("Write error: \"%1\" is not a whole number from 0 to 65535.").arg(typed));
        QTest::qWait(100);
        QVERIFY(device->requests().isEmpty());
        QCOMPARE(int(device->registerValue(4516)), 1883);
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(int(device->registerValue(4516)), stored);

    w->ui->portLineEdit->clear();
    w->ui->statusBar->clearMessage();
    w->ui->portRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QTEST(w->ui->portLineEdit->text(), "shown");
}

// typed interval -> the two registers at 4565, then read back; text that is
// no 32-bit number is refused and nothing is sent
void TestNbiotMqtt::interval_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("refusal");

    // The high register comes first: 70000 = 1 * 65536 + 4464. An accepted row has no refusal
    // text, and interval() chooses its branch by that.
    QTest::newRow("70000") << "70000" << Regs{1, 4464} << QString();
    QTest::newRow("0") << "0" << Regs{0, 0} << QString();
    QTest::newRow("largest") << "4294967295" << Regs{0xFFFF, 0xFFFF} << QString();
    // The limit is 2^32 - 1, the largest value two registers can hold; 4294967296 is the first
    // number beyond it. The %1 takes the typed text, which the message quotes unchanged.
    const QString refusal = "Write error: \"%1\" is not a whole number from 0 to 4294967295.";
    QTest::newRow("too large") << "4294967296" << Regs{} << refusal.arg("4294967296");
    QTest::newRow("negative") << "-1" << Regs{} << refusal.arg("-1");
    QTest::newRow("letters") << "60s" << Regs{} << refusal.arg("60s");
    QTest::newRow("empty") << "" << Regs{} << refusal.arg("");
}

void TestNbiotMqtt::interval()
{
    QFETCH(QString, typed);
    QFETCH(Regs, written);
    QFETCH(QString, refusal);

    // 7, 7 stands for 7 * 65536 + 7 = 458759, which no row types, so both a missing write and a
    // wrongly sent one can be told from the register contents.
    device->setRegisters(4565, Regs{7, 7});
    w->ui->intervalLineEdit->setText(typed);
    w->ui->idWrite_2->click();
    if (!refusal.isEmpty()) {
        QCOMPARE(message(), refusal);
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma inside Regs{7, 7} would split the macro's argument.
        QCOMPARE(device->registerValues(4565, 2), (Regs{7, 7}));
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(4565));
    QCOMPARE(device->lastRequest().values, written);

    w->ui->intervalLineEdit->clear();
    w->ui->statusBar->clearMessage();
    w->ui->intervalRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(4565));
    QCOMPARE(device->lastRequest().count, quint16(2));
    // The expected text is rebuilt from the number, so the row checks the value put together from
    // both registers, not the digits as typed.
    QCOMPARE(w->ui->intervalLineEdit->text(), QString::number(typed.toUInt()));
}

// With one register of two, the high half alone would give a wrong interval. The read must then
// count as failed and leave the typed "60" in place, although the device did answer.
void TestNbiotMqtt::intervalShortReply()
{
    device->setRegisters(4565, Regs{1, 4464});
    device->answerShort(4565, 4566, 1);
    w->ui->intervalLineEdit->setText("60");
    w->ui->intervalRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("Read response error: the device answered 1 of 2 registers."));
    QCOMPARE(w->ui->intervalLineEdit->text(), QString("60"));
}

// ---------------------------------------------------------------- sequences

// Reload: the requests in order, every field filled, "OK!", and the button
// disabled while the requests go out.
void TestNbiotMqtt::reloadSequences_data()
{
    // The order is part of the expectation: the IP at 5001 is read before the state at 5000, and
    // the mode comes last. The mode has no line edit, so it is missing from "fields" and is
    // checked separately in reloadSequences().
    QTest::addColumn<QString>("reload");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("NB-IoT") << "nbReload"
        << QStringList{"4000/16", "4016/8", "4024/8", "5001/8", "5000/1", "4032/1"}
        << QStringList{"apnLineEdit", "userLineEdit", "passwordLineEdit", "ipLineEdit", "nbStatusLineEdit"}
        << QStringList{"internet.m2m", "fieldusr", "s3cr3t-pw", "10.64.0.17", "CEL_CONNECTED"};
    QTest::newRow("MQTT") << "mqttReload"
        << QStringList{"4500/16", "4516/1", "4517/32", "4549/16", "5500/1"}
        << QStringList{"srvLineEdit", "portLineEdit", "topicLineEdit", "idLineEdit", "mqttStatusLineEdit"}
        << QStringList{"broker.example.net", "1883", "plant/meters", "gw-0042", "CONNECTED"};
}

void TestNbiotMqtt::reloadSequences()
{
    QFETCH(QString, reload);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, texts);

    fillDevice();
    clearPageFields();
    QPushButton *command = button(reload);
    // Holds one entry per request, taken when the device reports it, since the button's state
    // during the sequence cannot be seen once click() has returned.
    QVector<bool> enabledAtRequest;
    connect(device, &SimDevice::requestReceived, this,
            [&](const SimDevice::Request &) { enabledAtRequest << command->isEnabled(); });

    command->click();
    // The lambda refers to locals of this function, while the device and the test object live on
    // into the next test. The connection is cut before the checks because a failing QCOMPARE
    // leaves the function at once.
    disconnect(device, &SimDevice::requestReceived, this, nullptr);

    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(requestList(device->requests()), requests);
    for (const SimDevice::Request &r : device->requests())
        QCOMPARE(r.functionCode, kRead);
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(edit(fields.at(i))->text(), texts.at(i));
    if (reload == "nbReload")
        QCOMPARE(w->ui->nbmodelCombox->currentText(), QString("COAP"));
    // Compares length and content together: as many entries as expected requests, each taken with
    // the button disabled. The next line checks that it was enabled again afterwards.
    QCOMPARE(enabledAtRequest, QVector<bool>(requests.size(), false));
    QVERIFY(command->isEnabled());
}

// One step that fails: the command ends on that step's failure, not on
// "OK!", and the other steps still fill their fields.
void TestNbiotMqtt::reloadStepFails_data()
{
    // "first" and "last" bound the register range that gets the fault. "expected" is only the
    // start of the message, so the silent rows can leave the rest open. "laterField" need not
    // belong to a later step: the IP is read before the NB-IoT status, and the server is the first
    // step of the MQTT Reload. It shows that one failure does not cost the other steps their
    // result.
    QTest::addColumn<QString>("reload");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("keptField");
    QTest::addColumn<QString>("laterField");
    QTest::addColumn<QString>("laterText");

    QTest::newRow("NB-IoT user exception") << "nbReload" << 4016 << 4023 << "exception"
        << "User: Read response error: Modbus Exception Response. (Mobus exception: 0x2)"
        << "userLineEdit" << "nbStatusLineEdit" << "CEL_CONNECTED";
    QTest::newRow("NB-IoT status silent") << "nbReload" << 5000 << 5000 << "silent"
        << "Status: Read response error: " << "nbStatusLineEdit" << "ipLineEdit" << "10.64.0.17";
    QTest::newRow("MQTT first step exception") << "mqttReload" << 4500 << 4515 << "exception"
        << "IOT Server: Read response error: Modbus Exception Response. (Mobus exception: 0x2)"
        << "srvLineEdit" << "mqttStatusLineEdit" << "CONNECTED";
    QTest::newRow("MQTT port silent") << "mqttReload" << 4516 << 4516 << "silent"
        << "Port: Read response error: " << "portLineEdit" << "topicLineEdit" << "plant/meters";
    // A text row answered with fewer registers than asked keeps its field.
    QTest::newRow("NB-IoT APN short") << "nbReload" << 4000 << 4015 << "short"
        << "APN: Read response error: the device answered 3 of 16 registers."
        << "apnLineEdit" << "userLineEdit" << "fieldusr";
    QTest::newRow("MQTT topic short") << "mqttReload" << 4517 << 4548 << "short"
        << "Topic: Read response error: the device answered 3 of 32 registers."
        << "topicLineEdit" << "idLineEdit" << "gw-0042";
    QTest::newRow("MQTT last step exception") << "mqttReload" << 5500 << 5500 << "exception"
        << "Status: Read response error: Modbus Exception Response. (Mobus exception: 0x2)"
        << "mqttStatusLineEdit" << "srvLineEdit" << "broker.example.net";
}

void TestNbiotMqtt::reloadStepFails()
{
    QFETCH(QString, reload);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    QFETCH(QString, keptField);
    QFETCH(QString, laterField);
    QFETCH(QString, laterText);

    fillDevice();
    clearPageFields();
    // Any text other than "exception" and "short" makes the device stay silent, so a misspelt kind
    // in a new row would run as a timeout. Modbus exception 0x02 means an illegal data address.
    if (failure == "exception")
        device->answerException(quint16(first), quint16(last), 0x02);
    else if (failure == "short")
        device->answerShort(quint16(first), quint16(last), 3);
    else
        device->staySilent(quint16(first), quint16(last));
    // Must follow clearPageFields(), which would empty it again. A failed step may neither clear
    // nor overwrite what its field held.
    edit(keptField)->setText("kept");

    button(reload)->click();
    QVERIFY2(message().startsWith(expected), qPrintable(message()));
    QCOMPARE(edit(keptField)->text(), QString("kept"));
    QCOMPARE(edit(laterField)->text(), laterText);
    QVERIFY(button(reload)->isEnabled());
    // The outcome stays in view.
    QTest::qWait(200);
    QVERIFY2(message().startsWith(expected), qPrintable(message()));
}

// A CoAP read pressed during the Reload's waits fails: that failure is
// shown as its own, and the Reload, whose reads all succeeded, ends on "OK!".
void TestNbiotMqtt::reloadIgnoresForeignFailure()
{
    fillDevice();
    clearPageFields();
    device->answerException(4700, 4732, 0x02);
    QStringList shown;
    connect(w->ui->statusBar, &QStatusBar::messageChanged, this,
            [&shown](const QString &text) { shown << text; });
    // Guards against a second press, should 4016 be requested again.
    bool pressed = false;
    connect(device, &SimDevice::requestReceived, this, [&](const SimDevice::Request &r) {
        // 4016 is the second of the Reload's six reads, so the press falls in the middle of the
        // sequence.
        if (r.address == 4016 && !pressed) {
            pressed = true;
            // The zero timer moves the click out of the device's signal handler into the event
            // loop, which the Reload keeps running while it waits. With w as context the click is
            // dropped if the window is gone by then.
            QTimer::singleShot(0, w, [this] { button("coapReload")->click(); });
        }
    });

    button("nbReload")->click();
    disconnect(device, &SimDevice::requestReceived, this, nullptr);
    disconnect(w->ui->statusBar, &QStatusBar::messageChanged, this, nullptr);

    QVERIFY(pressed);
    QCOMPARE(message(), QString("OK!"));
    // The six reads of the NB-IoT Reload plus the single one sent by the CoAP button.
    QVERIFY(device->requests().size() == 7);
    const QString foreign = "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";
    // contains() looks for the whole text, so the foreign failure must have been shown without a
    // step name in front. With "User: " or the like it would have been counted as the Reload's
    // own.
    QVERIFY2(shown.contains(foreign), qPrintable(shown.join(" | ")));
    QCOMPARE(edit("apnLineEdit")->text(), QString("internet.m2m"));
    QCOMPARE(w->ui->nbmodelCombox->currentText(), QString("COAP"));
}

// Filled fields -> the writes in order; empty fields are not written, the
// IOT mode always is.
void TestNbiotMqtt::applySkipsEmptyFields_data()
{
    // The fixed-width fields are sent in full even for the two characters "x1", while the topic
    // takes only what it needs: one register of text and one zero register, hence 4517/2.
    QTest::addColumn<QString>("apply");
    QTest::addColumn<QStringList>("filled");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("NB-IoT all") << "nbApply"
        << QStringList{"apnLineEdit", "userLineEdit", "passwordLineEdit", "ipLineEdit"}
        << QStringList{"4000/16", "4016/8", "4024/8", "5001/8", "4032/1"};
    QTest::newRow("NB-IoT none: mode only") << "nbApply" << QStringList{} << QStringList{"4032/1"};
    QTest::newRow("NB-IoT user and IP") << "nbApply" << QStringList{"userLineEdit", "ipLineEdit"}
                                        << QStringList{"4016/8", "5001/8", "4032/1"};
    QTest::newRow("MQTT all") << "mqttApply"
        << QStringList{"srvLineEdit", "portLineEdit", "topicLineEdit", "idLineEdit"}
        << QStringList{"4500/16", "4516/1", "4517/2", "4549/16"};
    QTest::newRow("MQTT none") << "mqttApply" << QStringList{} << QStringList{};
    QTest::newRow("MQTT port and client ID") << "mqttApply" << QStringList{"portLineEdit", "idLineEdit"}
                                             << QStringList{"4516/1", "4549/16"};
}

void TestNbiotMqtt::applySkipsEmptyFields()
{
    QFETCH(QString, apply);
    QFETCH(QStringList, filled);
    QFETCH(QStringList, requests);

    clearPageFields();
    // The port needs a number, as any other text would be refused before sending and its request
    // would be missing from the list.
    for (const QString &name : filled)
        edit(name)->setText(name == "portLineEdit" ? "8883" : "x1");
    // Item 1 differs from the zero that init() left in 4032, so the check of the register below
    // proves that the mode was written.
    w->ui->nbmodelCombox->setCurrentIndex(1);
    // These three fields are filled on purpose: Apply has to pass over them because of what they
    // are, not because they are empty.
    edit("nbStatusLineEdit")->setText("7");
    edit("mqttStatusLineEdit")->setText("1");
    edit("intervalLineEdit")->setText("60");

    button(apply)->click();
    // With nothing to send, nothing is said.
    QCOMPARE(message(), requests.isEmpty() ? QString() : QString("OK!"));
    QCOMPARE(requestList(device->requests()), requests);
    // Both Modbus write codes are accepted, 0x06 for a single register and 0x10 for several, so
    // the test does not fix which one a one-register row uses.
    for (const SimDevice::Request &r : device->requests())
        QVERIFY(r.functionCode == kWriteMultiple || r.functionCode == 0x06);
    if (apply == "nbApply")
        QCOMPARE(device->registerValue(4032), quint16(1));
    // State and interval registers are never written.
    QCOMPARE(device->registerValue(5000), quint16(0));
    QCOMPARE(device->registerValue(5500), quint16(0));
    QCOMPARE(device->registerValues(4565, 2), (Regs{0, 0}));
    QVERIFY(button(apply)->isEnabled());
}

// One step answered with an exception, or refused before sending: the
// command ends on that step's failure and the later steps still write.
void TestNbiotMqtt::applyStepFails_data()
{
    // "requests" tells the two kinds of failure apart. A step answered with an exception was sent
    // and stays in the list; a refused one never reached the device, so its entry is missing:
    // 4016/8 for the long user name, 4516/1 for the port "mqtt".
    QTest::addColumn<QString>("apply");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exceptionAt");   // -1: no exception
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("requests");

    const QString exception = "%1: Write response error: Modbus Exception Response. (Mobus exception: 0x4)";
    QTest::newRow("NB-IoT APN exception") << "nbApply" << "apnLineEdit" << "apn" << 4000
        << exception.arg("APN") << QStringList{"4000/16", "4016/8", "4024/8", "5001/8", "4032/1"};
    QTest::newRow("NB-IoT mode exception") << "nbApply" << "apnLineEdit" << "apn" << 4032
        << exception.arg("IOT Mode") << QStringList{"4000/16", "4016/8", "4024/8", "5001/8", "4032/1"};
    // The user field has 8 registers of two characters each, so 17 characters are one too many.
    QTest::newRow("NB-IoT user too long") << "nbApply" << "userLineEdit" << QString(17, 'u') << -1
        << "User: Write error: the text is longer than 16 characters."
        << QStringList{"4000/16", "4024/8", "5001/8", "4032/1"};
    QTest::newRow("MQTT port exception") << "mqttApply" << "portLineEdit" << "1883" << 4516
        << exception.arg("Port") << QStringList{"4500/16", "4516/1", "4517/2", "4549/16"};
    QTest::newRow("MQTT port not a number") << "mqttApply" << "portLineEdit" << "mqtt" << -1
        << "Port: Write error: \"mqtt\" is not a whole number from 0 to 65535."
        << QStringList{"4500/16", "4517/2", "4549/16"};
    QTest::newRow("MQTT client ID exception") << "mqttApply" << "idLineEdit" << "id" << 4549
        << exception.arg("Client ID") << QStringList{"4500/16", "4516/1", "4517/2", "4549/16"};
}

void TestNbiotMqtt::applyStepFails()
{
    QFETCH(QString, apply);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, exceptionAt);
    QFETCH(QString, expected);
    QFETCH(QStringList, requests);

    // Every field gets a valid text first, so each step has something to send; the row's own text
    // then replaces one of them. "ok" has two characters, which again makes the topic two
    // registers long.
    for (const char *name : {"apnLineEdit", "userLineEdit", "passwordLineEdit", "ipLineEdit",
                             "srvLineEdit", "topicLineEdit", "idLineEdit"})
        edit(name)->setText("ok");
    edit("portLineEdit")->setText("1");
    edit(field)->setText(text);
    if (exceptionAt >= 0)
        device->answerException(quint16(exceptionAt), quint16(exceptionAt), 0x04);

    button(apply)->click();
    // Unlike in reloadStepFails the whole text is compared, since no row here ends in a timeout.
    QCOMPARE(message(), expected);
    QCOMPARE(requestList(device->requests()), requests);
    QVERIFY(button(apply)->isEnabled());
    // Leaves time for a late "OK!" from one of the following steps, which must not replace the
    // failure.
    QTest::qWait(200);
    QCOMPARE(message(), expected);
}

// A mode that a read left without an item is refused; the rest is written
// and the command ends on the refusal.
void TestNbiotMqtt::applyWithoutIotMode()
{
    clearPageFields();
    w->ui->apnLineEdit->setText("iot.apn");
    // Puts the combo box in the state that iotMode() reaches by reading a value without an item.
    w->ui->nbmodelCombox->setCurrentIndex(-1);
    // Neither the 0 from init() nor 65535, the 16-bit form of index -1, so a write of either would
    // show in the last check.
    device->setRegister(4032, 1);

    BoxCatcher boxes;
    w->ui->nbApply->click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QString("Error"));
    QCOMPARE(boxes.last().text, QString("Please select the IOT mode."));
    QCOMPARE(message(), QString("IOT Mode: Please select the IOT mode."));
    // Only the APN was filled, and the mode was refused before sending, so one request remains.
    QCOMPARE(requestList(device->requests()), QStringList{"4000/16"});
    QCOMPARE(device->registerValue(4032), quint16(1));
}

// The password is shown masked, written and read back, and appears in no
// status text and no debug line, refused or not.
void TestNbiotMqtt::passwordStaysInItsField()
{
    QCOMPARE(w->ui->passwordLineEdit->echoMode(), QLineEdit::Password);
    QStringList shown;
    connect(w->ui->statusBar, &QStatusBar::messageChanged, this,
            [&](const QString &text) { shown << text; });
    // Created before the password is first typed, so it covers the accepted write, the read back
    // and both refusals.
    MessageCatcher log;

    const QString password = "Pw-4711";
    w->ui->passwordLineEdit->setText(password);
    w->ui->nbApply->click();
    QCOMPARE(message(), QString("OK!"));
    // Seven characters fill four registers, the last one ending in a zero byte, and four zero
    // registers follow. This shows that the real text is sent, not the mask characters.
    QCOMPARE(device->registerValues(4024, 8), textField(password.toLatin1(), 8));

    w->ui->passwordLineEdit->clear();
    w->ui->nbReload->click();
    QCOMPARE(w->ui->passwordLineEdit->text(), password);

    // 18 characters against a limit of 16, so the text is refused. The refusal names only the
    // limit, whereas those of the number rows quote what was typed.
    const QString tooLong = "Secret-Password-17";
    w->ui->passwordLineEdit->setText(tooLong);
    w->ui->passwordWrite->click();
    QCOMPARE(message(), QString("Write error: the text is longer than 16 characters."));
    // The same refusal reached through Apply, which puts the step's name in front; both ways have
    // to keep the text out of the message.
    w->ui->nbApply->click();
    QCOMPARE(message(), QString("PassWord: Write error: the text is longer than 16 characters."));
    // The lambda writes to the local list "shown", which ends with this function, while the status
    // bar lives until cleanup() closes the window.
    disconnect(w->ui->statusBar, &QStatusBar::messageChanged, this, nullptr);

    // Status texts and debug lines are searched together for both passwords. On failure the
    // offending line itself is printed.
    for (const QString &text : shown + log.messages()) {
        QVERIFY2(!text.contains(password), qPrintable(text));
        QVERIFY2(!text.contains(tooLong), qPrintable(text));
    }
}

// Supplies main() with an application object and runs the slots. The .moc include after it is
// needed because a class with Q_OBJECT is defined in this .cpp, so its generated code has to be
// compiled along with it.
QTEST_MAIN(TestNbiotMqtt)
#include "tst_nbiot_mqtt.moc"
