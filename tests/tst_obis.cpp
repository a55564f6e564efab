// OBIS code list: code entry, Reload, Add, the Edit dialog, Delete and the
// context menu end to end against the simulated device.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/gateway/obisedit.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QModbusClient>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

#include <memory>

using Regs = QVector<quint16>;
// Makes the register list usable as a column type, so codeEntry_data can store expected registers
// in a table row and QFETCH can read them back.
Q_DECLARE_METATYPE(Regs)

namespace {

// Address of entry 0. Twenty entries of 22 registers follow it without gaps, so the table covers
// 7000 to 7439.
const int kFirst = 7000;
// These texts are compared word for word with the message boxes, so a change of wording in the
// program must be repeated here.
const QString kReloadFirst = "Please reload the OBIS list first.";
const QString kBadCode =
    "Please enter the OBIS Code as six hexadecimal bytes, for example 01 00 01 08 00 FF.";
const QString kChanged = "The OBIS entry has changed, please check it and try again.";

// Entry n starts 22 registers after entry n - 1, for example entry 5 at 7000 + 22 * 5 = 7110.
int entryAddress(int n) { return kFirst + 22 * n; }

// One device entry, packed here independently of the program's codec.
Regs entry(const Regs &code, const QByteArray &value = QByteArray(), quint32 time = 0, quint16 status = 0)
{
    // Registers 0 to 2 hold the code, 3 to 18 the value text, 19 and 20 the time, and 21 the
    // status. Whatever the caller leaves out stays zero.
    Regs regs(22, 0);
    // value() gives 0 for an index past the end, so a code with fewer than three registers is
    // padded with zeros instead of failing.
    for (int i = 0; i < 3; ++i)
        regs[i] = code.value(i);
    // Two characters share a register, the first in the high byte: "12" becomes 0x3132. The limit
    // of 32 keeps the last index at 18, so a long text cannot run into the time registers.
    for (int i = 0; i < value.size() && i < 32; ++i) {
        const quint16 byte = quint8(value.at(i));
        regs[3 + i / 2] |= (i % 2 == 0) ? quint16(byte << 8) : byte;
    }
    // The high word goes first: 1700000000 is 0x6553F100, so register 19 gets 0x6553 and register
    // 20 gets 0xF100.
    regs[19] = quint16(time >> 16);
    regs[20] = quint16(time & 0xFFFF);
    regs[21] = status;
    return regs;
}

// Code registers of A.B.C.D.E.F = 1.0.n.8.0.255.
Regs code(int c) { return Regs{0x0100, quint16(c << 8 | 8), 0x00FF}; }
// The text expected for code(c), with c in decimal. code(99) is typed as "01 00 63 08 00 FF" and
// shown as "1.0.99.8.0.255".
QString codeText(int c) { return QString("1.0.%1.8.0.255").arg(c); }

} // namespace

// Each test drives the real page widgets and then checks both ends: the requests and registers on
// the simulated device, and the rows held by the window. QtTest runs init and cleanup around every
// data row, so each one starts with a new window and an empty device table.
class TestObis : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void setup();
    void codeEntry_data();
    void codeEntry();
    void reload();
    void reloadBlockFails_data();
    void reloadBlockFails();
    void addRefusedUntilRead_data();
    void addRefusedUntilRead();
    void addDeleteSequence();
    void addWhileReplyPending();
    void listFull();
    void edit();
    void editDialogRefuses();
    void errorReplyKeepsRow_data();
    void errorReplyKeepsRow();
    void menuAcrossReload_data();
    void menuAcrossReload();

