// The PC serial settings dialog, the log dialog and the register table
// model that the main window keeps.

#include "app/dialogs/logdialog.h"
#include "app/dialogs/settingsdialog.h"
#include "app/dialogs/systemdialog.h"
#include "app/dialogs/writeregistermodel.h"
#include "app/registers/timing.h"
#include "app/window/mainwindow.h"
#include "app/window/startup.h"
#include "pages/gateway/obisedit.h"
#include "pages/rtu/sensoredit.h"
#include "tests/support/devicetest.h"
#include "tests/support/formtesthelpers.h"
#include "tests/support/logindriver.h"
#include "tests/support/noports.h"
#include "tests/support/ptypair.h"
#include "tests/support/simdevice.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QModbusClient>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

#include <climits>
#include <memory>

// Drives a real main window, made anew for each case, and checks the settings dialog, the other
// dialogs and the register table model it holds. Qt Test calls init and cleanup around each case
// and each data row, so a control changed in one row is back at its start in the next. A slot
// ending in _data fills the table that the slot of the same name fetches row by row. One case also
// logs in to a simulated device over a pseudo-terminal pair; the others need only the window.
class TestDialogs : public DeviceTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsFirstShowing();
    void settingsApply_data();
    void settingsApply();
    void settingsClosedWithoutApply();
    void settingsDoNotReachTheLink();
    void logDialogKeptHidden();
    void dialogsFittedWhenFirstShown_data();
    void dialogsFittedWhenFirstShown();
    void writeModelStart();
    void writeModelWindow_data();
    void writeModelWindow();
    void writeModelSetData_data();
    void writeModelSetData();
    void writeModelForeignIndex();

private:
    SettingsDialog *s = nullptr;
};

// Runs once, before init makes the first window. The time scale and the port lister are not set on
// a window object, so they hold for each window made later.
void TestDialogs::initTestCase()
{
    Timing::setScale(0.05);
    MainWindow::setPortLister(&noPorts);
}

void TestDialogs::init()
{
    // The window comes first because s is taken from it. When the check on s fails here, Qt Test
    // skips the case, so no case runs with a null dialog.
    newWindow();
    s = w->settingsDialog;
    QVERIFY(s);
}

void TestDialogs::cleanup()
{
    // The dialog is a child of the window, so s would dangle once the window is gone.
    s = nullptr;
    closeWindow();
}

void TestDialogs::settingsFirstShowing()
{
    // The cast gives QCOMPARE two operands of one type.
    QCOMPARE(s->parentWidget(), static_cast<QWidget *>(w));
    QVERIFY(!s->isVisible());
    w->ui->actionOptions->trigger();
    QVERIFY(s->isVisible());
    // Being non-modal, the dialog leaves the main window usable while it is open.
    QVERIFY(!s->isModal());
    QCOMPARE(s->windowTitle(), QString("PC Serial Settings"));

    QCOMPARE(comboItems(control<QComboBox>(s, "parityCombo")),
             (QStringList{"No", "Even", "Odd", "Space", "Mark"}));
    // The items are QSerialPort's stop bit values, not counts: 3 is one and a half stop bits,
    // which is why it stands between 1 and 2.
    QCOMPARE(comboItems(control<QComboBox>(s, "stopBitsCombo")), (QStringList{"1", "3", "2"}));
    QCOMPARE(control<QComboBox>(s, "parityCombo")->currentText(), QString("No"));
    QCOMPARE(control<QComboBox>(s, "baudCombo")->currentText(), QString("115200"));
    QCOMPARE(control<QComboBox>(s, "dataBitsCombo")->currentText(), QString("8"));
    QCOMPARE(control<QComboBox>(s, "stopBitsCombo")->currentText(), QString("1"));
    QCOMPARE(control<QSpinBox>(s, "timeoutSpinner")->value(), 1000);
    QCOMPARE(control<QSpinBox>(s, "timeoutSpinner")->suffix(), QString(" ms"));
    QCOMPARE(control<QSpinBox>(s, "retriesSpinner")->value(), 1);

    // The stored record must agree with the controls before Apply has ever been pressed, since
    // other code may ask for it at once. Parity 0 is QSerialPort::NoParity.
    const SettingsDialog::Settings held = s->settings();
    QCOMPARE(held.parity, 0);
    QCOMPARE(held.baud, 115200);
    QCOMPARE(held.dataBits, 8);
    QCOMPARE(held.stopBits, 1);
    QCOMPARE(held.responseTime, 1000);
    QCOMPARE(held.numberOfRetries, 1);
}

