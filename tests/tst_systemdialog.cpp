// The system settings dialog end to end: every command against the
// simulated device, which answers only unit 5, the unit the window is
// logged in to.

#include "app/dialogs/systemdialog.h"
#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "app/window/mainwindow.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "tests/support/logindriver.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

#include <ctime>

using Regs = QVector<quint16>;
// The tests press the dialog's own buttons on a window linked to the simulated device, then look
// at the device's request log and registers, the message boxes and the status bar. init() zeroes
// the register blocks the dialog uses and makes a new window; a test then sets register values and
// failure rules before it clicks. BoxCatcher answers the boxes, so a click that opens a blocking
// warning returns without an operator, and its setWhileOpen() hook lets a test act while a box is
// up. cleanup() goes through the request log last and checks the unit of what is left in it.
Q_DECLARE_METATYPE(Regs)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Differs from the 1 that requestsGoToLoggedInUnit() puts in the unit field before its login, so a
// request sent to the wrong one of the two shows in the log.
const quint8 kUnit = 5;
const quint8 kWriteMultiple = 0x10;
// These texts are compared in full, spelling included, so a change of wording in the dialog has to
// be made here as well.
const char *const kWarnCredentials = "WARN: It will change the username and password for login.";
const char *const kWarnReset = "WARN: It will reset the system to default setting value.";
const char *const kApplied = "Successed to Reset Username and Password.";
const char *const kApplyFailed = "Failed to Reset Username and Password.";
const char *const kTooLong = "Username and Password Should be at most 16 characters!";
const char *const kNotLatin1 = "Username and Password Should hold Latin-1 characters only!";
const char *const kControl = "Username and Password Should not hold control characters!";
// The 0x2 at the end is the exception code that the rows using this text hand to
// answerException().
const char *const kException2 = "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";

// Two characters share a register, the first in the high byte, and the rest of the eight registers
// is zero: "op" gives 0x6F70 and seven zeros. Eight registers hold 16 characters, which is one
// half of the credentials block.
Regs text16(const QString &text)
{
    return textToRegisters(text, 8);
}

} // namespace

// A slot with a _data() partner runs once for each of its rows, and init() and cleanup() run
// around each row, so the window, the dialog and the box catcher are new for a row while the
// simulated device lives on through the whole run.
class TestSystemDialog : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startState();
    void credentialsArea();
    void requestsGoToLoggedInUnit();
    void apply_data();
    void apply();
    void applyHoldsBackEmptiedFields_data();
    void applyHoldsBackEmptiedFields();
    void applyAcrossWarning_data();
    void applyAcrossWarning();
    void sessionEndForgetsReadValues();
    void applyFailures_data();
    void applyFailures();
    void applyBoxLetsRequestsThrough_data();
    void applyBoxLetsRequestsThrough();
    void reload_data();
    void reload();
    void reloadKeepsLateAnswers();
    void reloadLateAnswers_data();
    void reloadLateAnswers();
    void textReads_data();
    void textReads();
    void clockCheck_data();
    void clockCheck();
    void clockSet_data();
    void clockSet();
    void holds_data();
    void holds();
    void reset_data();
    void reset();

private:
    // A control of the dialog, by object name.
    template <typename T>
    T *ctl(const char *name) const
    {
        // Looks the control up again at each use, in the dialog d points to, so it works only
        // between init() and cleanup().
        return control<T>(d, name);
    }
    // Lets a reply that should not come have its chance to come.
    void settle() { QTest::qWait(150); }
    // Reload, with the fields as it leaves them.
    void reloadCredentials()
    {
        // Reload waits for its answers in an event loop of its own inside click(), with its button
        // disabled meanwhile. When click() returns the fields are final, and the button being
        // enabled again is the sign that the wait is over.
        ctl<QPushButton>("systemReload")->click();
        QVERIFY(ctl<QPushButton>("systemReload")->isEnabled());
    }
    // Eight hold reads of 400 ms each in the client's queue, and the log
    // cleared: the reads sent next wait behind them longer than a Reload
    // waits for its answers (the pause, then the client's time-out and a
    // second).
    void holdUpNextReads()
    {
        // Two rounds of four buttons make 8 reads, and at 400 ms each they keep the client busy
        // for about 3.2 s. The callers link with a time-out of 1000 ms, so no single slow answer
        // times out, yet the whole queue outlasts a Reload.
        device->answerLate(306, 309, 400);
        for (int round = 0; round < 2; ++round) {
            for (const char *check : {"voltageHoldChk", "currentHoldCheck", "PWMChk", "PWMOCChk"})
                ctl<QPushButton>(check)->click();
        }
        // The hold reads still queued are logged after this point, so while they run a caller has
        // to look at requestsAt() of its own addresses and not at the size of the log.
        device->clearLog();
    }
    // The dialog is a child of the window and goes with it, so cleanup() drops the pointer and
    // deletes nothing through it.
    systemDialog *d = nullptr;
    BoxCatcher *boxes = nullptr;
};

void TestSystemDialog::initTestCase()
{
    // The clock tests compare local time as text, such as "2020-09-13 12:26:40" for 1600000000,
    // which is right in UTC only. tzset() makes the C library take up the new zone, and both calls
    // come before a window exists.
    qputenv("TZ", "UTC");
    tzset();
    Timing::setScale(0.05);
    startDevice();
    device->setUnits({kUnit});
}

void TestSystemDialog::cleanupTestCase()
{
    stopDevice();
}

void TestSystemDialog::init()
{
    // The device keeps its values from row to row, so they are wiped here. 200 registers from 140
    // reach up to 339 and cover the serial number at 141, the version at 170, the reset at 178,
    // the credentials at 180 to 195 and the holds at 306 to 309; the third block covers the clock
    // at 805 and 806.
    device->setRegisters(140, Regs(200, 0));
    device->setRegisters(300, Regs(10, 0));
    device->setRegisters(800, Regs(10, 0));
    newWindow();
    d = w->systemSettingsDialog;
    QVERIFY(d);
    connectWindow();
    // As a "485" login to device 5 leaves it.
    w->ui->serverEdit->setValue(kUnit);
    boxes = new BoxCatcher;
}

void TestSystemDialog::cleanup()
{
    delete boxes;
    boxes = nullptr;
    d = nullptr;
    closeWindow();
    // Comes after closeWindow(), so a request sent while the window closes is checked too. The
    // loop sees what was logged since the last clearLog(); a test that clears the log late narrows
    // this check.
    for (const SimDevice::Request &r : device->requests())
        QCOMPARE(int(r.unit), int(kUnit));
}

