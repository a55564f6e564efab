// COAP page: the block layouts, and the page's commands end to end against
// the simulated device.
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/gateway/coapblocks.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using Regs = QVector<quint16>;
// QTest's addColumn and QFETCH need Regs known to the metatype system before a data table can
// carry register vectors.
Q_DECLARE_METATYPE(Regs)

using namespace CoapBlocks;

namespace {
// Braced parts are literal registers, parenthesised ones are runs: {1} is one register holding 1,
// while Regs(30, 0) is thirty zeros. Mixing up the two forms changes the length of the expected
// block.
Regs concat(std::initializer_list<Regs> parts)
{
    Regs all;
    for (const Regs &p : parts)
        all << p;
    return all;
}

// Nine characters long, which the "PSK of 65" row counts on. refusals() searches the status text
// for this value, so PSK rows there must start with it or that check proves nothing.
const QString kSecretPsk = QStringLiteral("s3cr3tPSK");
} // namespace

// The encode and decode tests call the CoapBlocks functions directly; the others press the page's
// buttons and compare widgets, status text and device registers. The round trips take their
// expected registers from the same encoder, so a wrong layout shows in the encode tests, whose
// registers are written out by hand.
class TestCoap : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void encodeTextAndIndex_data();
    void encodeTextAndIndex();
    void encodeTwoTexts_data();
    void encodeTwoTexts();
    void decodeText_data();
    void decodeText();

    void coapRoundTrip_data();
    void coapRoundTrip();
    void dtlsRoundTrip();
    void dtlsApplyStopsAfterFailedFirstBlock();
    void refusals_data();
    void refusals();
    void failedReadsChangeNothing_data();
    void failedReadsChangeNothing();
    void statusAndCheck();
};

void TestCoap::initTestCase()
{
    // Must come before any window command runs, as it shortens the waits that go through Timing;
    // plain QTest::qWait calls in the tests stay in real milliseconds.
    Timing::setScale(0.01);
    // One device serves all the tests, so init() has to put its registers back before each row.
    startDevice();
}

void TestCoap::cleanupTestCase()
{
    stopDevice();
}

void TestCoap::init()
{
    // 4700 to 4823 spans the CoAP block (4700 to 4732), the URL Get and DTLS block (4735 to 4775)
    // and the user ID and PSK block (4776 to 4823). The next line covers the status register 5700
    // and the 41 check registers from 5701.
    device->setRegisters(4700, Regs(124, 0));
    device->setRegisters(5700, Regs(42, 0));
    openWindow();
}

void TestCoap::cleanup()
{
    closeWindow();
}

void TestCoap::encodeTextAndIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("textRegisters");
    QTest::addColumn<int>("index");
    QTest::addColumn<Regs>("values");

    // Two characters go into a register, first one in the high byte: "ab" is 0x6162, and "c" alone
    // is 0x6300. Thirty zeros fill the text up to 32 registers, and the index follows as the 33rd.
    QTest::newRow("abc, Put") << "abc" << 32 << 1 << concat({{0x6162, 0x6300}, Regs(30, 0), {1}});
    const QString full64 = QString(64, QChar('x'));
    // 64 characters take all 32 registers, so no zero ends the text and the index follows
    // directly.
    QTest::newRow("64 characters fill the field") << full64 << 32 << 0
                                                  << concat({Regs(32, 0x7878), {0}});
    // U+00E9 has to become the single byte 0xE9; as UTF-8 it would take two bytes and shift what
    // follows.
    QTest::newRow("Latin-1 byte") << QString::fromUtf8("a\u00e9") << 32 << 0
                                  << concat({{0x61E9}, Regs(31, 0), {0}});
    QTest::newRow("empty URL Get, Enabled") << "" << 40 << 1 << concat({Regs(40, 0), {1}});
}

void TestCoap::encodeTextAndIndex()
{
    QFETCH(QString, text);
    QFETCH(int, textRegisters);
    QFETCH(int, index);
    QFETCH(Regs, values);
    QCOMPARE(textAndIndex(text, textRegisters, quint16(index)), values);
}

