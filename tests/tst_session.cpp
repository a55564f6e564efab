// One session per login: a repeated login answer is not a new session, an
// event-log download or an M-Bus scan that gives the link back goes on with
// the session; a Disconnect and a login to another device, or a scan after
// which the link does not come back, end it; each refusal says why.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs/systemdialog.h"
#include "app/link/logindialog.h"
#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "pages/gateway/dlmsmodel.h"
#include "pages/gateway/obiscodec.h"
#include "pages/gateway/obisedit.h"
#include "pages/rtu/asdialog.h"
#include "pages/rtu/mapmodel.h"
#include "pages/rtu/rulechainedit.h"
#include "pages/rtu/rulecodec.h"
#include "pages/rtu/sensorcodec.h"
#include "pages/rtu/sensoredit.h"
#include "pages/rtu/ymodem/ymodem.h"
#include "tests/support/logindriver.h"
#include "tests/support/sensortest.h"
#include "tests/support/twodevicetest.h"
#include "tests/support/ymodemsender.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QModbusClient>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Regs = QVector<quint16>;

const int kSlot = 1;
const int kEntries = 3;   // on each device

const Regs kEdited = sensorEntryOf("EDITED", 77, 1, 4000, 64);

// An event-log file of one event tagged tag (up to 8 characters).
QByteArray oneEventLog(const QByteArray &tag = "T1")
{
    QByteArray file("ELOG-HEADER-0123", 16);
    QByteArray record = tag.left(8);
    record.append(8 - record.size(), '\0');
    record += QByteArray("\x05\x00\x01\x00\x06\x00\x00\xf1\x53\x65\x01\x00", 12);
    return file + record;
}

QList<SimDevice::Request> writesFrom(const SimDevice *target, int first, int last)
{
    QList<SimDevice::Request> list;
    for (const SimDevice::Request &r : target->requests()) {
        if ((r.functionCode == 0x10 || r.functionCode == 0x06) && r.address >= first
            && r.address <= last)
            list << r;
    }
    return list;
}

enum Across { EventLogDownload, MbusScan, MbusScanReopenFails, LoginToB };

// The edit dialogs of the entry tables.
enum EditDialog { SensorEdit, RuleEdit, ObisEdit };

} // namespace

Q_DECLARE_METATYPE(Across)
Q_DECLARE_METATYPE(EditDialog)

class TestSession : public TwoDeviceTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loginPressedTwice_data();
    void loginPressedTwice();
    void repeatedLoginRefused();
    void applyAndEditAcross_data();
    void applyAndEditAcross();
    void doubleClickWhileBusy_data();
    void doubleClickWhileBusy();
    void editDialogAcrossLogin_data();
    void editDialogAcrossLogin();
    void enableOpensBarPort_data();
    void enableOpensBarPort();
    void eventLogPageEndsWithSession_data();
    void eventLogPageEndsWithSession();
    void enableOffOpensBarPort();
    void settingsDialogKeepsToSession_data();
    void settingsDialogKeepsToSession();
    void settingsDialogAfterFirstLogin_data();
    void settingsDialogAfterFirstLogin();
    void settingsDialogAfterRefusedLogin();
    void settingsDialogAfterGivenUpLogin_data();
    void settingsDialogAfterGivenUpLogin();
    void loginGoesOnWithLink_data();
    void loginGoesOnWithLink();
    void settingsDialogAfterDisconnect_data();
    void settingsDialogAfterDisconnect();
    void settingsReloadWhilePortLent();
    void lostPortForgetsDevice();
    void linkNotBackForgetsDevice();

private:
    // Presses Connect and runs act on its login dialog at every tick (5 ms)
    // at which the dialog is shown; returns when the Connect command has.
    void connectWhileDialogShown(const std::function<void(logindialog *)> &act);
    // The Connect command with Login pressed twice in a row.
    void loginTwice();
    // Apply on the Settings dialog d, its warning answered Yes, after a login
    // to B: refused, naming both credential fields; B keeps onB and nothing
    // reaches A.
    void applyRefusedOnB(systemDialog *d, const Regs &onB);
    // Enable, Check and the whole download from device A on the link's line.
    void downloadEventLog();
    // The M-Bus Scan frame on the link's port; when reopenFails, the port is
    // gone as the link would take it back, and device A is logged in to again
    // afterwards.
    void scanMbus(bool reopenFails);
    void readSensorTable();
    asDialog *checkMap();
    void fillAndPressEdit();
    // Edit on the sensor row kSlot (a double click), whose command waits for
    // its dialog: act runs once the dialog is up.
    void editSensorWhile(const std::function<void()> &act);
    // Reads the table that dialog edits from target, as its page's command
    // does.
    void readTableOf(EditDialog dialog, SimDevice *target);

    QTemporaryDir work;
    QString oldCwd;
    std::unique_ptr<PtyPair> line;
};

void TestSession::init()
{
    Timing::setScale(0.1);
    QVERIFY(work.isValid());
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));   // the event-log export lands here
    startTwoDevices();
}

void TestSession::cleanup()
{
    stopTwoDevices();
    line.reset();
    QDir::setCurrent(oldCwd);
    Timing::setScale(0.1);
}

void TestSession::connectWhileDialogShown(const std::function<void(logindialog *)> &act)
{
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [this, &act] {
        auto *dialog = w->findChild<logindialog *>();
        if (dialog && dialog->isVisible())
            act(dialog);
    });
    poll.start();
    w->ui->connectButton->click();
}

void TestSession::loginTwice()
{
    bool pressed = false;
    connectWhileDialogShown([&](logindialog *dialog) {
        if (pressed)
            return;
        pressed = true;
        fillLogin(dialog, "admin", "secret");
        auto *login = control<QPushButton>(dialog, "loginPushButton");
        login->click();
        login->click();
    });
    QVERIFY(pressed);
}

void TestSession::loginPressedTwice_data()
{
    QTest::addColumn<int>("answerDelayMs");   // of the login write, real time
    QTest::newRow("prompt") << 0;
    QTest::newRow("1000 ms late") << 1000;
    QTest::newRow("1300 ms late") << 1300;
}

// At real timing, with the client's own time-out and retries.
void TestSession::loginPressedTwice()
{
    QFETCH(int, answerDelayMs);
    Timing::setScale(1.0);
    w->modbusDevice->setTimeout(1000);
    w->modbusDevice->setNumberOfRetries(3);
    const QString model = "KD455-900";
    setModelName(device, model);
    if (answerDelayMs > 0)
        device->answerLate(199, 214, answerDelayMs);
    choosePort(pty->pathB());

    loginTwice();
    QTest::qWait(answerDelayMs + 300);   // the last login answer, if any, is in

    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->portEdit_3->text(), model.leftJustified(16, QChar(0)));
    QCOMPARE(message(), QString("OK!"));
    for (int page : {3, 7, 8, 9, 10})
        QVERIFY2(!w->ui->tabWidget->isTabEnabled(page), qPrintable(QString::number(page)));
    for (int page : {0, 1, 2, 4, 5})
        QVERIFY2(w->ui->tabWidget->isTabEnabled(page), qPrintable(QString::number(page)));
    QCOMPARE(w->ui->currentInputComboBox->count(), 2);
    QCOMPARE(w->ui->PWMOutputComboBox->count(), 2);
    QCOMPARE(w->ui->FrequencyComboBox->count(), 2);
    QCOMPARE(w->ui->FrequencyComboBox->itemText(0), QString("868"));
    QCOMPARE(w->loraBand, 1);
    QVERIFY(w->session.hasLogin());
}

