// The auto-scan map dialog: the map table's codec and edit rules, the basic
// settings and the two-half map write, end to end against the simulated
// device.
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "pages/rtu/asdialog.h"

#include "app/registers/timing.h"
#include "pages/rtu/mapmodel.h"
#include "pages/rtu/sensorcodec.h"
#include "pages/rtu/sensoredit.h"
#include "pages/rtu/sensormodel.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "tests/support/devicethread.h"
#include "tests/support/sensortest.h"

#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

using Regs = QVector<quint16>;
// QTest::addColumn and QFETCH carry their values in a QVariant, which needs the type declared.
Q_DECLARE_METATYPE(Regs)

struct Cells
{
    // Rows count from 0, so row 10 is the first of the map's second half. The other fields are
    // plain ints and are narrowed when they are put into a MapRow.
    int row;
    int id;
    int functionCode;
    int reg;
};
using CellList = QList<Cells>;
Q_DECLARE_METATYPE(CellList)

namespace {
const quint8 kWriteMultiple = 0x10;

// What else comes up while a map Apply runs.
enum class During { Nothing, SensorEdit, TickAtStart, TickInPause, SecondHalfRefused };

// Restores the time scale when the test function ends.
struct ScaleBack
{
    // Reads the scale when it is made, so it has to be declared before the test sets another. The
    // destructor also runs when a failed check leaves the test early.
    double scale = Timing::scale();
    ~ScaleBack() { Timing::setScale(scale); }
};
} // namespace

Q_DECLARE_METATYPE(During)

class TestAutoScan : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mapCheck_data();
    void mapCheck();
    void mapApply_data();
    void mapApply();
    void mapApplyAfterFirstHalfFails();
    void mapApplyCannotStartTwice();
    void halvesOnePauseApart_data();
    void halvesOnePauseApart();
    void mapApplyNeedsCheck_data();
    void mapApplyNeedsCheck();
    void twoDialogsApplyInTurn();
    void edits_data();
    void edits();
    void refusedFunctionCodeWarnsOnce();
    void basicSettingsRoundTrip();
    void basicSettingsRefused_data();
    void basicSettingsRefused();
    void readFailuresChangeNothing_data();
    void readFailuresChangeNothing();
    void dialogsStayIndependent();

private:
    // Each call makes a new dialog and autoScanDialog then points to that one, so a test with two
    // dialogs has to keep both returned pointers.
    asDialog *openDialog()
    {
        w->asSettingAction();
        return w->autoScanDialog;
    }
    // Map Check, answered.
    void checkMap(asDialog *d)
    {
        // Cleared first, so that the message waited for is this Check's and not one left from
        // before.
        ui()->statusBar->clearMessage();
        control<QPushButton>(d, "asCheckPushButton")->click();
        // A failure here leaves only this helper; the calling test runs on.
        QVERIFY(waitForMessage());
    }
    void setRow(asDialog *d, int row, int id, int functionCode, int reg)
    {
        // Written straight into the rows, past setData(), so that no edit rule and no warning box
        // comes into play.
        MapRow &r = d->scanModel->rows[row];
        r.id = quint8(id);
        r.functionCode = quint8(functionCode);
        r.reg = quint16(reg);
    }
    Ui::MainWindow *ui() const { return w->ui; }
    QStringList rowTexts(asDialog *d, int row) const
    {
        QStringList texts;
        for (int c = 0; c < 3; ++c)
            texts << d->scanModel->index(row, c).data().toString();
        return texts;
    }
    std::unique_ptr<BoxCatcher> boxes;
};

void TestAutoScan::initTestCase()
{
    // Waits taken through Timing shrink to a hundredth: the 1800 ms pause between the map halves
    // becomes 18 ms.
    Timing::setScale(0.01);
    startDevice();
}

void TestAutoScan::cleanupTestCase()
{
    stopDevice();
}

void TestAutoScan::init()
{
    device->setUnits({1});
    // Registers 810 to 852: three basic settings and the 40 of the map. The device outlives the
    // single test, so its registers are zeroed for each one.
    device->setRegisters(810, Regs(43, 0));
    openWindow();
    boxes = std::make_unique<BoxCatcher>();
}

void TestAutoScan::cleanup()
{
    boxes.reset();
    closeWindow();
}

