// Chain monitor page: entry decoding and cells, Check, the automatic Check
// and Clear end to end against the simulated device.

#include "app/dialogs/systemdialog.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "pages/rtu/rulecodec.h"
#include "pages/rtu/rulemonitormodel.h"
#include "pages/rtu/ymodem/ymodem.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "tests/support/logindriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QModbusClient>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using Regs = QVector<quint16>;
Q_DECLARE_METATYPE(Regs)

namespace {

const int kFirst = 2000;

int entryAddress(int k) { return kFirst + 9 * k; }

// Registers of one monitor entry, packed here independently of the program.
Regs monitorEntry(const QByteArray &latin1Tag, int value, int type, int result, quint32 time)
{
    Regs regs(9, 0);
    for (int i = 0; i < latin1Tag.size() && i < 8; ++i) {
        const quint16 byte = quint8(latin1Tag.at(i));
        regs[i / 2] |= (i % 2 == 0) ? quint16(byte << 8) : byte;
    }
    regs[4] = quint16(value);
    regs[5] = quint16(type);
    regs[6] = quint16(result);
    regs[7] = quint16(time >> 16);
    regs[8] = quint16(time & 0xFFFF);
    return regs;
}

} // namespace

class TestMonitor : public DeviceTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cells_data();
    void cells();

    void check();
    void blockFailsTwice_data();
    void blockFailsTwice();
    void replyFillsItsOwnBlock();
    void tickDuringCheck();
    void autoCheck();
    void autoTickOnGatedModel_data();
    void autoTickOnGatedModel();
    void autoTickInsideLogin_data();
    void autoTickInsideLogin();
    void autoTickModelUnknown_data();
    void autoTickModelUnknown();
    void autoTickWhilePortLent();
    void autoTickLinkDown();
    void autoTickWhileReplyBoxUp();
    void clear();

private:
    void fillDevice(const QByteArray &prefix);
    void runCheck();
    // Disconnects a link that is up, then logs in to the device as model.
    void loginAs(const QString &model);
    bool rowShown(int row) const { return !w->ui->MonitorView->isRowHidden(row); }
    QList<SimDevice::Request> reads() const;
};

void TestMonitor::init()
{
    Timing::setScale(0.1);
    startDevice();
    newWindow();
    w->show();
    w->ui->tabWidget->setCurrentIndex(MainWindow::kChainMonitorPage);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    connectWindow(1000);
}

void TestMonitor::cleanup()
{
    if (w && w->monitorTimer)
        w->monitorTimer->stop();
    closeWindow();
    stopDevice();
}

// Every entry k holds prefix k with value 100 + k, result 1 and time k.
void TestMonitor::fillDevice(const QByteArray &prefix)
{
    for (int k = 0; k < 40; ++k)
        device->setRegisters(quint16(entryAddress(k)),
                             monitorEntry(prefix + QByteArray::number(k), 100 + k, k % 4, 1, quint32(k)));
}

// Check runs to its end before click returns.
void TestMonitor::runCheck()
{
    w->ui->monitorCheckpushButton->click();
    QVERIFY(w->ui->monitorCheckpushButton->isEnabled());
}

void TestMonitor::loginAs(const QString &model)
{
    if (w->modbusDevice->state() != QModbusDevice::UnconnectedState)
        w->ui->connectButton->click();   // Disconnect
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    device->setRegisters(133, textToRegisters(model, 8).mid(0, 8));
    if (w->ui->portComboBox->findText(pty->pathB()) < 0)
        w->ui->portComboBox->addItem(pty->pathB());
    w->ui->portComboBox->setCurrentIndex(w->ui->portComboBox->findText(pty->pathB()));
    QVERIFY(connectAndLogin(w, "admin", "secret"));
    QVERIFY(w->loggedIn);
    QVERIFY(w->ui->portEdit_3->text().startsWith(model));
}

QList<SimDevice::Request> TestMonitor::reads() const
{
    QList<SimDevice::Request> list;
    const auto requests = device->requests();
    for (const SimDevice::Request &r : requests) {
        if (r.functionCode == 0x03)
            list << r;
    }
    return list;
}

// ---------------------------------------------------------------- cells

