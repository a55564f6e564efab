// RTU sensor Edit while its dialog waits: whatever the operator does
// meanwhile on the table or the link, the device ends up holding the edit
// or the entry it had, never zeros or another device's entry, and the
// status bar claims no write the device did not get.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/rtu/sensorcodec.h"
#include "pages/rtu/sensoredit.h"
#include "tests/support/sensortest.h"
#include "tests/support/twodevicetest.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

using Regs = QVector<quint16>;

const int kSlot = 2;
const int kEntries = 4;   // on each device

// What the dialog is given: name EDITED, slave ID 77, function code 1,
// address 4000, length 64.
const Regs kEdited = sensorEntryOf("EDITED", 77, 1, 4000, 64);

const QString kChanged = "The sensor entry has changed, please check it and try again.";

// What happens while the dialog is open.
enum Interference {
    PressReload,          // the buttons and the menu, as the operator has them
    PressClear,
    PressAdd,
    MenuDelete,
    SecondEdit,           // a double click on another row
    ReloadRuns,           // Reload run anyway (its slot called), device unchanged
    ReloadFirstRefused,   // ... and the device refuses entries 1-10
    ReloadOtherEntry,     // ... and the device's entry changed meanwhile
    Disconnect,
    LoginB,
    LoginBReadB           // and B's table read (Reload's slot called)
};

// Before the dialog's Edit button is pressed, or right after (before the
// waiting command takes the row).
enum When { WhileOpen, AfterEditButton };

} // namespace

Q_DECLARE_METATYPE(Interference)
Q_DECLARE_METATYPE(When)

class TestSensorEdit : public TwoDeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void interferenceDuringWait_data();
    void interferenceDuringWait();
    void quitDuringWait();

private:
    void interfere(Interference what);
    void fillAndPressEdit();
    sensor_edit *dialog() const { return w->sensorEditDialog; }
};

void TestSensorEdit::initTestCase()
{
    Timing::setScale(0.1);
}

void TestSensorEdit::init()
{
    startTwoDevices();
    if (QTest::currentTestFailed())
        return;
    device->setRegisters(500, sensorTableOf("A", kEntries));
    deviceB->setRegisters(500, sensorTableOf("B", kEntries));
    login(device, pty, "SIM-DEVICE-A");
    w->ui->tabWidget->setCurrentIndex(MainWindow::kRtuPage);
    w->ui->sensorUpdatePushButton->click();
    settle(device, 2);
    QCOMPARE(w->sensorRows.at(kSlot).name, QString("A2"));
    device->clearLog();
    boxes->clear();
}

void TestSensorEdit::cleanup()
{
    stopTwoDevices();
}

void TestSensorEdit::fillAndPressEdit()
{
    auto *d = dialog();
    d->findChild<QLineEdit *>("sensorTypeLE")->setText("EDITED");
    d->findChild<QLineEdit *>("sensorSlaveId")->setText("77");
    d->findChild<QComboBox *>("sensorFunctionCodeComboBox")->setCurrentIndex(0);
    d->findChild<QLineEdit *>("sensorPLCAddress")->setText("4000");
    d->findChild<QLineEdit *>("sensorLLE")->setText("64");
    d->findChild<QPushButton *>("sensorAddPushButton")->click();
}