void TestAutoScan::mapCheck_data()
{
    QTest::addColumn<Regs>("pairs");      // from 813
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");

    // The first register of a pair holds the function code in its high byte and the ID in its low
    // byte, the second the register: 0x0305 is code 3, ID 5.
    QTest::newRow("id, code, register") << Regs{0x0305, 100} << 0 << QStringList{"5", "3", "100"};
    QTest::newRow("zero pair shows empty") << Regs{0x0305, 100, 0, 0} << 1 << QStringList{"", "", ""};
    // A code outside 1 to 4 is refused when typed in, but one that the device already holds is
    // shown as it is.
    QTest::newRow("odd code shown as read") << Regs{0xFF01, 65535} << 0
                                            << QStringList{"1", "255", "65535"};
    Regs last(40, 0);
    // Pair 19 starts at offset 38, which is registers 851 and 852, the end of the map.
    last[38] = 0x0402;
    last[39] = 7;
    QTest::newRow("last entry") << last << 19 << QStringList{"2", "4", "7"};
}

void TestAutoScan::mapCheck()
{
    QFETCH(Regs, pairs);
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    // Only the given pairs are set; the rest of the map is zero from init().
    device->setRegisters(813, pairs);

    asDialog *d = openDialog();
    control<QPushButton>(d, "asCheckPushButton")->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(d->scanModel->rowCount(), 20);
    QCOMPARE(rowTexts(d, row), cells);
    // The whole map comes in one read of 40 registers, not in halves as it is written.
    QCOMPARE(device->lastRequest().address, quint16(813));
    QCOMPARE(device->lastRequest().count, quint16(40));
}

// Rows set in the table -> the 40 map registers after Apply. The device's
// earlier map is all 0xAAAA, so a register not written shows.
void TestAutoScan::mapApply_data()
{
    QTest::addColumn<CellList>("cells");
    QTest::addColumn<Regs>("map");

    Regs packed(40, 0);
    // Rows with a function code move up within their half: row 2 lands in pair 1, because row 1
    // has no code and is left out.
    packed[0] = 0x0301; packed[1] = 10;
    packed[2] = 0x0303; packed[3] = 30;
    QTest::newRow("rows 0 and 2, row 1 without code")
        << CellList{{0, 1, 3, 10}, {1, 7, 0, 20}, {2, 3, 3, 30}} << packed;

    Regs second(40, 0);
    // The halves are packed apart. Row 12 is the first used row of rows 10 to 19, so it goes to
    // pair 10, at offset 20 or register 833. Register 0 is a valid target and is written as 0.
    second[20] = 0x0109; second[21] = 0;
    QTest::newRow("row 12 is the second half's first pair")
        << CellList{{12, 9, 1, 0}} << second;
    Regs anyField(40, 0);
    // Row 12 has only an ID and is still written, as 0x0009. Row 3 has a register but no code, and
    // in the first half that isn't enough.
    anyField[20] = 0x0009; anyField[21] = 0;
    QTest::newRow("second half takes a row with any field, first half needs a code")
        << CellList{{12, 9, 0, 0}, {3, 5, 0, 99}} << anyField;
    QTest::newRow("empty map clears the device's") << CellList{} << Regs(40, 0);
}

void TestAutoScan::mapApply()
{
    QFETCH(CellList, cells);
    QFETCH(Regs, map);
    asDialog *d = openDialog();
    checkMap(d);
    // Set after the Check, so that the dialog's table still holds the zeros it read and the marker
    // can reach the result only through a register that Apply left out.
    device->setRegisters(813, Regs(40, 0xAAAA));
    // Drops the Check's read from the log, which leaves the two writes to be counted.
    device->clearLog();
    for (const Cells &c : cells) {
        MapRow &row = d->scanModel->rows[c.row];
        row.id = quint8(c.id);
        row.functionCode = quint8(c.functionCode);
        row.reg = quint16(c.reg);
    }
    control<QPushButton>(d, "appPushButton")->click();
    // Nothing is waited for: the click returns only when Apply has finished with both halves, so
    // message and log are complete here.
    QCOMPARE(message(), QString("OK!"));

    const auto log = device->requests();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).functionCode, kWriteMultiple);
    QCOMPARE(log.at(0).address, quint16(813));
    QCOMPARE(log.at(0).count, quint16(20));
    QCOMPARE(log.at(1).address, quint16(833));
    QCOMPARE(log.at(1).count, quint16(20));
    // Compares all 40 registers, so unused pairs must have been written as zeros too.
    QCOMPARE(device->registerValues(813, 40), map);
}