// The device takes the first login and refuses the repeat: the refusal is
// told, and the link stays with the first one.
void TestSession::repeatedLoginRefused()
{
    const QString model = "KD455-900";
    setModelName(device, model);
    int logins = 0;
    connect(device, &SimDevice::requestReceived, this, [&](const SimDevice::Request &r) {
        if (r.address == 199 && ++logins == 2)
            device->answerException(199, 214, 0x01);
    });
    choosePort(pty->pathB());

    loginTwice();
    QTest::qWait(300);
    disconnect(device, &SimDevice::requestReceived, this, nullptr);

    QCOMPARE(logins, 2);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->portEdit_3->text(), model.leftJustified(16, QChar(0)));
    QVERIFY(!w->ui->tabWidget->isTabEnabled(MainWindow::kRtuPage));
    QCOMPARE(w->ui->FrequencyComboBox->count(), 2);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Login"));
    QCOMPARE(boxes->last().text, QString("Please Check Username and Password."));
    QVERIFY(w->session.hasLogin());
}

void TestSession::downloadEventLog()
{
    line.reset(new PtyPair);
    QVERIFY2(line->isReady(), qPrintable(line->log()));
    YmodemSender::Options options;
    options.payload = oneEventLog();
    YmodemSender sender(device, options);
    QVERIFY2(sender.open(), qPrintable(sender.errorString()));
    // The connection bar shows another port; the download keeps to the link's.
    choosePort(line->pathA());

    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    w->ui->eventLogEnableRadioButton->setChecked(false);
    w->ui->eventLogEnableRadioButton->click();
    QTRY_COMPARE(device->lastRequest().address, quint16(3000));
    w->ui->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QTRY_VERIFY(device->lastRequest().address == 3000 && device->lastRequest().values == Regs{0});
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->eventRows.size(), 1);
}

void TestSession::scanMbus(bool reopenFails)
{
    const QString path = pty->pathB();
    const QString away = path + ".away";
    QMetaObject::Connection hook;
    if (reopenFails) {
        hook = connect(w->serialPort, &QSerialPort::aboutToClose, this,
                       [path, away] { QFile::rename(path, away); });
    }
    w->ui->pushButton_11->click();
    disconnect(hook);
    QCOMPARE(boxes->last().title, QString("OK"));
    QCOMPARE(boxes->last().text, QString("write cmd ok"));
    QVERIFY(!w->serialPort->isOpen());
    if (!reopenFails) {
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
        QVERIFY(w->session.hasLogin());
        return;
    }
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(!w->session.active());
    QVERIFY(QFile::rename(away, path));
    login(device, pty, "SIM-DEVICE-A");
}

void TestSession::readSensorTable()
{
    w->ui->sensorUpdatePushButton->click();
    settle(device, 2);
    QCOMPARE(w->sensorRows.at(kSlot).name, QString("A1"));
}

asDialog *TestSession::checkMap()
{
    w->asSettingAction();
    asDialog *d = w->autoScanDialog;
    if (!d)
        return nullptr;
    w->ui->statusBar->clearMessage();
    control<QPushButton>(d, "asCheckPushButton")->click();
    if (!waitForMessage() || message() != "OK!")
        return nullptr;
    return d;
}

void TestSession::fillAndPressEdit()
{
    sensor_edit *d = w->sensorEditDialog;
    control<QLineEdit>(d, "sensorTypeLE")->setText("EDITED");
    control<QLineEdit>(d, "sensorSlaveId")->setText("77");
    control<QComboBox>(d, "sensorFunctionCodeComboBox")->setCurrentIndex(0);
    control<QLineEdit>(d, "sensorPLCAddress")->setText("4000");
    control<QLineEdit>(d, "sensorLLE")->setText("64");
    control<QPushButton>(d, "sensorAddPushButton")->click();
}

void TestSession::editSensorWhile(const std::function<void()> &act)
{
    bool acted = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (acted || !w->sensorEditDialog->isVisible())
            return;
        acted = true;
        act();
    });
    driver.start(5);
    w->on_sensorTableView_doubleClicked(w->sensorModel->index(kSlot, 0));
    driver.stop();
    QVERIFY(acted);
}

void TestSession::applyAndEditAcross_data()
{
    QTest::addColumn<Across>("across");
    QTest::newRow("event-log download") << EventLogDownload;
    QTest::newRow("M-Bus scan") << MbusScan;
    QTest::newRow("M-Bus scan, link not reopened, login to A") << MbusScanReopenFails;
    QTest::newRow("Disconnect and login to B") << LoginToB;
}

// A map Check and an open sensor Edit dialog, then a side channel on the
// port (or a login to B), then the dialog's Edit and the map's Apply.
void TestSession::applyAndEditAcross()
{
    QFETCH(Across, across);
    device->setRegisters(500, sensorTableOf("A", kEntries));
    deviceB->setRegisters(500, sensorTableOf("B", kEntries));
    Regs map(40, 0);
    map[0] = 0x0301;
    map[1] = 10;
    device->setRegisters(813, map);
    login(device, pty, "SIM-DEVICE-A");
    w->ui->tabWidget->setCurrentIndex(MainWindow::kRtuPage);
    readSensorTable();
    asDialog *d = checkMap();
    QVERIFY(d);
    d->scanModel->rows[10].id = 2;
    d->scanModel->rows[10].functionCode = 4;
    d->scanModel->rows[10].reg = 30;
    device->clearLog();
    boxes->clear();

    editSensorWhile([&] {
        if (across == EventLogDownload) {
            downloadEventLog();
        } else if (across == MbusScan || across == MbusScanReopenFails) {
            scanMbus(across == MbusScanReopenFails);
        } else {
            logout();
            login(deviceB, pty2, "SIM-DEVICE-B");
        }
        boxes->clear();
        w->ui->statusBar->clearMessage();
        fillAndPressEdit();
    });
    QVERIFY(!QTest::currentTestFailed());
    QTest::qWait(200);

    const QList<BoxCatcher::Box> editBoxes = boxes->boxes();
    boxes->clear();
    control<QPushButton>(d, "appPushButton")->click();
    QTest::qWait(200);

    QVERIFY(writesFrom(deviceB, 500, 852).isEmpty());
    if (across == EventLogDownload || across == MbusScan) {
        QVERIFY2(editBoxes.isEmpty(), qPrintable(editBoxes.value(0).text));
        QCOMPARE(device->registerValues(500 + 7 * kSlot, 7), kEdited);
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(message(), QString("OK!"));
        const QList<SimDevice::Request> halves = writesFrom(device, 813, 852);
        QCOMPARE(halves.size(), 2);
        QCOMPARE(device->registerValues(813, 2), (Regs{0x0301, 10}));
        QCOMPARE(device->registerValues(833, 2), (Regs{0x0402, 30}));
    } else {
        QVERIFY(writesFrom(device, 500, 852).isEmpty());
        QCOMPARE(device->registerValues(500, 21), sensorTableOf("A", kEntries));
        QCOMPARE(editBoxes.size(), 1);
        QCOMPARE(editBoxes.first().title, QString("Error"));
        QCOMPARE(editBoxes.first().text, SensorCodec::sessionChangedMessage(false));
        QVERIFY(editBoxes.first().text.contains("Please Update Sensor Configure Firstly"));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text,
                 QString("Please Check the auto scan map of the connected device first."));
        QCOMPARE(deviceB->registerValues(500, 21), sensorTableOf("B", kEntries));
    }
}

