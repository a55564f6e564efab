// The Connect command end to end: login dialog, model-name read, page
// gating and disconnect, through the real RTU client and a simulated device.

#include "app/dialogs/systemdialog.h"
#include "app/link/logindialog.h"
#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "app/window/mainwindow.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "tests/support/formtesthelpers.h"
#include "tests/support/logindriver.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QModbusClient>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The widget's own enabled flag (a disabled page disables its children too).
bool ownEnabled(const QWidget *widget)
{
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// Runs its steps in order from the event loop (also inside the waits of the
// command under test): each step's action runs on the first tick at which
// its condition holds.
class Script : public QObject
{
public:
    using Cond = std::function<bool()>;
    using Act = std::function<void()>;

    Script()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(5);
    }
    void then(Cond cond, Act act) { m_steps.append({std::move(cond), std::move(act)}); }
    bool done() const { return m_next == m_steps.size(); }
    int next() const { return m_next; }

private:
    void tick()
    {
        if (m_busy)
            return;
        m_busy = true;
        while (m_next < m_steps.size() && m_steps.at(m_next).first()) {
            const Act act = m_steps.at(m_next).second;
            ++m_next;
            act();
        }
        m_busy = false;
    }

    QTimer m_timer;
    QList<QPair<Cond, Act>> m_steps;
    int m_next = 0;
    bool m_busy = false;
};

// Runs a function when the watched object gets an event of one type.
class EventHook : public QObject
{
public:
    EventHook(QEvent::Type type, std::function<void()> fn)
        : m_type(type)
        , m_fn(std::move(fn))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type && m_fn) {
            auto fn = m_fn;
            m_fn = nullptr;
            fn();
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_fn;
};

// Counts the events of one type that the watched object gets.
class EventCount : public QObject
{
public:
    explicit EventCount(QEvent::Type type) : m_type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

// Disabled pages: after the login of a model family, and after the
// disconnect (the RTU page stays off once a family disabled it). The adjust
// page is closed under the default theme.
const QList<int> kAdjustOff{MainWindow::kAdjustPage};
const QList<int> kAdjustRtuOff{MainWindow::kAdjustPage, MainWindow::kRtuPage};
const QList<int> kKdOff{MainWindow::kLoraWanPage, MainWindow::kAdjustPage, MainWindow::kRtuPage,
                        MainWindow::kRuleChainPage, MainWindow::kChainMonitorPage,
                        MainWindow::kEventLogPage};
const QList<int> kKuOff{MainWindow::kGroupNetPage, MainWindow::kLoraPage, MainWindow::kAdjustPage,
                        MainWindow::kRuleChainPage, MainWindow::kChainMonitorPage,
                        MainWindow::kEventLogPage};
const QList<int> kKp320Off{MainWindow::kLoraWanPage, MainWindow::kIoPage, MainWindow::kAdjustPage,
                           MainWindow::kRtuPage};
const QList<int> kKp310KdOff{MainWindow::kLoraWanPage, MainWindow::kIoPage, MainWindow::kAdjustPage,
                             MainWindow::kRtuPage, MainWindow::kRuleChainPage,
                             MainWindow::kChainMonitorPage, MainWindow::kEventLogPage};

// The time scale of every test but where a row says otherwise.
const double kScale = 0.05;

const char *const kUnknownNotice = "Unknown Device: Please input the correct type of IOT Devices.";
const char *const kIdRule = "Device ID Should between 1 and 247!";

} // namespace

class TestConnect : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginForm();
    void modeSwitch();
    void loginWrite_data();
    void loginWrite();
    void modelGating_data();
    void modelGating();
    void refusedThenGoodLogin();
    void loginWhileRefusalBoxUp();
    void loginRetry_data();
    void loginRetry();
    void loginEnded_data();
    void loginEnded();
    void loginRefusedLocally_data();
    void loginRefusedLocally();
    void deviceId_data();
    void deviceId();
    void linkDropped_data();
    void linkDropped();
    void portFails_data();
    void portFails();
    void connectTwice();
    void connectWhileWindingDown_data();
    void connectWhileWindingDown();
    void connectDroppedAtQuit();
    void keptPressKeptAgain_data();
    void keptPressKeptAgain();
    void connectWhilePortLentAndDialogUp();
    void repeatLoginOtherUnit_data();
    void repeatLoginOtherUnit();
    void enableKeepsItsLink_data();
    void enableKeepsItsLink();
    void disconnectDuringModelRead();
    void oneResetPerClose_data();
    void oneResetPerClose();
    void givenUpLoginClosesItsLink_data();
    void givenUpLoginClosesItsLink();
    void loginDuringLoanThenQuit();
    void failedRepeatLogin_data();
    void failedRepeatLogin();
    void repeatLoginModelWaitRestarts();
    void repeatFailsAfterConnectReturned();

private:
    logindialog *dialog() const { return w->findChild<logindialog *>(); }
    bool dialogShown() const { return dialog() && dialog()->isVisible(); }
    // A login dialog on screen that is none of `seen`.
    logindialog *newDialog(const QList<QPointer<logindialog>> &seen) const;
    // Presses Connect and logs in as admin; returns when the command has
    // returned.
    void login();
    QList<int> disabledPages() const;
    // Presses Connect and, once the login dialog shows, Login in "485" mode
    // for unit 5, then again for repeat before unit 5 answers; returns once
    // the command has returned; false when the dialog never showed.
    bool loginThenRepeat(int repeat);
    // While hooks lives, the model read of unit 5 finds "KU560-400" and any
    // other unit's "KD455-900".
    void modelPerUnit(QObject *hooks);

    BoxCatcher *boxes = nullptr;
};

void TestConnect::initTestCase()
{
    Timing::setScale(kScale);
}

// A new device on its own pair for every test, as some tests take the
// port away, and the window as the program starts it, its Connect command
// pointed at the pair.
void TestConnect::init()
{
    startDevice();
    if (QTest::currentTestFailed())
        return;
    newWindow(Made::AsStarted);
    // Short client time-outs keep silent-device cases quick.
    showWindow(200);
    if (QTest::currentTestFailed())
        return;
    choosePort(pty->pathB());
    boxes = new BoxCatcher;
}

void TestConnect::cleanup()
{
    Timing::setScale(kScale);
    delete boxes;
    boxes = nullptr;
    closeWindow();
    stopDevice();
}

void TestConnect::login()
{
    QVERIFY2(connectAndLogin(w, "admin", "secret"), "the login dialog never showed");
}

logindialog *TestConnect::newDialog(const QList<QPointer<logindialog>> &seen) const
{
    for (logindialog *d : w->findChildren<logindialog *>()) {
        if (d->isVisible() && !seen.contains(d))
            return d;
    }
    return nullptr;
}

bool TestConnect::loginThenRepeat(int repeat)
{
    Script script;
    script.then([this] { return dialogShown(); }, [this, repeat] {
        logindialog *d = dialog();
        fillLogin(d, "admin", "secret", "5");
        control<QPushButton>(d, "loginPushButton")->click();
        QLineEdit *id = control<QLineEdit>(d, "deviceIdLineEdit");
        id->clear();
        QTest::keyClicks(id, QString::number(repeat));
        control<QPushButton>(d, "loginPushButton")->click();
    });
    w->ui->connectButton->click();
    return script.done();
}

void TestConnect::modelPerUnit(QObject *hooks)
{
    connect(
        device, &SimDevice::requestReceived, hooks,
        [this](const SimDevice::Request &r) {
            if (r.address == 133)
                setModelName(device, r.unit == 5 ? "KU560-400" : "KD455-900");
        },
        Qt::DirectConnection);
}

QList<int> TestConnect::disabledPages() const
{
    QList<int> pages;
    for (int i = 0; i < w->ui->tabWidget->count(); ++i) {
        if (!w->ui->tabWidget->isTabEnabled(i))
            pages << i;
    }
    return pages;
}