private:
    bool rowShown(int row) const { return !w->ui->obisView->isRowHidden(row); }
    // Uses column 1 because column 0 is hidden and so has no visible rectangle to click in. The
    // row itself must be shown, too.
    QPoint rowPos(int row) const
    {
        return w->ui->obisView->visualRect(w->obisModel->index(row, 1)).center();
    }
    // Gives a test a list that has been read, then drops the read requests and any boxes, so later
    // counts cover only what the test does next. Clearing at once works because the Reload has
    // finished when click() returns.
    void reloadList()
    {
        w->ui->obisReload->click();
        device->clearLog();
        boxes->clear();
    }
    // Returns without waiting for the device's reply, so callers poll with QTRY before they check
    // the row.
    void add(const QString &text)
    {
        w->ui->obisCode->setText(text);
        w->ui->obisAdd->click();
    }
    // Opens the context menu on row and chooses action 0 (Edit) or 1 (Delete).
    void openMenu(int row)
    {
        // Calls the slot directly with a view position in place of a real right click. The menu is
        // hidden again at once, which leaves the test free to change things before it calls
        // choose().
        w->slotContextMent(rowPos(row));
        QVERIFY(w->obisMenu->isVisible());
        w->obisMenu->hide();
    }
    // Triggering the action works on a hidden menu as well, so the choice can come long after
    // openMenu().
    void choose(int action) { w->obisMenu->actions().at(action)->trigger(); }
    // The lookup starts at the dialog because the page has widgets with the same object names,
    // obisCode and obisAdd.
    QLineEdit *dialogCode() const { return w->obisEditDialog->findChild<QLineEdit *>("obisCode"); }
    QPushButton *dialogButton() const { return w->obisEditDialog->findChild<QPushButton *>("obisAdd"); }
    // Exists only between init and cleanup of one test, so box counts start at zero each time.
    std::unique_ptr<BoxCatcher> boxes;
};

void TestObis::initTestCase()
{
    Timing::setScale(0.05);
    startDevice();
}

void TestObis::cleanupTestCase()
{
    stopDevice();
}

void TestObis::init()
{
    // 440 is 20 entries of 22 registers. Zeroing them all removes the entries an earlier test left
    // on the shared device.
    device->setRegisters(kFirst, Regs(440, 0));
    newWindow();
    w->show();
    w->ui->tabWidget->hide();
    // The list must really be on screen, since rowPos() and the context menu depend on the
    // laid-out view. That is also why init waits for the window to be exposed.
    w->ui->tabWidget_2->show();
    w->ui->tabWidget_2->setCurrentIndex(8);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    connectWindow();
    boxes = std::make_unique<BoxCatcher>();
}

void TestObis::cleanup()
{
    boxes.reset();
    closeWindow();
}

void TestObis::setup()
{
    QCOMPARE(w->obisRows.size(), 20);
    QCOMPARE(w->obisModel->rowCount(), 20);
    // Row ids equal row numbers from the start, and rows without a code are hidden, not removed.
    // The model therefore keeps 20 rows, and a row number maps directly to a device entry.
    for (int r = 0; r < 20; ++r) {
        QCOMPARE(w->obisRows.at(r).id, r);
        QVERIFY(!rowShown(r));
    }
    QVERIFY(w->ui->obisView->isColumnHidden(0));
    QCOMPARE(w->ui->obisView->model(), static_cast<QAbstractItemModel *>(w->obisModel));
    QCOMPARE(w->obisMenu->actions().size(), 2);
    QCOMPARE(w->obisMenu->actions().at(0)->text(), QString("Edit"));
    QCOMPARE(w->obisMenu->actions().at(1)->text(), QString("Delete"));
    QCOMPARE(w->obisEditDialog->parentWidget(), static_cast<QWidget *>(w));
    QVERIFY(!w->obisEditDialog->isVisible());

    // Outside every cell (all rows hidden) no menu opens.
    w->slotContextMent(QPoint(5, 5));
    QVERIFY(!w->obisMenu->isVisible());
}

// Text typed into the page's code field -> the code registers written at
// 7000 and the code shown, or a refusal that sends nothing.
void TestObis::codeEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Regs>("registers");   // empty: refused
    QTest::addColumn<QString>("shown");

    QTest::newRow("six bytes") << "01 00 01 08 00 FF" << Regs{0x0100, 0x0108, 0x00FF} << "1.0.1.8.0.255";
    // Digits are read as hexadecimal even without a leading zero: 60 is 96, a is 10 and ff is 255,
    // which gives the middle register 0x600A.
    QTest::newRow("lower case, one digit") << "1 0 60 a 0 ff" << Regs{0x0100, 0x600A, 0x00FF}
                                           << "1.0.96.10.0.255";
    QTest::newRow("blanks around and between") << "  01 00  01 08 00 FF " << Regs{0x0100, 0x0108, 0x00FF}
                                               << "1.0.1.8.0.255";
    // Read as hexadecimal, 255 would be 597, which does not fit in a byte.
    QTest::newRow("decimal 255 is no byte") << "1 0 1 8 0 255" << Regs() << "";
    QTest::newRow("empty") << "" << Regs() << "";
    QTest::newRow("five bytes") << "01 00 01 08 00" << Regs() << "";
    QTest::newRow("seven bytes") << "01 00 01 08 00 FF 01" << Regs() << "";
    QTest::newRow("not hexadecimal") << "01 00 01 08 00 FG" << Regs() << "";
    QTest::newRow("0x prefix") << "0x01 00 01 08 00 FF" << Regs() << "";
    QTest::newRow("dotted") << "1.0.1.8.0.255" << Regs() << "";
    QTest::newRow("all zero marks a free entry") << "00 00 00 00 00 00" << Regs() << "";
}

