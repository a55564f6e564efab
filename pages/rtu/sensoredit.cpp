#include "sensoredit.h"
#include "fieldwidths.h"
#include "ui_sensoredit.h"

#include "../entrytable.h"
#include "mainwindow.h"
#include "sensorcodec.h"

#include <QIntValidator>


sensor_edit::sensor_edit(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::sensor_edit)
{
    ui->setupUi(this);
    ui->sensorSlaveId->setValidator(new QIntValidator(0, 255, this));
    ui->sensorPLCAddress->setValidator(new QIntValidator(0, 65535, this));
    ui->sensorLLE->setValidator(new QIntValidator(1, 80, this));
    // The widest values its fields show.
    FieldWidths::declare(ui->sensorTypeLE, FieldWidths::nameText(8));
    FieldWidths::declare(ui->sensorSlaveId, "###");
    FieldWidths::declare(ui->sensorPLCAddress, "#####");
    FieldWidths::declare(ui->sensorLLE, "##");
    fitWindow(this);
}

sensor_edit::~sensor_edit()
{
    delete ui;
}

MainWindow *sensor_edit::mainWindow() const
{
    return qobject_cast<MainWindow *>(parentWidget());
}

void sensor_edit::fillFromSensorRow()
{
    MainWindow *w = mainWindow();
    if (!w || row < 0 || row >= w->sensorRows.size())
        return;

    const SensorRow &r = w->sensorRows.at(row);
    openedRow = row;
    opened = r;
    openedSession = w->session.current();
    ui->sensorTypeLE->setText(r.name);
    ui->sensorSlaveId->setText(QString::number(r.slaveId));
    ui->sensorFunctionCodeComboBox->setCurrentIndex(int(r.functionCode) - 1);
    ui->sensorPLCAddress->setText(QString::number(r.address));
    ui->sensorLLE->setText(QString::number(r.length));
}

void sensor_edit::on_sensorAddPushButton_clicked()
{
    const int slaveId = ui->sensorSlaveId->text().toInt();
    if (slaveId < 0 || slaveId > 255) {
        showError(QStringLiteral("Please set ID number between 0 and 255."));
        return;
    }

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
    if (!w->session.isCurrent(openedSession)) {
        showError(SensorCodec::sessionChangedMessage(w->sensorTable.known(row)));
        close();
        return;
    }
    if (openedRow != row || !SensorCodec::sameEntry(w->sensorRows.at(row), opened)) {
        showError(SensorCodec::entryChangedMessage());
        close();
        return;
    }

    if (w->modbusDevice && !w->sensorTable.checkRead(row)) {
        close();
        return;
    }

    SensorRow &r = w->sensorRows[row];
    r.name = name;
    r.slaveId = quint8(slaveId);
    r.functionCode = quint8(ui->sensorFunctionCodeComboBox->currentIndex() + 1);
    r.address = quint32(address);
    r.length = qint16(length);
    r.value = QStringLiteral("null");
    openedRow = -1;
    emit entryEdited(row, r);
    w->sensorEditDone = true;
    close();
}
