/*
 * Drives the group network page of the main window against a simulated device and checks both
 * ends: the widgets and status text on one side, the requests and register contents on the other.
 * The device runs for the whole test, but its registers from 100 on are zeroed and a new window is
 * opened for each row. Most tests put known values on the device, click a button, wait for the
 * status message and then compare. Those that click twice clear the request log and the status bar
 * in between, so that the second result is not mistaken for the first.
 */
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextEdit>
#include <QtTest>

using Regs = QVector<quint16>;
using Ids = QList<int>;
Q_DECLARE_METATYPE(Regs)

namespace {
const quint8 kWriteMultiple = 0x10;
// Compared in full with the caught box, so a change of wording in the application has to be
// repeated here.
const QString kBitMapBox = "Please Read Destination ID Firstly, or Clear it to write no destination!";

// The 16 bitmap registers with the given IDs set.
Regs bitMap(const Ids &ids)
{
    // ID 1 is bit 0 of the first register. ID 17 gives (17 - 1) / 16 = 1 and bit 0, so 0x0001 in
    // the second; ID 250 gives 249 / 16 = 15 and bit 9, so 0x0200 in the last. IDs must lie
    // between 1 and 256: 0 would shift by a negative count and 257 would index past the 16
    // registers.
    Regs regs(16, 0);
    for (int id : ids)
        regs[(id - 1) / 16] |= quint16(1u << ((id - 1) % 16));
    return regs;
}

Ids range(int first, int last)
{
    // Both ends are included, and the list stays empty when last is below first.
    Ids ids;
    for (int id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}
}

class TestGroupNet : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bitMapWrite_data();
    void bitMapWrite();
    void bitMapRead_data();
    void bitMapRead();
    void bitMapReadFailure_data();
    void bitMapReadFailure();
    void numberWrite_data();
    void numberWrite();
    void numberRead_data();
    void numberRead();
    void failedReads_data();
    void failedReads();
    void aesSwitchReadAndWrite_data();
    void aesSwitchReadAndWrite();
    void aesSwitchDrawsKey();
    void aesKeyWrite_data();
    void aesKeyWrite();
    void aesKeyWithZeroBytesRoundTrip();
    void serialNumber();
    void serialNumberWrittenBackAsRead_data();
    void serialNumberWrittenBackAsRead();
    void serialNumberOutsideLatin1();

private:
    // Row id - 1 holds the ID, as the rows run upwards from 1. Goes through setData like a tick in
    // the view. A failing QVERIFY marks the test as failed but returns only from this helper, so
    // the caller carries on.
    void tick(int id, bool on)
    {
        QVERIFY(w->netModel->setData(w->netModel->index(id - 1, 0), on ? Qt::Checked : Qt::Unchecked,
                                     Qt::CheckStateRole));
    }

    // Gives the IDs in row order, hence ascending, so expected lists must be ascending too.
    Ids tickedIds() const
    {
        Ids ids;
        for (const NetRow &row : w->netModel->rows) {
            if (row.isDestination)
                ids.append(row.id);
        }
        return ids;
    }

    // Reads the bitmap from the device and expects it to succeed.
    void readBitMap()
    {
        w->ui->netBitMapRead->click();
        QVERIFY(waitForMessage());
        QCOMPARE(message(), QString("OK!"));
        // Forgets the read's request and its "OK!", so that a following Write is counted from zero
        // and its own message is the one waited for.
        device->clearLog();
        w->ui->statusBar->clearMessage();
    }
};

void TestGroupNet::initTestCase()
{
    Timing::setScale(0.05);
    startDevice();
}

void TestGroupNet::cleanupTestCase()
{
    stopDevice();
}

void TestGroupNet::init()
{
    // Covers 100 to 159, which takes in all registers used below, from the owner ID at 100 to the
    // KD timeout at 150.
    device->setRegisters(100, Regs(60, 0));
    openWindow();
}