void TestAutoScan::mapApplyAfterFirstHalfFails()
{
    asDialog *d = openDialog();
    checkMap(d);
    device->clearLog();
    // The rule spans registers 813 to 832, exactly the first half, so the write at 833 is answered
    // normally.
    device->answerException(813, 832, 4);
    // Row 10 is the first row of the second half, so its pair arrives at register 833 as 0x0302.
    d->scanModel->rows[10].functionCode = 3;
    d->scanModel->rows[10].id = 2;
    control<QPushButton>(d, "appPushButton")->click();

    // A refused first half doesn't hold back the second one.
    QCOMPARE(device->requests().size(), 2);
    QCOMPARE(device->requests().at(1).address, quint16(833));
    QCOMPARE(device->registerValue(833), quint16(0x0302));
    // The message names the half that failed, and the later success of the other half doesn't
    // replace it with "OK!".
    QVERIFY2(message().startsWith("Map rows 1-10: Write response error: "), qPrintable(message()));
    QVERIFY(message().contains("0x4"));
}

// Apply and Check pressed again while Apply waits for its answers: the
// second Apply is not taken, the Check reads the map as both halves left it.
void TestAutoScan::mapApplyCannotStartTwice()
{
    asDialog *d = openDialog();
    checkMap(d);
    device->clearLog();
    d->scanModel->rows[0] = MapRow{};
    d->scanModel->rows[0].id = 1;
    d->scanModel->rows[0].functionCode = 3;
    d->scanModel->rows[0].reg = 10;
    QPushButton *apply = control<QPushButton>(d, "appPushButton");
    QPushButton *check = control<QPushButton>(d, "asCheckPushButton");
    bool pressed = false;
    connect(device, &SimDevice::requestReceived, this, [&](const SimDevice::Request &r) {
        // Reacts to the first write only. The Check at the end reads from 813 as well and would
        // otherwise press the buttons again.
        if (r.address != 813 || pressed)
            return;
        pressed = true;
        // Left to the event loop, so that the clicks come while Apply waits and not inside the
        // device's own signal.
        QTimer::singleShot(0, d, [&] {
            // Changes the table under the running Apply. Were the second Apply taken, 99 would
            // reach register 814.
            d->scanModel->rows[0].reg = 99;
            apply->click();
            check->click();
        });
    });
    apply->click();
    // The lambda holds references to locals of this function, so it is taken off before they go.
    disconnect(device, &SimDevice::requestReceived, this, nullptr);
    // The two halves and then the Check, which was put off until Apply had finished.
    QVERIFY(waitForRequests(3));

    QVERIFY(pressed);
    const auto log = device->requests();
    QCOMPARE(log.at(0).address, quint16(813));
    QCOMPARE(log.at(0).functionCode, kWriteMultiple);
    QCOMPARE(log.at(1).address, quint16(833));
    QCOMPARE(log.at(2).address, quint16(813));
    QCOMPARE(log.at(2).count, quint16(40));
    // A read carries no values, which tells it from another write at the same address.
    QVERIFY(log.at(2).values.isEmpty());
    QCOMPARE(device->registerValue(814), quint16(10));
    // The Check has replaced the 99 typed in meanwhile with the 10 that the device holds.
    QCOMPARE(rowTexts(d, 0), (QStringList{"1", "3", "10"}));
    QCOMPARE(message(), QString("OK!"));
    // Both buttons must be usable again after the presses that came during the Apply.
    QVERIFY(apply->isEnabled());
    QVERIFY(check->isEnabled());
}

void TestAutoScan::halvesOnePauseApart_data()
{
    QTest::addColumn<During>("during");
    QTest::newRow("nothing else") << During::Nothing;
    // Each row names something that could hold up the second half or slip a request in between;
    // the last one has the device refuse it.
    QTest::newRow("sensor Edit opened by a double click") << During::SensorEdit;
    QTest::newRow("Auto tick due as Apply starts") << During::TickAtStart;
    QTest::newRow("Auto tick due in the pause") << During::TickInPause;
    QTest::newRow("second half refused") << During::SecondHalfRefused;
}