void TestObis::codeEntry()
{
    QFETCH(QString, text);
    QFETCH(Regs, registers);
    QFETCH(QString, shown);

    reloadList();
    add(text);

    if (registers.isEmpty()) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, kBadCode);
        // That nothing was sent cannot be polled for, so the test gives a stray request 150 ms to
        // arrive before it looks at the log.
        QTest::qWait(150);
        QVERIFY(device->requests().isEmpty());
        QVERIFY(w->obisRows.at(0).code.isEmpty());
        QVERIFY(!rowShown(0));
        return;
    }
    QTRY_COMPARE(message(), QString("OK!"));
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), kFirst);
    // Exactly three registers are written: Add sends the code alone and leaves the entry's value,
    // time and status registers out.
    QCOMPARE(writes().at(0).values, registers);
    QCOMPARE(w->obisRows.at(0).code, shown);
    QCOMPARE(w->obisModel->index(0, 1).data().toString(), shown);
    QVERIFY(rowShown(0));
}

void TestObis::reload()
{
    // Exactly 32 characters, which fills the value field to its last byte with no terminating
    // zero.
    const QByteArray full32 = "0123456789abcdefghijklmnopqrstuv";
    device->setRegisters(entryAddress(2), entry(code(2), "12.5*kWh", 1700000000, 1));
    device->setRegisters(entryAddress(3), entry(code(3), full32, 60, 2));
    device->setRegisters(entryAddress(5), entry(code(5), "x", 0, 3));
    // A code counts as free only when all six bytes are zero, so 0.0.0.0.0.1 must appear as a used
    // row.
    device->setRegisters(entryAddress(19), entry(Regs{0, 0, 1}, "last", 1, 0));
    // Rows the device holds free are emptied; an unknown status keeps the
    // row's status text.
    w->obisRows[5].status = "active";
    w->obisRows[7].code = "9.9.9.9.9.9";

    w->ui->obisReload->click();

    // Compared without polling: the click returns only after all blocks have been read.
    QCOMPARE(message(), QString("OK!"));
    const auto requests = device->requests();
    // Two entries are read per request, so 20 entries take 10 reads of 44 registers. Read k starts
    // at 7000 + 44 * k and fills rows 2k and 2k + 1; k = 1 reads 7044 for rows 2 and 3.
    QCOMPARE(requests.size(), 10);
    for (int k = 0; k < 10; ++k) {
        QCOMPARE(int(requests.at(k).functionCode), 3);
        QCOMPARE(int(requests.at(k).address), kFirst + 44 * k);
        QCOMPARE(int(requests.at(k).count), 44);
    }

    // The reply of the read at 7044 fills rows 2 and 3 (TZ=UTC).
    const ObisRow &two = w->obisModel->rows.at(2);
    QCOMPARE(two.id, 2);
    QCOMPARE(two.code, codeText(2));
    QCOMPARE(two.value, QString("12.5*kWh"));
    QCOMPARE(two.timeText, QString("2023-11-14 22:13:20 Tue"));
    QCOMPARE(two.status, QString("active"));
    const ObisRow &three = w->obisModel->rows.at(3);
    QCOMPARE(three.code, codeText(3));
    QCOMPARE(three.value, QString::fromLatin1(full32));
    QCOMPARE(three.timeText, QString("1970-01-01 00:01:00 Thu"));
    QCOMPARE(three.status, QString("inactive"));
    const ObisRow &five = w->obisRows.at(5);
    QCOMPARE(five.timeText, QString());   // never read by the gateway
    QCOMPARE(five.status, QString("active"));
    QCOMPARE(w->obisRows.at(19).code, QString("0.0.0.0.0.1"));
    QCOMPARE(w->obisRows.at(19).status, QString("init"));
    QVERIFY(w->obisRows.at(7).code.isEmpty());

    for (int r = 0; r < 20; ++r) {
        const bool used = (r == 2 || r == 3 || r == 5 || r == 19);
        QCOMPARE(rowShown(r), used);
        QCOMPARE(w->obisModel->index(r, 0).data().toInt(), r);
    }
}