void TestMonitor::cells_data()
{
    QTest::addColumn<Regs>("values");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("value");
    QTest::addColumn<QVariant>("typeCell");
    QTest::addColumn<QString>("resultCell");
    QTest::addColumn<QString>("timeCell");

    const Regs abc{0x6162, 0x6300, 0x6465};
    QTest::newRow("success, A-A, epoch")
        << (abc + Regs{0, 7, 3, 1, 0, 0}) << "abc" << 7 << QVariant("A-A") << "Success"
        << "1970-01-01 00:00:00 Thu";
    QTest::newRow("result 0, time 1 0")
        << (abc + Regs{0, 65535, 0, 0, 1, 0}) << "abc" << 65535 << QVariant("V-V") << "Fail"
        << "1970-01-01 18:12:16 Thu";
    QTest::newRow("result 2, type 4 empty")
        << Regs{0x4142, 0x4344, 0x4546, 0x4748, 1, 4, 2, 0xFFFF, 0xFFFF} << "ABCDEFGH" << 1
        << QVariant() << "Fail" << "2106-02-07 06:28:15 Sun";
    QTest::newRow("result 65535, type 65535 empty")
        << Regs{0x00AA, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0x5E0B, 0xE100} << "" << 0 << QVariant()
        << "Fail" << "2020-01-01 00:00:00 Wed";
    QTest::newRow("values end early count as 0") << Regs{0x4100, 0, 0, 0, 9, 1} << "A" << 9
                                                 << QVariant("V-A") << "Fail"
                                                 << "1970-01-01 00:00:00 Thu";
}

void TestMonitor::cells()
{
    QFETCH(Regs, values);
    QFETCH(QString, tag);
    QFETCH(int, value);
    QFETCH(QVariant, typeCell);
    QFETCH(QString, resultCell);
    QFETCH(QString, timeCell);

    MonitorRow row;
    row.index = 33;
    RuleCodec::decodeMonitor(values, 0, &row);
    QCOMPARE(int(row.index), 33);

    ruleMonitor model;
    model.setList({row});
    QCOMPARE(model.index(0, 0).data().toString(), tag);
    QCOMPARE(model.index(0, 1).data().toInt(), value);
    QCOMPARE(model.index(0, 2).data(), typeCell);
    QCOMPARE(model.index(0, 3).data().toString(), resultCell);
    QCOMPARE(model.index(0, 4).data().toString(), timeCell);
}

// ---------------------------------------------------------------- Check

void TestMonitor::check()
{
    fillDevice("M");
    device->setRegisters(entryAddress(7), monitorEntry("", 5, 0, 1, 0));
    runCheck();

    const auto sent = reads();
    QCOMPARE(sent.size(), 4);
    for (int p = 0; p < 4; ++p) {
        QCOMPARE(int(sent.at(p).address), kFirst + 90 * p);
        QCOMPARE(int(sent.at(p).count), 90);
    }
    // Success shows nothing.
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    for (int r = 0; r < 40; ++r) {
        const MonitorRow &row = w->monitorModel->rows.at(r);
        QCOMPARE(int(row.index), r);
        if (r == 7) {
            QVERIFY(row.tag.isEmpty());
            QVERIFY(!rowShown(r));
            continue;
        }
        QCOMPARE(row.tag, "M" + QString::number(r));
        QCOMPARE(int(row.value), 100 + r);
        QCOMPARE(int(row.type), r % 4);
        QCOMPARE(row.timeText, QDateTime::fromSecsSinceEpoch(r, Qt::UTC)
                                   .toString("yyyy-MM-dd hh:mm:ss ddd"));
        QCOMPARE(w->monitorRows.at(r).tag, row.tag);
        QVERIFY(rowShown(r));
    }
}

// One block fails on two Checks in a row: its rows keep what they had and
// every other reply still lands on its own rows.
void TestMonitor::blockFailsTwice_data()
{
    QTest::addColumn<int>("failure");   // 0 silent, 1 exception, 2 short

    QTest::newRow("silent") << 0;
    QTest::newRow("exception") << 1;
    QTest::newRow("short") << 2;
}

void TestMonitor::blockFailsTwice()
{
    QFETCH(int, failure);

    fillDevice("A");
    runCheck();

    if (failure == 0)
        device->staySilent(2090, 2179);
    else if (failure == 1)
        device->answerException(2090, 2179, 4);
    else
        device->answerShort(2090, 2179, 89);

    for (const QByteArray prefix : {QByteArray("B"), QByteArray("C")}) {
        fillDevice(prefix);
        runCheck();
        const QString status = w->statusBar()->currentMessage();
        QVERIFY2(status.startsWith("Monitor 10-19: Read response error: "), qPrintable(status));
        for (int r = 0; r < 40; ++r) {
            const bool kept = r >= 10 && r < 20;
            QCOMPARE(w->monitorRows.at(r).tag,
                     QString::fromLatin1(kept ? "A" : prefix) + QString::number(r));
            QCOMPARE(w->monitorModel->rows.at(r).tag, w->monitorRows.at(r).tag);
        }
    }

    // Once the block answers again, it fills its own rows.
    device->clearRules();
    runCheck();
    // Success shows nothing.
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    for (int r = 0; r < 40; ++r)
        QCOMPARE(w->monitorRows.at(r).tag, "C" + QString::number(r));
}