// The device, answering on a thread of its own, gets the second half one
// pause after the first whatever else waits meanwhile: it holds the new
// rows 1-10 with the old rows 11-20 no longer than that.
void TestAutoScan::halvesOnePauseApart()
{
    QFETCH(During, during);
    const ScaleBack scaleBack;
    // The preparation runs at a tenth of real time; only the Apply that is measured runs at full
    // time.
    Timing::setScale(0.1);

    if (during == During::SensorEdit) {
        device->setRegisters(SensorCodec::entryAddress(0), sensorEntryOf("KT-90", 3, 3, 100, 2));
        ui()->sensorUpdatePushButton->click();
        // The edit needs a sensor that has been read, so the table's first entry has to be known
        // before the double click.
        QTRY_VERIFY(w->sensorTable.known(0));
    }
    asDialog *d = openDialog();
    checkMap(d);
    setRow(d, 0, 1, 3, 10);
    setRow(d, 10, 2, 4, 20);
    // Marks the device's old map after the Check, so that a half that wasn't taken still shows
    // 0xAAAA.
    device->setRegisters(813, Regs(40, 0xAAAA));
    if (during == During::SecondHalfRefused)
        device->answerException(833, 852, 4);
    // The Apply at full time, so that a busy machine's delays stay small
    // beside the pause that is measured.
    Timing::setScale(1.0);
    // At scale 1 this is the full 1800 ms, and the limits for the gap are derived from it.
    const int pause = Timing::scaled(1800);
    if (during == During::TickAtStart || during == During::TickInPause) {
        // The tick checks only a session whose model a read has told.
        w->readModelName();
        QTRY_VERIFY(w->modelKnown);
        ui()->monitorRadioButton->click();
        QVERIFY(w->monitorTimer);
        // A single tick, so that the log holds no later ones. With 0 it is due as soon as events
        // are handled, with pause / 2 it falls due 900 ms after this line, inside the pause.
        w->monitorTimer->setSingleShot(true);
        w->monitorTimer->start(during == During::TickAtStart ? 0 : pause / 2);
    }

    // From here the device no longer depends on this thread, which the Apply keeps busy, so its
    // time stamps show when the requests came in.
    DeviceThread onItsOwn(device);
    QVERIFY(onItsOwn.isReady());
    // Leaves out the sensor, map and model reads made so far; log entry 0 is then the first half.
    device->clearLog();
    bool editShown = false;
    if (during == During::SensorEdit) {
        // Pressed while the program sleeps; it comes in once the sleep ends.
        connect(device, &SimDevice::requestReceived, device, [&](const SimDevice::Request &r) {
            // Only the first half's write sets off the double click, so it happens once.
            if (r.address != 813 || r.functionCode != kWriteMultiple)
                return;
            QThread::msleep(20);
            // The connection is direct, so this lambda runs in the device's thread. The queued
            // call takes the double click over to the window's thread, where widgets have to be
            // used.
            QMetaObject::invokeMethod(w, [&] {
                // Started before the double click, so that it is already running if the dialog
                // keeps that call from returning. Three pauses are 5400 ms: a second half that had
                // to wait for the dialog to close would be far beyond the limit.
                QTimer::singleShot(3 * pause, w->sensorEditDialog, [&] {
                    editShown = w->sensorEditDialog->isVisible();
                    w->sensorEditDialog->close();
                });
                w->on_sensorTableView_doubleClicked(w->sensorModel->index(0, 0));
            }, Qt::QueuedConnection);
        }, Qt::DirectConnection);
    }
    ui()->statusBar->clearMessage();
    control<QPushButton>(d, "appPushButton")->click();
    // The lambda refers to locals of this function and is called from the device's thread, so it
    // has to go before the function ends.
    disconnect(device, &SimDevice::requestReceived, device, nullptr);
    if (w->monitorTimer)
        w->monitorTimer->stop();

    const auto log = device->requests();
    QVERIFY(log.size() >= 2);
    QCOMPARE(log.at(0).address, quint16(813));
    QCOMPARE(log.at(0).functionCode, kWriteMultiple);
    QCOMPARE(log.at(1).address, quint16(833));
    QCOMPARE(log.at(1).functionCode, kWriteMultiple);
    const qint64 gap = log.at(1).atMs - log.at(0).atMs;
    // Between 1620 and 2880 ms for a pause of 1800. The lower limit shows that the pause is kept,
    // the upper one that nothing stretched it much.
    QVERIFY2(gap >= 0.9 * pause && gap <= 1.6 * pause,
             qPrintable(QString("second half %1 ms after the first, pause %2 ms").arg(gap).arg(pause)));
    // The first half is accepted in every case, the one with the refused second half included.
    QCOMPARE(device->registerValues(813, 2), (Regs{0x0301, 10}));

    switch (during) {
    case During::SensorEdit:
        QVERIFY(editShown);
        // The dialog did open, yet it added no request of its own.
        QCOMPARE(log.size(), 2);
        break;
    case During::TickInPause:
        // The tick ran, once the second half was out.
        QTRY_VERIFY(device->requests().size() > 2);
        // The third request is a read, so the tick came after both writes and not between them.
        QVERIFY(device->requests().at(2).functionCode == 0x03);
        break;
    case During::SecondHalfRefused:
        // The refused half leaves the device's old rows 11-20 as they were, and the message names
        // that half. The return skips the checks below, which expect it to be written.
        QCOMPARE(device->registerValues(833, 2), (Regs{0xAAAA, 0xAAAA}));
        QVERIFY2(message().startsWith("Map rows 11-20: Write response error: "), qPrintable(message()));
        QVERIFY(message().contains("0x4"));
        return;
    default:
        // Also for the tick due as Apply starts: it sends nothing during the Apply.
        QCOMPARE(log.size(), 2);
        break;
    }
    QCOMPARE(device->registerValues(833, 2), (Regs{0x0402, 20}));
    QCOMPARE(message(), QString("OK!"));
}