// A block that fails is reported as the Reload's outcome, changes no row,
// and keeps Add refused.
void TestObis::reloadBlockFails_data()
{
    QTest::addColumn<bool>("exception");
    QTest::addColumn<QString>("end");

    QTest::newRow("exception") << true << " (Mobus exception: 0x2)";
    QTest::newRow("short reply") << false << "20 of 44 registers.";
}

void TestObis::reloadBlockFails()
{
    QFETCH(bool, exception);
    QFETCH(QString, end);

    device->setRegisters(entryAddress(0), entry(code(0)));
    device->setRegisters(entryAddress(2), entry(code(2)));
    // 7044 to 7087 is exactly the block of entries 2 and 3, so the other reads still succeed.
    if (exception)
        device->answerException(7044, 7087, 2);
    else
        device->answerShort(7044, 7087, 20);
    // Entry 3 is free on the device, so a block that was applied in spite of the error would empty
    // this row.
    w->obisRows[3].code = "kept";

    w->ui->obisReload->click();
    QVERIFY2(message().startsWith("OBIS entries 2 and 3: Read response error: ") && message().endsWith(end),
             qPrintable(message()));
    // Row 0 came with an earlier block that succeeded, and it stays filled although the Reload as
    // a whole failed.
    QCOMPARE(w->obisRows.at(0).code, codeText(0));
    QVERIFY(w->obisRows.at(2).code.isEmpty());
    QCOMPARE(w->obisRows.at(3).code, QString("kept"));

    device->clearLog();
    add("01 00 63 08 00 FF");
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().text, kReloadFirst);
    QTest::qWait(150);
    QVERIFY(writes().isEmpty());
    // Row 2 looks empty in the window while the device holds a code there. This is why Add must
    // stay refused after a partial read.
    QCOMPARE(device->registerValues(entryAddress(2), 3), code(2));
}

// Passed through the data table as int, so the enum needs no meta-type registration of its own.
enum UnreadCase { NeverReloaded, Disconnected };

void TestObis::addRefusedUntilRead_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("before any reload") << int(NeverReloaded);
    QTest::newRow("reloaded, then disconnected") << int(Disconnected);
}

void TestObis::addRefusedUntilRead()
{
    QFETCH(int, which);

    // Entry 0 is in use on the device. In a window that has not read it, row 0 looks free, and an
    // Add let through would overwrite this code.
    device->setRegisters(entryAddress(0), entry(code(4)));
    if (which == Disconnected) {
        reloadList();
        w->resetConnectionState();
    }
    device->clearLog();

    add("01 00 01 08 00 FF");
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Information"));
    QCOMPARE(boxes->last().text, kReloadFirst);
    QTest::qWait(150);
    QVERIFY(device->requests().isEmpty());
    QCOMPARE(device->registerValues(entryAddress(0), 3), code(4));
}

void TestObis::addDeleteSequence()
{
    reloadList();

    add("01 00 01 08 00 FF");
    QTRY_COMPARE(writes().size(), 1);
    // The row takes its code only once the reply is in, so the test waits for the write first and
    // for the row separately.
    QTRY_COMPARE(w->obisRows.at(0).code, codeText(1));
    add("01 00 02 08 00 FF");
    QTRY_COMPARE(writes().size(), 2);
    QCOMPARE(int(writes().at(1).address), 7022);
    QTRY_COMPARE(w->obisRows.at(1).code, codeText(2));
    QVERIFY(rowShown(0) && rowShown(1));

    openMenu(0);
    choose(1);
    QTRY_COMPARE(writes().size(), 3);
    QCOMPARE(int(writes().at(2).address), 7000);
    // Delete zeroes the three code registers only, which is enough to mark the entry free.
    QCOMPARE(writes().at(2).values, Regs(3, 0));
    QTRY_VERIFY(!rowShown(0));
    QVERIFY(w->obisRows.at(0).code.isEmpty());
    QCOMPARE(message(), QString("OK!"));

    add("01 00 03 08 00 FF");
    QTRY_COMPARE(writes().size(), 4);
    // Add takes the lowest free row: row 0 was just freed, so the code goes to 7000 and not to
    // 7044 behind row 1.
    QCOMPARE(int(writes().at(3).address), 7000);
    QTRY_COMPARE(w->obisRows.at(0).code, codeText(3));
    QCOMPARE(device->registerValues(7000, 3), code(3));
    QCOMPARE(device->registerValues(7022, 3), code(2));
    QCOMPARE(boxes->count(), 0);
}