// controls -> the record that Apply stores
void TestDialogs::settingsApply_data()
{
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("retries");
    // The order of this vector has to match the one settingsApply builds from the record; change
    // both together.
    QTest::addColumn<QVector<int>>("stored");   // parity, baud, data, stop, time-out, retries

    QTest::newRow("defaults") << "No" << "115200" << "8" << "1" << 1000 << 1
                              << QVector<int>{0, 115200, 8, 1, 1000, 1};
    // Parity is stored as QSerialPort's number, not as the combo index: Even is item 1 but is
    // stored as 2, because the enumeration has no value 1.
    QTest::newRow("even") << "Even" << "9600" << "7" << "2" << 200 << 3
                          << QVector<int>{2, 9600, 7, 2, 200, 3};
    QTest::newRow("odd") << "Odd" << "1200" << "5" << "1" << 0 << 0 << QVector<int>{3, 1200, 5, 1, 0, 0};
    QTest::newRow("space") << "Space" << "57600" << "6" << "1" << 5000 << 99
                           << QVector<int>{4, 57600, 6, 1, 5000, 99};
    QTest::newRow("mark, one and a half stop bits") << "Mark" << "19200" << "8" << "3" << 20 << 2
                                                    << QVector<int>{5, 19200, 8, 3, 20, 2};
    // A spin box clamps what setValue gives it. With a minimum of 0 the -1 would turn into 0 and
    // the row would fail, so this row fixes the lower limit too.
    QTest::newRow("time-out at its minimum") << "No" << "4800" << "8" << "1" << -1 << 1
                                             << QVector<int>{0, 4800, 8, 1, -1, 1};
}

// Sets the six controls as a user would, presses Apply and compares the record with the row. The
// combos are set by text, so the rows do not depend on item order.
void TestDialogs::settingsApply()
{
    QFETCH(QString, parity);
    QFETCH(QString, baud);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(int, timeout);
    QFETCH(int, retries);
    QFETCH(QVector<int>, stored);

    w->ui->actionOptions->trigger();
    control<QComboBox>(s, "parityCombo")->setCurrentText(parity);
    control<QComboBox>(s, "baudCombo")->setCurrentText(baud);
    control<QComboBox>(s, "dataBitsCombo")->setCurrentText(dataBits);
    control<QComboBox>(s, "stopBitsCombo")->setCurrentText(stopBits);
    control<QSpinBox>(s, "timeoutSpinner")->setValue(timeout);
    control<QSpinBox>(s, "retriesSpinner")->setValue(retries);
    // The click runs its slots before it returns, so the dialog and the record can be checked
    // without a wait.
    control<QPushButton>(s, "applyButton")->click();

    QVERIFY(!s->isVisible());
    const SettingsDialog::Settings held = s->settings();
    // The outer parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    QCOMPARE((QVector<int>{held.parity, held.baud, held.dataBits, held.stopBits, held.responseTime,
                           held.numberOfRetries}),
             stored);
}

// Closing drops nothing and stores nothing: the record keeps its defaults, while the controls keep
// what was chosen.
void TestDialogs::settingsClosedWithoutApply()
{
    w->ui->actionOptions->trigger();
    control<QComboBox>(s, "parityCombo")->setCurrentText("Odd");
    control<QSpinBox>(s, "retriesSpinner")->setValue(7);
    s->close();
    QCOMPARE(s->settings().parity, 0);
    QCOMPARE(s->settings().numberOfRetries, 1);

    // Showing the dialog again does not load the record back into the controls. They still say Odd
    // and 7 although the record holds 0 and 1.
    w->ui->actionOptions->trigger();
    QCOMPARE(control<QComboBox>(s, "parityCombo")->currentText(), QString("Odd"));
    QCOMPARE(control<QSpinBox>(s, "retriesSpinner")->value(), 7);
}

