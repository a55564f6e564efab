/*
 * Edits one sensor entry in a dialog. The window sets row, calls fillFromSensorRow and shows the
 * dialog; the Edit button checks the form, stores it in sensorRows and closes. hideEvent then sets
 * the flag the window waits for, and takeStoredEntry hands over the entry to write. openedRow,
 * storedRow, opened and openedSession carry the edit through these steps, and stillHolds compares
 * them with the window's present state before storing and again before the handover.
 */
#include "pages/rtu/sensoredit.h"
#include "app/fit/dialogfit.h"
#include "app/fit/fieldwidths.h"
#include "ui_sensoredit.h"

#include "app/fit/connectbyname.h"
#include "app/window/mainwindow.h"
#include "pages/rtu/sensorcodec.h"
#include "pages/tables/entrytable.h"

#include <QHideEvent>
#include <QIntValidator>


sensor_edit::sensor_edit(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::sensor_edit)
{
    ui->setupUi(this);
    connectByName(this);
    // Validators only limit typing: a field can still be empty or incomplete when the button is
    // clicked, so the click handler checks the values again.
    ui->sensorSlaveId->setValidator(new QIntValidator(0, 255, this));
    ui->sensorPLCAddress->setValidator(new QIntValidator(0, 65535, this));
    ui->sensorLLE->setValidator(new QIntValidator(1, 80, this));
    // The widest values its fields show.
    FieldWidths::declare(ui->sensorTypeLE, FieldWidths::nameText(8));
    FieldWidths::declare(ui->sensorSlaveId, "###");
    FieldWidths::declare(ui->sensorPLCAddress, "#####");
    FieldWidths::declare(ui->sensorLLE, "##");
    fitDialog(this);
}

sensor_edit::~sensor_edit()
{
    delete ui;
}

MainWindow *sensor_edit::mainWindow() const
{
    // Gives null when the parent is not a main window; callers test for that.
    return qobject_cast<MainWindow *>(parentWidget());
}

void sensor_edit::fillFromSensorRow()
{
    MainWindow *w = mainWindow();
    if (!w || row < 0 || row >= w->sensorRows.size())
        return;

    const SensorRow &r = w->sensorRows.at(row);
    openedRow = row;
    // Drops the result of an earlier edit, so takeStoredEntry cannot return it for this one.
    storedRow = -1;
    opened = r;
    openedSession = w->session.current();
    ui->sensorTypeLE->setText(r.name);
    ui->sensorSlaveId->setText(QString::number(r.slaveId));
    // The list starts at function code 1, so code 3 is item 2; code 0 gives -1, which selects
    // nothing.
    ui->sensorFunctionCodeComboBox->setCurrentIndex(int(r.functionCode) - 1);
    ui->sensorPLCAddress->setText(QString::number(r.address));
    ui->sensorLLE->setText(QString::number(r.length));
}

bool sensor_edit::stillHolds(int at, const SensorRow &expected) const
{
    MainWindow *w = mainWindow();
    if (!w || row < 0 || row >= w->sensorRows.size())
        return false;

    // The session is tested first: after a change of connection, comparing rows would say nothing
    // about the entry on the new device.
    if (!w->session.isCurrent(openedSession)) {
        showError(SensorCodec::sessionChangedMessage(w->sensorTable.known(row)));
        return false;
    }
    // at is -1 when no edit is open, and differs from row when row was changed after filling; both
    // are refused.
    if (at != row) {
        showError(SensorCodec::entryChangedMessage());
        return false;
    }
    return w->sensorTable.mayChange(row, expected, w->modbusDevice != nullptr, true);
}

int sensor_edit::takeStoredEntry(SensorRow *entry)
{
    const int at = storedRow;
    // Cleared before the checks, so a stored entry is handed over at most once, even when they
    // fail.
    storedRow = -1;
    // The connection may have changed, or what was stored may have been
    // replaced, since the Edit button was pressed.
    if (at < 0 || !stillHolds(at, opened))
        return -1;
    *entry = opened;
    return at;
}

void sensor_edit::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A minimised window is not closed.
    if (event->spontaneous())
        return;
    if (MainWindow *w = mainWindow())
        w->sensorEditDone = true;
}

void sensor_edit::on_sensorAddPushButton_clicked()
{
    const int slaveId = ui->sensorSlaveId->text().toInt();
    if (slaveId < 0 || slaveId > 255) {
        showError(QStringLiteral("Please set ID number between 0 and 255."));
        return;
    }

    // Empty text reads as 0, which addressProblem refuses.
    const int address = ui->sensorPLCAddress->text().toInt();
    QString problem = SensorCodec::addressProblem(address);
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    const QString name = ui->sensorTypeLE->text();
    problem = SensorCodec::nameProblem(name);
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    const int length = ui->sensorLLE->text().toInt();
    const QString code = ui->sensorFunctionCodeComboBox->currentText();
    // Only codes 3 and 4 read registers; the comparison uses the item's text, not its index.
    problem = SensorCodec::lengthProblem(code == QLatin1String("3") || code == QLatin1String("4"), length);
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    MainWindow *w = mainWindow();
    if (!w || row < 0 || row >= w->sensorRows.size())
        return;

    // The connection may have changed, or a read changed the entry, since
    // the dialog was filled: storing now would overwrite what the device
    // holds.
    if (!stillHolds(openedRow, opened)) {
        close();
        return;
    }

    // A reference into the list: deleted, sequence and spare keep their values because only the
    // edited fields are assigned.
    SensorRow &r = w->sensorRows[row];
    r.name = name;
    r.slaveId = quint8(slaveId);
    r.functionCode = quint8(ui->sensorFunctionCodeComboBox->currentIndex() + 1);
    r.address = quint32(address);
    r.length = qint16(length);
    // The last reading belonged to the old settings.
    r.value = QStringLiteral("null");
    // From here on opened is the row as stored, which takeStoredEntry expects to find unchanged.
    // These fields must be set before close, since closing ends the window's wait.
    opened = r;
    storedRow = row;
    openedRow = -1;
    close();
}