// A reply lands on the rows of the block it read, whatever replies came
// before it.
void TestMonitor::replyFillsItsOwnBlock()
{
    fillDevice("A");
    runCheck();

    fillDevice("B");
    w->readRegisters(kFirst + 2 * 90, 90, &MainWindow::ruleMonitorTableReadReady);
    QTRY_COMPARE(w->monitorRows.at(20).tag, QString("B20"));
    for (int r = 0; r < 40; ++r) {
        const bool read = r >= 20 && r < 30;
        QCOMPARE(w->monitorRows.at(r).tag, QString(read ? "B" : "A") + QString::number(r));
        QCOMPARE(w->monitorModel->rows.at(r).tag, w->monitorRows.at(r).tag);
    }

    fillDevice("C");
    runCheck();
    for (int r = 0; r < 40; ++r)
        QCOMPARE(w->monitorRows.at(r).tag, "C" + QString::number(r));
}

// The timer calls Check directly; a tick while one runs is skipped.
void TestMonitor::tickDuringCheck()
{
    fillDevice("T");
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        if (ticks++ == 0)
            w->on_monitorCheckpushButton_clicked();
    });
    tick.start(0);
    runCheck();
    tick.stop();

    QVERIFY(ticks > 0);
    QCOMPARE(reads().size(), 4);
    // Success shows nothing.
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    QCOMPARE(w->monitorRows.at(39).tag, QString("T39"));

    // Once the Check is over, the next tick runs one.
    device->clearLog();
    w->on_monitorCheckpushButton_clicked();
    QCOMPARE(reads().size(), 4);
}

void TestMonitor::autoCheck()
{
    Timing::setScale(0.01);
    fillDevice("U");
    loginAs("KP320-400");
    device->clearLog();
    QVERIFY(!w->monitorTimer);

    // On and off again: the timer exists but has stopped, and nothing runs.
    w->ui->monitorRadioButton->click();
    QVERIFY(w->ui->monitorRadioButton->isChecked());
    QVERIFY(w->monitorTimer);
    QCOMPARE(w->monitorTimer->interval(), Timing::scaled(60000));
    QVERIFY(w->monitorTimer->isActive());
    w->ui->monitorRadioButton->click();
    QVERIFY(!w->ui->monitorRadioButton->isChecked());
    QVERIFY(!w->monitorTimer->isActive());
    QTest::qWait(2 * Timing::scaled(60000));
    QVERIFY(device->requests().isEmpty());

    // On again, it keeps checking until it is turned off.
    QTimer *timer = w->monitorTimer;
    w->ui->monitorRadioButton->click();
    QCOMPARE(w->monitorTimer, timer);
    QVERIFY(timer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(reads().size() >= 8, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w->ui->monitorCheckpushButton->isEnabled(), 5000);
    w->ui->monitorRadioButton->click();
    QVERIFY(!timer->isActive());
    QCOMPARE(w->monitorRows.at(0).tag, QString("U0"));
    QVERIFY(rowShown(0));
}

void TestMonitor::autoTickOnGatedModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("hasPage");
    QTest::newRow("end node KD455-900: no Chain Monitor page") << "KD455-900" << false;
    QTest::newRow("RTU KP320-400") << "KP320-400" << true;
}

