/*
 * Checks the main window's start-up state and its reactions, through its widgets and through
 * members reached directly on the window. Each test gets a fresh window from init, which installs
 * a faked port list first, and cleanup destroys the window and removes the fake. The globals
 * g_ports and g_stamp hold what the fakes report, so a test plugs or unplugs an adapter by editing
 * them and then calls serialAlarmTask or lets the window's timer run. Table-driven tests take
 * their rows from the _data slot of the same name.
 */
#include "app/window/mainwindow.h"
#include "app/window/startup.h"
#include "tests/support/formtesthelpers.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QModbusDevice>
#include <QModbusRtuSerialMaster>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// What both faked listers return. init sets it back to ttyS0 and ttyUSB0 before each test, so a
// change made by one test does not reach the next.
QStringList g_ports;
QStringList fakePorts() { return g_ports; }

// Counts the calls of countedPorts, which is how portWatchStamp tells a tick that listed the ports
// from one that did not.
int g_listings = 0;
// Stamp handed out by fakeStamp. Its content has no meaning beyond being equal to or different
// from the previous one: portWatchStamp moves it from "a" to "b" to "c" along with g_ports.
QByteArray g_stamp;
QStringList countedPorts()
{
    ++g_listings;
    return g_ports;
}
QByteArray fakeStamp() { return g_stamp; }

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The lister must be in place before the window exists, or the window could list the real
    // ports of the machine. Waiting for exposure also runs the event loop, so the layout is
    // settled and the deferred first listing has happened before a test looks at the combo box.
    void init()
    {
        g_ports = QStringList{"ttyS0", "ttyUSB0"};
        MainWindow::setPortLister(&fakePorts);
        w = createMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    void cleanup()
    {
        // The lister is a static setting that outlives the window, so it is reset here, and only
        // after the window that polls through it has gone.
        delete w;
        w = nullptr;
        MainWindow::setPortLister(nullptr);
    }

    void startupState_data();
    void startupState();
    void windowSize();
    void startupFrame();
    void tabTitles_data();
    void tabTitles();
    void linkState_data();
    void linkState();
    void clientCreation_data();
    void clientCreation();
    void themes();
    void tableHeadersAfterTheme_data();
    void tableHeadersAfterTheme();
    void portWatch_data();
    void portWatch();
    void portWatchTimer();
    void portWatchStamp();

private:
    // Finds a widget by object name for the table in startupState_data. The window needs its own
    // case because findChild searches below an object and does not return the object itself.
    QWidget *widget(const QString &name) const
    {
        if (name == "MainWindow")
            return w;
        return w->findChild<QWidget *>(name);
    }
    // Owned by the test. init creates it and cleanup deletes it; portWatchStamp swaps in a window
    // of its own, which cleanup then deletes in the same way.
    MainWindow *w = nullptr;
};

// name, what is checked, expected value
void TestMainWindow::startupState_data()
{
    // The check column is either a Qt property name or the word "hidden", which startupState
    // handles itself. Expected values must carry the property's own type, which is why the page
    // constant is cast to int before it goes into the QVariant.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("title") << "MainWindow" << "windowTitle" << QVariant("Nodarix V1.3.6");
    QTest::newRow("connectType hidden") << "connectType" << "hidden" << QVariant(true);
    QTest::newRow("serverEdit hidden") << "serverEdit" << "hidden" << QVariant(true);
    QTest::newRow("serverEdit value") << "serverEdit" << "value" << QVariant(1);
    QTest::newRow("serverEdit min") << "serverEdit" << "minimum" << QVariant(1);
    QTest::newRow("serverEdit max") << "serverEdit" << "maximum" << QVariant(247);
    QTest::newRow("tabWidget shown") << "tabWidget" << "hidden" << QVariant(false);
    QTest::newRow("tabWidget page") << "tabWidget" << "currentIndex" << QVariant(int(MainWindow::kRtuPage));
    QTest::newRow("gateway hidden") << "tabWidget_2" << "hidden" << QVariant(true);
    QTest::newRow("gateway page") << "tabWidget_2" << "currentIndex" << QVariant(4);
    QTest::newRow("status bar disabled") << "statusBar" << "enabled" << QVariant(false);
    QTest::newRow("connect text") << "connectButton" << "text" << QVariant("Connect");
    QTest::newRow("connect enabled") << "connectButton" << "enabled" << QVariant(true);
    QTest::newRow("connect default") << "connectButton" << "default" << QVariant(true);
    QTest::newRow("model name empty") << "portEdit_3" << "text" << QVariant(QString());
    QTest::newRow("model name read-only") << "portEdit_3" << "readOnly" << QVariant(true);
    QTest::newRow("port label") << "label_16" << "text" << QVariant("COM:");
    QTest::newRow("model label") << "label_3" << "text" << QVariant("Model Name:");
}

