// Texts from single-line fields on their way to the device: the one check
// that every writer applies, and the login and a text field end to end
// against the simulated device, with the texts an operator might paste.

#include "app/link/logindialog.h"
#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "app/window/mainwindow.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <memory>

using Regs = QVector<quint16>;
// Data columns keep their values in a QVariant, so a type used with addColumn and QFETCH, as
// TextFault is below, must be known to the metatype system. The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(Regs)
Q_DECLARE_METATYPE(TextFault)

namespace {

// One request starts here and covers both fields: the user name in 199 to 206, the password in 207
// to 214.
const quint16 kLoginStart = 199;
const quint16 kTypedFieldStart = 4016;   // NB-IoT user name, 8 registers
// Both texts are compared with the box word for word, so a change of wording in the login dialog
// has to be repeated here.
const QString kNotLatin1 = "Username and Password Should hold Latin-1 characters only!";
const QString kControl = "Username and Password Should not hold control characters!";

// Packs text two characters per register (each a Latin-1 code) and pads it
// with zero registers to count, here on its own.
Regs packed(const QString &text, int count)
{
    // Rounds an odd length up: the 7 characters of "SN-0042" need 4 registers and are padded to 8.
    // A text longer than count registers is not cut, so a comparison with 8 registers then fails
    // on the size.
    Regs regs(qMax(count, (text.size() + 1) / 2), 0);
    for (int i = 0; i < text.size(); ++i) {
        // The lower byte of a UTF-16 unit equals its Latin-1 code up to U+00FF. Beyond that the
        // mask would lose the upper byte, so this is used with accepted texts.
        const quint16 byte = quint16(text.at(i).unicode() & 0xFF);
        // The first character of a pair takes the high byte: "KD" becomes 0x4B44.
        regs[i / 2] |= (i % 2 == 0) ? quint16(byte << 8) : byte;
    }
    return regs;
}

// Puts one character in by its code. A NUL inside a literal would end the string for fromUtf8,
// while QString keeps it: withChar("pw", 0x00, "x") has four characters.
QString withChar(const char *before, ushort code, const char *after = "")
{
    return QString::fromUtf8(before) + QChar(code) + QString::fromUtf8(after);
}

} // namespace

// Checks the text rule by itself first, then through the login dialog and a text field. QtTest
// runs init and cleanup around each data row, so every row gets a new window, while the simulated
// device serves the whole run.
class TestTexts : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void textFault_data();
    void textFault();

    void login_data();
    void login();

    void textField_data();
    void textField();

private:
    // Exists from init to cleanup, so the boxes counted in a test belong to the current row.
    std::unique_ptr<BoxCatcher> boxes;
};

void TestTexts::initTestCase()
{
    Timing::setScale(0.1);
    startDevice();
}

void TestTexts::cleanupTestCase()
{
    stopDevice();
}

void TestTexts::init()
{
    newWindow();
    // After a login the window waits for the model name from registers 133 to 140, so the rows
    // that log in need an answer there.
    device->setRegisters(133, packed("KD455-900", 8));
    w->ui->portComboBox->addItem(pty->pathB());
    // The entry just added is the last one, whatever ports the machine itself has put in the list.
    w->ui->portComboBox->setCurrentIndex(w->ui->portComboBox->count() - 1);
    boxes = std::make_unique<BoxCatcher>();
}

void TestTexts::cleanup()
{
    boxes.reset();
    closeWindow();
}

// ---------------------------------------------------------------- the check

void TestTexts::textFault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextFault>("fault");

    QTest::newRow("empty") << "" << TextFault::None;
    QTest::newRow("ASCII") << "Pump 1" << TextFault::None;
    // The two ends of the printable ASCII range, 0x20 and 0x7E; their neighbours 0x1F and 0x7F are
    // refused in rows below.
    QTest::newRow("blank and tilde") << " ~" << TextFault::None;
    QTest::newRow("Latin-1 e acute") << QString::fromUtf8("caf\xC3\xA9") << TextFault::None;
    QTest::newRow("no-break space, y diaeresis") << withChar("a", 0xA0, "\xC3\xBF") << TextFault::None;
    QTest::newRow("tab") << "a\tb" << TextFault::ControlCharacter;
    QTest::newRow("trailing line feed") << "newpass\n" << TextFault::ControlCharacter;
    QTest::newRow("carriage return") << "\rpw" << TextFault::ControlCharacter;
    QTest::newRow("NUL") << withChar("pw", 0x00) << TextFault::ControlCharacter;
    QTest::newRow("U+001F") << withChar("", 0x1F) << TextFault::ControlCharacter;
    QTest::newRow("DEL") << withChar("x", 0x7F) << TextFault::ControlCharacter;
    QTest::newRow("CJK") << QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97") << TextFault::NotLatin1;
    // The first code past Latin-1. Cut to one byte it would become 0x00, so it has to be refused
    // and not shortened.
    QTest::newRow("U+0100") << withChar("A", 0x100) << TextFault::NotLatin1;
    // With both faults in one text NotLatin1 wins in either order, so the check cannot stop at the
    // first control character it meets.
    QTest::newRow("control, then outside Latin-1")
        << QString::fromUtf8("\t\xE6\xB8\xA9") << TextFault::NotLatin1;
    QTest::newRow("outside Latin-1, then control")
        << QString::fromUtf8("\xE6\xB8\xA9\n") << TextFault::NotLatin1;
}

void TestTexts::textFault()
{
    QFETCH(QString, text);
    QFETCH(TextFault, fault);
    // The leading colons are needed: inside the class the plain name means the test method.
    QCOMPARE(::textFault(text), fault);
}

// ---------------------------------------------------------------- login

