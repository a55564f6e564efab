// RTU sensor table: the entry codec, and Add, Reload, Edit, Delete and Check
// Value end to end against the simulated device.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/rtu/sensorcodec.h"
#include "pages/rtu/sensoredit.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QModbusClient>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using Regs = QVector<quint16>;
// Lets a register list be used as a column type, as the addColumn<Regs> and QFETCH(Regs, ...)
// calls below do.
Q_DECLARE_METATYPE(Regs)

namespace {

// Register where entry 0 starts. An entry takes seven registers, so entry k starts at 500 + 7 * k:
// entry 3 at 521, entry 10 at 570. The twenty entries fill 500-639, which Reload reads as two
// blocks of 70.
const int kFirst = 500;

// The name must match the object name of a line edit inside the dialog. findChild gives null when
// there is no such child, and the tests use the result directly, so a widget renamed in the form
// must be renamed here as well.
QLineEdit *field(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
}

QComboBox *codeBox(QWidget *dialog)
{
    return dialog->findChild<QComboBox *>("sensorFunctionCodeComboBox");
}

QPushButton *editButton(QWidget *dialog)
{
    return dialog->findChild<QPushButton *>("sensorAddPushButton");
}

// Registers of one entry, packed here independently of the program's codec.
Regs entry(const QByteArray &latin1Name, int slaveId, int functionCode, int address, int length)
{
    // Starting from zeros pads a short name with zero bytes, which is how the end of a name
    // shorter than eight characters is marked.
    Regs regs(7, 0);
    // The name field holds eight bytes in four registers; characters past the eighth are dropped
    // so that they cannot run into the register of slave id and function code.
    for (int i = 0; i < latin1Name.size() && i < 8; ++i) {
        const quint16 byte = quint8(latin1Name.at(i));
        // Even positions go to the high byte, odd ones to the low byte. "ABC" gives 0x4142, then
        // 0x4300 with a zero low byte that ends the name.
        regs[i / 2] |= (i % 2 == 0) ? quint16(byte << 8) : byte;
    }
    // The function code goes to the high byte and the slave id to the low byte: code 4 with slave
    // 255 gives 0x04FF.
    regs[4] = quint16(functionCode << 8 | slaveId);
    regs[5] = quint16(address);
    regs[6] = quint16(length);
    return regs;
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each data row of each test, so a
// row starts with a freshly started device, a new window and an empty box log. A function ending
// in _data fills the table for the test of the same name. The tests act through the window's
// widgets and then compare three places: the requests the device logged, the registers it holds,
// and the window's own rows.
class TestSensor : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void encodeEntry_data();
    void encodeEntry();
    void decodeEntry_data();
    void decodeEntry();

    void addChecks_data();
    void addChecks();
    void addSlot_data();
    void addSlot();

    void reload_data();
    void reload();
    void reloadLateReply();

    void dialogChecks_data();
    void dialogChecks();
    void edit_data();
    void edit();
    void editName_data();
    void editName();
    void secondEditWhileOpen();
    void editChangedEntry_data();
    void editChangedEntry();

    void deleteEntry_data();
    void deleteEntry();

    void checkValue();
    void checkValueFails_data();
    void checkValueFails();

private:
    void reloadDevice();
    QPoint rowPos(int row) const;
    // The view keeps its rows and hides those without an entry, so the tests check visibility
    // apart from the name held in sensorRows.
    bool rowShown(int row) const { return !w->ui->sensorTableView->isRowHidden(row); }

    // Created in init after the window is connected, and dropped in cleanup once the window is
    // closed, so it covers the boxes of one test row. Its counts are what the tests compare, which
    // is why they clear it after their preparing steps.
    std::unique_ptr<BoxCatcher> boxes;
};

void TestSensor::initTestCase()
{
    // Set before the first init builds a window, so the whole run uses one scale.
    Timing::setScale(0.1);
}

void TestSensor::init()
{
    startDevice();
    // A failed check inside a helper returns from that helper and not from its caller. Without
    // this test, init would go on to open a window against a device that did not start.
    if (QTest::currentTestFailed())
        return;

    newWindow();
    w->show();
    w->ui->tabWidget->setCurrentIndex(MainWindow::kRtuPage);
    // The tests compute click positions from the table's layout and ask whether rows, menu and
    // dialog are visible, so the window must be on screen, with the RTU page in front, before a
    // test begins.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(openClient(w->modbusDevice, pty->pathB()));
    boxes = std::make_unique<BoxCatcher>();
    // Boxes without buttons must close by themselves; one still open after
    // two seconds is closed and marked as forced.
    boxes->setButtonlessGrace(2000);
}

void TestSensor::cleanup()
{
    // The window goes first, while the box catcher can still close a box that it opens on the way
    // out and the device is still there to answer. The device stops last.
    closeWindow();
    boxes.reset();
    stopDevice();
}

// Reload and let its tip box close by itself.
void TestSensor::reloadDevice()
{
    // The count is compared straight after the click, without waiting, so Reload has to finish its
    // reads and show exactly one box before click() returns. Reload leaves requests and a box in
    // the logs; tests that count their own clear both afterwards.
    const int before = boxes->count();
    w->ui->sensorUpdatePushButton->click();
    QCOMPARE(boxes->count(), before + 1);
}

QPoint TestSensor::rowPos(int row) const
{
    // The centre of the row's first cell in viewport coordinates, as needed for mouse events sent
    // to the viewport and for sensMensu. The row must be shown, since a hidden row has no usable
    // rectangle.
    return w->ui->sensorTableView->visualRect(w->sensorModel->index(row, 0)).center();
}

// ---------------------------------------------------------------- codec

void TestSensor::encodeEntry_data()
{
    // The expected registers are mostly written out as numbers, so a mistake shared by encoder and
    // decoder still shows. The name read back has its own column because encoding can lose
    // characters.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("slaveId");
    QTest::addColumn<int>("functionCode");
    QTest::addColumn<uint>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<Regs>("registers");
    QTest::addColumn<QString>("nameReadBack");

    QTest::newRow("three characters") << "ABC" << 1 << 3 << 100u << 2
                                      << Regs{0x4142, 0x4300, 0, 0, 0x0301, 100, 2} << "ABC";
    QTest::newRow("eight characters, top values")
        << "ABCDEFGH" << 255 << 4 << 65535u << 10
        << Regs{0x4142, 0x4344, 0x4546, 0x4748, 0x04FF, 0xFFFF, 10} << "ABCDEFGH";
    // The UTF-8 bytes C3 A9 are one character, U+00E9, which takes the single byte 0xE9 in
    // Latin-1. With the A before it the first register is 0x41E9.
    QTest::newRow("latin-1 e acute") << QString::fromUtf8("A\xC3\xA9") << 7 << 1 << 1u << 80
                                     << Regs{0x41E9, 0, 0, 0, 0x0107, 1, 80}
                                     << QString::fromUtf8("A\xC3\xA9");
    // The middle character has no Latin-1 byte and is stored as zero, while B still takes the
    // third place: 0x4100, 0x4200. Reading back stops at that zero, leaving "A". The literal is
    // split before B because B is a hex digit and would otherwise join the \xAD escape.
    QTest::newRow("outside latin-1 ends the name")
        << QString::fromUtf8("A\xE4\xB8\xAD" "B") << 2 << 2 << 9u << 1
        << Regs{0x4100, 0x4200, 0, 0, 0x0202, 9, 1} << "A";
    // The length is a signed 16-bit value: -1 is stored as 0xFFFF and comes back as -1.
    QTest::newRow("negative length") << "N" << 0 << 3 << 1u << -1
                                     << Regs{0x4E00, 0, 0, 0, 0x0300, 1, 0xFFFF} << "N";
    // 0x10005 needs 17 bits; the top bit is lost and 5 is stored. This is why encodeEntry compares
    // the address read back with address & 0xFFFF.
    QTest::newRow("address keeps its low 16 bits") << "W" << 1 << 3 << 0x10005u << 1
                                                   << Regs{0x5700, 0, 0, 0, 0x0301, 5, 1} << "W";
    QTest::newRow("long name cut to its field")
        << "ABCDEFGHIJ" << 1 << 3 << 1u << 1
        << Regs{0x4142, 0x4344, 0x4546, 0x4748, 0x0301, 1, 1} << "ABCDEFGH";
    // An empty row encodes to seven zeros, the same content that deleting an entry writes to the
    // device.
    QTest::newRow("empty row") << "" << 0 << 0 << 0u << 0 << Regs(7, 0) << "";
}

void TestSensor::encodeEntry()
{
    QFETCH(QString, name);
    QFETCH(int, slaveId);
    QFETCH(int, functionCode);
    QFETCH(uint, address);
    QFETCH(int, length);
    QFETCH(Regs, registers);
    QFETCH(QString, nameReadBack);

    SensorRow row;
    row.name = name;
    // The columns are plain ints while the row's fields are narrower. The test values fit them,
    // 255 as quint8 and -1 as qint16, so these casts change nothing.
    row.slaveId = quint8(slaveId);
    row.functionCode = quint8(functionCode);
    row.address = address;
    row.length = qint16(length);
    const Regs encoded = SensorCodec::encodeEntry(row);
    QCOMPARE(encoded, registers);

    // Decoding the registers just encoded, into a fresh row, checks the round trip as well as the
    // layout.
    SensorRow back;
    SensorCodec::decodeEntry(encoded, 0, &back);
    QCOMPARE(back.name, nameReadBack);
    QCOMPARE(int(back.slaveId), slaveId);
    QCOMPARE(int(back.functionCode), functionCode);
    QCOMPARE(back.address, address & 0xFFFF);
    QCOMPARE(int(back.length), length);
}

void TestSensor::decodeEntry_data()
{
    QTest::addColumn<Regs>("values");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("slaveId");
    QTest::addColumn<int>("functionCode");
    QTest::addColumn<uint>("address");
    QTest::addColumn<int>("length");

    // Seven filler registers come before the entry, so a decoder that ignored the offset would
    // read 0xAAAA. From register 7 on, 0x5431 and 0x3000 spell "T10", and 0x0411 splits into code
    // 4 and slave 0x11.
    QTest::newRow("entry at an offset")
        << (Regs(7, 0xAAAA) + Regs{0x5431, 0x3000, 0, 0, 0x0411, 0x0102, 5}) << 7 << "T10" << 0x11
        << 4 << 0x0102u << 5;
    // The same bits read differently by field: 0xFFFF is 65535 as an address, which is unsigned,
    // but -1 as a length.
    QTest::newRow("length 0xFFFF, address 0xFFFF") << Regs{0x4100, 0, 0, 0, 0x0301, 0xFFFF, 0xFFFF}
                                                   << 0 << "A" << 1 << 3 << 65535u << -1;
    // A zero in the very first byte means an empty name, even though the bytes of "ABC" follow it.
    // Add and Reload treat such an entry as free.
    QTest::newRow("first name byte 0") << Regs{0x0041, 0x4243, 0, 0, 0x0301, 7, 1} << 0 << ""
                                       << 1 << 3 << 7u << 1;
    // With all eight bytes used there is no zero to stop at, so the decoder has to stop by count.
    // Reading on would add the bytes 0x03 and 0x02 of the next register to the name.
    QTest::newRow("eight characters, no terminator")
        << Regs{0x4142, 0x4344, 0x4546, 0x4748, 0x0302, 1, 2} << 0 << "ABCDEFGH" << 2 << 3 << 1u << 2;
    // 0x4300 ends the name after C, and the "DE" in the next register is ignored.
    QTest::newRow("zero low byte ends the name") << Regs{0x4142, 0x4300, 0x4445, 0, 0x0101, 1, 1}
                                                 << 0 << "ABC" << 1 << 1 << 1u << 1;
    // Only two of the seven registers are there. Those missing count as zero, so the name is
    // "ABCD" and the numbers are 0, with no read past the end of the list.
    QTest::newRow("reply ends inside the name") << Regs{0x4142, 0x4344} << 0 << "ABCD" << 0 << 0
                                                << 0u << 0;
    // The offset lies beyond the whole reply, so the result is an empty name and zeros.
    QTest::newRow("reply ends before the entry") << Regs{0x4142} << 7 << "" << 0 << 0 << 0u << 0;
    QTest::newRow("reply ends before the length") << Regs{0x4100, 0, 0, 0, 0x0305, 9} << 0 << "A"
                                                  << 5 << 3 << 9u << 0;
}

void TestSensor::decodeEntry()
{
    QFETCH(Regs, values);
    QFETCH(int, offset);
    QFETCH(QString, name);
    QFETCH(int, slaveId);
    QFETCH(int, functionCode);
    QFETCH(uint, address);
    QFETCH(int, length);

    SensorRow row;
    // The row starts with old content so that the checks can tell a field that was overwritten
    // from one left alone. Even when the reply holds nothing of the entry, name and address must
    // lose "old" and 1234.
    row.value = "42";
    row.deleted = 1;
    row.sequence = 13;
    row.name = "old";
    row.address = 1234;
    SensorCodec::decodeEntry(values, offset, &row);
    QCOMPARE(row.name, name);
    QCOMPARE(int(row.slaveId), slaveId);
    QCOMPARE(int(row.functionCode), functionCode);
    QCOMPARE(row.address, address);
    QCOMPARE(int(row.length), length);
    // Fields the entry does not hold stay.
    QCOMPARE(row.value, QString("42"));
    QCOMPARE(int(row.deleted), 1);
    QCOMPARE(int(row.sequence), 13);
}

// ---------------------------------------------------------------- Add

void TestSensor::addChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("slaveId");
    // The index in the combo box, not the function code: index 0 stands for code 1 and index 3 for
    // code 4.
    QTest::addColumn<int>("functionIndex");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("message");   // empty: the entry is written
    QTest::addColumn<Regs>("registers");