void TestMainWindow::startupState()
{
    QFETCH(QString, name);
    QFETCH(QString, check);
    QFETCH(QVariant, expected);

    QWidget *target = widget(name);
    QVERIFY2(target, qPrintable(name));
    QVariant actual;
    // QWidget has no property called "hidden", so it is asked directly. isHidden reports an
    // explicit hide; the "visible" property would also be false for a widget whose parent is
    // hidden or whose tab page is not the current one.
    if (check == "hidden")
        actual = target->isHidden();
    else
        actual = target->property(check.toLatin1().constData());
    QCOMPARE(actual, expected);
}

// Fixed at the form's width and as tall as the bars of this platform and the
// tab pages need, never less than 735.
void TestMainWindow::windowSize()
{
    // QRect::bottom() is top + height - 1, so 1 is added to get the first free row below the tabs.
    // With a 25 pixel menu bar, tabs ending at 700 and a 22 pixel status bar, needed is 747 and
    // wins over 735; with tabs ending at 650 it is 697 and the height stays 735.
    const int tabsBottom = w->ui->tabWidget->geometry().bottom() + 1;
    const int needed = w->menuBar()->height() + tabsBottom + w->statusBar()->height();
    // Equal minimum and maximum sizes are what makes the window impossible to resize.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->size(), w->minimumSize());
    QCOMPARE(w->width(), 1027);
    QCOMPARE(w->height(), qMax(735, needed));
    QCOMPARE(w->statusBar()->geometry().top(), w->height() - w->statusBar()->height());
    // tabsBottom is relative to the central widget, so that widget's own offset is added before
    // comparing with the status bar, which is measured from the window.
    QVERIFY(w->centralWidget()->geometry().top() + tabsBottom <= w->statusBar()->geometry().top());
}

