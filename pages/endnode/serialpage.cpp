// Serial page: the device's RS-485 settings and its own Modbus address,
// holding registers 0 to 4.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>

namespace {

const int kSerialStart = 0;
const int kSerialCount = 5;
const int kAddressRegister = 4;


} // namespace

// Widest values of the fields filled here.
void MainWindow::declareSerialPageWidths()
{
    FieldWidths::declare(ui->portEdit_2, "###");
}

void MainWindow::on_serialBtnRead_clicked()
{
    readRegisters(kSerialStart, kSerialCount, &MainWindow::serialReadReady);
}

void MainWindow::serialReadReady()
{
    const auto show = [this](const QVector<quint16> &v, const QModbusReply *reply) {
        showItemIndex(ui->s_baudCombo, v[0]);
        ui->s_dataBitsCombo->setCurrentText(QString::number(v[1]));
        ui->s_stopBitsCombo->setCurrentText(QString::number(v[2]));
        showItemIndex(ui->s_parityCombo, v[3]);
        ui->portEdit_2->setText(QString::number(v[4]));
        SerialAddressWrite &known = serialWrite.edit();
        known.deviceAddress = v[4];
        known.addressUnit = reply->serverAddress();
    };
    // The address is asked again unless this read gives it.
    if (handleRead(sender(), kSerialCount, show) == ReadOutcome::Failed)
        serialWrite.edit().deviceAddress = -1;
}

void MainWindow::on_serialBtn_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    // A combo that a read left without an item would go out as 65535.
    if (ui->s_baudCombo->currentIndex() < 0) {
        showError("Please select the RS-485 baud rate.");
        return;
    }
    if (ui->s_parityCombo->currentIndex() < 0) {
        showError("Please select the RS-485 parity.");
        return;
    }

    QVector<quint16> values = {
        quint16(ui->s_baudCombo->currentIndex()),
        quint16(ui->s_dataBitsCombo->currentText().toInt()),
        quint16(ui->s_stopBitsCombo->currentText().toInt()),
        quint16(ui->s_parityCombo->currentIndex()),
    };

    if (!ui->portEdit_2->isHidden()) {
        bool ok = false;
        const int address = ui->portEdit_2->text().toInt(&ok);
        if (!ok || address < 1 || address > 250) {
            showError("Device Modbus Address Should between 1 and 250!");
            return;
        }
        values.append(quint16(address));
        // The device may take a new address: ask again before relying on it.
        serialWrite.edit().deviceAddress = -1;
        writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kSerialStart, values));
        return;
    }

    // Devices that hide the address row still take the block whole; it
    // carries the address the device has, never a value the operator
    // could not see. Without a read of this device, ask it first.
    const int unit = ui->serverEdit->value();
    const SerialAddressWrite known = serialWrite;
    if (known.deviceAddress >= 0 && known.addressUnit == unit) {
        values.append(quint16(known.deviceAddress));
        writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kSerialStart, values));
        return;
    }
    SerialAddressWrite &held = serialWrite.edit();
    held.pending = values;
    held.pendingUnit = unit;
    readRegister(kAddressRegister, &MainWindow::serialAddressReadReady);
}

// The Write held back for the address goes out with it; a failed read
// drops it.
void MainWindow::serialAddressReadReady()
{
    const auto send = [this](const QVector<quint16> &v, const QModbusReply *reply) {
        SerialAddressWrite &state = serialWrite.edit();
        const QVector<quint16> pending = state.pending;
        const int pendingUnit = state.pendingUnit;
        state.pending.clear();
        state.pendingUnit = -1;
        state.deviceAddress = v[0];
        state.addressUnit = reply->serverAddress();
        // Sent only to the unit that answered, and only while the write
        // it answers for is still the one waiting.
        if (!pending.isEmpty() && pendingUnit == reply->serverAddress()
            && pendingUnit == ui->serverEdit->value() && modbusDevice) {
            QVector<quint16> values = pending;
            values.append(v[0]);
            writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kSerialStart, values));
        }
    };
    if (handleRead(sender(), 1, send, OnSuccess::ShowNothing) == ReadOutcome::Failed) {
        SerialAddressWrite &state = serialWrite.edit();
        state.pending.clear();
        state.pendingUnit = -1;
        state.deviceAddress = -1;
    }
}
