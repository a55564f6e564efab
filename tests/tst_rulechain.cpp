// Rule chain page: the entry codec, the loop time, and Check, Add, Delete,
// Clear and the edit dialog end to end against the simulated device.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/rtu/rulechainedit.h"
#include "pages/rtu/rulecodec.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "tests/support/formtesthelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QModbusClient>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

using Regs = QVector<quint16>;
// Register lists travel through addColumn and QFETCH, which hand values over by their metatype, so
// the type is declared to Qt here.
Q_DECLARE_METATYPE(Regs)

namespace {

// Address of the first register of entry 0. The loop time tests use register 2400, which lies
// outside the table. With 40 entries of 9 registers the table ends at 2402 + 360 - 1 = 2761.
const int kFirst = 2402;

// Entries follow each other without a gap: entry 3 starts at 2402 + 27 = 2429 and entry 39 at 2402
// + 351 = 2753.
int entryAddress(int k) { return kFirst + 9 * k; }

// Registers of one rule entry, packed here independently of the program.
Regs rule(const QByteArray &latin1Tag, int inId, int inCh, int outId, int outCh, int type)
{
    // Four registers for the tag and five for the numbers. Starting from zero pads a short tag
    // with zero bytes, which is also what ends it when it is decoded.
    Regs regs(9, 0);
    // Two characters share a register, so four registers hold eight. Bytes beyond the eighth are
    // dropped rather than running on into the IN Dev_ID register.
    for (int i = 0; i < latin1Tag.size() && i < 8; ++i) {
        // The step through quint8 matters where char is signed: a byte such as 0xE9 would
        // otherwise widen to 0xFFE9 and spoil the other half of its register.
        const quint16 byte = quint8(latin1Tag.at(i));
        // The even character goes to the high byte, the odd one to the low byte. For "abc",
        // registers 0 and 1 become 0x6162 and 0x6300.
        regs[i / 2] |= (i % 2 == 0) ? quint16(byte << 8) : byte;
    }
    regs[4] = quint16(inId);
    regs[5] = quint16(inCh);
    regs[6] = quint16(outId);
    regs[7] = quint16(outCh);
    // The type is the last register of an entry, although the table model shows it in column 3,
    // before the OUT Dev_ID in column 4. Keep the two orders apart when adding a case.
    regs[8] = quint16(type);
    return regs;
}

// Controls of an edit dialog, by object name.
QLineEdit *tagEdit(QWidget *dialog)
{
    // findChild gives null when no control has this name. Several callers use the result directly,
    // so renaming a control in the dialog crashes the test instead of failing a check.
    return dialog->findChild<QLineEdit *>("ruleChainRuleNameEdit");
}

QComboBox *combo(QWidget *dialog, const char *name)
{
    return dialog->findChild<QComboBox *>(QString::fromLatin1(name));
}

QPushButton *editButton(QWidget *dialog)
{
    return dialog->findChild<QPushButton *>("ruleChainEditPushButton");
}

// These texts are compared whole with what the operator sees, so a change of wording in the
// program has to be made here too.
const QString kDone = "Read rule chain table configuration done, thanks for patience.";
const QString kFailed = "Read rule chain table configuration failed, please check again.";
const QString kChanged = "The rule entry has changed, please check it and try again.";
const QString kCheckFirst = "Please check the rule chain table first.";
const QString kTooLong = "Please set Rule-Name with maximum 8 words.";
const QString kNotLatin1 = "Please set Rule-Name with Latin-1 characters only.";
const QString kControl = "Please set Rule-Name without control characters.";

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of its _data slot. init and
// cleanup run around every row, so each row gets its own device, window, connection and box
// catcher, and nothing a row writes to the device reaches the next one. Tests mostly prepare
// registers, run a Check, clear the log and the boxes, act on a control, and then look at the
// writes, the device registers and the table rows.
class TestRuleChain : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void encodeRule_data();
    void encodeRule();
    void decodeRule_data();
    void decodeRule();
    void tagProblem_data();
    void tagProblem();

    void loopTime_data();
    void loopTime();

    void check_data();
    void check();
    void checkIgnoresForeignFailures_data();
    void checkIgnoresForeignFailures();

    void addTagChecks_data();
    void addTagChecks();
    void addEntry_data();
    void addEntry();

    void deleteEntry_data();
    void deleteEntry();

    void editForm_data();
    void editForm();
    void editDialog();
    void editChangedUnderMenu();
    void editShownRowWithoutTag();
    void editKeepsValuesWithoutItem();
    void editDialogChecks_data();
    void editDialogChecks();
    void editChangedUnderDialog_data();
    void editChangedUnderDialog();

private:
    void fillDevice(int count, const QByteArray &prefix = "R");
    void runCheck();
    QPoint rowPos(int row) const;
    // A row that is not shown still exists in the model and in ruleChainRows. It is hidden in the
    // view, so row numbers stay equal to entry numbers.
    bool rowShown(int row) const { return !w->ui->RuleVIew->isRowHidden(row); }
    void openMenuOn(int row);
    // Returns null when no new dialog came up, so callers test the result before using it.
    ruleChainEdit *openEdit(int row);

    std::unique_ptr<BoxCatcher> boxes;
};

void TestRuleChain::initTestCase()
{
    // Set once for the whole run; init and cleanup leave it as it is.
    Timing::setScale(0.1);
}

void TestRuleChain::init()
{
    // The device has to run before the window connects to it. The rule chain page is made current
    // and the window exposed before the tests ask the table for row positions and click on them.
    startDevice();
    newWindow();
    w->show();
    w->ui->tabWidget->setCurrentIndex(MainWindow::kRuleChainPage);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    connectWindow(1000);
    // Created after connecting and anew for every data row, so a test counts its boxes from zero.
    boxes = std::make_unique<BoxCatcher>();
}

void TestRuleChain::cleanup()
{
    // The window goes first, while the catcher and the device are still there for anything it does
    // on closing. The device stops last, when no window uses it any more.
    closeWindow();
    boxes.reset();
    stopDevice();
}

// Entries 0 to count - 1 hold rules prefix0, prefix1, ...
void TestRuleChain::fillDevice(int count, const QByteArray &prefix)
{
    // The numbers differ between entries and between the IN and OUT side, so a swapped register or
    // row shows up. Entry 5 gets tag R5, IN Dev_ID 6, IN_CH 5, OUT Dev_ID 195, OUT_CH 2 and type
    // 1. For up to 40 entries the values stay within what the edit dialog's combos offer.
    for (int k = 0; k < count; ++k)
        device->setRegisters(quint16(entryAddress(k)),
                             rule(prefix + QByteArray::number(k), 1 + k, k % 8, 200 - k, 7 - k % 8, k % 4));
}

