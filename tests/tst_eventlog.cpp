/*
 * Runs the main window's event log page against a simulated device on pseudo terminals, from the
 * Enable switch to the exported text file. Test events are encoded into the binary log format and
 * either sent by a YMODEM sender after Check is pressed, or written to a file and handed straight
 * to the parser. The results are read back from the row list, the table model, the view's hidden
 * rows and the EventLog*.txt export. Each test gets a fresh window, line and message box catcher
 * from init(), and cleanup() removes its exports, because several tests expect exactly one. Enable
 * has to be answered before Check, and a successful download ends by writing 0 to register 3000.
 */
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "pages/rtu/ymodem/ymodem.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/connectprobe.h"
#include "tests/support/devicetest.h"
#include "tests/support/fakeline.h"
#include "tests/support/logindriver.h"
#include "tests/support/ymodemsender.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QModbusClient>
#include <QModbusReply>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// An event before encoding. The tests fill it by position, so the member order matters:
// Event{"T1", 230, 1, 5, 1700000000u, 1} sets tag, valueIn, type, valueOut, timestamp and result
// in turn.
struct Event
{
    QByteArray tag;      // up to 8 bytes, zero-filled
    quint16 valueIn = 0;
    // The expected exports show 0 as V-V, 1 as V-A and 3 as A-A; 7 has no name and leaves the
    // field blank.
    quint16 type = 0;
    quint16 valueOut = 0;
    quint32 timestamp = 0;
    // Success is the value 1 over all 16 bits. 257 has a low byte of 1 and is still expected as
    // Fail, which catches a parser that looks at one byte.
    quint16 result = 0;
};

// Encodes one event as a 20-byte record: 8 tag bytes, then 12 bytes of little-endian numbers with
// no padding.
QByteArray record(const Event &e)
{
    // left(8) keeps the fill count on the next line from going negative. "T1" gets six zero bytes;
    // "ABCDEFGH" gets none.
    QByteArray r = e.tag.left(8);
    r.append(8 - r.size(), '\0');
    uchar buf[12];
    // Offsets in buf are valueIn 0, type 2, valueOut 4, timestamp 6 and result 10. The 4-byte
    // timestamp is not aligned to 4, so the fields are written one by one instead of copying a
    // struct, which would bring padding.
    qToLittleEndian<quint16>(e.valueIn, buf);
    qToLittleEndian<quint16>(e.type, buf + 2);
    qToLittleEndian<quint16>(e.valueOut, buf + 4);
    qToLittleEndian<quint32>(e.timestamp, buf + 6);
    qToLittleEndian<quint16>(e.result, buf + 10);
    r.append(reinterpret_cast<const char *>(buf), 12);
    return r;
}

// Puts a 16-byte header before the records, with nothing between them, so n events give 16 + 20n
// bytes: 116 for the five samples, 3016 for 150 events.
QByteArray logFile(const QList<Event> &events)
{
    // The explicit length takes the 16 characters without the literal's terminating zero; one byte
    // more would shift every record.
    QByteArray f("ELOG-HEADER-0123", 16);
    for (const Event &e : events)
        f += record(e);
    return f;
}

// A few events with the corner cases of the record format.
QList<Event> sampleEvents()
{
    // Five records, four of which are events. Tests that use this list expect four rows.
    QList<Event> events;
    events << Event{"T1", 230, 1, 5, 1700000000u, 1};
    // The explicit length keeps the zero bytes inside the tag. It must read back as "AB D": the
    // inner zero becomes a space, the trailing zeros go, and the eighth byte, Z, is dropped.
    events << Event{QByteArray("AB\0D\0\0\0Z", 8), 65535, 7, 0, 0, 257};
    Event empty{QByteArray("\0XYZ", 4), 9, 2, 9, 9, 1}; // first byte 0: no event
    events << empty;
    // A tag with no zero at all, shown as its first seven characters, and the largest 32-bit time,
    // which reads as a date in 2106 only if it is treated as unsigned.
    events << Event{"ABCDEFGH", 1, 3, 2, 4294967295u, 0xFFFF};
    // 86399 is the last second of the first day, 23:59:59, so a time zone other than UTC would
    // show in the export at once.
    events << Event{"Z", 0, 0, 65535, 86399, 1};
    return events;
}

// The sample twelve times over: more than one 1K block.
QByteArray longLog()
{
    // 60 records make 1216 bytes, so 192 bytes are left for a second 1K block. A sender that stops
    // after one block therefore leaves the file unfinished.
    QList<Event> events;
    for (int n = 0; n < 12; ++n)
        events << sampleEvents();
    return logFile(events);
}

// The exact export of sampleEvents(): tag, valueIn, type name, valueOut, UTC time and result, each
// line ended by CR LF. The record with the zero first byte has no line.
const QByteArray kSampleExport = "T1,230,V-A,5,2023-11-14 22:13:20,Success\r\n"
                                 "AB D,65535,,0,1970-01-01 00:00:00,Fail\r\n"
                                 "ABCDEFG,1,A-A,2,2106-02-07 06:28:15,Fail\r\n"
                                 "Z,0,V-V,65535,1970-01-01 23:59:59,Success\r\n";

} // namespace

Q_DECLARE_METATYPE(QList<Event>)

class TestEventLog : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void enableWritesRegister_data();
    void enableWritesRegister();
    void checkNeedsEnable();
    void emptyBarRefused();
    void downloadGoodLog_data();
    void downloadGoodLog();
    void downloadEdgeLogs_data();
    void downloadEdgeLogs();
    void downloadFailures_data();
    void downloadFailures();
    void checkAgainAfterFailure_data();
    void checkAgainAfterFailure();
    void connectDuringDownload();
    void enableRefusedDuringDownload_data();
    void enableRefusedDuringDownload();
    void checkResetsTheReceiver_data();
    void checkResetsTheReceiver();
    void eachDownloadNamesItsOwnLink_data();
    void eachDownloadNamesItsOwnLink();
    void downloadsInARowOnOneLine();
    void receiverFolderGoesWithTheWindow();
    void quitInDownload_data();
    void quitInDownload();
    void clearHidesRows();
    void parseFile_data();
    void parseFile();
    void exportFailureKeepsReceivedFile();
    void exportAppendsWithinTheSecond();
    void parseAndShowFullLog();

