// Multi-step commands own the requests their steps send: they end on "OK!"
// only when every one of those succeeded, otherwise the first failure, named
// after its step, stays in the status bar; what other buttons send or show
// meanwhile is not theirs.
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs/systemdialog.h"
#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/timing.h"
#include "tests/support/devicetest.h"

#include <QAction>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;

class TestMultiStep : public DeviceTest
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
    void requestFailureKeepsItsTimeout();
    void lateFailureCountsForItsOwnStep();
    void unansweredRequestIsBounded();
    void foreignOutcomesAreNotTheCommands_data();
    void foreignOutcomesAreNotTheCommands();
    void silentCommandLeavesTheBarAlone();
    void nothingSentSaysNothing();
    void onlyReportedFailuresCount();
    void nestedCommandReportsToOuter();
    void busyControlsRestoreTheirOwnState();

private:
    // Read of registers 0-4, write of 100, write of 117.
    bool runThreeSteps(const QString &ownerText = "7", int pause = 50)
    {
        MultiStepCommand command(w);
        command.step("Serial", [&] { w->on_serialBtnRead_clicked(); });
        MainWindow::delay(pause);
        command.step("Owner", [&] {
            w->ui->srcIDLineEdit->setText(ownerText);
            w->writeNumber(w->ui->srcIDLineEdit, 100);
        });
        MainWindow::delay(pause);
        command.step("AES", [&] {
            w->ui->aesLineEdit->setText("1");
            w->writeNumber(w->ui->aesLineEdit, 117);
        });
        return command.finish();
    }
};

void TestMultiStep::initTestCase()
{
    Timing::setScale(1.0);
    startDevice();
}

void TestMultiStep::cleanupTestCase()
{
    stopDevice();
}

void TestMultiStep::init()
{
    device->setRegisters(0, Regs{1, 8, 1, 0, 3});
    openWindow();
}

void TestMultiStep::cleanup()
{
    closeWindow();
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

    // A later step's "OK!" does not replace it.
    QTest::qWait(200);
    QVERIFY2(message().startsWith(expected), qPrintable(message()));
}

// A request's error text goes after 5000 ms, as it would without a command;
// a refusal of typed text stays.
void TestMultiStep::requestFailureKeepsItsTimeout()
{
    device->answerException(100, 100, 2);
    QVERIFY(!runThreeSteps());
    QVERIFY2(message().startsWith("Owner: Write response error: "), qPrintable(message()));
    QTRY_VERIFY_WITH_TIMEOUT(message().isEmpty(), 8000);

    device->clearRules();
    QVERIFY(!runThreeSteps("abc"));
    QTest::qWait(5500);
    QVERIFY2(message().startsWith("Owner: Write error: \"abc\""), qPrintable(message()));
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
        command.step("Serial", [&] { w->on_serialBtnRead_clicked(); });
        QVERIFY(command.stepSent());
        ok = command.finish(300);
    }
    QVERIFY(!ok);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(message(), QString("Serial: the device did not answer in time."));
}

// While the command waits, another button's request fails, or a message of
// no request is shown: the command still ends on "OK!", and the other
// outcome was shown with its own text.
void TestMultiStep::foreignOutcomesAreNotTheCommands_data()
{
    QTest::addColumn<bool>("foreignRequest");
    QTest::newRow("failing request") << true;
    QTest::newRow("plain message") << false;
}

void TestMultiStep::foreignOutcomesAreNotTheCommands()
{
    QFETCH(bool, foreignRequest);
    device->answerException(117, 117, 2);
    QStringList shown;
    connect(w->ui->statusBar, &QStatusBar::messageChanged, w,
            [&shown](const QString &text) { shown << text; });

    bool ok = false;
    {
        MultiStepCommand command(w);
        command.step("Serial", [&] { w->on_serialBtnRead_clicked(); });
        // Pressed by the operator during the wait, not a step.
        if (foreignRequest) {
            w->ui->aesLineEdit->setText("1");
            w->writeNumber(w->ui->aesLineEdit, 117);
        } else {
            w->ui->statusBar->showMessage("Something else failed.");
        }
        MainWindow::delay(200);
        ok = command.finish();
    }
    QVERIFY(ok);
    QCOMPARE(message(), QString("OK!"));
    const QString foreign = foreignRequest ? QString("Write response error: ") : QString("Something else failed.");
    bool seen = false;
    for (const QString &text : qAsConst(shown))
        seen = seen || text.startsWith(foreign);
    QVERIFY2(seen, qPrintable(shown.join(" | ")));
}