void TestSession::doubleClickWhileBusy_data()
{
    QTest::addColumn<bool>("otherEdit");   // false: Reload runs
    QTest::newRow("Reload runs") << false;
    QTest::newRow("another Edit open") << true;
}

void TestSession::doubleClickWhileBusy()
{
    QFETCH(bool, otherEdit);
    device->setRegisters(500, sensorTableOf("A", kEntries));
    login(device, pty, "SIM-DEVICE-A");
    w->ui->tabWidget->setCurrentIndex(MainWindow::kRtuPage);
    readSensorTable();
    device->clearLog();

    QString shown;
    bool clicked = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        const bool busy = otherEdit ? w->sensorEditDialog->isVisible()
                                    : !w->ui->sensorUpdatePushButton->isEnabled();
        if (clicked || !busy)
            return;
        clicked = true;
        w->ui->statusBar->clearMessage();
        w->on_sensorTableView_doubleClicked(w->sensorModel->index(0, 0));
        shown = message();
        if (otherEdit) {
            QCOMPARE(w->sensorEditDialog->row, kSlot);
            w->sensorEditDialog->close();
        }
    });
    driver.start(5);
    if (otherEdit)
        w->on_sensorTableView_doubleClicked(w->sensorModel->index(kSlot, 0));
    else
        w->ui->sensorUpdatePushButton->click();
    driver.stop();

    QVERIFY(clicked);
    QCOMPARE(shown, SensorCodec::editBusyMessage(otherEdit));
    QVERIFY(!w->sensorEditDialog->isVisible());
    QVERIFY(writesOf(device).isEmpty());
}


void TestSession::readTableOf(EditDialog dialog, SimDevice *target)
{
    switch (dialog) {
    case SensorEdit:
        // Its button is off while the Edit command waits for the dialog.
        w->on_sensorUpdatePushButton_clicked();
        settle(target, 2);
        QCOMPARE(w->sensorRows.at(kSlot).name, QString("S1"));
        break;
    case RuleEdit:
        w->on_ruleChkPushButton_clicked();
        QVERIFY(w->ruleChainTable.allKnown());
        QCOMPARE(w->ruleChainRows.at(0).tag, QString("RULE0"));
        break;
    case ObisEdit:
        w->on_obisReload_clicked();
        QVERIFY(w->obisTable.allKnown());
        QCOMPARE(w->obisRows.at(0).code, QString("1.0.1.8.0.255"));
        break;
    }
    boxes->clear();
}

void TestSession::editDialogAcrossLogin_data()
{
    QTest::addColumn<EditDialog>("dialog");
    QTest::addColumn<bool>("readB");   // B's table read before the dialog's button
    QTest::addColumn<QString>("refusal");

    QTest::newRow("sensor edit") << SensorEdit << false << SensorCodec::sessionChangedMessage(false);
    QTest::newRow("sensor edit, B read") << SensorEdit << true << SensorCodec::sessionChangedMessage(true);
    QTest::newRow("rule chain edit") << RuleEdit << false << RuleCodec::sessionChangedMessage();
    QTest::newRow("rule chain edit, B read") << RuleEdit << true << RuleCodec::sessionChangedMessage();
    QTest::newRow("OBIS edit") << ObisEdit << false << ObisCodec::sessionChangedMessage();
    QTest::newRow("OBIS edit, B read") << ObisEdit << true << ObisCodec::sessionChangedMessage();
}

// An edit dialog opened on A and left open across a Disconnect and a login
// to B, whose entries are the same as A's: its button writes to neither.
void TestSession::editDialogAcrossLogin()
{
    QFETCH(EditDialog, dialog);
    QFETCH(bool, readB);
    QFETCH(QString, refusal);

    Regs rules;
    for (int k = 0; k < 3; ++k) {
        const QByteArray tag = "RULE" + QByteArray::number(k);
        Regs entry(RuleCodec::kEntryRegisters, 0);
        entry[0] = quint16(tag.at(0) << 8 | tag.at(1));
        entry[1] = quint16(tag.at(2) << 8 | tag.at(3));
        entry[2] = quint16(tag.at(4) << 8);
        entry[4] = 1;
        entry[6] = 2;
        entry[7] = 3;
        rules += entry;
    }
    const Regs obisCode{0x0100, 0x0108, 0x00FF};
    for (SimDevice *target : {device, deviceB}) {
        target->setRegisters(500, sensorTableOf("S", kEntries));
        target->setRegisters(RuleCodec::kRuleFirstRegister, rules);
        target->setRegisters(ObisCodec::kFirstRegister, obisCode);
    }
    login(device, pty, "SIM-DEVICE-A");
    readTableOf(dialog, device);
    if (QTest::currentTestFailed())
        return;

    auto acrossAndPress = [&] {
        logout();
        login(deviceB, pty2, "SIM-DEVICE-B");
        if (readB)
            readTableOf(dialog, deviceB);
        device->clearLog();
        deviceB->clearLog();
        boxes->clear();
        w->ui->statusBar->clearMessage();
        switch (dialog) {
        case SensorEdit:
            fillAndPressEdit();
            break;
        case RuleEdit: {
            QDialog *d = w->ruleChainEditDialog;
            control<QComboBox>(d, "ruleChainOutChComboBox")->setCurrentIndex(6);
            control<QPushButton>(d, "ruleChainEditPushButton")->click();
            break;
        }
        case ObisEdit: {
            QDialog *d = w->obisEditDialog;
            control<QLineEdit>(d, "obisCode")->setText("01 00 20 07 00 FF");
            control<QPushButton>(d, "obisAdd")->click();
            break;
        }
        }
    };

    if (dialog == SensorEdit) {
        editSensorWhile(acrossAndPress);
    } else if (dialog == RuleEdit) {
        w->ruleChainTable.aim(w->ruleChainModel->index(0, 0));
        w->ruleChainEditAction();
        QVERIFY(w->ruleChainEditDialog && w->ruleChainEditDialog->isVisible());
        acrossAndPress();
    } else {
        w->obisTable.aim(w->obisModel->index(0, 1));
        w->modelEdit();
        QVERIFY(w->obisEditDialog->isVisible());
        acrossAndPress();
    }
    QVERIFY(!QTest::currentTestFailed());
    QTest::qWait(200);

    QVERIFY(writesOf(device).isEmpty());
    QVERIFY(writesOf(deviceB).isEmpty());
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, refusal);
    QVERIFY(message() != QString("OK!"));
    QCOMPARE(deviceB->registerValues(RuleCodec::kRuleFirstRegister, rules.size()), rules);
    QCOMPARE(deviceB->registerValues(ObisCodec::kFirstRegister, 3), obisCode);
}

void TestSession::enableOpensBarPort_data()
{
    QTest::addColumn<bool>("loginFirst");   // to A, then Disconnect
    QTest::newRow("after a login to A") << true;
    QTest::newRow("without any login") << false;
}