    const QString name8 = "Please set RTU number with maximum 8 word.";
    const QString noName = "Please set RTU number.";
    const QString len10 = "Please set Length number between 1 and 10.";
    const QString len80 = "Please set Length number between 1 and 80.";
    const QString plc = "Please set PLC Address between 1 and 65535.";
    const QString notLatin1 = "Please set RTU number with Latin-1 characters only.";
    const QString control = "Please set RTU number without control characters.";

    QTest::newRow("three characters") << "ABC" << "1" << 2 << "100" << "2" << ""
                                      << Regs{0x4142, 0x4300, 0, 0, 0x0301, 100, 2};
    QTest::newRow("eight characters, top values") << "ABCDEFGH" << "255" << 3 << "65535" << "10"
                                                  << "" << entry("ABCDEFGH", 255, 4, 65535, 10);
    QTest::newRow("latin-1 name, fc 1 length 80") << QString::fromUtf8("A\xC3\xA9") << "7" << 0
                                                  << "1" << "80" << ""
                                                  << Regs{0x41E9, 0, 0, 0, 0x0107, 1, 80};
    QTest::newRow("fc 2 length 11") << "T" << "1" << 1 << "1" << "11" << "" << entry("T", 1, 2, 1, 11);
    // An empty slave id is accepted and stored as 0.
    QTest::newRow("fc 3 length 1") << "T" << "" << 2 << "1" << "1" << "" << entry("T", 0, 3, 1, 1);