private:
    // Serves as HOME for the whole run, so that the receiver's folder is looked up below it and
    // not in the user's own home.
    QTemporaryDir privateHome;
    Ui::MainWindow *ui() const { return w->ui; }
    // Lists regular files only. Directories of the same name pattern, which one test makes on
    // purpose, do not count as exports and need their own removal in cleanup().
    QStringList exportFiles() const
    {
        return QDir(work.path()).entryList({QStringLiteral("EventLog*.txt")}, QDir::Files);
    }
    QStringList receivedFiles() const
    {
        return QDir(w->ymodemTransfer->receiveDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    QByteArray exportText() const
    {
        // With no export or several, the returned text names the count, so a comparison fails with
        // a readable reason. An export that exists but is empty gives an empty text instead, which
        // is how a log without events is told from one not exported.
        const QStringList files = exportFiles();
        if (files.size() != 1)
            return QByteArray("<" + QByteArray::number(files.size()) + " export files>");
        QFile f(QDir(work.path()).filePath(files.first()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Clicks Enable and waits until the write of register 3000 = 1 has
    // been answered.
    bool enable()
    {
        // The log and the status message are emptied first, so that the single request and the
        // "OK!" checked below can come only from this click.
        device->clearLog();
        ui()->statusBar->clearMessage();
        // setChecked() emits no clicked signal, so the page's click handling runs once, for the
        // click that follows.
        ui()->eventLogEnableRadioButton->setChecked(false); // the switch toggles
        ui()->eventLogEnableRadioButton->click();
        return waitForMessage() && message() == QLatin1String("OK!")
               && device->requests().size() == 1
               && device->lastRequest().address == 3000
               && device->lastRequest().values == QVector<quint16>{1};
    }
    // The operator presses the progress dialog's Cancel button.
    void pressCancel()
    {
        // Also called from timers during the polls. The dialog must be up by then, and the two
        // checks turn a press that comes too early into a test failure instead of a null access.
        QProgressDialog *dialog = w->ymodemTransfer->progressDialog;
        QVERIFY(dialog);
        auto *button = dialog->findChild<QPushButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Cancel"));
        button->click();
    }
    QString writeFile(const QByteArray &data)
    {
        // The counter gives each file a name of its own within the inbox, so a received file that
        // is kept after a failed export is not overwritten by a later one.
        const QString path = inbox.filePath(QStringLiteral("log%1.bin").arg(++fileCount));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        return path;
    }

    // One download with the sender on the line: Enable, Check, the file
    // parsed and the log switched off again.
    void download(QSignalSpy &finished)
    {
        // A failing QVERIFY leaves just this helper, not the test that called it. A caller that
        // goes on to use the results in a loop has to ask QTest::currentTestFailed().
        QVERIFY(enable());
        device->clearLog();
        // Counted from the present value because one spy may watch several downloads, as in
        // downloadsInARowOnOneLine().
        const int before = finished.count();
        ui()->ELogChkPushButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), before + 1, 20000);
        // The switch-off is written after the received file has been reported, so it has to be
        // waited for; reading lastRequest() at once could find an empty log.
        QTRY_VERIFY(!device->requests().isEmpty());
        QCOMPARE(device->lastRequest().address, quint16(3000));
        QCOMPARE(device->lastRequest().values, QVector<quint16>{0});
        // The switch-off's answer is handled before the next Enable.
        QTRY_VERIFY(!replyPending());
        QCOMPARE(boxes->count(), 0);
    }
    bool replyPending() const
    {
        // Looks for replies among the Modbus client's children, where they stay until deleted.
        // Finished ones may still be there, so isFinished() decides and not the number of
        // children.
        const auto replies = w->modbusDevice->findChildren<QModbusReply *>();
        for (const QModbusReply *r : replies) {
            if (!r->isFinished())
                return true;
        }
        return false;
    }
    // The table as shown, one line per row.
    QStringList shownTable() const
    {
        QStringList lines;
        // Goes through the base class pointer and the display data, so the lines hold what an
        // operator reads, not the stored values.
        const QAbstractItemModel *m = w->eventModel;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            // Visibility is part of the line, so comparing two tables also catches a row with the
            // right text that is hidden.
            if (ui()->EventLogView->isRowHidden(r))
                cells << QStringLiteral("hidden");
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    }
    // The stored rows with raw numbers and the record index, to show differences between downloads
    // that the formatted table could hide.
    QStringList rowList() const
    {
        QStringList lines;
        for (const EventRow &e : qAsConst(w->eventRows))
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(e.tag).arg(e.valueIn).arg(e.type).arg(e.valueOut)
                         .arg(e.timestamp).arg(e.result).arg(e.index);
        return lines;
    }
    // Needed between downloads of one test: two exports of the same second share a file, and
    // exportText() accepts exactly one file.
    void removeExports()
    {
        QDir dir(work.path());
        for (const QString &name : exportFiles())
            dir.remove(name);
    }

    // The current directory during the run, which is where the window's exports land.
    QTemporaryDir work;
    QTemporaryDir inbox;
    QString oldCwd;
    // The line the device sends its log on (the window's port list).
    std::unique_ptr<PtyPair> linePty;
    // Owned by the test and alive from the end of init() to cleanup(). It stays null when init()
    // gives up early, and deleting null does nothing.
    BoxCatcher *boxes = nullptr;
    int fileCount = 0;
};

void TestEventLog::initTestCase()
{
    // A home of its own: runs side by side must not see each other's files.
    QVERIFY(privateHome.isValid());
    // Set before a window or receiver exists, since the standard paths are derived from HOME.
    qputenv("HOME", QFile::encodeName(privateHome.path()));
    QStandardPaths::setTestModeEnabled(true);
    // Expected exports hold fixed times, for example 1700000000 as 2023-11-14 22:13:20, which is
    // right in UTC alone. tzset() makes the C library take up the changed variable.
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale::c());
    // Shortens the program's own delays and deadlines. The waits written in this file as plain
    // numbers for QTimer and QTest are real milliseconds.
    Timing::setScale(0.05);
    QVERIFY(work.isValid() && inbox.isValid());
    oldCwd = QDir::currentPath();
    // Must come before any export, and the old directory is kept because the temporary one is
    // removed with the test object.
    QVERIFY(QDir::setCurrent(work.path()));

    startDevice();
    if (QTest::currentTestFailed())
        return;

    // A receiver made just to learn the folder name. Files left in it would break the later checks
    // that no received file remains.
    ymodem probe; // left-overs of earlier runs
    QDir received(probe.receiveDirectory());
    for (const QString &name : received.entryList(QDir::Files))
        received.remove(name);
}

void TestEventLog::cleanupTestCase()
{
    // The process leaves the temporary directory before that directory is deleted.
    stopDevice();
    QDir::setCurrent(oldCwd);
}

void TestEventLog::init()
{
    // A new pseudo terminal pair for every test, since a test may pull the cable by dropping it.
    linePty.reset(new PtyPair);
    QVERIFY2(linePty->isReady(), qPrintable(linePty->log()));
    // The simulated device outlives the single test, so the switch left on by the previous one is
    // cleared here.
    device->setRegister(3000, 0);

    newWindow();
    // The bar shows a port other than the one the link uses. A download with the link up has to
    // stay on the link's port, and one with the link down has to take the bar's; with equal ports
    // the two could not be told apart.
    choosePort(linePty->pathA());
    QCoreApplication::processEvents(); // the first port listing keeps it
    QCOMPARE(ui()->portComboBox->currentText(), linePty->pathA());
    connectWindow(300);
    // The checks inside the helpers return from the helper only, so the failure has to be asked
    // for here before going on.
    if (QTest::currentTestFailed())
        return;
    // Created after the connection is up, so the count starts at 0 for the test itself.
    boxes = new BoxCatcher;
}

void TestEventLog::cleanup()
{
    QTest::qWait(150); // let a last Modbus reply arrive before the window goes
    // Set to null after deletion because the next init() may return before it makes a new one, and
    // cleanup() would then delete the old pointer twice.
    delete boxes;
    boxes = nullptr;
    closeWindow();
    linePty.reset();
    QDir dir(work.path());
    for (const QString &name : exportFiles())
        dir.remove(name);
    // Directories in the export's place (exportFailureKeepsReceivedFile).
    for (const QString &name : dir.entryList({QStringLiteral("EventLog*.txt")},
                                             QDir::Dirs | QDir::NoDotAndDotDot))
        dir.rmdir(name);
}

void TestEventLog::enableWritesRegister_data()
{
    QTest::addColumn<bool>("linkUp");
    QTest::newRow("link up") << true;
    QTest::newRow("link down: reconnected first") << false;
}

void TestEventLog::enableWritesRegister()
{
    QFETCH(bool, linkUp);
    if (!linkUp) {
        w->modbusDevice->disconnectDevice();
        // The link opens on the port the bar shows: the device's.
        choosePort(pty->pathB());
    }
    // Planted as a mark. Enabling over a live link must leave the receiver alone, so it stays
    // true; reconnecting first resets the receiver, so it turns false.
    w->ymodemTransfer->headerReceived = true;

    QVERIFY(!ui()->ELogChkPushButton->isEnabled());
    // enable() also requires exactly one request, so the reconnect in the second row may not add a
    // write of its own.
    QVERIFY(enable());
    QVERIFY(ui()->ELogChkPushButton->isEnabled());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(w->ymodemTransfer->headerReceived, linkUp); // cleared only on reconnect
    QCOMPARE(device->lastRequest().address, quint16(3000));
    QCOMPARE(device->lastRequest().values, QVector<quint16>{1});
}

void TestEventLog::checkNeedsEnable()
{
    // Calls the slot directly, because click() on a disabled button does nothing and the slot's
    // own check would go untested.
    w->on_ELogChkPushButton_clicked();
    QVERIFY(!w->serialPort->isOpen());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(!w->ymodemTransfer->progressDialog);
    QVERIFY(device->requests().isEmpty());
}

// With the link down and no port in the connection bar, Enable and Check
// refuse, open nothing and name no system error.
void TestEventLog::emptyBarRefused()
{
    // Order matters: the bar is emptied after the link is down, so no port is left to fall back
    // on.
    w->modbusDevice->disconnectDevice();
    ui()->portComboBox->clear();
    device->clearLog();
    ui()->statusBar->clearMessage();

    // Refused: the switch and Check stay as they were.
    ui()->eventLogEnableRadioButton->click();
    QCOMPARE(message(), MainWindow::noPortText());
    QVERIFY(!ui()->eventLogEnableRadioButton->isChecked());
    QVERIFY(!ui()->ELogChkPushButton->isEnabled());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);

    // Switched on over a port that does not open, then the bar loses it.
    choosePort(QStringLiteral("/nonexistent/tty-eventlog"));
    // A port that is named but does not open is not refused: Enable stays on and Check becomes
    // available. That is how the test reaches Check with the link down.
    ui()->eventLogEnableRadioButton->click();
    QVERIFY(ui()->eventLogEnableRadioButton->isChecked());
    QVERIFY(ui()->ELogChkPushButton->isEnabled());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    ui()->portComboBox->clear();
    // Lets the failed opening finish and drops its messages, so the count of 1 below belongs to
    // Check alone.
    QTest::qWait(100);
    boxes->clear();

    ui()->ELogChkPushButton->click();
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QStringLiteral("Event Log"));
    QCOMPARE(boxes->last().text, MainWindow::noPortText());
    QVERIFY(!w->serialPort || !w->serialPort->isOpen());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(ui()->ELogChkPushButton->isEnabled());

    // Switching the log off with the link down is refused alike.
    ui()->statusBar->clearMessage();
    ui()->eventLogEnableRadioButton->click();
    // A click would normally turn the switch over. It still shows on, because a refused switch-off
    // leaves the device's log as it was.
    QVERIFY(ui()->eventLogEnableRadioButton->isChecked());
    QCOMPARE(message(), MainWindow::noPortText());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    QVERIFY(ui()->ELogChkPushButton->isEnabled());
    QTest::qWait(100);
    // After the wait, to give a wrongly sent write the time to arrive before the log is found
    // empty.
    QVERIFY(device->requests().isEmpty());
    QCOMPARE(boxes->count(), 1);
}