// Check runs to its end (its box is closed by the catcher) before click returns.
void TestRuleChain::runCheck()
{
    // The count is compared with its earlier value, so a test can run several Checks without
    // clearing the boxes. A failing QCOMPARE returns from this helper alone; the calling test
    // carries on, marked as failed.
    const int before = boxes->count();
    w->ui->ruleChkPushButton->click();
    QCOMPARE(boxes->count(), before + 1);
    // The button being enabled again is the sign that the Check has finished and another one can
    // be started.
    QVERIFY(w->ui->ruleChkPushButton->isEnabled());
}

QPoint TestRuleChain::rowPos(int row) const
{
    // The point is in viewport coordinates, which both the simulated click and the menu slot take.
    // A hidden row has no usable rectangle, so openMenuOn checks rowShown first.
    return w->ui->RuleVIew->visualRect(w->ruleChainModel->index(row, 0)).center();
}

void TestRuleChain::openMenuOn(int row)
{
    QVERIFY(rowShown(row));
    const QPoint pos = rowPos(row);
    // The click and the direct call of the menu slot get the same point, so they act on the same
    // row.
    QTest::mouseClick(w->ui->RuleVIew->viewport(), Qt::RightButton, {}, pos);
    w->ruleChainMenuPaint(pos);
    QVERIFY(w->ruleChainMenu->isVisible());
    // Hiding the menu leaves its actions in place. Tests can therefore change the table after the
    // menu was opened and trigger Edit or Delete afterwards, as if the operator had been slow to
    // choose.
    w->ruleChainMenu->hide();
}

ruleChainEdit *TestRuleChain::openEdit(int row)
{
    openMenuOn(row);
    // An earlier dialog may still be open, so a non-null pointer alone proves nothing. A changed
    // pointer tells that this Edit opened a dialog.
    ruleChainEdit *before = w->ruleChainEditDialog;
    // Edit is action 0 of the menu and Delete is action 1; the tests reach them by these
    // positions.
    QAction *edit = w->ruleChainMenu->actions().at(0);
    if (edit->text() != "Edit")
        return nullptr;
    edit->trigger();
    if (w->ruleChainEditDialog == before)
        return nullptr;
    return w->ruleChainEditDialog;
}

// ---------------------------------------------------------------- codec

void TestRuleChain::encodeRule_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("inId");
    QTest::addColumn<int>("inCh");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("outId");
    QTest::addColumn<int>("outCh");
    QTest::addColumn<Regs>("registers");

    // The type stands fourth in the test row but ends up in the ninth register: 3 comes last,
    // after the OUT values 4 and 5.
    QTest::newRow("abc, type last") << "abc" << 1 << 2 << 3 << 4 << 5
                                    << Regs{0x6162, 0x6300, 0, 0, 1, 2, 4, 5, 3};
    // Eight characters leave no room for a zero byte, so the decoder has to stop at the end of the
    // four registers by itself. 250 and 7 are the highest ID and channel the combos offer.
    QTest::newRow("eight characters fill the tag")
        << "ABCDEFGH" << 250 << 7 << 0 << 250 << 7
        << Regs{0x4142, 0x4344, 0x4546, 0x4748, 250, 7, 250, 7, 0};
    // The accented letter takes two bytes in the UTF-8 source text but one byte, 0xE9, in the
    // register, so it shares register 0 with the A.
    QTest::newRow("latin-1 pair") << QString::fromUtf8("A\xC3\xA9") << 9 << 0 << 1 << 10 << 0
                                  << Regs{0x41E9, 0, 0, 0, 9, 0, 10, 0, 1};
    // The row holds the type as a signed number. A register of 0xFFFF is read as -1, and encoding
    // -1 must give 0xFFFF again, so that an unknown type survives an edit.
    QTest::newRow("type read as 65535 goes back as it came") << "T" << 1 << 0 << -1 << 1 << 0
                                                             << Regs{0x5400, 0, 0, 0, 1, 0, 1, 0, 0xFFFF};
}

void TestRuleChain::encodeRule()
{
    QFETCH(QString, tag);
    QFETCH(int, inId);
    QFETCH(int, inCh);
    QFETCH(int, type);
    QFETCH(int, outId);
    QFETCH(int, outCh);
    QFETCH(Regs, registers);

    RuleChainRow row;
    row.tag = tag;
    row.inDevId = quint16(inId);
    row.inChannel = quint16(inCh);
    row.type = qint16(type);
    row.outDevId = quint16(outId);
    row.outChannel = quint16(outCh);
    const Regs encoded = RuleCodec::encodeRule(row);
    QCOMPARE(encoded, registers);

    // The way back: decoding the encoded registers must give an equal rule. The preset index 17
    // shows that decodeRule leaves the index to its caller, and sameRule holds although row was
    // never given that index.
    RuleChainRow back;
    back.index = 17;
    RuleCodec::decodeRule(encoded, 0, &back);
    QVERIFY(RuleCodec::sameRule(back, row));
    QCOMPARE(int(back.index), 17);
}

void TestRuleChain::decodeRule_data()
{
    QTest::addColumn<Regs>("values");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Regs>("numbers");   // IN Dev_ID, IN_CH, OUT Dev_ID, OUT_CH, type

    // The low byte of 0x6300 is zero and ends the tag after "abc". The 0x6465 behind it would read
    // "de" and must not appear.
    QTest::newRow("zero low byte ends the tag")
        << Regs{0x6162, 0x6300, 0x6465, 0, 1, 2, 3, 4, 2} << 0 << "abc" << Regs{1, 2, 3, 4, 2};
    // A leading zero byte makes the tag empty whatever follows it, here A, B and C. The five
    // numbers are still decoded.
    QTest::newRow("first byte 0 reads as free") << Regs{0x0041, 0x4243, 0, 0, 5, 1, 6, 2, 1} << 0
                                                << "" << Regs{5, 1, 6, 2, 1};
    // The first nine registers are filler. A decoder that ignored the offset would return a tag of
    // 0x77 bytes and 0x7777 for the numbers.
    QTest::newRow("eight characters without a terminator, at an offset")
        << (Regs(9, 0x7777) + Regs{0x4142, 0x4344, 0x4546, 0x4748, 250, 7, 1, 0, 3}) << 9
        << "ABCDEFGH" << Regs{250, 7, 1, 0, 3};
    // The byte 0xE9 has to be taken as unsigned Latin-1. The literal is split because A is a hex
    // digit and would otherwise be read as part of the escape before it.
    QTest::newRow("high byte latin-1") << Regs{0xE941, 0, 0, 0, 0, 0, 0, 0, 0} << 0
                                       << QString::fromUtf8("\xC3\xA9" "A") << Regs{0, 0, 0, 0, 0};
    // Six values cover the tag and the IN side. OUT Dev_ID, OUT_CH and type lie past the end and
    // become 0, without a read outside the list.
    QTest::newRow("values end early count as 0") << Regs{0x4100, 0, 0, 0, 9, 3} << 0 << "A"
                                                 << Regs{9, 3, 0, 0, 0};
}