void TestSystemDialog::startState()
{
    QCOMPARE(d->parentWidget(), static_cast<QWidget *>(w));
    QVERIFY(!d->isVisible());
    QCOMPARE(d->windowTitle(), QString("System Settings"));
    // At least the form's size; the toggle below the rows and inside.
    QVERIFY(d->width() >= 510 && d->height() >= 315);
    // Equal limits give the dialog a fixed size, which the user cannot drag; the toggle is what
    // changes it.
    QCOMPARE(d->minimumSize(), d->maximumSize());
    QVERIFY(ctl<QWidget>("pushButton")->geometry().top() > ctl<QWidget>("widget1")->geometry().bottom());
    QVERIFY(d->rect().contains(ctl<QWidget>("pushButton")->geometry()));
    // isHidden() asks for the widget's own state. While the dialog is not shown, isVisible() is
    // false for its children in any case, so it could not tell the folded area from the rest.
    QVERIFY(ctl<QWidget>("widget")->isHidden());
    QCOMPARE(ctl<QPushButton>("pushButton")->text(), QString(">>>"));
    QVERIFY(ctl<QComboBox>("systemReloadComboBox")->isHidden());
    QVERIFY(ctl<QLineEdit>("usernameLineEdit")->isEnabled());
    QVERIFY(ctl<QLineEdit>("passwordLineEdit")->isEnabled());
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->echoMode(), QLineEdit::Password);
    // With no serial number read or typed, the button that would write one has to be off.
    QVERIFY(!ctl<QPushButton>("SNPushButtonWrite")->isEnabled());
    for (QComboBox *box : {ctl<QComboBox>("voltageHoldComboBox"), ctl<QComboBox>("currentHoldComboBox"),
                           ctl<QComboBox>("PWMComboBox"), ctl<QComboBox>("PWMOCComboBox")}) {
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(0), QString("OFF"));
        QCOMPARE(box->itemText(1), QString("ON"));
        QCOMPARE(box->currentIndex(), 0);
    }

    // Tools > Settings shows it without blocking.
    w->ui->action_Settings->trigger();
    QVERIFY(d->isVisible());
    // A dialog run with exec() would have kept trigger() from returning; this line also rules out
    // one that is open but blocks its parent window.
    QVERIFY(!d->isModal());
    QVERIFY(device->requests().isEmpty());
}

void TestSystemDialog::credentialsArea()
{
    // Shown first, because isVisible() of a child means something only while its dialog is on
    // screen.
    d->show();
    const QSize collapsed = d->size();
    ctl<QPushButton>("pushButton")->click();
    // Taller by the credential rows, which lie below the toggle and inside.
    const QSize expanded = d->size();
    QCOMPARE(expanded.width(), collapsed.width());
    // The growth has to be at least 481 - 315 = 166 pixels. More is accepted, since the height of
    // the rows may vary with font and style.
    QVERIFY(expanded.height() >= collapsed.height() + 481 - 315);
    QVERIFY(ctl<QWidget>("widget")->isVisible());
    QVERIFY(ctl<QWidget>("widget")->geometry().top() > ctl<QWidget>("pushButton")->geometry().bottom());
    QVERIFY(d->rect().contains(ctl<QWidget>("widget")->geometry()));
    QCOMPARE(ctl<QPushButton>("pushButton")->text(), QString("<<<"));

    // Closing keeps the area as it was.
    d->close();
    d->show();
    QCOMPARE(d->size(), expanded);
    QVERIFY(ctl<QWidget>("widget")->isVisible());

    // The second press has to lead back to exactly the first size, so folding and unfolding do not
    // add up to a drift.
    ctl<QPushButton>("pushButton")->click();
    QCOMPARE(d->size(), collapsed);
    QVERIFY(ctl<QWidget>("widget")->isHidden());
    QCOMPARE(ctl<QPushButton>("pushButton")->text(), QString(">>>"));
}

// A real "485" login to device 5: Reset, Apply and a Check reach device 5
// and nothing goes to unit 1.
void TestSystemDialog::requestsGoToLoggedInUnit()
{
    // init() left the window linked with 5 in the unit field and no login. Both are undone here,
    // so that the 5 in the requests can come only from the login, which is given "5" as its last
    // argument.
    w->modbusDevice->disconnectDevice();
    w->ui->serverEdit->setValue(1);
    choosePort(pty->pathB());
    setModelName(device, "KD455-900");
    QVERIFY(connectAndLogin(w, "admin", "secret", "5"));
    QVERIFY(w->loggedIn);
    device->clearLog();

    // This one answer serves two warnings, the one of Reset and the one of Apply.
    boxes->setAnswer(QMessageBox::Yes);
    ctl<QPushButton>("systemSet")->click();
    // Waits until the device has the write before the next command is pressed; the two below do
    // the same, so each command is seen to arrive by itself.
    QTRY_VERIFY(!requestsAt(178).isEmpty());
    ctl<QLineEdit>("usernameLineEdit")->setText("op");
    ctl<QLineEdit>("passwordLineEdit")->setText("pw");
    ctl<QPushButton>("systemApply")->click();
    QTRY_VERIFY(!requestsAt(180).isEmpty());
    ctl<QPushButton>("systemCheck")->click();
    QTRY_VERIFY(!requestsAt(170).isEmpty());
    // Leaves time for a request too many, which would make the count below 4 instead of 3.
    settle();

    QCOMPARE(device->registerValue(178), quint16(1));
    // 0x6F70 is "op": 'o' is 0x6F and 'p' is 0x70.
    QCOMPARE(device->registerValue(180), quint16(0x6F70));
    QCOMPARE(device->requests().size(), 3);
    // cleanup() checks that every request went to unit 5.
}

// user name, password, answer to the warning -> registers written from 180
// (empty: nothing sent) and the boxes shown
void TestSystemDialog::apply_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<Regs>("written");
    QTest::addColumn<QStringList>("shown");

    const QStringList yes = {kWarnCredentials, kApplied};
    // Empty fields are a valid entry as long as no session's end emptied them: the write then
    // carries 16 zeros.
    QTest::newRow("both empty") << "" << "" << QMessageBox::Yes << Regs(16, 0) << yes;
    // 'a' and 'b' share the first register as 0x6162; 'c' stands in the high byte of the second,
    // with a zero below it. The other 14 registers are written as zeros, so no rest of a longer
    // old name survives.
    QTest::newRow("odd length") << "abc" << "" << QMessageBox::Yes
                                << (Regs{0x6162, 0x6300} + Regs(14, 0)) << yes;
    // The password starts at 180 + 8 = 188 however short the name is, so the seven registers
    // between them have to be written as zeros.
    QTest::newRow("password after eight registers") << "a" << "pw" << QMessageBox::Yes
        << (Regs{0x6100} + Regs(7, 0) + Regs{0x7077} + Regs(7, 0)) << yes;
    // 16 characters fill their eight registers completely, so there is no zero at the end: the
    // longest text that is accepted.
    QTest::newRow("16 characters each") << "ABCDEFGHIJKLMNOP" << "0123456789abcdef" << QMessageBox::Yes
        << (text16("ABCDEFGHIJKLMNOP") + text16("0123456789abcdef")) << yes;
    // The letter takes two bytes in UTF-8 but is one character and one Latin-1 byte, 0xE9. The
    // three characters therefore give 0xE974 and 0xE900.
    QTest::newRow("Latin-1 letter") << QString::fromUtf8("\xc3\xa9t\xc3\xa9") << "x" << QMessageBox::Yes
        << (Regs{0xE974, 0xE900} + Regs(6, 0) + Regs{0x7800} + Regs(7, 0)) << yes;
    QTest::newRow("answer No") << "abc" << "def" << QMessageBox::No << Regs{}
                               << QStringList{kWarnCredentials};
    // 17 is the first length refused. The error box is the only one expected: the check comes
    // before the warning, so the operator is not asked about something that cannot be written.
    QTest::newRow("17-character name") << "ABCDEFGHIJKLMNOPQ" << "pw" << QMessageBox::Yes << Regs{}
                                       << QStringList{kTooLong};
    QTest::newRow("20-character name") << "ABCDEFGHIJKLMNOPQRST" << "pw" << QMessageBox::Yes << Regs{}
                                       << QStringList{kTooLong};
    QTest::newRow("17-character password") << "admin" << "ABCDEFGHIJKLMNOPQ" << QMessageBox::Yes
                                           << Regs{} << QStringList{kTooLong};
    // The euro sign is U+20AC, above the 0xFF at which Latin-1 ends, so it has no single byte to
    // be sent as.
    QTest::newRow("name beyond Latin-1") << QString::fromUtf8("\xe2\x82\xac") << "pw" << QMessageBox::Yes
                                         << Regs{} << QStringList{kNotLatin1};
    QTest::newRow("password beyond Latin-1") << "admin" << QString::fromUtf8("p\xd0\x96") << QMessageBox::Yes
                                             << Regs{} << QStringList{kNotLatin1};
    // Pasted, a control character would become part of a credential that no
    // login can type.
    QTest::newRow("password with line feed") << "admin" << "newpass\n" << QMessageBox::Yes
                                             << Regs{} << QStringList{kControl};
    QTest::newRow("password with CR LF") << "admin" << "newpass\r\n" << QMessageBox::Yes
                                         << Regs{} << QStringList{kControl};
    QTest::newRow("name with tab") << "\t" << "pw" << QMessageBox::Yes << Regs{}
                                   << QStringList{kControl};
    QTest::newRow("password with DEL") << "admin" << QString("pw") + QChar(0x7F) << QMessageBox::Yes
                                       << Regs{} << QStringList{kControl};
    // Blank (0x20) and tilde (0x7E) are the first and last printable ASCII characters. They have
    // to pass, while DEL, one above the tilde, is refused in the row before.
    QTest::newRow("blank and tilde") << " " << "~" << QMessageBox::Yes
        << (Regs{0x2000} + Regs(7, 0) + Regs{0x7E00} + Regs(7, 0)) << yes;
}

