// MBus-Scan page: four-byte command frames that make the gateway scan its
// M-Bus line, sent on the serial port outside Modbus, and the command status
// register 800.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/registers.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QModbusClient>
#include <QModbusReply>
#include <QSerialPort>
#include <QStatusBar>

namespace {

const int kCommandStatusRegister = 800;
const int kFrameSize = 4;
const int kWriteBoundMs = 2000;    // real time: a stuck port must not hang the window
const int kCloseWaitMs = 100;

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareMbusScanPageWidths()
{
    FieldWidths::declare(ui->mbusReqEdit, "###");
    FieldWidths::declare(ui->mbusCmdType, "%%");
    FieldWidths::declare(ui->mbusCmdRet, "%%");
}

// Request: scan the one meter at the primary address typed beside it.
void MainWindow::on_pushButton_6_clicked()
{
    int address = -1;
    if (!parseMbusAddress(ui->mbusReqEdit->text(), &address)) {
        showError("Primary Address Should between 0 and 250!");
        return;
    }
    const char frame[kFrameSize] = {0x5A, 0x12, 0x01, char(address)};
    sendMbusScanFrame(QByteArray(frame, kFrameSize), "Scan One Meter to Obtain Data. Done",
                      "Scan One Meter to Obtain Data. Failed");
}

// Scan: the gateway scans its whole line.
void MainWindow::on_pushButton_11_clicked()
{
    const char frame[kFrameSize] = {0x5A, 0x11, 0x00, 0x00};
    sendMbusScanFrame(QByteArray(frame, kFrameSize), "write cmd ok", "write fail");
}

// The frame goes out on the port the Modbus link uses (the connection bar's
// port while the link is down), which the link gives up meanwhile. A link
// that was up is reopened afterwards; one that was down stays down.
void MainWindow::sendMbusScanFrame(const QByteArray &frame, const QString &doneText,
                                   const QString &failText)
{
    if (portLent()) {
        reportFailure(portLentText());
        return;
    }

    // The session goes on if the link comes back afterwards.
    const PortLoan loan = borrowPort();
    const QString &portName = loan.portName;
    ui->statusBar->clearMessage();

    bool sent = false;
    QString failure;
    if (!loan.opened) {
        failure = QStringLiteral("The serial port %1 could not be opened: %2")
                      .arg(portName, serialPort->errorString());
    } else if (serialPort->write(frame) != frame.size()) {
        failure = serialPort->errorString();
    } else {
        // Done means the bytes left the PC, not that they were queued.
        const QDeadlineTimer deadline(kWriteBoundMs);
        while (serialPort->isOpen() && serialPort->bytesToWrite() > 0 && !deadline.hasExpired())
            serialPort->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        sent = serialPort->isOpen() && serialPort->bytesToWrite() == 0;
        if (!sent)
            failure = QStringLiteral("The command could not be written to %1.").arg(portName);
    }

    if (sent) {
        QMessageBox::information(this, tr("OK"), doneText, QMessageBox::Ok, QMessageBox::NoButton);
    } else {
        QMessageBox::information(this, tr("fail"), failText + QLatin1Char('\n') + failure,
                                 QMessageBox::Ok, QMessageBox::NoButton);
    }

    delay(kCloseWaitMs);
    if (!giveBackPort(loan.linkWasUp) && loan.linkWasUp) {
        reportFailure(
            tr("The Modbus link could not be reopened: %1").arg(modbusDevice->errorString()));
    }
}

// Check: the gateway's command status, type in the high byte and return
// value in the low byte. Unlike the other reads it leaves the status bar's
// message standing.
void MainWindow::on_pushButton_7_clicked()
{
    readRegisters(kCommandStatusRegister, 1, this, &MainWindow::mbusCheckResultReady, StatusClear::Keep);
}

void MainWindow::mbusCheckResultReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        ui->mbusCmdType->setText(QString::number(v[0] >> 8, 16).toUpper());
        ui->mbusCmdRet->setText(QString::number(v[0] & 0xFF, 16).toUpper());
    }, OnSuccess::ShowNothing);
}