void TestSensorEdit::interfere(Interference what)
{
    switch (what) {
    case PressReload:
        QTest::mouseClick(w->ui->sensorUpdatePushButton, Qt::LeftButton);
        break;
    case PressClear:
        QTest::mouseClick(w->ui->sensorClearPushButton, Qt::LeftButton);
        break;
    case PressAdd:
        w->ui->sensorTypeLineEdit->setText("NEW");
        w->ui->sensorSlaveId->setText("5");
        w->ui->sensorLength->setText("1");
        w->ui->sensorPLCAddress->setText("1");
        QTest::mouseClick(w->ui->sensorAddPushButton, Qt::LeftButton);
        break;
    case MenuDelete: {
        // The menu as the operator gets it; a click on its Delete entry.
        QTableView *view = w->ui->sensorTableView;
        w->sensMensu(view->visualRect(w->sensorModel->index(kSlot, 0)).center());
        QMenu *menu = w->sensorMenu;
        QTRY_VERIFY(menu->isVisible());
        QAction *remove = menu->actions().at(1);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
        menu->hide();
        break;
    }
    case SecondEdit:
        w->on_sensorTableView_doubleClicked(w->sensorModel->index(0, 0));
        break;
    case ReloadOtherEntry:
        device->setRegisters(500 + 7 * kSlot, sensorEntryOf("OTHER", 5, 4, 9, 3));
        w->on_sensorUpdatePushButton_clicked();
        break;
    case ReloadFirstRefused:
        device->answerException(500, 569, 0x02);
        w->on_sensorUpdatePushButton_clicked();
        break;
    case ReloadRuns:
        w->on_sensorUpdatePushButton_clicked();
        break;
    case Disconnect:
        logout();
        break;
    case LoginB:
    case LoginBReadB:
        logout();
        login(deviceB, pty2, "SIM-DEVICE-B");
        if (what == LoginBReadB)
            w->on_sensorUpdatePushButton_clicked();
        break;
    }
}

void TestSensorEdit::interferenceDuringWait_data()
{
    QTest::addColumn<Interference>("what");
    QTest::addColumn<When>("when");
    QTest::addColumn<bool>("written");   // false: refused, nothing written
    QTest::addColumn<Regs>("onA");       // entry kSlot of device A afterwards
    QTest::addColumn<QString>("refusal");   // the box that says why, when refused

    const Regs old = sensorTableOf("A", kEntries).mid(7 * kSlot, 7);
    const Regs other = sensorEntryOf("OTHER", 5, 4, 9, 3);
    // The connection changed: B's table not read, or read.
    const QString unread = SensorCodec::sessionChangedMessage(false);
    const QString reread = SensorCodec::sessionChangedMessage(true);

    QTest::newRow("reload pressed") << PressReload << WhileOpen << true << kEdited << QString();
    QTest::newRow("reload pressed after edit") << PressReload << AfterEditButton << true << kEdited << QString();
    QTest::newRow("clear pressed") << PressClear << WhileOpen << true << kEdited << QString();
    QTest::newRow("clear pressed after edit") << PressClear << AfterEditButton << true << kEdited << QString();
    QTest::newRow("add pressed") << PressAdd << WhileOpen << true << kEdited << QString();
    QTest::newRow("delete from the menu") << MenuDelete << WhileOpen << true << kEdited << QString();
    QTest::newRow("second edit") << SecondEdit << WhileOpen << true << kEdited << QString();
    QTest::newRow("reload run, entry unchanged") << ReloadRuns << WhileOpen << true << kEdited << QString();
    QTest::newRow("reload run after edit") << ReloadRuns << AfterEditButton << false << old << kChanged;
    QTest::newRow("reload run, first block refused")
        << ReloadFirstRefused << WhileOpen << false << old << kChanged;
    QTest::newRow("reload run after edit, first block refused")
        << ReloadFirstRefused << AfterEditButton << false << old << kChanged;
    QTest::newRow("reload run, entry changed") << ReloadOtherEntry << WhileOpen << false << other << kChanged;
    QTest::newRow("reload run after edit, entry changed")
        << ReloadOtherEntry << AfterEditButton << false << other << kChanged;
    QTest::newRow("disconnect") << Disconnect << WhileOpen << false << old << unread;
    QTest::newRow("disconnect after edit") << Disconnect << AfterEditButton << false << old << unread;
    QTest::newRow("login to B") << LoginB << WhileOpen << false << old << unread;
    QTest::newRow("login to B after edit") << LoginB << AfterEditButton << false << old << unread;
    QTest::newRow("login to B, B read") << LoginBReadB << WhileOpen << false << old << reread;
    QTest::newRow("login to B after edit, B read")
        << LoginBReadB << AfterEditButton << false << old << reread;
}

