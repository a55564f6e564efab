// The link's port: the line the link opens (the connection bar's port at
// 9600 8N1) and its loan to the side channels (the event-log download, the
// M-Bus commands), which talk to the device on it outside Modbus.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include <QModbusClient>
#include <QSerialPort>

namespace {

// The device's line, for the link and the side channels alike.
constexpr QSerialPort::BaudRate kBaud = QSerialPort::Baud9600;
constexpr QSerialPort::DataBits kDataBits = QSerialPort::Data8;
constexpr QSerialPort::Parity kParity = QSerialPort::NoParity;
constexpr QSerialPort::StopBits kStopBits = QSerialPort::OneStop;

} // namespace

bool MainWindow::setLinkLine()
{
    const QString port = ui->portComboBox->currentText();
    if (!modbusDevice || port.isEmpty())
        return false;
    modbusDevice->setConnectionParameter(QModbusDevice::SerialPortNameParameter, port);
    modbusDevice->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, kBaud);
    modbusDevice->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, kDataBits);
    modbusDevice->setConnectionParameter(QModbusDevice::SerialParityParameter, kParity);
    modbusDevice->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, kStopBits);
    return true;
}

QString MainWindow::noPortText()
{
    return tr("No serial port is chosen in the connection bar.");
}

// The raw port is open only while a side channel holds it.
bool MainWindow::portLent() const
{
    return serialPort && serialPort->isOpen();
}

QString MainWindow::portLentText()
{
    return tr("The serial port is busy with a transfer; try again when it ends.");
}

MainWindow::PortLoan MainWindow::borrowPort()
{
    PortLoan loan;
    loan.linkWasUp = linkUp(LinkUp::NotClosed);
    // The port the link is open on while it is up (a refilled port list may
    // show another one first), taken before the link lets go of it.
    if (loan.linkWasUp)
        loan.portName =
            modbusDevice->connectionParameter(QModbusDevice::SerialPortNameParameter).toString();
    if (loan.portName.isEmpty())
        loan.portName = ui->portComboBox->currentText();
    if (loan.linkWasUp) {
        session.holdLink();
        modbusDevice->disconnectDevice();
    }

    if (!serialPort)
        serialPort = new QSerialPort(this);
    serialPort->setPortName(loan.portName);
    serialPort->setBaudRate(kBaud, QSerialPort::AllDirections);
    serialPort->setDataBits(kDataBits);
    serialPort->setParity(kParity);
    serialPort->setStopBits(kStopBits);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    loan.opened = serialPort->open(QIODevice::ReadWrite);
    return loan;
}

bool MainWindow::giveBackPort(bool reopenLink)
{
    if (portLent())
        serialPort->close();
    if (reopenLink && modbusDevice && !linkUp(LinkUp::NotClosed)) {
        modbusDevice->connectDevice();
        if (!linkUp(LinkUp::NotClosed))
            modbusDevice->connectDevice();
    }
    const bool up = linkUp(LinkUp::NotClosed);
    session.releaseLink(up);
    if (!up)
        forgetLostDevice();
    return up;
}