void TestConnect::loginForm()
{
    logindialog d(w);
    QCOMPARE(d.windowTitle(), QString("System Setting"));
    // The form's size, widened where its fitted fields need more.
    QCOMPARE(d.height(), 300);
    QVERIFY(d.width() >= 365);
    QCOMPARE(d.minimumWidth(), d.maximumWidth());
    QCOMPARE(control<QLineEdit>(&d, "passwordLineEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(control<QLineEdit>(&d, "usernameLineEdit")->placeholderText(), QString("Username"));
    QCOMPARE(control<QLineEdit>(&d, "passwordLineEdit")->placeholderText(), QString("Password"));
    QCOMPARE(control<QComboBox>(&d, "portTypeComboBox")->count(), 2);
    QCOMPARE(control<QComboBox>(&d, "portTypeComboBox")->itemText(0), QString("USB"));
    QCOMPARE(control<QComboBox>(&d, "portTypeComboBox")->itemText(1), QString("485"));
    QCOMPARE(control<QComboBox>(&d, "portTypeComboBox")->currentIndex(), 0);
    QCOMPARE(control<QPushButton>(&d, "loginPushButton")->text(), QString("Login"));
    QCOMPARE(control<QPushButton>(&d, "quitPushButton")->text(), QString("Quit"));
    QCOMPARE(control<QLabel>(&d, "label")->text(), QString("KU560 Only Support USB  Mode "));
    QVERIFY(control<QLabel>(&d, "label_4")->isHidden());
    QVERIFY(control<QLineEdit>(&d, "deviceIdLineEdit")->isHidden());
}

void TestConnect::modeSwitch()
{
    logindialog d(w);
    d.show();
    control<QComboBox>(&d, "portTypeComboBox")->setCurrentIndex(1);
    QVERIFY(control<QLabel>(&d, "label_4")->isVisible());
    QVERIFY(control<QLineEdit>(&d, "deviceIdLineEdit")->isVisible());
    QCOMPARE(control<QLineEdit>(&d, "deviceIdLineEdit")->placeholderText(), QString("DeviceId"));

    // Only the operator's edits move the main window's server address.
    QTest::keyClicks(control<QLineEdit>(&d, "deviceIdLineEdit"), "12");
    QCOMPARE(w->ui->serverEdit->value(), 12);
    control<QLineEdit>(&d, "deviceIdLineEdit")->setText("40");
    QCOMPARE(w->ui->serverEdit->value(), 12);

    control<QComboBox>(&d, "portTypeComboBox")->setCurrentIndex(0);
    QVERIFY(!control<QLabel>(&d, "label_4")->isVisible());
    QVERIFY(!control<QLineEdit>(&d, "deviceIdLineEdit")->isVisible());
    QCOMPARE(w->ui->serverEdit->value(), 12);
}

// user, password, values written from register 199
void TestConnect::loginWrite_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QVector<quint16>>("values");

    QVector<quint16> abc(16, 0);
    abc[0] = 0x4142;
    abc[1] = 0x4300;
    QTest::newRow("ABC, no password") << "ABC" << "" << abc;

    QVector<quint16> full(16, 0);
    for (int i = 0; i < 8; ++i)
        full[i] = quint16(('a' + 2 * i) << 8 | ('a' + 2 * i + 1));
    full[8] = 0x7077;
    QTest::newRow("16-character user") << "abcdefghijklmnop" << "pw" << full;

    QVector<quint16> latin(16, 0);
    latin[0] = 0x61E9;
    latin[8] = 0x7800;
    QTest::newRow("Latin-1 character") << QString::fromUtf8("a\xC3\xA9") << "x" << latin;
}

void TestConnect::loginWrite()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QVector<quint16>, values);

    QString keptAfterSend;
    Script script;
    script.then([this] { return dialogShown(); }, [&] {
        fillLogin(dialog(), user, password);
        control<QPushButton>(dialog(), "loginPushButton")->click();
        keptAfterSend = control<QLineEdit>(dialog(), "passwordLineEdit")->text();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());

    const auto writes = requestsAt(199);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(int(writes.first().unit), 1);
    QCOMPARE(int(writes.first().functionCode), 0x10);
    QCOMPARE(writes.first().values, values);
    QCOMPARE(keptAfterSend, password);
    QVERIFY(w->loggedIn);
    QVERIFY(w->loginAborted);
    QVERIFY(!dialog());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->connectButton->text(), QString("Disconnect"));
    QVERIFY(!w->ui->actionConnect->isEnabled());
    QVERIFY(w->ui->actionDisconnect->isEnabled());
    QVERIFY(boxes->boxes().isEmpty());
}

enum ModelReply { Name, Silent, Exception };
Q_DECLARE_METATYPE(ModelReply)

// How the device answers the model-name read, the name it holds, then the
// state after gating and after the disconnect. Channel lists in the order
// current in | current out | voltage in | voltage out | PWM in | PWM out |
// thermocouple. loraBand starts at the band of an earlier device (1); a
// model without a band code must not keep it.
void TestConnect::modelGating_data()
{
    QTest::addColumn<ModelReply>("reply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<int>>("disabled");
    QTest::addColumn<int>("netSid");     // 1 enabled, 0 disabled, -1 as at start
    QTest::addColumn<bool>("addressRow");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<int>("band");
    QTest::addColumn<QStringList>("frequencies");
    QTest::addColumn<QList<int>>("disabledAfter");

    const QString nul16(16, QChar(0));
    QString kd = "KD455-900";
    QTest::newRow("KD455 900") << Name << kd << kd + QString(7, QChar(0)) << "OK!"
                               << kKdOff << 1 << true
                               << "1 3|4|0 2|5||6 7|" << 1 << QStringList{"868", "915"}
                               << kAdjustRtuOff;
    QString ku = "KU560-400";
    QTest::newRow("KU 400") << Name << ku << ku + QString(7, QChar(0)) << "OK!"
                            << kKuOff << -1 << false
                            << "1 3||0 2||||" << 0 << QStringList{"433", "470", "490"}
                            << kAdjustOff;
    QString kp320 = "KP320-TH-LORA";
    QTest::newRow("KP320 TH") << Name << kp320 << kp320 + QString(3, QChar(0)) << "OK!"
                              << kKp320Off << 0 << true << "||||||" << 2
                              << QStringList{"920", "925"} << kAdjustRtuOff;
    QString kp310 = "KP310KD-ABCDEFGH";
    QTest::newRow("KP310 and KD") << Name << kp310 << kp310 << "OK!"
                                  << kKp310KdOff << 0 << true
                                  << "||||||" << -1 << QStringList{} << kAdjustRtuOff;
    QTest::newRow("eight zero registers") << Name << QString() << nul16 << "OK!" << kAdjustOff
                                          << -1 << true << "||||||" << -1 << QStringList{}
                                          << kAdjustOff;
    QTest::newRow("time-out") << Silent << "KD455-900" << "Unknown Device" << kUnknownNotice
                              << kAdjustOff << -1 << true << "||||||" << -1 << QStringList{}
                              << kAdjustOff;
    QTest::newRow("exception") << Exception << "KD455-900" << "" << "(Mobus exception: 0x2)"
                               << kAdjustOff << -1 << true << "||||||" << -1
                               << QStringList{} << kAdjustOff;
}

void TestConnect::modelGating()
{
    QFETCH(ModelReply, reply);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, status);
    QFETCH(QList<int>, disabled);
    QFETCH(int, netSid);
    QFETCH(bool, addressRow);
    QFETCH(QString, channels);
    QFETCH(int, band);
    QFETCH(QStringList, frequencies);
    QFETCH(QList<int>, disabledAfter);

    setModelName(device, name);
    if (reply == Silent)
        device->staySilent(133, 140);
    else if (reply == Exception)
        device->answerException(133, 140, 2);
    w->loraBand = 1;
    if (netSid == 1) {
        // So that the gating's enabling shows.
        w->ui->netSIDRead->setEnabled(false);
        w->ui->netSIDWrite->setEnabled(false);
    }
    const bool sidEnabled = netSid < 0 ? ownEnabled(w->ui->netSIDRead) : netSid == 1;

    QElapsedTimer clock;
    clock.start();
    login();
    QVERIFY2(clock.elapsed() < 3000, "the command did not end in time");

    const auto reads = requestsAt(133);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(int(reads.first().functionCode), 3);
    QCOMPARE(int(reads.first().count), 8);
    QCOMPARE(int(reads.first().unit), 1);

    QCOMPARE(w->ui->portEdit_3->text(), shown);
    QVERIFY2(w->statusBar()->currentMessage().contains(status),
             qPrintable(w->statusBar()->currentMessage()));
    QCOMPARE(disabledPages(), disabled);
    QCOMPARE(ownEnabled(w->ui->netSIDRead), sidEnabled);
    QCOMPARE(ownEnabled(w->ui->netSIDWrite), sidEnabled);
    QCOMPARE(!w->ui->label_8->isHidden(), addressRow);
    QCOMPARE(!w->ui->portEdit_2->isHidden(), addressRow);
    QCOMPARE(!w->ui->label_71->isHidden(), addressRow);

    QComboBox *const lists[] = {w->ui->currentInputComboBox, w->ui->currentOutputComboBox,
                                w->ui->voltageInputComboBox, w->ui->voltageOutputcomboBox,
                                w->ui->PWMInputComboBox,     w->ui->PWMOutputComboBox,
                                w->ui->thermocoupleComboBox};
    QStringList shownLists;
    for (QComboBox *box : lists)
        shownLists << comboItems(box).join(' ');
    QCOMPARE(shownLists.join('|'), channels);
    QCOMPARE(w->loraBand, band);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), frequencies);
    QCOMPARE(w->ui->tabWidget->styleSheet(),
             QString("QTabBar::tab:disabled {width: 0; color: transparent;}"));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);

    // Disconnect: pages of the family back, lists and band as they were.
    w->ui->connectButton->click();
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QCOMPARE(disabledPages(), disabledAfter);
    QVERIFY(!w->ui->label_8->isHidden());
    QVERIFY(!w->ui->portEdit_2->isHidden());
    QVERIFY(!w->ui->label_71->isHidden());
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QCOMPARE(w->ui->FrequencyComboBox->count(), 0);
    QVERIFY(!w->loggedIn);
    QVERIFY(!w->loginAborted);
    QVERIFY(!w->sensorConfigLoaded);
    QCOMPARE(ownEnabled(w->ui->netSIDRead), sidEnabled);
    shownLists.clear();
    for (QComboBox *box : lists)
        shownLists << comboItems(box).join(' ');
    QCOMPARE(shownLists.join('|'), channels);
    QCOMPARE(w->loraBand, band);
    QCOMPARE(w->ui->tabWidget_2->styleSheet(),
             QString("QTabBar::tab:disabled {width: 0; color: transparent;}"));
    QVERIFY(!w->ui->tabWidget_2->isVisible());
    QCOMPARE(w->ui->connectButton->text(), QString("Connect"));
    QVERIFY(w->ui->actionConnect->isEnabled());
    QVERIFY(!w->ui->actionDisconnect->isEnabled());

    // A late answer to a given-up read changes nothing afterwards.
    QTest::qWait(300);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QVERIFY(boxes->boxes().isEmpty());
}

