// Gateway serial page: the gateway's serial-port parameters, holding
// registers 0 to 3 (baud index, data bits, stop bits, parity index).

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/registers.h"

#include <QComboBox>
#include <QDebug>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QSpinBox>
#include <QStatusBar>

namespace {

// The read and the write both start here and use the same order of four values, so a change to one
// has to be made in the other.
const int kSerialStart = 0;
const int kSerialCount = 4;

} // namespace

void MainWindow::on_serialBtnRead_2_clicked()
{
    readRegisters(kSerialStart, kSerialCount, &MainWindow::serialReadReady2);
}

void MainWindow::serialReadReady2()
{
    handleRead(sender(), kSerialCount, [this](const QVector<quint16> &v) {
        // Baud and parity are stored as combo positions, data and stop bits as the numbers
        // themselves. Registers 3, 8, 1, 0 select baud item 3, the texts "8" and "1", and parity
        // item 0.
        showItemIndex(ui->s_baudCombo_2, v[0]);
        ui->s_dataBitsCombo_2->setCurrentText(QString::number(v[1]));
        ui->s_stopBitsCombo_2->setCurrentText(QString::number(v[2]));
        showItemIndex(ui->s_parityCombo_2, v[3]);
    });
}

void MainWindow::on_serialBtn_2_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    // A combo that a read left without an item would go out as 65535.
    if (ui->s_baudCombo_2->currentIndex() < 0) {
        showError("Please select the serial baud rate.");
        return;
    }
    if (ui->s_parityCombo_2->currentIndex() < 0) {
        showError("Please select the serial parity.");
        return;
    }

    // Mirrors serialReadReady2: positions for baud and parity, the displayed numbers for data and
    // stop bits.
    const QVector<quint16> values = {
        quint16(ui->s_baudCombo_2->currentIndex()),
        quint16(ui->s_dataBitsCombo_2->currentText().toInt()),
        quint16(ui->s_stopBitsCombo_2->currentText().toInt()),
        quint16(ui->s_parityCombo_2->currentIndex()),
    };
    // The reply goes to this page's own handler, which passes it on to writeReplyHandler.
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kSerialStart, values),
              &MainWindow::serial2WriteReplyHandler);
}

void MainWindow::serial2WriteReplyHandler(QModbusReply *reply)
{
    // A protocol error means the device answered with a Modbus exception. It is only logged here;
    // every reply, failed or not, still reaches writeReplyHandler.
    if (reply->error() == QModbusDevice::ProtocolError)
        qDebug() << "1";
    writeReplyHandler(reply);
}