// A command whose success shows nothing leaves a standing message alone;
// its failure still shows.
void TestMultiStep::silentCommandLeavesTheBarAlone()
{
    // The version read keeps the status bar and shows nothing on success.
    device->setRegisters(170, Regs(8, 0x4142));
    w->ui->statusBar->showMessage("Standing.");
    {
        MultiStepCommand command(w, OnSuccess::ShowNothing);
        command.step("Version", [&] { w->systemSettingsDialog->on_systemCheck_clicked(); });
        QVERIFY(command.stepSent());
        QVERIFY(command.finish());
    }
    QCOMPARE(message(), QString("Standing."));

    device->answerException(170, 177, 2);
    {
        MultiStepCommand command(w, OnSuccess::ShowNothing);
        command.step("Version", [&] { w->systemSettingsDialog->on_systemCheck_clicked(); });
        QVERIFY(!command.finish());
    }
    QVERIFY2(message().startsWith("Version: Read response error: "), qPrintable(message()));
}

void TestMultiStep::nothingSentSaysNothing()
{
    {
        MultiStepCommand command(w);
        command.step("Nothing", [] {});
        QVERIFY(!command.stepSent());
        QVERIFY(command.finish());
    }
    QVERIFY(message().isEmpty());
    QVERIFY(device->requests().isEmpty());
}

// A step's plain status text is no failure; a failure reported with a
// text that is already shown still counts.
void TestMultiStep::onlyReportedFailuresCount()
{
    {
        MultiStepCommand command(w);
        command.step("A", [&] {
            w->on_serialBtnRead_clicked();
            w->ui->statusBar->showMessage("Stored.");
        });
        QVERIFY(command.finish());
    }
    QCOMPARE(message(), QString("OK!"));
    {
        MultiStepCommand command(w);
        command.step("B", [] {});
        command.fail("skipped");
        QVERIFY(!command.finish());
    }
    QCOMPARE(message(), QString("B: skipped"));
    w->reportFailure("Refused.");
    {
        MultiStepCommand command(w);
        command.step("C", [&] { w->reportFailure("Refused."); });
        QVERIFY(!command.finish());
    }
    QCOMPARE(message(), QString("C: Refused."));
}

// A command run by a step of another speaks for that step.
void TestMultiStep::nestedCommandReportsToOuter()
{
    device->answerException(100, 100, 2);
    MultiStepCommand outer(w);
    bool inner = true;
    outer.step("Page", [&] { inner = runThreeSteps(); });
    QVERIFY(!inner);
    QVERIFY(w->activeCommand == &outer);
    outer.step("Next", [&] { w->ui->statusBar->showMessage("OK!"); });
    QVERIFY(!outer.finish());
    QVERIFY2(message().startsWith("Page: Owner: Write response error"), qPrintable(message()));
}

void TestMultiStep::busyControlsRestoreTheirOwnState()
{
    QPushButton *reload = w->ui->nbReload;
    QPushButton *apply = w->ui->nbApply;
    QAction action(nullptr);
    apply->setEnabled(false);
    // A page disabled around the buttons is not their own state.
    QWidget *page = reload->parentWidget();
    page->setEnabled(false);
    {
        BusyControls busy({reload, apply, reload}, {&action});
        page->setEnabled(true);
        QVERIFY(!reload->isEnabled());
        QVERIFY(!action.isEnabled());
        page->setEnabled(false);
    }
    page->setEnabled(true);
    QVERIFY(reload->isEnabled());
    QVERIFY(!apply->isEnabled());
    QVERIFY(action.isEnabled());
}

QTEST_MAIN(TestMultiStep)
#include "tst_multistep.moc"