void TestSystemDialog::apply()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(Regs, written);
    QFETCH(QStringList, shown);

    // 22 registers from 180 reach up to 201, six more than the 16 of the credentials. The filler
    // differs from the zeros that Apply writes, and the part from 196 on shows whether a write ran
    // past its end.
    device->setRegisters(180, Regs(22, 0x7777));
    // As the operator does: the device's credentials first, then edited.
    reloadCredentials();
    ctl<QLineEdit>("usernameLineEdit")->setText(user);
    ctl<QLineEdit>("passwordLineEdit")->setText(password);
    device->clearLog();
    boxes->setAnswer(answer);
    ctl<QPushButton>("systemApply")->click();

    QTRY_COMPARE(boxes->count(), shown.size());
    // The boxes are up by now; this lets a request, or one box more, still arrive before the texts
    // and the log are compared.
    settle();
    QStringList texts;
    for (const BoxCatcher::Box &box : boxes->boxes())
        texts << box.text;
    QCOMPARE(texts, shown);
    // A list that starts with the warning belongs to a row whose texts were acceptable. The other
    // rows start with an error box, which has a title.
    if (shown.first() == kWarnCredentials) {
        QCOMPARE(boxes->boxes().first().title, QString());
        QCOMPARE(boxes->boxes().first().buttons, QMessageBox::Yes | QMessageBox::No);
        // With No as the default, a hasty Enter does not change the login.
        QCOMPARE(boxes->boxes().first().defaultButton, QMessageBox::No);
    } else {
        QCOMPARE(boxes->boxes().first().title, QString("Error"));
    }
    QVERIFY(ctl<QPushButton>("systemApply")->isEnabled());

    if (written.isEmpty()) {
        QVERIFY(device->requests().isEmpty());
        return;
    }
    // Name and password go out in one write of 16 registers, so the device does not get one
    // without the other.
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().functionCode, kWriteMultiple);
    QCOMPARE(device->lastRequest().address, quint16(180));
    QCOMPARE(device->lastRequest().values, written);
    // Nothing past the password's last register.
    QCOMPARE(device->registerValue(196), quint16(0x7777));
    // The secret stays out of the status bar.
    QVERIFY(password.isEmpty() || !message().contains(password));
}

// Apply writes what its two fields show, empty ones too. Only a field that
// a session's end emptied, and that has been neither typed into nor read by
// a Reload since, is held back: the box names it and nothing is sent.
void TestSystemDialog::applyHoldsBackEmptiedFields_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<Regs>("written");     // empty: refused
    QTest::addColumn<QString>("refusal");

    const Regs old = text16("olduser") + text16("oldpass");
    const Regs none(8, 0);
    // Each text names just the fields held back, so the operator sees which one to fill. The tests
    // compare the whole text, and the singular and plural forms are separate sentences.
    const QString both = "The Username and Password fields have been empty since a session "
                         "ended. Type them, or press Reload, which reads both fields from the "
                         "device in place of what was typed, before Apply.";
    const QString user = "The Username field has been empty since a session ended. Type it, or "
                         "press Reload, which reads both fields from the device in place of what "
                         "was typed, before Apply.";
    const QString password = "The Password field has been empty since a session ended. Type it, "
                             "or press Reload, which reads both fields from the device in place "
                             "of what was typed, before Apply.";
    QTest::newRow("nothing read or typed") << "" << Regs(16, 0) << "";
    QTest::newRow("user name typed") << "typeUser" << (text16("op") + none) << "";
    QTest::newRow("password typed alone") << "typePassword" << (none + text16("pw")) << "";
    QTest::newRow("both typed") << "typeUser typePassword" << (text16("op") + text16("pw")) << "";
    QTest::newRow("read") << "reload" << old << "";
    QTest::newRow("read, password emptied") << "reload clearPassword" << (text16("olduser") + none)
                                            << "";
    // No session has ended in this row, so a password left empty by a failed read counts as what
    // the field shows and is written as eight zeros.
    QTest::newRow("password read fails") << "failPassword reload" << (text16("olduser") + none)
                                         << "";
    QTest::newRow("password read fails, then typed") << "failPassword reload typePassword"
                                                     << (text16("olduser") + text16("pw")) << "";
    // Reload empties the fields before it reads, which drops what was typed. With both reads
    // refused and no good read earlier in the session there is nothing to put back, so 16 zeros
    // are written.
    QTest::newRow("typed, then Reload fails") << "typeUser typePassword failUser failPassword reload"
                                              << Regs(16, 0) << "";
    // The session's end found both fields empty already. It took nothing away, so nothing is held
    // back.
    QTest::newRow("empty fields, relinked") << "relink" << Regs(16, 0) << "";
    QTest::newRow("read, both emptied, relinked") << "reload clearUser clearPassword relink"
                                                  << Regs(16, 0) << "";
    QTest::newRow("read, relinked") << "reload relink" << Regs{} << both;
    QTest::newRow("typed, relinked") << "typeUser typePassword relink" << Regs{} << both;
    // The second end finds the fields empty, but they are so because of the first one; the hold
    // has to outlast it.
    QTest::newRow("read, relinked twice") << "reload relink relink" << Regs{} << both;
    // The password was empty when the session ended, so only the user name was lost and only that
    // is named.
    QTest::newRow("user name typed, relinked") << "typeUser relink" << Regs{} << user;
    QTest::newRow("read, relinked, password typed") << "reload relink typePassword" << Regs{}
                                                    << user;
    QTest::newRow("read, relinked, user name typed") << "reload relink typeUser" << Regs{}
                                                     << password;
    QTest::newRow("read, relinked, typed again") << "reload relink typeUser typePassword"
                                                 << (text16("op") + text16("pw")) << "";
    QTest::newRow("read, relinked, read again") << "reload relink reload" << old << "";
    // The name is read again and is free to go. The password's read fails, which does not count as
    // read, so its field stays held back.
    QTest::newRow("read, relinked, password read fails") << "reload relink failPassword reload"
                                                         << Regs{} << password;
    // A failed read leaves the session's last good one in its field.
    QTest::newRow("read, password read fails, user name typed")
        << "reload failPassword reload typeUser" << (text16("op") + text16("oldpass")) << "";
    QTest::newRow("read, both reads fail") << "reload failUser failPassword reload" << old << "";
    // The second Reload reads both in the new session. The later failure puts that good text back,
    // and Apply may write it.
    QTest::newRow("read, relinked, read, password read fails")
        << "reload relink reload failPassword reload" << old << "";
}