void TestRuleChain::decodeRule()
{
    QFETCH(Regs, values);
    QFETCH(int, offset);
    QFETCH(QString, tag);
    QFETCH(Regs, numbers);

    RuleChainRow row;
    // Old contents in the row show what decoding replaces: the tag and the type must be
    // overwritten, even by an empty tag or a 0, while the index 21 stays.
    row.tag = "old";
    row.type = 3;
    row.index = 21;
    RuleCodec::decodeRule(values, offset, &row);
    QCOMPARE(row.tag, tag);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((Regs{row.inDevId, row.inChannel, row.outDevId, row.outChannel, quint16(row.type)}),
             numbers);
    QCOMPARE(int(row.index), 21);
}

void TestRuleChain::tagProblem_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("message");

    // An empty message means that the tag can be stored. Eight characters is the longest tag that
    // passes, nine the shortest that is too long.
    QTest::newRow("eight characters") << "ABCDEFGH" << "";
    QTest::newRow("latin-1") << QString::fromUtf8("\xC3\xA9t\xC3\xA9") << "";
    QTest::newRow("nine characters") << "ABCDEFGHI" << kTooLong;
    // The text for an empty tag is handed in by the caller and comes back unchanged. This is how
    // Add and the edit dialog can answer an empty name differently.
    QTest::newRow("empty") << "" << "EMPTY";
    QTest::newRow("outside latin-1 first") << QString::fromUtf8("\xE4\xB8\xAD" "A") << kNotLatin1;
    // The offending character comes third, so the whole tag has to be searched and not just its
    // start.
    QTest::newRow("outside latin-1 later") << QString::fromUtf8("AB\xE2\x82\xAC") << kNotLatin1;
    QTest::newRow("tab") << "\t" << kControl;
    QTest::newRow("trailing line feed") << "RULE\n" << kControl;
    // Built from pieces because a C string literal would end at the NUL and the test would see
    // just "A".
    QTest::newRow("NUL") << QString("A") + QChar(0) + "B" << kControl;
    QTest::newRow("DEL") << QString(QChar(0x7F)) << kControl;
    // This tag breaks two rules. The Latin-1 message wins even though the tab comes first in the
    // text, so the character set is checked on the whole tag before control characters.
    QTest::newRow("outside latin-1 before control") << QString::fromUtf8("\t\xE4\xB8\xAD") << kNotLatin1;
}

void TestRuleChain::tagProblem()
{
    QFETCH(QString, tag);
    QFETCH(QString, message);
    QCOMPARE(RuleCodec::tagProblem(tag, "EMPTY"), message);
}

// ---------------------------------------------------------------- loop time

void TestRuleChain::loopTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("written");   // -1: refused, nothing sent

    QTest::newRow("30") << "30" << 30;
    QTest::newRow("65535") << "65535" << 65535;
    // The field takes signed text: -1 is stored as 65535, the same register value that typing
    // 65535 gives.
    QTest::newRow("-1") << "-1" << 65535;
    QTest::newRow("70000 is refused") << "70000" << -1;
    QTest::newRow("no number is refused") << "abc" << -1;
}

void TestRuleChain::loopTime()
{
    QFETCH(QString, typed);
    QFETCH(int, written);

    // The register reads 0xFFFF and the field shows -1, so the loop time is displayed as a signed
    // number. It also gives a known value to compare with after a refused write.
    device->setRegister(2400, 0xFFFF);
    w->ui->ruleIntervalChkPushButton->click();
    QTRY_COMPARE(w->ui->ruleIntervalLineEdit->text(), QString("-1"));
    QCOMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    QCOMPARE(int(device->lastRequest().address), 2400);
    QCOMPARE(int(device->lastRequest().count), 1);
    // Drops the read just made, so the log holds what Set causes from here on.
    device->clearLog();

    w->ui->ruleIntervalLineEdit->setText(typed);
    w->ui->ruleIntervalSetPushButton->click();
    if (written < 0) {
        // There is no event to wait for when nothing should be sent, so the test gives a stray
        // write 200 ms to arrive before it looks at the log.
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        QVERIFY(w->statusBar()->currentMessage().startsWith("Write error: "));
        QCOMPARE(device->registerValue(2400), quint16(0xFFFF));
        return;
    }
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), 2400);
    QCOMPARE(writes().at(0).values, Regs{quint16(written)});
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
}

// ---------------------------------------------------------------- Check

enum Failure { NoFailure, Silent, Short, Exception };

// While Check waits, the operator's request on another page fails, or an
// I/O value is refused: the Check still says it is done, and the other
// failure keeps its own text.
void TestRuleChain::checkIgnoresForeignFailures_data()
{
    QTest::addColumn<QString>("foreign");
    QTest::addColumn<QString>("text");

    QTest::newRow("failing read") << "rssi"
                                  << "Read response error: Modbus Exception Response. (Mobus exception: 0x2)";
    QTest::newRow("range refusal") << "voltage" << "Set Voltage Error: voltage output must less than 10000mv";
}