void TestGroupNet::cleanup()
{
    closeWindow();
}

// How the table got its rows, the operator's ticks -> the 16 registers
// written from 101, or the box and nothing sent.
void TestGroupNet::bitMapWrite_data()
{
    QTest::addColumn<QString>("start");   // "clear", "read" or "none"
    QTest::addColumn<Regs>("onDevice");
    QTest::addColumn<Ids>("ticked");
    QTest::addColumn<Ids>("unticked");
    QTest::addColumn<Regs>("written");

    // Spelled out by hand instead of through bitMap(), so that a mistake in the helper cannot
    // hide. IDs 1 and 16 are bits 0 and 15 of the first register, 0x8001; ID 17 opens the second;
    // ID 250 is bit 9 of the last.
    Regs edges(16, 0);
    edges[0] = 0x8001;
    edges[1] = 0x0001;
    edges[15] = 0x0200;
    QTest::newRow("IDs 1 16 17 250") << "clear" << Regs(16, 0) << Ids{1, 16, 17, 250} << Ids{} << edges;
    // The device starts with IDs 3 and 40 set, so the row also shows that Clear followed by Write
    // removes destinations the page never read.
    QTest::newRow("Clear alone writes zeros") << "clear" << bitMap({3, 40}) << Ids{} << Ids{} << Regs(16, 0);

    // IDs 251 to 255 have no row before a read; a read adds them, so that
    // writing the table back keeps them. Bit 15 of 116 is never written.
    Regs high = bitMap({251, 255});
    // That bit would stand for ID 256. The device holds it, but the expected registers are built
    // without it.
    high[15] |= 0x8000;
    QTest::newRow("read keeps 251 to 255") << "read" << high << Ids{1} << Ids{} << bitMap({1, 251, 255});
    QTest::newRow("read, untick one") << "read" << bitMap({1, 2, 200}) << Ids{} << Ids{2} << bitMap({1, 200});
    QTest::newRow("read, tick 255") << "read" << Regs(16, 0) << Ids{255} << Ids{} << bitMap({255});

    // The table set up at start is not the device's: writing it would
    // clear every destination.
    QTest::newRow("before any read") << "none" << bitMap({5}) << Ids{7} << Ids{} << Regs{};
    // A table read from the device before a disconnect is not this one's.
    QTest::newRow("read, then disconnected") << "read, reset" << bitMap({5}) << Ids{7} << Ids{} << Regs{};
    // A read that fails leaves the table unknown again.
    QTest::newRow("read, then a failed read") << "read, fail" << bitMap({5}) << Ids{7} << Ids{} << Regs{};
}

void TestGroupNet::bitMapWrite()
{
    QFETCH(QString, start);
    QFETCH(Regs, onDevice);
    QFETCH(Ids, ticked);
    QFETCH(Ids, unticked);
    QFETCH(Regs, written);

    device->setRegisters(101, onDevice);
    // The start text is matched in pieces: "read, reset" and "read, fail" first do a good read and
    // then take the step named at their end.
    if (start == "clear")
        w->ui->netBitMapClear->click();
    else if (start.startsWith("read"))
        readBitMap();
    if (start.endsWith("reset"))
        w->resetConnectionState();
    if (start.endsWith("fail")) {
        // Makes a second read fail after a good one. The rule is removed afterwards so that the
        // device would accept a Write, and the log is emptied so that only the Write's traffic
        // counts.
        device->answerException(101, 116, 0x02);
        w->ui->netBitMapRead->click();
        QVERIFY(waitForMessage());
        QVERIFY2(message().startsWith("Read response error: "), qPrintable(message()));
        device->clearRules();
        device->clearLog();
    }
    // Comes after the start steps, because both Clear and a read would replace these ticks. ID 255
    // also has no row until a read has added it.
    for (int id : ticked)
        tick(id, true);
    for (int id : unticked)
        tick(id, false);

    BoxCatcher boxes;
    w->ui->netBitMapWrite->click();

    // An empty list marks a refusal; a real write carries 16 registers, even when they are all
    // zero.
    if (written.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, kBitMapBox);
        expectNothingSent();
        // The device must still hold its own destinations, so a refused Write has not cleared
        // them.
        QCOMPARE(device->registerValues(101, 16), onDevice);
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(101));
    QCOMPARE(device->lastRequest().values, written);
}