// Each device sends its own log on its own line. With the link down, Enable
// and Check reach the device at the port the connection bar shows, and the
// link comes back there.
void TestSession::enableOpensBarPort()
{
    QFETCH(bool, loginFirst);
    YmodemSender::Options optionsA;
    optionsA.payload = oneEventLog("FROM-A");
    YmodemSender senderA(device, optionsA);
    YmodemSender::Options optionsB;
    optionsB.payload = oneEventLog("FROM-B");
    YmodemSender senderB(deviceB, optionsB);
    QVERIFY2(senderA.open(), qPrintable(senderA.errorString()));
    QVERIFY2(senderB.open(), qPrintable(senderB.errorString()));

    if (loginFirst) {
        login(device, pty, "SIM-DEVICE-A");
        logout();
    }
    choosePort(pty2->pathB());
    device->clearLog();
    deviceB->clearLog();

    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    QVERIFY(!w->ui->eventLogEnableRadioButton->isChecked());
    w->ui->eventLogEnableRadioButton->click();
    QTRY_VERIFY(!deviceB->requests().isEmpty());
    QCOMPARE(deviceB->lastRequest().address, quint16(3000));
    QCOMPARE(deviceB->lastRequest().values, Regs{1});
    QTRY_COMPARE(message(), QString("OK!"));

    w->ui->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QTRY_VERIFY(deviceB->lastRequest().address == 3000 && deviceB->lastRequest().values == Regs{0});
    QCOMPARE(w->eventRows.size(), 1);
    QCOMPARE(w->eventRows.first().tag, QString("FROM-B"));
    QCOMPARE(senderB.headersSent, 1);

    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->modbusDevice->connectionParameter(QModbusDevice::SerialPortNameParameter).toString(),
             pty2->pathB());
    QTest::qWait(200);
    QVERIFY(device->requests().isEmpty());
    QCOMPARE(senderA.headersSent, 0);
    QVERIFY2(boxes->count() == 0, qPrintable(boxes->last().text));
}

void TestSession::eventLogPageEndsWithSession_data()
{
    QTest::addColumn<bool>("cancels");   // B cancels the transfer, else stays silent
    QTest::newRow("B silent") << false;
    QTest::newRow("B cancels") << true;
}

// A failed download on B leaves B's page as it was (its log still on, one
// Check tries again); once the session ends the page is as at start, and
// nothing of it reaches A.
void TestSession::eventLogPageEndsWithSession()
{
    QFETCH(bool, cancels);
    std::unique_ptr<YmodemSender> sender;
    if (cancels) {
        YmodemSender::Options options;
        options.payload = oneEventLog("FROM-B").leftJustified(4096, 'x');
        options.stopAfter = 1;
        options.noiseFrom = 0;
        options.noiseEveryMs = 1000;
        options.cancelAfterNoise = 2;
        sender.reset(new YmodemSender(deviceB, options));
        QVERIFY2(sender->open(), qPrintable(sender->errorString()));
    }

    login(deviceB, pty2, "SIM-DEVICE-B");
    QSignalSpy failed(w->ymodemTransfer, &ymodem::rcvFailed);
    w->ui->eventLogEnableRadioButton->click();
    QVERIFY(w->ui->eventLogEnableRadioButton->isChecked());
    QTRY_VERIFY(!writesFrom(deviceB, 3000, 3000).isEmpty());
    QCOMPARE(writesFrom(deviceB, 3000, 3000).last().values, Regs{1});
    QTRY_COMPARE(message(), QString("OK!"));

    w->ui->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QVERIFY(failed.first().first().toString().contains(cancels ? "cancelled" : "did not answer"));
    if (cancels)
        QVERIFY(sender->sentCancel);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(w->ui->eventLogEnableRadioButton->isChecked());
    QVERIFY(w->ui->ELogChkPushButton->isEnabled());

    logout();
    QVERIFY(!w->ui->eventLogEnableRadioButton->isChecked());
    QVERIFY(!w->ui->ELogChkPushButton->isEnabled());

    login(device, pty, "SIM-DEVICE-A");
    QVERIFY(!w->ui->eventLogEnableRadioButton->isChecked());
    QVERIFY(!w->ui->ELogChkPushButton->isEnabled());
    w->ui->ELogChkPushButton->click();
    QTest::qWait(300);
    QVERIFY(device->requests().isEmpty());
    QVERIFY(!w->portLent());
    QCOMPARE(failed.count(), 1);

    // The operator's own Enable reaches A.
    w->ui->eventLogEnableRadioButton->click();
    QTRY_VERIFY(!writesFrom(device, 3000, 3000).isEmpty());
    QCOMPARE(writesFrom(device, 3000, 3000).last().values, Regs{1});
}

// Enable left on while the link could not open; unchecked with the link
// down, it opens the link on the port the bar shows now and switches that
// device's log off.
void TestSession::enableOffOpensBarPort()
{
    login(device, pty, "SIM-DEVICE-A");
    logout();
    choosePort(QStringLiteral("/nonexistent/tty-enable"));
    w->ui->eventLogEnableRadioButton->click();
    QVERIFY(w->ui->eventLogEnableRadioButton->isChecked());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QTest::qWait(100);

    choosePort(pty2->pathB());
    device->clearLog();
    deviceB->clearLog();
    w->ui->statusBar->clearMessage();
    w->ui->eventLogEnableRadioButton->click();
    QVERIFY(!w->ui->eventLogEnableRadioButton->isChecked());
    QVERIFY(!w->ui->ELogChkPushButton->isEnabled());
    QTRY_VERIFY(!writesFrom(deviceB, 3000, 3000).isEmpty());
    QCOMPARE(writesFrom(deviceB, 3000, 3000).last().values, Regs{0});
    QTRY_COMPARE(message(), QString("OK!"));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->modbusDevice->connectionParameter(QModbusDevice::SerialPortNameParameter).toString(),
             pty2->pathB());
    QTest::qWait(200);
    QVERIFY(device->requests().isEmpty());
}

namespace {

const char *const kEmptiedBoth = "The Username and Password fields have been empty since a "
                                 "session ended. Type them, or press Reload, which reads both "
                                 "fields from the device in place of what was typed, before Apply.";
const char *const kEmptiedUser = "The Username field has been empty since a session ended. "
                                 "Type it, or press Reload, which reads both fields from the "
                                 "device in place of what was typed, before Apply.";
const char *const kEmptiedPassword = "The Password field has been empty since a session ended. "
                                     "Type it, or press Reload, which reads both fields from the "
                                     "device in place of what was typed, before Apply.";

// The clock A keeps (registers 805 and 806): 2020-09-13 12:26:40 UTC.
const quint32 kClockA = 1600000000;

} // namespace

void TestSession::applyRefusedOnB(systemDialog *d, const Regs &onB)
{
    device->clearLog();
    boxes->clear();
    boxes->setAnswer(QMessageBox::Yes);
    control<QPushButton>(d, "systemApply")->click();
    QTRY_COMPARE(boxes->count(), 1);
    QTest::qWait(200);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, QString(kEmptiedBoth));
    QVERIFY(writesOf(deviceB).isEmpty());
    QCOMPARE(deviceB->registerValues(180, 16), onB);
    QVERIFY(device->requests().isEmpty());
}

void TestSession::settingsDialogKeepsToSession_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read on A, login to B") << "B";
    QTest::newRow("login to B during the Reload") << "B during";
    QTest::newRow("read on A, typed on B") << "B typed";
    QTest::newRow("read on A, password typed on B") << "B password";
    QTest::newRow("read on A, B's reads fail") << "B fails";
    QTest::newRow("read on A, new password typed") << "A typed";
}