void TestConnect::refusedThenGoodLogin()
{
    setModelName(device, "KD455-900");
    device->answerException(199, 214, 1);

    bool openAfterRefusal = true;
    bool dialogAfterRefusal = false;
    Script script;
    script.then([this] { return dialogShown(); }, [this] {
        fillLogin(dialog(), "admin", "wrong");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    script.then([this] { return boxes->count() == 1; }, [&] {
        openAfterRefusal = w->modbusDevice->state() != QModbusDevice::UnconnectedState;
        dialogAfterRefusal = dialogShown();
        QVERIFY(!w->loggedIn);
        QVERIFY(!w->loginAborted);
        device->clearRules();
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());

    QVERIFY(!openAfterRefusal);
    QVERIFY(dialogAfterRefusal);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->boxes().first().title, QString("Login"));
    QCOMPARE(boxes->boxes().first().text, QString("Please Check Username and Password."));
    QCOMPARE(requestsAt(199).size(), 2);
    QCOMPARE(requestsAt(199).last().values.mid(8), textToRegisters("secret", 8));
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"868", "915"}));
}

// The refusal's box is shown once the client is done with the refused
// reply: a Login pressed while it is up reaches the device once and is
// answered while the box is still up.
void TestConnect::loginWhileRefusalBoxUp()
{
    setModelName(device, "KD455-900");
    device->answerException(199, 214, 1);

    bool upWhileAnswered = false;
    int writesWhileUp = -1;
    bool loggedInWhileUp = false;
    bool acted = false;
    boxes->setWhileOpen([&](const BoxCatcher::Box &box) {
        if (acted || box.text != "Please Check Username and Password.")
            return;
        acted = true;
        device->clearRules();
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
        Timing::pumpUntil([this] { return w->loggedIn; }, 3000);
        loggedInWhileUp = w->loggedIn;
        writesWhileUp = requestsAt(199).size();
        auto *open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        upWhileAnswered = open && open->text() == box.text;
        // Otherwise the Connect would wait for the operator for ever.
        if (!w->loggedIn && dialogShown())
            control<QPushButton>(dialog(), "quitPushButton")->click();
    });
    Script script;
    script.then([this] { return dialogShown(); }, [this] {
        fillLogin(dialog(), "admin", "wrong");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());

    QVERIFY(acted);
    QCOMPARE(boxes->count(), 1);
    QVERIFY(loggedInWhileUp);
    QVERIFY(upWhileAnswered);
    QCOMPARE(writesWhileUp, 2);
    // The same login is not sent again afterwards.
    QTest::qWait(200);
    QCOMPARE(requestsAt(199).size(), 2);
    QCOMPARE(requestsAt(199).last().values.mid(8), textToRegisters("secret", 8));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(w->ui->portEdit_3->text().startsWith("KD455-900"));
}

enum Retry { AfterRefusal, AfterTimeout };
Q_DECLARE_METATYPE(Retry)

void TestConnect::loginRetry_data()
{
    QTest::addColumn<Retry>("retry");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("refused, then accepted") << AfterRefusal << true;
    QTest::newRow("no answer, then accepted") << AfterTimeout << true;
    QTest::newRow("refused, then Quit") << AfterRefusal << false;
}

// Login pressed again without retyping sends the same credentials; the
// password field is empty once the dialog has closed.
void TestConnect::loginRetry()
{
    QFETCH(Retry, retry);
    QFETCH(bool, succeeds);
    setModelName(device, "KD455-900");
    if (retry == AfterRefusal)
        device->answerException(199, 214, 1);
    else
        device->staySilent(199, 214);

    QString fieldAfterRefusal;
    QString fieldAtClose = "not closed";
    EventHook hook(QEvent::Hide, [&] {
        fieldAtClose = control<QLineEdit>(dialog(), "passwordLineEdit")->text();
    });
    Script script;
    script.then([this] { return dialogShown(); }, [&] {
        dialog()->installEventFilter(&hook);
        fillLogin(dialog(), "admin", "s3cret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    script.then([this] { return boxes->count() == 1; }, [&] {
        fieldAfterRefusal = control<QLineEdit>(dialog(), "passwordLineEdit")->text();
        if (!succeeds) {
            control<QPushButton>(dialog(), "quitPushButton")->click();
            return;
        }
        device->clearRules();
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());

    QCOMPARE(fieldAfterRefusal, QString("s3cret"));
    QCOMPARE(fieldAtClose, QString());
    const auto writes = requestsAt(199);
    QCOMPARE(writes.size(), succeeds ? 2 : 1);
    QCOMPARE(writes.last().values, writes.first().values);
    QCOMPARE(writes.first().values.mid(8), textToRegisters("s3cret", 8));
    QCOMPARE(w->loggedIn, succeeds);
}

enum Ending { Quit, Escape, CloseButton, QuitWhilePending };
Q_DECLARE_METATYPE(Ending)

void TestConnect::loginEnded_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<double>("scale");   // at 1 the login wait's steps are 1500 ms
    QTest::newRow("Quit") << Quit << kScale;
    QTest::newRow("Escape") << Escape << kScale;
    QTest::newRow("close button") << CloseButton << kScale;
    QTest::newRow("Quit with the login reply pending") << QuitWhilePending << kScale;
    // The answer comes within the wait's step, before the wait sees the Quit.
    QTest::newRow("Quit, answered within the wait's step") << QuitWhilePending << 1.0;
}

// Every way of leaving the dialog without a login ends the command: dialog
// gone, link down, nothing read, the menu entries as before.
void TestConnect::loginEnded()
{
    QFETCH(Ending, ending);
    QFETCH(double, scale);
    Timing::setScale(scale);
    if (ending == QuitWhilePending)
        device->answerLate(199, 214, 150);

    Script script;
    script.then([this] { return dialogShown(); }, [this, ending] {
        logindialog *d = dialog();
        switch (ending) {
        case Quit:
            control<QPushButton>(d, "quitPushButton")->click();
            break;
        case Escape:
            QTest::keyClick(d, Qt::Key_Escape);
            break;
        case CloseButton:
            d->close();
            break;
        case QuitWhilePending:
            fillLogin(d, "admin", "secret");
            control<QPushButton>(d, "loginPushButton")->click();
            control<QPushButton>(d, "quitPushButton")->click();
            break;
        }
    });
    QElapsedTimer clock;
    clock.start();
    w->ui->connectButton->click();
    QVERIFY(script.done());
    QVERIFY2(clock.elapsed() < 2000, "the login wait did not end");

    QVERIFY(!dialog());
    QVERIFY(w->loginAborted);
    QVERIFY(!w->loggedIn);
    QVERIFY(w->ui->actionConnect->isEnabled());
    QVERIFY(!w->ui->actionDisconnect->isEnabled());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QCOMPARE(w->ui->connectButton->text(), QString("Connect"));
    QTest::qWait(300);  // past the late answer
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(requestsAt(133).isEmpty());
    QVERIFY(boxes->boxes().isEmpty());

    // And the next Connect logs in as usual.
    setModelName(device, "KP320-TH");
    login();
    QVERIFY(w->loggedIn);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"920", "925"}));
}