void TestCoap::encodeTwoTexts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("psk");
    QTest::addColumn<Regs>("values");

    // The PSK starts at register 16 however short the user ID is: one register for "u1", fifteen
    // zeros, then "pqr" as 0x7071, 0x7200 and thirty zeros.
    QTest::newRow("u1, three-character PSK")
        << "u1" << "pqr" << concat({{0x7531}, Regs(15, 0), {0x7071, 0x7200}, Regs(30, 0)});
    QTest::newRow("both empty") << "" << "" << Regs(48, 0);
    // A full user ID leaves no zero before the PSK, so only the fixed field width separates the
    // two.
    QTest::newRow("full user ID") << QString(32, QChar('u')) << "k"
                                  << concat({Regs(16, 0x7575), {0x6B00}, Regs(31, 0)});
}

void TestCoap::encodeTwoTexts()
{
    QFETCH(QString, user);
    QFETCH(QString, psk);
    QFETCH(Regs, values);
    const Regs got = twoTexts(user, kUserRegisters, psk, kPskRegisters);
    QCOMPARE(got.size(), 48);
    QCOMPARE(got, values);
}

void TestCoap::decodeText_data()
{
    QTest::addColumn<Regs>("values");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    // The first zero byte ends the text even when it is a high byte, so neither the 0x41 beside it
    // nor the "BB" in the next register may appear.
    QTest::newRow("zero high byte ends it") << Regs{0x0041, 0x4242} << 0 << 2 << "";
    QTest::newRow("single character") << Regs{0x4100} << 0 << 1 << "A";
    QTest::newRow("Latin-1 characters") << Regs{0xE961} << 0 << 1 << QString::fromUtf8("\u00e9a");
    QTest::newRow("second field starts at its own register")
        << Regs{0x4142, 0x4344, 0x4500} << 2 << 1 << "E";
    // With no zero byte in the field, the register count ends the text; "CD" belongs to whatever
    // follows.
    QTest::newRow("stops at the field's end") << Regs{0x4142, 0x4344} << 0 << 1 << "AB";
}

void TestCoap::decodeText()
{
    QFETCH(Regs, values);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(textAt(values, first, count), text);
}

void TestCoap::coapRoundTrip_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("method");

    QTest::newRow("abc, Put") << "abc" << 1;
    QTest::newRow("64 characters, Post") << QString(64, QChar('u')) << 0;
    QTest::newRow("empty, Put") << "" << 1;
}

// Apply writes the 33 registers; another window's Reload shows them again.
void TestCoap::coapRoundTrip()
{
    QFETCH(QString, url);
    QFETCH(int, method);
    device->setRegisters(4700, Regs(33, 0x5A5A));

    w->ui->coapURL->setText(url);
    w->ui->coapMethod->setCurrentIndex(method);
    click("coapApply");
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(device->lastRequest().address, quint16(4700));
    // The block held 0x5A5A before Apply, so this also shows that the unused part of the text
    // field is written as zeros, for an empty URL all 32 registers.
    QCOMPARE(device->registerValues(4700, 33), textAndIndex(url, 32, quint16(method)));

    // Both widgets must differ from what was applied, or a Reload that does nothing would pass. 1
    // - method picks the other item and only works for the indexes 0 and 1.
    w->ui->coapURL->setText("old");
    w->ui->coapMethod->setCurrentIndex(1 - method);
    click("coapReload");
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(w->ui->coapURL->text(), url);
    QCOMPARE(w->ui->coapMethod->currentIndex(), method);
}

void TestCoap::dtlsRoundTrip()
{
    w->ui->dtlsURLGetLineEdit->setText("coap://host/get");
    w->ui->dtlsCombox->setCurrentIndex(1);
    w->ui->dtlsUSerIDLineEdit->setText("u1");
    w->ui->dtlsPSKLineEdit->setText(kSecretPsk);
    click("dtlsApply");
    QCOMPARE(message(), QString("OK!"));

    const auto log = device->requests();
    // Two adjoining writes are expected: 40 URL registers plus the DTLS index fill 4735 to 4775,
    // then 16 user ID registers plus 32 for the PSK start at 4776.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).address, quint16(4735));
    QCOMPARE(log.at(0).count, quint16(41));
    QCOMPARE(log.at(1).address, quint16(4776));
    QCOMPARE(log.at(1).count, quint16(48));
    QCOMPARE(device->registerValue(4775), quint16(1));

    w->ui->dtlsURLGetLineEdit->clear();
    w->ui->dtlsCombox->setCurrentIndex(0);
    w->ui->dtlsUSerIDLineEdit->clear();
    w->ui->dtlsPSKLineEdit->clear();
    click("dtlsReload");
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(w->ui->dtlsURLGetLineEdit->text(), QString("coap://host/get"));
    QCOMPARE(w->ui->dtlsCombox->currentText(), QString("Enabled"));
    QCOMPARE(w->ui->dtlsUSerIDLineEdit->text(), QString("u1"));
    QCOMPARE(w->ui->dtlsPSKLineEdit->text(), kSecretPsk);
    // Reload fills in the real PSK, so the field must still mask it.
    QCOMPARE(w->ui->dtlsPSKLineEdit->echoMode(), QLineEdit::Password);
}