    // Name, address and length are all wrong here; the message about the name shows that its check
    // comes first. The rows below fix the rest of the order: an empty name is refused before a bad
    // length, and a bad length before a bad address.
    QTest::newRow("nine characters before other checks") << "ABCDEFGHI" << "1" << 2 << "0" << "0"
                                                         << name8 << Regs();
    QTest::newRow("empty name") << "" << "1" << 2 << "0" << "0" << noName << Regs();
    QTest::newRow("fc 3 length 0") << "T" << "1" << 2 << "1" << "0" << len10 << Regs();
    QTest::newRow("fc 4 length 11") << "T" << "1" << 3 << "1" << "11" << len10 << Regs();
    // 65537 cut to 16 bits would be 1 and would pass, so the limit has to be tested on the full
    // number.
    QTest::newRow("fc 3 length 65537") << "T" << "1" << 2 << "1" << "65537" << len10 << Regs();
    QTest::newRow("fc 3 length empty") << "T" << "1" << 2 << "1" << "" << len10 << Regs();
    // Codes 1 and 2 allow a length up to 80, codes 3 and 4 only up to 10. Length 11 is therefore
    // written for code 2 above and refused for code 4.
    QTest::newRow("fc 1 length 81") << "T" << "1" << 0 << "1" << "81" << len80 << Regs();
    QTest::newRow("fc 2 length empty") << "T" << "1" << 1 << "1" << "" << len80 << Regs();
    QTest::newRow("length before address") << "T" << "1" << 2 << "0" << "0" << len10 << Regs();
    QTest::newRow("address empty") << "T" << "1" << 2 << "" << "1" << plc << Regs();
    QTest::newRow("address 0") << "T" << "1" << 2 << "0" << "1" << plc << Regs();
    // One above the largest 16-bit address; cut to 16 bits it would become 0.
    QTest::newRow("address 65536") << "T" << "1" << 2 << "65536" << "1" << plc << Regs();
    // Stored as zero bytes, such a name would free the entry it is written to.
    QTest::newRow("outside latin-1") << QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97") << "1" << 2
                                     << "100" << "2" << notLatin1 << Regs();
    // The first two characters fit Latin-1, but the euro sign does not. One such character is
    // enough to refuse the whole name.
    QTest::newRow("outside latin-1 after latin-1") << QString::fromUtf8("T\xC3\xA9\xE2\x82\xAC") << "1"
                                                   << 2 << "100" << "2" << notLatin1 << Regs();
    QTest::newRow("pasted tab") << "\t" << "1" << 2 << "100" << "2" << control << Regs();
    QTest::newRow("pasted line feed") << "PUMP\n" << "1" << 2 << "100" << "2" << control << Regs();
    // 0x7F is a control character too, although it lies above the printable ASCII range and not
    // below it.
    QTest::newRow("DEL") << QString("P") + QChar(0x7F) << "1" << 2 << "100" << "2" << control << Regs();
}

void TestSensor::addChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, slaveId);
    QFETCH(int, functionIndex);
    QFETCH(QString, address);
    QFETCH(QString, length);
    QFETCH(QString, message);
    QFETCH(Regs, registers);

    // Add works only once the first block has been read. The device holds no entries yet, so the
    // reload leaves entry 0 free and an accepted row has to land at register 500.
    reloadDevice();
    device->clearLog();
    boxes->clear();

    w->ui->sensorTypeLineEdit->setText(name);
    w->ui->sensorSlaveId->setText(slaveId);
    w->ui->sensorFunCodeCombox->setCurrentIndex(functionIndex);
    w->ui->sensorPLCAddress->setText(address);
    w->ui->sensorLength->setText(length);
    w->ui->sensorAddPushButton->click();

    if (!message.isEmpty()) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->boxes().at(0).title, QString("Error"));
        QCOMPARE(boxes->boxes().at(0).text, message);
        QVERIFY(boxes->boxes().at(0).hadButtons);
        // Gives a write that should not happen time to reach the device; checking at once could
        // pass too early.
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        QVERIFY(w->sensorRows.at(0).name.isEmpty());
        QVERIFY(!rowShown(0));
        return;
    }

    QVERIFY(boxes->boxes().isEmpty());
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), kFirst);
    // The request is compared as sent and, on the next line, the device's registers as they stand
    // afterwards, so an error on either side shows.
    QCOMPARE(writes().at(0).values, registers);
    QCOMPARE(device->registerValues(kFirst, 7), registers);
    // The status line changes only after the device has confirmed the write, hence the wait.
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    QCOMPARE(w->sensorRows.at(0).name, name);
    // The window's rows and the model behind the view each hold a list, and both have to carry the
    // new entry.
    QCOMPARE(w->sensorModel->rows.at(0).name, name);
    QVERIFY(rowShown(0));
}

// How the table stands when Add is pressed. The values go through the data table as int, and the
// switch in addSlot prepares device and window for each of them.
enum AddScenario { FirstFree, EmptyNameReused, AllFull, BeforeReload, AfterClear, FirstBlockFailed,
                   FirstBlockShort, SecondBlockFree };

void TestSensor::addSlot_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<int>("slot");        // -1: nothing written
    QTest::addColumn<QString>("title");   // box expected, empty for none
    QTest::addColumn<QString>("text");

    const QString reloadFirst = "Please Update Sensor Configure Firstly";
    QTest::newRow("first free slot") << int(FirstFree) << 2 << "" << "";
    QTest::newRow("entry with an empty name is free") << int(EmptyNameReused) << 0 << "" << "";
    // With no free entry, Add writes nothing and opens no box, unlike the cases that ask for a
    // reload first.
    QTest::newRow("all twenty hold names") << int(AllFull) << -1 << "" << "";
    QTest::newRow("before any reload") << int(BeforeReload) << -1 << "Information" << reloadFirst;
    QTest::newRow("after clear") << int(AfterClear) << -1 << "Information" << reloadFirst;
    QTest::newRow("first block unread") << int(FirstBlockFailed) << -1 << "Information"
                                        << reloadFirst;
    QTest::newRow("first block answered short") << int(FirstBlockShort) << -1 << "Information"
                                                << reloadFirst;
    QTest::newRow("free slot in the second block") << int(SecondBlockFree) << 10 << "" << "";
}