void TestMainWindow::startupFrame()
{
    Ui::MainWindow *ui = w->ui;

    QCOMPARE(comboItems(ui->portComboBox), (QStringList{"ttyS0", "ttyUSB0"}));
    // portNames is the window's own copy of the list behind the combo box. The two have to agree
    // entry by entry, and portWatch checks the same after a change.
    QCOMPARE(w->portNames, (QVector<QString>{"ttyS0", "ttyUSB0"}));
    QCOMPARE(comboItems(ui->connectType), (QStringList{"Serial", "TCP"}));

    // The page that only the dark theme opens.
    QVERIFY(!ui->tabWidget->isTabEnabled(MainWindow::kAdjustPage));
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        if (i != MainWindow::kAdjustPage)
            QVERIFY2(ui->tabWidget->isTabEnabled(i), qPrintable(QString::number(i)));

    // The client exists, the link is closed.
    QVERIFY(qobject_cast<QModbusRtuSerialMaster *>(w->modbusDevice));
    QCOMPARE(w->modbusDevice->state(), QModbusDevice::UnconnectedState);

    QVERIFY(ui->actionConnect->isEnabled());
    QVERIFY(!ui->actionDisconnect->isEnabled());
    QVERIFY(ui->actionExit->isEnabled());
    QVERIFY(ui->actionOptions->isEnabled());
    QVERIFY(ui->action_Settings->isEnabled());

    // Menus and their entries, in order.
    const QList<QAction *> bar = ui->menuBar->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar.at(0)->menu(), ui->menuDevice);
    QCOMPARE(bar.at(1)->menu(), ui->menuToo_ls);
    QList<QAction *> device = ui->menuDevice->actions();
    QCOMPARE(device.size(), 4);
    QCOMPARE(device.at(0), ui->actionConnect);
    QCOMPARE(device.at(1), ui->actionDisconnect);
    // A separator is an action too, so it takes up an index and counts towards the size of 4.
    QVERIFY(device.at(2)->isSeparator());
    QCOMPARE(device.at(3), ui->actionExit);
    QList<QAction *> tools = ui->menuToo_ls->actions();
    QCOMPARE(tools.size(), 3);
    QCOMPARE(tools.at(0), ui->actionOptions);
    QCOMPARE(tools.at(1), ui->action_Settings);
    QCOMPARE(tools.at(2)->menu(), ui->menu_Theme);
    QCOMPARE(ui->menu_Theme->actions(), (QList<QAction *>{ui->action_Default, ui->actionDa_rk}));
    QCOMPARE(ui->menuDevice->title(), QString("&Device"));
    QCOMPARE(ui->menuToo_ls->title(), QString("Too&ls"));
    QCOMPARE(ui->menu_Theme->title(), QString("&Theme"));

    // Log and System are actions that no menu carries.
    for (QMenu *menu : {ui->menuDevice, ui->menuToo_ls, ui->menu_Theme}) {
        QVERIFY(!menu->actions().contains(ui->actionLog));
        QVERIFY(!menu->actions().contains(ui->action_System));
    }

    // One row per action: the text with its mnemonic ampersand, and whether it can be checked.
    // Log, Default and Dark are the three that cannot.
    struct ActionText { QAction *action; const char *text; bool checkable; };
    const ActionText actions[] = {
        {ui->actionConnect, "&Connect", true},   {ui->actionDisconnect, "&Disconnect", true},
        {ui->actionExit, "&Quit", true},         {ui->actionOptions, "&Options", true},
        {ui->actionLog, "&Log", false},          {ui->action_Settings, "&Settings", true},
        {ui->action_System, "&System", true},    {ui->action_Default, "&Default", false},
        {ui->actionDa_rk, "Da&rk", false},
    };
    for (const ActionText &a : actions) {
        QCOMPARE(a.action->text(), QString(a.text));
        QCOMPARE(a.action->isCheckable(), a.checkable);
    }
    // Every icon is served by the built-in resources.
    for (QAction *a : {ui->actionConnect, ui->actionDisconnect, ui->actionExit, ui->actionOptions,
                       ui->action_Settings})
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
}

void TestMainWindow::tabTitles_data()
{
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");

    // The two lists run in parallel: the entry at index i of the first is the page's object name,
    // the entry at i of the second its title. Inserting a page means adding to both at the same
    // place and raising the count in tabTitles. The leading blanks in two of the titles are part
    // of the compared text.
    const QStringList endNode = {"tab", "LoraNet_2", "LoraNet", "tab_3", "IO", "tab_2",
                                 "tab_9", "sensor", "tab_10", "tab_13", "tab_14"};
    const QStringList endNodeTitles = {"Serial", "Group Net", "LoRa", "LoRaWan", "I/O", "RF",
                                       "Adjust", "RTU", " Rule Chain", " Chain Monitor",
                                       "Event Log"};
    for (int i = 0; i < endNode.size(); ++i)
        QTest::addRow("tabWidget %d", i) << "tabWidget" << i << endNode[i] << endNodeTitles[i];

    // Same scheme for the second tab widget, with 9 pages. The index goes into the row name to
    // keep the names distinct.
    const QStringList gateway = {"LoraNet_3", "tab_7", "PID_2", "tab_4", "tab_8",
                                 "tab_6", "tab_5", "tab_11", "tab_12"};
    const QStringList gatewayTitles = {"Serial", "NB-IoT", "MQTT", "COAP", "MBus-Set",
                                       "MBus-Scan", "MBus-Data", "DLMS", "DLMS-Data"};
    for (int i = 0; i < gateway.size(); ++i)
        QTest::addRow("tabWidget_2 %d", i) << "tabWidget_2" << i << gateway[i] << gatewayTitles[i];
}

