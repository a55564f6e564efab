// Gateway serial page: Reload and Apply of registers 0 to 3 against the
// simulated device.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;
// Lets the test table store a Regs cell and hand it back through QFETCH; both sides look the
// column up by its metatype.
Q_DECLARE_METATYPE(Regs)

namespace {
// Typed quint8 like the request's function code, because QCOMPARE wants both sides to have the
// same type.
const quint8 kWriteMultiple = 0x10;
}

// One device serves the whole run, while init() and cleanup() give each data row its own window.
// Box selections therefore never carry over from one row to the next, and a test has to set up
// whatever it relies on.
class TestGatewaySerial : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void reload_data();
    void reload();
    void reloadFailure_data();
    void reloadFailure();
    void apply_data();
    void apply();
    void applyException();
};

void TestGatewaySerial::initTestCase()
{
    Timing::setScale(0.05);
    startDevice();
}

void TestGatewaySerial::cleanupTestCase()
{
    stopDevice();
}

void TestGatewaySerial::init()
{
    // Zeroed before the window opens, so that values written by an earlier row cannot pass for the
    // result of this one.
    device->setRegisters(0, Regs(8, 0));
    openWindow();
}

void TestGatewaySerial::cleanup()
{
    closeWindow();
}

// registers 0-3 -> the four boxes; before the read the boxes stand on
// "4800", "8", "2", "Even", so an unknown text keeps that item.
void TestGatewaySerial::reload_data()
{
    // Baud and parity are expected as box indexes, data bits and stop bits as box texts, since the
    // registers hold an index for the first two and the number itself for the others.
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("parity");

    QTest::newRow("baud 0 = 9600") << Regs{0, 7, 1, 0} << 0 << "7" << "1" << 0;
    QTest::newRow("baud 1 = 4800") << Regs{1, 8, 2, 2} << 1 << "8" << "2" << 2;
    QTest::newRow("baud 2 = 2400") << Regs{2, 8, 1, 1} << 2 << "8" << "1" << 1;
    QTest::newRow("baud 3 = 1200") << Regs{3, 7, 2, 0} << 3 << "7" << "2" << 0;
    QTest::newRow("baud 4 = 300") << Regs{4, 8, 1, 2} << 4 << "8" << "1" << 2;
    // An index beyond the list ends as -1, an empty selection, whereas an unmatched data or stop
    // bits text in the next row leaves the earlier item standing.
    QTest::newRow("baud 5 has no item") << Regs{5, 8, 1, 0} << -1 << "8" << "1" << 0;
    QTest::newRow("5 data bits, 3 stop bits keep items") << Regs{0, 5, 3, 0} << 0 << "8" << "2" << 0;
    QTest::newRow("parity 3 has no item") << Regs{0, 7, 1, 3} << 0 << "7" << "1" << -1;
}

void TestGatewaySerial::reload()
{
    QFETCH(Regs, regs);
    device->setRegisters(0, regs);
    // These items are chosen so that a reload has something to change. The row for baud 1 expects
    // the same first three boxes, so there only parity moves from 1 to 2.
    w->ui->s_baudCombo_2->setCurrentIndex(1);
    w->ui->s_dataBitsCombo_2->setCurrentText("8");
    w->ui->s_stopBitsCombo_2->setCurrentText("2");
    w->ui->s_parityCombo_2->setCurrentIndex(1);
    const int endNodeBaud = w->ui->s_baudCombo->currentIndex();
    const int endNodeParity = w->ui->s_parityCombo->currentIndex();

    w->ui->serialBtnRead_2->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    // All four registers have to come from a single read, not from one request per box.
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, quint8(0x03));
    QCOMPARE(device->lastRequest().address, quint16(0));
    QCOMPARE(device->lastRequest().count, quint16(4));

    QTEST(w->ui->s_baudCombo_2->currentIndex(), "baud");
    // An index alone does not show what the operator sees, so the last baud item is also checked
    // by its text.
    if (w->ui->s_baudCombo_2->currentIndex() == 4)
        QCOMPARE(w->ui->s_baudCombo_2->currentText(), QString("300"));
    QTEST(w->ui->s_dataBitsCombo_2->currentText(), "dataBits");
    QTEST(w->ui->s_stopBitsCombo_2->currentText(), "stopBits");
    QTEST(w->ui->s_parityCombo_2->currentIndex(), "parity");
    // The end-node page's boxes are its own.
    QCOMPARE(w->ui->s_baudCombo->currentIndex(), endNodeBaud);
    QCOMPARE(w->ui->s_parityCombo->currentIndex(), endNodeParity);
}