// A row whose Add awaits its reply is not free for the next Add.
void TestObis::addWhileReplyPending()
{
    reloadList();
    add("01 00 01 08 00 FF");
    // There is no wait between the two Adds, so row 0 still has no code when the second one picks
    // its row. It must go to 7022 all the same.
    add("01 00 02 08 00 FF");
    QTRY_COMPARE(writes().size(), 2);
    QCOMPARE(int(writes().at(0).address), 7000);
    QCOMPARE(int(writes().at(1).address), 7022);
    QTRY_COMPARE(w->obisRows.at(1).code, codeText(2));
    QCOMPARE(w->obisRows.at(0).code, codeText(1));
}

void TestObis::listFull()
{
    // Even code(0) counts as used, because its registers 0x0100, 0x0008 and 0x00FF are not all
    // zero.
    for (int n = 0; n < 20; ++n)
        device->setRegisters(entryAddress(n), entry(code(n)));
    reloadList();

    add("01 00 63 08 00 FF");
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QString("Error"));
    QCOMPARE(boxes->last().text, QString("The OBIS list is full (20 codes), please delete a code first."));
    QTest::qWait(150);
    QVERIFY(device->requests().isEmpty());
    // 6978 is 7000 - 22, the address that a "no free row" result of -1 would give if it were used
    // as an entry number.
    QCOMPARE(device->registerValues(6978, 3), Regs(3, 0));
}

void TestObis::edit()
{
    device->setRegisters(entryAddress(4), entry(code(4)));
    device->setRegisters(entryAddress(5), entry(code(5), "42", 1700000000, 1));
    reloadList();
    // Opening the dialog does not replace its text with the row's code, which the check after the
    // menu choice confirms.
    dialogCode()->setText("left from before");
    // Were the page's Add joined to the dialog's button, this would go out too.
    w->ui->obisCode->setText("01 00 63 08 00 FF");

    openMenu(5);
    choose(0);
    QVERIFY(w->obisEditDialog->isVisible());
    QCOMPARE(w->obisEditDialog->row, 5);
    QCOMPARE(dialogCode()->text(), QString("left from before"));
    QCOMPARE(dialogButton()->text(), QString("Edit"));

    dialogCode()->setText("01 00 20 07 00 FF");
    dialogButton()->click();
    QVERIFY(!w->obisEditDialog->isVisible());
    QTRY_COMPARE(message(), QString("OK!"));
    // Only the dialog's write goes out: the page's Add is not joined to it.
    QTest::qWait(150);
    QCOMPARE(boxes->count(), 0);
    QCOMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), 7110);
    QCOMPARE(writes().at(0).values, (Regs{0x0100, 0x2007, 0x00FF}));
    const ObisRow &row = w->obisModel->rows.at(5);
    QCOMPARE(row.code, QString("1.0.32.7.0.255"));
    // The old value, time and status belonged to the replaced code, so they are emptied along with
    // the change until a Reload brings new ones.
    QVERIFY(row.value.isEmpty() && row.timeText.isEmpty() && row.status.isEmpty());
    QVERIFY(rowShown(5));
    QCOMPARE(w->obisRows.at(4).code, codeText(4));
}

void TestObis::editDialogRefuses()
{
    device->setRegisters(entryAddress(1), entry(code(1)));
    reloadList();
    openMenu(1);
    choose(0);
    QVERIFY(w->obisEditDialog->isVisible());

    // A bad code: the dialog stays open.
    dialogCode()->setText("01 00 01 08 00");
    dialogButton()->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().text, kBadCode);
    QVERIFY(w->obisEditDialog->isVisible());

    // The entry was freed on the device while the dialog was open.
    device->setRegisters(entryAddress(1), Regs(3, 0));
    w->ui->obisReload->click();
    device->clearLog();
    dialogCode()->setText("01 00 07 08 00 FF");
    dialogButton()->click();
    // The count includes the bad-code box from above, since nothing cleared the boxes in between.
    QCOMPARE(boxes->count(), 2);
    QCOMPARE(boxes->last().text, kChanged);
    // Unlike a bad code, which the user can correct, a changed entry closes the dialog.
    QVERIFY(!w->obisEditDialog->isVisible());
    QTest::qWait(150);
    QVERIFY(device->requests().isEmpty());
    QVERIFY(w->obisRows.at(1).code.isEmpty());
}

enum Command { AddCommand, EditCommand, DeleteCommand };

void TestObis::errorReplyKeepsRow_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("add") << int(AddCommand);
    QTest::newRow("edit") << int(EditCommand);
    QTest::newRow("delete") << int(DeleteCommand);
}