// Whatever was applied, a later login opens the link at 9600 8N1 and the
// client keeps its own time-out and retries.
void TestDialogs::settingsDoNotReachTheLink()
{
    // Declared before the simulated device, so that on return the device is destroyed first, while
    // the pair it has open still exists.
    PtyPair pair;
    QVERIFY2(pair.isReady(), qPrintable(pair.log()));
    SimDevice sim;
    QVERIFY2(sim.open(pair.pathA()), qPrintable(sim.errorString()));
    setModelName(&sim, "KD455-900");
    // The simulated device has one end of the pair open; the window is given the other as its
    // port.
    choosePort(pair.pathB());
    QModbusClient *client = w->modbusDevice;
    // 400 and 2 differ both from the dialog's defaults (1000 and 1) and from what is applied below
    // (3000 and 9), so a value leaking from either would show.
    client->setTimeout(400);
    client->setNumberOfRetries(2);

    w->ui->actionOptions->trigger();
    control<QComboBox>(s, "parityCombo")->setCurrentText("Even");
    control<QComboBox>(s, "baudCombo")->setCurrentText("1200");
    control<QComboBox>(s, "dataBitsCombo")->setCurrentText("7");
    control<QComboBox>(s, "stopBitsCombo")->setCurrentText("2");
    control<QSpinBox>(s, "timeoutSpinner")->setValue(3000);
    control<QSpinBox>(s, "retriesSpinner")->setValue(9);
    control<QPushButton>(s, "applyButton")->click();
    // Proves that Apply did store the values. Without this the checks below could pass simply
    // because nothing had been applied.
    QCOMPARE(s->settings().baud, 1200);

    QVERIFY(connectAndLogin(w, "admin", "secret"));
    QVERIFY(w->loggedIn);
    // The login must keep the same client object; the time-out and retries set above belong to it
    // and are read back from it below.
    QCOMPARE(w->modbusDevice, client);
    QCOMPARE(client->state(), QModbusDevice::ConnectedState);
    // Each applied value differs from the expected one (1200, 7 data bits, even parity, 2 stop
    // bits), so one that reached the link fails its own comparison.
    QCOMPARE(client->connectionParameter(QModbusDevice::SerialBaudRateParameter).toInt(),
             int(QSerialPort::Baud9600));
    QCOMPARE(client->connectionParameter(QModbusDevice::SerialDataBitsParameter).toInt(),
             int(QSerialPort::Data8));
    QCOMPARE(client->connectionParameter(QModbusDevice::SerialParityParameter).toInt(),
             int(QSerialPort::NoParity));
    QCOMPARE(client->connectionParameter(QModbusDevice::SerialStopBitsParameter).toInt(),
             int(QSerialPort::OneStop));
    QCOMPARE(client->timeout(), 400);
    QCOMPARE(client->numberOfRetries(), 2);
    // The window outlives this function and is closed only in cleanup. The link is closed here,
    // while the pair and the simulated device are still alive.
    client->disconnectDevice();
}

// The log dialog exists from the moment the window does, with its texts set, but stays hidden
// whatever is triggered below.
void TestDialogs::logDialogKeptHidden()
{
    logdialog *log = w->logDialog;
    QVERIFY(log);
    QCOMPARE(log->parentWidget(), static_cast<QWidget *>(w));
    QCOMPARE(log->windowTitle(), QString("Log"));
    QCOMPARE(control<QPushButton>(log, "pushButton")->text(), QString("Show"));
    QCOMPARE(control<QPushButton>(log, "pushButton_2")->text(), QString("Download"));
    QVERIFY(control<QTextEdit>(log, "textEdit"));

    // Neither the Tools entries nor the unused Log action open it.
    w->show();
    // Options does open the settings dialog here, which is allowed: the check after the loop
    // concerns the log dialog alone.
    for (QAction *a : {w->ui->actionLog, w->ui->action_System, w->ui->actionOptions, w->ui->action_Settings})
        a->trigger();
    QVERIFY(!log->isVisible());
}

