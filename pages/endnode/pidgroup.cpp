// PID group of the RF page: holding registers 150 to 156, read and written
// as one block (the maximum comes before the minimum). Its reply handlers
// report errors only.
//
// Register 150 is also the Group Net page's KD time-out, so a write here
// changes that time-out too. The group box stays hidden (see
// prepareEndNodePages) and the addresses are kept as the device has them.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/registers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>

namespace {

const int kPidStart = 150;
const int kPidCount = 7;

// A PID field as one unsigned register; false for anything else (an empty
// field left by a failed read included).
bool pidValue(const QLineEdit *edit, quint16 *value)
{
    bool ok = false;
    const uint number = edit->text().trimmed().toUInt(&ok, 10);
    if (!ok || number > 0xFFFF)
        return false;
    *value = quint16(number);
    return true;
}

} // namespace

void MainWindow::on_pidButtonRead_clicked()
{
    if (!modbusDevice)
        return;
    ui->temperatureLineEdit->clear();
    ui->pidMinLineEdit->clear();
    ui->pidMaxLineEdit->clear();
    ui->pidTiLineEdit->clear();
    ui->pidTdLineEdit->clear();
    ui->pidKpLineEdit->clear();
    readRegisters(kPidStart, kPidCount, &MainWindow::PIDReadReady);
}

void MainWindow::PIDReadReady()
{
    const auto show = [this](const QVector<quint16> &v) {
        pidControlRead = v[0];
        showItemIndex(ui->pidControlComboBox, v[0]);
        ui->temperatureLineEdit->setText(QString::number(v[1]));
        ui->pidMaxLineEdit->setText(QString::number(v[2]));
        ui->pidMinLineEdit->setText(QString::number(v[3]));
        ui->pidKpLineEdit->setText(QString::number(v[4]));
        ui->pidTiLineEdit->setText(QString::number(v[5]));
        ui->pidTdLineEdit->setText(QString::number(v[6]));
    };
    // A failed read leaves no value of register 150 to write back.
    if (handleRead(sender(), kPidCount, show, OnSuccess::ShowNothing) == ReadOutcome::Failed)
        pidControlRead = -1;
}

void MainWindow::on_pidButtonWrite_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    // With no item (the device held a value the combo does not offer) the
    // value read goes back unchanged instead of 65535.
    quint16 control = 0;
    if (ui->pidControlComboBox->currentIndex() >= 0) {
        control = quint16(ui->pidControlComboBox->currentIndex());
    } else if (pidControlRead >= 0) {
        control = quint16(pidControlRead);
    } else {
        showError("Please select the PID control.");
        return;
    }

    const struct
    {
        QLineEdit *edit;
        const char *name;
    } fields[] = {
        {ui->temperatureLineEdit, "Temperature Point"},
        {ui->pidMaxLineEdit, "PID Max"},
        {ui->pidMinLineEdit, "PID Min"},
        {ui->pidKpLineEdit, "PID Kp"},
        {ui->pidTiLineEdit, "PID Ti"},
        {ui->pidTdLineEdit, "PID Td"},
    };
    QVector<quint16> values{control};
    for (const auto &field : fields) {
        quint16 value = 0;
        if (!pidValue(field.edit, &value)) {
            showError(QString("%1 should be a whole number between 0 and 65535!").arg(field.name));
            return;
        }
        values.append(value);
    }

    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kPidStart, values),
              &MainWindow::pidWriteReplyHandler);
}

// Reports errors only, as the PWM write does.
void MainWindow::pidWriteReplyHandler(QModbusReply *reply)
{
    showWriteReply(reply, OnSuccess::ShowNothing);
}
