// DLMS page: Reload, Apply, Check and the authentication choice end to end
// against the simulated device.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <memory>

using Regs = QVector<quint16>;
// Operates the page's controls in a real window and compares both ends: what the form shows and
// what the simulated device was asked or now holds. Settings take registers 6000 to 6005, the
// password 6006 to 6013 and the status 6014 to 6016. The device is started once and shared, while
// init zeroes those registers and makes a new window and box catcher for each row. A case prepares
// registers or form, clicks, waits for the status bar message and only then compares; refusals
// raise a box instead and are checked straight after the click.
Q_DECLARE_METATYPE(Regs)

namespace {

// Password registers packed here, independently of the program's codec.
Regs passwordRegs(const QByteArray &latin1)
{
    // Eight registers hold sixteen characters; whatever the text does not fill stays zero, and
    // characters past the sixteenth are dropped.
    Regs regs(8, 0);
    for (int i = 0; i < latin1.size() && i < 16; ++i) {
        // Going through quint8 matters where char is signed: 0xE9 would otherwise widen to 0xFFE9
        // and spoil the other half of the register.
        const quint16 byte = quint8(latin1.at(i));
        // The first character of each pair goes into the high byte: "abc" gives 0x6162, 0x6300 and
        // six zero registers.
        regs[i / 2] |= (i % 2 == 0) ? quint16(byte << 8) : byte;
    }
    return regs;
}

// Put into the device before each Apply, so that a write which should leave the password alone can
// be told from one that clears it.
const Regs kStoredPassword = passwordRegs("stored-secret");

} // namespace

class TestDlms : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startState();
    void reload_data();
    void reload();
    void reloadRefused_data();
    void reloadRefused();
    void authChoice();
    void apply_data();
    void apply();
    void applyRefused_data();
    void applyRefused();
    void applyReplyError();
    void check_data();
    void check();

private:
    // Sets the authentication first and the password last, because a change of authentication
    // empties the password box (see authChoice). An index of -1 leaves a combo with no item
    // chosen.
    void fillForm(const QString &server, const QString &client, int naming, int auth,
                  const QString &readout, const QString &password)
    {
        w->ui->dlmsAuth->setCurrentIndex(auth);
        w->ui->dlmsSrvAddr->setText(server);
        w->ui->dlmsCliAddr->setText(client);
        w->ui->dlmsLogName->setCurrentIndex(naming);
        w->ui->dlmsReadout->setText(readout);
        w->ui->dlmsPwd->setText(password);
    }
    // Collects the message boxes of one case; it exists from init to cleanup.
    std::unique_ptr<BoxCatcher> boxes;
};

// The device starts here, once, since init already writes registers to it.
void TestDlms::initTestCase()
{
    Timing::setScale(0.05);
    startDevice();
}

void TestDlms::cleanupTestCase()
{
    stopDevice();
}

void TestDlms::init()
{
    // 17 registers cover settings, password and status, 6000 to 6016. The device outlives the
    // case, so values from the row before would otherwise remain.
    device->setRegisters(6000, Regs(17, 0));
    openWindow();
    // A new catcher for each row makes its count start at zero.
    boxes = std::make_unique<BoxCatcher>();
}

void TestDlms::cleanup()
{
    // Undone in the reverse order of init: the catcher goes before the window.
    boxes.reset();
    closeWindow();
}

// With None chosen there is no password to type, so the box starts disabled; it masks its text
// from the start.
void TestDlms::startState()
{
    QVERIFY(!w->ui->dlmsPwd->isEnabled());
    QCOMPARE(w->ui->dlmsPwd->echoMode(), QLineEdit::Password);
    QCOMPARE(w->ui->dlmsAuth->currentText(), QString("None"));
}