void TestSystemDialog::applyHoldsBackEmptiedFields()
{
    QFETCH(QString, steps);
    QFETCH(Regs, written);
    QFETCH(QString, refusal);

    const Regs old = text16("olduser") + text16("oldpass");
    device->setRegisters(180, old);
    QLineEdit *user = ctl<QLineEdit>("usernameLineEdit");
    QLineEdit *password = ctl<QLineEdit>("passwordLineEdit");
    for (const QString &step : steps.split(' ', Qt::SkipEmptyParts)) {
        if (step == "typeUser") {
            // Typing goes through key events because QLineEdit sends textEdited() for those, but
            // not for clear() or setText(). The typing steps empty the field first, so the text is
            // exactly "op" or "pw".
            user->clear();
            QTest::keyClicks(user, "op");
        } else if (step == "typePassword") {
            password->clear();
            QTest::keyClicks(password, "pw");
        } else if (step == "clearUser") {
            user->clear();
        } else if (step == "clearPassword") {
            password->clear();
        } else if (step == "failUser") {
            // The name is read from 180 to 187 and the password from 188 to 195, so a rule over
            // one half fails one read and leaves the other alone.
            device->answerException(180, 187, 0x02);
        } else if (step == "failPassword") {
            device->answerException(188, 195, 0x02);
        } else if (step == "reload") {
            reloadCredentials();
            // A fail step holds for the next Reload only: in "reload relink reload failPassword
            // reload" just the third read of the password is refused.
            device->clearRules();
        } else if (step == "relink") {
            // Closing the link ends the session, which empties the fields; connectWindow() then
            // opens a link for the next one.
            w->modbusDevice->disconnectDevice();
            connectWindow();
        }
    }
    device->clearRules();
    device->clearLog();
    // The steps themselves may have logged requests and shown boxes; from here on the counts
    // belong to Apply alone.
    boxes->clear();
    boxes->setAnswer(QMessageBox::Yes);
    ctl<QPushButton>("systemApply")->click();

    if (written.isEmpty()) {
        QTRY_COMPARE(boxes->count(), 1);
        settle();
        // Counted again after the wait, so that a warning or an outcome box following the refusal
        // would be noticed.
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, refusal);
        QVERIFY(device->requests().isEmpty());
        QCOMPARE(device->registerValues(180, 16), old);
        return;
    }
    QTRY_COMPARE(boxes->count(), 2);
    QCOMPARE(boxes->boxes().first().text, QString(kWarnCredentials));
    QCOMPARE(boxes->last().text, QString(kApplied));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().address, quint16(180));
    QCOMPARE(device->lastRequest().values, written);
}

// Apply writes the texts shown when it was pressed, and only while the
// session it was pressed in goes on: one that ends under its warning gets
// nothing, and neither does the link that opens meanwhile.
void TestSystemDialog::applyAcrossWarning_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("fields edited") << "edit";
    QTest::newRow("link closed") << "close";
    QTest::newRow("link closed and opened") << "relink";
}

void TestSystemDialog::applyAcrossWarning()
{
    QFETCH(QString, meanwhile);
    const Regs old = text16("olduser") + text16("oldpass");
    device->setRegisters(180, old);
    // Typed by key events in the session under way, so neither field is held back and Apply gets
    // as far as its warning.
    QTest::keyClicks(ctl<QLineEdit>("usernameLineEdit"), "op");
    QTest::keyClicks(ctl<QLineEdit>("passwordLineEdit"), "pw");
    device->clearLog();
    boxes->setAnswer(QMessageBox::Yes);
    // The hook is called for the outcome box as well. Only the warning is to trigger the change;
    // otherwise the link would be closed, and perhaps opened, a second time.
    boxes->setWhileOpen([&](const BoxCatcher::Box &box) {
        if (box.text != kWarnCredentials)
            return;
        if (meanwhile == "edit") {
            // Changes the fields after Apply was pressed and before the warning is answered. The
            // device must still get "op" and "pw".
            ctl<QLineEdit>("usernameLineEdit")->setText("other");
            ctl<QLineEdit>("passwordLineEdit")->setText("later");
        } else {
            w->modbusDevice->disconnectDevice();
            if (meanwhile == "relink")
                connectWindow();
        }
    });
    ctl<QPushButton>("systemApply")->click();

    QTRY_COMPARE(boxes->count(), 2);
    settle();
    QCOMPARE(boxes->count(), 2);
    QCOMPARE(boxes->boxes().first().text, QString(kWarnCredentials));
    if (meanwhile == "edit") {
        QCOMPARE(boxes->last().text, QString(kApplied));
        QCOMPARE(device->requests().size(), 1);
        QCOMPARE(device->registerValues(180, 16), text16("op") + text16("pw"));
        return;
    }
    // The answer was Yes, but the session it was given in is over. Apply reports a failure and
    // sends nothing, even in the row where a new link is already open.
    QCOMPARE(boxes->last().text, QString(kApplyFailed));
    QVERIFY(device->requests().isEmpty());
    QCOMPARE(device->registerValues(180, 16), old);
}

// What the dialog read from a device is not shown once its session has
// ended: the dialog is as it starts, and a hold row writes what it shows.
void TestSystemDialog::sessionEndForgetsReadValues()
{
    device->setRegisters(170, text16("V1.0"));
    device->setRegisters(141, text16("SN42"));
    device->setRegisters(805, Regs{0x5F5E, 0x1000});
    // The four holds from 306 to 309 are set to 1, so their Checks move the boxes from OFF, where
    // they start, to ON.
    device->setRegisters(306, Regs{1, 1, 1, 1});
    device->setRegisters(180, text16("olduser") + text16("oldpass"));
    ctl<QPushButton>("systemCheck")->click();
    ctl<QPushButton>("SNRead")->click();
    ctl<QPushButton>("globalTSCheckPushButton")->click();
    ctl<QPushButton>("voltageHoldChk")->click();
    ctl<QPushButton>("currentHoldCheck")->click();
    ctl<QPushButton>("PWMChk")->click();
    ctl<QPushButton>("PWMOCChk")->click();
    // Seven clicks make seven reads: version, serial number, clock and four holds. The two reads
    // of the Reload that follows queue behind them, so their answers are in the fields when it
    // returns.
    QVERIFY(waitForRequests(7));
    reloadCredentials();
    QCOMPARE(ctl<QLineEdit>("systemVersionLineEdit")->text(), QString("V1.0"));
    QCOMPARE(ctl<QLineEdit>("SNShow")->text(), QString("SN42"));
    QVERIFY(!ctl<QLineEdit>("globalTSLineEdit")->text().isEmpty());
    for (const char *name : {"voltageHoldComboBox", "currentHoldComboBox", "PWMComboBox",
                             "PWMOCComboBox"})
        QVERIFY2(ctl<QComboBox>(name)->currentText() == "ON", name);
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), QString("oldpass"));

    // There is no wait after this call: the fields have to be empty and the boxes back at OFF when
    // disconnectDevice() returns.
    w->modbusDevice->disconnectDevice();
    for (const char *name : {"systemVersionLineEdit", "SNShow", "globalTSLineEdit",
                             "usernameLineEdit", "passwordLineEdit"})
        QVERIFY2(ctl<QLineEdit>(name)->text().isEmpty(), name);
    for (const char *name : {"voltageHoldComboBox", "currentHoldComboBox", "PWMComboBox",
                             "PWMOCComboBox"})
        QVERIFY2(ctl<QComboBox>(name)->currentIndex() == 0, name);

    connectWindow();
    device->clearLog();
    // Register 306 still holds 1 on the device while the row shows OFF again. The write of 0
    // proves that Set goes by what is shown and not by the value read in the session before.
    ctl<QPushButton>("voltageHoldSet")->click();
    QVERIFY(waitForRequests(1));
    settle();
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(int(device->lastRequest().address), 306);
    QCOMPARE(device->registerValue(306), quint16(0));
    QCOMPARE(message(), QString("OK!"));
}

