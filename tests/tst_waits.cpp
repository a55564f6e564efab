// Waits of the program: a prescribed pause lasts its whole length, and
// closing the window during any wait ends the event loop at once.

#include "app/link/logindialog.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/multistep.h"
#include "app/registers/timing.h"
#include "app/window/startup.h"
#include "tests/support/twodevicetest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

class TestWaits : public TwoDeviceTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pauseLastsItsWholeLength_data();
    void pauseLastsItsWholeLength();
    void closingTheWindowEndsTheWait_data();
    void closingTheWindowEndsTheWait();
    void quitEventQueuedAsAWaitBegins_data();
    void quitEventQueuedAsAWaitBegins();
    void secondWindowAfterAQuit_data();
    void secondWindowAfterAQuit();

private:
    // Runs the application's event loop, starts begin from it, closes the
    // window once waiting() holds and gives the milliseconds from the close
    // to the end of the loop.
    qint64 closeDuring(const std::function<void()> &begin, const std::function<bool()> &waiting);
    // Closes the window (or quits as quitBy says) during a rule-chain
    // Check or the model-name wait.
    qint64 closeDuringWait(bool ruleCheck);
    QString quitBy;
    // Runs body inside a new run of the application's event loop.
    void inEventLoop(const std::function<void()> &body);
};

void TestWaits::init()
{
    quitBy = QStringLiteral("close");
    Timing::setScale(1.0);
    // As the program does.
    quitWithLastWindow();
    startTwoDevices();
}

void TestWaits::cleanup()
{
    stopTwoDevices();
}

void TestWaits::pauseLastsItsWholeLength_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("command");
    // From 2000 ms on a coarse timer may fire 5 % early.
    QTest::newRow("2000 ms") << 2000 << false;
    QTest::newRow("3000 ms, a command's pause") << 3000 << true;
}

void TestWaits::pauseLastsItsWholeLength()
{
    QFETCH(int, ms);
    QFETCH(bool, command);
    QElapsedTimer clock;
    clock.start();
    if (command) {
        MultiStepCommand c(w);
        c.pause(ms);
        c.finish();
    } else {
        Timing::pump(ms);
    }
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= ms, qPrintable(QString("%1 ms").arg(took)));
}

qint64 TestWaits::closeDuring(const std::function<void()> &begin, const std::function<bool()> &waiting)
{
    QElapsedTimer sinceClose;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        if (!waiting())
            return;
        poll.stop();
        sinceClose.start();
        if (quitBy == QLatin1String("quit()"))
            QCoreApplication::quit();
        else if (quitBy == QLatin1String("Quit event"))
            QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
        else
            w->close();
    });
    // Bounds the test should the close not end the loop.
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(30000);
    QTimer::singleShot(0, w, [&] {
        poll.start();
        begin();
    });
    qApp->exec();
    return sinceClose.isValid() ? sinceClose.elapsed() : -1;
}

void TestWaits::closingTheWindowEndsTheWait_data()
{
    QTest::addColumn<bool>("ruleCheck");   // else the model-name wait after a login
    QTest::addColumn<QString>("quitBy");   // how the quit is asked for
    QTest::newRow("rule chain Check") << true << "close";
    QTest::newRow("model-name wait") << false << "close";
    QTest::newRow("rule chain Check, quit()") << true << "quit()";
    QTest::newRow("model-name wait, Quit event") << false << "Quit event";
}

qint64 TestWaits::closeDuringWait(bool ruleCheck)
{
    if (ruleCheck) {
        login(device, pty, "SIM-DEVICE-A");
        if (QTest::currentTestFailed())
            return -1;
        int requestsAtClose = -1;
        // The Check reads four blocks a second apart, then waits 6 s.
        const qint64 took = closeDuring([&] { w->ui->ruleChkPushButton->click(); },
                                        [&] {
                                            requestsAtClose = device->requests().size();
                                            return requestsAtClose >= 1;
                                        });
        // Nothing more is sent once the window is closed.
        if (device->requests().size() != requestsAtClose)
            return -2;
        return took;
    }
    // The model name never comes; the client gives up after 8 s.
    device->staySilent(133, 140);
    w->modbusDevice->setTimeout(8000);
    choosePort(pty->pathB());
    return closeDuring([&] { w->ui->connectButton->click(); },
                       [&] {
                           auto *dialog = w->findChild<logindialog *>();
                           if (dialog && dialog->isVisible()) {
                               dialog->findChild<QLineEdit *>("usernameLineEdit")->setText("admin");
                               dialog->findChild<QLineEdit *>("passwordLineEdit")->setText("x");
                               dialog->findChild<QPushButton *>("loginPushButton")->click();
                           }
                           return w->modelNameReply != nullptr;
                       });
}