// Texts the dialog refuses before anything reaches the link.
void TestConnect::loginRefusedLocally_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("deviceId");   // empty: USB mode
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("serverAfter");

    const QString longText = "Username and Password Should be at most 16 characters!";
    QTest::newRow("17-character user") << "abcdefghijklmnopq" << "pw" << "" << longText << 1;
    QTest::newRow("17-character password") << "admin" << "abcdefghijklmnopq" << "" << longText << 1;
    QTest::newRow("character above U+00FF")
        << "admin" << QString::fromUtf8("pass\xE2\x82\xAC") << ""
        << "Username and Password Should hold Latin-1 characters only!" << 1;
    QTest::newRow("ID 0 (broadcast)") << "admin" << "pw" << "0" << kIdRule << 1;
    QTest::newRow("ID 248") << "admin" << "pw" << "248" << kIdRule << 247;
    QTest::newRow("ID 300") << "admin" << "pw" << "300" << kIdRule << 247;
    QTest::newRow("ID not a number") << "admin" << "pw" << "abc" << kIdRule << 1;
    QTest::newRow("ID -5") << "admin" << "pw" << "-5" << kIdRule << 1;
}

void TestConnect::loginRefusedLocally()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, deviceId);
    QFETCH(QString, text);
    QFETCH(int, serverAfter);
    device->setUnits({0, 1, 44, 247, 248});

    bool open = true;
    bool shown = false;
    Script script;
    script.then([this] { return dialogShown(); }, [&] {
        fillLogin(dialog(), user, password, deviceId);
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    script.then([this] { return !boxes->boxes().isEmpty(); }, [&] {
        open = w->modbusDevice->state() != QModbusDevice::UnconnectedState;
        shown = dialogShown();
        control<QPushButton>(dialog(), "quitPushButton")->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());

    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->boxes().first().title, QString("Error"));
    QCOMPARE(boxes->boxes().first().text, text);
    QVERIFY(device->requests().isEmpty());
    QVERIFY(!open);
    QVERIFY(shown);
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->ui->serverEdit->value(), serverAfter);
}

// The unit that gets the credentials also gets the model-name read and
// every later request.
void TestConnect::deviceId_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<bool>("backToUsb");
    QTest::addColumn<int>("unit");

    QTest::newRow("485, ID 5") << "5" << false << 5;
    QTest::newRow("485, ID 247") << "247" << false << 247;
    QTest::newRow("485, ID 1") << "1" << false << 1;
    QTest::newRow("ID 5 typed, then USB") << "5" << true << 1;
}

void TestConnect::deviceId()
{
    QFETCH(QString, deviceId);
    QFETCH(bool, backToUsb);
    QFETCH(int, unit);
    device->setUnits({quint8(unit)});
    setModelName(device, "KD455-900");

    Script script;
    script.then([this] { return dialogShown(); }, [&] {
        logindialog *d = dialog();
        control<QComboBox>(d, "portTypeComboBox")->setCurrentIndex(1);
        QTest::keyClicks(control<QLineEdit>(d, "deviceIdLineEdit"), deviceId);
        if (backToUsb)
            control<QComboBox>(d, "portTypeComboBox")->setCurrentIndex(0);
        fillLogin(d, "admin", "secret");
        control<QPushButton>(d, "loginPushButton")->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());

    QVERIFY(w->loggedIn);
    QCOMPARE(w->ui->serverEdit->value(), unit);
    const auto all = device->requests();
    QCOMPARE(all.size(), 2);
    QCOMPARE(int(all.at(0).address), 199);
    QCOMPARE(int(all.at(0).unit), unit);
    QCOMPARE(int(all.at(1).address), 133);
    QCOMPARE(int(all.at(1).unit), unit);
    QCOMPARE(w->ui->portEdit_3->text().left(9), QString("KD455-900"));
}

enum DropAt { ClosedAfterLogin, ClosedAfterGating };
Q_DECLARE_METATYPE(DropAt)

void TestConnect::linkDropped_data()
{
    QTest::addColumn<DropAt>("dropAt");
    QTest::newRow("client closes between login and model read") << ClosedAfterLogin;
    QTest::newRow("client closes after gating") << ClosedAfterGating;
}

// A link that goes down by itself leaves no state in which Connect skips
// the login or fills the frequency list twice.
void TestConnect::linkDropped()
{
    QFETCH(DropAt, dropAt);
    setModelName(device, "KU560-400");

    if (dropAt == ClosedAfterLogin) {
        // The client closes its link the moment the dialog closes after the
        // login, so the model-name read cannot be sent.
        EventHook hook(QEvent::Hide, [this] { w->modbusDevice->disconnectDevice(); });
        Script script;
        script.then([this] { return dialogShown(); }, [&] {
            dialog()->installEventFilter(&hook);
            fillLogin(dialog(), "admin", "secret");
            control<QPushButton>(dialog(), "loginPushButton")->click();
        });
        QElapsedTimer clock;
        clock.start();
        w->ui->connectButton->click();
        QVERIFY(script.done());
        QVERIFY2(clock.elapsed() < 2000, "the model-name wait did not end");
        QVERIFY2(w->statusBar()->currentMessage().startsWith("Read error: "),
                 qPrintable(w->statusBar()->currentMessage()));
        QVERIFY(requestsAt(133).isEmpty());
        QCOMPARE(w->ui->FrequencyComboBox->count(), 0);
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    } else {
        login();
        QCOMPARE(disabledPages(), kKuOff);
        QCOMPARE(w->ui->FrequencyComboBox->count(), 3);
        w->modbusDevice->disconnectDevice();
        // Nothing of the device stays shown, as after a Disconnect.
        QVERIFY(!w->loggedIn);
        QCOMPARE(w->ui->portEdit_3->text(), QString());
        QCOMPARE(disabledPages(), kAdjustOff);
        QVERIFY(!w->ui->label_8->isHidden());
        QCOMPARE(w->ui->FrequencyComboBox->count(), 0);
    }
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QCOMPARE(w->ui->connectButton->text(), QString("Connect"));
    QVERIFY(w->ui->actionConnect->isEnabled());
    QVERIFY(!w->ui->actionDisconnect->isEnabled());

    // A new port; Connect must ask for the login again.
    stopDevice();
    startDevice();
    choosePort(pty->pathB());
    setModelName(device, "KD455-900");
    login();
    QCOMPARE(requestsAt(199).size(), 1);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->portEdit_3->text().left(9), QString("KD455-900"));
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"868", "915"}));
    QCOMPARE(w->loraBand, 1);
    QCOMPARE(disabledPages(), kKdOff);
    QVERIFY(!w->ui->label_8->isHidden());
}

void TestConnect::portFails_data()
{
    QTest::addColumn<bool>("readPending");
    QTest::newRow("a read pending") << true;
    QTest::newRow("nothing pending") << false;
}

// The port under an open link fails (the far end of the line is gone): the
// link closes by itself, a pending read ends with its error, a new read
// cannot be sent, and once the port is back Connect logs in and gates anew.
void TestConnect::portFails()
{
    QFETCH(bool, readPending);
    setModelName(device, "KU560-400");
    login();
    QCOMPARE(w->ui->connectButton->text(), QString("Disconnect"));
    QCOMPARE(disabledPages(), kKuOff);

    if (readPending) {
        // Only the closing of the link may end this read.
        w->modbusDevice->setTimeout(60000);
        device->staySilent(0, 4);
        w->ui->serialBtnRead->click();
        QTRY_VERIFY(!requestsAt(0).isEmpty());
    }
    w->statusBar()->clearMessage();
    device->close();
    pty->stop();

    QTRY_COMPARE_WITH_TIMEOUT(w->ui->connectButton->text(), QString("Connect"), 5000);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(w->ui->actionConnect->isEnabled());
    QVERIFY(!w->ui->actionDisconnect->isEnabled());
    // The lost device's name and gating go with it.
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QCOMPARE(disabledPages(), kAdjustOff);
    QVERIFY(!w->ui->portEdit_2->isHidden());
    QCOMPARE(w->ui->FrequencyComboBox->count(), 0);
    if (readPending) {
        QTRY_VERIFY_WITH_TIMEOUT(
            w->statusBar()->currentMessage().startsWith("Read response error: "), 5000);
        QVERIFY2(!w->statusBar()->currentMessage().contains("(code: 0x5)"),
                 qPrintable(w->statusBar()->currentMessage()));
    }

    w->ui->serialBtnRead->click();
    QCOMPARE(w->statusBar()->currentMessage(), QString("Read error: Device not connected."));

    QVERIFY2(pty->start(), qPrintable(pty->log()));
    QVERIFY2(device->open(pty->pathA()), qPrintable(device->errorString()));
    device->clearRules();
    device->clearLog();
    setModelName(device, "KD455-900");
    w->modbusDevice->setTimeout(200);
    login();
    QCOMPARE(requestsAt(199).size(), 1);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->connectButton->text(), QString("Disconnect"));
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"868", "915"}));
    QCOMPARE(disabledPages(), kKdOff);
    QVERIFY(!w->ui->portEdit_2->isHidden());
}