void TestSensor::addSlot()
{
    QFETCH(int, scenario);
    QFETCH(int, slot);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // A named entry in slot 0 that has to survive whenever Add refuses. If Add took unread entries
    // for free ones, it would overwrite this one.
    const Regs kept = entry("KEEP", 9, 3, 40, 2);
    switch (scenario) {
    case FirstFree:
        device->setRegisters(kFirst, entry("S0", 1, 3, 1, 1) + entry("S1", 2, 3, 1, 1));
        reloadDevice();
        break;
    case EmptyNameReused:
        // The first byte is zero, so the name is empty although the slave id, code, address and
        // length are set. The entry counts as free and slot 0 is reused.
        device->setRegisters(kFirst, Regs{0x0041, 0, 0, 0, 0x0301, 5, 1});
        reloadDevice();
        break;
    case AllFull:
        for (int k = 0; k < 20; ++k)
            device->setRegisters(quint16(kFirst + 7 * k), entry("F" + QByteArray::number(k), 1, 3, 1, 1));
        reloadDevice();
        break;
    case BeforeReload:
        // The entry is on the device but was never read, so the window cannot know that slot 0 is
        // taken.
        device->setRegisters(kFirst, kept);
        break;
    case AfterClear:
        device->setRegisters(kFirst, kept);
        reloadDevice();
        // Clear empties the rows, which makes them look free while the device still holds the
        // entry. Add therefore has to ask for a reload again.
        w->ui->sensorClearPushButton->click();
        break;
    case FirstBlockFailed:
        device->setRegisters(kFirst, kept);
        // Only entries 1-10 fail here while the second block is read, so the configuration counts
        // as loaded. Add still has to refuse, because a free entry in an unread block cannot be
        // told from a used one.
        device->answerException(500, 569, 2);
        reloadDevice();
        // The rule is removed before Add is pressed, so that a wrong write would reach the
        // registers and be seen in the comparison with kept.
        device->clearRules();
        break;
    case FirstBlockShort:
        // Entry 0 holds a name and would be read; entries 5-9 would not.
        device->setRegisters(kFirst, kept);
        // 35 registers are five whole entries out of ten.
        device->answerShort(500, 569, 35);
        reloadDevice();
        device->clearRules();
        break;
    case SecondBlockFree:
        // Fills slots 0-9, so the first free one is slot 10 at register 570, the start of the
        // second block.
        for (int k = 0; k < 10; ++k)
            device->setRegisters(quint16(kFirst + 7 * k), entry("F" + QByteArray::number(k), 1, 3, 1, 1));
        reloadDevice();
        break;
    }
    device->clearLog();
    boxes->clear();

    w->ui->sensorTypeLineEdit->setText("NEW");
    w->ui->sensorSlaveId->setText("3");
    w->ui->sensorFunCodeCombox->setCurrentIndex(2);
    w->ui->sensorPLCAddress->setText("7");
    w->ui->sensorLength->setText("4");
    w->ui->sensorAddPushButton->click();

    if (title.isEmpty()) {
        QVERIFY(boxes->boxes().isEmpty());
    } else {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->boxes().at(0).title, title);
        QCOMPARE(boxes->boxes().at(0).text, text);
    }

    if (slot < 0) {
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        if (scenario != AllFull)
            QCOMPARE(device->registerValues(kFirst, 7), kept);
        // The refused entry must not appear in the window either, in any of its 50 rows.
        for (int r = 0; r < 50; ++r)
            QVERIFY(w->sensorRows.at(r).name != "NEW");
    } else {
        QTRY_COMPARE(writes().size(), 1);
        QCOMPARE(int(writes().at(0).address), kFirst + 7 * slot);
        QCOMPARE(device->registerValues(quint16(kFirst + 7 * slot), 7), entry("NEW", 3, 3, 7, 4));
        QCOMPARE(w->sensorRows.at(slot).name, QString("NEW"));
        // A row's sequence is its slot number, counted from 0.
        QCOMPARE(int(w->sensorRows.at(slot).sequence), slot);
        QVERIFY(rowShown(slot));
    }
    // The device's table has twenty entries, so rows 20-49 stay hidden whatever the scenario.
    for (int r = 20; r < 50; ++r)
        QVERIFY(!rowShown(r));
}

// ---------------------------------------------------------------- Reload

void TestSensor::reload_data()
{
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<bool>("secondFails");
    QTest::addColumn<bool>("shortReply");   // a failing block answers 35 registers

    QTest::newRow("both blocks read") << false << false << false;
    QTest::newRow("first block fails") << true << false << false;
    QTest::newRow("second block fails") << false << true << false;
    QTest::newRow("both blocks fail") << true << true << false;
    QTest::newRow("first block short") << true << false << true;
    QTest::newRow("second block short") << false << true << true;
}