// Apply writes all 20 entries, so only over a map that a Check of this
// dialog read whole from the device on the link as it is now.
void TestAutoScan::mapApplyNeedsCheck_data()
{
    // Steps separated by commas and taken in order; an empty text means that Apply is pressed in a
    // fresh dialog.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("refused");
    QTest::newRow("checked") << "check" << false;
    QTest::newRow("never checked") << "" << true;
    QTest::newRow("check refused") << "exception" << true;
    QTest::newRow("check answered half the map") << "short" << true;
    // A failed Check takes back what an earlier good one allowed, although the table still shows
    // the map read before.
    QTest::newRow("checked, then a check refused") << "check,exception" << true;
    QTest::newRow("checked, then the link reopened") << "check,reopen" << true;
    // The refusal lasts only until the next good Check on the new link.
    QTest::newRow("checked, link reopened, checked again") << "check,reopen,check" << false;
    QTest::newRow("checked in the other dialog") << "other" << true;
    QTest::newRow("check answered in a later session") << "stale" << true;
    QTest::newRow("check answered in a later session, checked again") << "stale,check" << false;
}

void TestAutoScan::mapApplyNeedsCheck()
{
    QFETCH(QString, before);
    QFETCH(bool, refused);
    Regs map(40, 0);
    // One pair in each half, ID 5 with code 3 and ID 7 with code 4, so that an Apply which lost
    // either of them would show.
    map[0] = 0x0305;
    map[1] = 100;
    map[20] = 0x0407;
    map[21] = 200;
    device->setRegisters(813, map);

    // Opened first, so that d is the newer dialog; a Check in this one must not count for d.
    asDialog *other = openDialog();
    asDialog *d = openDialog();
    for (const QString &step : before.split(',', Qt::SkipEmptyParts)) {
        if (step == "check") {
            checkMap(d);
        } else if (step == "other") {
            checkMap(other);
        } else if (step == "stale") {
            // A login of another unit on the open link begins a session
            // before the Check's answer is handled.
            ui()->statusBar->clearMessage();
            control<QPushButton>(d, "asCheckPushButton")->click();
            // Called before the event loop runs again, so the answer to the Check can't have been
            // handled yet. It then belongs to the session before this one.
            w->session.loginSucceeded(99);
            QVERIFY(waitForMessage());
        } else if (step == "exception" || step == "short") {
            if (step == "exception")
                device->answerException(813, 852, 2);
            else
                device->answerShort(813, 852, 20);
            checkMap(d);
            QVERIFY2(message().startsWith("Read response error"), qPrintable(message()));
            // Without this the rule would also meet a later Check or Apply on these registers.
            device->clearRules();
        } else if (step == "reopen") {
            // The same device comes back with the same map, so a refusal can rest only on the link
            // having been reopened.
            w->modbusDevice->disconnectDevice();
            QVERIFY(openQuickClient(w->modbusDevice, pty->pathB()));
        }
    }
    // The steps leave requests in the log; what follows counts only what Apply does.
    device->clearLog();
    boxes->clear();
    // Changes one row, so that an accepted Apply has something new to write: row 1 goes to
    // registers 815 and 816.
    setRow(d, 1, 9, 4, 300);
    control<QPushButton>(d, "appPushButton")->click();

    if (!refused) {
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(writes().size(), 2);
        // Code 4 and ID 9 give 0x0409. The pairs read by the Check are written back unchanged
        // around it.
        map[2] = 0x0409;
        map[3] = 300;
        QCOMPARE(device->registerValues(813, 40), map);
        return;
    }
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().text,
             QString("Please Check the auto scan map of the connected device first."));
    // The box comes before any write, so the device's map stays whole.
    QVERIFY(writes().isEmpty());
    QCOMPARE(device->registerValues(813, 40), map);
}