// Connect pressed again while its login waits, then the whole round twice,
// by button and by the menu entries.
void TestConnect::connectTwice()
{
    setModelName(device, "KD455-900");

    int dialogsDuringWait = 0;
    Script script;
    script.then([this] { return dialogShown(); }, [&] {
        w->ui->connectButton->click();
        w->ui->actionConnect->trigger();
        dialogsDuringWait = w->findChildren<logindialog *>().size();
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());
    QCOMPARE(dialogsDuringWait, 1);
    QVERIFY(!dialog());
    QCOMPARE(requestsAt(199).size(), 1);
    QCOMPARE(requestsAt(133).size(), 1);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"868", "915"}));

    w->ui->actionDisconnect->trigger();
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QCOMPARE(w->ui->FrequencyComboBox->count(), 0);

    Script again;
    again.then([this] { return dialogShown(); }, [this] {
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    w->ui->actionConnect->trigger();
    QVERIFY(again.done());
    QVERIFY(w->loggedIn);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"868", "915"}));
    QCOMPARE(disabledPages(), kKdOff);
    QCOMPARE(requestsAt(133).size(), 2);
    QVERIFY(boxes->boxes().isEmpty());
}

enum WindDown { AfterLogin, DuringModelRead, LinkOpenedMeanwhile, DroppedAndReopened, AfterQuit,
                DialogShown };
Q_DECLARE_METATYPE(WindDown)

// Where the first Connect is when Connect is pressed again: its login taken
// and Disconnect pressed at once, Disconnect during its model read (and
// then the event log's Enable opening the link without a login), the link
// closing by itself during the model read (and Enable opening it again),
// its dialog's Quit, or its dialog still up. pressAfter: the scaled ms from
// the Disconnect, the closing or the Quit to the press, at the time scale
// given (at 1 the login wait's steps are as long as the operator's). Then
// whether the press gets a dialog of its own, the logins the device saw in
// all, and what the last login shows and gates. The last login reads the
// model once, once its dialog is up.
void TestConnect::connectWhileWindingDown_data()
{
    QTest::addColumn<WindDown>("state");
    QTest::addColumn<int>("pressAfter");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("ownDialog");
    QTest::addColumn<int>("logins");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<int>>("disabled");
    QTest::addColumn<QStringList>("frequencies");

    const QString kd = "KD455-900";
    const QStringList kdBand{"868", "915"};
    QTest::newRow("Disconnect after the login, Connect at once")
        << AfterLogin << 0 << kScale << true << 2 << kd << kKdOff << kdBand;
    QTest::newRow("Disconnect after the login, Connect 0.3 s later")
        << AfterLogin << 300 << 1.0 << true << 2 << kd << kKdOff << kdBand;
    QTest::newRow("Disconnect during the model read, Connect at once")
        << DuringModelRead << 0 << kScale << true << 2 << kd << kKdOff << kdBand;
    QTest::newRow("Disconnect during the model read, Connect, Enable opens the link")
        << LinkOpenedMeanwhile << 0 << kScale << true << 2 << kd << kKdOff << kdBand;
    QTest::newRow("link closes during the model read, Connect, Enable opens the link")
        << DroppedAndReopened << 0 << kScale << true << 2 << kd << kKdOff << kdBand;
    QTest::newRow("Quit, Connect before the wait has noticed")
        << AfterQuit << 0 << kScale << true << 1 << kd << kKdOff << kdBand;
    QTest::newRow("dialog still shown: brought forward")
        << DialogShown << 0 << kScale << false << 1 << "KU560-400" << kKuOff
        << QStringList{"433", "470", "490"};
}

// A Connect pressed while the one before only winds down is not lost: its
// own dialog shows once that command has ended, and its login is the one
// that reads the model and gates; nothing of the earlier login stays. While
// the earlier dialog is up, the press only brings it forward.
void TestConnect::connectWhileWindingDown()
{
    QFETCH(WindDown, state);
    QFETCH(int, pressAfter);
    QFETCH(double, scale);
    QFETCH(bool, ownDialog);
    QFETCH(int, logins);
    QFETCH(QString, model);
    QFETCH(QList<int>, disabled);
    QFETCH(QStringList, frequencies);
    Timing::setScale(scale);
    setModelName(device, "KU560-400");
    const bool reopened = state == LinkOpenedMeanwhile || state == DroppedAndReopened;
    const bool inModelRead = state == DuringModelRead || reopened;
    if (inModelRead)
        device->staySilent(133, 140);

    QList<QPointer<logindialog>> seen;
    QString buttonBefore;
    int dialogsAtPress = 0;
    int readsBefore = -1;   // model reads before the last login's dialog
    QElapsedTimer sinceDown;
    Script earlier;
    earlier.then([this] { return dialogShown(); }, [&] {
        logindialog *first = dialog();
        seen << first;
        if (state == DialogShown) {
            readsBefore = requestsAt(133).size();
            w->ui->connectButton->click();
            dialogsAtPress = w->findChildren<logindialog *>().size();
        }
        if (state == AfterQuit) {
            control<QPushButton>(first, "quitPushButton")->click();
            sinceDown.start();
            return;
        }
        fillLogin(first, "admin", "secret");
        control<QPushButton>(first, "loginPushButton")->click();
    });
    if (state == AfterLogin || inModelRead) {
        earlier.then(
            [&] {
                return inModelRead ? !requestsAt(133).isEmpty() : w->loggedIn && !dialogShown();
            },
            [&] {
                buttonBefore = w->ui->connectButton->text();
                if (state == DroppedAndReopened)
                    w->modbusDevice->disconnectDevice();
                else
                    w->ui->connectButton->click();
                sinceDown.start();
            });
    }
    if (state != DialogShown) {
        earlier.then([&] { return sinceDown.elapsed() >= Timing::scaled(pressAfter); }, [&] {
            w->ui->connectButton->click();
            if (reopened)
                w->ui->eventLogEnableRadioButton->click();
        });
    }
    // The press's own dialog logs in to another model; any dialog after it
    // is closed.
    int laterDialogs = 0;
    Script later;
    later.then([&] { return earlier.next() > 0 && newDialog(seen); }, [&] {
        ++laterDialogs;
        logindialog *d = newDialog(seen);
        seen << d;
        readsBefore = requestsAt(133).size();
        device->clearRules();
        setModelName(device, "KD455-900");
        fillLogin(d, "admin", "secret");
        control<QPushButton>(d, "loginPushButton")->click();
    });
    later.then([&] { return newDialog(seen) != nullptr; }, [&] {
        ++laterDialogs;
        control<QPushButton>(newDialog(seen), "quitPushButton")->click();
    });

    w->ui->connectButton->click();
    QTRY_VERIFY(earlier.done());
    if (ownDialog)
        QTRY_VERIFY(laterDialogs > 0);
    QTRY_VERIFY(!w->connectRunning);
    QTest::qWait(100);   // a press kept for later would have shown by now

    QCOMPARE(laterDialogs, ownDialog ? 1 : 0);
    if (state == DialogShown)
        QCOMPARE(dialogsAtPress, 1);
    if (state == AfterLogin || inModelRead)
        QCOMPARE(buttonBefore, QString("Disconnect"));
    if (reopened)
        QCOMPARE(requestsAt(3000).size(), 1);
    QVERIFY(!w->findChild<logindialog *>());
    QCOMPARE(requestsAt(199).size(), logins);
    QCOMPARE(requestsAt(133).size() - readsBefore, 1);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->connectButton->text(), QString("Disconnect"));
    QVERIFY2(w->ui->portEdit_3->text().startsWith(model), qPrintable(w->ui->portEdit_3->text()));
    QCOMPARE(disabledPages(), disabled);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), frequencies);
    QVERIFY(boxes->boxes().isEmpty());
}