// The Settings dialog stays open across the sessions: what it read from A
// never goes to B; what the operator types goes to the device logged in.
void TestSession::settingsDialogKeepsToSession()
{
    QFETCH(QString, how);
    const Regs onA = textToRegisters("admin", 8) + textToRegisters("1234", 8);
    const Regs onB = textToRegisters("tech", 8) + textToRegisters("9999", 8);
    device->setRegisters(180, onA);
    deviceB->setRegisters(180, onB);
    device->setRegister(306, 1);
    deviceB->setRegister(306, 1);
    systemDialog *d = w->systemSettingsDialog;
    d->show();
    auto *user = control<QLineEdit>(d, "usernameLineEdit");
    auto *password = control<QLineEdit>(d, "passwordLineEdit");
    auto *voltageHold = control<QComboBox>(d, "voltageHoldComboBox");

    login(device, pty, "SIM-DEVICE-A");
    control<QPushButton>(d, "voltageHoldChk")->click();
    QTRY_COMPARE(voltageHold->currentText(), QString("ON"));
    if (how == "B during")
        switchToBAfter(50);
    control<QPushButton>(d, "systemReload")->click();
    if (how == "B during") {
        QTRY_VERIFY(switchedToB);
    } else {
        QCOMPARE(user->text(), QString("admin"));
        QCOMPARE(password->text(), QString("1234"));
        if (how != "A typed") {
            logout();
            login(deviceB, pty2, "SIM-DEVICE-B");
        }
    }
    if (how != "A typed") {
        QCOMPARE(user->text(), QString());
        QCOMPARE(password->text(), QString());
        // A's hold is not shown for B.
        QCOMPARE(voltageHold->currentIndex(), 0);
        QCOMPARE(voltageHold->currentText(), QString("OFF"));
    }
    if (how == "B fails") {
        // What A's reads gave is not B's last read.
        deviceB->answerException(180, 195, 0x02);
        control<QPushButton>(d, "systemReload")->click();
        QVERIFY2(message().startsWith("Username: "), qPrintable(message()));
        QCOMPARE(user->text(), QString());
        QCOMPARE(password->text(), QString());
        deviceB->clearRules();
    }
    if (how == "B typed") {
        QTest::keyClicks(user, "op");
        QTest::keyClicks(password, "pw");
    } else if (how == "B password") {
        QTest::keyClicks(password, "5678");
    } else if (how == "A typed") {
        password->clear();
        QTest::keyClicks(password, "4321");
    }
    device->clearLog();
    deviceB->clearLog();
    boxes->clear();
    boxes->setAnswer(QMessageBox::Yes);
    control<QPushButton>(d, "systemApply")->click();

    if (how == "A typed") {
        QTRY_COMPARE(boxes->count(), 2);
        QCOMPARE(boxes->last().text, QString("Successed to Reset Username and Password."));
        QCOMPARE(device->registerValues(180, 16),
                 textToRegisters("admin", 8) + textToRegisters("4321", 8));
    } else if (how == "B typed") {
        QTRY_COMPARE(boxes->count(), 2);
        QCOMPARE(boxes->last().text, QString("Successed to Reset Username and Password."));
        QCOMPARE(deviceB->registerValues(180, 16),
                 textToRegisters("op", 8) + textToRegisters("pw", 8));
    } else {
        QTRY_COMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, QString(how == "B password" ? kEmptiedUser : kEmptiedBoth));
        QTest::qWait(200);
        QVERIFY(writesOf(deviceB).isEmpty());
        QCOMPARE(deviceB->registerValues(180, 16), onB);
    }
    QVERIFY(writesOf(how == "A typed" ? deviceB : device).isEmpty());
    if (how != "A typed")
        QCOMPARE(device->registerValues(180, 16), onA);
}

void TestSession::settingsDialogAfterFirstLogin_data()
{
    QTest::addColumn<QString>("typedBefore");   // "user password" typed before the Connect
    QTest::addColumn<bool>("refusedFirst");     // the first Login is refused
    QTest::addColumn<QString>("typedAfter");    // the password typed after the login
    QTest::addColumn<Regs>("written");

    const Regs none(8, 0);
    QTest::newRow("untouched") << "" << false << "" << Regs(16, 0);
    QTest::newRow("password typed alone") << "" << false << "5678"
                                          << (none + textToRegisters("5678", 8));
    QTest::newRow("typed before the Connect") << "tech 9999" << false << ""
                                              << (textToRegisters("tech", 8) + textToRegisters("9999", 8));
    QTest::newRow("typed before a refused first try") << "tech 9999" << true << ""
                                                      << (textToRegisters("tech", 8) + textToRegisters("9999", 8));
    QTest::newRow("refused first try, untouched") << "" << true << "" << Regs(16, 0);
}

// A login taken on its own link goes on with that link's session, and a
// refused try's link ends its own: the dialog keeps what was typed before,
// Apply writes what the fields show, and a hold row's Set writes what it
// shows.
void TestSession::settingsDialogAfterFirstLogin()
{
    QFETCH(QString, typedBefore);
    QFETCH(bool, refusedFirst);
    QFETCH(QString, typedAfter);
    QFETCH(Regs, written);

    const Regs onA = textToRegisters("admin", 8) + textToRegisters("1234", 8);
    device->setRegisters(180, onA);
    device->setRegister(306, 1);
    setModelName(device, "SIM-DEVICE-A");
    systemDialog *d = w->systemSettingsDialog;
    d->show();
    auto *user = control<QLineEdit>(d, "usernameLineEdit");
    auto *password = control<QLineEdit>(d, "passwordLineEdit");
    const QStringList before = typedBefore.split(' ', Qt::SkipEmptyParts);
    if (!before.isEmpty()) {
        QTest::keyClicks(user, before.at(0));
        QTest::keyClicks(password, before.at(1));
    }
    QSignalSpy ended(&w->session, &Session::ended);

    choosePort(pty->pathB());
    if (refusedFirst)
        device->answerException(199, 214, 0x01);
    int presses = 0;
    connectWhileDialogShown([&](logindialog *dialog) {
        auto *login = control<QPushButton>(dialog, "loginPushButton");
        if (presses == 0) {
            ++presses;
            fillLogin(dialog, "admin", "1234");
            login->click();
        } else if (presses == 1 && refusedFirst && boxes->count() == 1) {
            ++presses;
            device->clearRules();
            login->click();
        }
    });
    QVERIFY(w->loggedIn);
    QCOMPARE(presses, refusedFirst ? 2 : 1);
    if (refusedFirst)
        QCOMPARE(boxes->last().text, QString("Please Check Username and Password."));
    QCOMPARE(ended.count(), refusedFirst ? 1 : 0);
    QCOMPARE(user->text(), before.value(0));
    QCOMPARE(password->text(), before.value(1));
    QCOMPARE(control<QComboBox>(d, "voltageHoldComboBox")->currentText(), QString("OFF"));

    device->clearLog();
    boxes->clear();
    control<QPushButton>(d, "voltageHoldSet")->click();
    QTRY_COMPARE(device->registerValue(306), quint16(0));
    QCOMPARE(boxes->count(), 0);

    if (!typedAfter.isEmpty())
        QTest::keyClicks(password, typedAfter);
    device->clearLog();
    boxes->setAnswer(QMessageBox::Yes);
    control<QPushButton>(d, "systemApply")->click();
    QTRY_COMPARE(boxes->count(), 2);
    QCOMPARE(boxes->boxes().first().text, QString("WARN: It will change the username and password for login."));
    QCOMPARE(boxes->last().text, QString("Successed to Reset Username and Password."));
    QCOMPARE(writesOf(device).size(), 1);
    QCOMPARE(device->registerValues(180, 16), written);
}