// A write that fails says so; one that cannot be sent says why in the
// status bar.
void TestSystemDialog::applyFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");

    QTest::newRow("exception") << "exception" << QStringList{kWarnCredentials, kApplyFailed} << "";
    QTest::newRow("no answer") << "silent" << QStringList{kWarnCredentials, kApplyFailed} << "";
    // The link is down before Apply is pressed, so the write cannot be sent at all: no outcome
    // box, and the reason goes to the status bar. A session that ends under the warning, as in
    // applyAcrossWarning(), does get the failure box.
    QTest::newRow("link closed") << "closed" << QStringList{kWarnCredentials} << "Write error: ";
}

void TestSystemDialog::applyFailures()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);

    if (failure == "exception")
        device->answerException(180, 195, 0x04);
    else if (failure == "silent")
        device->staySilent(180, 195);
    else
        w->modbusDevice->disconnectDevice();

    ctl<QLineEdit>("usernameLineEdit")->setText("admin");
    ctl<QLineEdit>("passwordLineEdit")->setText("hunter2");
    boxes->setAnswer(QMessageBox::Yes);
    ctl<QPushButton>("systemApply")->click();

    QTRY_COMPARE(boxes->count(), shown.size());
    // Leaves time for a box too many after the expected ones, for example from an answer that
    // comes late.
    QTest::qWait(500);
    QCOMPARE(boxes->count(), shown.size());
    QStringList texts;
    for (const BoxCatcher::Box &box : boxes->boxes())
        texts << box.text;
    QCOMPARE(texts, shown);
    // A failure told in a box is not repeated in the status bar, so the bar has to be empty in
    // those rows.
    QVERIFY2(status.isEmpty() ? message().isEmpty() : message().startsWith(status),
             qPrintable(message()));
    QVERIFY(!message().contains("hunter2"));
}

// The box that tells the outcome of Apply is shown from the write's reply:
// while it is up, the client goes on sending. A read and a command of
// several reads (the chain monitor's Check) sent meanwhile reach the device
// and are answered before the box is closed.
void TestSystemDialog::applyBoxLetsRequestsThrough_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("meanwhile");

    QTest::newRow("applied, a read") << false << "read";
    QTest::newRow("applied, a command") << false << "command";
    QTest::newRow("refused, a read") << true << "read";
    QTest::newRow("refused, a command") << true << "command";
}

void TestSystemDialog::applyBoxLetsRequestsThrough()
{
    QFETCH(bool, refused);
    QFETCH(QString, meanwhile);

    device->setRegisters(170, text16("V2.01"));
    // Every monitor entry tagged "AAAAAAAA".
    device->setRegisters(2000, Regs(360, 0x4141));
    if (refused)
        device->answerException(180, 195, 0x04);
    ctl<QLineEdit>("usernameLineEdit")->setText("admin");
    ctl<QLineEdit>("passwordLineEdit")->setText("hunter2");

    // Lets the hook do its work once. The results are kept in these variables and judged after
    // Apply, because a failed check inside a lambda would leave only the lambda.
    bool ran = false;
    bool upBefore = false;
    bool upAfter = false;
    QString status;
    QList<SimDevice::Request> sent;
    // Asks Qt for the modal box that is really on screen. Taken before and after the requests, it
    // shows that the box stayed up while they were answered.
    const auto boxUp = [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return box && box->isVisible()
               && (box->text() == kApplied || box->text() == kApplyFailed);
    };
    boxes->setWhileOpen([&](const BoxCatcher::Box &box) {
        if (ran || (box.text != kApplied && box.text != kApplyFailed))
            return;
        ran = true;
        upBefore = boxUp();
        // Removes Apply's own write from the log, so that it is not counted among the requests
        // sent under the box.
        device->clearLog();
        w->ui->statusBar->clearMessage();
        if (meanwhile == "read") {
            ctl<QPushButton>("systemCheck")->click();
            // The click only queues the read; its answer needs a running event loop, so the text
            // is waited for here while the box is still open.
            Timing::pumpUntil([&] { return !ctl<QLineEdit>("systemVersionLineEdit")->text().isEmpty(); },
                              3000);
        } else {
            // Runs to its end before it returns.
            w->on_monitorCheckpushButton_clicked();
        }
        // Taken inside the hook, before the box closes: requests or messages that come later must
        // not count as having come through.
        status = message();
        sent = device->requests();
        upAfter = boxUp();
    });
    boxes->setAnswer(QMessageBox::Yes);
    ctl<QPushButton>("systemApply")->click();

    QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 2, 10000);
    QCOMPARE(boxes->boxes().at(1).text, QString(refused ? kApplyFailed : kApplied));
    QVERIFY(ran);
    QVERIFY(upBefore);
    QVERIFY(upAfter);
    QCOMPARE(status, QString());
    if (meanwhile == "read") {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(int(sent.first().address), 170);
        QCOMPARE(ctl<QLineEdit>("systemVersionLineEdit")->text(), QString("V2.01"));
    } else {
        QCOMPARE(sent.size(), 4);
        // The blocks start at 2000, 2090, 2180 and 2270, in this order.
        for (int p = 0; p < 4; ++p)
            QCOMPARE(int(sent.at(p).address), 2000 + 90 * p);
        QCOMPARE(w->monitorRows.at(39).tag, QString("AAAAAAAA"));
        QVERIFY(!w->ui->MonitorView->isRowHidden(39));
    }
}

// A first Reload reads "olduser" / "oldpass"; the second one meets the
// failures of the row. Neither field may show what the first one read.
void TestSystemDialog::reload_data()
{
    QTest::addColumn<QString>("usernameFailure");
    QTest::addColumn<QString>("passwordFailure");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("status");   // empty on success, or how the failure starts

    // A read that fails leaves its field with the first Reload's text.
    QTest::newRow("both good") << "" << "" << "admin" << "s3cret" << "";
    QTest::newRow("user name silent") << "silent" << "" << "olduser" << "s3cret" << "Username: Read response error";
    QTest::newRow("password exception") << "" << "exception" << "admin" << "oldpass" << "Password: " + QString(kException2);
    // Both reads fail, and the status text starts with the name's failure, the first of the two.
    QTest::newRow("silent and exception") << "silent" << "exception" << "olduser" << "oldpass" << "Username: Read response error";
    // Three registers would carry six characters. A cut password must not be shown as if it were
    // whole, so the field goes back to its earlier text.
    QTest::newRow("short password") << "" << "short" << "admin" << "oldpass"
                                    << "Password: Read response error: the device answered 3 of 8 registers.";
    // The closed link ended the session and what it read. The client
    // reports the closed link by itself first.
    QTest::newRow("link closed") << "closed" << "closed" << "" << "" << "Username: ";
}