// The application quits while the earlier Connect winds down: a Connect
// pressed meanwhile goes with it, also once the event loop runs again.
void TestConnect::connectDroppedAtQuit()
{
    setModelName(device, "KU560-400");
    Script script;
    script.then([this] { return dialogShown(); }, [this] {
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    script.then([this] { return w->loggedIn && !dialogShown(); }, [this] {
        w->ui->connectButton->click();   // Disconnect
        w->ui->connectButton->click();   // Connect
        Timing::quit();
    });
    // A dialog that shows afterwards is noted and closed.
    bool laterDialog = false;
    Script closer;
    closer.then([&] { return script.done() && dialogShown(); }, [&] {
        laterDialog = true;
        control<QPushButton>(dialog(), "quitPushButton")->click();
    });
    // Inside a run of the application's loop, which the quit ends.
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(10000);
    QTimer::singleShot(0, w, [this] { w->ui->connectButton->click(); });
    qApp->exec();
    QVERIFY(bound.isActive());
    QVERIFY(script.done());

    QTest::qWait(100);
    QVERIFY(!laterDialog);
    QVERIFY(!w->findChild<logindialog *>());
    QVERIFY(!w->connectRunning);
    QCOMPARE(requestsAt(199).size(), 1);
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
}

enum GiveUp { DisconnectAfterLogin, QuitDialog };
Q_DECLARE_METATYPE(GiveUp)

// How the first Connect and then the press it kept give up their logins;
// each time Connect is pressed again at once. logins: the logins the
// device saw in all (the last dialog logs in).
void TestConnect::keptPressKeptAgain_data()
{
    QTest::addColumn<GiveUp>("first");
    QTest::addColumn<GiveUp>("second");
    QTest::addColumn<int>("logins");
    QTest::newRow("Disconnect after the login, then Quit")
        << DisconnectAfterLogin << QuitDialog << 2;
    QTest::newRow("Quit, then Disconnect after the login")
        << QuitDialog << DisconnectAfterLogin << 2;
    QTest::newRow("Quit twice") << QuitDialog << QuitDialog << 1;
}

// A press kept while the Connect of a kept press winds down is kept too:
// each press opens a dialog of its own once the command before it has
// ended, and nothing stays kept after the last.
void TestConnect::keptPressKeptAgain()
{
    QFETCH(GiveUp, first);
    QFETCH(GiveUp, second);
    QFETCH(int, logins);
    setModelName(device, "KD455-900");

    QList<QPointer<logindialog>> seen;
    QList<bool> keptAtPress;
    const auto pressAgain = [&] {
        w->ui->connectButton->click();
        keptAtPress << w->connectAgain;
    };
    Script script;
    for (const GiveUp how : {first, second}) {
        script.then([&] { return newDialog(seen) != nullptr; }, [&, how] {
            logindialog *d = newDialog(seen);
            seen << d;
            if (how == QuitDialog) {
                control<QPushButton>(d, "quitPushButton")->click();
                pressAgain();
                return;
            }
            fillLogin(d, "admin", "secret");
            control<QPushButton>(d, "loginPushButton")->click();
        });
        if (how == DisconnectAfterLogin) {
            script.then([&] { return w->loggedIn && (!seen.last() || !seen.last()->isVisible()); },
                        [&] {
                            w->ui->connectButton->click();   // Disconnect
                            pressAgain();
                        });
        }
    }
    script.then([&] { return newDialog(seen) != nullptr; }, [&] {
        logindialog *d = newDialog(seen);
        seen << d;
        fillLogin(d, "admin", "secret");
        control<QPushButton>(d, "loginPushButton")->click();
    });
    // A dialog after the third is noted and closed.
    int extraDialogs = 0;
    Script closer;
    closer.then([&] { return script.done() && newDialog(seen) != nullptr; }, [&] {
        ++extraDialogs;
        control<QPushButton>(newDialog(seen), "quitPushButton")->click();
    });

    w->ui->connectButton->click();
    QTRY_VERIFY2(script.done(), qPrintable(QString("dialogs shown: %1").arg(seen.size())));
    QTRY_VERIFY(!w->connectRunning);
    QTest::qWait(Timing::scaled(3000));   // a press still kept would show by now

    QCOMPARE(keptAtPress, (QList<bool>{true, true}));
    QCOMPARE(extraDialogs, 0);
    QVERIFY(!w->connectAgain);
    QVERIFY(!w->connectRunning);
    QVERIFY(!w->findChild<logindialog *>());
    QCOMPARE(requestsAt(199).size(), logins);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY2(w->ui->portEdit_3->text().startsWith("KD455-900"),
             qPrintable(w->ui->portEdit_3->text()));
    QCOMPARE(disabledPages(), kKdOff);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"868", "915"}));
    QVERIFY(boxes->boxes().isEmpty());
}

// Connect pressed while an M-Bus command holds the bar's port and the
// dialog of the Connect under way is up: the press is that Connect's and
// brings its dialog forward; the loan does not refuse it.
void TestConnect::connectWhilePortLentAndDialogUp()
{
    bool acted = false;
    bool lentAtPress = false;
    int dialogsAfterPress = -1;
    bool shownAfterPress = false;
    QString statusAfterPress;
    boxes->setWhileOpen([&](const BoxCatcher::Box &) {
        if (acted)
            return;
        acted = true;
        lentAtPress = w->portLent();
        w->ui->connectButton->click();
        dialogsAfterPress = w->findChildren<logindialog *>().size();
        shownAfterPress = dialogShown();
        statusAfterPress = w->statusBar()->currentMessage();
    });
    Script script;
    script.then([this] { return dialogShown(); }, [this] {
        w->ui->pushButton_11->click();
        control<QPushButton>(dialog(), "quitPushButton")->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());

    QVERIFY(acted);
    QVERIFY(lentAtPress);
    QCOMPARE(dialogsAfterPress, 1);
    QVERIFY(shownAfterPress);
    QVERIFY2(!statusAfterPress.contains(
                 "The serial port is busy with a transfer; try again when it ends."),
             qPrintable(statusAfterPress));
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().text, QString("write cmd ok"));
    // Nothing of the press is left for later.
    QTest::qWait(Timing::scaled(3000));
    QVERIFY(!w->connectAgain);
    QVERIFY(!w->connectRunning);
    QVERIFY(!w->findChild<logindialog *>());
    QVERIFY(!w->portLent());
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(requestsAt(199).isEmpty());
}

// late: unit 6's login answer comes while the Connect command already
// waits for the model name, else before that read is asked for.
void TestConnect::repeatLoginOtherUnit_data()
{
    QTest::addColumn<bool>("late");
    QTest::addColumn<double>("scale");
    QTest::newRow("second login taken during the model read") << true << kScale;
    // At 1 the login wait's step outlasts both answers.
    QTest::newRow("second login taken before the model read") << false << 1.0;
}

// "485" mode: Login for unit 5, then for unit 6 before unit 5 answers.
// Both units take the login; the session is unit 6's, and its model is the
// one shown and gated.
void TestConnect::repeatLoginOtherUnit()
{
    QFETCH(bool, late);
    QFETCH(double, scale);
    Timing::setScale(scale);
    device->setUnits({5, 6});
    // Room for unit 6's late answer.
    w->modbusDevice->setTimeout(600);

    QList<int> loginUnits;   // the units of the logins that began a session
    bool modelAwaited = false;   // a model read was in flight as unit 6's began
    if (late)
        device->answerLate(199, 214, 250, 6);
    QObject hooks;
    modelPerUnit(&hooks);
    connect(&w->session, &Session::changed, &hooks, [&] {
        const int unit = w->session.loginUnit();
        if (unit < 0 || loginUnits.contains(unit))
            return;
        loginUnits << unit;
        if (unit == 6)
            modelAwaited = w->modelNameReply != nullptr;
    });

    QVERIFY(loginThenRepeat(6));
    QTest::qWait(300);   // past any late answer

    const auto writes = requestsAt(199);
    QCOMPARE(writes.size(), 2);
    QCOMPARE(int(writes.at(0).unit), 5);
    QCOMPARE(int(writes.at(1).unit), 6);
    QCOMPARE(writes.at(1).values, writes.at(0).values);
    QCOMPARE(loginUnits, (QList<int>{5, 6}));
    QCOMPARE(w->session.loginUnit(), 6);
    QVERIFY(w->session.hasLogin());
    QVERIFY(w->loggedIn);
    QVERIFY2(w->ui->portEdit_3->text().startsWith("KD455-900"),
             qPrintable(w->ui->portEdit_3->text()));
    QVERIFY2(!w->statusBar()->currentMessage().contains(kUnknownNotice),
             qPrintable(w->statusBar()->currentMessage()));
    QCOMPARE(int(requestsAt(133).last().unit), 6);
    QCOMPARE(disabledPages(), kKdOff);
    QCOMPARE(comboItems(w->ui->FrequencyComboBox), (QStringList{"868", "915"}));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(modelAwaited, late);
    QVERIFY(boxes->boxes().isEmpty());
}

enum EnableAt { DialogUpThenQuit, AfterLoginAndDisconnect, DialogUpThenRefused };
Q_DECLARE_METATYPE(EnableAt)

// When Enable opens the link: with the Connect's dialog up, which is then
// quit; after the login, once Disconnect has been pressed at once, while
// that Connect still winds down (at 1 its wait has not seen the Disconnect
// yet); with the dialog up, before a login the device refuses, then Quit.
void TestConnect::enableKeepsItsLink_data()
{
    QTest::addColumn<EnableAt>("at");
    QTest::addColumn<double>("scale");
    QTest::newRow("dialog up, then Quit") << DialogUpThenQuit << kScale;
    QTest::newRow("login, Disconnect, Enable 0.3 s later") << AfterLoginAndDisconnect << 1.0;
    QTest::newRow("dialog up, login refused, then Quit") << DialogUpThenRefused << kScale;
}