void TestRuleChain::checkIgnoresForeignFailures()
{
    QFETCH(QString, foreign);
    QFETCH(QString, text);

    fillDevice(40, "A");
    // Pressing the RSSI button reads register 160, which now answers with exception 2. The rule
    // table's registers are not touched, so the Check itself can succeed.
    device->answerException(160, 160, 0x02);
    // 20000 is above the limit of 10000 named in the refusal, so the output button reports an
    // error.
    w->ui->voltageOutputLineEdit->setText("20000");
    QStringList shown;
    // Messages are collected as they appear, because a later one may replace the foreign failure
    // in the status bar before the Check returns.
    connect(w->ui->statusBar, &QStatusBar::messageChanged, this,
            [&shown](const QString &m) { shown << m; });
    QTimer during;
    during.setSingleShot(true);
    connect(&during, &QTimer::timeout, this, [&] {
        if (foreign == "rssi")
            w->ui->RSSIRead->click();
        else
            w->ui->voltageOutputPushButton->click();
    });
    // A zero timer fires as soon as events are processed. The click in runCheck returns after the
    // Check has ended, so the events handled while it waits are where the foreign request slips
    // in.
    during.start(0);
    runCheck();
    during.stop();
    // The lambda writes to the local list shown by reference, while its context object outlives
    // this function. Without the disconnect, a message during cleanup would write to a list that
    // is gone.
    disconnect(w->ui->statusBar, &QStatusBar::messageChanged, this, nullptr);

    QCOMPARE(boxes->last().title, QString("Read Value"));
    QCOMPARE(boxes->last().text, kDone);
    QVERIFY2(shown.contains(text), qPrintable(shown.join(" | ")));
    // Entry 39 is the last one of the last block, so its new tag shows that the Check read on to
    // the end of the table.
    QCOMPARE(w->ruleChainRows.at(39).tag, QString("A39"));
}

void TestRuleChain::check_data()
{
    QTest::addColumn<int>("failure");   // of the second block, on the second Check

    QTest::newRow("every block answers") << int(NoFailure);
    QTest::newRow("second block silent") << int(Silent);
    QTest::newRow("second block short") << int(Short);
    QTest::newRow("second block exception") << int(Exception);
}

void TestRuleChain::check()
{
    QFETCH(int, failure);

    fillDevice(40, "A");
    // The first tag byte is 0, so the entry counts as free and its row is hidden, although A
    // follows and the numbers are not zero.
    device->setRegisters(entryAddress(5), Regs{0x0041, 0, 0, 0, 3, 3, 3, 3, 3});   // free
    // Values beyond the combos: channel 9, OUT Dev_ID 65535 and type 4. The table shows no text
    // for the unknown type but gives the ID as an unsigned 65535.
    device->setRegisters(entryAddress(12), rule("T4", 0, 9, 0xFFFF, 0, 4));
    runCheck();

    // Four reads of 90 registers.
    const auto reads = device->requests();
    // 40 entries of 9 registers are 360, read as four blocks of ten entries. The blocks start at
    // 2402, 2492, 2582 and 2672, so no entry is split between two reads.
    QCOMPARE(reads.size(), 4);
    for (int p = 0; p < 4; ++p) {
        QCOMPARE(int(reads.at(p).functionCode), 3);
        QCOMPARE(int(reads.at(p).address), kFirst + 90 * p);
        QCOMPARE(int(reads.at(p).count), 90);
    }
    QCOMPARE(boxes->last().title, QString("Read Value"));
    QCOMPARE(boxes->last().text, kDone);
    // The box tells the success; the status bar says nothing.
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    QVERIFY(!rowShown(5));
    QCOMPARE(w->ruleChainModel->index(12, 3).data(), QVariant());
    QCOMPARE(w->ruleChainModel->index(12, 4).data().toInt(), 65535);
    for (int r = 0; r < 40; ++r) {
        // Entries 5 and 12 were given other contents than fillDevice and are checked above.
        if (r == 5 || r == 12)
            continue;
        QVERIFY2(rowShown(r), qPrintable(QString::number(r)));
        // The window keeps its own rows beside those of the model. Both are compared here, since a
        // Check that updated one of them alone would leave the display and the menu actions
        // disagreeing.
        QCOMPARE(w->ruleChainRows.at(r).tag, "A" + QString::number(r));
        QCOMPARE(w->ruleChainModel->rows.at(r).tag, "A" + QString::number(r));
        QCOMPARE(int(w->ruleChainRows.at(r).inDevId), 1 + r);
        QCOMPARE(int(w->ruleChainRows.at(r).outDevId), 200 - r);
        QCOMPARE(int(w->ruleChainRows.at(r).outChannel), 7 - r % 8);
        QCOMPARE(int(w->ruleChainRows.at(r).type), r % 4);
        QCOMPARE(int(w->ruleChainRows.at(r).index), r);
    }

    // Second Check: every entry changed on the device; the second block may fail.
    fillDevice(40, "B");
    // 2492 to 2581 is the second block, entries 10 to 19: 2402 + 9 * 10 = 2492 and 2402 + 9 * 20 -
    // 1 = 2581.
    if (failure == Silent)
        device->staySilent(2492, 2581);
    if (failure == Short)
        device->answerShort(2492, 2581, 45);
    if (failure == Exception)
        device->answerException(2492, 2581, 2);
    boxes->clear();
    runCheck();

    const bool failed = failure != NoFailure;
    QCOMPARE(boxes->last().title, QString(failed ? "Error" : "Read Value"));
    QCOMPARE(boxes->last().text, failed ? kFailed : kDone);
    const QString status = w->statusBar()->currentMessage();
    // The box gives the general failure, while the status bar names the rules that were not read
    // and the reason. The text after the prefix depends on the kind of failure, so it is left
    // open.
    if (failed)
        QVERIFY2(status.startsWith("Rules 10-19: Read response error: "), qPrintable(status));
    else
        QCOMPARE(status, QString());

    for (int r = 0; r < 40; ++r) {
        // Just the failed block keeps its former rows. Rows 20 to 39 carry the new tags, so a
        // failure does not stop the reads behind it, and after a short answer no row of that block
        // is replaced, not even the first ones.
        const bool kept = failed && r >= 10 && r < 20;
        const QString tag = (kept && r == 12) ? QString("T4") : (kept ? "A" : "B") + QString::number(r);
        QCOMPARE(w->ruleChainRows.at(r).tag, tag);
        QCOMPARE(w->ruleChainModel->rows.at(r).tag, tag);
        // This includes row 5, hidden after the first Check: it now holds B5 and has to be shown
        // again.
        QVERIFY(rowShown(r));
    }
}

// ---------------------------------------------------------------- Add