// Auto, ticked on an RTU, stays on across a login to another model; a tick
// asks only a device whose model has the page.
void TestMonitor::autoTickOnGatedModel()
{
    QFETCH(QString, model);
    QFETCH(bool, hasPage);
    Timing::setScale(0.01);
    fillDevice("G");
    loginAs("KP320-400");
    w->ui->monitorRadioButton->click();
    QVERIFY(w->ui->monitorRadioButton->isChecked());
    QSignalSpy ticks(w->monitorTimer, &QTimer::timeout);
    QVERIFY(ticks.isValid());

    loginAs(model);
    const int page = w->ui->tabWidget->indexOf(w->ui->tab_13);
    QCOMPARE(w->ui->tabWidget->isTabEnabled(page), hasPage);
    device->clearLog();
    w->ui->statusBar->clearMessage();
    ticks.clear();
    // Two ticks, each one's Check (if any) run to its end.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2 && !w->monitorCheckRunning, 20000);
    QVERIFY(w->ui->monitorRadioButton->isChecked());
    QVERIFY(w->monitorTimer->isActive());
    if (hasPage) {
        QVERIFY(reads().size() >= 4);
        QCOMPARE(reads().first().address, quint16(kFirst));
    } else {
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(message(), QString());

        // Back on an RTU, the same Auto asks it again.
        loginAs("KP320-400");
        device->clearLog();
        QTRY_VERIFY_WITH_TIMEOUT(reads().size() >= 4, 20000);
    }
    w->ui->monitorRadioButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->monitorCheckRunning, 5000);
    QCOMPARE(w->monitorRows.at(39).tag, QString("G39"));
}

void TestMonitor::autoTickInsideLogin_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("hasPage");
    QTest::addColumn<QString>("moment");   // when the tick comes

    QTest::newRow("KD455-900, tick as the login is written") << "KD455-900" << false << "login written";
    QTest::newRow("KD455-900, tick as the login is answered") << "KD455-900" << false << "login answered";
    QTest::newRow("KD455-900, tick as the model is asked") << "KD455-900" << false << "model asked";
    QTest::newRow("KU560-400, tick as the login is answered") << "KU560-400" << false << "login answered";
    QTest::newRow("RTU KP320-400, tick as the login is answered") << "KP320-400" << true << "login answered";
}

// After a Disconnect every page is enabled again; a tick that comes while
// the next Connect logs in and reads the model asks nothing, and the model
// read follows the login at once. The next tick reads a model with the page.
void TestMonitor::autoTickInsideLogin()
{
    QFETCH(QString, model);
    QFETCH(bool, hasPage);
    QFETCH(QString, moment);
    // The timer's own ticks (12 s) stay out of the test.
    Timing::setScale(0.2);
    fillDevice("L");
    loginAs("KP320-400");
    w->ui->monitorRadioButton->click();
    QVERIFY(w->monitorTimer->isActive());

    // The tick is queued at the moment named and so lands in the Connect's
    // wait, as the timer's would.
    bool ticked = false;
    bool tickedInConnect = false;
    auto tick = [&] {
        if (ticked)
            return;
        ticked = true;
        QMetaObject::invokeMethod(w->monitorTimer, "timeout", Qt::QueuedConnection);
    };
    QMetaObject::Connection hook;
    if (moment == "login answered") {
        hook = connect(&w->session, &Session::loginTaken, this, [&] { tick(); });
    } else {
        const quint16 address = moment == "login written" ? 199 : 133;
        hook = connect(device, &SimDevice::requestReceived, this,
                       [&, address](const SimDevice::Request &r) {
                           if (r.address == address)
                               tick();
                       });
    }
    const QMetaObject::Connection seen = connect(w->monitorTimer, &QTimer::timeout, this,
                                                 [&] { tickedInConnect = w->connectRunning; });
    device->clearLog();
    loginAs(model);
    disconnect(hook);
    disconnect(seen);
    QVERIFY(ticked);
    QVERIFY(tickedInConnect);

    // The login, then at once the model read; nothing else.
    const auto sent = device->requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).address, quint16(199));
    QCOMPARE(sent.at(1).address, quint16(133));
    QCOMPARE(sent.at(1).functionCode, quint8(0x03));
    // Generous: well under the pauses of one Check.
    QVERIFY2(sent.at(1).atMs - sent.at(0).atMs < Timing::scaled(10000),
             qPrintable(QString::number(sent.at(1).atMs - sent.at(0).atMs)));
    QVERIFY(w->ui->monitorRadioButton->isChecked());
    QVERIFY(w->monitorTimer->isActive());
    QCOMPARE(w->ui->tabWidget->isTabEnabled(MainWindow::kChainMonitorPage), hasPage);

    // The next tick, run to its end.
    device->clearLog();
    w->ui->statusBar->clearMessage();
    QMetaObject::invokeMethod(w->monitorTimer, "timeout");
    QVERIFY(!w->monitorCheckRunning);
    if (hasPage) {
        const auto checked = reads();
        QCOMPARE(checked.size(), 4);
        for (int p = 0; p < 4; ++p)
            QCOMPARE(int(checked.at(p).address), kFirst + 90 * p);
        QCOMPARE(w->monitorRows.at(39).tag, QString("L39"));
    } else {
        QCOMPARE(device->requests().size(), 0);
        QCOMPARE(message(), QString());
    }
    w->ui->monitorRadioButton->click();
}

