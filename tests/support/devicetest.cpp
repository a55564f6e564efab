/*
 * Fixture pieces for end-to-end tests: a simulated device on one end of a pseudo-terminal pair, a
 * main window's Modbus client on the other. startDevice has to run before connectWindow, which
 * needs the pair, and newWindow before anything that touches w. Tests then read the window's
 * status bar or the device's request log, which newWindow empties so that counts start from zero.
 */
#include "tests/support/devicetest.h"

#include "app/registers/regcodec.h"
#include "app/window/mainwindow.h"
#include "app/window/startup.h"
#include "tests/support/noports.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

void DeviceTest::startDevice()
{
    MainWindow::setPortLister(&noPorts);
    pty = new PtyPair;
    device = new SimDevice;
    QVERIFY2(pty->isReady(), qPrintable(pty->log()));
    QVERIFY2(device->open(pty->pathA()), qPrintable(device->errorString()));
}

void DeviceTest::stopDevice()
{
    // The device goes first, as its port is open on the pair's first end.
    delete device;
    device = nullptr;
    delete pty;
    pty = nullptr;
    MainWindow::setPortLister(nullptr);
}

void setModelName(SimDevice *target, const QString &model)
{
    // mid caps the result at eight registers, so a long name cannot spill into register 141 and
    // beyond.
    target->setRegisters(133, textToRegisters(model, 8).mid(0, 8));
}

void DeviceTest::newWindow(Made made)
{
    if (device) {
        device->clearRules();
        device->clearLog();
    }
    w = made == Made::AsStarted ? createMainWindow() : new MainWindow;
}

void DeviceTest::showWindow(int timeoutMs)
{
    QVERIFY(w && w->modbusDevice);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->modbusDevice->setTimeout(timeoutMs);
    // Without retries, a request that gets no answer fails after one time-out and is sent only
    // once.
    w->modbusDevice->setNumberOfRetries(0);
}

void DeviceTest::choosePort(const QString &path)
{
    w->ui->portComboBox->addItem(path);
    w->ui->portComboBox->setCurrentIndex(w->ui->portComboBox->count() - 1);
}

void DeviceTest::connectWindow(int timeoutMs)
{
    QVERIFY(w && pty);
    QVERIFY(openQuickClient(w->modbusDevice, pty->pathB(), timeoutMs));
}

void DeviceTest::openWindow(int timeoutMs)
{
    newWindow();
    // A failed QVERIFY returns only from the function it stands in, so the caller has to ask
    // before it goes on.
    if (QTest::currentTestFailed())
        return;
    connectWindow(timeoutMs);
}

void DeviceTest::closeWindow()
{
    delete w;
    w = nullptr;
    QTest::qWait(20);
}

QString DeviceTest::message() const
{
    return w->ui->statusBar->currentMessage();
}

bool DeviceTest::waitForMessage()
{
    QElapsedTimer clock;
    clock.start();
    while (message().isEmpty() && clock.elapsed() < 3000)
        QTest::qWait(5);
    return !message().isEmpty();
}

bool DeviceTest::waitForRequests(int n)
{
    QElapsedTimer clock;
    clock.start();
    while (device->requests().size() < n && clock.elapsed() < 3000)
        QTest::qWait(5);
    // The extra wait also lets a surplus request show up, so the exact comparison below fails when
    // more than n arrive.
    QTest::qWait(100);
    return device->requests().size() == n;
}

void DeviceTest::expectNothingSent()
{
    QTest::qWait(150);
    QCOMPARE(device->requests().size(), 0);
}

QPushButton *DeviceTest::button(const QString &name) const
{
    return w->findChild<QPushButton *>(name);
}

QLineEdit *DeviceTest::edit(const QString &name) const
{
    return w->findChild<QLineEdit *>(name);
}

void DeviceTest::click(const QString &name)
{
    QPushButton *found = button(name);
    QVERIFY2(found, qPrintable(QStringLiteral("no button %1").arg(name)));
    found->click();
}

QList<SimDevice::Request> DeviceTest::writes() const
{
    QList<SimDevice::Request> list;
    const QList<SimDevice::Request> requests = device->requests();
    for (const SimDevice::Request &r : requests) {
        // 0x10 writes multiple registers and 0x06 a single one; coil writes are not collected.
        if (r.functionCode == 0x10 || r.functionCode == 0x06)
            list << r;
    }
    return list;
}

QList<SimDevice::Request> DeviceTest::requestsAt(quint16 address) const
{
    QList<SimDevice::Request> found;
    const QList<SimDevice::Request> requests = device->requests();
    for (const SimDevice::Request &r : requests) {
        if (r.address == address)
            found << r;
    }
    return found;
}