// doubleFirst repeats a block the receiver already has, which must not be stored twice.
// corruptBlock is the block sent damaged at first, with -1 for none.
void TestEventLog::downloadGoodLog_data()
{
    QTest::addColumn<bool>("doubleFirst");
    QTest::addColumn<int>("corruptBlock");
    QTest::newRow("plain") << false << -1;
    QTest::newRow("first block twice") << true << -1;
    QTest::newRow("damaged block resent") << false << 0;
}

void TestEventLog::downloadGoodLog()
{
    QFETCH(bool, doubleFirst);
    QFETCH(int, corruptBlock);

    YmodemSender::Options o;
    // 116 bytes in a 1024-byte block leave 908 bytes of fill, which must not turn into rows.
    o.payload = logFile(sampleEvents()); // one 1K block, mostly fill
    o.doubleFirst = doubleFirst;
    o.corruptBlock = corruptBlock;
    YmodemSender sender(device, o);
    QVERIFY2(sender.open(), qPrintable(sender.errorString()));
    // Starts with the value that would fail the check, so a callback that never runs is noticed
    // too.
    QModbusDevice::State stateDuringTransfer = QModbusDevice::ConnectedState;
    sender.onHeaderSent = [&]() { stateDuringTransfer = w->modbusDevice->state(); };

    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    QVERIFY(enable());
    device->clearLog();
    // Taken before the click, as the lower end for the time stamp in the export's name.
    const QDateTime started = QDateTime::currentDateTime();
    ui()->ELogChkPushButton->click();
    QVERIFY(!ui()->ELogChkPushButton->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

    QCOMPARE(stateDuringTransfer, QModbusDevice::UnconnectedState);
    QVERIFY(!w->serialPort->isOpen());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QCOMPARE(boxes->count(), 0);

    // Rows, in received order, from the announced bytes only.
    QStringList tags;
    for (const EventRow &row : qAsConst(w->eventRows))
        tags << row.tag;
    QCOMPARE(tags, QStringList({"T1", "AB D", "ABCDEFG", "Z"}));
    QCOMPARE(w->eventRows.at(1).index, quint16(1));
    // The index counts records, not rows: the skipped record was number 2, so the third row
    // carries 3.
    QCOMPARE(w->eventRows.at(2).index, quint16(3));
    QCOMPARE(w->eventModel->rowCount(), 4);
    QCOMPARE(w->eventModel->receivedRows.size(), 4);
    const QAbstractItemModel *m = w->eventModel;
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("V-A"));
    // An unknown type gives no data at all, not an empty string or a number.
    QCOMPARE(m->index(1, 2).data(), QVariant());
    QCOMPARE(m->index(1, 4).data().toString(), QStringLiteral("Fail"));
    QCOMPARE(m->index(3, 4).data().toString(), QStringLiteral("Success"));
    // The table has the result in column 4 and the time in column 5, the reverse of the export's
    // order.
    QCOMPARE(m->index(0, 5).data().toString(), formatTimestamp(1700000000u));
    for (int row = 0; row < 4; ++row)
        QVERIFY(!ui()->EventLogView->isRowHidden(row));

    // The export, named after the local time of the download.
    const QStringList files = exportFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^EventLog\\d{14}\\.txt$")).match(files.first()).hasMatch());
    // "EventLog" is 8 characters long, so the 14 digits start at position 8.
    const QDateTime stamp = QDateTime::fromString(files.first().mid(8, 14), QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(qAbs(started.secsTo(stamp)) <= 5);
    QCOMPARE(exportText(), kSampleExport);

    // Afterwards: log switched off, Enable unchecked, Check off, file gone.
    QTRY_VERIFY(!device->requests().isEmpty());
    QCOMPARE(device->lastRequest().address, quint16(3000));
    QCOMPARE(device->lastRequest().values, QVector<quint16>{0});
    QVERIFY(!ui()->eventLogEnableRadioButton->isChecked());
    QVERIFY(!ui()->ELogChkPushButton->isEnabled());
    QVERIFY(receivedFiles().isEmpty());
    QTRY_VERIFY(sender.gotFinalAck);
    // One refusal for the damaged block and one for the first EOT, which the receiver refuses once
    // for each file.
    if (corruptBlock >= 0)
        QCOMPARE(sender.naks, 2);
}

void TestEventLog::downloadEdgeLogs_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("announceSize");
    QTest::addColumn<int>("events");

    // 200 events make 4016 bytes, sent as four 1K blocks of 4096. The 80 bytes of fill are as long
    // as four records, so a receiver that took fill for data would show 204 rows.
    QList<Event> many;
    for (int i = 0; i < 200; ++i)
        many << Event{"F" + QByteArray::number(i), quint16(i), 1, 2, 1700000000u + quint32(i), 1};
    QTest::newRow("empty log") << QByteArray() << true << 0;
    QTest::newRow("no size: the last block's fill is no event") << logFile(many) << false << 200;
    QTest::newRow("size given: cut at it") << logFile(many) << true << 200;
}