// Registers 6000 to 6013 -> the six settings controls.
void TestDlms::reload_data()
{
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("naming");
    QTest::addColumn<int>("auth");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("passwordEnabled");

    // The choice moves from None to item 1 here, and such a change empties the password box. "abc"
    // must therefore be in the box after that change.
    QTest::newRow("logical, low, three-character password")
        << (Regs{1, 16, 1, 1, 0, 60} + passwordRegs("abc")) << "1" << "16" << 1 << 1 << "60" << "abc"
        << true;
    // None disables the box but does not hide that a password is stored: the text read is still
    // filled in.
    QTest::newRow("none keeps the stored password, disabled")
        << (Regs{5, 17, 0, 0, 0, 30} + passwordRegs("xyz")) << "5" << "17" << 0 << 0 << "30" << "xyz"
        << false;
    // The interval takes two registers, high word first: 1 and 0 make 1 * 65536 + 0 = 65536.
    QTest::newRow("high word of the interval") << (Regs{65535, 0, 0, 2, 1, 0} + passwordRegs(""))
                                               << "65535" << "0" << 0 << 2 << "65536" << "" << true;
    // A value without a combo item must show as no choice (-1), not as some other item. 0xFFFF
    // twice is the largest interval, 4294967295, which needs an unsigned 32-bit number.
    QTest::newRow("naming 5 leaves no item") << (Regs{1, 16, 5, 1, 0xFFFF, 0xFFFF} + passwordRegs("p"))
                                             << "1" << "16" << -1 << 1 << "4294967295" << "p" << true;
    // The literal is split after \xE9 because the letters b to f would be read as further hex
    // digits. Sixteen characters fill all eight registers, so no zero marks the end.
    QTest::newRow("sixteen characters, latin-1 codes")
        << (Regs{1, 16, 0, 2, 0, 60} + passwordRegs("\xE9" "bcdefghijklmno\xFF"))
        << "1" << "16" << 0 << 2 << "60" << QString::fromLatin1("\xE9" "bcdefghijklmno\xFF") << true;
}

// Loads the row into the device, clicks Reload and expects one request of function 3 (read holding
// registers) for 14 registers. The three status registers are left to Check.
void TestDlms::reload()
{
    QFETCH(Regs, regs);
    device->setRegisters(6000, regs);

    w->ui->dlmsReload->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(int(device->lastRequest().functionCode), 3);
    QCOMPARE(int(device->lastRequest().address), 6000);
    QCOMPARE(int(device->lastRequest().count), 14);

    // QTEST compares with the named column of the current row, so these columns need no QFETCH.
    QTEST(w->ui->dlmsSrvAddr->text(), "server");
    QTEST(w->ui->dlmsCliAddr->text(), "client");
    QTEST(w->ui->dlmsLogName->currentIndex(), "naming");
    QTEST(w->ui->dlmsAuth->currentIndex(), "auth");
    QTEST(w->ui->dlmsReadout->text(), "readout");
    QTEST(w->ui->dlmsPwd->text(), "password");
    QTEST(w->ui->dlmsPwd->isEnabled(), "passwordEnabled");
}

// A failed or short reply is reported and changes no control (a short one
// would read as address 0 and "None", which empties the password).
void TestDlms::reloadRefused_data()
{
    QTest::addColumn<bool>("exception");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    QTest::newRow("exception") << true << "Read response error: " << " (Mobus exception: 0x2)";
    // The message tells how many registers came and how many were asked for.
    QTest::newRow("six of fourteen registers") << false << "Read response error: " << "6 of 14 registers.";
}

void TestDlms::reloadRefused()
{
    QFETCH(bool, exception);
    QFETCH(QString, start);
    QFETCH(QString, end);

    // The device's values all differ from the form filled below, so a control that took even part
    // of the reply would be noticed.
    device->setRegisters(6000, Regs{9, 9, 0, 0, 0, 9} + passwordRegs("zz"));
    if (exception)
        device->answerException(6000, 6013, 2);
    else
        device->answerShort(6000, 6013, 6);
    // Authentication 2 keeps the password box enabled; a short reply taken as None would disable
    // and empty it.
    fillForm("7", "8", 1, 2, "99", "typed");

    w->ui->dlmsReload->click();
    QVERIFY(waitForMessage());
    QVERIFY2(message().startsWith(start) && message().endsWith(end), qPrintable(message()));
    QCOMPARE(w->ui->dlmsSrvAddr->text(), QString("7"));
    QCOMPARE(w->ui->dlmsCliAddr->text(), QString("8"));
    QCOMPARE(w->ui->dlmsLogName->currentIndex(), 1);
    QCOMPARE(w->ui->dlmsAuth->currentIndex(), 2);
    QCOMPARE(w->ui->dlmsReadout->text(), QString("99"));
    QCOMPARE(w->ui->dlmsPwd->text(), QString("typed"));
    QVERIFY(w->ui->dlmsPwd->isEnabled());
}

// Only None disables the box, but each change of the choice empties it, so a password typed for
// one level is not carried to another.
void TestDlms::authChoice()
{
    w->ui->dlmsAuth->setCurrentIndex(1);
    QVERIFY(w->ui->dlmsPwd->isEnabled());
    w->ui->dlmsPwd->setText("secret");
    // Moving from 1 to 2 keeps the box enabled, yet the text is gone.
    w->ui->dlmsAuth->setCurrentIndex(2);
    QVERIFY(w->ui->dlmsPwd->isEnabled());
    QVERIFY(w->ui->dlmsPwd->text().isEmpty());
    w->ui->dlmsPwd->setText("secret");
    w->ui->dlmsAuth->setCurrentIndex(0);
    QVERIFY(!w->ui->dlmsPwd->isEnabled());
    QVERIFY(w->ui->dlmsPwd->text().isEmpty());
}

