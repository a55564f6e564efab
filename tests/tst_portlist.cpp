#include "app/link/portlist.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QtTest>

class PortListTest : public QObject
{
    Q_OBJECT

private slots:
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

    // An empty stamp makes the port watch list every tick: that is what a
    // missing device directory must give, never a stamp that stays put.
    void stampOf_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("empty");

        QTest::newRow("no path") << QString() << true;
        QTest::newRow("missing") << "missing" << true;
        QTest::newRow("plain file") << "file" << true;
        QTest::newRow("directory") << "sub" << false;
    }

    void stampOf()
    {
        QFETCH(QString, relative);
        QFETCH(bool, empty);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(dir.path()).mkpath("sub/a"));

        const QString path = relative.isEmpty() ? QString() : dir.filePath(relative);
        const QByteArray stamp = directoryStamp(path);
        QCOMPARE(stamp.isEmpty(), empty);
        // Nothing changed: the same stamp again.
        QCOMPARE(directoryStamp(path), stamp);
    }
};

QTEST_GUILESS_MAIN(PortListTest)
#include "tst_portlist.moc"