// An empty log and a log without a size end like any other: a table of
// the events sent, no message.
void TestEventLog::downloadEdgeLogs()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, announceSize);
    QFETCH(int, events);

    YmodemSender::Options o;
    o.payload = payload;
    o.announceSize = announceSize;
    YmodemSender sender(device, o);
    QVERIFY2(sender.open(), qPrintable(sender.errorString()));

    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    QVERIFY(enable());
    ui()->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QTRY_VERIFY(sender.gotFinalAck);

    QCOMPARE(w->eventRows.size(), events);
    QCOMPARE(w->eventModel->rowCount(), events);
    // 0x1A is the YMODEM fill byte. A tag that contains it would mean fill was read as a record.
    for (const EventRow &row : qAsConst(w->eventRows))
        QVERIFY2(!row.tag.contains(QChar(0x1A)), qPrintable(row.tag));
    QCOMPARE(exportText().count("\r\n"), events);
    QCOMPARE(boxes->count(), 0);
    QVERIFY(!ui()->eventLogEnableRadioButton->isChecked());
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(receivedFiles().isEmpty());
}

void TestEventLog::downloadFailures_data()
{
    // mode picks the fault, message is a part of the text the box has to show, and canCan tells
    // whether the sender must see the cancel sequence.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("canCan"); // the device is told to stop

    QTest::newRow("sender stops mid-file") << "stops" << "did not send the event log correctly" << true;
    QTest::newRow("no answer to the polls") << "silent" << "did not answer" << false;
    // The sender still sits on the device's line in this row. As the bar's port is the one tried,
    // nothing may reach that sender, so it sees no cancel.
    QTest::newRow("port cannot be opened") << "noport" << "could not be opened" << false;
    QTest::newRow("cancel during the transfer") << "cancel" << "cancelled" << true;
    QTest::newRow("cancel during the polls") << "cancelpolls" << "cancelled" << false;
    QTest::newRow("port breaks") << "broken" << "serial port failed" << false;
    QTest::newRow("noise on a line gone silent") << "noise" << "did not send the event log correctly" << true;
    QTest::newRow("the same block again and again") << "repeat" << "did not send the event log correctly" << true;
    QTest::newRow("a block skipped") << "skip" << "out of order" << true;
    QTest::newRow("header announces more than 1 MiB") << "toolarge" << "at most 1048576 bytes" << true;
    QTest::newRow("no size, past 1 MiB") << "endless" << "larger than 1048576 bytes" << true;
}

void TestEventLog::downloadFailures()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QFETCH(bool, canCan);

    YmodemSender::Options o;
    o.payload = longLog();
    // The starting point for most modes: one of two blocks is sent, then silence. Modes that need
    // the sender to carry on set it back to -1.
    o.stopAfter = 1;
    if (mode == QLatin1String("noise")) {
        o.noiseFrom = 0;
        o.noiseEveryMs = 2000; // more often than the block deadline
    } else if (mode == QLatin1String("repeat")) {
        o.stopAfter = -1;
        o.repeatBlock = 0;
    } else if (mode == QLatin1String("skip")) {
        o.stopAfter = -1;
        o.skipBlock = 0; // block 3 follows block 1
    } else if (mode == QLatin1String("toolarge")) {
        o.stopAfter = -1;
        // Above the limit of 1048576, so the header alone is enough to refuse the file.
        o.sizeText = "2000000";
    } else if (mode == QLatin1String("endless")) {
        o.stopAfter = -1;
        // Text that is no number counts as no size given, so the limit has to be applied to the
        // bytes stored. The payload runs 1024 bytes past it.
        o.sizeText = "abc";
        o.payload = QByteArray(int(Ymodem::MaxFileSize) + 1024, 'E');
    }
    // The port that fails is the connection bar's: with the link down at
    // Check the download takes that one.
    const bool barPort = mode == QLatin1String("noport") || mode == QLatin1String("broken");
    // Left null for the two modes in which nobody answers the polls; later steps test it before
    // use.
    std::unique_ptr<YmodemSender> sender;
    if (mode == QLatin1String("broken"))
        sender.reset(new YmodemSender(linePty->pathB(), o));
    else if (mode != QLatin1String("silent") && mode != QLatin1String("cancelpolls"))
        sender.reset(new YmodemSender(device, o));
    if (sender)
        QVERIFY(sender->open());
    if (mode == QLatin1String("cancelpolls")) {
        // Started before Enable, so the 400 ms include Enable's round trip. The timer fires while
        // the test waits further down.
        QTimer::singleShot(400, this, [this]() {
            pressCancel();
        });
    }

    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    if (barPort) {
        // The link down at Check: Enable, clicked with the link down, could
        // not open it on the bar's port, and stays on (a link that closes
        // ends the session, and with it the page's Enable).
        w->modbusDevice->disconnectDevice();
        const int bar = ui()->portComboBox->currentIndex();
        const QString linePort = ui()->portComboBox->currentText();
        // The current entry is renamed in place, which keeps the bar's selection on it; the real
        // name is put back after Enable for the "broken" mode alone.
        ui()->portComboBox->setItemText(bar, QStringLiteral("/nonexistent/tty-event-log"));
        ui()->eventLogEnableRadioButton->click();
        QVERIFY(ui()->eventLogEnableRadioButton->isChecked());
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
        if (mode == QLatin1String("broken"))
            ui()->portComboBox->setItemText(bar, linePort);
    } else {
        QVERIFY(enable());
    }
    ui()->ELogChkPushButton->click();

    if (mode == QLatin1String("cancel") || mode == QLatin1String("broken")) {
        // State 2 with 1024 bytes stored means the first block is in the file, so there is
        // something half done to clean up when the fault strikes.
        QTRY_VERIFY(w->ymodemTransfer->receiveState == 2 && w->ymodemTransfer->bytesStored == 1024);
        if (mode == QLatin1String("cancel"))
            pressCancel();
        else
            linePty.reset(); // the cable is pulled
    }

    // Waits for the first box; the last line of the test checks that no second one followed.
    QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 30000);
    QCOMPARE(boxes->last().title, QStringLiteral("Event Log"));
    QCOMPARE(boxes->last().icon, QMessageBox::Information);
    QVERIFY(!boxes->last().hadParent);
    QVERIFY2(boxes->last().text.contains(message), qPrintable(boxes->last().text));
    // With the link down at Check, the link comes back only on the bar's
    // port, which has failed: never on the device's port the link had.
    QCOMPARE(boxes->last().text.contains(QStringLiteral("Modbus link")), barPort);
    // That link was never open: it is not "reopened".
    if (barPort)
        QVERIFY2(boxes->last().text.contains(QStringLiteral("\nThe Modbus link could not be opened: ")),
                 qPrintable(boxes->last().text));

    // Nothing half-open: raw port closed, link back, receiver idle.
    QVERIFY(!w->serialPort->isOpen());
    QCOMPARE(w->modbusDevice->state(),
             barPort ? QModbusDevice::UnconnectedState : QModbusDevice::ConnectedState);
    // State 0 is idle. A receiver left in state 2 would take the next header as part of the old
    // transfer.
    QCOMPARE(w->ymodemTransfer->receiveState, 0);
    QVERIFY(!w->ymodemTransfer->headerReceived);
    QVERIFY(!w->ymodemTransfer->progressDialog || !w->ymodemTransfer->progressDialog->isVisible());
    // finRcv stands for a complete file, so it must not be emitted for a failed one, and nothing
    // may be parsed or exported.
    QCOMPARE(finished.count(), 0);
    QVERIFY(exportFiles().isEmpty());
    QVERIFY2(receivedFiles().isEmpty(), qPrintable(receivedFiles().join(',') + w->ymodemTransfer->receiveDirectory()));
    if (sender)
        QTRY_COMPARE(sender->cancelled, canCan);

    // The page is as before Check; the link works again (Enable opens the
    // bar's port, the device's once chosen there).
    device->clearLog();
    QVERIFY(ui()->eventLogEnableRadioButton->isChecked());
    QVERIFY(ui()->ELogChkPushButton->isEnabled());
    if (barPort) {
        QVERIFY(device->requests().isEmpty());
        choosePort(pty->pathB());
    }
    QVERIFY(enable());
    QVERIFY(ui()->ELogChkPushButton->isEnabled());
    QTest::qWait(50);
    QCOMPARE(boxes->count(), 1);
}