// A refused login leaves the link to no session: the link that Enable opens
// afterwards is a session of its own, and its end empties what a Reload
// read there, so none of A's credentials reach B.
void TestSession::settingsDialogAfterRefusedLogin()
{
    const Regs onA = textToRegisters("admin", 8) + textToRegisters("1234", 8);
    const Regs onB = textToRegisters("tech", 8) + textToRegisters("9999", 8);
    device->setRegisters(180, onA);
    deviceB->setRegisters(180, onB);
    systemDialog *d = w->systemSettingsDialog;
    d->show();
    auto *user = control<QLineEdit>(d, "usernameLineEdit");
    auto *password = control<QLineEdit>(d, "passwordLineEdit");

    choosePort(pty->pathB());
    device->answerException(199, 214, 0x01);
    bool pressed = false;
    bool quit = false;
    connectWhileDialogShown([&](logindialog *dialog) {
        if (!pressed) {
            pressed = true;
            fillLogin(dialog, "admin", "1234");
            control<QPushButton>(dialog, "loginPushButton")->click();
        } else if (!quit && boxes->count() == 1) {
            quit = true;
            control<QPushButton>(dialog, "quitPushButton")->click();
        }
    });
    QVERIFY(quit);
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    device->clearRules();

    w->ui->eventLogEnableRadioButton->click();
    QTRY_VERIFY(!writesFrom(device, 3000, 3000).isEmpty());
    control<QPushButton>(d, "systemReload")->click();
    QCOMPARE(user->text(), QString("admin"));
    QCOMPARE(password->text(), QString("1234"));

    logout();
    QCOMPARE(user->text(), QString());
    QCOMPARE(password->text(), QString());
    login(deviceB, pty2, "SIM-DEVICE-B");
    applyRefusedOnB(d, onB);
}

// What the operator did on the link of a login given up by a Quit: onLink
// is "reload", "reload disconnect" (a Disconnect while the Reload waits),
// "checks" (Voltage Hold and the version), "serial clock" (the serial
// number and the clock) or "password" (typed into the dialog). With scan,
// an M-Bus Scan first aborted the login's write and gave the link back
// (the device never answers that login), so what was pressed there was
// answered; else it was pressed while the login write waited (A answers
// it 0.6 s late) and the Quit came first. typedBefore: "user password"
// typed before the Connect (either may be missing); shown: what the link
// showed. Then, after a login to B, Apply's refusal (none: it writes) and
// what B's credentials are afterwards.
void TestSession::settingsDialogAfterGivenUpLogin_data()
{
    QTest::addColumn<QString>("onLink");
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<Regs>("applied");

    const Regs onB = textToRegisters("tech", 8) + textToRegisters("9999", 8);
    const QString clockA =
        QDateTime::fromSecsSinceEpoch(kClockA).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QTest::newRow("Reload after a scan")
        << "reload" << true << "" << "admin 1234" << kEmptiedBoth << onB;
    QTest::newRow("Reload after a scan, Disconnect while it waits")
        << "reload disconnect" << true << "" << " " << kEmptiedBoth << onB;
    QTest::newRow("Reload behind the waiting login")
        << "reload" << false << "" << " " << kEmptiedBoth << onB;
    QTest::newRow("hold and version Checks after a scan")
        << "checks" << true << "" << "ON VA1.0" << "" << Regs(16, 0);
    QTest::newRow("typed before, hold and version Checks after a scan")
        << "checks" << true << "op pw" << "ON VA1.0" << ""
        << (textToRegisters("op", 8) + textToRegisters("pw", 8));
    QTest::newRow("serial number and clock after a scan")
        << "serial clock" << true << "" << ("SN-A-0042 " + clockA) << "" << Regs(16, 0);
    QTest::newRow("user name typed before, password while the login waits")
        << "password" << false << "op" << "op pw" << kEmptiedPassword << onB;
}

// The link that a given-up login opened carries nothing of A into B: what
// was read or typed on it goes when it closes, as at a session's end, and
// what was typed before it opened stays. The Quit closes it at once.
void TestSession::settingsDialogAfterGivenUpLogin()
{
    QFETCH(QString, onLink);
    QFETCH(bool, scan);
    QFETCH(QString, typedBefore);
    QFETCH(QString, shown);
    QFETCH(QString, refusal);
    QFETCH(Regs, applied);
    w->modbusDevice->setTimeout(1000);
    const Regs onA = textToRegisters("admin", 8) + textToRegisters("1234", 8);
    const Regs onB = textToRegisters("tech", 8) + textToRegisters("9999", 8);
    device->setRegisters(180, onA);
    device->setRegister(306, 1);
    device->setRegisters(170, textToRegisters("VA1.0", 8));
    device->setRegisters(141, textToRegisters("SN-A-0042", 8));
    device->setRegisters(805, Regs{quint16(kClockA >> 16), quint16(kClockA & 0xFFFF)});
    // Answered late, its answer would come onto the link the scan gives back.
    if (scan)
        device->staySilent(199, 214);
    else
        device->answerLate(199, 214, 600);
    deviceB->setRegisters(180, onB);
    deviceB->setRegister(306, 0);
    systemDialog *d = w->systemSettingsDialog;
    d->show();
    auto *user = control<QLineEdit>(d, "usernameLineEdit");
    auto *password = control<QLineEdit>(d, "passwordLineEdit");
    auto *voltageHold = control<QComboBox>(d, "voltageHoldComboBox");
    auto *version = control<QLineEdit>(d, "systemVersionLineEdit");
    auto *serial = control<QLineEdit>(d, "SNShow");
    auto *clock = control<QLineEdit>(d, "globalTSLineEdit");
    const QStringList typed = typedBefore.split(' ', Qt::SkipEmptyParts);
    if (!typed.isEmpty())
        QTest::keyClicks(user, typed.at(0));
    if (typed.size() > 1)
        QTest::keyClicks(password, typed.at(1));

    choosePort(pty->pathB());
    bool acted = false;
    bool downAtQuit = false;
    bool scanned = !scan;
    QString shownOnLink;
    connectWhileDialogShown([&](logindialog *dialog) {
        if (acted)
            return;
        acted = true;
        auto *quit = control<QPushButton>(dialog, "quitPushButton");
        fillLogin(dialog, "admin", "1234");
        control<QPushButton>(dialog, "loginPushButton")->click();
        if (scan) {
            // The loan aborts the waiting login write (a failed login: its
            // box) and gives the link back, still the login's and up.
            QTRY_VERIFY(!requestsAt(199).isEmpty());
            w->ui->pushButton_11->click();
            bool done = false;
            for (const BoxCatcher::Box &box : boxes->boxes())
                done = done || box.text == "write cmd ok";
            scanned = done && w->modbusDevice->state() == QModbusDevice::ConnectedState
                      && w->session.onLoginLink();
        }
        if (onLink.startsWith("reload")) {
            if (onLink == "reload disconnect") {
                device->answerLate(180, 195, 400);
                QTimer::singleShot(100, w, [this] { w->ui->connectButton->click(); });
            } else if (!scan) {
                QTimer::singleShot(100, quit, &QPushButton::click);
            }
            control<QPushButton>(d, "systemReload")->click();
            shownOnLink = user->text() + ' ' + password->text();
        } else if (onLink == "checks") {
            control<QPushButton>(d, "voltageHoldChk")->click();
            control<QPushButton>(d, "systemCheck")->click();
            QTRY_COMPARE(version->text(), QString("VA1.0"));
            shownOnLink = voltageHold->currentText() + ' ' + version->text();
        } else if (onLink == "serial clock") {
            control<QPushButton>(d, "SNRead")->click();
            control<QPushButton>(d, "globalTSCheckPushButton")->click();
            QTRY_VERIFY(!serial->text().isEmpty() && !clock->text().isEmpty());
            shownOnLink = serial->text() + ' ' + clock->text().left(19);
        } else if (onLink == "password") {
            QTest::keyClicks(password, "pw");
            shownOnLink = user->text() + ' ' + password->text();
        }
        if (dialog->isVisible())
            quit->click();
        downAtQuit = w->modbusDevice->state() == QModbusDevice::UnconnectedState;
    });
    QVERIFY(acted);
    QVERIFY(scanned);
    QVERIFY(downAtQuit);
    QVERIFY(!w->loggedIn);
    QCOMPARE(shownOnLink, shown);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    device->clearRules();
    device->clearLog();

    login(deviceB, pty2, "SIM-DEVICE-B");
    QCOMPARE(user->text(), typed.value(0));
    QCOMPARE(password->text(), typed.value(1));
    QCOMPARE(version->text(), QString());
    QCOMPARE(serial->text(), QString());
    QCOMPARE(clock->text(), QString());
    QCOMPARE(voltageHold->currentText(), QString("OFF"));

    boxes->setAnswer(QMessageBox::Yes);
    control<QPushButton>(d, "systemApply")->click();
    control<QPushButton>(d, "voltageHoldSet")->click();
    QTRY_VERIFY(!writesOf(deviceB).isEmpty());
    settle(deviceB, 1);
    if (!refusal.isEmpty()) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, refusal);
        QCOMPARE(writesOf(deviceB).size(), 1);
    } else {
        QTRY_COMPARE(boxes->count(), 2);
        QCOMPARE(boxes->last().text, QString("Successed to Reset Username and Password."));
    }
    QCOMPARE(deviceB->registerValues(180, 16), applied);
    QCOMPARE(deviceB->registerValue(306), quint16(0));
    QVERIFY(device->requests().isEmpty());
}