// registers 101-116 -> the ticked IDs; a read always gives 255 rows and
// replaces the operator's ticks.
void TestGroupNet::bitMapRead_data()
{
    QTest::addColumn<Regs>("onDevice");
    QTest::addColumn<Ids>("ticked");

    Regs low(16, 0);
    // Bits 0 and 1 of the first register, hence IDs 1 and 2.
    low[0] = 0x0003;
    QTest::newRow("0x0003") << low << Ids{1, 2};
    Regs id256(16, 0);
    id256[15] = 0x8000;
    QTest::newRow("bit 15 of 116 ignored") << id256 << Ids{};
    QTest::newRow("register edges") << bitMap({16, 17, 250, 255}) << Ids{16, 17, 250, 255};
    // 16 registers hold 256 bits, but the top one is ignored, so the IDs end at 255.
    QTest::newRow("all set") << Regs(16, 0xffff) << range(1, 255);
}

void TestGroupNet::bitMapRead()
{
    QFETCH(Regs, onDevice);
    device->setRegisters(101, onDevice);
    // Leaves a tick on ID 9 and a text in the field, so that the read has something to replace. In
    // the first three rows ID 9 is not on the device and has to vanish.
    w->ui->netBitMapClear->click();
    tick(9, true);
    w->ui->BitMapTextEdit->setPlainText("old");

    w->ui->netBitMapRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(101));
    QCOMPARE(device->lastRequest().count, quint16(16));

    // Checked along with each row's ID, because tickedIds() reports only ticked rows and would
    // miss an absent or misplaced one.
    QCOMPARE(w->netModel->rowCount(), 255);
    for (int r = 0; r < 255; ++r)
        QCOMPARE(w->netModel->rows.at(r).id, r + 1);
    QTEST(tickedIds(), "ticked");
    QCOMPARE(w->ui->BitMapTextEdit->toPlainText(), QString());
}

// A failed or short bitmap read leaves the table as it was, and does not
// make a Write of the start-up table possible.
void TestGroupNet::bitMapReadFailure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exception") << "exception"
        << "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";
    QTest::newRow("short") << "short" << "Read response error: the device answered 15 of 16 registers.";
}

void TestGroupNet::bitMapReadFailure()
{
    QFETCH(QString, failure);
    QFETCH(QString, expected);

    // With every bit set on the device, even one register taken over from the short reply would
    // add ticks beside ID 9.
    device->setRegisters(101, Regs(16, 0xffff));
    if (failure == "exception")
        device->answerException(101, 116, 0x02);
    else
        device->answerShort(101, 116, 15);
    tick(9, true);

    w->ui->netBitMapRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), expected);
    // The second comparison after a pause catches a late message that would overwrite the error.
    QTest::qWait(100);
    QCOMPARE(message(), expected);
    // 250 is the size of the start-up table; a read that succeeds makes it 255.
    QCOMPARE(w->netModel->rowCount(), 250);
    QCOMPARE(tickedIds(), Ids{9});

    // With the rule gone the device would accept a Write, so the refusal has to come from the page
    // itself.
    device->clearRules();
    device->clearLog();
    BoxCatcher boxes;
    w->ui->netBitMapWrite->click();
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text, kBitMapBox);
    expectNothingSent();
}