namespace {

// Where each part that a shown dialog shows sits.
QStringList shownShape(QDialog *dialog)
{
    // The first show polishes the widgets and activates the layouts. Sizes read before it would
    // not be those a user sees.
    dialog->show();
    QStringList shape{QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())};
    for (const QWidget *part : dialog->findChildren<QWidget *>()) {
        // Leaves out parts that are hidden themselves or sit in a hidden parent; their geometry
        // may never have been laid out.
        if (!part->isVisibleTo(dialog))
            continue;
        const QRect r = part->geometry();
        // The object name leads each entry, so a mismatch points to the widget. The position is
        // relative to the part's direct parent, not to the dialog.
        shape << QStringLiteral("%1 %2x%3 at %4,%5 min %6 max %7")
                     .arg(part->objectName())
                     .arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y())
                     .arg(part->minimumWidth()).arg(part->maximumWidth());
    }
    dialog->hide();
    return shape;
}

} // namespace

// A dialog the window keeps is polished and fitted when first shown, under
// the theme in place then: as one made once the theme is there.
void TestDialogs::dialogsFittedWhenFirstShown_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("default") << false;
    QTest::newRow("dark") << true;
}

// Compares each dialog the window keeps with one made after the theme was set. As init makes a new
// window for each row, shownShape is what shows the kept dialogs for the first time in both rows.
void TestDialogs::dialogsFittedWhenFirstShown()
{
    QFETCH(bool, dark);
    if (dark)
        w->darkTheme();
    else
        w->defaultTheme();
    // Delivers events still queued from the theme change before the comparison dialogs are made
    // and measured.
    QCoreApplication::processEvents();
    // The theme has to be in place before this list is built, because the second dialog of each
    // pair stands for one made under it.
    const QList<QPair<QDialog *, QDialog *>> pairs = {
        {w->settingsDialog, new SettingsDialog(w)},   {w->logDialog, new logdialog(w)},
        {w->systemSettingsDialog, new systemDialog(w)}, {w->sensorEditDialog, new sensor_edit(w)},
        {w->obisEditDialog, new obis_edit(w)}};
    for (const auto &pair : pairs) {
        // Takes ownership of the new dialog, so it is deleted at the end of its round.
        const std::unique_ptr<QDialog> made(pair.second);
        // For string lists QCOMPARE reports the index of the first difference, which leads to the
        // part that sits elsewhere.
        QCOMPARE(shownShape(pair.first), shownShape(made.get()));
    }
}

