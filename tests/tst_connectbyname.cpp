// connectByName makes the connections QMetaObject::connectSlotsByName makes,
// in the same order and with the same warnings: on the main window and on a
// small receiver with the awkward cases. The window and every dialog, as
// constructed, hold each of these connections once.
#include "asdialog.h"
#include "connectbyname.h"
#include "logdialog.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "messagecatcher.h"
#include "noports.h"
#include "obisedit.h"
#include "rulechainedit.h"
#include "sensoredit.h"
#include "settingsdialog.h"
#include "systemdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace {

// The messages logged while work runs, passed on to no one.
QStringList logged(const std::function<void()> &work)
{
    MessageCatcher catcher(MessageCatcher::Pass::Off);
    work();
    return catcher.messages();
}

QObjectList treeOf(QObject *receiver)
{
    return receiver->findChildren<QObject *>(QString()) << receiver;
}

// Every connection from an object of the tree to a named slot, as
// "<object number> <signal> --> <slot>", in the order each signal calls them.
QStringList connections(QObject *receiver)
{
    const QObjectList objects = treeOf(receiver);
    QStringList out;
    for (int j = 0; j < objects.size(); ++j) {
        const QStringList dump = logged([&] { objects.at(j)->dumpObjectInfo(); });
        QString signal;
        for (const QString &line : dump) {
            const QString text = line.trimmed();
            if (text == QLatin1String("SIGNALS IN"))
                break;
            if (text.startsWith(QLatin1String("signal: ")))
                signal = text.mid(8);
            else if (text.startsWith(QLatin1String("--> ")))
                out << QString::number(j) + QLatin1Char(' ') + signal + QLatin1Char(' ') + text;
        }
    }
    return out;
}

// Those of connections(receiver) that reach the receiver's own slots named
// on_<object>_<signal>.
QStringList connectionsByName(QObject *receiver)
{
    const QString name = receiver->objectName();
    const QString target = QStringLiteral("--> %1::%2 on_")
                               .arg(QLatin1String(receiver->metaObject()->className()),
                                    name.isEmpty() ? QStringLiteral("unnamed") : name);
    return connections(receiver).filter(target);
}

void disconnectAll(QObject *receiver)
{
    for (QObject *object : treeOf(receiver))
        QObject::disconnect(object, nullptr, receiver, nullptr);
}

struct Outcome
{
    QStringList connections;
    QStringList warnings;
};

Outcome connectWith(QObject *receiver, const std::function<void(QObject *)> &connectSlots)
{
    disconnectAll(receiver);
    Outcome outcome;
    outcome.warnings = logged([&] { connectSlots(receiver); });
    outcome.connections = connections(receiver);
    return outcome;
}

} // namespace

// The awkward cases: names with underscores and a name that is the start of
// another, a name twice, signals found by their leading arguments only (one
// of two candidates), slots with default arguments, slots that match nothing.
class Receiver : public QWidget
{
    Q_OBJECT

public:
    Receiver()
    {
        auto named = [this](QObject *object, const char *name) { object->setObjectName(name); };
        named(new QPushButton(this), "send");
        named(new QPushButton(this), "send_2");
        named(new QPushButton(this), "send_2_now");
        named(new QSpinBox(this), "count");
        named(new QLineEdit(this), "name");
        auto *inner = new QWidget(this);
        named(inner, "box");
        named(new QCheckBox(inner), "twice");
        named(new QCheckBox(this), "twice");
    }

public slots:
    void on_send_clicked() {}
    void on_send_2_clicked() {}
    void on_send_2_now_pressed() {}
    void on_send_2_now_clicked(bool) {}
    void on_count_valueChanged(int) {}
    void on_count_valueChanged(const QString &) {}
    void on_count_valueChanged() {}
    void on_name_textEdited() {}
    void on_name_cursorPositionChanged(int) {}
    void on_twice_toggled(bool on = false) { Q_UNUSED(on); }
    void on_box_destroyed() {}
    void on_missing_clicked() {}
    void on_send_unknown() {}
    void on_plain() {}
};