void TestMonitor::autoTickModelUnknown_data()
{
    QTest::addColumn<QString>("session");
    QTest::newRow("link opened by the event log's Enable") << "enable";
    QTest::newRow("model read refused") << "exception";
    QTest::newRow("model read unanswered") << "silent";
}

// A tick while the session's model is not known asks nothing and leaves the
// page's controls as they are; the next tick after a login that reads an
// RTU's model checks it.
void TestMonitor::autoTickModelUnknown()
{
    QFETCH(QString, session);
    // The timer's own ticks (12 s) stay out of the test.
    Timing::setScale(0.2);
    fillDevice("M");
    loginAs("KP320-400");
    w->ui->monitorRadioButton->click();
    QVERIFY(w->monitorTimer->isActive());

    w->ui->connectButton->click();   // Disconnect
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    device->setRegisters(133, textToRegisters("KP320-400", 8).mid(0, 8));
    if (session == "enable") {
        w->ui->eventLogEnableRadioButton->click();
        QTRY_COMPARE(message(), QString("OK!"));
        QCOMPARE(device->lastRequest().address, quint16(3000));
        QVERIFY(w->session.active());
        QVERIFY(!w->session.hasLogin());
    } else {
        if (session == "exception")
            device->answerException(133, 140, 0x02);
        else
            device->staySilent(133, 140);
        QVERIFY(connectAndLogin(w, "admin", "secret"));
        QVERIFY(w->loggedIn);
        QVERIFY(!w->ui->portEdit_3->text().startsWith("KP320"));
        device->clearRules();
    }
    QVERIFY(w->ui->tabWidget->isTabEnabled(MainWindow::kChainMonitorPage));

    device->clearLog();
    w->ui->statusBar->clearMessage();
    QMetaObject::invokeMethod(w->monitorTimer, "timeout");
    QVERIFY(!w->monitorCheckRunning);
    QTest::qWait(100);
    QCOMPARE(device->requests().size(), 0);
    QCOMPARE(message(), QString());
    QVERIFY(w->ui->monitorRadioButton->isChecked());
    QVERIFY(w->monitorTimer->isActive());
    QVERIFY(w->ui->monitorCheckpushButton->isEnabled());
    QVERIFY(w->ui->monitorClearPushButton->isEnabled());

    loginAs("KP320-400");
    device->clearLog();
    QMetaObject::invokeMethod(w->monitorTimer, "timeout");
    QCOMPARE(reads().size(), 4);
    QCOMPARE(w->monitorRows.at(39).tag, QString("M39"));
    w->ui->monitorRadioButton->click();
}

// While the event-log download holds the port (its polls here, the device
// silent), a tick asks nothing and shows nothing; Auto stays on.
void TestMonitor::autoTickWhilePortLent()
{
    BoxCatcher boxes;   // the cancelled download says so
    fillDevice("P");
    loginAs("KP320-400");
    runCheck();
    QVERIFY(rowShown(5));
    w->ui->monitorRadioButton->click();
    QVERIFY(w->monitorTimer->isActive());

    w->ui->eventLogEnableRadioButton->click();
    QTRY_COMPARE(message(), QString("OK!"));
    device->clearLog();

    bool lent = false;
    bool ran = true;
    QString shown = QStringLiteral("<not ticked>");
    QTimer::singleShot(Timing::scaled(7000), w, [&] {
        lent = w->portLent();
        w->ui->statusBar->clearMessage();
        QMetaObject::invokeMethod(w->monitorTimer, "timeout");
        ran = w->monitorCheckRunning || !w->ui->monitorCheckpushButton->isEnabled();
        shown = message();
        if (auto *cancel = w->ymodemTransfer->progressDialog->findChild<QPushButton *>())
            cancel->click();
    });
    w->ui->ELogChkPushButton->click();
    QVERIFY(lent);
    QVERIFY(!ran);
    QCOMPARE(shown, QString());
    QTRY_VERIFY(!w->portLent());
    QTRY_COMPARE(boxes.count(), 1);
    QVERIFY2(boxes.last().text.contains("cancelled"), qPrintable(boxes.last().text));
    QCOMPARE(reads().size(), 0);
    QVERIFY(rowShown(5));
    QCOMPARE(w->monitorRows.at(5).tag, QString("P5"));
    QVERIFY(w->ui->monitorRadioButton->isChecked());
    QVERIFY(w->monitorTimer->isActive());
    w->ui->monitorRadioButton->click();
}