void TestMainWindow::tabTitles()
{
    QFETCH(QString, tabs);
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, title);

    auto *tabWidget = w->findChild<QTabWidget *>(tabs);
    QVERIFY(tabWidget);
    QCOMPARE(tabWidget->count(), tabs == "tabWidget" ? 11 : 9);
    QCOMPARE(tabWidget->widget(index)->objectName(), page);
    QCOMPARE(tabWidget->tabText(index), title);
}

void TestMainWindow::linkState_data()
{
    // The before column is the button text set ahead of the state change. Where the state must
    // change the text, before holds the opposite word; where it must leave it alone, before equals
    // the expected text.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("connectEnabled");

    QTest::newRow("unconnected") << int(QModbusDevice::UnconnectedState) << "Disconnect" << "Connect" << true;
    QTest::newRow("connecting keeps text") << int(QModbusDevice::ConnectingState) << "Connect" << "Connect" << false;
    QTest::newRow("connected") << int(QModbusDevice::ConnectedState) << "Connect" << "Disconnect" << false;
    QTest::newRow("closing keeps text") << int(QModbusDevice::ClosingState) << "Disconnect" << "Disconnect" << false;
}

void TestMainWindow::linkState()
{
    QFETCH(int, state);
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(bool, connectEnabled);

    w->ui->connectButton->setText(before);
    // The slot is called directly with the state as an int, so no real link is needed to pass
    // through connecting and closing. Disconnect is the exact opposite of Connect: it is enabled
    // in each of the three states other than unconnected.
    w->onStateChanged(state);
    QCOMPARE(w->ui->connectButton->text(), text);
    QCOMPARE(w->ui->actionConnect->isEnabled(), connectEnabled);
    QCOMPARE(w->ui->actionDisconnect->isEnabled(), !connectEnabled);
}

void TestMainWindow::clientCreation_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");

    // Indices 0 and 1 are the Serial and TCP entries of connectType. 2 lies past the end and -1 is
    // what a combo box reports when nothing is selected; neither may leave a client behind.
    QTest::newRow("serial") << 0 << "QModbusRtuSerialMaster" << QString();
    QTest::newRow("tcp") << 1 << "QModbusTcpClient" << QString();
    QTest::newRow("none") << 2 << QString() << "Could not create Modbus client.";
    QTest::newRow("negative") << -1 << QString() << "Could not create Modbus client.";
}

void TestMainWindow::clientCreation()
{
    QFETCH(int, index);
    QFETCH(QString, className);
    QFETCH(QString, message);

    // A QPointer turns null when its object is destroyed. It is needed because w->modbusDevice is
    // reassigned by the slot and can no longer tell what became of the old client.
    QPointer<QModbusClient> old = w->modbusDevice;
    w->on_connectType_currentIndexChanged(index);
    QVERIFY(old.isNull()); // the old client is gone whatever the index

    if (className.isEmpty()) {
        QVERIFY(!w->modbusDevice);
        QVERIFY(!w->ui->connectButton->isEnabled());
        QCOMPARE(w->ui->statusBar->currentMessage(), message);
        return;
    }
    QVERIFY(w->modbusDevice);
    QCOMPARE(QString(w->modbusDevice->metaObject()->className()), className);
    QCOMPARE(w->modbusDevice->parent(), w);
    QVERIFY(w->ui->connectButton->isEnabled());

    // Errors of the new client reach the status bar.
    w->modbusDevice->setConnectionParameter(QModbusDevice::SerialPortNameParameter,
                                            "/nonexistent/port");
    // Both parameters are set whatever the class: the serial client fails on the missing port and
    // the TCP client on the address, whose first number exceeds 255. The error may arrive later
    // through the event loop, hence the QTRY below.
    w->modbusDevice->setConnectionParameter(QModbusDevice::NetworkAddressParameter, "256.0.0.1");
    w->modbusDevice->connectDevice();
    QTRY_VERIFY(!w->ui->statusBar->currentMessage().isEmpty());
    QCOMPARE(w->ui->statusBar->currentMessage(), w->modbusDevice->errorString());
}