void TestSensor::reload()
{
    QFETCH(bool, firstFails);
    QFETCH(bool, secondFails);
    QFETCH(bool, shortReply);

    // Entries 0-19; entry 4 has an empty name, entry 13 odd values.
    for (int k = 0; k < 20; ++k)
        device->setRegisters(quint16(kFirst + 7 * k),
                          entry("E" + QByteArray::number(k), k + 1, 1 + k % 4, 100 + k, 1 + k % 10));
    // The name's first byte is zero, so row 4 has to stay empty and hidden even when its block is
    // read.
    device->setRegisters(kFirst + 7 * 4, Regs{0x0045, 0, 0, 0, 0x0301, 1, 1});
    // Extreme values for the display: 0xFFFF has to appear as 65535 in the address column and as
    // -1 in the length column.
    device->setRegisters(kFirst + 7 * 13, entry("ODD", 0, 3, 0xFFFF, 0xFFFF));
    if (firstFails && shortReply)
        device->answerShort(500, 569, 35);
    else if (firstFails)
        device->answerException(500, 569, 2);
    // The second block fails with code 11 and the first with 2, so the status text tells which
    // failure was reported.
    if (secondFails && shortReply)
        device->answerShort(570, 639, 35);
    else if (secondFails)
        device->answerException(570, 639, 11);

    // Rows that Add filled before are emptied by the reload.
    w->sensorRows[30].name = "LOCAL";

    reloadDevice();

    // Two reads of 70 registers, at 500 and 570.
    const auto requests = device->requests();
    // Both reads are sent in every case: a failed first block does not keep the second from being
    // tried.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(int(requests.at(0).functionCode), 3);
    QCOMPARE(int(requests.at(0).address), 500);
    QCOMPARE(int(requests.at(0).count), 70);
    QCOMPARE(int(requests.at(1).address), 570);
    QCOMPARE(int(requests.at(1).count), 70);

    const BoxCatcher::Box box = boxes->last();
    if (!firstFails && !secondFails) {
        QCOMPARE(box.text, QString("Read sensor-Configuration done, thanks for patience"));
        QCOMPARE(box.iconText, QString("Tip"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QVERIFY(!box.hadButtons);
        // A tip box without buttons has to close on its own. The catcher marks it as forced if it
        // had to close it after the two seconds set in init.
        QVERIFY2(!box.forced, "the tip box did not close by itself");
        QCOMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    } else {
        QCOMPARE(box.title, QString("Error"));
        QCOMPARE(box.text, QString("Read sensor-Configuration failed, please reload."));
    }
    if (firstFails || secondFails) {
        // The first failure stays, named after its block.
        const QString status = w->statusBar()->currentMessage();
        // When both blocks fail, the text has to name entries 1-10; the later failure must not
        // replace the first.
        const QString step = firstFails ? "Entries 1-10: " : "Entries 11-20: ";
        if (shortReply)
            QCOMPARE(status, step + "Read response error: the device answered 35 of 70 registers.");
        else
            QVERIFY2(status.startsWith(step + "Read response error: ")
                         && status.endsWith(firstFails ? " (Mobus exception: 0x2)" : " (Mobus exception: 0xb)"),
                     qPrintable(status));
    }
    // One block read is enough to count as loaded; only when both fail does it stay false.
    QCOMPARE(w->sensorConfigLoaded, !(firstFails && secondFails));

    for (int r = 0; r < 20; ++r) {
        // Rows 0-9 come from the block at 500 and rows 10-19 from the block at 570. A short reply
        // fails its whole block: the five entries that did arrive are not shown either.
        const bool failed = (r < 10) ? firstFails : secondFails;
        const SensorRow &row = w->sensorRows.at(r);
        const SensorRow &shown = w->sensorModel->rows.at(r);
        QCOMPARE(int(row.sequence), r);
        if (failed || r == 4) {
            QVERIFY2(row.name.isEmpty(), qPrintable(QString::number(r)));
            QVERIFY(!rowShown(r));
            continue;
        }
        QVERIFY(rowShown(r));
        QCOMPARE(shown.name, row.name);
        if (r == 13) {
            QCOMPARE(row.name, QString("ODD"));
            // Column 1 holds the slave id, column 3 the address and column 4 the length.
            QCOMPARE(w->sensorModel->index(r, 3).data().toString(), QString("65535"));
            QCOMPARE(w->sensorModel->index(r, 4).data().toString(), QString("-1"));
            continue;
        }
        QCOMPARE(row.name, "E" + QString::number(r));
        QCOMPARE(int(row.slaveId), r + 1);
        QCOMPARE(int(row.functionCode), 1 + r % 4);
        QCOMPARE(int(row.address), 100 + r);
        QCOMPARE(int(row.length), 1 + r % 10);
        QCOMPARE(w->sensorModel->index(r, 1).data().toInt(), r + 1);
    }
    QVERIFY(w->sensorRows.at(30).name.isEmpty());
    for (int r = 20; r < 50; ++r)
        QVERIFY(!rowShown(r));
}

// A reply that comes after Reload's waits (but within the client's time-out)
// is waited for: it fills and shows its rows before Reload reports.
void TestSensor::reloadLateReply()
{
    // Entry 12 starts at 500 + 84 = 584, inside the block whose answer is delayed.
    device->setRegisters(kFirst + 7 * 12, entry("LATE", 4, 3, 10, 2));
    device->answerLate(570, 639, 700);

    reloadDevice();
    QCOMPARE(boxes->last().text, QString("Read sensor-Configuration done, thanks for patience"));
    QCOMPARE(w->sensorRows.at(12).name, QString("LATE"));
    QCOMPARE(w->sensorModel->rows.at(12).name, QString("LATE"));
    QVERIFY(rowShown(12));
    QCOMPARE(w->statusBar()->currentMessage(), QString("OK!"));
}

// ---------------------------------------------------------------- edit dialog

void TestSensor::dialogChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("slaveId");
    QTest::addColumn<int>("functionIndex");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("message");   // empty: the row is stored

    const QString id = "Please set ID number between 0 and 255.";
    const QString plc = "Please set PLC Address between 1 and 65535.";
    const QString name8 = "Please set RTU number with maximum 8 word.";
    const QString noName = "Please set RTU number.";
    const QString len10 = "Please set Length number between 1 and 10.";
    const QString len80 = "Please set Length number between 1 and 80.";
    const QString notLatin1 = "Please set RTU number with Latin-1 characters only.";
    const QString control = "Please set RTU number without control characters.";

    QTest::newRow("valid") << "ABCDEFGH" << "255" << 3 << "65535" << "10" << "";
    QTest::newRow("empty slave id counts as 0") << "X" << "" << 2 << "1" << "1" << "";
    QTest::newRow("fc 1 length 80") << "X" << "1" << 0 << "1" << "80" << "";
    // Here id, address, name and length are all wrong, and the id is reported. The dialog checks
    // in another order than Add: id, address, name, then length.
    QTest::newRow("slave id 256 first") << "" << "256" << 2 << "0" << "0" << id;
    QTest::newRow("address 0 before name") << "" << "1" << 2 << "0" << "0" << plc;
    QTest::newRow("address 65536") << "X" << "1" << 2 << "65536" << "1" << plc;
    QTest::newRow("nine characters") << "ABCDEFGHI" << "1" << 2 << "1" << "0" << name8;
    QTest::newRow("empty name before length") << "" << "1" << 2 << "1" << "0" << noName;
    QTest::newRow("fc 4 length 11") << "X" << "1" << 3 << "1" << "11" << len10;
    QTest::newRow("fc 3 length 0") << "X" << "1" << 2 << "1" << "0" << len10;
    QTest::newRow("fc 2 length 81") << "X" << "1" << 1 << "1" << "81" << len80;
    // Index -1 means that no function code is chosen. The limit of 80 applies then, not the limit
    // of 10.
    QTest::newRow("no function code, length 81") << "X" << "1" << -1 << "1" << "81" << len80;
    QTest::newRow("latin-1") << QString::fromUtf8("\xC3\xA9") << "1" << 2 << "1" << "1" << "";
    QTest::newRow("outside latin-1") << QString::fromUtf8("\xE6\xB8\xA9\xE5\xBA\xA6") << "1" << 2
                                     << "1" << "1" << notLatin1;
    QTest::newRow("pasted tab") << "\t" << "1" << 2 << "1" << "1" << control;
    QTest::newRow("pasted carriage return") << "FLOW\r" << "1" << 2 << "1" << "1" << control;
    QTest::newRow("control before length") << "X\n" << "1" << 2 << "1" << "0" << control;
}

void TestSensor::dialogChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, slaveId);
    QFETCH(int, functionIndex);
    QFETCH(QString, address);
    QFETCH(QString, length);
    QFETCH(QString, message);

    sensor_edit *dialog = w->sensorEditDialog;
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), static_cast<QWidget *>(w));
    dialog->row = 5;
    w->sensorRows[5].name = "OLD";
    w->sensorRows[5].value = "12";
    // As after a reload of entries 1-10 from this device.
    w->sensorConfigLoaded = true;
    w->sensorTable.blocksRead = 0x1;
    // As Edit opens it: the dialog stores only over the row it was filled from.
    dialog->fillFromSensorRow();
    dialog->show();

    field(dialog, "sensorTypeLE")->setText(name);
    field(dialog, "sensorSlaveId")->setText(slaveId);
    codeBox(dialog)->setCurrentIndex(functionIndex);
    field(dialog, "sensorPLCAddress")->setText(address);
    field(dialog, "sensorLLE")->setText(length);
    editButton(dialog)->click();

    if (!message.isEmpty()) {
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->boxes().at(0).title, QString("Error"));
        QCOMPARE(boxes->boxes().at(0).text, message);
        // A refused entry leaves the dialog open with the stored row and its value unchanged, and
        // the done flag unset, so an Edit that waits on it would go on waiting.
        QVERIFY(dialog->isVisible());
        QVERIFY(!w->sensorEditDone);
        QCOMPARE(w->sensorRows.at(5).name, QString("OLD"));
        QCOMPARE(w->sensorRows.at(5).value, QString("12"));
        dialog->close();
        return;
    }

    QVERIFY(boxes->boxes().isEmpty());
    QVERIFY(!dialog->isVisible());
    // Storing sets the flag that ends Edit's wait. The dialog was shown directly here, with no
    // Edit running to reset it, so it can still be read.
    QVERIFY(w->sensorEditDone);
    const SensorRow &row = w->sensorRows.at(5);
    QCOMPARE(row.name, name);
    // An empty id gives 0 in toInt(), which matches the row where it counts as 0.
    QCOMPARE(int(row.slaveId), slaveId.toInt());
    QCOMPARE(int(row.functionCode), functionIndex + 1);
    QCOMPARE(int(row.address), address.toInt());
    QCOMPARE(int(row.length), length.toInt());
    // The value "12" read for the old entry does not stay with the new one; the text "null" takes
    // its place.
    QCOMPARE(row.value, QString("null"));
    QCOMPARE(int(row.sequence), 5);
    QTest::qWait(100);
    QVERIFY(writes().isEmpty());   // the dialog itself sends nothing
}