void TestRuleChain::addTagChecks_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("message");   // empty: written

    QTest::newRow("eight characters") << "ABCDEFGH" << "";
    // Blanks are neither trimmed nor refused; they go to the device as part of the tag.
    QTest::newRow("blank kept as typed") << " a " << "";
    QTest::newRow("nine characters") << "ABCDEFGHI" << kTooLong;
    QTest::newRow("empty") << "" << "Please set Rule Name.";
    QTest::newRow("outside latin-1 first") << QString::fromUtf8("\xE4\xB8\xAD") << kNotLatin1;
    QTest::newRow("latin-1") << QString::fromUtf8("\xC3\xA9") << "";
    QTest::newRow("pasted tab") << "\t" << kControl;
    QTest::newRow("pasted line feed") << "RULE\n" << kControl;
}

void TestRuleChain::addTagChecks()
{
    QFETCH(QString, tag);
    QFETCH(QString, message);

    // Add refuses to work on a table that has not been read, so a Check comes first even though no
    // rule was put on the device.
    runCheck();
    device->clearLog();
    boxes->clear();

    w->ui->ruleNameLineEdit->setText(tag);
    // The ID lists start at 1, so index 249 is ID 250 and, below, index 0 is ID 1. The channel and
    // type lists start at 0. Together this gives the registers 250, 7, 1, 2, 3 expected further
    // down.
    w->ui->ruleInDeviceIDComboBox->setCurrentIndex(249);
    w->ui->ruleInChComboBox->setCurrentIndex(7);
    w->ui->ruleTypeComboBox->setCurrentIndex(3);
    w->ui->ruleOutIDComboBox->setCurrentIndex(0);
    w->ui->ruleOutChnComboBox->setCurrentIndex(2);
    w->ui->ruleChainAddPushButton->click();

    if (!message.isEmpty()) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, message);
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        // A refused tag must leave the table as it was too, not just the device.
        QVERIFY(w->ruleChainRows.at(0).tag.isEmpty());
        QVERIFY(!rowShown(0));
        return;
    }
    QVERIFY(boxes->boxes().isEmpty());
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), kFirst);
    QCOMPARE(writes().at(0).values, rule(tag.toLatin1(), 250, 7, 1, 2, 3));
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    QCOMPARE(w->ruleChainRows.at(0).tag, tag);
    QCOMPARE(w->ruleChainModel->rows.at(0).tag, tag);
    // The name stays in its field after a successful Add.
    QCOMPARE(w->ui->ruleNameLineEdit->text(), tag);
    QVERIFY(rowShown(0));
}

enum AddCase { BeforeCheck, AfterCheck, AfterClear, BlockUnread, LastFree, Full };

void TestRuleChain::addEntry_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("entry");      // -1: nothing written
    QTest::addColumn<QString>("title");  // box expected, empty for none
    QTest::addColumn<QString>("text");

    QTest::newRow("before any Check") << int(BeforeCheck) << -1 << "Information" << kCheckFirst;
    QTest::newRow("first free entry after a Check") << int(AfterCheck) << 3 << "" << "";
    QTest::newRow("after Clear") << int(AfterClear) << -1 << "Information" << kCheckFirst;
    // The free entry lies in a block that was not read in full, so its state is unknown and Add
    // must ask for a Check.
    QTest::newRow("block of the free entry came back short") << int(BlockUnread) << -1
                                                             << "Information" << kCheckFirst;
    QTest::newRow("39 in use: the last entry") << int(LastFree) << 39 << "" << "";
    QTest::newRow("40 in use") << int(Full) << -1 << "Error"
                               << "The rule chain table is full, please delete a rule first.";
}

void TestRuleChain::addEntry()
{
    QFETCH(int, which);
    QFETCH(int, entry);
    QFETCH(QString, title);
    QFETCH(QString, text);

    switch (which) {
    case BeforeCheck:
        // The device holds rules the window has not read. Adding at entry 0 now would overwrite
        // R0.
        fillDevice(3);
        break;
    case AfterCheck:
        fillDevice(3);
        // Entry 4 is in use behind the gap at entry 3. Add has to fill the first gap, not go on
        // after the last rule.
        device->setRegisters(entryAddress(4), rule("R4", 1, 1, 1, 1, 1));
        runCheck();
        break;
    case AfterClear:
        fillDevice(3);
        runCheck();
        w->ui->ruleClrPushButton->click();
        break;
    case BlockUnread:
        fillDevice(3);
        // 2402 to 2491 is the first block, entries 0 to 9. The blocks behind it were read and hold
        // free entries, yet Add must not skip ahead to entry 10 while earlier entries are unknown.
        device->answerShort(2402, 2491, 80);
        runCheck();
        device->clearRules();
        break;
    case LastFree:
        fillDevice(39);
        runCheck();
        break;
    case Full:
        fillDevice(40);
        runCheck();
        break;
    }
    // A copy of all 360 registers, taken after the case is set up, shows later that nothing but
    // the chosen entry changed.
    const Regs before = device->registerValues(kFirst, 9 * 40);
    device->clearLog();
    boxes->clear();

    w->ui->ruleNameLineEdit->setText("NEW");
    // Index 4 is ID 5 and, below, index 9 is ID 10; channels and type equal their index. The entry
    // expected is therefore 5, 1, 10, 6, 2.
    w->ui->ruleInDeviceIDComboBox->setCurrentIndex(4);
    w->ui->ruleInChComboBox->setCurrentIndex(1);
    w->ui->ruleTypeComboBox->setCurrentIndex(2);
    w->ui->ruleOutIDComboBox->setCurrentIndex(9);
    w->ui->ruleOutChnComboBox->setCurrentIndex(6);
    w->ui->ruleChainAddPushButton->click();

    if (title.isEmpty()) {
        QVERIFY(boxes->boxes().isEmpty());
    } else {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, title);
        QCOMPARE(boxes->last().text, text);
    }

    if (entry < 0) {
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        QCOMPARE(device->registerValues(kFirst, 9 * 40), before);
        for (int r = 0; r < 40; ++r)
            QVERIFY(w->ruleChainRows.at(r).tag != "NEW");
        return;
    }
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), entryAddress(entry));
    QCOMPARE(device->registerValues(quint16(entryAddress(entry)), 9), rule("NEW", 5, 1, 10, 6, 2));
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    QCOMPARE(w->ruleChainRows.at(entry).tag, QString("NEW"));
    QCOMPARE(int(w->ruleChainRows.at(entry).index), entry);
    // Column 6 of the model shows the entry number, which has to follow the place Add chose.
    QCOMPARE(w->ruleChainModel->index(entry, 6).data().toInt(), entry);
    QVERIFY(rowShown(entry));
    // Nothing else on the device moved.
    Regs expected = before;
    const Regs added = rule("NEW", 5, 1, 10, 6, 2);
    for (int i = 0; i < 9; ++i)
        expected[9 * entry + i] = added.at(i);
    QCOMPARE(device->registerValues(kFirst, 9 * 40), expected);
}