void TestSession::loginGoesOnWithLink_data()
{
    QTest::addColumn<QString>("enable");     // "", "at once" (after Login), "before" Login
    QTest::addColumn<QString>("deviceId");   // "485" mode with it, else "USB" (unit 1)
    QTest::addColumn<bool>("goesOn");

    QTest::newRow("login on its own link") << "" << "" << true;
    QTest::newRow("Enable at once after Login") << "at once" << "" << true;
    QTest::newRow("login on the link Enable opened") << "before" << "" << true;
    QTest::newRow("unit 5's login on the link Enable opened for unit 1") << "before" << "5" << false;
}

// What the Settings dialog was given while the login waited (the user name
// and password typed), and Enable switched on on the link before the
// device took the login: kept when the login goes on with the link's
// session, gone when it begins another unit's.
void TestSession::loginGoesOnWithLink()
{
    QFETCH(QString, enable);
    QFETCH(QString, deviceId);
    QFETCH(bool, goesOn);
    w->modbusDevice->setTimeout(1500);
    const Regs onA = textToRegisters("admin", 8) + textToRegisters("1234", 8);
    device->setRegisters(180, onA);
    device->setUnits({1, 5});
    setModelName(device, "KP320-400");
    device->answerLate(199, 214, 500);
    systemDialog *d = w->systemSettingsDialog;
    d->show();
    auto *user = control<QLineEdit>(d, "usernameLineEdit");
    auto *password = control<QLineEdit>(d, "passwordLineEdit");
    QRadioButton *enableButton = w->ui->eventLogEnableRadioButton;

    choosePort(pty->pathB());
    SessionToken pressedIn;
    bool acted = false;
    bool waiting = false;
    connectWhileDialogShown([&](logindialog *dialog) {
        if (acted)
            return;
        acted = true;
        // With the dialog up and the link down, Enable opens the link.
        if (enable == "before") {
            enableButton->click();
            QTRY_VERIFY(!writesFrom(device, 3000, 3000).isEmpty());
            QCOMPARE(device->lastRequest().unit, quint8(1));
            pressedIn = w->session.current();
        }
        fillLogin(dialog, "admin", "1234", deviceId);
        control<QPushButton>(dialog, "loginPushButton")->click();
        if (enable == "at once")
            enableButton->click();
        if (enable != "before")
            pressedIn = w->session.current();
        QTest::keyClicks(user, "op");
        QTest::keyClicks(password, "pw");
        waiting = !w->loggedIn && !w->session.hasLogin();
    });
    QVERIFY(acted);
    QVERIFY(waiting);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->session.loginUnit(), deviceId.isEmpty() ? 1 : deviceId.toInt());
    if (!enable.isEmpty()) {
        QCOMPARE(enableButton->isChecked(), goesOn);
        QCOMPARE(w->ui->ELogChkPushButton->isEnabled(), goesOn);
        QCOMPARE(device->registerValue(3000), quint16(1));
    }
    QCOMPARE(user->text(), QString(goesOn ? "op" : ""));
    QCOMPARE(password->text(), QString(goesOn ? "pw" : ""));
    QCOMPARE(w->session.current() == pressedIn, goesOn);

    device->clearLog();
    boxes->clear();
    boxes->setAnswer(QMessageBox::Yes);
    control<QPushButton>(d, "systemApply")->click();
    if (goesOn) {
        QTRY_COMPARE(boxes->count(), 2);
        QCOMPARE(boxes->boxes().first().text,
                 QString("WARN: It will change the username and password for login."));
        QCOMPARE(boxes->last().text, QString("Successed to Reset Username and Password."));
        QCOMPARE(device->registerValues(180, 16),
                 textToRegisters("op", 8) + textToRegisters("pw", 8));
    } else {
        QTRY_COMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, QString(kEmptiedBoth));
        QTest::qWait(200);
        QVERIFY(writesOf(device).isEmpty());
        QCOMPARE(device->registerValues(180, 16), onA);
    }
}

void TestSession::settingsDialogAfterDisconnect_data()
{
    // The login given up on a link that Enable opened, else taken on the
    // link its own Login opened.
    QTest::addColumn<bool>("onEnableLink");
    QTest::newRow("login taken") << false;
    QTest::newRow("login given up on the link Enable opened") << true;
}