void TestMainWindow::themes()
{
    Ui::MainWindow *ui = w->ui;
    // Compared as an exact string, so the sheet set on the tab widget has to match it character
    // for character. Width 0 is what makes a disabled tab vanish instead of being greyed out.
    const QString rule = "QTabBar::tab:disabled {width: 0; color: transparent;}";
    QVERIFY(w->styleSheet().contains("QMenu::item:selected"));
    // The colour #222222 serves as the mark of the dark sheet: absent at start, present after
    // Dark, absent again after Default.
    QVERIFY(!w->styleSheet().contains("#222222"));

    ui->actionDa_rk->trigger();
    QVERIFY(w->styleSheet().contains("#222222"));
    QVERIFY(ui->tabWidget->isTabEnabled(MainWindow::kAdjustPage));
    QCOMPARE(ui->tabWidget->styleSheet(), rule);

    // Dark twice changes nothing.
    const QString dark = w->styleSheet();
    ui->actionDa_rk->trigger();
    QCOMPARE(w->styleSheet(), dark);

    // A disabled tab stays invisible in the dark theme too: the tab widget's
    // own rule wins over the window sheet's yellow one.
    ui->tabWidget->setTabEnabled(MainWindow::kLoraWanPage, false);
    // Dark is triggered once more with the page disabled, so the sheet is applied while a disabled
    // tab exists. The rectangles then show the result: width 0 for the disabled page, more than 0
    // for the Adjust page that the dark theme has enabled.
    ui->actionDa_rk->trigger();
    QTabBar *bar = ui->tabWidget->tabBar();
    QCOMPARE(bar->tabRect(MainWindow::kLoraWanPage).width(), 0);
    QVERIFY(bar->tabRect(MainWindow::kAdjustPage).width() > 0);
    ui->tabWidget->setTabEnabled(MainWindow::kLoraWanPage, true);

    ui->action_Default->trigger();
    QVERIFY(!w->styleSheet().contains("#222222"));
    QVERIFY(w->styleSheet().contains("QTabBar::tab:disabled"));
    QVERIFY(!ui->tabWidget->isTabEnabled(MainWindow::kAdjustPage));
    QCOMPARE(ui->tabWidget->styleSheet(), rule);
    QCOMPARE(bar->tabRect(MainWindow::kAdjustPage).width(), 0);
}

void TestMainWindow::tableHeadersAfterTheme_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("dark") << "actionDa_rk";
    QTest::newRow("dark, then default") << "action_Default";
}