// field, typed text -> the register written, or the "Error" box and
// nothing sent
void TestGroupNet::numberWrite_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("written");   // -1: refused
    QTest::addColumn<QString>("box");

    // The three texts give the limits, and the rows try the values on either side: 250 and 251 for
    // the owner, 300 and 301 for the timeout, 65535 and 70000 for KD.
    const QString owner = "Source ID Should between 1 and 250!";
    const QString timeout = "Response Timeout Should between 1 and 300!";
    const QString kd = "KD Timeout Should between 0 and 65535!";

    QTest::newRow("owner 1") << "owner" << "1" << 100 << 1 << QString();
    QTest::newRow("owner 250") << "owner" << "250" << 100 << 250 << QString();
    QTest::newRow("owner 0") << "owner" << "0" << 100 << -1 << owner;
    QTest::newRow("owner 251") << "owner" << "251" << 100 << -1 << owner;
    // 65537 modulo 65536 is 1, a valid owner, so the range has to be checked before the number is
    // cut to 16 bits.
    QTest::newRow("owner 65537 (would wrap to 1)") << "owner" << "65537" << 100 << -1 << owner;
    QTest::newRow("owner letters") << "owner" << "ab" << 100 << -1 << owner;
    QTest::newRow("owner empty") << "owner" << "" << 100 << -1 << owner;

    QTest::newRow("timeout 1") << "timeout" << "1" << 149 << 1 << QString();
    QTest::newRow("timeout 300") << "timeout" << "300" << 149 << 300 << QString();
    QTest::newRow("timeout 301") << "timeout" << "301" << 149 << -1 << timeout;
    QTest::newRow("timeout 0") << "timeout" << "0" << 149 << -1 << timeout;
    QTest::newRow("timeout 65537") << "timeout" << "65537" << 149 << -1 << timeout;

    QTest::newRow("kd 0") << "kd" << "0" << 150 << 0 << QString();
    QTest::newRow("kd 65535") << "kd" << "65535" << 150 << 65535 << QString();
    // 70000 - 65536 = 4464, which would look like an ordinary timeout on the device.
    QTest::newRow("kd 70000 (would be 4464)") << "kd" << "70000" << 150 << -1 << kd;
    QTest::newRow("kd -1") << "kd" << "-1" << 150 << -1 << kd;
    QTest::newRow("kd letters (would be 0)") << "kd" << "fast" << 150 << -1 << kd;
}

void TestGroupNet::numberWrite()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, address);
    QFETCH(int, written);
    QFETCH(QString, box);

    // No row writes 77, so finding it afterwards proves that the register was left alone.
    device->setRegister(quint16(address), 77);
    // Any field name other than "owner" and "timeout" falls through to the KD widgets, here and
    // for the button below, so a new field needs a branch in both.
    QLineEdit *edit = field == "owner" ? w->ui->srcIDLineEdit
                    : field == "timeout" ? w->ui->ResTOutlineEdit : w->ui->KDTimeOutlineEdit;
    QPushButton *write = field == "owner" ? w->ui->netSIDWrite
                       : field == "timeout" ? w->ui->netTimeoutWrite : w->ui->KDTimeoutWrite;
    edit->setText(text);

    BoxCatcher boxes;
    write->click();

    // Zero is a real value for KD, so only a negative number marks a refusal.
    if (written < 0) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, box);
        expectNothingSent();
        QCOMPARE(device->registerValue(quint16(address)), quint16(77));
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().address, quint16(address));
    QCOMPARE(device->registerValue(quint16(address)), quint16(written));
}

// register value -> decimal text, unsigned
void TestGroupNet::numberRead_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");

    QTest::newRow("owner") << "owner" << 100 << 17;
    QTest::newRow("timeout") << "timeout" << 149 << 300;
    // Taken as a signed 16-bit number this would show as -1.
    QTest::newRow("kd above 32767") << "kd" << 150 << 65535;
}