void TestEventLog::checkAgainAfterFailure_data()
{
    QTest::addColumn<QString>("mode");
    // One case for each way to fail: before any sender answers, by the operator, and with a file
    // half received.
    QTest::newRow("no answer to the polls") << "silent";
    QTest::newRow("cancel during the polls") << "cancelpolls";
    QTest::newRow("sender stops mid-file") << "stops";
}

// After a failed download one press of Check downloads: the device's log
// is still on, nothing is written before the polls.
void TestEventLog::checkAgainAfterFailure()
{
    QFETCH(QString, mode);
    std::unique_ptr<YmodemSender> failing;
    if (mode == QLatin1String("stops")) {
        YmodemSender::Options o;
        o.payload = longLog();
        o.stopAfter = 1;
        failing.reset(new YmodemSender(device, o));
        QVERIFY(failing->open());
    } else if (mode == QLatin1String("cancelpolls")) {
        QTimer::singleShot(400, this, [this]() { pressCancel(); });
    }

    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    QVERIFY(enable());
    ui()->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 30000);
    QCOMPARE(boxes->last().title, QStringLiteral("Event Log"));
    // Takes the first sender off the line. Two senders reading the same line would both answer the
    // polls.
    failing.reset();
    QVERIFY(ui()->eventLogEnableRadioButton->isChecked());
    QVERIFY(ui()->ELogChkPushButton->isEnabled());
    QCOMPARE(finished.count(), 0);

    YmodemSender::Options o;
    o.payload = logFile(sampleEvents());
    YmodemSender sender(device, o);
    QVERIFY(sender.open());
    device->clearLog();
    ui()->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(w->eventRows.size(), 4);
    QCOMPARE(exportText(), kSampleExport);
    // Only the switch-off after the download.
    QTRY_VERIFY(!device->requests().isEmpty());
    // Exactly one request shows that Check did not enable the log a second time.
    QCOMPARE(device->requests().size(), 1);
    QCOMPARE(device->lastRequest().address, quint16(3000));
    QCOMPARE(device->lastRequest().values, QVector<quint16>{0});
    QCOMPARE(boxes->count(), 1);
}

// Connect pressed while the download holds the port, before the progress
// dialog is up: refused, so the download's end brings the link back with
// the login, the model name and the page gating it had.
void TestEventLog::connectDuringDownload()
{
    const QString model = QStringLiteral("KP320-400");
    setModelName(device, model);
    // The link is made again with a login, because init() connects without the state this test
    // wants to see kept.
    w->modbusDevice->disconnectDevice();
    choosePort(pty->pathB());
    QVERIFY(connectAndLogin(w, "admin", "secret"));
    QVERIFY(w->loggedIn);
    const QString shownModel = ui()->portEdit_3->text();
    QVERIFY(shownModel.startsWith(model));
    const int gatedPage = MainWindow::kLoraWanPage;
    // Checked before the download as well, or the same check at the end would prove nothing.
    QVERIFY(!ui()->tabWidget->isTabEnabled(gatedPage));
    ui()->portComboBox->setCurrentIndex(0); // another port; the log comes on the link's

    YmodemSender::Options o;
    o.payload = logFile(sampleEvents());
    YmodemSender sender(device, o);
    bool senderOpen = false;
    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    QVERIFY(enable());

    ConnectProbe probe(w);
    // The sender is opened after Connect has been pressed, so the log cannot arrive before the
    // press and the press surely falls into the polling phase.
    probe.afterPress = [&] { senderOpen = sender.open(); };
    ui()->ELogChkPushButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

    QVERIFY(probe.pressed);
    QVERIFY(senderOpen);
    // A refused Connect must not get as far as asking for a login, which would replace the session
    // that has to survive.
    QVERIFY(!probe.loginShown);
    QCOMPARE(probe.statusAfterPress,
             QStringLiteral("The serial port is busy with a transfer; try again when it ends."));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    QVERIFY(w->loggedIn);
    QCOMPARE(ui()->portEdit_3->text(), shownModel);
    QVERIFY(!ui()->tabWidget->isTabEnabled(gatedPage));
    QCOMPARE(w->eventRows.size(), 4);
}

void TestEventLog::enableRefusedDuringDownload_data()
{
    QTest::addColumn<bool>("deviceCancels");
    QTest::newRow("the download completes") << false;
    QTest::newRow("the device cancels afterwards") << true;
}

