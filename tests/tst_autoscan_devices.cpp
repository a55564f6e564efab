// The auto-scan map between two devices: a map read from device A is not
// written to device B, and an Apply that A's Disconnect and B's login
// overtake sends nothing to B and claims no success.
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/rtu/asdialog.h"
#include "pages/rtu/mapmodel.h"
#include "tests/support/twodevicetest.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using Regs = QVector<quint16>;

class TestAutoScanDevices : public TwoDeviceTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mapOfANotWrittenToB();
    void loginToBWhileAnswersAwaited();

private:
    asDialog *openDialog()
    {
        w->asSettingAction();
        return w->autoScanDialog;
    }
    void checkMap(asDialog *d)
    {
        w->ui->statusBar->clearMessage();
        control<QPushButton>(d, "asCheckPushButton")->click();
        QVERIFY(waitForMessage());
        QCOMPARE(message(), QString("OK!"));
    }
    static Regs mapWithFirstEntry(quint16 pair, quint16 reg)
    {
        Regs map(40, 0);
        map[0] = pair;
        map[1] = reg;
        return map;
    }
};

void TestAutoScanDevices::init()
{
    Timing::setScale(0.1);
    startTwoDevices();
}

void TestAutoScanDevices::cleanup()
{
    stopTwoDevices();
}

void TestAutoScanDevices::mapOfANotWrittenToB()
{
    device->setRegisters(813, mapWithFirstEntry(0x0301, 10));
    const Regs mapOfB = mapWithFirstEntry(0x0402, 20);
    deviceB->setRegisters(813, mapOfB);

    login(device, pty, "SIM-DEVICE-A");
    asDialog *d = openDialog();
    checkMap(d);
    logout();
    login(deviceB, pty2, "SIM-DEVICE-B");

    control<QPushButton>(d, "appPushButton")->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().text,
             QString("Please Check the auto scan map of the connected device first."));
    QVERIFY(writesOf(deviceB).isEmpty());
    QCOMPARE(deviceB->registerValues(813, 40), mapOfB);

    // Read from B, the map goes to B.
    checkMap(d);
    d->scanModel->rows[1].id = 5;
    d->scanModel->rows[1].functionCode = 3;
    d->scanModel->rows[1].reg = 50;
    control<QPushButton>(d, "appPushButton")->click();
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(writesOf(deviceB).size(), 2);
    QCOMPARE(deviceB->registerValues(813, 4), (Regs{0x0402, 20, 0x0305, 50}));
    QVERIFY(writesOf(device).isEmpty());
}

// Nothing runs in the pause between the halves, so A's Disconnect and B's
// login come while the Apply waits for the answers: nothing goes to B and
// no success is claimed.
void TestAutoScanDevices::loginToBWhileAnswersAwaited()
{
    login(device, pty, "SIM-DEVICE-A");
    asDialog *d = openDialog();
    checkMap(d);
    d->scanModel->rows[0].id = 1;
    d->scanModel->rows[0].functionCode = 3;
    d->scanModel->rows[10].id = 2;
    d->scanModel->rows[10].functionCode = 4;
    device->answerLate(833, 852, 250);
    device->clearLog();

    bool switchStarted = false;
    connect(device, &SimDevice::requestReceived, this, [&](const SimDevice::Request &r) {
        if (r.address != 833 || switchStarted)
            return;
        switchStarted = true;
        switchToBAfter(50);
    });
    control<QPushButton>(d, "appPushButton")->click();
    disconnect(device, &SimDevice::requestReceived, this, nullptr);

    QVERIFY(switchStarted);
    QVERIFY(switchedToB);
    QVERIFY(writesOf(deviceB).isEmpty());
    const QList<SimDevice::Request> toA = writesOf(device);
    QCOMPARE(toA.size(), 2);
    QCOMPARE(toA.at(0).address, quint16(813));
    QCOMPARE(toA.at(1).address, quint16(833));
    QVERIFY2(message().endsWith("Device not connected."), qPrintable(message()));

    // B's map was never read.
    boxes->clear();
    control<QPushButton>(d, "appPushButton")->click();
    QCOMPARE(boxes->count(), 1);
    QVERIFY(writesOf(deviceB).isEmpty());
}

QTEST_MAIN(TestAutoScanDevices)
#include "tst_autoscan_devices.moc"