void TestGroupNet::numberRead()
{
    QFETCH(QString, field);
    QFETCH(int, address);
    QFETCH(int, value);

    device->setRegister(quint16(address), quint16(value));
    QLineEdit *edit = field == "owner" ? w->ui->srcIDLineEdit
                    : field == "timeout" ? w->ui->ResTOutlineEdit : w->ui->KDTimeOutlineEdit;
    QPushButton *read = field == "owner" ? w->ui->netSIDRead
                      : field == "timeout" ? w->ui->netTimeoutRead : w->ui->KDTimeoutRead;
    // No row expects "5", so the text must have come from the device.
    edit->setText("5");

    read->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(address));
    QCOMPARE(device->lastRequest().count, quint16(1));
    QCOMPARE(edit->text(), QString::number(value));
}

// Every read that fails (or answers too few registers) leaves the page as
// it was, except the owner ID, whose Read empties its field before it asks. (A reply of
// no registers to a one-register read is already refused by the client.)
void TestGroupNet::failedReads_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shortReply");

    // Each entry names a button by its object name, with the first register it reads and how many.
    // The bitmap entry, 101 with a count of 16, covers 101 to 116.
    const struct { const char *button; int first; int count; } reads[] = {
        {"netSIDRead", 100, 1}, {"netAesEnableRead", 117, 1}, {"netAesKeyRead", 118, 8},
        {"netTimeoutRead", 149, 1}, {"KDTimeoutRead", 150, 1}, {"SNPushButton", 141, 8},
        {"netBitMapRead", 101, 16},
    };
    for (const auto &r : reads) {
        QTest::addRow("%s exception", r.button) << r.button << r.first << r.count << false;
        // A reply short by one needs at least two registers, so one-register reads get only the
        // exception row.
        if (r.count > 1)
            QTest::addRow("%s short", r.button) << r.button << r.first << r.count << true;
    }
}

void TestGroupNet::failedReads()
{
    QFETCH(QString, button);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(bool, shortReply);

    // Fills 100 to 150 with 1, which matches none of the values put into the widgets below. A
    // field filled despite the failure would therefore change.
    device->setRegisters(100, Regs(51, 1));
    // The last register is first + count - 1, and one register too few is answered: the key read
    // covers 118 to 125 and gets 7 of 8.
    if (shortReply)
        device->answerShort(quint16(first), quint16(first + count - 1), quint16(count - 1));
    else
        device->answerException(quint16(first), quint16(first + count - 1), 0x02);

    w->ui->srcIDLineEdit->setText("9");
    w->ui->aesComboBox->setCurrentIndex(0);
    w->ui->aesLineEdit->setText("abcdefghijklmnop");
    w->ui->ResTOutlineEdit->setText("30");
    w->ui->KDTimeOutlineEdit->setText("500");
    w->ui->SNLineEdit->setText("SN");
    tick(4, true);

    // Looked up by object name at run time, so renaming a button in the form breaks this line
    // without a compile error.
    w->findChild<QPushButton *>(button)->click();
    QVERIFY(waitForMessage());
    const QString expected = shortReply
        ? QString("Read response error: the device answered %1 of %2 registers.").arg(count - 1).arg(count)
        : QString("Read response error: Modbus Exception Response. (Mobus exception: 0x2)");
    QCOMPARE(message(), expected);
    QTest::qWait(100);
    QCOMPARE(message(), expected);

    // All widgets are checked after each button, so a failing read that touches a neighbour's
    // field is caught as well.
    QCOMPARE(w->ui->srcIDLineEdit->text(), button == "netSIDRead" ? QString() : QString("9"));
    QCOMPARE(w->ui->aesComboBox->currentIndex(), 0);
    QCOMPARE(w->ui->aesLineEdit->text(), QString("abcdefghijklmnop"));
    QCOMPARE(w->ui->ResTOutlineEdit->text(), QString("30"));
    QCOMPARE(w->ui->KDTimeOutlineEdit->text(), QString("500"));
    QCOMPARE(w->ui->SNLineEdit->text(), QString("SN"));
    QCOMPARE(w->netModel->rowCount(), 250);
    QCOMPARE(tickedIds(), Ids{4});
}