// Each dialog has its own table. Another dialog's Apply and Check pressed
// during an Apply run once its halves are out: the device never holds one
// dialog's first half with the other's second.
void TestAutoScan::twoDialogsApplyInTurn()
{
    asDialog *first = openDialog();
    asDialog *second = openDialog();
    checkMap(first);
    checkMap(second);
    setRow(first, 0, 1, 3, 10);
    // Row 10 puts a pair of the same dialog into the second half, so each of the four writes can
    // be told by its values.
    setRow(first, 10, 1, 3, 11);
    setRow(second, 0, 2, 4, 20);
    setRow(second, 10, 2, 4, 21);
    device->clearLog();

    bool pressed = false;
    connect(device, &SimDevice::requestReceived, this, [&](const SimDevice::Request &r) {
        // Once only: the second dialog's Apply writes to 813 too and would press its buttons
        // again.
        if (r.address != 813 || pressed)
            return;
        pressed = true;
        // Run by the event loop while the first dialog's Apply waits, not inside the device's
        // signal.
        QTimer::singleShot(0, second, [&] {
            control<QPushButton>(second, "appPushButton")->click();
            control<QPushButton>(second, "asCheckPushButton")->click();
        });
    });
    control<QPushButton>(first, "appPushButton")->click();
    disconnect(device, &SimDevice::requestReceived, this, nullptr);
    // Two halves of the first dialog, two of the second and then the second one's Check.
    QVERIFY(waitForRequests(5));

    QVERIFY(pressed);
    QCOMPARE(boxes->count(), 0);
    const auto log = device->requests();
    // The first pair of each write tells whose it is: ID 1 with code 3 is the first dialog, ID 2
    // with code 4 the second.
    const QList<QVector<quint16>> firstPairs{log.at(0).values.mid(0, 2), log.at(1).values.mid(0, 2),
                                            log.at(2).values.mid(0, 2), log.at(3).values.mid(0, 2)};
    QCOMPARE(log.at(0).address, quint16(813));
    QCOMPARE(log.at(1).address, quint16(833));
    QCOMPARE(log.at(2).address, quint16(813));
    QCOMPARE(log.at(3).address, quint16(833));
    QCOMPARE(firstPairs, (QList<QVector<quint16>>{{0x0301, 10}, {0x0301, 11},
                                                  {0x0402, 20}, {0x0402, 21}}));
    // The Check was pressed while both Applies were still to finish and comes last, so it reads
    // what the second dialog wrote.
    QCOMPARE(log.at(4).count, quint16(40));
    QVERIFY(log.at(4).values.isEmpty());
    QCOMPARE(device->registerValues(813, 2), (Regs{0x0402, 20}));
    QCOMPARE(device->registerValues(833, 2), (Regs{0x0402, 21}));
    QCOMPARE(message(), QString("OK!"));
}