// With the link down (and no session) a tick's Check runs: its reads are
// reported and the rows that have tags stay shown.
void TestMonitor::autoTickLinkDown()
{
    fillDevice("D");
    loginAs("KP320-400");
    runCheck();
    QVERIFY(rowShown(7));
    w->ui->monitorRadioButton->click();
    w->ui->connectButton->click();   // Disconnect
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(!w->session.active());
    device->clearLog();
    w->ui->statusBar->clearMessage();

    QMetaObject::invokeMethod(w->monitorTimer, "timeout");
    QVERIFY(!w->monitorCheckRunning);
    QVERIFY2(message().contains(QLatin1String("Device not connected")), qPrintable(message()));
    QVERIFY(w->ui->monitorCheckpushButton->isEnabled());
    QTest::qWait(100);
    QVERIFY(device->requests().isEmpty());
    QVERIFY(rowShown(7));
    QCOMPARE(w->monitorRows.at(7).tag, QString("D7"));
    QVERIFY(w->ui->monitorRadioButton->isChecked());
    w->ui->monitorRadioButton->click();
}

// Auto on, then Tools > Settings, Apply, Yes: the box that tells the
// outcome comes from the write's reply. A tick while it is up sends its
// four reads, which are answered and fill the table before the box closes;
// the Check reports nothing.
void TestMonitor::autoTickWhileReplyBoxUp()
{
    fillDevice("R");
    loginAs("KP320-400");
    w->ui->monitorRadioButton->click();
    QVERIFY(w->monitorTimer->isActive());
    device->clearLog();

    BoxCatcher boxes;
    boxes.setAnswer(QMessageBox::Yes);
    bool ticked = false;
    bool upAfter = false;
    QString shown = QStringLiteral("<not ticked>");
    QList<SimDevice::Request> sent;
    QString lastTag;
    const QString applied = QStringLiteral("Successed to Reset Username and Password.");
    boxes.setWhileOpen([&](const BoxCatcher::Box &box) {
        if (ticked || box.text != applied)
            return;
        ticked = true;
        device->clearLog();
        w->ui->statusBar->clearMessage();
        // Runs the tick's Check to its end.
        QMetaObject::invokeMethod(w->monitorTimer, "timeout");
        shown = message();
        sent = reads();
        lastTag = w->monitorRows.at(39).tag;
        auto *open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        upAfter = open && open->text() == applied;
    });
    systemDialog *settings = w->systemSettingsDialog;
    QVERIFY(settings);
    control<QLineEdit>(settings, "usernameLineEdit")->setText("admin");
    control<QLineEdit>(settings, "passwordLineEdit")->setText("secret");
    control<QPushButton>(settings, "systemApply")->click();

    QTRY_COMPARE(boxes.count(), 2);
    QVERIFY(ticked);
    QVERIFY(upAfter);
    QCOMPARE(shown, QString());
    QCOMPARE(sent.size(), 4);
    for (int p = 0; p < 4; ++p)
        QCOMPARE(int(sent.at(p).address), kFirst + 90 * p);
    QCOMPARE(lastTag, QString("R39"));
    QVERIFY(rowShown(39));
    w->ui->monitorRadioButton->click();
}

void TestMonitor::clear()
{
    fillDevice("K");
    runCheck();
    QVERIFY(rowShown(3));
    device->clearLog();

    w->ui->monitorClearPushButton->click();
    for (int r = 0; r < 40; ++r) {
        const MonitorRow &row = w->monitorRows.at(r);
        QVERIFY(row.tag.isEmpty());
        QVERIFY(row.timeText.isEmpty());
        QCOMPARE(int(row.value), 0);
        QCOMPARE(int(row.result), 0);
        QCOMPARE(int(row.index), r);
        QVERIFY(!rowShown(r));
    }
    QTest::qWait(200);
    QVERIFY(device->requests().isEmpty());

    // A Check after Clear shows the rows again.
    runCheck();
    QCOMPARE(w->monitorRows.at(3).tag, QString("K3"));
    QVERIFY(rowShown(3));
}

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