void TestSystemDialog::reload()
{
    QFETCH(QString, usernameFailure);
    QFETCH(QString, passwordFailure);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, status);

    device->setRegisters(180, text16("olduser") + text16("oldpass"));
    // Success says nothing, and leaves a standing message alone.
    w->ui->statusBar->showMessage("Standing.");
    ctl<QPushButton>("systemReload")->click();
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), QString("olduser"));
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), QString("oldpass"));
    QCOMPARE(message(), QString("Standing."));
    w->ui->statusBar->clearMessage();

    // New values on the device make it possible to tell a field that was read again from one that
    // was left as it was.
    device->setRegisters(180, text16("admin") + text16("s3cret"));
    // The first three failures set a rule for one field's eight registers, which takes effect when
    // the read arrives. "closed" acts at once, and its row names it for both fields.
    const auto fail = [this](const QString &how, quint16 first) {
        if (how == "silent")
            device->staySilent(first, first + 7);
        else if (how == "exception")
            device->answerException(first, first + 7, 0x02);
        else if (how == "short")
            device->answerShort(first, first + 7, 3);
        else if (how == "closed")
            w->modbusDevice->disconnectDevice();
    };
    fail(usernameFailure, 180);
    fail(passwordFailure, 188);
    device->clearLog();

    // While Reload waits, neither it nor Apply (which would write the
    // emptied fields) can be pressed.
    QVERIFY(ctl<QPushButton>("systemReload")->isEnabled());
    QVERIFY(ctl<QPushButton>("systemApply")->isEnabled());
    // The two flags start as true, the value that would fail the test, so they count only if the
    // timer really ran and set them.
    bool waited = false;
    bool reloadLive = true;
    bool applyLive = true;
    QString shownDuring;
    // Between start() and stop() the only event loop that can run is the one in which Reload
    // waits. So the timer fires during that wait, or not at all when Reload sends nothing.
    QTimer during;
    during.setSingleShot(true);
    connect(&during, &QTimer::timeout, this, [&] {
        waited = true;
        reloadLive = ctl<QPushButton>("systemReload")->isEnabled();
        applyLive = ctl<QPushButton>("systemApply")->isEnabled();
        shownDuring = ctl<QLineEdit>("usernameLineEdit")->text()
                      + ctl<QLineEdit>("passwordLineEdit")->text();
        boxes->setAnswer(QMessageBox::Yes);
        // A click on a disabled button does nothing. If Apply were enabled here, its write would
        // turn up in the log, where only reads (function 3) are accepted.
        ctl<QPushButton>("systemApply")->click();
    });
    during.start(0);
    ctl<QPushButton>("systemReload")->click();
    // In the row with the closed link the timer has not fired. Left running, it would press Apply
    // in the wait further down.
    during.stop();
    // With the link closed nothing is sent, so nothing is waited for.
    QCOMPARE(waited, usernameFailure != "closed");
    QVERIFY(!waited || !reloadLive);
    QVERIFY(!waited || !applyLive);
    // The fields are empty while Reload waits.
    QCOMPARE(shownDuring, QString());
    QVERIFY(ctl<QPushButton>("systemReload")->isEnabled());
    QVERIFY(ctl<QPushButton>("systemApply")->isEnabled());
    for (const SimDevice::Request &r : device->requests())
        QVERIFY(r.functionCode == 3);
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), user);
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), password);
    if (status.isEmpty())
        QCOMPARE(message(), QString());
    else
        QVERIFY2(message().startsWith(status), qPrintable(message()));
    if (usernameFailure != "closed") {
        // One read of 8 registers per field, not one of 16, which is why the name can fail while
        // the password succeeds.
        QCOMPARE(requestsAt(180).size(), 1);
        QCOMPARE(int(requestsAt(180).first().count), 8);
        QCOMPARE(requestsAt(188).size(), 1);
        QCOMPARE(int(requestsAt(188).first().count), 8);
    }

    // A reply that comes late changes nothing.
    QTest::qWait(500);
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), user);
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), password);
    QVERIFY(!message().contains("s3cret") && !message().contains("oldpass"));
}

// Reads queued behind slow ones are answered after their Reload has given
// up on them: the field keeps what it showed, and the next Reload whose
// reads fail shows the late texts, the session's last good reads.
void TestSystemDialog::reloadKeepsLateAnswers()
{
    // A client time-out well above the slow answers, so that none of them
    // times out.
    w->modbusDevice->disconnectDevice();
    connectWindow(1000);
    device->setRegisters(180, text16("olduser") + text16("oldpass"));
    reloadCredentials();
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), QString("olduser"));

    // The late answers carry these texts, so old and late ones can be told apart in the checks
    // below.
    device->setRegisters(180, text16("admin") + text16("s3cret"));
    holdUpNextReads();
    reloadCredentials();
    // Checks the set-up itself: had the reads reached the device in time, there would be no late
    // answer to test.
    QVERIFY2(requestsAt(188).isEmpty(), "the Reload's reads were not held back by the queue");
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), QString("olduser"));
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), QString("oldpass"));
    QVERIFY2(message().startsWith("Username: "), qPrintable(message()));

    // The hold reads need about 3.2 s in all and the Reload has used up part of that, so 5 s are
    // enough for the queue to reach the password's read.
    QTRY_VERIFY_WITH_TIMEOUT(!requestsAt(188).isEmpty(), 5000);
    settle();
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), QString("olduser"));
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), QString("oldpass"));

    device->clearRules();
    // Both reads are now refused, so Reload puts back the last good texts of the session. That
    // they are "admin" and "s3cret" shows that the late answers were kept although the fields did
    // not show them.
    device->answerException(180, 195, 0x02);
    reloadCredentials();
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), QString("admin"));
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), QString("s3cret"));
}

// How the late answers to a Reload's two reads come (good, an exception,
// or 3 of 8 registers) -> the texts kept for a later Reload whose reads
// fail, and written by Apply. A late answer shows nothing: the status bar
// keeps the Reload's own report and the fields keep what they showed.
void TestSystemDialog::reloadLateAnswers_data()
{
    QTest::addColumn<QString>("lateUser");
    QTest::addColumn<QString>("latePassword");
    QTest::addColumn<QString>("user");       // kept after the late answers
    QTest::addColumn<QString>("password");

    QTest::newRow("both good") << "good" << "good" << "administrator" << "s3cret-word";
    QTest::newRow("both exception") << "exception" << "exception" << "olduser" << "oldpass";
    QTest::newRow("both short") << "short" << "short" << "olduser" << "oldpass";
    // The two fields are kept separately: a late answer that is cut leaves its own field at the
    // old text and does not spoil the other one.
    QTest::newRow("user name good, password short") << "good" << "short" << "administrator"
                                                     << "oldpass";
    QTest::newRow("user name exception, password good") << "exception" << "good" << "olduser"
                                                         << "s3cret-word";
}