// ---------------------------------------------------------------- Delete

enum DeleteCase { Clicked, ClearedUnderMenu, ReplacedUnderMenu, ReadAgainUnderMenu, NoClient };

void TestRuleChain::deleteEntry_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("written");

    QTest::newRow("the clicked row") << int(Clicked) << true;
    QTest::newRow("Clear under the menu") << int(ClearedUnderMenu) << false;
    QTest::newRow("Check brings another rule under the menu") << int(ReplacedUnderMenu) << false;
    // What counts is the contents of the row, not whether a Check ran in between: reading the same
    // rule again leaves Delete valid.
    QTest::newRow("Check reads the same rule under the menu") << int(ReadAgainUnderMenu) << true;
    QTest::newRow("no client") << int(NoClient) << false;
}

void TestRuleChain::deleteEntry()
{
    QFETCH(int, which);
    QFETCH(bool, written);

    const int entry = 12;
    fillDevice(15);
    runCheck();
    // The menu is opened before the switch, so each case changes things between the right click
    // and the choice of Delete.
    openMenuOn(entry);

    switch (which) {
    case ClearedUnderMenu:
        w->ui->ruleClrPushButton->click();
        break;
    case ReplacedUnderMenu:
        device->setRegisters(quint16(entryAddress(entry)), rule("OTHER", 9, 9, 9, 9, 1));
        runCheck();
        break;
    case ReadAgainUnderMenu:
        runCheck();
        break;
    case NoClient:
        // The pointer is cleared together with the client, so that Delete finds no client at all
        // rather than a deleted one.
        delete w->modbusDevice;
        w->modbusDevice = nullptr;
        break;
    default:
        break;
    }
    // Taken after the switch, because one of the cases puts another rule on the device itself.
    const Regs before = device->registerValues(kFirst, 9 * 40);
    device->clearLog();
    boxes->clear();

    QAction *deleteAction = w->ruleChainMenu->actions().at(1);
    QCOMPARE(deleteAction->text(), QString("Delete"));
    deleteAction->trigger();

    if (written) {
        QVERIFY(boxes->boxes().isEmpty());
        QTRY_COMPARE(writes().size(), 1);
        QCOMPARE(int(writes().at(0).address), entryAddress(entry));
        // Deleting writes nine zeros to the entry. The zero first tag byte is what makes it read
        // as free.
        QCOMPARE(writes().at(0).values, Regs(9, 0));
        QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
        QVERIFY(w->ruleChainRows.at(entry).tag.isEmpty());
        QCOMPARE(int(w->ruleChainRows.at(entry).inDevId), 0);
        // The rule is emptied in the table, but the row keeps its entry number, which still names
        // its place on the device.
        QCOMPARE(int(w->ruleChainRows.at(entry).index), entry);
        QVERIFY(!rowShown(entry));
        Regs expected = before;
        for (int i = 0; i < 9; ++i)
            expected[9 * entry + i] = 0;
        QCOMPARE(device->registerValues(kFirst, 9 * 40), expected);
        return;
    }
    // Without a client the test asks for no particular box, just that nothing was written.
    if (which != NoClient) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, kChanged);
    }
    QTest::qWait(200);
    QVERIFY(writes().isEmpty());
    QCOMPARE(device->registerValues(kFirst, 9 * 40), before);
}

// ---------------------------------------------------------------- edit dialog

void TestRuleChain::editDialog()
{
    fillDevice(6);
    device->setRegisters(entryAddress(3), rule("EDIT", 17, 5, 240, 6, 2));
    runCheck();
    device->clearLog();
    boxes->clear();

    ruleChainEdit *first = openEdit(3);
    QVERIFY(first);
    QVERIFY(first->isVisible());
    // Being non-modal is what lets the operator open a second dialog while this one stays in use.
    QVERIFY(!first->isModal());
    QCOMPARE(first->parentWidget(), static_cast<QWidget *>(w));
    QCOMPARE(first->windowTitle(), QString("Rule Chain Configuration"));
    // The dialog remembers its own row. It has to, because the window's pointer moves on to the
    // newest dialog.
    QCOMPARE(first->row, 3);
    QCOMPARE(tagEdit(first)->text(), QString("EDIT"));
    QCOMPARE(combo(first, "ruleChainInIDComboBox")->count(), 250);
    QCOMPARE(combo(first, "ruleChainInIDComboBox")->currentText(), QString("17"));
    QCOMPARE(combo(first, "ruleChainInChComboBox")->count(), 8);
    QCOMPARE(combo(first, "ruleChainInChComboBox")->currentText(), QString("5"));
    QCOMPARE(combo(first, "ruleChainRuleTypeComBox")->currentText(), QString("A-V"));
    QCOMPARE(combo(first, "ruleChainOutIDComBox")->currentText(), QString("240"));
    QCOMPARE(combo(first, "ruleChainOutChComboBox")->currentText(), QString("6"));

    // A second Edit opens a dialog of its own; the first one stays.
    ruleChainEdit *second = openEdit(1);
    QVERIFY(second);
    QVERIFY(second != first);
    QCOMPARE(w->ruleChainEditDialog, second);
    QVERIFY(first->isVisible());

    tagEdit(first)->setText("CHANGED");
    // Index 0 is ID 1 and, below, index 249 is ID 250, the two ends of the list. Every field gets
    // a value other than the one shown before, so a field that is not stored is noticed.
    combo(first, "ruleChainInIDComboBox")->setCurrentIndex(0);
    combo(first, "ruleChainInChComboBox")->setCurrentIndex(7);
    combo(first, "ruleChainRuleTypeComBox")->setCurrentIndex(0);
    combo(first, "ruleChainOutIDComBox")->setCurrentIndex(249);
    combo(first, "ruleChainOutChComboBox")->setCurrentIndex(0);
    // The spy has to exist before the click, as it records no earlier signals. The first argument
    // of the signal is the row, here 3.
    QSignalSpy stored(first, &ruleChainEdit::ruleChainSignal);
    editButton(first)->click();
    QCOMPARE(stored.count(), 1);
    QCOMPARE(stored.at(0).at(0).toInt(), 3);
    QVERIFY(!first->isVisible());
    QVERIFY(boxes->boxes().isEmpty());

    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), entryAddress(3));
    QCOMPARE(device->registerValues(quint16(entryAddress(3)), 9), rule("CHANGED", 1, 7, 250, 0, 0));
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    QCOMPARE(w->ruleChainModel->rows.at(3).tag, QString("CHANGED"));
    QVERIFY(rowShown(3));

    // The second dialog writes only its own row.
    device->clearLog();
    // Just the tag is changed, so the other values must come back as fillDevice set them for entry
    // 1: 2, 1, 199, 6 and 1.
    tagEdit(second)->setText("ONE");
    editButton(second)->click();
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), entryAddress(1));
    QCOMPARE(device->registerValues(quint16(entryAddress(1)), 9), rule("ONE", 2, 1, 199, 6, 1));
    // Entry 3 is looked at again because the first dialog's values must not be written back by the
    // second one.
    QCOMPARE(device->registerValues(quint16(entryAddress(3)), 9), rule("CHANGED", 1, 7, 250, 0, 0));
}