// user name and password typed or pasted -> the box that refuses them
// (empty: the login goes out, 8 registers each from 199, and succeeds)
void TestTexts::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("plain") << "admin" << "newpass" << "";
    // The sharp s is two bytes in UTF-8 but the single code 0xDF in Latin-1, so the password fills
    // two registers, 0x7061 and 0xDF00.
    QTest::newRow("Latin-1 password") << "admin" << QString::fromUtf8("pa\xC3\x9F") << "";
    QTest::newRow("blank and tilde") << "a b" << "~" << "";
    QTest::newRow("password with line feed") << "admin" << "newpass\n" << kControl;
    QTest::newRow("password with CR LF") << "admin" << "newpass\r\n" << kControl;
    QTest::newRow("user with tab") << "ad\tmin" << "newpass" << kControl;
    QTest::newRow("password with DEL") << "admin" << withChar("pw", 0x7F) << kControl;
    QTest::newRow("password with NUL") << "admin" << withChar("pw", 0x00, "x") << kControl;
    QTest::newRow("password outside Latin-1") << "admin" << QString::fromUtf8("\xE6\xB8\xA9") << kNotLatin1;
    // The faults sit in different fields, and the one in the password is named, so both fields are
    // checked for Latin-1 before a control character is reported.
    QTest::newRow("outside Latin-1 named before a control")
        << "ad\tmin" << QString::fromUtf8("\xE6\xB8\xA9") << kNotLatin1;
}

void TestTexts::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, refusal);

    bool filled = false;
    bool quit = false;
    QTimer driver;
    // The click on Connect does not return while the dialog is open, so the dialog is filled in
    // and left from this timer, which fires inside that wait.
    connect(&driver, &QTimer::timeout, this, [&] {
        logindialog *dialog = w->findChild<logindialog *>();
        if (!dialog || !dialog->isVisible())
            return;
        if (!filled) {
            // Set before the click, so that a tick arriving while the click is still at work does
            // not log in a second time.
            filled = true;
            control<QLineEdit>(dialog, "usernameLineEdit")->setText(user);
            control<QLineEdit>(dialog, "passwordLineEdit")->setText(password);
            control<QPushButton>(dialog, "loginPushButton")->click();
        } else if (!quit && boxes->count() > 0) {
            // Refused: the dialog stays for another try; leave it.
            quit = true;
            control<QPushButton>(dialog, "quitPushButton")->click();
        }
    });
    driver.start(5);
    // Ends the Connect command's wait if nothing else does.
    QTimer::singleShot(10000, w, [&] {
        if (logindialog *dialog = w->findChild<logindialog *>())
            dialog->close();
    });
    w->ui->connectButton->click();
    driver.stop();
    // Without this a refusal row could pass although the dialog never appeared.
    QVERIFY(filled);

    const QList<SimDevice::Request> sent = writes();
    if (!refusal.isEmpty()) {
        QVERIFY(quit);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, refusal);
        QVERIFY(sent.isEmpty());
        // Not even a read may have reached the device: the texts are refused before anything is
        // sent.
        QVERIFY(device->requests().isEmpty());
        QVERIFY(!w->loggedIn);
        return;
    }

    QVERIFY(!quit);
    QVERIFY(boxes->boxes().isEmpty());
    QVERIFY(w->loggedIn);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).address, kLoginStart);
    // Both fields travel in a single write of 16 registers. "admin" gives 0x6164, 0x6D69, 0x6E00
    // and five zeros, and the password follows from the ninth register on.
    QCOMPARE(sent.at(0).values, packed(user, 8) + packed(password, 8));
}

// ---------------------------------------------------------------- a text field

// The NB-IoT user name, one of the typed fields written by the window's
// text helper: text -> the status message (written: "OK!")
void TestTexts::textField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");

    const QString controlChar = "Write error: the text may not hold control characters.";
    QTest::newRow("plain") << "SN-0042" << "OK!";
    // The literal is split because a hex escape takes every hex digit behind it, and the 7 would
    // become part of the character code.
    QTest::newRow("Latin-1") << QString::fromUtf8("N\xC2\xB0" "7") << "OK!";
    QTest::newRow("pasted with line feed") << "SN-0042\n" << controlChar;
    QTest::newRow("tab inside") << "SN\t42" << controlChar;
    QTest::newRow("DEL") << withChar("SN", 0x7F) << controlChar;
    QTest::newRow("outside Latin-1")
        << QString::fromUtf8("SN\xE6\xBC\xA2") << "Write error: the text may only hold Latin-1 characters.";
}

void TestTexts::textField()
{
    QFETCH(QString, text);
    QFETCH(QString, status);

    connectWindow();
    // A filler that no row writes. A refusal has to leave it in place, and a successful write has
    // to replace all 8 registers: "SN-0042" fills four, the other four must become zero.
    device->setRegisters(kTypedFieldStart, Regs(8, 0x7777));
    w->ui->userLineEdit->setText(text);
    // The gateway pages stay hidden.
    w->on_userWrite_clicked();

    if (status != "OK!") {
        // Compared without waiting, because a refusal shows its message within the click.
        QCOMPARE(message(), status);
        // Leaves time for a request sent late, which the next check would then find.
        QTest::qWait(150);
        QVERIFY(device->requests().isEmpty());
        QCOMPARE(device->registerValues(kTypedFieldStart, 8), Regs(8, 0x7777));
        return;
    }
    // The "OK!" depends on the device's answer, so it is waited for; the registers are read after
    // that.
    QTRY_COMPARE(message(), status);
    QCOMPARE(device->registerValues(kTypedFieldStart, 8), packed(text, 8));
}

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
