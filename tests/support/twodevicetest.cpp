/*
 * Runs one window against two simulated devices, so that a test can change devices in the middle
 * of a command. startTwoDevices() comes first and stopTwoDevices() last; between them login() and
 * logout() open and close the link, and switchToBAfter() chains the two from a timer. A test then
 * waits with settle() and judges by the request log, which login() empties.
 */
#include "tests/support/twodevicetest.h"

#include "app/window/mainwindow.h"
#include "tests/support/logindriver.h"
#include "ui_mainwindow.h"

#include <QModbusClient>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

void TwoDeviceTest::startTwoDevices()
{
    startDevice();
    pty2 = new PtyPair;
    deviceB = new SimDevice;
    QVERIFY2(pty2->isReady(), qPrintable(pty2->log()));
    QVERIFY2(deviceB->open(pty2->pathA()), qPrintable(deviceB->errorString()));
    newWindow();
    showWindow(300);
    // A failed check inside a helper returns only from that helper, so the failure is asked for
    // here.
    if (QTest::currentTestFailed())
        return;
    boxes = std::make_unique<BoxCatcher>();
    switchedToB = false;
}

void TwoDeviceTest::stopTwoDevices()
{
    closeWindow();
    boxes.reset();
    delete deviceB;
    deviceB = nullptr;
    delete pty2;
    pty2 = nullptr;
    stopDevice();
}

void TwoDeviceTest::login(SimDevice *target, PtyPair *pair, const QString &model)
{
    setModelName(target, model);
    choosePort(pair->pathB());
    QVERIFY(connectAndLogin(w, "admin", "secret"));
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    // The field keeps the name's NUL padding to 16 characters.
    QCOMPARE(w->ui->portEdit_3->text(), model.leftJustified(16, QChar(0)));
    target->clearLog();
    boxes->clear();
}

void TwoDeviceTest::logout()
{
    w->ui->connectButton->click();
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(!w->loggedIn);
}

void TwoDeviceTest::switchToBAfter(int delayMs)
{
    // With w as context, the switch is dropped if the window goes first.
    QTimer::singleShot(delayMs, w, [this] {
        logout();
        login(deviceB, pty2, "SIM-DEVICE-B");
        switchedToB = w->loggedIn;
    });
}

void TwoDeviceTest::settle(SimDevice *target, int requests)
{
    QTRY_VERIFY_WITH_TIMEOUT(target->requests().size() >= requests, 5000);
    // Leaves time for surplus requests to show up in the log.
    QTest::qWait(150);
}

QList<SimDevice::Request> TwoDeviceTest::writesOf(const SimDevice *target)
{
    QList<SimDevice::Request> list;
    for (const SimDevice::Request &r : target->requests()) {
        if (r.functionCode == 0x10 || r.functionCode == 0x06)
            list << r;
    }
    return list;
}