// The dialog's form: where each control sits in the grid and what it says.
void TestRuleChain::editForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");
    QTest::addColumn<QString>("text");   // a label's or button's caption

    QTest::newRow("label") << "label" << 0 << 0 << 1 << "Tag:";
    QTest::newRow("ruleChainRuleNameEdit") << "ruleChainRuleNameEdit" << 0 << 1 << 2 << "";
    QTest::newRow("label_22") << "label_22" << 1 << 0 << 1 << "IN Dev_ID:";
    QTest::newRow("ruleChainInIDComboBox") << "ruleChainInIDComboBox" << 1 << 1 << 1 << "";
    QTest::newRow("label_191") << "label_191" << 2 << 0 << 1 << "IN_CH:";
    QTest::newRow("ruleChainInChComboBox") << "ruleChainInChComboBox" << 2 << 1 << 1 << "";
    QTest::newRow("label_192") << "label_192" << 3 << 0 << 1 << "Type:";
    QTest::newRow("ruleChainRuleTypeComBox") << "ruleChainRuleTypeComBox" << 3 << 1 << 1 << "";
    QTest::newRow("label_193") << "label_193" << 4 << 0 << 1 << "OUT Dev_ID:";
    QTest::newRow("ruleChainOutIDComBox") << "ruleChainOutIDComBox" << 4 << 1 << 1 << "";
    QTest::newRow("label_194") << "label_194" << 5 << 0 << 1 << "OUT_CH:";
    QTest::newRow("ruleChainOutChComboBox") << "ruleChainOutChComboBox" << 5 << 1 << 1 << "";
    QTest::newRow("ruleChainEditPushButton") << "ruleChainEditPushButton" << 6 << 2 << 1 << "Edit";
}

void TestRuleChain::editForm()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);
    QFETCH(QString, text);

    // Built directly and not through the menu, so it still has the title "Dialog". The rule chain
    // title that editDialog sees is set on the way through the window. As a local object it is
    // destroyed before its parent w, so it is not deleted twice.
    ruleChainEdit dialog(w, 0);
    QCOMPARE(dialog.objectName(), QString("ruleChainEdit"));
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    QCOMPARE(dialog.size(), QSize(373, 300));
    auto *box = dialog.findChild<QGroupBox *>("RTUSensor");
    QVERIFY(box);
    QCOMPARE(box->geometry(), QRect(10, 10, 360, 280));
    QCOMPARE(box->title(), QString("Rule Chain Configuration"));
    QCOMPARE(box->font().pointSize(), 12);
    auto *holder = box->findChild<QWidget *>("layoutWidget");
    QVERIFY(holder);
    QCOMPARE(holder->geometry(), QRect(10, 30, 340, 240));
    auto *grid = holder->findChild<QGridLayout *>("gridLayout");
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins());

    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    // indexOf gives -1 for a widget that is not placed in this grid, and getItemPosition needs a
    // valid index.
    const int at = grid->indexOf(widget);
    QVERIFY(at >= 0);
    int r = -1, c = -1, rowSpan = 0, colSpan = 0;
    grid->getItemPosition(at, &r, &c, &rowSpan, &colSpan);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(colSpan, columnSpan);
    // The text column applies to labels and buttons. For the name field and the combos it is empty
    // and not compared.
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->font().pointSize(), 14);
        QCOMPARE(button->minimumHeight(), 20);
        QCOMPARE(button->maximumHeight(), 30);
    }
    if (name == "ruleChainRuleNameEdit")
        QVERIFY(widget->minimumWidth() >= 120);
    // Room for the widest device ID in either theme.
    if (name == "ruleChainInIDComboBox")
        QCOMPARE(widget->maximumWidth(), 100);
    if (name == "ruleChainRuleTypeComBox") {
        QCOMPARE(comboItems(qobject_cast<QComboBox *>(widget)),
                 (QStringList{"V-V", "V-A", "A-V", "A-A"}));
    }
}

// Like Delete, Edit opens no dialog on a row that changed under the menu.
void TestRuleChain::editChangedUnderMenu()
{
    fillDevice(4);
    runCheck();
    openMenuOn(2);
    // The device gets another rule and a second Check brings it into the table while the menu is
    // still held open on the old one.
    device->setRegisters(quint16(entryAddress(2)), rule("OTHER", 9, 9, 9, 9, 1));
    runCheck();
    boxes->clear();

    w->ruleChainMenu->actions().at(0)->trigger();
    // The window is new for this test, so the pointer has to be null still. The search among its
    // children also finds a dialog that was created but not stored there.
    QVERIFY(!w->ruleChainEditDialog);
    QVERIFY(w->findChildren<ruleChainEdit *>().isEmpty());
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().text, kChanged);
}