// ---------------------------------------------------------------- Edit

enum EditWay { ByMenu, ByDoubleClick };
// How the dialog is left. Storing leads to one write; both ways of closing without storing must
// lead to none.
enum EditEnd { Stored, ClosedWithoutEdit, CheckFailsThenClosed };

void TestSensor::edit_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("end");

    QTest::newRow("menu, stored") << int(ByMenu) << int(Stored);
    QTest::newRow("double click, stored") << int(ByDoubleClick) << int(Stored);
    QTest::newRow("menu, closed without edit") << int(ByMenu) << int(ClosedWithoutEdit);
    QTest::newRow("double click, check fails then closed") << int(ByDoubleClick)
                                                          << int(CheckFailsThenClosed);
}

void TestSensor::edit()
{
    QFETCH(int, way);
    QFETCH(int, end);

    const int slot = 3;
    for (int k = 0; k < 6; ++k)
        device->setRegisters(quint16(kFirst + 7 * k), entry("S" + QByteArray::number(k), k, 3, 10 + k, 2));
    reloadDevice();
    device->clearLog();
    boxes->clear();

    sensor_edit *dialog = w->sensorEditDialog;
    QString title, filledName, filledSlave, filledAddress, filledLength;
    // Neither a valid index nor the -1 of an empty combo box, so a value that was never read from
    // the dialog cannot pass for a real one.
    int filledCode = -2;
    bool visibleAfterFailedCheck = false;
    bool acted = false;
    QTimer driver;
    // Edit does not return until the dialog is finished, so the test cannot act on the dialog from
    // the lines after the call. This timer runs inside that wait, reads what the dialog was filled
    // with and then works its fields and button.
    connect(&driver, &QTimer::timeout, this, [&] {
        if (acted || !dialog->isVisible())
            return;
        // The timer fires every 5 ms; setting the flag first makes sure the steps run once, even
        // if it fires again while they are running.
        acted = true;
        title = dialog->windowTitle();
        filledName = field(dialog, "sensorTypeLE")->text();
        filledSlave = field(dialog, "sensorSlaveId")->text();
        filledCode = codeBox(dialog)->currentIndex();
        filledAddress = field(dialog, "sensorPLCAddress")->text();
        filledLength = field(dialog, "sensorLLE")->text();
        if (end == ClosedWithoutEdit) {
            dialog->close();
            return;
        }
        field(dialog, "sensorTypeLE")->setText("EDITED");
        field(dialog, "sensorSlaveId")->setText("77");
        codeBox(dialog)->setCurrentIndex(0);
        // Address 0 makes the dialog's check fail, which opens the error box and keeps the dialog
        // open. Closing it afterwards has to end Edit's wait without a write.
        field(dialog, "sensorPLCAddress")->setText(end == Stored ? "4000" : "0");
        field(dialog, "sensorLLE")->setText("64");
        editButton(dialog)->click();
        if (end == CheckFailsThenClosed) {
            visibleAfterFailedCheck = dialog->isVisible();
            dialog->close();
        }
    });
    driver.start(5);

    // Ends the wait if nothing else does, so a hang shows as a failure.
    bool rescued = false;
    // The dialog is the timer's context object, so the lambda cannot run once the dialog is gone.
    // That matters because it writes to a local variable of this function.
    QTimer::singleShot(10000, dialog, [&] {
        rescued = true;
        w->sensorEditDone = true;
        dialog->hide();
    });

    if (way == ByMenu) {
        // sensMensu opens the menu for the row at this position. The menu is then hidden and its
        // action triggered directly, so the test needs no clicks on a popup; trigger() comes back
        // when the edit is over.
        w->sensMensu(rowPos(slot));
        QVERIFY(w->sensorMenu->isVisible());
        QCOMPARE(w->sensorMenu->actions().at(0)->text(), QString("Edit"));
        w->sensorMenu->hide();
        w->sensorMenu->actions().at(0)->trigger();
    } else {
        // Double-click as the view delivers it.
        const QPoint pos = rowPos(slot);
        QWidget *viewport = w->ui->sensorTableView->viewport();
        // A plain click comes first, as with a real double click, and makes the row the current
        // one.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
    }
    driver.stop();

    QVERIFY(acted);
    QVERIFY2(!rescued, "the edit wait did not end");
    QCOMPARE(title, QString("Sensor Setting"));
    QCOMPARE(filledName, QString("S3"));
    QCOMPARE(filledSlave, QString("3"));
    // Index 2 stands for function code 3. With slot 3 the address is 10 + 3 = 13.
    QCOMPARE(filledCode, 2);
    QCOMPARE(filledAddress, QString("13"));
    QCOMPARE(filledLength, QString("2"));
    QVERIFY(!dialog->isVisible());
    // The flag must be back to false after the wait, whichever way it ended, or the next Edit
    // would find it already set.
    QVERIFY(!w->sensorEditDone);

    if (end == Stored) {
        QTRY_COMPARE(writes().size(), 1);
        // Slot 3 is written at 500 + 21 = 521, seven registers in one request.
        QCOMPARE(int(writes().at(0).address), kFirst + 7 * slot);
        QCOMPARE(device->registerValues(kFirst + 7 * slot, 7), entry("EDITED", 77, 1, 4000, 64));
        QCOMPARE(w->sensorModel->rows.at(slot).name, QString("EDITED"));
        QCOMPARE(w->sensorRows.at(slot).value, QString("null"));
        QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    } else {
        if (end == CheckFailsThenClosed) {
            QVERIFY(visibleAfterFailedCheck);
            QCOMPARE(boxes->count(), 1);
            QCOMPARE(boxes->boxes().at(0).text, QString("Please set PLC Address between 1 and 65535."));
        }
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        QCOMPARE(w->sensorRows.at(slot).name, QString("S3"));
    }
    // Neighbours untouched.
    QCOMPARE(device->registerValues(kFirst + 7 * 2, 7), entry("S2", 2, 3, 12, 2));
    QCOMPARE(device->registerValues(kFirst + 7 * 4, 7), entry("S4", 4, 3, 14, 2));
}