// Enable clicked while the download holds the port: refused, nothing is
// sent, the switch shows what it showed and Check stays off until the
// download has ended. A failure afterwards leaves the page as before
// Check: Enable on, Check enabled.
void TestEventLog::enableRefusedDuringDownload()
{
    QFETCH(bool, deviceCancels);
    YmodemSender::Options o;
    o.payload = logFile(sampleEvents());
    // The second block never comes. Noise keeps the line busy after the click on Enable, and the
    // device cancels after two pieces of it, so the failure falls after the refused click.
    if (deviceCancels) {
        o.payload = longLog();
        o.stopAfter = 1;
        o.noiseFrom = 0;
        o.noiseEveryMs = 1000;
        o.cancelAfterNoise = 2;
    }
    YmodemSender sender(device, o);
    QVERIFY2(sender.open(), qPrintable(sender.errorString()));
    // Each of these starts with the opposite of what is expected at the end, so a callback that
    // never ran fails the test.
    bool clicked = false, checkEnabled = true, enableShown = false;
    QModbusDevice::State link = QModbusDevice::ConnectedState;
    sender.onHeaderSent = [&]() {
        // Clicked from the sender's callback, when the header is out and the raw port is in use by
        // the transfer.
        ui()->eventLogEnableRadioButton->click();
        clicked = true;
        enableShown = ui()->eventLogEnableRadioButton->isChecked();
        checkEnabled = ui()->ELogChkPushButton->isEnabled();
        link = w->modbusDevice->state();
    };
    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    if (!deviceCancels) {
        download(finished);
        QCOMPARE(device->requests().size(), 1); // the switch-off alone
        QCOMPARE(w->eventRows.size(), 4);
    } else {
        QVERIFY(enable());
        device->clearLog();
        ui()->ELogChkPushButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 20000);
        // The text is the one for a cancel by the device, distinct from the operator's own cancel.
        QVERIFY2(boxes->last().text.startsWith(QStringLiteral("The device cancelled the event log transfer.")),
                 qPrintable(boxes->last().text));
        QVERIFY(sender.sentCancel);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
        QVERIFY(ui()->eventLogEnableRadioButton->isChecked());
        QVERIFY(ui()->ELogChkPushButton->isEnabled());
        QTest::qWait(100);
        // Proves that the refused click was not kept back and sent once the link had returned.
        QVERIFY(device->requests().isEmpty());
    }
    QVERIFY(clicked);
    QVERIFY(enableShown);
    QVERIFY(!checkEnabled);
    QCOMPARE(link, QModbusDevice::UnconnectedState);
}

void TestEventLog::checkResetsTheReceiver_data()
{
    // Two starting points, because after a failure the window already has a receiver with a
    // progress dialog from the earlier run.
    QTest::addColumn<bool>("failedBefore"); // a download in this window failed first
    QTest::newRow("the window's first Check") << false;
    QTest::newRow("a Check after a failed download") << true;
}

// A receiver left inside a transfer (a device that went away mid-file)
// starts afresh at every Check: the next header begins a new file.
void TestEventLog::checkResetsTheReceiver()
{
    QFETCH(bool, failedBefore);
    if (failedBefore) {
        QVERIFY(enable());
        QTimer::singleShot(400, this, [this]() { pressCancel(); });
        ui()->ELogChkPushButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), 1, 20000);
        QVERIFY(boxes->last().text.contains(QStringLiteral("cancelled")));
        // The dialog object outlives the failed download; the case is meant to cover its reuse.
        QVERIFY(w->ymodemTransfer->progressDialog);
        boxes->clear();
    }

    // Leaves the receiver in the middle of a file without a real port: the header announces 5000
    // bytes and two blocks deliver 2048, so the transfer cannot count as complete.
    FakeLine gone;
    w->ymodemTransfer->setPort(&gone);
    gone.feed(YmodemFrames::header("old", "5000"));
    gone.feed(YmodemFrames::frame(YmodemFrames::STX, 1, QByteArray(1024, 'F')));
    gone.feed(YmodemFrames::frame(YmodemFrames::STX, 2, QByteArray(1024, 'O')));
    QCOMPARE(w->ymodemTransfer->receiveState, 2);
    // Remembered now, because the next header gives the receiver another file name.
    const QString partial = w->ymodemTransfer->fileName;
    QVERIFY(QFile::exists(partial));

    YmodemSender::Options o;
    o.payload = logFile(sampleEvents());
    YmodemSender sender(device, o);
    QVERIFY2(sender.open(), qPrintable(sender.errorString()));
    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    download(finished);
    QCOMPARE(w->eventRows.size(), 4);
    QCOMPARE(exportText(), kSampleExport);
    // The reset also deletes the unfinished file; a reset of the state alone would leave it in the
    // folder.
    QVERIFY(!QFile::exists(partial));
}

void TestEventLog::eachDownloadNamesItsOwnLink_data()
{
    // Each download, in order: the link up at Check (it does not come
    // back), or down (the bar's port cannot be opened).
    QTest::addColumn<QList<bool>>("linkUpAtCheck");
    // Both orders are needed: a note of the link's state kept from the first download would give
    // the second the wrong wording.
    QTest::newRow("link up, then down") << QList<bool>{true, false};
    QTest::newRow("link down, then up") << QList<bool>{false, true};
}

// Two failed downloads in one window whose link does not come back: each
// box says "reopened" or "opened" by how that download found the link.
void TestEventLog::eachDownloadNamesItsOwnLink()
{
    QFETCH(QList<bool>, linkUpAtCheck);
    const int bar = ui()->portComboBox->currentIndex();
    const QString linePort = ui()->portComboBox->currentText();
    const QString devicePort = pty->pathB();
    // The device's port is renamed to this path and back, which makes a reopening by name fail
    // without stopping the device.
    const QString away = devicePort + QStringLiteral(".away");
    for (int n = 0; n < linkUpAtCheck.size(); ++n) {
        const bool linkUp = linkUpAtCheck.at(n);
        QMetaObject::Connection hook;
        if (linkUp) {
            // The link is up on the device's port, which is gone once the
            // download lets go of it; the operator cancels the polls.
            if (!w->linkUp()) {
                // After a round with the link down the entry still has the made-up name, so it is
                // restored before the device's port is chosen.
                ui()->portComboBox->setItemText(bar, linePort);
                choosePort(devicePort);
            }
            QVERIFY(enable());
            QVERIFY(w->linkUp());
            // aboutToClose comes just before the raw port is closed, so the name is gone by the
            // time the Modbus link tries to open it again.
            hook = connect(w->serialPort, &QSerialPort::aboutToClose, this,
                           [devicePort, away] { QFile::rename(devicePort, away); });
            QTimer::singleShot(400, this, [this]() { pressCancel(); });
        } else {
            w->modbusDevice->disconnectDevice();
            ui()->portComboBox->setItemText(ui()->portComboBox->currentIndex(),
                                            QStringLiteral("/nonexistent/tty-event-log"));
            // The previous round may have left the switch on, and a click would then turn it off.
            ui()->eventLogEnableRadioButton->setChecked(false);
            ui()->eventLogEnableRadioButton->click();
            QVERIFY(ui()->eventLogEnableRadioButton->isChecked());
            QVERIFY(!w->linkUp(MainWindow::LinkUp::NotClosed));
        }
        ui()->ELogChkPushButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes->count(), n + 1, 20000);
        if (linkUp) {
            // Disconnected before the name is restored, or a later close would rename the port
            // again.
            disconnect(hook);
            QVERIFY(QFile::rename(away, devicePort));
        }
        const QString text = boxes->last().text;
        QVERIFY2(text.contains(linkUp ? QStringLiteral("\nThe Modbus link could not be reopened: ")
                                      : QStringLiteral("\nThe Modbus link could not be opened: ")),
                 qPrintable(QStringLiteral("download %1: %2").arg(n + 1).arg(text)));
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    }
}