// The link that the event log's Enable opened is none of the login's: a
// Connect given up and a refused login leave it up, with the log on.
void TestConnect::enableKeepsItsLink()
{
    QFETCH(EnableAt, at);
    QFETCH(double, scale);
    Timing::setScale(scale);
    setModelName(device, "KD455-900");
    if (at == DialogUpThenRefused)
        device->answerException(199, 214, 1);

    bool upAtRefusal = false;
    bool checkedAtRefusal = false;
    bool dialogAtRefusal = false;
    QElapsedTimer sinceDisconnect;
    Script script;
    script.then([this] { return dialogShown(); }, [this, at] {
        if (at != AfterLoginAndDisconnect)
            w->ui->eventLogEnableRadioButton->click();
        if (at == DialogUpThenQuit)
            return;
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    if (at == DialogUpThenQuit) {
        script.then([this] { return requestsAt(3000).size() == 1; }, [this] {
            control<QPushButton>(dialog(), "quitPushButton")->click();
        });
    } else if (at == AfterLoginAndDisconnect) {
        script.then([this] { return w->loggedIn && !dialogShown(); }, [&] {
            w->ui->connectButton->click();   // Disconnect
            sinceDisconnect.start();
        });
        script.then([&] { return sinceDisconnect.elapsed() >= Timing::scaled(300); },
                    [this] { w->ui->eventLogEnableRadioButton->click(); });
    } else {
        script.then([this] { return boxes->count() == 1; }, [&] {
            upAtRefusal = w->modbusDevice->state() == QModbusDevice::ConnectedState;
            checkedAtRefusal = w->ui->eventLogEnableRadioButton->isChecked();
            dialogAtRefusal = dialogShown();
            control<QPushButton>(dialog(), "quitPushButton")->click();
        });
    }
    w->ui->connectButton->click();
    QTRY_VERIFY(script.done());
    QTRY_VERIFY(!w->connectRunning);
    QTest::qWait(Timing::scaled(3000));

    if (at == DialogUpThenRefused) {
        QVERIFY(upAtRefusal);
        QVERIFY(checkedAtRefusal);
        QVERIFY(dialogAtRefusal);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, QString("Please Check Username and Password."));
    } else {
        QVERIFY(boxes->boxes().isEmpty());
    }
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(w->ui->eventLogEnableRadioButton->isChecked());
    QVERIFY(ownEnabled(w->ui->ELogChkPushButton));
    QCOMPARE(requestsAt(3000).size(), 1);
    QCOMPARE(device->registerValue(3000), quint16(1));
    QVERIFY(!w->loggedIn);
    QVERIFY(!w->findChild<logindialog *>());
    QCOMPARE(requestsAt(199).size(), at == DialogUpThenQuit ? 0 : 1);
}

// Disconnect pressed while the model name is still on its way: the command
// ends without gating, the read it ended is no failed model read, and the
// late answer changes nothing.
void TestConnect::disconnectDuringModelRead()
{
    setModelName(device, "KP320-TH");
    device->answerLate(133, 140, 150);

    QString buttonText;
    Script script;
    script.then([this] { return dialogShown(); }, [this] {
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
    });
    script.then([this] { return !requestsAt(133).isEmpty(); }, [&] {
        buttonText = w->ui->connectButton->text();
        w->ui->connectButton->click();
    });
    w->ui->connectButton->click();
    QVERIFY(script.done());
    QCOMPARE(buttonText, QString("Disconnect"));

    QTest::qWait(400);  // past the late answer
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QVERIFY2(!w->statusBar()->currentMessage().contains(kUnknownNotice),
             qPrintable(w->statusBar()->currentMessage()));
    QCOMPARE(disabledPages(), kAdjustOff);
    QCOMPARE(w->ui->FrequencyComboBox->count(), 0);
    QVERIFY(ownEnabled(w->ui->netSIDRead));
    QVERIFY(w->ui->actionConnect->isEnabled());
    QVERIFY(!w->ui->actionDisconnect->isEnabled());
    QCOMPARE(w->ui->connectButton->text(), QString("Connect"));
}

// How the link closes; disconnectedBefore: the login is the window's
// second, after a Disconnect of the first.
void TestConnect::oneResetPerClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("disconnectedBefore");
    QTest::newRow("Disconnect button") << "button" << false;
    QTest::newRow("Disconnect menu entry") << "menu" << false;
    QTest::newRow("the client closes the link") << "client" << false;
    QTest::newRow("the port is lost") << "port" << false;
    QTest::newRow("the client closes the link after a Disconnect") << "client" << true;
    QTest::newRow("the port is lost after a Disconnect") << "port" << true;
}

// However the link closes, the device's state is reset once: the gateway
// tabs get the disabled-tab rule once (only the reset sets it there). A
// Disconnect before does not keep the next login from a lost link.
void TestConnect::oneResetPerClose()
{
    QFETCH(QString, how);
    QFETCH(bool, disconnectedBefore);
    setModelName(device, "KU560-400");
    login();
    QCOMPARE(disabledPages(), kKuOff);
    if (disconnectedBefore) {
        w->ui->connectButton->click();
        QVERIFY(!w->loggedIn);
        login();
        QVERIFY(w->loggedIn);
        QCOMPARE(disabledPages(), kKuOff);
    }

    EventCount styleChanges(QEvent::StyleChange);
    w->ui->tabWidget_2->installEventFilter(&styleChanges);
    if (how == "button") {
        w->ui->connectButton->click();
    } else if (how == "menu") {
        w->ui->actionDisconnect->trigger();
    } else if (how == "client") {
        w->modbusDevice->disconnectDevice();
    } else {
        device->close();
        pty->stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(w->ui->connectButton->text(), QString("Connect"), 5000);
    QTest::qWait(50);
    w->ui->tabWidget_2->removeEventFilter(&styleChanges);

    QCOMPARE(styleChanges.count, 1);
    QVERIFY(!w->loggedIn);
    QCOMPARE(w->ui->portEdit_3->text(), QString());
    QCOMPARE(disabledPages(), kAdjustOff);
    QCOMPARE(w->ui->FrequencyComboBox->count(), 0);
}

// The scale: at 1 the Connect's login wait is still in its 1500 ms step
// when Enable is pressed.
void TestConnect::givenUpLoginClosesItsLink_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<double>("scale");
    QTest::newRow("Quit") << Quit << kScale;
    QTest::newRow("Escape") << Escape << kScale;
    QTest::newRow("close button") << CloseButton << kScale;
    QTest::newRow("Quit, Enable within the login wait's step") << Quit << 1.0;
}

// A login given up while the device still holds its answer back: the link
// its Login opened is down as the dialog's close returns. Enable pressed a
// moment later opens a link of its own, which stays, with the log on.
void TestConnect::givenUpLoginClosesItsLink()
{
    QFETCH(Ending, ending);
    QFETCH(double, scale);
    Timing::setScale(scale);
    // The answer would come well within the client's time-out.
    w->modbusDevice->setTimeout(600);
    device->answerLate(199, 214, 150);

    bool upBeforeClose = false;
    QModbusDevice::State stateAtClose = QModbusDevice::ConnectedState;
    QString buttonAtClose;
    SessionToken loginLink;
    bool enableOnLoginLink = true;
    QElapsedTimer sinceClose;
    Script script;
    script.then([this] { return dialogShown(); }, [&] {
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
        loginLink = w->session.current();
    });
    // The write is at the device, its answer not yet back.
    script.then([this] { return requestsAt(199).size() == 1; }, [&] {
        upBeforeClose = w->modbusDevice->state() == QModbusDevice::ConnectedState
                        && w->session.onLoginLink();
        logindialog *d = dialog();
        switch (ending) {
        case Escape:
            QTest::keyClick(d, Qt::Key_Escape);
            break;
        case CloseButton:
            d->close();
            break;
        default:
            control<QPushButton>(d, "quitPushButton")->click();
            break;
        }
        stateAtClose = w->modbusDevice->state();
        buttonAtClose = w->ui->connectButton->text();
        sinceClose.start();
    });
    script.then([&] { return sinceClose.elapsed() >= 200; }, [&] {
        w->ui->eventLogEnableRadioButton->click();
        enableOnLoginLink = w->session.isCurrent(loginLink);
    });
    w->ui->connectButton->click();
    QTRY_VERIFY(script.done());
    QTRY_VERIFY(!w->connectRunning);
    QTest::qWait(Timing::scaled(3000));

    QVERIFY(upBeforeClose);
    QCOMPARE(stateAtClose, QModbusDevice::UnconnectedState);
    QCOMPARE(buttonAtClose, QString("Connect"));
    QVERIFY(!enableOnLoginLink);
    QVERIFY(w->ui->eventLogEnableRadioButton->isChecked());
    QVERIFY(ownEnabled(w->ui->ELogChkPushButton));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ui->connectButton->text(), QString("Disconnect"));
    QVERIFY(!w->session.onLoginLink());
    QCOMPARE(requestsAt(3000).size(), 1);
    QCOMPARE(device->registerValue(3000), quint16(1));
    // The late answer logged nothing in.
    QVERIFY(!w->loggedIn);
    QCOMPARE(requestsAt(199).size(), 1);
    QVERIFY(requestsAt(133).isEmpty());
    QVERIFY(!w->findChild<logindialog *>());
    QVERIFY(boxes->boxes().isEmpty());
}