// What was typed before the link opened goes at the link's end when no
// login's link of its own was behind it: after a login taken on its own
// link, and after a login given up on a link that Enable opened, a
// Disconnect empties both fields and holds them back.
void TestSession::settingsDialogAfterDisconnect()
{
    QFETCH(bool, onEnableLink);
    w->modbusDevice->setTimeout(1500);
    const Regs onA = textToRegisters("admin", 8) + textToRegisters("1234", 8);
    const Regs onB = textToRegisters("tech", 8) + textToRegisters("9999", 8);
    device->setRegisters(180, onA);
    deviceB->setRegisters(180, onB);
    setModelName(device, "KP320-400");
    systemDialog *d = w->systemSettingsDialog;
    d->show();
    auto *user = control<QLineEdit>(d, "usernameLineEdit");
    auto *password = control<QLineEdit>(d, "passwordLineEdit");
    QTest::keyClicks(user, "op");
    QTest::keyClicks(password, "pw");

    choosePort(pty->pathB());
    if (onEnableLink)
        device->answerLate(199, 214, 500);
    bool acted = false;
    connectWhileDialogShown([&](logindialog *dialog) {
        if (acted)
            return;
        acted = true;
        if (onEnableLink) {
            w->ui->eventLogEnableRadioButton->click();
            QTRY_VERIFY(!writesFrom(device, 3000, 3000).isEmpty());
        }
        fillLogin(dialog, "admin", "1234");
        control<QPushButton>(dialog, "loginPushButton")->click();
        if (onEnableLink)
            control<QPushButton>(dialog, "quitPushButton")->click();
    });
    QVERIFY(acted);
    QCOMPARE(w->loggedIn, !onEnableLink);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(user->text(), QString("op"));
    QCOMPARE(password->text(), QString("pw"));

    logout();
    QCOMPARE(user->text(), QString());
    QCOMPARE(password->text(), QString());
    device->clearRules();
    login(deviceB, pty2, "SIM-DEVICE-B");
    QCOMPARE(user->text(), QString());
    QCOMPARE(password->text(), QString());
    applyRefusedOnB(d, onB);
}

// A Reload while the event-log download holds the port sends nothing and
// shows the session's last reads; after the download Apply writes them
// beside what was typed.
void TestSession::settingsReloadWhilePortLent()
{
    device->setRegisters(180, textToRegisters("admin", 8) + textToRegisters("1234", 8));
    systemDialog *d = w->systemSettingsDialog;
    d->show();
    auto *user = control<QLineEdit>(d, "usernameLineEdit");
    auto *password = control<QLineEdit>(d, "passwordLineEdit");
    login(device, pty, "SIM-DEVICE-A");
    control<QPushButton>(d, "systemReload")->click();
    QCOMPARE(user->text(), QString("admin"));
    QCOMPARE(password->text(), QString("1234"));

    w->ui->eventLogEnableRadioButton->click();
    QTRY_VERIFY(!writesFrom(device, 3000, 3000).isEmpty());
    QTRY_COMPARE(message(), QString("OK!"));
    device->clearLog();

    // The device sends no log: Reload once the polls have begun, then Cancel.
    QString status;
    QString shown;
    QTimer during;
    during.setInterval(20);
    connect(&during, &QTimer::timeout, this, [&] {
        QProgressDialog *dialog = w->ymodemTransfer->progressDialog;
        if (!dialog || !w->portLent())
            return;
        auto *cancel = dialog->findChild<QPushButton *>();
        if (!cancel)
            return;
        during.stop();
        control<QPushButton>(d, "systemReload")->click();
        status = message();
        shown = user->text() + "/" + password->text();
        cancel->click();
    });
    during.start();
    w->ui->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 10000);
    QCOMPARE(boxes->last().text, QString("The event log download was cancelled."));
    QVERIFY2(status.startsWith("Username: "), qPrintable(status));
    QCOMPARE(shown, QString("admin/1234"));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(requestsAt(180).isEmpty());
    QVERIFY(requestsAt(188).isEmpty());

    user->clear();
    QTest::keyClicks(user, "boss");
    device->clearLog();
    boxes->clear();
    boxes->setAnswer(QMessageBox::Yes);
    control<QPushButton>(d, "systemApply")->click();
    QTRY_COMPARE(boxes->count(), 2);
    QCOMPARE(boxes->last().text, QString("Successed to Reset Username and Password."));
    QCOMPARE(device->registerValues(180, 16),
             textToRegisters("boss", 8) + textToRegisters("1234", 8));
}

// A's port is lost: its name, gating and login go with it, and a link that
// Enable opens on B's port shows nothing of A. With A back on the bar,
// Enable reaches A.
void TestSession::lostPortForgetsDevice()
{
    login(device, pty, "KP320-400");
    QVERIFY(!w->ui->tabWidget->isTabEnabled(MainWindow::kLoraWanPage));
    QCOMPARE(w->ui->FrequencyComboBox->count(), 3);

    device->close();
    pty->stop();
    QTRY_COMPARE_WITH_TIMEOUT(w->ui->connectButton->text(), QString("Connect"), 5000);
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QVERIFY(w->ui->tabWidget->isTabEnabled(MainWindow::kLoraWanPage));
    QVERIFY(w->ui->tabWidget->isTabEnabled(MainWindow::kIoPage));
    QCOMPARE(w->ui->FrequencyComboBox->count(), 0);

    choosePort(pty2->pathB());
    deviceB->clearLog();
    w->ui->eventLogEnableRadioButton->click();
    QTRY_VERIFY(!writesFrom(deviceB, 3000, 3000).isEmpty());
    QCOMPARE(writesFrom(deviceB, 3000, 3000).last().values, Regs{1});
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QVERIFY(!w->loggedIn);
    QVERIFY(w->ui->tabWidget->isTabEnabled(MainWindow::kLoraWanPage));

    // The control: A back at the bar after B's link is closed.
    w->ui->connectButton->click();
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY2(pty->start(), qPrintable(pty->log()));
    QVERIFY2(device->open(pty->pathA()), qPrintable(device->errorString()));
    choosePort(pty->pathB());
    device->clearLog();
    deviceB->clearLog();
    w->ui->eventLogEnableRadioButton->click();
    QTRY_VERIFY(!writesFrom(device, 3000, 3000).isEmpty());
    QCOMPARE(writesFrom(device, 3000, 3000).last().values, Regs{1});
    QVERIFY(deviceB->requests().isEmpty());
}

// A download whose link does not come back ends the session: the box says
// the link could not be reopened, and nothing of the device stays shown.
void TestSession::linkNotBackForgetsDevice()
{
    login(device, pty, "KP320-400");
    w->ui->eventLogEnableRadioButton->click();
    QTRY_VERIFY(!writesFrom(device, 3000, 3000).isEmpty());
    QTRY_COMPARE(message(), QString("OK!"));

    const QString path = pty->pathB();
    const QString away = path + ".away";
    const QMetaObject::Connection hook = connect(
        w->serialPort, &QSerialPort::aboutToClose, this, [path, away] { QFile::rename(path, away); });
    // Cancel once the polls have begun (the device sends no log).
    QTimer cancel;
    cancel.setInterval(20);
    connect(&cancel, &QTimer::timeout, this, [this, &cancel] {
        QProgressDialog *dialog = w->ymodemTransfer->progressDialog;
        if (!dialog || !w->portLent())
            return;
        if (auto *button = dialog->findChild<QPushButton *>()) {
            cancel.stop();
            button->click();
        }
    });
    cancel.start();
    w->ui->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 10000);
    disconnect(hook);
    QVERIFY(QFile::rename(away, path));

    QCOMPARE(boxes->last().title, QString("Event Log"));
    QVERIFY2(boxes->last().text.startsWith("The event log download was cancelled.\n"
                                           "The Modbus link could not be reopened: "),
             qPrintable(boxes->last().text));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(!w->session.active());
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QVERIFY(w->ui->tabWidget->isTabEnabled(MainWindow::kLoraWanPage));
    QCOMPARE(w->ui->FrequencyComboBox->count(), 0);
    QVERIFY(!w->ui->eventLogEnableRadioButton->isChecked());
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