void TestAutoScan::edits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("shown");   // the cell afterwards (it held 9)
    QTest::addColumn<QString>("warning"); // empty: none

    const QString codeTip = "please input function code 1 or 2 or 3 or 4";
    QTest::newRow("id") << 0 << "247" << true << "247" << "";
    // Zero and an empty cell are the same value, so a 0 typed in shows as nothing.
    QTest::newRow("id 0 empties") << 0 << "0" << true << "" << "";
    QTest::newRow("id emptied is 0") << 0 << "" << true << "" << "";
    // A bad ID or register isn't taken: setData() returns false and the cell keeps its 9.
    QTest::newRow("id 300 refused") << 0 << "300" << false << "9"
                                    << "please input an ID from 0 to 255";
    QTest::newRow("id letters refused") << 0 << "abc" << false << "9"
                                        << "please input an ID from 0 to 255";
    QTest::newRow("code 4") << 1 << "4" << true << "4" << "";
    // A bad function code is handled in another way than a bad ID: setData() returns true, the
    // cell is emptied and the warning comes up all the same.
    QTest::newRow("code 5") << 1 << "5" << true << "" << codeTip;
    QTest::newRow("code letters") << 1 << "x" << true << "" << codeTip;
    QTest::newRow("register 65535") << 2 << "65535" << true << "65535" << "";
    // A blank counts as empty and is not refused as text that isn't a number.
    QTest::newRow("register emptied is 0") << 2 << " " << true << "" << "";
    // Emptying the code cell leaves it empty like the other columns, but it warns, as 0 is not a
    // code from 1 to 4.
    QTest::newRow("code emptied") << 1 << "" << true << "" << codeTip;
    QTest::newRow("register 70000 refused") << 2 << "70000" << false << "9"
                                            << "please input a register from 0 to 65535";
}

void TestAutoScan::edits()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, shown);
    QFETCH(QString, warning);

    mapModel model;
    model.setList(mapModel::decodeRows(Regs{0x0409, 9}));
    // Set directly, because setData() would turn a code of 9 into an empty cell.
    model.rows[0].functionCode = 9;   // every cell starts at 9
    const QModelIndex cell = model.index(0, column);
    QCOMPARE(model.setData(cell, text, Qt::EditRole), taken);
    // Gives the event loop time to bring up a warning before the boxes are counted, also where
    // none is expected.
    QTest::qWait(20);
    QCOMPARE(cell.data().toString(), shown);
    if (warning.isEmpty()) {
        QCOMPARE(boxes->count(), 0);
    } else {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("tip"));
        QCOMPARE(boxes->last().text, warning);
        QCOMPARE(boxes->last().icon, QMessageBox::Warning);
    }
}

// The editor commits again when the box takes its focus.
void TestAutoScan::refusedFunctionCodeWarnsOnce()
{
    mapModel model;
    model.setList(mapModel::decodeRows({}));
    model.setData(model.index(3, 1), "7", Qt::EditRole);
    // The same refused text a second time, before the event loop has run, must not bring a second
    // box.
    model.setData(model.index(3, 1), "7", Qt::EditRole);
    QTest::qWait(50);
    QCOMPARE(boxes->count(), 1);
}

void TestAutoScan::basicSettingsRoundTrip()
{
    // A unit other than the 1 of the other tests, so that a request with a fixed unit number would
    // show in the loop at the end.
    device->setUnits({5});
    w->ui->serverEdit->setValue(5);
    // Enable, loop time and interval at 810 to 812. A 2 in the first one shows as enabled,
    // although Apply writes 0 for a button that is off.
    device->setRegisters(810, Regs{2, 30, 600});

    asDialog *d = openDialog();
    control<QPushButton>(d, "checkMapPushButton")->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QVERIFY(control<QRadioButton>(d, "mapEnableRadioButton")->isChecked());
    QCOMPARE(control<QLineEdit>(d, "mapLoopLineEdit")->text(), QString("30"));
    QCOMPARE(control<QLineEdit>(d, "mapIntervalLineEdit")->text(), QString("600"));

    control<QRadioButton>(d, "mapEnableRadioButton")->setChecked(false);
    // The largest value that fits a register, and below it a 0 with a blank in front, which is
    // accepted.
    control<QLineEdit>(d, "mapLoopLineEdit")->setText("65535");
    control<QLineEdit>(d, "mapIntervalLineEdit")->setText(" 0");
    control<QPushButton>(d, "applyMapPushButton")->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->registerValues(810, 3), (Regs{0, 65535, 0}));
    for (const SimDevice::Request &r : device->requests())
        QCOMPARE(r.unit, quint8(5));
}