// The tables lay out their headers under the new sheet, and keep doing so
// when a header changes afterwards.
void TestMainWindow::tableHeadersAfterTheme()
{
    // Dark is applied first in both rows. The first row therefore applies it twice, and the second
    // goes from dark back to default.
    QFETCH(QString, action);
    Ui::MainWindow *ui = w->ui;
    ui->actionDa_rk->trigger();
    w->findChild<QAction *>(action)->trigger();

    const QList<QTableView *> views = w->findChildren<QTableView *>();
    QVERIFY(views.size() >= 5);
    // A view whose window is not the main window, such as one in a dialog, is skipped, since the
    // main window's layout says nothing about it.
    for (QTableView *view : views) {
        if (view->window() != w)
            continue;
        const QRect cells = view->viewport()->geometry();
        QHeaderView *vertical = view->verticalHeader();
        QHeaderView *horizontal = view->horizontalHeader();
        // A visible header must be as wide as its size hint, kept within its own minimum and
        // maximum, and must end exactly where the cells begin. Since right() is the last column
        // inside the rectangle, 1 is added: a header at x = 1 and 30 wide has right() = 30, and
        // the cells start at 31.
        if (!vertical->isHidden()) {
            QVERIFY2(vertical->width() == qBound(vertical->minimumWidth(), vertical->sizeHint().width(),
                                                 vertical->maximumWidth()), qPrintable(view->objectName()));
            QVERIFY2(vertical->geometry().right() + 1 == cells.left(), qPrintable(view->objectName()));
        }
        if (!horizontal->isHidden()) {
            QVERIFY2(horizontal->height() == qBound(horizontal->minimumHeight(), horizontal->sizeHint().height(),
                                                    horizontal->maximumHeight()), qPrintable(view->objectName()));
            QVERIFY2(horizontal->geometry().bottom() + 1 == cells.top(), qPrintable(view->objectName()));
        }
    }

    QTableView *net = ui->netBitMapTableView;
    // Climbs from the table to the window and selects the ancestor that is a page of tabWidget,
    // because the table is visible only while its page is current. indexOf gives -1 for the other
    // ancestors.
    for (QWidget *page = net; page; page = page->parentWidget()) {
        if (ui->tabWidget->indexOf(page) >= 0)
            ui->tabWidget->setCurrentWidget(page);
    }
    QVERIFY(net->isVisible());
    const int left = net->viewport()->x();
    const int width = net->verticalHeader()->width();
    QVERIFY(width > 0);
    // Hiding the header must move the cells left by exactly its width, and showing it must move
    // them back. This proves the layout still follows header changes after the theme switch.
    net->verticalHeader()->hide();
    QCOMPARE(net->viewport()->x(), left - width);
    net->verticalHeader()->show();
    QCOMPARE(net->viewport()->x(), left);
}

void TestMainWindow::portWatch_data()
{
    QTest::addColumn<QStringList>("next");
    QTest::addColumn<QString>("selectBefore");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<bool>("refilled");

    // A changed list is refilled and the first entry becomes current, even if the earlier
    // selection is still present, as in "appears". Only an identical list keeps the selection.
    // Order and letter case count as changes, and an empty list leaves no current text.
    QTest::newRow("unchanged") << QStringList{"ttyS0", "ttyUSB0"} << "ttyUSB0" << "ttyUSB0" << false;
    QTest::newRow("appears") << QStringList{"ttyS0", "ttyUSB0", "ttyUSB1"} << "ttyUSB0" << "ttyS0" << true;
    QTest::newRow("reordered") << QStringList{"ttyUSB0", "ttyS0"} << "ttyS0" << "ttyUSB0" << true;
    QTest::newRow("selected unplugged") << QStringList{"ttyS0"} << "ttyUSB0" << "ttyS0" << true;
    QTest::newRow("case differs") << QStringList{"ttys0", "ttyUSB0"} << "ttyUSB0" << "ttys0" << true;
    QTest::newRow("all gone") << QStringList{} << "ttyUSB0" << QString() << true;
}

void TestMainWindow::portWatch()
{
    QFETCH(QStringList, next);
    QFETCH(QString, selectBefore);
    QFETCH(QString, selectedAfter);
    QFETCH(bool, refilled);

    QComboBox *combo = w->ui->portComboBox;
    combo->setCurrentText(selectBefore);
    // Created after setCurrentText, so the test's own selection is not recorded. A refill shows up
    // even when the index is 0 before and after, as in "reordered", because emptying the box takes
    // the index through -1.
    QSignalSpy cleared(combo, QOverload<int>::of(&QComboBox::currentIndexChanged));

    g_ports = next;
    w->serialAlarmTask();

    QCOMPARE(comboItems(combo), next);
    QCOMPARE(w->portNames, next.toVector());
    QCOMPARE(combo->currentText(), selectedAfter);
    QCOMPARE(!cleared.isEmpty(), refilled);
}