// The device stays on the same line for the whole session and ends each
// batch with its end block, which comes after the receiver has closed the
// port, when the link has taken it back.
void TestEventLog::downloadsInARowOnOneLine()
{
    QList<Event> events;
    // The values run differently in each column, so swapped columns or a shifted record would show
    // when the tables are compared.
    for (int i = 0; i < 150; ++i)
        events << Event{"EV" + QByteArray::number(i), quint16(i * 7), quint16(i % 4),
                        quint16(1000 - i), 1700000000u + quint32(i * 60), quint16(i % 3 == 0)};
    YmodemSender::Options o;
    o.payload = logFile(events); // three 1K blocks, the last one filled up
    YmodemSender sender(device, o);
    QVERIFY2(sender.open(), qPrintable(sender.errorString()));
    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);

    QStringList firstTable, firstRows;
    QByteArray firstExport;
    for (int round = 1; round <= 3; ++round) {
        download(finished);
        if (QTest::currentTestFailed())
            return;
        // Waits for the sender's end block in each round, so that it has gone over the reopened
        // link before the next Enable.
        QTRY_COMPARE(sender.batchEndsSent, round);
        // The signal's first argument is the path of the received file. The optional "-n" in the
        // pattern allows for a name already taken in the same second.
        const QString received = QFileInfo(finished.last().at(0).toString()).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral("^EventLog\\d{14}(-\\d+)?$")).match(received).hasMatch(),
                 qPrintable(QStringLiteral("download %1: %2").arg(round).arg(received)));
        const QByteArray exported = exportText();
        // Removed after reading, so a next export within the same second starts a new file instead
        // of growing this one.
        removeExports();
        if (round == 1) {
            QCOMPARE(w->eventRows.size(), 150);
            QCOMPARE(w->eventRows.first().tag, QStringLiteral("EV0"));
            QCOMPARE(w->eventRows.last().tag, QStringLiteral("EV149"));
            QCOMPARE(exported.count("\r\n"), 150);
            firstTable = shownTable();
            firstRows = rowList();
            firstExport = exported;
        } else {
            // Later rounds are held against the first, which was itself checked for its row count
            // and its first and last tags.
            QCOMPARE(rowList(), firstRows);
            QCOMPARE(shownTable(), firstTable);
            QCOMPARE(exported, firstExport);
        }
        QVERIFY(receivedFiles().isEmpty());
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    }
    QCOMPARE(sender.headersSent, 3);
    QCOMPARE(sender.naks, 3); // one per file, for its first EOT
}

// With no application data folder to write to, the receiver keeps its
// files in a temporary folder of its own, which goes with the window.
void TestEventLog::receiverFolderGoesWithTheWindow()
{
    const QByteArray home = qgetenv("HOME");
    // HOME is pointed at a regular file, below which no folder can be created, so the receiver has
    // to fall back.
    const QString blocked = work.filePath(QStringLiteral("home-is-a-file"));
    {
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    qputenv("HOME", QFile::encodeName(blocked));

    YmodemSender::Options o;
    o.payload = logFile(sampleEvents());
    YmodemSender sender(device, o);
    QVERIFY2(sender.open(), qPrintable(sender.errorString()));
    QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
    download(finished);
    // Restored before the checks, since a failing one would leave the function and pass the
    // blocked HOME on to the next tests.
    qputenv("HOME", home);
    QCOMPARE(w->eventRows.size(), 4);

    const QString folder = QFileInfo(finished.last().at(0).toString()).absolutePath();
    QVERIFY2(folder.startsWith(QDir::tempPath() + QStringLiteral("/nodarix-eventlog-")), qPrintable(folder));
    QVERIFY(QFileInfo(folder).isDir());
    // QPointer turns null when its object is deleted, which shows whether the receiver, its dialog
    // and the model really go with the window.
    QPointer<ymodem> receiver = w->ymodemTransfer;
    QPointer<QProgressDialog> progress = w->ymodemTransfer->progressDialog.data();
    QPointer<QAbstractItemModel> netModel = w->netModel;
    QVERIFY(progress);
    QVERIFY(netModel);

    // Lets the switch-off be answered first, so the window is not deleted with a reply
    // outstanding.
    QTest::qWait(150); // the last Modbus reply
    delete w;
    // cleanup() still runs after this and must not meet the deleted window.
    w = nullptr;
    QVERIFY(!receiver);
    QVERIFY(!progress);
    QVERIFY(!netModel);
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
}

void TestEventLog::quitInDownload_data()
{
    QTest::addColumn<bool>("afterBlock"); // else during the polls
    QTest::newRow("during the polls") << false;
    QTest::newRow("after a block") << true;
}

// The operator closes the window in a download and the application's loop
// ends, as in main(): the device is told to stop once a transfer is under
// way, the port is closed and no file is left behind.
void TestEventLog::quitInDownload()
{
    QFETCH(bool, afterBlock);
    YmodemSender::Options o;
    o.payload = longLog();
    o.stopAfter = 1;
    std::unique_ptr<YmodemSender> sender;
    if (afterBlock) {
        sender.reset(new YmodemSender(device, o));
        QVERIFY(sender->open());
    }
    QVERIFY(enable());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // Qt's own quitting is switched off for the test and restored below, so the loop ends solely
    // through the connected Timing::quit.
    const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QMetaObject::Connection quitting =
        connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &Timing::quit);

    // Makes close() run once, though the watch timer keeps firing every 5 ms until the loop has
    // ended.
    bool closed = false;
    QElapsedTimer clock;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        // With a sender, waits for the first stored block. Without one there is no such mark, so
        // it takes the lent port plus a time within the polls.
        const bool ready = afterBlock ? w->ymodemTransfer->receiveState == 2
                                            && w->ymodemTransfer->bytesStored == 1024
                                      : w->portLent() && clock.elapsed() > Timing::scaled(7000);
        if (!closed && ready) {
            closed = true;
            w->close();
        }
    });
    // Check is pressed from inside exec(), so the download runs in the application's loop, the one
    // whose end is being tested.
    QTimer::singleShot(0, w, [&] {
        clock.start();
        watch.start();
        ui()->ELogChkPushButton->click();
    });
    QTimer::singleShot(20000, qApp, &QCoreApplication::quit); // a test that hangs ends
    QApplication::exec();
    watch.stop();
    disconnect(quitting);
    QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);

    QVERIFY(closed);
    QVERIFY(!w->serialPort->isOpen());
    QVERIFY2(receivedFiles().isEmpty(), qPrintable(receivedFiles().join(',')));
    QVERIFY(exportFiles().isEmpty());
    if (sender) {
        QTRY_VERIFY(sender->cancelled);
        // One block and no more: the device stopped at the cancel and did not go on sending to a
        // closed window.
        QCOMPARE(sender->blocksSent, 1);
    }
    // Gives a late message box time to appear; quitting must not report an error.
    QTest::qWait(50);
    QCOMPARE(boxes->count(), 0);
}

