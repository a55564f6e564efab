// connectByName makes the connections QMetaObject::connectSlotsByName makes,
// in the same order and with the same warnings: on the main window and on
// small receivers with the awkward cases (with overloaded slots and with one
// slot a signal). The window and every dialog, as constructed, hold each of
// these connections once.
#include "app/dialogs/logdialog.h"
#include "app/dialogs/settingsdialog.h"
#include "app/dialogs/systemdialog.h"
#include "app/fit/connectbyname.h"
#include "app/link/logindialog.h"
#include "app/window/mainwindow.h"
#include "pages/gateway/obisedit.h"
#include "pages/rtu/asdialog.h"
#include "pages/rtu/rulechainedit.h"
#include "pages/rtu/sensoredit.h"
#include "tests/support/messagecatcher.h"
#include "tests/support/noports.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <iterator>
#include <memory>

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

// The receiver, as constructed, holds the connections by name Qt makes, each
// once, and warned (its connection messages) what Qt warns.
void verifyHeldOnce(QObject *receiver, const QStringList &warned)
{
    const QStringList held = connectionsByName(receiver);
    QCOMPARE(QSet<QString>(held.begin(), held.end()).size(), held.size());
    const Outcome qt = connectWith(receiver, &QMetaObject::connectSlotsByName);
    QCOMPARE(held, connectionsByName(receiver));
    QCOMPARE(warned, qt.warnings);
}

template<typename Dialog>
QDialog *make(QWidget *parent)
{
    return new Dialog(parent);
}

// Every dialog of the program, and whether it has slots connected by name.
const struct
{
    const char *name;
    QDialog *(*make)(QWidget *parent);
    bool hasSlots;
} kDialogs[] = {
    {"settings", &make<SettingsDialog>, false},
    {"log", &make<logdialog>, false},
    {"system", &make<systemDialog>, true},
    {"login", &make<logindialog>, true},
    {"OBIS edit", &make<obis_edit>, true},
    {"map", &make<asDialog>, true},
    {"sensor edit", &make<sensor_edit>, true},
    {"rule chain edit", [](QWidget *parent) -> QDialog * { return new ruleChainEdit(parent, 0); },
     true},
};

} // namespace

// The awkward cases: names with underscores and a name that is the start of
// another, a name twice, signals found by their leading arguments only (one
// of two candidates), slots with default arguments, slots that match nothing.
class Controls : public QWidget
{
public:
    Controls()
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
};

// Every case, with overloads: a slot for each overload of a signal and one
// for their leading arguments, slots on both "send" and "send_2", names no
// signal fits.
class Receiver : public Controls
{
    Q_OBJECT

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

// The cases with one slot a signal: "send_2" with no slot on "send", a
// valueChanged() that two signals fit by their leading arguments, default
// arguments, a name twice, a name no control has.
class OneSlotEach : public Controls
{
    Q_OBJECT

public slots:
    void on_send_2_clicked() {}
    void on_send_2_now_clicked(bool) {}
    void on_count_valueChanged() {}
    void on_twice_toggled(bool on = false) { Q_UNUSED(on); }
    void on_box_destroyed() {}
    void on_missing_clicked() {}
};

class TestConnectByName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameAsQtOnAReceiver_data();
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

void TestConnectByName::sameAsQtOnAReceiver_data()
{
    QTest::addColumn<bool>("oneEach");
    QTest::addColumn<int>("connected");
    QTest::newRow("with overloads") << false << 9;
    QTest::newRow("one slot a signal") << true << 5;
}

void TestConnectByName::sameAsQtOnAReceiver()
{
    QFETCH(bool, oneEach);
    QFETCH(int, connected);
    std::unique_ptr<Controls> receiver(oneEach ? static_cast<Controls *>(new OneSlotEach) : new Receiver);
    const Outcome ours = connectWith(receiver.get(), &connectByName);
    const Outcome qt = connectWith(receiver.get(), &QMetaObject::connectSlotsByName);
    QCOMPARE(ours.connections, qt.connections);
    QCOMPARE(ours.warnings, qt.warnings);
    QVERIFY(ours.connections.size() >= connected);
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
    std::unique_ptr<MainWindow> window;
    {
        MessageCatcher catcher;
        window.reset(new MainWindow);
        warned = catcher.connectionMessages();
    }
    QVERIFY(connectionsByName(window.get()).size() > 100);
    verifyHeldOnce(window.get(), warned);
}

void TestConnectByName::dialogHoldsEachConnectionOnce_data()
{
    QTest::addColumn<int>("dialog");
    for (int k = 0; k < int(std::size(kDialogs)); ++k)
        QTest::newRow(kDialogs[k].name) << k;
}

// Each dialog, as constructed beside the window, holds the connections by
// name Qt would make, each once, and warned what Qt warns.
void TestConnectByName::dialogHoldsEachConnectionOnce()
{
    QFETCH(int, dialog);
    MainWindow window;
    QDialog *made = nullptr;
    QStringList warned;
    {
        MessageCatcher catcher;
        made = kDialogs[dialog].make(&window);
        warned = catcher.connectionMessages();
    }
    QCOMPARE(!connectionsByName(made).isEmpty(), kDialogs[dialog].hasSlots);
    verifyHeldOnce(made, warned);
}

QTEST_MAIN(TestConnectByName)
#include "tst_connectbyname.moc"