// Fixes the model's state before a start address or a count is set: ten rows of zeros and cleared
// coils, with each cell disabled.
void TestDialogs::writeModelStart()
{
    WriteRegisterModel *m = w->writeModel;
    QVERIFY(m);
    QCOMPARE(m->parent(), static_cast<QObject *>(w));
    QCOMPARE(m->rowCount(), 10);
    QCOMPARE(m->columnCount(), 3);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QString("#"));
    // The two trailing spaces belong to the heading and are compared too.
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QString("Coils  "));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QString("Holding Registers"));
    // A section past the last column, a vertical heading and a role other than display each give
    // an invalid variant, not an empty text.
    QVERIFY(!m->headerData(3, Qt::Horizontal).isValid());
    QVERIFY(!m->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!m->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(m->data(m->index(row, 0)).toString(), QString::number(row));
        QCOMPARE(m->data(m->index(row, 1), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m->data(m->index(row, 2)).toInt(), 0);
        // The coil column has no display text; its state is found under the check state role
        // alone.
        QVERIFY(!m->data(m->index(row, 1)).isValid());
        for (int column = 0; column < 3; ++column)
            QVERIFY(!(m->flags(m->index(row, column)) & Qt::ItemIsEnabled));
    }
    // Checkable and editable are set even while the cell is disabled. The window of addresses
    // changes only the enabled flag, which is what writeModelWindow reads.
    QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsUserCheckable);
    QVERIFY(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
    QVERIFY(!(m->flags(m->index(0, 0)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
}

// start address and number text -> the enabled rows
void TestDialogs::writeModelWindow_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QList<int>>("enabled");

    // The window runs from start up to, but not including, start plus number: 2 and 3 enable rows
    // 2, 3 and 4.
    QTest::newRow("2, 3") << 2 << "3" << QList<int>{2, 3, 4};
    QTest::newRow("all") << 0 << "10" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 8 and 5 would reach row 12; the table ends at row 9, so two rows remain.
    QTest::newRow("past the end") << 8 << "5" << QList<int>{8, 9};
    QTest::newRow("none") << 3 << "0" << QList<int>{};
    // Text that is no number enables nothing, just like a count of 0.
    QTest::newRow("not a number") << 0 << "abc" << QList<int>{};
    QTest::newRow("negative count") << 0 << "-1" << QList<int>{};
    // The window covers -2 to 1. The part below zero still uses up the count, so only rows 0 and 1
    // are enabled.
    QTest::newRow("negative start") << -2 << "4" << QList<int>{0, 1};
    // 5 plus INT_MAX does not fit in an int. A sum that wrapped to a negative end would disable
    // all rows, whereas rows 5 to 9 are expected.
    QTest::newRow("count near INT_MAX") << 5 << QString::number(INT_MAX) << QList<int>{5, 6, 7, 8, 9};
    QTest::newRow("start and count near INT_MAX") << INT_MAX << QString::number(INT_MAX) << QList<int>{};
    // The window ends just before -1, below row 0. Taking the start away from a row number would
    // overflow here, as 0 minus INT_MIN does not fit in an int.
    QTest::newRow("lowest start, highest count") << INT_MIN << QString::number(INT_MAX) << QList<int>{};
}

// Sets start and number in turn and collects the enabled rows from the flags of column 2. Column 0
// must agree with it in each row.
void TestDialogs::writeModelWindow()
{
    QFETCH(int, start);
    QFETCH(QString, number);
    QFETCH(QList<int>, enabled);

    WriteRegisterModel *m = w->writeModel;
    // Each setter has to announce itself exactly once, so that a view repaints after either
    // change.
    QSignalSpy viewport(m, &WriteRegisterModel::updateViewport);
    m->setStartAddress(start);
    QCOMPARE(viewport.count(), 1);
    m->setNumberOfValues(number);
    QCOMPARE(viewport.count(), 2);

    QList<int> rows;
    for (int row = 0; row < 10; ++row) {
        const bool on = m->flags(m->index(row, 2)) & Qt::ItemIsEnabled;
        QCOMPARE(bool(m->flags(m->index(row, 0)) & Qt::ItemIsEnabled), on);
        if (on)
            rows << row;
    }
    QCOMPARE(rows, enabled);
}

// column, value, role -> result of setData, the value read back, and
// whether dataChanged came
void TestDialogs::writeModelSetData_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QVariant>("after");   // data(): display role for column 2, check state for 1
    QTest::addColumn<bool>("changed");

    // The role column is declared as int, and a test table takes only values of the declared type;
    // the plain enumerators would not match.
    const int edit = Qt::EditRole;
    const int check = Qt::CheckStateRole;
    QTest::newRow("register 65535") << 3 << 2 << QVariant("65535") << edit << true << QVariant(65535) << true;
    QTest::newRow("register 0") << 3 << 2 << QVariant("0") << edit << true << QVariant(0) << true;
    // Refused text leaves the 12 in place, yet dataChanged still comes, unlike for a wrong role or
    // column.
    QTest::newRow("register 65536") << 3 << 2 << QVariant("65536") << edit << false << QVariant(12) << true;
    QTest::newRow("register abc") << 3 << 2 << QVariant("abc") << edit << false << QVariant(12) << true;
    // Only decimal text is taken: the hexadecimal prefix is refused, not read as 16.
    QTest::newRow("register 0x10") << 3 << 2 << QVariant("0x10") << edit << false << QVariant(12) << true;
    QTest::newRow("register -1") << 3 << 2 << QVariant("-1") << edit << false << QVariant(12) << true;
    QTest::newRow("register, display role") << 3 << 2 << QVariant("5") << int(Qt::DisplayRole) << false
                                            << QVariant(12) << false;
    QTest::newRow("coil checked") << 4 << 1 << QVariant(2) << check << true << QVariant(2) << true;
    // A coil is on or off: partly checked (1) is accepted but reads back as unchecked (0). Only 2
    // sets it.
    QTest::newRow("coil partly checked") << 4 << 1 << QVariant(1) << check << true << QVariant(0) << true;
    QTest::newRow("coil unchecked") << 4 << 1 << QVariant(0) << check << true << QVariant(0) << true;
    // The wrong role is refused without a signal, and the coil keeps the 2 it was given
    // beforehand.
    QTest::newRow("coil, edit role") << 4 << 1 << QVariant(2) << edit << false << QVariant(2) << false;
    QTest::newRow("row number column") << 4 << 0 << QVariant("9") << edit << false << QVariant() << false;
}

// Brings one register and one coil to known values, makes a single setData call, then checks its
// result, the signal and the value read back.
void TestDialogs::writeModelSetData()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(int, role);
    QFETCH(bool, taken);
    QFETCH(QVariant, after);
    QFETCH(bool, changed);

    WriteRegisterModel *m = w->writeModel;
    // Start from a register of 12 and a set coil.
    QVERIFY(m->setData(m->index(3, 2), "12", Qt::EditRole));
    QVERIFY(m->setData(m->index(4, 1), 2, Qt::CheckStateRole));

    // Created after the two preparing writes, so their signals are not counted.
    QSignalSpy spy(m, &QAbstractItemModel::dataChanged);
    const QModelIndex index = m->index(row, column);
    QCOMPARE(m->setData(index, value, role), taken);
    QCOMPARE(spy.count(), changed ? 1 : 0);
    if (changed) {
        // Both corners of the announced range are the edited cell, so nothing else is reported as
        // changed.
        QCOMPARE(spy.first().at(0).toModelIndex(), index);
        QCOMPARE(spy.first().at(1).toModelIndex(), index);
    }
    // The row number column has no value to compare; its row checks just the refusal and the
    // missing signal.
    if (column == 2)
        QCOMPARE(m->data(index).toInt(), after.toInt());
    else if (column == 1)
        QCOMPARE(m->data(index, Qt::CheckStateRole).toInt(), after.toInt());

}

// An index that a view or proxy made past the table's ten rows or three
// columns is no index of the model's.
void TestDialogs::writeModelForeignIndex()
{
    // createIndex is protected, and index() gives only an invalid index when asked for a cell
    // outside the table. The local type makes createIndex public so that such indexes can be
    // built.
    struct OpenModel : WriteRegisterModel
    {
        using WriteRegisterModel::createIndex;
    } m;
    // With a window of 0 to 99, row 10 lies inside the enabled addresses, so it is the table's
    // size that has to rule it out.
    m.setStartAddress(0);
    m.setNumberOfValues("100");
    // One row past the end, one column past the end, and one row before the start.
    for (const QModelIndex &index : {m.createIndex(10, 0), m.createIndex(0, 3), m.createIndex(-1, 2)}) {
        QVERIFY(!m.data(index).isValid());
        QVERIFY(!m.data(index, Qt::CheckStateRole).isValid());
        QVERIFY(!m.setData(index, "1", Qt::EditRole));
        QVERIFY(!m.setData(index, 2, Qt::CheckStateRole));
        QVERIFY(!(m.flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
    }
}

// Supplies main with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