void TestSensorEdit::interferenceDuringWait()
{
    QFETCH(Interference, what);
    QFETCH(When, when);
    QFETCH(bool, written);
    QFETCH(Regs, onA);
    QFETCH(QString, refusal);

    bool acted = false;
    int secondRow = -1;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (acted || !dialog()->isVisible())
            return;
        acted = true;
        if (when == AfterEditButton)
            fillAndPressEdit();
        interfere(what);
        secondRow = dialog()->row;
        // What the bar shows from here on is the edit's.
        w->statusBar()->clearMessage();
        if (when == WhileOpen)
            fillAndPressEdit();
    });
    driver.start(5);
    // Ends the wait if nothing else does, so that a hang shows as a failure.
    bool rescued = false;
    QTimer::singleShot(20000, dialog(), [&] {
        rescued = true;
        dialog()->hide();
    });

    w->ui->sensorTableView->setCurrentIndex(w->sensorModel->index(kSlot, 0));
    w->sensEdit();
    driver.stop();

    QVERIFY(acted);
    QVERIFY2(!rescued, "the edit wait did not end");
    QCOMPARE(secondRow, kSlot);
    QVERIFY(!dialog()->isVisible());
    QTest::qWait(200);

    // Nothing of A's reaches B, and B keeps its table.
    QVERIFY(writesOf(deviceB).isEmpty());
    QCOMPARE(deviceB->registerValues(500, 28), sensorTableOf("B", kEntries));

    const QList<SimDevice::Request> onDevice = writesOf(device);
    QCOMPARE(device->registerValues(500 + 7 * kSlot, 7), onA);
    const Regs table = sensorTableOf("A", kEntries);
    QCOMPARE(device->registerValues(500, 7 * kSlot), table.mid(0, 7 * kSlot));
    QCOMPARE(device->registerValues(500 + 7 * (kSlot + 1), 7), table.mid(7 * (kSlot + 1), 7));

    QList<BoxCatcher::Box> changed;
    for (const BoxCatcher::Box &b : boxes->boxes()) {
        if (b.text == kChanged || b.text.startsWith("The device connection has changed"))
            changed << b;
    }
    if (written) {
        QCOMPARE(onDevice.size(), 1);
        QCOMPARE(int(onDevice.first().address), 500 + 7 * kSlot);
        QVERIFY(changed.isEmpty());
        QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
        QCOMPARE(w->sensorModel->rows.at(kSlot).name, QString("EDITED"));
    } else {
        QVERIFY(onDevice.isEmpty());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().text, refusal);
        QCOMPARE(changed.first().title, QString("Error"));
        QVERIFY(w->statusBar()->currentMessage() != QString("OK!"));
    }

    // The table's commands are back.
    QVERIFY(w->ui->sensorUpdatePushButton->isEnabled());
    QVERIFY(w->ui->sensorClearPushButton->isEnabled());
    QVERIFY(w->ui->sensorAddPushButton->isEnabled());
    for (QAction *a : w->sensorMenu->actions())
        QVERIFY(a->isEnabled());
}

// Once the application quits, the wait ends with the dialog still open and
// nothing is written. (A wait that misses the quit never ends: no event
// runs any more, so this test then hangs until its time-out.)
void TestSensorEdit::quitDuringWait()
{
    bool quit = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (quit || !dialog()->isVisible())
            return;
        quit = true;
        QCoreApplication::quit();
    });
    driver.start(5);

    w->ui->sensorTableView->setCurrentIndex(w->sensorModel->index(kSlot, 0));
    w->sensEdit();
    driver.stop();
    QVERIFY(quit);
    QVERIFY(Timing::quitting());

    // Let event loops run again: exec() starts and ends the application's
    // loop, which clears its quit state.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    Timing::pump(1);
    QVERIFY(!Timing::quitting());

    QVERIFY(dialog()->isVisible());
    dialog()->close();
    QTest::qWait(200);
    QVERIFY(writesOf(device).isEmpty());
    QCOMPARE(device->registerValues(500, 28), sensorTableOf("A", kEntries));
}

QTEST_MAIN(TestSensorEdit)
#include "tst_sensoredit.moc"