void TestMainWindow::portWatchTimer()
{
    QVERIFY(w->portWatchTimer);
    QVERIFY(w->portWatchTimer->isActive());
    QCOMPARE(w->portWatchTimer->interval(), 1000);
    QVERIFY(!w->portWatchTimer->isSingleShot());

    // The timer itself picks up a new adapter.
    g_ports << "ttyACM0";
    // QTRY keeps the event loop running, which the timer needs. With a tick each 1000 ms, the 2500
    // ms limit leaves room for two.
    QTRY_COMPARE_WITH_TIMEOUT(w->ui->portComboBox->count(), 3, 2500);
    QCOMPARE(w->portNames.last(), QString("ttyACM0"));
}

// A tick lists the ports only when the stamp has moved since the last
// listing, and once a minute in any case; a port that comes or goes with
// the stamp is in the list at the next tick.
void TestMainWindow::portWatchStamp()
{
    // The window from init already uses the plain lister, so it is replaced by one built with the
    // counting lister and the stamp. Keep checks out of the stretch up to the new window: a failed
    // one returns at once, and cleanup would delete the old pointer a second time.
    delete w;
    g_ports = QStringList{"ttyS0"};
    g_stamp = "a";
    g_listings = 0;
    MainWindow::setPortLister(&countedPorts, &fakeStamp);
    w = new MainWindow;
    // With the timer stopped, ticks come only from the direct calls below, so the listing counts
    // are exact.
    w->portWatchTimer->stop();
    // The first listing waits for the event loop, so that the window shows
    // without it.
    QCOMPARE(g_listings, 0);
    QCOMPARE(w->ui->portComboBox->count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(g_listings, 1);
    QCOMPARE(comboItems(w->ui->portComboBox), QStringList{"ttyS0"});

    // Ten ticks with an unchanged stamp must add no listing to the one made at start-up.
    for (int i = 0; i < 10; ++i)
        w->serialAlarmTask();
    QCOMPARE(g_listings, 1);

    g_ports << "ttyUSB0";
    g_stamp = "b";
    w->serialAlarmTask();
    QCOMPARE(comboItems(w->ui->portComboBox), (QStringList{"ttyS0", "ttyUSB0"}));
    // The count is taken after the tick that found the new port; the next tick, with stamp "b"
    // already known, must leave it alone.
    const int afterAppear = g_listings;
    w->serialAlarmTask();
    QCOMPARE(g_listings, afterAppear);

    g_ports.removeFirst();
    g_stamp = "c";
    w->serialAlarmTask();
    QCOMPARE(comboItems(w->ui->portComboBox), QStringList{"ttyUSB0"});
    QCOMPARE(w->portNames, (QVector<QString>{"ttyUSB0"}));

    // A change the stamp did not show is picked up within a minute.
    g_ports << "ttyACM0";
    // The stamp stays at "c", so only the regular listing can find ttyACM0 and take the box from 1
    // entry to 2. The limit of 100 ends the loop if that never happens. At one tick a second, 60
    // ticks are the minute, and 55 is the lower bound accepted.
    int ticks = 0;
    while (comboItems(w->ui->portComboBox).size() == 1 && ticks < 100) {
        w->serialAlarmTask();
        ++ticks;
    }
    QVERIFY2(ticks >= 55 && ticks <= 60, qPrintable(QString::number(ticks)));

    // No stamp: every tick lists.
    g_stamp.clear();
    // Three ticks are needed here: the move from "c" to an empty stamp would by itself explain one
    // listing, but not three.
    const int before = g_listings;
    for (int i = 0; i < 3; ++i)
        w->serialAlarmTask();
    QCOMPARE(g_listings, before + 3);
}

// Supplies main() with a QApplication, which widgets require. The .moc include below is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