class TestConnectByName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameAsQtOnAReceiver();
    void sameAsQtOnTheMainWindow();
    void windowHoldsEachConnectionOnce();
    void dialogHoldsEachConnectionOnce_data();
    void dialogHoldsEachConnectionOnce();
};

void TestConnectByName::initTestCase()
{
    MainWindow::setPortLister(&noPorts);
}

void TestConnectByName::cleanupTestCase()
{
    MainWindow::setPortLister(nullptr);
}

void TestConnectByName::sameAsQtOnAReceiver()
{
    Receiver receiver;
    const Outcome ours = connectWith(&receiver, &connectByName);
    const Outcome qt = connectWith(&receiver, &QMetaObject::connectSlotsByName);
    QCOMPARE(ours.connections, qt.connections);
    QCOMPARE(ours.warnings, qt.warnings);
    QVERIFY(ours.connections.size() >= 9);
    QVERIFY(!ours.warnings.isEmpty());
}

void TestConnectByName::sameAsQtOnTheMainWindow()
{
    MainWindow window;
    const Outcome ours = connectWith(&window, &connectByName);
    const Outcome qt = connectWith(&window, &QMetaObject::connectSlotsByName);
    QCOMPARE(ours.connections, qt.connections);
    QCOMPARE(ours.warnings, qt.warnings);
    QVERIFY(ours.connections.size() > 100);
}

// The constructed window holds the connections by name Qt would make, each
// once, and warned what Qt warns.
void TestConnectByName::windowHoldsEachConnectionOnce()
{
    QStringList warned;
    MainWindow *window = nullptr;
    {
        MessageCatcher catcher;
        window = new MainWindow;
        warned = catcher.connectionMessages();
    }
    const QStringList held = connectionsByName(window);
    const Outcome qt = connectWith(window, &QMetaObject::connectSlotsByName);
    QCOMPARE(held, connectionsByName(window));
    QCOMPARE(QSet<QString>(held.begin(), held.end()).size(), held.size());
    QCOMPARE(warned, qt.warnings);
    QVERIFY(held.size() > 100);
    delete window;
}

void TestConnectByName::dialogHoldsEachConnectionOnce_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("hasSlots");
    QTest::newRow("settings") << "settings" << false;
    QTest::newRow("log") << "log" << false;
    QTest::newRow("system") << "system" << true;
    QTest::newRow("login") << "login" << true;
    QTest::newRow("OBIS edit") << "OBIS edit" << true;
    QTest::newRow("map") << "map" << true;
    QTest::newRow("sensor edit") << "sensor edit" << true;
    QTest::newRow("rule chain edit") << "rule chain edit" << true;
}

// Each dialog, as constructed beside the window, holds the connections by
// name Qt would make, each once, and warned what Qt warns.
void TestConnectByName::dialogHoldsEachConnectionOnce()
{
    QFETCH(QString, dialog);
    QFETCH(bool, hasSlots);
    MainWindow window;
    QDialog *made = nullptr;
    QStringList warned;
    {
        MessageCatcher catcher;
        if (dialog == "settings")
            made = new SettingsDialog(&window);
        else if (dialog == "log")
            made = new logdialog(&window);
        else if (dialog == "system")
            made = new systemDialog(&window);
        else if (dialog == "login")
            made = new logindialog(&window);
        else if (dialog == "OBIS edit")
            made = new obis_edit(&window);
        else if (dialog == "map")
            made = new asDialog(&window);
        else if (dialog == "sensor edit")
            made = new sensor_edit(&window);
        else if (dialog == "rule chain edit")
            made = new ruleChainEdit(&window, 0);
        warned = catcher.connectionMessages();
    }
    QVERIFY(made);
    const QStringList held = connectionsByName(made);
    const Outcome qt = connectWith(made, &QMetaObject::connectSlotsByName);
    QCOMPARE(held, connectionsByName(made));
    QCOMPARE(QSet<QString>(held.begin(), held.end()).size(), held.size());
    QCOMPARE(warned, qt.warnings);
    QCOMPARE(!held.isEmpty(), hasSlots);
}

QTEST_MAIN(TestConnectByName)
#include "tst_connectbyname.moc"
