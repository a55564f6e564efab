// connectByName makes the connections QMetaObject::connectSlotsByName makes,
// in the same order and with the same warnings: on the main window and on a
// small receiver with the awkward cases.
#include "connectbyname.h"
#include "mainwindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace {

QStringList *g_lines = nullptr;

void keep(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (g_lines)
        *g_lines << text;
}

// The messages logged while work runs, passed on to no one.
QStringList logged(const std::function<void()> &work)
{
    QStringList lines;
    g_lines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(&keep);
    work();
    qInstallMessageHandler(previous);
    g_lines = nullptr;
    return lines;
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
    void sameAsQtOnAReceiver();
    void sameAsQtOnTheMainWindow();
};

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
    MainWindow::setPortLister([] { return QStringList(); });
    {
        MainWindow window;
        const Outcome ours = connectWith(&window, &connectByName);
        const Outcome qt = connectWith(&window, &QMetaObject::connectSlotsByName);
        QCOMPARE(ours.connections, qt.connections);
        QCOMPARE(ours.warnings, qt.warnings);
        QVERIFY(ours.connections.size() > 100);
    }
    MainWindow::setPortLister(nullptr);
}

QTEST_MAIN(TestConnectByName)
#include "tst_connectbyname.moc"