// The form -> the one write at 6000.
void TestDlms::apply_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("naming");
    QTest::addColumn<int>("auth");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QString>("password");
    QTest::addColumn<Regs>("written");

    // Without authentication the write stops after six registers, so the password at 6006 onwards
    // is not touched.
    QTest::newRow("none: six registers, stored password untouched")
        << "1" << "16" << 0 << 0 << "60" << "" << Regs{1, 16, 0, 0, 0, 60};
    // Seventeen characters would be refused at the other levels; with None the password is not
    // sent, so its length does not matter. 65536 splits into 1 and 0.
    QTest::newRow("none ignores an overlong password")
        << "2" << "3" << 1 << 0 << "65536" << "seventeen-chars-x" << Regs{2, 3, 1, 0, 1, 0};
    // The password registers are written out as numbers here, so this row does not rest on
    // passwordRegs.
    QTest::newRow("low with three characters")
        << "1" << "16" << 1 << 1 << "60" << "abc" << (Regs{1, 16, 1, 1, 0, 60} + Regs{0x6162, 0x6300, 0, 0, 0, 0, 0, 0});
    // An empty password is still sent as eight zero registers, which replaces the stored one,
    // unlike with None.
    QTest::newRow("high with an empty password")
        << "65535" << "0" << 0 << 2 << "4294967295" << "" << (Regs{65535, 0, 0, 2, 0xFFFF, 0xFFFF} + Regs(8, 0));
    // Spaces around a number are accepted: " 10 " is written as 10.
    QTest::newRow("sixteen latin-1 characters")
        << " 10 " << "20" << 0 << 1 << "0" << QString::fromLatin1("\xE9" "bcdefghijklmno\xFF")
        << (Regs{10, 20, 0, 1, 0, 0} + passwordRegs("\xE9" "bcdefghijklmno\xFF"));
}

// Fills the form, clicks Apply and expects a single write, both as the request carried it and as
// the device then holds it.
void TestDlms::apply()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(int, naming);
    QFETCH(int, auth);
    QFETCH(QString, readout);
    QFETCH(QString, password);
    QFETCH(Regs, written);

    // Written after init has zeroed the block, so a password wrongly cleared by Apply differs from
    // it.
    device->setRegisters(6006, kStoredPassword);
    fillForm(server, client, naming, auth, readout, password);
    w->ui->dlmsApply->click();

    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), 6000);
    QCOMPARE(writes().at(0).values, written);
    QCOMPARE(device->registerValues(6000, quint16(written.size())), written);
    // Six registers means authentication None: the stored password has to be unchanged behind
    // them.
    if (written.size() == 6)
        QCOMPARE(device->registerValues(6006, 8), kStoredPassword);
}

// Text that the registers cannot hold is refused before anything is sent;
// the message names the field, never the password.
void TestDlms::applyRefused_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("naming");
    QTest::addColumn<int>("auth");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");

    const QString server = "Server Address should be a number between 0 and 65535!";
    const QString client = "Client Address should be a number between 0 and 65535!";
    const QString readout = "Readout Interval should be a number between 0 and 4294967295!";
    const QString latin1 = "The Password may only hold Latin-1 characters.";
    const QString length = "The Password should have at most 16 characters.";

    QTest::newRow("server not a number") << "abc" << "16" << 0 << 0 << "60" << "" << server;
    QTest::newRow("server empty") << "" << "16" << 0 << 0 << "60" << "" << server;
    QTest::newRow("server 65536") << "65536" << "16" << 0 << 0 << "60" << "" << server;
    QTest::newRow("client negative") << "1" << "-1" << 0 << 0 << "60" << "" << client;
    QTest::newRow("client 70000") << "1" << "70000" << 0 << 0 << "60" << "" << client;
    // One above the largest value two registers can hold.
    QTest::newRow("readout 2^32") << "1" << "16" << 0 << 0 << "4294967296" << "" << readout;
    QTest::newRow("readout fraction") << "1" << "16" << 0 << 0 << "1.5" << "" << readout;
    // Index -1 is what Reload leaves for a value without an item, so Apply has to cope with it.
    QTest::newRow("naming without an item") << "1" << "16" << -1 << 0 << "60" << ""
                                            << "Please select the Logical Naming.";
    QTest::newRow("authentication without an item") << "1" << "16" << 0 << -1 << "60" << "pw"
                                                    << "Please select the Authentication.";
    QTest::newRow("seventeen characters") << "1" << "16" << 0 << 1 << "60" << "seventeen-chars-x"
                                          << length;
    // The three UTF-8 bytes form one character with a code above 255, which has no single byte in
    // Latin-1.
    QTest::newRow("outside latin-1") << "1" << "16" << 0 << 2 << "60"
                                     << QString::fromUtf8("pw\xE4\xB8\xAD") << latin1;
    // A line feed is a Latin-1 character, so the check above would let it through; it has a
    // message of its own.
    QTest::newRow("pasted line feed") << "1" << "16" << 0 << 2 << "60" << "pw\n"
                                      << "The Password may not hold control characters.";
}