// Enable opened the link while the dialog is up; an M-Bus command lends
// the port and Login is pressed meanwhile, its open failing on the lent
// port. The link that comes back is still Enable's, and Quit leaves it up.
void TestConnect::loginDuringLoanThenQuit()
{
    bool acted = false;
    bool lentAtLogin = false;
    QModbusDevice::State stateAfterLogin = QModbusDevice::ConnectedState;
    boxes->setWhileOpen([&](const BoxCatcher::Box &box) {
        if (acted || box.text != "write cmd ok")
            return;
        acted = true;
        lentAtLogin = w->portLent();
        fillLogin(dialog(), "admin", "secret");
        control<QPushButton>(dialog(), "loginPushButton")->click();
        stateAfterLogin = w->modbusDevice->state();
    });
    SessionToken enableLink;
    bool backBeforeQuit = false;
    QElapsedTimer sinceEnable;
    Script script;
    script.then([this] { return dialogShown(); }, [&] {
        w->ui->eventLogEnableRadioButton->click();
        sinceEnable.start();
        enableLink = w->session.current();
    });
    // Enable's write answered, then the loan (it returns once the port is back).
    script.then([&] { return requestsAt(3000).size() == 1 && sinceEnable.elapsed() >= 100; },
                [&] {
                    w->ui->pushButton_11->click();
                    backBeforeQuit = w->modbusDevice->state() == QModbusDevice::ConnectedState
                                     && !w->portLent() && w->session.isCurrent(enableLink);
                    control<QPushButton>(dialog(), "quitPushButton")->click();
                });
    w->ui->connectButton->click();
    QTRY_VERIFY(script.done());
    QTRY_VERIFY(!w->connectRunning);
    QTest::qWait(Timing::scaled(3000));

    QVERIFY(acted);
    QVERIFY(lentAtLogin);
    QCOMPARE(stateAfterLogin, QModbusDevice::UnconnectedState);
    QVERIFY(backBeforeQuit);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(w->session.isCurrent(enableLink));
    QVERIFY(w->ui->eventLogEnableRadioButton->isChecked());
    QVERIFY(ownEnabled(w->ui->ELogChkPushButton));
    QCOMPARE(device->registerValue(3000), quint16(1));
    QVERIFY(requestsAt(199).isEmpty());
    QVERIFY(!w->loggedIn);
    QVERIFY(!w->findChild<logindialog *>());
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().text, QString("write cmd ok"));
}

// The unit the repeat login goes to: unit 6 refuses it with a Modbus
// exception; ID 7 is nobody's.
void TestConnect::failedRepeatLogin_data()
{
    QTest::addColumn<int>("repeatUnit");
    QTest::newRow("unit 6 refuses") << 6;
    QTest::newRow("no unit answers ID 7") << 7;
}

// "485" mode: Login for unit 5, then for another unit before unit 5
// answers. Unit 5 takes it, the repeat fails: the failure is told, and the
// session, the shown model and every later request stay unit 5's.
void TestConnect::failedRepeatLogin()
{
    QFETCH(int, repeatUnit);
    device->setUnits({5, 6});
    device->answerException(199, 214, 1, 6);

    QObject hooks;
    // Each unit shows a model of its own.
    modelPerUnit(&hooks);

    QVERIFY(loginThenRepeat(repeatUnit));

    QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 2000);
    QCOMPARE(boxes->last().title, QString("Login"));
    QCOMPARE(boxes->last().text, QString("Please Check Username and Password."));
    const auto logins = requestsAt(199);
    QCOMPARE(logins.size(), 2);
    QCOMPARE(int(logins.at(0).unit), 5);
    QCOMPARE(int(logins.at(1).unit), repeatUnit);
    QVERIFY2(w->ui->portEdit_3->text().startsWith("KU560-400"),
             qPrintable(w->ui->portEdit_3->text()));
    QVERIFY2(!w->statusBar()->currentMessage().contains(kUnknownNotice),
             qPrintable(w->statusBar()->currentMessage()));
    QCOMPARE(disabledPages(), kKuOff);
    QCOMPARE(w->ui->serverEdit->value(), 5);
    QCOMPARE(w->session.loginUnit(), 5);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QTRY_VERIFY(!w->findChild<logindialog *>());

    // Commands afterwards: a Settings read or two and a page read.
    control<QPushButton>(w->systemSettingsDialog, "systemCheck")->click();
    control<QPushButton>(w->systemSettingsDialog, "voltageHoldChk")->click();
    w->ui->serialBtnRead->click();
    // Version, voltage hold and the serial page's first register.
    QTRY_VERIFY(!requestsAt(170).isEmpty() && !requestsAt(306).isEmpty()
                && !requestsAt(0).isEmpty());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);

    const auto all = device->requests();
    int after = 0;
    bool seen = false;
    for (const SimDevice::Request &r : all) {
        if (!seen) {
            seen = r.address == 199 && r.unit == repeatUnit;
            continue;
        }
        ++after;
        QVERIFY2(r.unit == 5, qPrintable(QString("request at %1 to unit %2")
                                             .arg(r.address).arg(r.unit)));
    }
    // The model read, the two Settings reads and the page read.
    QCOMPARE(after, 4);
}

// Unit 5 takes the login; the repeat for ID 7, which no unit answers, times
// out only after the Connect command has given up on the model read and
// returned: its failure is still told, and nothing goes to unit 7.
void TestConnect::repeatFailsAfterConnectReturned()
{
    device->setUnits({5});
    setModelName(device, "KU560-400");
    // The model wait's limit is 500 ms at this scale; the repeat's write
    // times out 1500 ms after it went out, and the model read waits behind it.
    w->modbusDevice->setTimeout(1500);

    QVERIFY(loginThenRepeat(7));
    QVERIFY(!w->connectRunning);
    QCOMPARE(boxes->count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 3000);
    QCOMPARE(boxes->last().title, QString("Login"));
    QCOMPARE(boxes->last().text, QString("Please Check Username and Password."));
    QCOMPARE(w->ui->serverEdit->value(), 5);
    QCOMPARE(w->session.loginUnit(), 5);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QTRY_VERIFY(!w->findChild<logindialog *>());

    w->ui->serialBtnRead->click();
    QTRY_VERIFY(!requestsAt(0).isEmpty());
    const auto all = device->requests();
    QCOMPARE(int(all.last().unit), 5);
    for (const SimDevice::Request &r : all) {
        if (r.unit == 7)
            QCOMPARE(r.address, quint16(199));
    }
}

// Both units take the login; unit 6's answer comes while the model read of
// unit 5 waits, and the read sent again to unit 6 is answered after the
// first wait's limit would have passed, but within the limit counted anew.
void TestConnect::repeatLoginModelWaitRestarts()
{
    // At 0.1 the model wait's limit is 1000 ms and the login wait's step
    // 150 ms: the first wait begins within 150 ms of unit 5's answer, so
    // before unit 6's (550 ms) and ends by 1150 ms; unit 6's model comes
    // 550 + 700 ms after unit 5's answer, 700 ms after the wait began anew.
    Timing::setScale(0.1);
    const int loginLate = 550;
    const int modelLate = 700;
    device->setUnits({5, 6});
    device->answerLate(199, 214, loginLate, 6);
    device->answerLate(133, 140, modelLate, 6);
    w->modbusDevice->setTimeout(1500);

    QObject hooks;
    modelPerUnit(&hooks);
    bool modelAwaited = false;   // a model read was in flight as unit 6's session began
    connect(&w->session, &Session::changed, &hooks, [&] {
        if (w->session.loginUnit() == 6)
            modelAwaited = w->modelNameReply != nullptr;
    });

    QVERIFY(loginThenRepeat(6));

    QVERIFY(modelAwaited);
    const auto models = requestsAt(133);
    QVERIFY(!models.isEmpty());
    QCOMPARE(int(models.last().unit), 6);
    // Unit 5 answered its login at once; unit 6's model came after the
    // first wait's end.
    const qint64 answered = models.last().atMs + modelLate - requestsAt(199).first().atMs;
    QVERIFY2(answered > 1150, qPrintable(QString::number(answered)));
    QVERIFY2(w->ui->portEdit_3->text().startsWith("KD455-900"),
             qPrintable(w->ui->portEdit_3->text()));
    QVERIFY2(!w->statusBar()->currentMessage().contains(kUnknownNotice),
             qPrintable(w->statusBar()->currentMessage()));
    QCOMPARE(disabledPages(), kKdOff);
    QCOMPARE(w->session.loginUnit(), 6);
    QCOMPARE(w->ui->serverEdit->value(), 6);
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(boxes->boxes().isEmpty());
}

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"