// The name an Edit gives an entry -> the box that refuses it (empty: the
// entry is written with it); a refused name leaves the device's entry as
// it was once the dialog is closed.
void TestSensor::editName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("latin1");   // the name as the device holds it
    QTest::addColumn<QString>("refusal");

    const QString notLatin1 = "Please set RTU number with Latin-1 characters only.";
    const QString control = "Please set RTU number without control characters.";
    QTest::newRow("plain") << "FLOW" << QByteArray("FLOW") << "";
    QTest::newRow("latin-1") << QString::fromUtf8("\xC3\xA9t\xC3\xA9") << QByteArray("\xE9t\xE9") << "";
    QTest::newRow("outside latin-1") << QString::fromUtf8("\xE6\xB8\xA9\xE5\xBA\xA6") << QByteArray()
                                     << notLatin1;
    QTest::newRow("pasted tab") << "\t" << QByteArray() << control;
    QTest::newRow("pasted line feed") << "FLOW\n" << QByteArray() << control;
}

void TestSensor::editName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, latin1);
    QFETCH(QString, refusal);

    const int slot = 1;
    const Regs before = entry("OLD", 4, 3, 40, 2);
    device->setRegisters(kFirst, entry("S0", 1, 3, 10, 2) + before);
    reloadDevice();
    device->clearLog();
    boxes->clear();

    sensor_edit *dialog = w->sensorEditDialog;
    bool pressed = false;
    bool openAfterRefusal = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (pressed || !dialog->isVisible())
            return;
        pressed = true;
        field(dialog, "sensorTypeLE")->setText(name);
        editButton(dialog)->click();
        // After a refusal the dialog stays open and sensEdit goes on waiting, so the test has to
        // close it.
        if (!refusal.isEmpty()) {
            openAfterRefusal = dialog->isVisible();
            dialog->close();
        }
    });
    driver.start(5);
    bool rescued = false;
    QTimer::singleShot(10000, dialog, [&] {
        rescued = true;
        dialog->hide();
    });

    // sensEdit is called here without the menu and works on the view's current row, so that has to
    // be set first.
    w->ui->sensorTableView->setCurrentIndex(w->sensorModel->index(slot, 0));
    w->sensEdit();
    driver.stop();
    QVERIFY(pressed);
    QVERIFY2(!rescued, "the edit wait did not end");

    if (!refusal.isEmpty()) {
        QVERIFY(openAfterRefusal);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("Error"));
        QCOMPARE(boxes->last().text, refusal);
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        QCOMPARE(device->registerValues(kFirst + 7 * slot, 7), before);
        QCOMPARE(w->sensorRows.at(slot).name, QString("OLD"));
        QVERIFY(rowShown(slot));
        return;
    }

    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(device->registerValues(kFirst + 7 * slot, 7), entry(latin1, 4, 3, 40, 2));
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
    QCOMPARE(w->sensorRows.at(slot).name, name);
}

// While one edit waits, another request only brings the dialog forward.
void TestSensor::secondEditWhileOpen()
{
    device->setRegisters(kFirst, entry("A", 1, 3, 1, 1) + entry("B", 2, 3, 2, 1));
    reloadDevice();
    device->clearLog();

    sensor_edit *dialog = w->sensorEditDialog;
    int step = 0;
    int rowDuringSecond = -1;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (!dialog->isVisible())
            return;
        // The step is raised before sensEdit is called again, so a further timer tick cannot start
        // these steps a second time.
        if (step == 0) {
            step = 1;
            w->ui->sensorTableView->setCurrentIndex(w->sensorModel->index(1, 0));
            w->sensEdit();   // returns at once
            // Still 0, although the current row is now 1: the dialog keeps working on the entry it
            // was opened for.
            rowDuringSecond = dialog->row;
            field(dialog, "sensorLLE")->setText("9");
            editButton(dialog)->click();
        }
    });
    driver.start(5);

    w->ui->sensorTableView->setCurrentIndex(w->sensorModel->index(0, 0));
    // Comes back once the button pressed by the timer has stored the row.
    w->sensEdit();
    driver.stop();

    QCOMPARE(step, 1);
    QCOMPARE(rowDuringSecond, 0);
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(int(writes().at(0).address), kFirst);
    // The new length 9 belongs to entry A. Reading 14 registers also shows that entry B, the row
    // asked for second, was not touched.
    QCOMPARE(device->registerValues(kFirst, 14), entry("A", 1, 3, 1, 9) + entry("B", 2, 3, 2, 1));
}

// Edit, like Delete, refuses a row whose entry changed after the menu
// opened on it: no dialog, nothing written.
void TestSensor::editChangedEntry_data()
{
    QTest::addColumn<bool>("replaced");   // false: cleared

    QTest::newRow("row cleared under the menu") << false;
    QTest::newRow("row reloaded with another entry under the menu") << true;
}

void TestSensor::editChangedEntry()
{
    QFETCH(bool, replaced);

    const int slot = 1;
    device->setRegisters(kFirst, entry("E0", 1, 3, 1, 1) + entry("E1", 2, 3, 2, 1));
    reloadDevice();

    // Opening the menu fixes the row and the entry that Edit will act on. The change below happens
    // between that and the choice of the action.
    w->sensMensu(rowPos(slot));
    QVERIFY(w->sensorMenu->isVisible());
    w->sensorMenu->hide();
    if (replaced) {
        device->setRegisters(kFirst + 7 * slot, entry("OTHER", 5, 4, 9, 3));
        // Window and device agree on "OTHER" again after this, yet Edit has to refuse, because it
        // is not the entry the menu was opened on.
        reloadDevice();
    } else {
        w->ui->sensorClearPushButton->click();
    }
    device->clearLog();
    boxes->clear();
    // Taken after the change, so it is compared with what the device holds when Edit is chosen.
    const Regs before = device->registerValues(kFirst + 7 * slot, 7);

    bool dialogShown = false;
    QTimer watch;
    // Closes a dialog that opens against expectation, so that Edit's wait ends and the test fails
    // on the flag instead of hanging.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (w->sensorEditDialog->isVisible()) {
            dialogShown = true;
            w->sensorEditDialog->close();
        }
    });
    watch.start(5);
    w->sensorMenu->actions().at(0)->trigger();
    QTest::qWait(200);
    watch.stop();

    QVERIFY(!dialogShown);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->boxes().at(0).title, QString("Error"));
    QCOMPARE(boxes->boxes().at(0).text,
             QString("The sensor entry has changed, please check it and try again."));
    QVERIFY(writes().isEmpty());
    QCOMPARE(device->registerValues(kFirst + 7 * slot, 7), before);
    QCOMPARE(device->registerValues(kFirst, 7), entry("E0", 1, 3, 1, 1));
}

// ---------------------------------------------------------------- Delete

enum DeleteCase { DeleteShown, ClearedUnderMenu, ReplacedUnderMenu, NoCurrentRow };