void TestCoap::dtlsApplyStopsAfterFailedFirstBlock()
{
    // The rule covers just the first block; a second write would be accepted and show up in the
    // registers from 4776.
    device->answerException(4735, 4775, 4);
    w->ui->dtlsCombox->setCurrentIndex(0);
    w->ui->dtlsPSKLineEdit->setText(kSecretPsk);
    click("dtlsApply");

    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->registerValues(4776, 48), Regs(48, 0));
    QVERIFY2(message().startsWith("URL Get: Write response error: "), qPrintable(message()));
    QVERIFY(message().contains("0x4"));
    // The failure text has to last: a later success message would hide that nothing was stored.
    QTest::qWait(100);
    QVERIFY(message().startsWith("URL Get: Write response error: "));
}

// Text that does not fit its field, or a choice left without an item: nothing
// is sent, and no message quotes the text.
void TestCoap::refusals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");   // the edit or combo to spoil
    QTest::addColumn<QString>("text");    // its text; empty: combo without item
    QTest::addColumn<QString>("status");  // start of the status text, or a box's text

    QTest::newRow("URL of 65") << "coapApply" << "coapURL" << QString(65, QChar('u'))
                               << "Write error: the text is longer than 64 characters.";
    QTest::newRow("URL not Latin-1") << "coapApply" << "coapURL" << QString::fromUtf8("caf\u20ac")
                                     << "Write error: the text may only hold Latin-1 characters.";
    QTest::newRow("method without item") << "coapApply" << "coapMethod" << ""
                                         << "box:Please select the CoAP method.";
    QTest::newRow("URL Get of 81") << "dtlsApply" << "dtlsURLGetLineEdit" << QString(81, QChar('g'))
                                   << "URL Get: Write error: the text is longer than 80 characters.";
    QTest::newRow("DTLS without item") << "dtlsApply" << "dtlsCombox" << ""
                                       << "box:Please select whether DTLS is enabled.";
    QTest::newRow("user ID of 33") << "dtlsApply" << "dtlsUSerIDLineEdit" << QString(33, QChar('i'))
                                   << "User ID: Write error: the text is longer than 32 characters.";
    // 9 + 56 = 65 characters, one too many. The text begins with kSecretPsk so that a message
    // quoting it is caught.
    QTest::newRow("PSK of 65") << "dtlsApply" << "dtlsPSKLineEdit" << kSecretPsk + QString(56, 'k')
                               << "DTLS PSK: Write error: the text is longer than 64 characters.";
    // U+0141 lies above U+00FF. The ten characters fit the field, so the length cannot be what
    // refuses them.
    QTest::newRow("PSK not Latin-1") << "dtlsApply" << "dtlsPSKLineEdit"
                                     << kSecretPsk + QString::fromUtf8("\u0141")
                                     << "DTLS PSK: Write error: the text may only hold Latin-1 characters.";
}

void TestCoap::refusals()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, status);

    // Both combos get a valid item first, so that the field spoiled below is the one reason for a
    // refusal.
    w->ui->coapMethod->setCurrentIndex(0);
    w->ui->dtlsCombox->setCurrentIndex(0);
    // A field name that matches no QLineEdit is taken as a combo box, which index -1 leaves
    // without a selected item.
    if (auto *edit = w->findChild<QLineEdit *>(field))
        edit->setText(text);
    else
        w->findChild<QComboBox *>(field)->setCurrentIndex(-1);

    BoxCatcher boxes;
    click(qPrintable(button));
    // Gives a wrongly sent request time to reach the device before the count is taken.
    QTest::qWait(150);
    QCOMPARE(device->requests().size(), 0);
    if (status.startsWith("box:")) {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QString("Error"));
        // mid(4) drops the "box:" marker that tells box rows from status bar rows.
        QCOMPARE(boxes.last().text, status.mid(4));
    } else {
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(message(), status);
    }
    QVERIFY(!message().contains(kSecretPsk));
}