void TestWaits::closingTheWindowEndsTheWait()
{
    QFETCH(bool, ruleCheck);
    QFETCH(QString, quitBy);
    this->quitBy = quitBy;
    const qint64 took = closeDuringWait(ruleCheck);
    QVERIFY2(took != -2, "a request was sent after the close");
    QVERIFY2(took >= 0, "the wait was never reached");
    QVERIFY2(took < 1000, qPrintable(QString("the loop ended %1 ms after the close").arg(took)));
    // The quit is over once the loop has returned.
    QVERIFY(!Timing::quitting());
}

void TestWaits::quitEventQueuedAsAWaitBegins_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("pump") << "pump";
    QTest::newRow("pump until") << "pumpUntil";
    QTest::newRow("pump until, without input") << "pumpUntilWithoutInput";
    QTest::newRow("a command's pause") << "pause";
}

// A Quit event that no loop has delivered yet when a wait begins (posted
// by the pass that ended the wait's previous loop, say) ends that wait and
// the application's loop.
void TestWaits::quitEventQueuedAsAWaitBegins()
{
    QFETCH(QString, wait);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(10000);
    bool ranToItsEnd = true;
    bool quittingAfter = false;
    QTimer::singleShot(0, w, [&] {
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
        if (wait == QLatin1String("pump")) {
            Timing::pump(3000);
        } else if (wait == QLatin1String("pumpUntil")) {
            ranToItsEnd = !Timing::pumpUntil([] { return false; }, 3000);
        } else if (wait == QLatin1String("pumpUntilWithoutInput")) {
            ranToItsEnd = !Timing::pumpUntilWithoutInput([] { return false; }, 3000);
        } else {
            MultiStepCommand c(w);
            c.pause(3000);
            c.finish();
        }
        quittingAfter = Timing::quitting();
    });
    qApp->exec();
    QVERIFY2(quittingAfter, "the wait ran on after the Quit event");
    QVERIFY2(ranToItsEnd, "the wait's condition cannot hold");
    QVERIFY2(bound.isActive(), "the Quit event did not end the loop");
    QVERIFY(!Timing::quitting());
}

void TestWaits::inEventLoop(const std::function<void()> &body)
{
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(30000);
    QTimer::singleShot(0, qApp, [&] {
        // Nothing of the earlier quit is left once the loop runs again.
        QVERIFY(!Timing::quitting());
        if (!QTest::currentTestFailed())
            body();
        bound.stop();
        QCoreApplication::quit();
    });
    qApp->exec();
}

void TestWaits::secondWindowAfterAQuit_data()
{
    QTest::addColumn<bool>("ruleCheck");
    QTest::addColumn<bool>("inLoop"); // the second window runs in a new run of the loop
    QTest::newRow("rule chain Check, then a new loop") << true << true;
    QTest::newRow("rule chain Check, then no loop") << true << false;
    QTest::newRow("model-name wait, then a new loop") << false << true;
    QTest::newRow("model-name wait, then no loop") << false << false;
}

// As a program that builds a new window after the first one was closed
// during a wait: the second logs in and runs a command.
void TestWaits::secondWindowAfterAQuit()
{
    QFETCH(bool, ruleCheck);
    QFETCH(bool, inLoop);
    const qint64 took = closeDuringWait(ruleCheck);
    QVERIFY2(took >= 0, "the first window's wait ended otherwise");

    closeWindow();
    device->clearRules();
    newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->modbusDevice->setTimeout(300);
    w->modbusDevice->setNumberOfRetries(0);
    Timing::setScale(0.1);

    auto second = [&] {
        login(device, pty, "SIM-DEVICE-A");
        if (QTest::currentTestFailed())
            return;
        // The schedule and mode Check: two reads, then "OK!".
        w->ui->sensorTimeCheckPushButton->click();
    };
    if (inLoop)
        inEventLoop(second);
    else
        second();
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(w->loggedIn);
    QCOMPARE(w->ui->statusBar->currentMessage(), QStringLiteral("OK!"));
    QCOMPARE(device->requests().size(), 2);
}

QTEST_MAIN(TestWaits)
#include "tst_waits.moc"