void TestSensor::deleteEntry_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("written");

    QTest::newRow("row under the menu") << int(DeleteShown) << true;
    QTest::newRow("row cleared under the menu") << int(ClearedUnderMenu) << false;
    QTest::newRow("row reloaded with another entry under the menu") << int(ReplacedUnderMenu)
                                                                   << false;
    QTest::newRow("no current row") << int(NoCurrentRow) << false;
}

void TestSensor::deleteEntry()
{
    QFETCH(int, which);
    QFETCH(bool, written);

    const int slot = 2;
    for (int k = 0; k < 4; ++k)
        device->setRegisters(quint16(kFirst + 7 * k), entry("D" + QByteArray::number(k), 1, 3, 1, 1));
    reloadDevice();
    device->clearLog();
    boxes->clear();

    QAction *deleteAction = w->sensorMenu->actions().at(1);
    // The actions are found by position, Edit at 0 and Delete at 1; this check catches a changed
    // order before the wrong one is triggered.
    QCOMPARE(deleteAction->text(), QString("Delete"));

    if (which != NoCurrentRow) {
        const QPoint pos = rowPos(slot);
        // The right click makes the row current, as it would for a user, and sensMensu is then
        // called with the same position to open the menu.
        QTest::mouseClick(w->ui->sensorTableView->viewport(), Qt::RightButton, {}, pos);
        w->sensMensu(pos);
        QVERIFY(w->sensorMenu->isVisible());
        w->sensorMenu->hide();
    }
    if (which == ClearedUnderMenu)
        w->ui->sensorClearPushButton->click();
    if (which == ReplacedUnderMenu) {
        device->setRegisters(kFirst + 7 * slot, entry("OTHER", 5, 4, 9, 3));
        reloadDevice();
        device->clearLog();
        boxes->clear();
    }
    const Regs before = device->registerValues(kFirst + 7 * slot, 7);

    // No row was clicked, so the view has no current one. sensDelete is called directly because
    // the menu needs a row to open on.
    if (which == NoCurrentRow)
        w->sensDelete();
    else
        deleteAction->trigger();

    if (written) {
        QVERIFY(boxes->boxes().isEmpty());
        QTRY_COMPARE(writes().size(), 1);
        QCOMPARE(int(writes().at(0).address), kFirst + 7 * slot);
        // Deleting writes seven zeros over the entry. Its name is then empty, which is what makes
        // Add treat the slot as free.
        QCOMPARE(writes().at(0).values, Regs(7, 0));
        QCOMPARE(device->registerValues(kFirst + 7 * slot, 7), Regs(7, 0));
        QTRY_COMPARE(w->statusBar()->currentMessage(), QString("OK!"));
        QVERIFY(w->sensorRows.at(slot).name.isEmpty());
        // The row stays in the list, emptied and marked as deleted; the view just hides it.
        QCOMPARE(int(w->sensorRows.at(slot).deleted), 1);
        QVERIFY(!rowShown(slot));
    } else {
        if (which != NoCurrentRow) {
            QCOMPARE(boxes->count(), 1);
            QCOMPARE(boxes->boxes().at(0).title, QString("Error"));
            QCOMPARE(boxes->boxes().at(0).text,
                     QString("The sensor entry has changed, please check it and try again."));
        }
        QTest::qWait(200);
        QVERIFY(writes().isEmpty());
        QCOMPARE(device->registerValues(kFirst + 7 * slot, 7), before);
        // Entry 0 is checked too, since a missing row taken for row 0 would clear this one.
        QCOMPARE(device->registerValues(kFirst, 7), entry("D0", 1, 3, 1, 1));
    }
    QCOMPARE(device->registerValues(kFirst + 7 * 1, 7), entry("D1", 1, 3, 1, 1));
    QCOMPARE(device->registerValues(kFirst + 7 * 3, 7), entry("D3", 1, 3, 1, 1));
}

// ---------------------------------------------------------------- Check Value

void TestSensor::checkValue()
{
    // Before any reload, Check Value only asks for one: no request may reach the device.
    w->ui->sensorCheckPushButton->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->boxes().at(0).title, QString("Information"));
    QCOMPARE(boxes->boxes().at(0).text, QString("Please Update Sensor Configure Firstly"));
    QVERIFY(device->requests().isEmpty());

    device->setRegisters(kFirst, entry("V0", 1, 3, 1, 1));
    reloadDevice();
    Regs values;
    // Gives each register its own value, so one that lands in the wrong row shows. The largest, 49
    // * 1000 + 7 = 49007, still fits in 16 bits.
    for (int k = 0; k < 50; ++k)
        values << quint16(k * 1000 + 7);
    // Values are shown unsigned: 0xFFFF has to appear as 65535, not as -1 like a length.
    values[1] = 0xFFFF;
    device->setRegisters(700, values);
    device->clearLog();
    boxes->clear();

    w->ui->sensorCheckPushButton->click();
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(int(device->requests().at(0).address), 700);
    // One request covers the values of all 50 rows, register 700 + r for row r.
    QCOMPARE(int(device->requests().at(0).count), 50);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->boxes().at(0).title, QString("Read Value"));
    QCOMPARE(boxes->boxes().at(0).text, QString("Read sensor-data done, thanks for patience."));
    // Waits for the last row to be filled; the rows before it are then compared directly.
    QTRY_COMPARE(w->sensorRows.at(49).value, QString::number(49 * 1000 + 7));
    QCOMPARE(w->sensorRows.at(0).value, QString("7"));
    QCOMPARE(w->sensorRows.at(1).value, QString("65535"));
    QVERIFY(rowShown(0));
    // Row 1 has received a value but has no name, and a value alone must not make it visible.
    QVERIFY(!rowShown(1));
    QCOMPARE(w->ui->statusBar->currentMessage(), QString("OK!"));
}

// A failed or short reply changes no value, and the box says so.
void TestSensor::checkValueFails_data()
{
    QTest::addColumn<bool>("shortReply");
    QTest::newRow("exception") << false;
    QTest::newRow("short reply") << true;
}

void TestSensor::checkValueFails()
{
    QFETCH(bool, shortReply);
    device->setRegisters(kFirst, entry("V0", 1, 3, 1, 1));
    reloadDevice();
    // The device holds 9 everywhere here, so if a short reply were applied in part, row 0 would
    // change from "old" to "9".
    device->setRegisters(700, Regs(50, 9));
    w->sensorRows[0].value = "old";
    // The short reply carries 10 of the 50 registers and includes the one for row 0, yet row 0
    // must not take it.
    if (shortReply)
        device->answerShort(700, 749, 10);
    else
        device->answerException(700, 749, 2);
    boxes->clear();

    w->ui->sensorCheckPushButton->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->boxes().at(0).title, QString("Error"));
    QCOMPARE(boxes->boxes().at(0).text, QString("Read sensor-data failed, please check again."));
    QVERIFY2(w->ui->statusBar->currentMessage().startsWith("Sensor values: Read response error: "),
             qPrintable(w->ui->statusBar->currentMessage()));
    QTest::qWait(100);
    QCOMPARE(w->sensorRows.at(0).value, QString("old"));
}

// Provides main() with a QApplication, which the widgets need, and runs the tests. The moc include
// that follows is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestSensor)
#include "tst_sensor.moc"