void TestCoap::failedReadsChangeNothing_data()
{
    QTest::addColumn<bool>("exception");
    QTest::newRow("exception") << true;
    QTest::newRow("short reply") << false;
}

void TestCoap::failedReadsChangeNothing()
{
    QFETCH(bool, exception);
    // The device holds values that differ from those typed below, so a field filled from a failed
    // reply would show.
    device->setRegisters(4700, textAndIndex("new", 32, 1));
    device->setRegisters(4735, textAndIndex("newget", 40, 1));
    device->setRegisters(4776, twoTexts("newuser", 16, "newpsk", 32));
    device->setRegisters(5701, Regs{7, 0x4142});
    if (exception)
        device->answerException(4700, 5800, 2);
    else
        device->answerShort(4700, 5800, 5);

    w->ui->coapURL->setText("url");
    w->ui->coapMethod->setCurrentIndex(0);
    w->ui->dtlsURLGetLineEdit->setText("get");
    w->ui->dtlsCombox->setCurrentIndex(0);
    w->ui->dtlsUSerIDLineEdit->setText("user");
    w->ui->dtlsPSKLineEdit->setText("psk");
    w->ui->URLGetLineEdit->setText("3");
    w->ui->payloadLineEdit->setText("payload");

    click("coapReload");
    QVERIFY(waitForMessage());
    QVERIFY2(message().startsWith("Read response error: "), qPrintable(message()));
    click("dtlsReload");
    // The "URL Get: " prefix also shows that the message still tells of the first block's failure.
    QVERIFY2(message().startsWith("URL Get: Read response error: "), qPrintable(message()));
    click("dtlsChekPushButton");
    QTest::qWait(200);
    // The previous message starts with "URL Get: ", so this prefix can only come from the check
    // command.
    QVERIFY2(message().startsWith("Read response error: "), qPrintable(message()));

    QCOMPARE(w->ui->coapURL->text(), QString("url"));
    QCOMPARE(w->ui->coapMethod->currentIndex(), 0);
    QCOMPARE(w->ui->dtlsURLGetLineEdit->text(), QString("get"));
    QCOMPARE(w->ui->dtlsCombox->currentIndex(), 0);
    QCOMPARE(w->ui->dtlsUSerIDLineEdit->text(), QString("user"));
    QCOMPARE(w->ui->dtlsPSKLineEdit->text(), QString("psk"));
    QCOMPARE(w->ui->URLGetLineEdit->text(), QString("3"));
    QCOMPARE(w->ui->payloadLineEdit->text(), QString("payload"));
}

void TestCoap::statusAndCheck()
{
    device->setRegister(5700, 0xFFFF);
    // Register 5701 is shown as a number and the text starts at 5702: 0x4F4B, 0x2100 is "OK!".
    // With 38 zeros that makes 41 registers.
    Regs check = concat({{0xFFFF, 0x4F4B, 0x2100}, Regs(38, 0)});
    device->setRegisters(5701, check);

    click("mqttApply_3");
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    // The status is shown as a signed 16-bit value, so 0xFFFF reads -1; the check below shows the
    // same bits unsigned, as 65535.
    QCOMPARE(w->ui->coapStatus->text(), QString("-1"));

    click("dtlsChekPushButton");
    QTest::qWait(20);
    QVERIFY(waitForMessage());
    QCOMPARE(message(), QString("OK!"));
    QCOMPARE(w->ui->URLGetLineEdit->text(), QString("65535"));
    QCOMPARE(w->ui->payloadLineEdit->text(), QString("OK!"));

    // A zero high byte in the first text register makes the payload empty, which must replace the
    // "OK!" shown before. The field itself is polled, as the status text would read the same as
    // after the previous check.
    device->setRegister(5702, 0x0041);
    click("dtlsChekPushButton");
    QTRY_COMPARE(w->ui->payloadLineEdit->text(), QString());
}

QTEST_MAIN(TestCoap)
#include "tst_coap.moc"
