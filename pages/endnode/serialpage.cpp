// Serial page: the device's RS-485 settings and its own Modbus address,
// holding registers 0 to 4.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QMessageBox>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>

namespace {

const int kSerialStart = 0;
const int kSerialCount = 5;

void showError(const QString &text)
{
    QMessageBox::information(nullptr, "Error", text, QMessageBox::Ok);
}

} // namespace

void MainWindow::on_serialBtnRead_clicked()
{
    readRegisters(kSerialStart, kSerialCount, &MainWindow::serialReadReady);
}

void MainWindow::serialReadReady()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    if (!reply)
        return;
    QVector<quint16> v;
    if (takeReadValues(reply, kSerialCount, &v)) {
        ui->s_baudCombo->setCurrentIndex(v[0] < ui->s_baudCombo->count() ? v[0] : -1);
        ui->s_dataBitsCombo->setCurrentText(QString::number(v[1]));
        ui->s_stopBitsCombo->setCurrentText(QString::number(v[2]));
        ui->s_parityCombo->setCurrentIndex(v[3] < ui->s_parityCombo->count() ? v[3] : -1);
        ui->portEdit_2->setText(QString::number(v[4]));
        ui->statusBar->showMessage(tr("OK!"));
    }
    reply->deleteLater();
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

    // Devices that hide the address row keep their address: the operator
    // cannot see or edit the field, so it is not written.
    if (!ui->portEdit_2->isHidden()) {
        bool ok = false;
        const int address = ui->portEdit_2->text().toInt(&ok);
        if (!ok || address < 1 || address > 250) {
            showError("Device Modbus Address Should between 1 and 250!");
            return;
        }
        values.append(quint16(address));
    }

    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kSerialStart, values));
}