void TestAutoScan::basicSettingsRefused_data()
{
    QTest::addColumn<QString>("loop");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("text");

    // One field is wrong in each row and the other holds a good 10, so the text of the box shows
    // which field was refused.
    QTest::newRow("loop letters") << "abc" << "10" << "Loop Time Should between 0 and 65535!";
    QTest::newRow("loop too large") << "70000" << "10" << "Loop Time Should between 0 and 65535!";
    // An empty field is refused here, while in the map table it stands for 0.
    QTest::newRow("loop empty") << "" << "10" << "Loop Time Should between 0 and 65535!";
    QTest::newRow("interval negative") << "10" << "-1"
                                       << "Interval Time Should between 0 and 65535!";
}

void TestAutoScan::basicSettingsRefused()
{
    QFETCH(QString, loop);
    QFETCH(QString, interval);
    QFETCH(QString, text);

    asDialog *d = openDialog();
    control<QLineEdit>(d, "mapLoopLineEdit")->setText(loop);
    control<QLineEdit>(d, "mapIntervalLineEdit")->setText(interval);
    control<QPushButton>(d, "applyMapPushButton")->click();
    // Long enough for a request sent in spite of the box to reach the device's log.
    QTest::qWait(150);
    QCOMPARE(device->requests().size(), 0);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, text);
}

void TestAutoScan::readFailuresChangeNothing_data()
{
    QTest::addColumn<bool>("exception");
    QTest::addColumn<QString>("status");
    QTest::newRow("exception") << true << "Read response error: ";
    // Stops before the number asked for, because the same text has to fit both reads: 3 registers
    // for the basic settings, 40 for the map.
    QTest::newRow("short reply") << false << "Read response error: the device answered 2 of ";
}

void TestAutoScan::readFailuresChangeNothing()
{
    QFETCH(bool, exception);
    QFETCH(QString, status);
    // The device holds other values than the dialog shows, so anything taken over from a failed
    // read would be seen.
    device->setRegisters(810, Regs{1, 30, 600});
    device->setRegisters(813, Regs{0x0305, 100});

    asDialog *d = openDialog();
    control<QLineEdit>(d, "mapLoopLineEdit")->setText("7");
    // The device has ID 5 in this row. The short reply holds just the two registers of the first
    // pair, so a map filled in from it would show 5, 3, 100.
    d->scanModel->rows[0].id = 1;
    if (exception)
        device->answerException(810, 852, 2);
    else
        device->answerShort(810, 852, 2);

    control<QPushButton>(d, "checkMapPushButton")->click();
    QVERIFY(waitForMessage());
    QVERIFY2(message().startsWith(status), qPrintable(message()));
    QCOMPARE(control<QLineEdit>(d, "mapLoopLineEdit")->text(), QString("7"));
    // The device's enable register is 1, so a button still off shows that the failed read changed
    // nothing.
    QVERIFY(!control<QRadioButton>(d, "mapEnableRadioButton")->isChecked());

    control<QPushButton>(d, "asCheckPushButton")->click();
    QVERIFY(waitForMessage());
    QVERIFY2(message().startsWith(status), qPrintable(message()));
    // Only the ID set above is there: the failed Check neither filled the row nor cleared it.
    QCOMPARE(rowTexts(d, 0), (QStringList{"1", "", ""}));
}

void TestAutoScan::dialogsStayIndependent()
{
    device->setRegisters(813, Regs{0x0305, 100});
    asDialog *first = openDialog();
    asDialog *second = openDialog();
    QVERIFY(first != second);
    // The window remembers just the newest dialog, yet the older one has to keep working.
    QCOMPARE(w->autoScanDialog, second);
    QCOMPARE(second->windowTitle(), QString("ID-FunctionCode-Reg Settings"));
    QVERIFY(second->isVisible() && !second->isModal());
    QCOMPARE(second->size(), QSize(348, 564));
    QVERIFY(control<QPushButton>(second, "pushButton")->isHidden());

    // Pressed in the older dialog, so an answer delivered through autoScanDialog would land in the
    // wrong table.
    control<QPushButton>(first, "asCheckPushButton")->click();
    QVERIFY(waitForMessage());
    QCOMPARE(rowTexts(first, 0), (QStringList{"5", "3", "100"}));
    QCOMPARE(rowTexts(second, 0), (QStringList{"", "", ""}));
}

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in a .cpp, so the moc output is included below.
QTEST_MAIN(TestAutoScan)
#include "tst_autoscan.moc"