// register 117 -> the switch, the key field untouched; then the switch's
// Write sends the index, or refuses a switch left without an item.
void TestGroupNet::aesSwitchReadAndWrite_data()
{
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");

    QTest::newRow("off to on") << 0 << 1 << 1;
    QTest::newRow("on to off") << 1 << 0 << 0;
    QTest::newRow("on stays on") << 1 << 1 << 1;
    // The box has no item for 2, so the selection becomes empty and the Write that follows must be
    // refused.
    QTest::newRow("unknown value 2") << 0 << 2 << -1;
}

void TestGroupNet::aesSwitchReadAndWrite()
{
    QFETCH(int, startIndex);
    QFETCH(int, value);
    QFETCH(int, index);

    w->ui->aesComboBox->setCurrentIndex(startIndex);
    // Set after the index, because switching to On draws a key into this field and would overwrite
    // the text.
    w->ui->aesLineEdit->setText("device key 16 ch");
    device->setRegister(117, quint16(value));

    w->ui->netAesEnableRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(117));
    QCOMPARE(w->ui->aesComboBox->currentIndex(), index);
    // A switch moved by a read must not draw a new key, or the row "off to on" would lose the text
    // set above.
    QCOMPARE(w->ui->aesLineEdit->text(), QString("device key 16 ch"));

    device->clearLog();
    // The Write sends 0 or 1, so 9 cannot be mistaken for its result.
    device->setRegister(117, 9);
    w->ui->statusBar->clearMessage();
    BoxCatcher boxes;
    w->ui->netAesEnableWrite->click();
    if (index < 0) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, QString("Please select AES Enable Off or On!"));
        expectNothingSent();
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->registerValue(117), quint16(index));
}

// The operator's switch to On puts a fresh key into the field and sends
// nothing; a switch to Off leaves the field alone.
void TestGroupNet::aesSwitchDrawsKey()
{
    // Exactly 16 digits or lower-case letters, which is the length a key Write accepts.
    const QRegularExpression shape("^[0-9a-z]{16}$");
    w->ui->aesLineEdit->setText("typed");

    w->ui->aesComboBox->setCurrentIndex(1);
    const QString first = w->ui->aesLineEdit->text();
    QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));

    // Going back to Off is also what makes a second draw possible, since selecting On again while
    // it is selected would change nothing.
    w->ui->aesComboBox->setCurrentIndex(0);
    QCOMPARE(w->ui->aesLineEdit->text(), first);

    // Drawn from the system's generator: two draws (even in the same
    // millisecond) are not the same key.
    w->ui->aesComboBox->setCurrentIndex(1);
    const QString second = w->ui->aesLineEdit->text();
    QVERIFY2(shape.match(second).hasMatch(), qPrintable(second));
    // With 36 characters for each of 16 places, two equal draws by chance are not a practical
    // concern.
    QVERIFY(second != first);

    expectNothingSent();
}