void TestObis::errorReplyKeepsRow()
{
    QFETCH(int, command);

    device->setRegisters(entryAddress(0), entry(code(0), "7", 60, 1));
    reloadList();
    // A copy, not a reference, so that it keeps the state from before the command for the
    // comparison below.
    const ObisRow before0 = w->obisRows.at(0);
    // The range covers the whole table, so the write fails whichever row the command picks: entry
    // 0 for Edit and Delete, entry 1 for Add.
    device->answerException(7000, 7439, 4);

    if (command == AddCommand) {
        add("01 00 09 08 00 FF");
    } else {
        openMenu(0);
        choose(command == EditCommand ? 0 : 1);
        if (command == EditCommand) {
            dialogCode()->setText("01 00 09 08 00 FF");
            dialogButton()->click();
        }
    }
    QTRY_VERIFY(!message().isEmpty());
    QVERIFY2(message().startsWith("Write response error: ") && message().endsWith(" (Mobus exception: 0x4)"),
             qPrintable(message()));
    QCOMPARE(writes().size(), 1);

    const ObisRow &row0 = w->obisModel->rows.at(0);
    QCOMPARE(row0.code, before0.code);
    QCOMPARE(row0.value, before0.value);
    QCOMPARE(row0.status, before0.status);
    QVERIFY(rowShown(0));
    QVERIFY(w->obisRows.at(1).code.isEmpty());
    QVERIFY(!rowShown(1));

    // The failed Add left its row free for the next one.
    if (command == AddCommand) {
        // The exception rule stays in force until it is cleared. After that the same code must go
        // to 7022 again, which shows that the failed Add no longer reserves row 1.
        device->clearRules();
        device->clearLog();
        add("01 00 09 08 00 FF");
        QTRY_COMPARE(message(), QString("OK!"));
        QCOMPARE(int(writes().at(0).address), 7022);
    }
}

// The menu's command acts on the row it was opened on, and only while that
// row still shows the same code: a Reload in between resets the model
// (and the view's current index) without sending Delete elsewhere.
enum Between { SameEntry, EntryReplaced, EntryFreed };

void TestObis::menuAcrossReload_data()
{
    QTest::addColumn<int>("between");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("acts");

    QTest::newRow("delete, entry unchanged") << int(SameEntry) << 1 << true;
    QTest::newRow("delete, entry replaced") << int(EntryReplaced) << 1 << false;
    QTest::newRow("delete, entry freed") << int(EntryFreed) << 1 << false;
    QTest::newRow("edit, entry unchanged") << int(SameEntry) << 0 << true;
    QTest::newRow("edit, entry replaced") << int(EntryReplaced) << 0 << false;
}

void TestObis::menuAcrossReload()
{
    QFETCH(int, between);
    QFETCH(int, action);
    QFETCH(bool, acts);

    for (int n = 0; n < 4; ++n)
        device->setRegisters(entryAddress(n), entry(code(n)));
    reloadList();

    // The Reload resets this current index. A command that took its row from the view would then
    // lose row 3, while one that remembers the menu's row still finds it.
    w->ui->obisView->setCurrentIndex(w->obisModel->index(3, 1));
    openMenu(3);
    if (between == EntryReplaced)
        device->setRegisters(entryAddress(3), entry(code(33)));
    else if (between == EntryFreed)
        device->setRegisters(entryAddress(3), Regs(3, 0));
    // Runs between openMenu() and choose(), so the action meets rows read after the menu was
    // opened.
    w->ui->obisReload->click();
    device->clearLog();
    boxes->clear();

    choose(action);
    if (acts && action == 0) {
        QVERIFY(w->obisEditDialog->isVisible());
        QCOMPARE(w->obisEditDialog->row, 3);
        w->obisEditDialog->close();
    }
    if (acts && action == 1) {
        QTRY_COMPARE(writes().size(), 1);
        // Entry 3 starts at 7000 + 22 * 3 = 7066.
        QCOMPARE(int(writes().at(0).address), 7066);
        QCOMPARE(writes().at(0).values, Regs(3, 0));
        QTRY_VERIFY(!rowShown(3));
    }
    if (!acts) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kChanged);
        QVERIFY(!w->obisEditDialog->isVisible());
        QTest::qWait(150);
        QVERIFY(writes().isEmpty());
    }
    // Entry 0 must keep its code in every case, since a lost row number falling back to 0 would
    // delete or change it.
    QCOMPARE(device->registerValues(7000, 3), code(0));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestObis)
#include "tst_obis.moc"