void TestEventLog::clearHidesRows()
{
    QList<Event> events;
    // Tags run from R5 down to R0, so sorting by the first column would turn the rows round if
    // they had kept their tags.
    for (int i = 0; i < 6; ++i)
        events << Event{"R" + QByteArray::number(5 - i), quint16(i), 0, 0, quint32(100 - i), 1};
    // The gap makes record indexes 0, 1, 3, 4 and 5 for rows 0 to 4. Hiding rows by record index
    // would miss row 2.
    events[2].tag = QByteArray("\0", 1); // a gap in the record list
    w->parseEventLog(writeFile(logFile(events)));
    QCOMPARE(w->eventModel->rowCount(), 5);

    // Set by hand to see that Clear leaves the switch and Check alone; no download is involved.
    ui()->eventLogEnableRadioButton->setChecked(true);
    ui()->ELogChkPushButton->setEnabled(true);
    w->on_ELogClearPushButton_clicked();
    for (int row = 0; row < w->eventModel->rowCount(); ++row)
        QVERIFY2(ui()->EventLogView->isRowHidden(row), qPrintable(QString::number(row)));
    for (const EventRow &row : qAsConst(w->eventRows)) {
        QVERIFY(row.tag.isEmpty());
        QCOMPARE(row.timestamp, quint32(0));
    }
    QVERIFY(ui()->ELogChkPushButton->isEnabled()); // unchanged

    // Sorting rearranges the model, and cleared rows must not reappear because of it.
    ui()->EventLogView->sortByColumn(0, Qt::AscendingOrder);
    ui()->EventLogView->sortByColumn(4, Qt::AscendingOrder);
    for (int row = 0; row < w->eventModel->rowCount(); ++row)
        QVERIFY(ui()->EventLogView->isRowHidden(row));
}

void TestEventLog::parseFile_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("events");
    // QByteArray() is null and means no comparison, while QByteArray("") is empty but not null and
    // asks for an empty export.
    QTest::addColumn<QByteArray>("lines"); // export text; null: not compared

    QTest::newRow("sample") << logFile(sampleEvents()) << 4 << kSampleExport;
    QTest::newRow("header only") << QByteArray(16, 'H') << 0 << QByteArray("");
    QTest::newRow("empty file") << QByteArray() << 0 << QByteArray("");
    // After the header come the 8 tag bytes and just one byte of valueIn. The missing bytes count
    // as zero, which gives 5, type V-V, the time 0 and Fail.
    QTest::newRow("ends inside a record")
        << QByteArray(16, 'H') + QByteArray("Q\0\0\0\0\0\0\0\x05", 9) << 1
        << QByteArray("Q,5,V-V,0,1970-01-01 00:00:00,Fail\r\n");

    QList<Event> many;
    // 24016 bytes, of which the first 1000 records are taken: the last row is E999 and the other
    // 200 are dropped without a message.
    for (int i = 0; i < 1200; ++i)
        many << Event{"E" + QByteArray::number(i), quint16(i), 2, 0, 0, 1};
    QTest::newRow("1200 records: 1000 read") << logFile(many) << 1000 << QByteArray();
}

void TestEventLog::parseFile()
{
    QFETCH(QByteArray, data);
    QFETCH(int, events);
    QFETCH(QByteArray, lines);

    const QString path = writeFile(data);
    w->parseEventLog(path);
    QCOMPARE(w->eventRows.size(), events);
    QCOMPARE(w->eventModel->rowCount(), events);
    if (!lines.isNull())
        QCOMPARE(exportText(), lines);
    else
        QCOMPARE(exportText().count("\r\n"), events);
    if (events == 1000)
        QCOMPARE(w->eventRows.last().tag, QStringLiteral("E999"));
    // A file that was parsed and exported is deleted; exportFailureKeepsReceivedFile() covers the
    // case in which it stays.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(boxes->count(), 0);
}

void TestEventLog::exportFailureKeepsReceivedFile()
{
    // Directories under the export's names make the export fail.
    const QDateTime now = QDateTime::currentDateTime();
    // The export is named after the second it is written in, which is not known beforehand, so ten
    // seconds from now on are blocked.
    for (int s = 0; s < 10; ++s)
        QDir(work.path()).mkdir(QStringLiteral("EventLog") + now.addSecs(s).toString("yyyyMMddhhmmss")
                                + QStringLiteral(".txt"));

    const QString path = writeFile(logFile(sampleEvents()));
    w->parseEventLog(path);
    QCOMPARE(w->eventRows.size(), 4);
    // With the export failed, the received file is the one copy on disk, so it is kept and the box
    // names its path.
    QVERIFY(QFile::exists(path));
    QTRY_COMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QStringLiteral("Event Log"));
    QCOMPARE(boxes->last().icon, QMessageBox::Information);
    QVERIFY(!boxes->last().hadParent);
    QVERIFY2(boxes->last().text.contains(path), qPrintable(boxes->last().text));
}

void TestEventLog::exportAppendsWithinTheSecond()
{
    // An earlier download of the same second left its file.
    const QByteArray earlier = "E0,1,V-V,2,1970-01-01 00:00:03,Success\r\n";
    const QDateTime now = QDateTime::currentDateTime();
    // Ten candidates again, each with one earlier line, so whichever second the export falls in
    // finds a file.
    for (int s = 0; s < 10; ++s) {
        QFile f(QDir(work.path()).filePath(QStringLiteral("EventLog")
                                           + now.addSecs(s).toString("yyyyMMddhhmmss")
                                           + QStringLiteral(".txt")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }

    w->parseEventLog(writeFile(logFile(sampleEvents())));
    QStringList appended;
    for (const QString &name : exportFiles()) {
        QFile f(QDir(work.path()).filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Nine files must be untouched. The changed one has to hold the earlier line followed by
        // the whole sample, which rules out overwriting.
        if (text != earlier) {
            QCOMPARE(text, earlier + kSampleExport);
            appended << name;
        }
    }
    QCOMPARE(appended.size(), 1);
    QCOMPARE(boxes->count(), 0);
}

void TestEventLog::parseAndShowFullLog()
{
    // 1000 events is the most the parser takes, so this times the largest table. The 97 different
    // tags repeat, and types and results vary.
    QList<Event> events;
    for (int i = 0; i < 1000; ++i)
        events << Event{"TAG" + QByteArray::number(i % 97), quint16(i), quint16(i % 4),
                        quint16(1000 - i), 1700000000u + quint32(i), quint16(i % 2)};
    const QByteArray data = logFile(events);
    // QBENCHMARK may run the body several times, so the 1000 rows expected afterwards also show
    // that filling replaces the old rows and does not add to them.
    QBENCHMARK {
        w->fillEventRows(data);
    }
    QCOMPARE(w->eventRows.size(), 1000);
    QCOMPARE(w->eventModel->rowCount(), 1000);
    QVERIFY(!ui()->EventLogView->isRowHidden(999));
}

QTEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