// key text, with or without a client -> the 8 registers written from 118,
// or the box (which never quotes the key) and nothing sent
void TestGroupNet::aesKeyWrite_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("client");
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QString>("box");

    const QString length = "Length of AES Key Should be 16!";
    const QString latin1 = "AES Key Should only hold Latin-1 characters!";

    // Two characters go into each register, the first in the high byte: "0" is 0x30 and "1" is
    // 0x31, giving 0x3031.
    QTest::newRow("16") << "0123456789abcdef" << true
                        << Regs{0x3031, 0x3233, 0x3435, 0x3637, 0x3839, 0x6162, 0x6364, 0x6566} << QString();
    QTest::newRow("15") << "0123456789abcde" << true << Regs{} << length;
    QTest::newRow("17") << "0123456789abcdefg" << true << Regs{} << length;
    // The length is checked before the client, so the operator gets the box even without a
    // connection.
    QTest::newRow("15 without client") << "0123456789abcde" << false << Regs{} << length;
    QTest::newRow("17 without client") << "0123456789abcdefg" << false << Regs{} << length;
    // The only row with neither registers nor box: a valid key without a client is dropped, with
    // no request and no box.
    QTest::newRow("16 without client") << "0123456789abcdef" << false << Regs{} << QString();
    // Two UTF-8 bytes here become one character, so the key is 16 long. It is sent as the single
    // byte 0xe9, which with "1" makes 0xe931.
    QTest::newRow("Latin-1 e acute") << QString::fromUtf8("\xc3\xa9") + "123456789abcdef" << true
                                     << Regs{0xe931, 0x3233, 0x3435, 0x3637, 0x3839, 0x6162, 0x6364, 0x6566}
                                     << QString();
    // The euro sign is one character, so the length of 16 passes and the Latin-1 check has to
    // refuse it.
    QTest::newRow("euro sign") << QString::fromUtf8("\xe2\x82\xac") + "123456789abcdef" << true << Regs{}
                               << latin1;
}

void TestGroupNet::aesKeyWrite()
{
    QFETCH(QString, key);
    QFETCH(bool, client);
    QFETCH(Regs, written);
    QFETCH(QString, box);

    if (!client) {
        // Deleted and set to null together, so that the window does not keep a pointer to a client
        // that is gone.
        delete w->modbusDevice;
        w->modbusDevice = nullptr;
    }
    device->setRegisters(118, Regs(8, 0x5a5a));
    w->ui->aesLineEdit->setText(key);

    BoxCatcher boxes;
    w->ui->netAesKeyWrite->click();

    // The box is tested first, because refused rows have an empty register list too. Only a row
    // with neither box nor registers gets past this branch to the next one.
    if (!box.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        QCOMPARE(boxes.last().text, box);
        expectNothingSent();
        return;
    }
    if (written.isEmpty()) {
        expectNothingSent();
        QCOMPARE(boxes.count(), 0);
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(118));
    QCOMPARE(device->lastRequest().values, written);
}

// A key with zero bytes keeps them in the field, so writing it back sends
// the same registers.
void TestGroupNet::aesKeyWithZeroBytesRoundTrip()
{
    // Zero bytes stand in the low half, in the high half, in a whole register and at the end, so
    // cutting the text at a zero or trimming it would show.
    const Regs key{0x4100, 0x0042, 0x0000, 0x3132, 0x3300, 0xff01, 0x7a7a, 0x0000};
    device->setRegisters(118, key);

    w->ui->netAesKeyRead->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().count, quint16(8));
    const QString field = w->ui->aesLineEdit->text();
    QCOMPARE(field.size(), 16);
    QCOMPARE(field.at(0), QChar('A'));
    QCOMPARE(field.at(1), QChar(0));
    // Character 10 is the high byte of register 10 / 2 = 5, which is 0xff01.
    QCOMPARE(field.at(10), QChar(0xff));

    // Clears the device's copy and the log, so that the address and values checked at the end
    // belong to the Write and not to the read.
    device->setRegisters(118, Regs(8, 0));
    device->clearLog();
    w->ui->statusBar->clearMessage();
    w->ui->netAesKeyWrite->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(118));
    QCOMPARE(device->lastRequest().values, key);
}

// The hidden serial-number row: all 16 characters read (zero bytes
// included), and a write padded to the field's 8 registers.
void TestGroupNet::serialNumber()
{
    device->setRegisters(141, Regs{0x534e, 0x3132, 0x0000, 0, 0, 0, 0, 0x0039});
    w->ui->SNPushButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(141));
    // 0x534e and 0x3132 give "SN12". The five zero registers give ten zero characters and the high
    // byte of 0x0039 the eleventh, then 0x39 is "9": 4 + 11 + 1 = 16.
    QCOMPARE(w->ui->SNLineEdit->text(), QString("SN12") + QString(11, QChar(0)) + "9");

    device->clearLog();
    w->ui->statusBar->clearMessage();
    w->ui->SNLineEdit->setText("SN-7");
    // The form keeps this button disabled as well as hidden.
    w->on_SNPushButtonWrite_clicked();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(141));
    // "SN" is 0x534e and "-7" is 0x2d37; the other six registers are sent as zeros, so nothing of
    // a longer old number remains.
    QCOMPARE(device->lastRequest().values, (Regs{0x534e, 0x2d37, 0, 0, 0, 0, 0, 0}));
}