void TestSystemDialog::reloadLateAnswers()
{
    QFETCH(QString, lateUser);
    QFETCH(QString, latePassword);
    QFETCH(QString, user);
    QFETCH(QString, password);

    // No slow answer may time out.
    w->modbusDevice->disconnectDevice();
    connectWindow(1000);
    // Serves as a marker: the version is read behind the two late answers, and its text tells that
    // the queue has got past them.
    device->setRegisters(170, text16("V9.9"));
    device->setRegisters(180, text16("olduser") + text16("oldpass"));
    reloadCredentials();
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), QString("oldpass"));

    // Longer than three registers, so that a cut text differs from the whole.
    device->setRegisters(180, text16("administrator") + text16("s3cret-word"));
    // "good" sets no rule, so the device answers in full. With "short", "administrator" would come
    // as "admini", 3 registers with 2 characters each.
    const auto lateAs = [this](const QString &how, quint16 first) {
        if (how == "exception")
            device->answerException(first, first + 7, 0x02);
        else if (how == "short")
            device->answerShort(first, first + 7, 3);
    };
    lateAs(lateUser, 180);
    lateAs(latePassword, 188);
    holdUpNextReads();
    reloadCredentials();
    QVERIFY2(requestsAt(180).isEmpty(), "the Reload's reads were not held back by the queue");
    // The Reload's own report, kept to be compared once the late answers are in. It begins with
    // the name, as neither field was answered in time.
    const QString left = message();
    QVERIFY2(left.startsWith("Username: "), qPrintable(left));

    // Queued behind both late answers: once it has shown its text, they
    // have been handled.
    ctl<QPushButton>("systemCheck")->click();
    QTRY_COMPARE_WITH_TIMEOUT(ctl<QLineEdit>("systemVersionLineEdit")->text(), QString("V9.9"),
                              8000);
    // One request per field means that the Reload's reads were sent once, late, and not repeated
    // after it gave up.
    QCOMPARE(requestsAt(180).size(), 1);
    QCOMPARE(requestsAt(188).size(), 1);
    QCOMPARE(message(), left);
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), QString("olduser"));
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), QString("oldpass"));

    device->clearRules();
    // Makes the next Reload fall back to what the session keeps, which is the one way to see it in
    // the fields.
    device->answerException(180, 195, 0x02);
    reloadCredentials();
    QCOMPARE(ctl<QLineEdit>("usernameLineEdit")->text(), user);
    QCOMPARE(ctl<QLineEdit>("passwordLineEdit")->text(), password);

    device->clearRules();
    device->clearLog();
    boxes->setAnswer(QMessageBox::Yes);
    ctl<QPushButton>("systemApply")->click();
    QTRY_COMPARE(boxes->count(), 2);
    QCOMPARE(boxes->last().text, QString(kApplied));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().address, quint16(180));
    // Apply takes the fields as the fallback left them, even when they mix two reads, such as
    // "administrator" with "oldpass".
    QCOMPARE(device->lastRequest().values, text16(user) + text16(password));
}

// register block read by a Check -> the field's text, or the failure in the
// status bar with the field as it was
void TestSystemDialog::textReads_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");

    // 0x5631 is "V1" and 0x2E30 is ".0"; the zero register after them ends the text. "Standing."
    // as the status means that a good read leaves the bar alone.
    QTest::newRow("version V1.0") << "version" << Regs{0x5631, 0x2E30, 0} << "" << "V1.0" << "Standing.";
    QTest::newRow("version ends at a zero low byte") << "version" << Regs{0x4142, 0x4300, 0} << "" << "ABC" << "Standing.";
    QTest::newRow("version of 16 characters") << "version" << text16("V2.10.3-build-77") << ""
                                              << "V2.10.3-build-77" << "Standing.";
    // The text ends at the first zero, even if that is the very first byte: the "AB" behind it is
    // not shown.
    QTest::newRow("version empty") << "version" << Regs{0, 0x4142} << "" << "" << "Standing.";
    QTest::newRow("version exception") << "version" << Regs{0x5631} << "exception" << "old" << kException2;
    QTest::newRow("version short") << "version" << Regs{0x5631} << "short" << "old"
                                   << "Read response error: the device answered 3 of 8 registers.";
    QTest::newRow("serial ABC") << "serial" << Regs{0x4142, 0x4300} << "" << "ABC" << "Standing.";
    // 0xFF as the first byte marks a serial number that was not set, and the field stays empty
    // although letters follow. In the row "serial 0xFF later" the same byte is an ordinary
    // character, because it is not the first.
    QTest::newRow("serial unset") << "serial" << Regs{0xFF41, 0x4243} << "" << "" << "Standing.";
    QTest::newRow("serial erased") << "serial" << Regs(8, 0xFFFF) << "" << "" << "Standing.";
    QTest::newRow("serial 0xFF later") << "serial" << Regs{0x41FF, 0x4200} << "" << QString("A") + QChar(0xFF) + "B" << "Standing.";
    QTest::newRow("serial exception") << "serial" << Regs{0x4142} << "exception" << "old" << kException2;
    QTest::newRow("serial no answer") << "serial" << Regs{0x4142} << "silent" << "old" << "Read response error: ";
}

void TestSystemDialog::textReads()
{
    QFETCH(QString, field);
    QFETCH(Regs, regs);
    QFETCH(QString, failure);
    QFETCH(QString, text);
    QFETCH(QString, status);

    const bool version = (field == "version");
    const quint16 start = version ? 170 : 141;
    // The rows give fewer than eight registers in many cases; zeroing the block first makes the
    // rest of it end the text.
    device->setRegisters(start, Regs(8, 0));
    device->setRegisters(start, regs);
    if (failure == "exception")
        device->answerException(start, start + 7, 0x02);
    else if (failure == "short")
        device->answerShort(start, start + 7, 3);
    else if (failure == "silent")
        device->staySilent(start, start + 7);

    QLineEdit *edit = version ? ctl<QLineEdit>("systemVersionLineEdit") : ctl<QLineEdit>("SNShow");
    // A text no device value gives, so that a field left alone by a failed read differs from one
    // that was emptied.
    edit->setText("old");
    // Success leaves a standing message alone; a failure replaces it.
    w->ui->statusBar->showMessage("Standing.");
    (version ? ctl<QPushButton>("systemCheck") : ctl<QPushButton>("SNRead"))->click();
    // A good read sends no message that could be waited for, so the request is awaited and
    // settle() leaves time for the answer. A failure is awaited by its message.
    if (status == "Standing.")
        QVERIFY(waitForRequests(1));
    else
        QTRY_VERIFY(message() != "Standing.");
    settle();

    QCOMPARE(edit->text(), text);
    // A QString can hold zero characters, which a line edit would not show clearly, so the padding
    // is looked for explicitly.
    QVERIFY(!edit->text().contains(QChar(0)));
    QVERIFY2(message().startsWith(status), qPrintable(message()));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().address, start);
    QCOMPARE(int(device->lastRequest().count), 8);
}

void TestSystemDialog::clockCheck_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");

    // The high half comes first: 0x5F5E1000 is 1600000000 seconds since 1970.
    QTest::newRow("1600000000") << Regs{0x5F5E, 0x1000} << "" << "2020-09-13 12:26:40 Sun" << "OK!";
    QTest::newRow("epoch") << Regs{0, 0} << "" << "1970-01-01 00:00:00 Thu" << "OK!";
    // 0xFFFFFFFF has to be taken as unsigned, 4294967295. As a signed number it would be -1 and
    // show the last second of 1969.
    QTest::newRow("unsigned top") << Regs{0xFFFF, 0xFFFF} << "" << "2106-02-07 06:28:15 Sun" << "OK!";
    QTest::newRow("short reply") << Regs{0x5F5E, 0x1000} << "short" << "old"
                                 << "Read response error: the device answered 1 of 2 registers.";
    QTest::newRow("exception") << Regs{0x5F5E, 0x1000} << "exception" << "old" << kException2;
}

void TestSystemDialog::clockCheck()
{
    QFETCH(Regs, regs);
    QFETCH(QString, failure);
    QFETCH(QString, text);
    QFETCH(QString, status);

    device->setRegisters(805, regs);
    if (failure == "short")
        device->answerShort(805, 806, 1);
    else if (failure == "exception")
        device->answerException(805, 806, 0x02);

    ctl<QLineEdit>("globalTSLineEdit")->setText("old");
    ctl<QPushButton>("globalTSCheckPushButton")->click();
    // Unlike the text reads, the clock's Check reports success too, with "OK!", so waiting for a
    // message works in each row.
    QVERIFY(waitForMessage());
    settle();
    QCOMPARE(ctl<QLineEdit>("globalTSLineEdit")->text(), text);
    QVERIFY2(message().startsWith(status), qPrintable(message()));
    QCOMPARE(device->lastRequest().address, quint16(805));
    QCOMPARE(int(device->lastRequest().count), 2);
}