// A failed or short read reports itself and leaves every box alone.
void TestGatewaySerial::reloadFailure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");

    QTest::newRow("short") << "short" << "Read response error: the device answered 2 of 4 registers.";
    QTest::newRow("exception")
        << "exception" << "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";
    // Only the prefix is given, as the test compares with startsWith; the rest of the text is left
    // open for a device that does not answer.
    QTest::newRow("silent") << "silent" << "Read response error: ";
}

void TestGatewaySerial::reloadFailure()
{
    QFETCH(QString, failure);
    QFETCH(QString, expected);

    // Each value differs from what its box shows: baud 3 against index 2, 8 against "7", 2 against
    // "1", parity 2 against 1. Even a box filled from a partial reply would be noticed.
    device->setRegisters(0, Regs{3, 8, 2, 2});
    if (failure == "short")
        device->answerShort(0, 3, 2);
    else if (failure == "exception")
        device->answerException(0, 3, 0x02);
    else
        device->staySilent(0, 3);
    w->ui->s_baudCombo_2->setCurrentIndex(2);
    w->ui->s_parityCombo_2->setCurrentIndex(1);

    w->ui->serialBtnRead_2->click();
    QVERIFY(waitForMessage());
    QVERIFY2(message().startsWith(expected), qPrintable(message()));
    // Leaves time for a late "OK!" to replace the error before the message is looked at again.
    QTest::qWait(100);
    QVERIFY(message() != "OK!");
    QCOMPARE(w->ui->s_baudCombo_2->currentIndex(), 2);
    QCOMPARE(w->ui->s_dataBitsCombo_2->currentText(), QString("7"));
    QCOMPARE(w->ui->s_stopBitsCombo_2->currentText(), QString("1"));
    QCOMPARE(w->ui->s_parityCombo_2->currentIndex(), 1);
}

// box indexes -> registers written at 0, or the refusal and nothing sent
void TestGatewaySerial::apply_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("box");

    QTest::newRow("form defaults") << 0 << 0 << 0 << 0 << Regs{0, 7, 1, 0} << QString();
    // Index 4 is sent as 4 and parity index 1 as 1, but data bits index 1 is sent as its text 8
    // and stop bits index 1 as 2.
    QTest::newRow("300 baud, 8E2") << 4 << 1 << 1 << 1 << Regs{4, 8, 2, 1} << QString();
    QTest::newRow("odd parity") << 3 << 1 << 0 << 2 << Regs{3, 8, 1, 2} << QString();
    // Index -1 deselects the item. The empty register list goes with a refusal, and the box text
    // decides which branch of apply() runs.
    QTest::newRow("no baud item") << -1 << 1 << 0 << 0 << Regs{} << "Please select the serial baud rate.";
    QTest::newRow("no parity item") << 0 << 1 << 0 << -1 << Regs{} << "Please select the serial parity.";
}

void TestGatewaySerial::apply()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(Regs, written);
    QFETCH(QString, box);

    // No row writes a 9, so registers still at 9 show that nothing reached the device.
    device->setRegisters(0, Regs{9, 9, 9, 9});
    w->ui->s_baudCombo_2->setCurrentIndex(baud);
    w->ui->s_dataBitsCombo_2->setCurrentIndex(dataBits);
    w->ui->s_stopBitsCombo_2->setCurrentIndex(stopBits);
    w->ui->s_parityCombo_2->setCurrentIndex(parity);

    // Has to exist before the click, so that a box opened by the click is caught.
    BoxCatcher boxes;
    w->ui->serialBtn_2->click();
    if (!box.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, box);
        // A request would reach the device only after the click, so an immediate check for none
        // would prove little.
        QTest::qWait(150);
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(device->registerValues(0, 4), (Regs{9, 9, 9, 9}));
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(0));
    QCOMPARE(device->lastRequest().values, written);
}

void TestGatewaySerial::applyException()
{
    device->answerException(0, 3, 0x04);
    // QtTest fails the test if this debug message does not appear, so the line also demands the
    // output.
    QTest::ignoreMessage(QtDebugMsg, "1");
    w->ui->serialBtn_2->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("Write response error: Modbus Exception Response. (Mobus exception: 0x4)"));
    QTest::qWait(100);
    QVERIFY(message() != "OK!");
}

QTEST_MAIN(TestGatewaySerial)
#include "tst_gateway_serial.moc"