// The 8 registers the device holds -> read into the field and written back
// as the same registers.
void TestGroupNet::serialNumberWrittenBackAsRead_data()
{
    QTest::addColumn<Regs>("stored");

    QTest::newRow("zero bytes inside and at the end") << Regs{0x534e, 0x3132, 0x0000, 0, 0, 0, 0, 0x0039};
    // Handled as a C string this would be empty, as its first byte is already the terminator.
    QTest::newRow("first byte 0") << Regs{0x0041, 0x4243, 0, 0, 0, 0, 0, 0};
    QTest::newRow("all 0") << Regs(8, 0);
    // Tab, line feed and carriage return stand near the start and two spaces at the end, so
    // trimming or replacing white space would change the registers.
    QTest::newRow("control bytes") << Regs{0x0109, 0x0a0d, 0x1b1f, 0x7f00, 0x5345, 0x5249, 0x414c, 0x2020};
    // Each byte has to become one character of the same value; decoding the bytes as UTF-8 would
    // not bring them back.
    QTest::newRow("bytes above 0x7f") << Regs{0x80ff, 0xa0e9, 0x9f00, 0, 0, 0, 0, 0xfefe};
}

void TestGroupNet::serialNumberWrittenBackAsRead()
{
    QFETCH(Regs, stored);

    device->setRegisters(141, stored);
    w->ui->SNPushButton->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    const QString field = w->ui->SNLineEdit->text();
    QCOMPARE(field.size(), 16);
    for (int i = 0; i < 16; ++i) {
        // Even positions take the high byte and odd ones the low byte: for 0x3132 in register 1,
        // position 2 is 0x31 and position 3 is 0x32.
        const int byte = i % 2 == 0 ? stored.at(i / 2) >> 8 : stored.at(i / 2) & 0xff;
        QCOMPARE(int(field.at(i).unicode()), byte);
    }

    // Replaces the stored number, so that finding it on the device again can only be the work of
    // the Write. The field keeps the text that was read.
    device->setRegisters(141, Regs(8, 0x5a5a));
    device->clearLog();
    w->ui->statusBar->clearMessage();
    // The form keeps this button disabled as well as hidden.
    w->on_SNPushButtonWrite_clicked();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(141));
    // Checks what was sent; the next line checks that it also arrived in the registers.
    QCOMPARE(device->lastRequest().values, stored);
    QCOMPARE(device->registerValues(141, 8), stored);
}

// A character without a byte of its own is still refused.
void TestGroupNet::serialNumberOutsideLatin1()
{
    device->setRegisters(141, Regs(8, 0x5a5a));
    // The zero character is allowed, as the tests above show, so the refusal must be due to
    // 0x20ac, which does not fit into one byte.
    w->ui->SNLineEdit->setText(QString("SN") + QChar(0) + QChar(0x20ac));
    w->on_SNPushButtonWrite_clicked();
    // Read without waiting, so the refusal has to be in the status bar by the time the slot
    // returns. Unlike the AES key, it is reported there and not in a box.
    QCOMPARE(message(), QString("Write error: the text may only hold Latin-1 characters."));
    expectNothingSent();
    QCOMPARE(device->registerValues(141, 8), Regs(8, 0x5a5a));
}

QTEST_MAIN(TestGroupNet)
#include "tst_groupnet.moc"
