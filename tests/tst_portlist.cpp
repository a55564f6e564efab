#include "portlist.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QSet<QByteArray> g_uartNodes;
QList<QByteArray> g_probed;

bool fakeProbe(const QByteArray &node)
{
    g_probed << node;
    return g_uartNodes.contains(node);
}

// A sysfs tree in a temporary folder: tty class links pointing into
// devices/, parents marked by their uevent file and driver link.
class SysTree
{
public:
    QByteArray root() const { return QFile::encodeName(dir.path()); }

    void addDevice(const QString &path, const QString &driver = QString())
    {
        QDir().mkpath(dir.filePath(path));
        writeFile(path + "/uevent", "");
        if (!driver.isEmpty())
            link("../../bus/any/drivers/" + driver, path + "/driver");
    }

    void addTty(const QString &path)
    {
        QDir().mkpath(dir.filePath(path));
        const QString name = path.section('/', -1);
        writeFile(path + "/uevent", "MAJOR=4\nMINOR=65\nDEVNAME=" + name.toLatin1() + "\n");
        QDir().mkpath(dir.filePath("class/tty"));
        link("../../" + path, "class/tty/" + name);
    }

private:
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(dir.filePath(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void link(const QString &target, const QString &at)
    {
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dir.filePath(at)).constData()) == 0);
    }

    QTemporaryDir dir;
};

} // namespace

class PortListTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_uartNodes = {"/dev/ttyS2"};
        g_probed.clear();
    }

    void oneTty_data()
    {
        QTest::addColumn<QString>("tty");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("listed");

        const QString usb = "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0";
        QTest::newRow("virtual console") << "devices/virtual/tty/tty0" << "" << "" << false;
        QTest::newRow("rfcomm0") << "devices/virtual/tty/rfcomm0" << "" << "" << true;
        QTest::newRow("rfcomm255") << "devices/virtual/tty/rfcomm255" << "" << "" << true;
        QTest::newRow("rfcomm256") << "devices/virtual/tty/rfcomm256" << "" << "" << false;
        QTest::newRow("rfcomm without number") << "devices/virtual/tty/rfcommx" << "" << "" << false;
        QTest::newRow("null modem") << "devices/virtual/tty/tnt0" << "" << "" << true;
        QTest::newRow("gadget") << "devices/virtual/tty/ttyGS0" << "" << "" << true;
        QTest::newRow("usb serial") << usb + "/ttyUSB0/tty/ttyUSB0" << usb + "/ttyUSB0" << "ftdi_sio" << true;
        QTest::newRow("usb modem") << usb + "/tty/ttyACM0" << usb << "cdc_acm" << true;
        QTest::newRow("8250 without uart") << "devices/platform/serial8250/tty/ttyS1"
                                           << "devices/platform/serial8250" << "serial8250" << false;
        QTest::newRow("8250 with uart") << "devices/platform/serial8250/tty/ttyS2"
                                        << "devices/platform/serial8250" << "serial8250" << true;
        QTest::newRow("pnp port") << "devices/pnp0/00:05/tty/ttyS0" << "devices/pnp0/00:05" << "serial" << true;
        QTest::newRow("parent without driver") << "devices/platform/board/tty/ttyX0" << "devices/platform/board"
                                               << "" << true;
    }

    void oneTty()
    {
        QFETCH(QString, tty);
        QFETCH(QString, parent);
        QFETCH(QString, driver);
        QFETCH(bool, listed);

        SysTree tree;
        if (!parent.isEmpty())
            tree.addDevice(parent, driver);
        tree.addTty(tty);

        bool ok = false;
        const QStringList names = serialPortNamesIn(tree.root(), &fakeProbe, &ok);
        QVERIFY(ok);
        QCOMPARE(names, listed ? QStringList{tty.section('/', -1)} : QStringList());
        // Only serial8250 ports are probed, through their device node.
        if (driver == "serial8250")
            QCOMPARE(g_probed, QList<QByteArray>{"/dev/" + tty.section('/', -1).toLatin1()});
        else
            QVERIFY(g_probed.isEmpty());
    }

    void orderFollowsDevicePaths()
    {
        SysTree tree;
        const QString usb = "devices/pci0000:00/0000:00:14.0/usb1";
        tree.addDevice(usb + "/1-2/1-2:1.0", "cdc_acm");
        tree.addTty(usb + "/1-2/1-2:1.0/tty/ttyACM0");
        tree.addDevice(usb + "/1-1/1-1:1.0/ttyUSB3", "pl2303");
        tree.addTty(usb + "/1-1/1-1:1.0/ttyUSB3/tty/ttyUSB3");
        tree.addDevice("devices/platform/serial8250", "serial8250");
        tree.addTty("devices/platform/serial8250/tty/ttyS2");
        tree.addTty("devices/platform/serial8250/tty/ttyS3");
        tree.addTty("devices/virtual/tty/rfcomm1");
        tree.addTty("devices/virtual/tty/console");

        bool ok = false;
        QCOMPARE(serialPortNamesIn(tree.root(), &fakeProbe, &ok),
                 (QStringList{"ttyUSB3", "ttyACM0", "ttyS2", "rfcomm1"}));
        QVERIFY(ok);
    }

    void noTtyClass()
    {
        QTemporaryDir empty;
        bool ok = true;
        QVERIFY(serialPortNamesIn(QFile::encodeName(empty.path()), &fakeProbe, &ok).isEmpty());
        QVERIFY(!ok);
    }

    // On the machine running the test, the listing names the same ports in
    // the same order as the serial port library.
    void agreesWithLibrary()
    {
        QStringList library;
        const auto ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo &info : ports)
            library << info.portName();
        QCOMPARE(systemSerialPortNames(), library);
    }
};

QTEST_GUILESS_MAIN(PortListTest)
#include "tst_portlist.moc"