// A shown row whose tag a later Check read as empty is unchanged since: Edit
// opens on it, and the dialog needs a tag before it stores anything.
void TestRuleChain::editShownRowWithoutTag()
{
    fillDevice(4);
    runCheck();
    // An empty tag with numbers that are not zero: the first byte is 0, but 5, 1, 6, 2 and 1
    // follow.
    device->setRegisters(quint16(entryAddress(2)), rule("", 5, 1, 6, 2, 1));
    runCheck();
    // The row was shown after the first Check and stays shown, unlike entry 5 in check, whose very
    // first Check already read an empty tag.
    QVERIFY(rowShown(2));
    device->clearLog();
    boxes->clear();

    ruleChainEdit *dialog = openEdit(2);
    QVERIFY(dialog);
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(dialog->row, 2);
    QVERIFY(tagEdit(dialog)->text().isEmpty());
    QCOMPARE(combo(dialog, "ruleChainInIDComboBox")->currentText(), QString("5"));

    tagEdit(dialog)->setText("NEW");
    editButton(dialog)->click();
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), entryAddress(2));
    // The numbers go back as they were read; the tag is the one thing that changed.
    QCOMPARE(writes().at(0).values, rule("NEW", 5, 1, 6, 2, 1));
}

// Values that no combo item shows (type 4, IN Dev_ID 0, channel 9) open the
// dialog without a current item and are written back unchanged.
void TestRuleChain::editKeepsValuesWithoutItem()
{
    // Each number lies outside its list: the IDs run from 1 to 250, the channels from 0 to 7 and
    // the types from 0 to 3.
    device->setRegisters(kFirst, rule("ODD", 0, 9, 251, 8, 4));
    runCheck();
    device->clearLog();

    ruleChainEdit *dialog = openEdit(0);
    QVERIFY(dialog);
    QCOMPARE(combo(dialog, "ruleChainInIDComboBox")->currentIndex(), -1);
    QCOMPARE(combo(dialog, "ruleChainInChComboBox")->currentIndex(), -1);
    QCOMPARE(combo(dialog, "ruleChainRuleTypeComBox")->currentIndex(), -1);
    QCOMPARE(combo(dialog, "ruleChainOutIDComBox")->currentIndex(), -1);
    QCOMPARE(combo(dialog, "ruleChainOutChComboBox")->currentIndex(), -1);

    tagEdit(dialog)->setText("EVEN");
    editButton(dialog)->click();
    QTRY_COMPARE(writes().size(), 1);
    // A combo without a current item must leave the stored value alone. Turning index -1 into a
    // number would change the rule without the operator having touched it.
    QCOMPARE(writes().at(0).values, rule("EVEN", 0, 9, 251, 8, 4));
}

void TestRuleChain::editDialogChecks_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("message");

    // The dialog answers an empty tag with the text for a tag that is too long, where Add has a
    // text of its own.
    QTest::newRow("empty") << "" << kTooLong;
    QTest::newRow("nine characters") << "ABCDEFGHI" << kTooLong;
    // The literal is split because A and B are hex digits and would otherwise become part of the
    // escape before them.
    QTest::newRow("outside latin-1") << QString::fromUtf8("\xE4\xB8\xAD" "AB") << kNotLatin1;
    QTest::newRow("pasted carriage return") << "AB\r" << kControl;
}

void TestRuleChain::editDialogChecks()
{
    QFETCH(QString, tag);
    QFETCH(QString, message);

    fillDevice(2);
    runCheck();
    device->clearLog();
    boxes->clear();

    ruleChainEdit *dialog = openEdit(1);
    QVERIFY(dialog);
    QSignalSpy stored(dialog, &ruleChainEdit::ruleChainSignal);
    tagEdit(dialog)->setText(tag);
    editButton(dialog)->click();

    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, message);
    // The dialog stays open so that the tag can be corrected, and no signal is sent, so the row in
    // the window keeps R1.
    QVERIFY(dialog->isVisible());
    QCOMPARE(stored.count(), 0);
    QCOMPARE(w->ruleChainRows.at(1).tag, QString("R1"));
    QTest::qWait(200);
    QVERIFY(writes().isEmpty());
}

enum Changed { DeletedThenAdded, ClearedUnder, CheckedUnder };

// A dialog whose entry changed after it opened stores and writes nothing.
void TestRuleChain::editChangedUnderDialog_data()
{
    QTest::addColumn<int>("how");

    QTest::newRow("deleted, then Add put another rule there") << int(DeletedThenAdded);
    QTest::newRow("table cleared") << int(ClearedUnder);
    QTest::newRow("Check read another rule") << int(CheckedUnder);
}

void TestRuleChain::editChangedUnderDialog()
{
    QFETCH(int, how);

    fillDevice(3);
    runCheck();
    // A QPointer turns null if the window deletes the dialog during the steps below, where a plain
    // pointer would be left dangling.
    QPointer<ruleChainEdit> dialog = openEdit(0);
    QVERIFY(dialog);

    switch (how) {
    case DeletedThenAdded:
        openMenuOn(0);
        w->ruleChainMenu->actions().at(1)->trigger();
        // The nine zeros must have reached the device before Add is pressed. Entry 0 is then the
        // first free one, since entries 1 and 2 are in use, and Add puts its rule right under the
        // open dialog.
        QTRY_COMPARE(device->registerValues(kFirst, 9), Regs(9, 0));
        w->ui->ruleNameLineEdit->setText("ADDED");
        w->ui->ruleChainAddPushButton->click();
        // 0x4144 is "AD", the first two letters of ADDED, so the new rule has arrived.
        QTRY_COMPARE(device->registerValue(kFirst), quint16(0x4144));
        break;
    case ClearedUnder:
        w->ui->ruleClrPushButton->click();
        break;
    case CheckedUnder:
        device->setRegisters(kFirst, rule("OTHER", 4, 4, 4, 4, 0));
        runCheck();
        break;
    }
    // Leaves time for traffic still under way, so that the copy of the registers and the cleared
    // log start from a settled state.
    QTest::qWait(200);
    const Regs before = device->registerValues(kFirst, 9 * 3);
    // A copy, not a reference: it must keep the old contents to compare with after the click.
    const RuleChainRow rowBefore = w->ruleChainRows.at(0);
    device->clearLog();
    boxes->clear();

    QSignalSpy stored(dialog.data(), &ruleChainEdit::ruleChainSignal);
    tagEdit(dialog)->setText("STALE");
    editButton(dialog)->click();

    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, kChanged);
    QCOMPARE(stored.count(), 0);
    // The rule now in the table has to survive as well; a dialog that stored first and checked
    // later would have put STALE there.
    QVERIFY(RuleCodec::sameRule(w->ruleChainRows.at(0), rowBefore));
    QTest::qWait(200);
    QVERIFY(writes().isEmpty());
    QCOMPARE(device->registerValues(kFirst, 9 * 3), before);
}

// Supplies main with an application object that allows widgets. The moc include below is needed
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestRuleChain)
#include "tst_rulechain.moc"
