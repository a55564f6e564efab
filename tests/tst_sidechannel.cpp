// Side channels after a hot-plug: another adapter appears while the link is
// up, the port watch lists it first and selects it, and the event-log
// download and the M-Bus scan command still talk to the device the link
// is open on.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "pages/rtu/ymodem/ymodem.h"
#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"
#include "tests/support/logindriver.h"
#include "tests/support/ymodemsender.h"

#include <QComboBox>
#include <QDir>
#include <QModbusClient>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Drives a logged-in window against two port pairs: the simulated device sits on one, and a bare
// serial port on the other records what reaches it. init() logs in while only the device's port is
// listed; the test then rewrites g_ports and runs serialAlarmTask() by hand, which selects the
// newcomer. A row starts one side channel and checks which end received its bytes. g_ports is the
// state shared with the window, which gets at it through listedPorts(), so it has to be set before
// serialAlarmTask() runs.
QStringList g_ports;
QStringList listedPorts() { return g_ports; }

// The length is given because the frame ends in two zero bytes: built from the literal alone, the
// array would stop at the first zero and hold 2 bytes instead of 4.
const QByteArray kScanFrame("\x5A\x11\x00\x00", 4);

// An event-log file of one event.
QByteArray oneEventLog()
{
    QByteArray file("ELOG-HEADER-0123", 16);
    file += QByteArray("T1\0\0\0\0\0\0", 8);
    // One event is 8 + 12 = 20 bytes after the 16-byte header, so the file has 36. The tag is
    // padded with zeros to 8 bytes and is expected back as plain "T1".
    file += QByteArray("\x05\x00\x01\x00\x06\x00\x00\xf1\x53\x65\x01\x00", 12);
    return file;
}

enum Channel { Download, Scan };

} // namespace

Q_DECLARE_METATYPE(Channel)

class TestSideChannel : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void hotPlugKeepsLinkPort_data();
    void hotPlugKeepsLinkPort();

private:
    QTemporaryDir work;
    QString oldCwd;
    std::unique_ptr<PtyPair> other;   // the adapter plugged in meanwhile
    QSerialPort otherEnd;
    // Filled from readyRead, so it grows only while an event loop runs; a test has to wait before
    // it reads anything into an empty array.
    QByteArray otherReceived;
    BoxCatcher *boxes = nullptr;
};

void TestSideChannel::initTestCase()
{
    Timing::setScale(0.05);
    QVERIFY(work.isValid());
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));   // the event-log export lands here
    startDevice();
    // A failed check inside startDevice() returns from that function only, so the failure is asked
    // for here before the set-up goes on.
    if (QTest::currentTestFailed())
        return;
    // Installed before init() makes the first window, so that the port watch lists what g_ports
    // holds.
    MainWindow::setPortLister(&listedPorts);
    other.reset(new PtyPair);
    QVERIFY2(other->isReady(), qPrintable(other->log()));
    QVERIFY2(openSerial9600(otherEnd, other->pathA()), qPrintable(otherEnd.errorString()));
    connect(&otherEnd, &QSerialPort::readyRead, this, [this] { otherReceived += otherEnd.readAll(); });
}

void TestSideChannel::cleanupTestCase()
{
    otherEnd.close();
    other.reset();
    stopDevice();
    QDir::setCurrent(oldCwd);
}

void TestSideChannel::init()
{
    device->setRegisters(133, textToRegisters("KP320-400", 8).mid(0, 8));
    device->setRegister(3000, 0);
    g_ports = QStringList{pty->pathB()};
    newWindow();
    w->serialAlarmTask();
    QCOMPARE(w->ui->portComboBox->currentText(), pty->pathB());
    w->modbusDevice->setTimeout(300);
    w->modbusDevice->setNumberOfRetries(0);
    QVERIFY(connectAndLogin(w, "admin", "secret"));
    QVERIFY(w->loggedIn);
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
    boxes = new BoxCatcher;
    otherReceived.clear();
}

void TestSideChannel::cleanup()
{
    QTest::qWait(100);   // a last Modbus reply
    delete boxes;
    boxes = nullptr;
    closeWindow();
    const QStringList exports = QDir(work.path()).entryList({"EventLog*.txt"}, QDir::Files);
    for (const QString &name : exports)
        QFile::remove(QDir(work.path()).filePath(name));
}

void TestSideChannel::hotPlugKeepsLinkPort_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<bool>("linkUp");
    QTest::newRow("download, link up") << Download << true;
    QTest::newRow("scan, link up") << Scan << true;
    // With the link down the connection bar decides.
    QTest::newRow("scan, link down: the bar's port") << Scan << false;
}

void TestSideChannel::hotPlugKeepsLinkPort()
{
    QFETCH(Channel, channel);
    QFETCH(bool, linkUp);

    // The new adapter is listed before the link's port and gets selected.
    g_ports = QStringList{other->pathB(), pty->pathB()};
    w->serialAlarmTask();
    QCOMPARE(w->ui->portComboBox->currentText(), other->pathB());
    QCOMPARE(w->ui->portComboBox->count(), 2);
    if (!linkUp) {
        w->ui->connectButton->click();   // Disconnect
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    }
    device->clearLog();

    if (channel == Download) {
        YmodemSender::Options options;
        options.payload = oneEventLog();
        YmodemSender sender(device, options);
        QVERIFY(sender.open());
        // The spy is made before the download starts, so that the end of a quick transfer is not
        // missed.
        QSignalSpy finished(w->ymodemTransfer, &ymodem::finRcv);
        w->ui->eventLogEnableRadioButton->setChecked(false);
        w->ui->eventLogEnableRadioButton->click();
        // The device must have taken the Enable before the download is asked for; the register has
        // to be back at 0 after it.
        QTRY_COMPARE(device->registerValue(3000), quint16(1));
        w->ui->ELogChkPushButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QVERIFY2(boxes->count() == 0, qPrintable(boxes->last().text));
        QCOMPARE(w->eventRows.size(), 1);
        QCOMPARE(w->eventRows.first().tag, QString("T1"));
        // 'C' is the byte with which a YMODEM receiver asks for a transfer with CRC; finding it
        // here shows that the window's side spoke to the device's port.
        QVERIFY(device->rawReceived().contains('C'));
        QTRY_COMPARE(device->registerValue(3000), quint16(0));
    } else {
        w->ui->pushButton_11->click();
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().title, QString("OK"));
        QCOMPARE(boxes->last().text, QString("write cmd ok"));
        if (linkUp) {
            QTRY_VERIFY(device->rawReceived().contains(kScanFrame));
        } else {
            QTRY_COMPARE(otherReceived, kScanFrame);
            QVERIFY(!device->rawReceived().contains(kScanFrame));
        }
    }

    QVERIFY(!w->serialPort->isOpen());
    if (linkUp) {
        // Gives stray bytes time to arrive; without the wait an empty array would prove nothing.
        QTest::qWait(100);
        QCOMPARE(otherReceived, QByteArray());
        // The session goes on, on its own port.
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::ConnectedState);
        QCOMPARE(w->modbusDevice->connectionParameter(QModbusDevice::SerialPortNameParameter).toString(),
                 pty->pathB());
        QVERIFY(w->session.hasLogin());
    } else {
        QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);
    }
    QCOMPARE(w->ui->portComboBox->currentText(), other->pathB());
}

QTEST_MAIN(TestSideChannel)
#include "tst_sidechannel.moc"
