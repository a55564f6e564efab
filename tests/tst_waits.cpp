// Waits of the program: a prescribed pause lasts its whole length, and
// closing the window during any wait ends the event loop at once.

#include "logindialog.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "multistep.h"
#include "startup.h"
#include "timing.h"
#include "twodevicetest.h"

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

private:
    // Runs the application's event loop, starts begin from it, closes the
    // window once waiting() holds and gives the milliseconds from the close
    // to the end of the loop.
    qint64 closeDuring(const std::function<void()> &begin, const std::function<bool()> &waiting);
};

void TestWaits::init()
{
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
    QTest::newRow("rule chain Check") << true;
    QTest::newRow("model-name wait") << false;
}

void TestWaits::closingTheWindowEndsTheWait()
{
    QFETCH(bool, ruleCheck);
    int requestsAtClose = -1;
    qint64 took = 0;
    if (ruleCheck) {
        login(device, pty, "SIM-DEVICE-A");
        // The Check reads four blocks a second apart, then waits 6 s.
        took = closeDuring([&] { w->ui->ruleChkPushButton->click(); },
                           [&] {
                               requestsAtClose = device->requests().size();
                               return requestsAtClose >= 1;
                           });
        QCOMPARE(device->requests().size(), requestsAtClose);
    } else {
        // The model name never comes; the client gives up after 8 s.
        device->staySilent(133, 140);
        w->modbusDevice->setTimeout(8000);
        w->ui->portComboBox->addItem(pty->pathB());
        w->ui->portComboBox->setCurrentIndex(w->ui->portComboBox->count() - 1);
        took = closeDuring([&] { w->ui->connectButton->click(); },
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
    QVERIFY2(took >= 0, "the wait was never reached");
    QVERIFY2(took < 1000, qPrintable(QString("the loop ended %1 ms after the close").arg(took)));
}

QTEST_MAIN(TestWaits)
#include "tst_waits.moc"