void TestDlms::applyRefused()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(int, naming);
    QFETCH(int, auth);
    QFETCH(QString, readout);
    QFETCH(QString, password);
    QFETCH(QString, text);

    fillForm(server, client, naming, auth, readout, password);
    w->ui->dlmsApply->click();

    // The box is already caught when click() returns, so no wait is needed before counting.
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, text);
    // Gives a request that was sent after all time to arrive, so that the empty log means
    // something.
    QTest::qWait(150);
    QVERIFY(device->requests().isEmpty());
    // Every string contains the empty string, so the search makes sense only when a password was
    // typed.
    if (!password.isEmpty()) {
        QVERIFY(!boxes->last().text.contains(password));
        QVERIFY(!message().contains(password));
    }
}

// With authentication 1 the write spans 6000 to 6013, the same range that is set to answer with an
// exception. The error text must carry the code, 0x4, but not the password.
void TestDlms::applyReplyError()
{
    device->answerException(6000, 6013, 4);
    fillForm("1", "16", 0, 1, "60", "abc");
    w->ui->dlmsApply->click();
    QVERIFY(waitForMessage());
    QVERIFY2(message().startsWith("Write response error: ") && message().endsWith(" (Mobus exception: 0x4)"),
             qPrintable(message()));
    QVERIFY(!message().contains("abc"));
}

// Registers 6014 to 6016 -> last seen and status.
void TestDlms::check_data()
{
    // The first two registers are seconds since 1970, high word first: 0x6553 and 0xF100 make
    // 1700000000, which is 2023-11-14 22:13:20 UTC. The third is the status.
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("status");

    // The tests run with TZ=UTC.
    QTest::newRow("seen, connected") << Regs{0x6553, 0xF100, 1} << "2023-11-14 22:13:20 Tue"
                                     << "connected";
    QTest::newRow("seen, disconnected") << Regs{0, 60, 0} << "1970-01-01 00:01:00 Thu"
                                        << "disconnected";
    // Only 0 means disconnected; 7 reads as connected just as 1 does.
    QTest::newRow("any other status is connected") << Regs{0, 1, 7} << "1970-01-01 00:00:01 Thu"
                                                   << "connected";
    // Zero seconds means never seen and shows as empty text, not as midnight on 1970-01-01.
    QTest::newRow("never seen") << Regs{0, 0, 0} << "" << "disconnected";
}

// Checks a full status reply first, then sends a short one to the same form and expects the fields
// to keep the row's values.
void TestDlms::check()
{
    QFETCH(Regs, regs);
    device->setRegisters(6014, regs);
    // Text left over from earlier must be replaced, even when the new value is empty.
    w->ui->dlmsLstSeen->setText("old");

    w->ui->dlmsChk->click();
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(int(device->lastRequest().address), 6014);
    QCOMPARE(int(device->lastRequest().count), 3);
    QTEST(w->ui->dlmsLstSeen->text(), "seen");
    QTEST(w->ui->dlmsSts->text(), "status");

    // A short status reply changes neither field.
    device->setRegisters(6014, Regs{0, 0, 0});
    // The device now holds zeros, so a short reply taken as it came would empty the time and show
    // disconnected.
    device->answerShort(6014, 6016, 2);
    // The "OK!" of the first click would otherwise still be there and could be taken for the
    // answer to the second.
    w->ui->statusBar->clearMessage();
    w->ui->dlmsChk->click();
    QVERIFY(waitForMessage());
    QVERIFY2(message().endsWith("2 of 3 registers."), qPrintable(message()));
    QTEST(w->ui->dlmsLstSeen->text(), "seen");
    QTEST(w->ui->dlmsSts->text(), "status");
}

QTEST_MAIN(TestDlms)
#include "tst_dlms.moc"
