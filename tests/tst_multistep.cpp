// Multi-step commands end on "OK!" only when every step succeeded; otherwise
// the first failure, named after its step, stays in the status bar.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "multistep.h"
#include "ptypair.h"
#include "simdevice.h"
#include "timing.h"

#include <QLineEdit>
#include <QModbusClient>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;

namespace {
QStringList noPorts() { return {}; }
}

class TestMultiStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyStepSucceeds();
    void firstFailureStays_data();
    void firstFailureStays();
    void lateFailureCountsForItsOwnStep();
    void unansweredRequestIsBounded();
    void treatAsSuccess();
    void nestedCommandReportsToOuter();

private:
    // Read of registers 0-4, write of 100, write of 117.
    bool runThreeSteps(const QString &ownerText = "7", int pause = 50)
    {
        MultiStepCommand command(w);
        command.step("Serial");
        w->on_serialBtnRead_clicked();
        MainWindow::delay(pause);
        command.step("Owner");
        w->ui->srcIDLineEdit->setText(ownerText);
        w->writeNumber(w->ui->srcIDLineEdit, 100);
        MainWindow::delay(pause);
        command.step("AES");
        w->ui->aesLineEdit->setText("1");
        w->writeNumber(w->ui->aesLineEdit, 117);
        return command.finish();
    }
    QString message() const { return w->ui->statusBar->currentMessage(); }

    PtyPair *pty = nullptr;
    SimDevice *device = nullptr;
    MainWindow *w = nullptr;
};

void TestMultiStep::initTestCase()
{
    Timing::setScale(1.0);
    MainWindow::setPortLister(&noPorts);
    pty = new PtyPair;
    QVERIFY2(pty->isReady(), qPrintable(pty->log()));
    device = new SimDevice;
    QVERIFY2(device->open(pty->pathA()), qPrintable(device->errorString()));
}

void TestMultiStep::cleanupTestCase()
{
    delete device;
    delete pty;
    MainWindow::setPortLister(nullptr);
}

void TestMultiStep::init()
{
    device->clearRules();
    device->clearLog();
    device->setRegisters(0, Regs{1, 8, 1, 0, 3});
    w = new MainWindow;
    QVERIFY(openQuickClient(w->modbusDevice, pty->pathB()));
}

void TestMultiStep::cleanup()
{
    delete w;
    w = nullptr;
    QTest::qWait(20);
}

void TestMultiStep::everyStepSucceeds()
{
    QVERIFY(runThreeSteps());
    QCOMPARE(message(), QString("OK!"));
    const auto log = device->requests();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.at(0).address, quint16(0));
    QCOMPARE(log.at(1).address, quint16(100));
    QCOMPARE(log.at(2).address, quint16(117));
    QVERIFY(w->activeCommand == nullptr);
}

void TestMultiStep::firstFailureStays_data()
{
    QTest::addColumn<int>("exceptionAt");   // -1: none
    QTest::addColumn<QString>("ownerText");
    QTest::addColumn<QString>("expected");  // start of the final message
    QTest::addColumn<int>("requests");

    QTest::newRow("read exception") << 0 << "7" << "Serial: Read response error: " << 3;
    QTest::newRow("write exception") << 100 << "7" << "Owner: Write response error: " << 3;
    QTest::newRow("last step") << 117 << "7" << "AES: Write response error: " << 3;
    QTest::newRow("refused text") << -1 << "abc" << "Owner: Write error: \"abc\"" << 2;
}

void TestMultiStep::firstFailureStays()
{
    QFETCH(int, exceptionAt);
    QFETCH(QString, ownerText);
    QFETCH(QString, expected);
    QFETCH(int, requests);
    if (exceptionAt >= 0)
        device->answerException(quint16(exceptionAt), quint16(exceptionAt), 2);

    QVERIFY(!runThreeSteps(ownerText));
    QVERIFY2(message().startsWith(expected), qPrintable(message()));
    QCOMPARE(device->requests().size(), requests);

    // The failure stays in view: no time-out clears it.
    QTest::qWait(200);
    QVERIFY2(message().startsWith(expected), qPrintable(message()));
}

// Step 1's reply times out while step 2 is already under way.
void TestMultiStep::lateFailureCountsForItsOwnStep()
{
    device->staySilent(0, 4);
    QVERIFY(!runThreeSteps("7", 0));
    QVERIFY2(message().startsWith("Serial: Read response error: "), qPrintable(message()));
    QCOMPARE(device->requests().size(), 3);
}

void TestMultiStep::unansweredRequestIsBounded()
{
    w->modbusDevice->setTimeout(10000);
    device->staySilent(0, 4);
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    {
        MultiStepCommand command(w);
        command.step("Serial");
        w->on_serialBtnRead_clicked();
        ok = command.finish(300);
    }
    QVERIFY(!ok);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(message(), QString("Serial: the device did not answer in time."));
}

void TestMultiStep::treatAsSuccess()
{
    {
        MultiStepCommand command(w);
        command.treatAsSuccess("Stored.");
        command.step("A");
        w->ui->statusBar->showMessage("Stored.");
        QVERIFY(command.finish());
    }
    QCOMPARE(message(), QString("OK!"));
    {
        MultiStepCommand command(w);
        command.step("B");
        command.fail("skipped");
        QVERIFY(!command.finish());
    }
    QCOMPARE(message(), QString("B: skipped"));
}

void TestMultiStep::nestedCommandReportsToOuter()
{
    device->answerException(100, 100, 2);
    MultiStepCommand outer(w);
    outer.step("Page");
    QVERIFY(!runThreeSteps());
    outer.step("Next");
    w->ui->statusBar->showMessage("OK!");
    QVERIFY(!outer.finish());
    QVERIFY2(message().startsWith("Page: Owner: Write response error"), qPrintable(message()));
}

QTEST_MAIN(TestMultiStep)
#include "tst_multistep.moc"