void TestSystemDialog::clockSet_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("status");

    QTest::newRow("written") << "" << "OK!";
    QTest::newRow("exception") << "exception"
                               << "Write response error: Modbus Exception Response. (Mobus exception: 0x4)";
    QTest::newRow("link closed") << "closed" << "Write error: ";
}

void TestSystemDialog::clockSet()
{
    QFETCH(QString, failure);
    QFETCH(QString, status);

    if (failure == "exception")
        device->answerException(805, 806, 0x04);
    else if (failure == "closed")
        w->modbusDevice->disconnectDevice();

    // The time sent is taken somewhere inside the click. Seconds read before and after it bracket
    // the value, which passes even if a second turns over in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ctl<QPushButton>("globalTSSetPushButton")->click();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY(waitForMessage());
    settle();
    QVERIFY2(message().startsWith(status), qPrintable(message()));

    // The field shows the PC's time in any case.
    const QDateTime shown = QDateTime::fromString(ctl<QLineEdit>("globalTSLineEdit")->text().left(19),
                                                  "yyyy-MM-dd hh:mm:ss");
    // The first 19 characters are date and time; the weekday behind them is cut off, as the format
    // does not include it. The text is read as local time, which initTestCase() made UTC.
    QVERIFY(shown.isValid());
    QVERIFY(shown.toSecsSinceEpoch() >= before && shown.toSecsSinceEpoch() <= after);

    if (failure == "closed") {
        // The field has its time although nothing could be sent, so there is no request to
        // compare.
        QVERIFY(device->requests().isEmpty());
        return;
    }
    QCOMPARE(device->requests().size(), 1);
    const SimDevice::Request r = device->lastRequest();
    QCOMPARE(r.address, quint16(805));
    QCOMPARE(r.values.size(), 2);
    // The two registers, high half first, have to carry the very second that the field shows, so
    // the time is not taken twice.
    QCOMPARE(qint64(registersToUInt32(r.values[0], r.values[1])), shown.toSecsSinceEpoch());
}

// Check on a hold row with the register at 0, 1 or 2, then Set.
void TestSystemDialog::holds_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<quint16>("reg");
    QTest::addColumn<quint16>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("box");    // Set refused with this box

    const struct { const char *row; quint16 reg; const char *name; } rows[] = {
        {"voltage", 306, "Voltage Hold"}, {"current", 307, "Current Hold"},
        {"pwm5", 308, "PWM 5V Hold"}, {"pwmoc", 309, "PWM OC Hold"}};
    for (const auto &r : rows) {
        QTest::addRow("%s 0", r.row) << r.row << r.reg << quint16(0) << 0 << QString();
        QTest::addRow("%s 1", r.row) << r.row << r.reg << quint16(1) << 1 << QString();
        // 2 is neither OFF nor ON. Check then selects no entry (-1), and Set refuses with a box
        // that names the row instead of writing a guess.
        QTest::addRow("%s 2", r.row) << r.row << r.reg << quint16(2) << -1
                                     << QString("Please select OFF or ON for %1.").arg(r.name);
    }
}

void TestSystemDialog::holds()
{
    QFETCH(QString, row);
    QFETCH(quint16, reg);
    QFETCH(quint16, value);
    QFETCH(int, index);
    QFETCH(QString, box);

    QComboBox *combo = nullptr;
    QPushButton *check = nullptr;
    QPushButton *set = nullptr;
    if (row == "voltage") {
        combo = ctl<QComboBox>("voltageHoldComboBox"); check = ctl<QPushButton>("voltageHoldChk"); set = ctl<QPushButton>("voltageHoldSet");
    } else if (row == "current") {
        combo = ctl<QComboBox>("currentHoldComboBox"); check = ctl<QPushButton>("currentHoldCheck"); set = ctl<QPushButton>("currentHoldSet");
    } else if (row == "pwm5") {
        combo = ctl<QComboBox>("PWMComboBox"); check = ctl<QPushButton>("PWMChk"); set = ctl<QPushButton>("PWMSet");
    } else {
        combo = ctl<QComboBox>("PWMOCComboBox"); check = ctl<QPushButton>("PWMOCChk"); set = ctl<QPushButton>("PWMOCSet");
    }

    device->setRegister(reg, value);
    // Starts the box on the entry that the Check must move away from: ON for a 0 and OFF for a 1
    // or a 2.
    combo->setCurrentIndex(value == 0 ? 1 : 0);
    // The Check says nothing on success, so a standing message stays.
    w->ui->statusBar->showMessage("Standing.");
    check->click();
    QVERIFY(waitForRequests(1));
    QCOMPARE(message(), QString("Standing."));
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(device->lastRequest().address, reg);
    QCOMPARE(int(device->lastRequest().count), 1);

    device->clearLog();
    // 7 is a value that Set does not write, so the register shows whether a write arrived: 0 or 1
    // after a good Set, still 7 after a refused one.
    device->setRegister(reg, 7);
    w->ui->statusBar->clearMessage();
    set->click();
    if (!box.isEmpty()) {
        QTRY_COMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, box);
        settle();
        QVERIFY(device->requests().isEmpty());
        QCOMPARE(device->registerValue(reg), quint16(7));
        return;
    }
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().address, reg);
    QCOMPARE(device->registerValue(reg), value);
}

void TestSystemDialog::reset_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("status");

    QTest::newRow("Yes") << "" << QMessageBox::Yes << 1 << true << "OK!";
    QTest::newRow("No") << "" << QMessageBox::No << 1 << false << "";
    // A box closed without a choice counts as No: nothing is sent and nothing is reported.
    QTest::newRow("box closed") << "" << QMessageBox::NoButton << 1 << false << "";
    QTest::newRow("exception") << "exception" << QMessageBox::Yes << 1 << true
                               << "Write response error: Modbus Exception Response. (Mobus exception: 0x1)";
    // The question comes before the attempt to send, so even with the link down it is asked once
    // and the failure shows afterwards.
    QTest::newRow("link closed") << "closed" << QMessageBox::Yes << 1 << false << "Write error: ";
    // Without a client the command ends before its warning: no box, no request and no message.
    QTest::newRow("no client") << "no client" << QMessageBox::Yes << 0 << false << "";
}

void TestSystemDialog::reset()
{
    QFETCH(QString, setup);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, asked);
    QFETCH(bool, sent);
    QFETCH(QString, status);

    if (setup == "exception") {
        device->answerException(178, 178, 0x01);
    } else if (setup == "closed") {
        w->modbusDevice->disconnectDevice();
    } else if (setup == "no client") {
        delete w->modbusDevice;
        // The pointer is what tells that there is no client; left as it was, it would point to a
        // deleted object.
        w->modbusDevice = nullptr;
    }

    boxes->setAnswer(answer);
    ctl<QPushButton>("systemSet")->click();
    // The rows that send nothing and report nothing have no message to wait for; for them settle()
    // alone gives an unwanted one time to appear.
    if (sent || !status.isEmpty())
        QVERIFY(waitForMessage());
    settle();

    QCOMPARE(boxes->count(), asked);
    if (asked) {
        QCOMPARE(boxes->last().title, QString("Reset"));
        QCOMPARE(boxes->last().text, QString(kWarnReset));
        QCOMPARE(boxes->last().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(boxes->last().defaultButton, QMessageBox::No);
    }
    // Sending is judged by the log of register 178 and not by the status text, so a refused write,
    // which did reach the device, counts as sent.
    QCOMPARE(requestsAt(178).size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(requestsAt(178).first().values, Regs{1});
    if (status.isEmpty())
        QCOMPARE(message(), QString());
    else
        QVERIFY2(message().startsWith(status), qPrintable(message()));
}

QTEST_MAIN(TestSystemDialog)
#include "tst_systemdialog.moc"
