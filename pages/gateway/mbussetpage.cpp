// MBus-Set page: how the gateway reads one meter slot (primary address and
// mode, secondary address, read-out interval, time stamp), holding
// registers 2000 + 20 × slot.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/regcodec.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>

namespace {

const int kSlotStart = 2000;
const int kSlotSize = 20;
const int kSecondaryOffset = 1;
const int kSecondaryCount = 4;
const int kReadoutOffset = 5;
const int kTimestampOffset = 9;
const int kStepWaitMs = 3000;


} // namespace

// Widest values of the fields filled here.
void MainWindow::declareMbusSetPageWidths()
{
    FieldWidths::declare(ui->mbusPrimaryAddressEdit_11, "###");
    FieldWidths::declare(ui->mbusReadOutEdit, "##########");
    FieldWidths::declare(ui->mbusTimestampEdit, FieldWidths::timeStamp());
}

int MainWindow::mbusSlotBase() const
{
    return kSlotStart + kSlotSize * qMax(0, ui->mbusRegister->currentIndex());
}

// The register value of the primary address row, or false with the reason.
// An address byte above 250 would be taken modulo 256 by the register. The
// mode shares the register and the operator cannot change it, so it goes
// back as it was read: the form's default would overwrite the device's
// mode, and a mode without an item would borrow from the address byte.
bool MainWindow::mbusPrimaryValue(quint16 *value, QString *problem) const
{
    int address = -1;
    if (!parseMbusAddress(ui->mbusPrimaryAddressEdit_11->text(), &address)) {
        *problem = QStringLiteral("Primary Address Should between 0 and 250!");
        return false;
    }
    if (mbusModeReadAt != mbusSlotBase()) {
        *problem = QStringLiteral("Please Reload first: the Device Mode has not been read from the device.");
        return false;
    }
    const int mode = ui->mbusDeviceMode_11->currentIndex();
    if (mode < 0) {
        *problem = QStringLiteral("The Device Mode read from the device is unknown; "
                                  "the Primary Address cannot be written.");
        return false;
    }
    *value = quint16(address << 8 | mode);
    return true;
}

// The read-out interval as an unsigned 32-bit number of the whole text.
bool MainWindow::mbusReadoutValue(quint32 *value, QString *problem) const
{
    bool ok = false;
    const uint v = ui->mbusReadOutEdit->text().trimmed().toUInt(&ok, 10);
    if (!ok) {
        *problem = QStringLiteral("Readout Interval Should between 0 and 4294967295!");
        return false;
    }
    *value = v;
    return true;
}

bool MainWindow::parseMbusAddress(const QString &text, int *address)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < 0 || v > 250)
        return false;
    *address = v;
    return true;
}

void MainWindow::on_mbusSetReload_clicked()
{
    BusyControls busy{ui->mbusSetReload, ui->pushButton_3};
    if (modbusDevice) {
        MultiStepCommand command(this);
        // Values read before the link changed are not shown as the new device's.
        command.whenUnbound([this] {
            for (QLineEdit *edit : {ui->mbusPrimaryAddressEdit_11, ui->mbusReadOutEdit, ui->mbusTimestampEdit})
                edit->clear();
            ui->mbusDeviceMode_11->setCurrentIndex(-1);
        });
        command.step(tr("Primary Address"), [&] { on_mbusPrimaryRead_12_clicked(); });
        command.pause(kStepWaitMs);
        command.step(tr("Readout Interval"), [&] { on_mbusReadoutRead_clicked(); });
        command.pause(kStepWaitMs);
        command.step(tr("TimeStamp"), [&] { on_mbusTSRead_clicked(); });
        command.pause(kStepWaitMs);
        command.finish();
    }
}

// Every value is checked before the first write goes out, so a refused
// field leaves the slot as the device holds it.
void MainWindow::on_pushButton_3_clicked()
{
    if (!modbusDevice)
        return;
    const bool writePrimary = !ui->mbusPrimaryAddressEdit_11->text().isEmpty();
    const bool writeReadout = !ui->mbusReadOutEdit->text().isEmpty();
    QString problem;
    quint16 primary = 0;
    quint32 readout = 0;
    if ((writePrimary && !mbusPrimaryValue(&primary, &problem))
        || (writeReadout && !mbusReadoutValue(&readout, &problem))) {
        ui->statusBar->clearMessage();
        showError(problem);
        return;
    }

    BusyControls busy{ui->pushButton_3, ui->mbusSetReload};
    MultiStepCommand command(this);
    if (writePrimary) {
        command.step(tr("Primary Address"), [&] { on_mbusPrimaryWrite_11_clicked(); });
        command.pause(kStepWaitMs);
    }
    if (writeReadout) {
        command.step(tr("Readout Interval"), [&] { on_mbusReadoutWrite_clicked(); });
        command.pause(kStepWaitMs);
    }
    command.step(tr("TimeStamp"), [&] { on_mbusTSWrite_clicked(); });
    command.pause(kStepWaitMs);
    command.finish();
}

void MainWindow::on_mbusPrimaryRead_12_clicked()
{
    if (!modbusDevice)
        return;
    ui->mbusPrimaryAddressEdit_11->clear();
    readRegister(mbusSlotBase(), &MainWindow::mbusPrimaryReadReady);
}

void MainWindow::mbusPrimaryReadReady()
{
    const auto show = [this](const QVector<quint16> &v, const QModbusReply *reply) {
        ui->mbusPrimaryAddressEdit_11->setText(QString::number(v[0] >> 8));
        const int mode = v[0] & 0xFF;
        showItemIndex(ui->mbusDeviceMode_11, mode);
        mbusModeReadAt = reply->result().startAddress();
    };
    // After a failed read the combo's mode is no slot's mode on the device.
    if (handleRead(sender(), 1, show, OnSuccess::ShowNothing) == ReadOutcome::Failed)
        mbusModeReadAt = -1;
}

void MainWindow::on_mbusPrimaryWrite_11_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    quint16 value = 0;
    QString problem;
    if (!mbusPrimaryValue(&value, &problem)) {
        showError(problem);
        return;
    }
    writeUnit(holding(mbusSlotBase(), {value}));
}

void MainWindow::on_mbusSecondaryRead_clicked()
{
    readRegisters(mbusSlotBase() + kSecondaryOffset, kSecondaryCount, &MainWindow::mbusSecReadReady);
}

void MainWindow::mbusSecReadReady()
{
    handleRead(sender(), kSecondaryCount, [this](const QVector<quint16> &v) {
        ui->mbusSecondaryEdit->setText(registersToHex(v.mid(0, kSecondaryCount)));
    });
}

// The secondary address is written whole: fewer bytes would leave the
// device with half an old and half a new address.
void MainWindow::on_mbusSecondaryWrite_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    QVector<quint16> values;
    if (!hexToRegisters(ui->mbusSecondaryEdit->text(), kSecondaryCount, &values)
        || values.size() != kSecondaryCount) {
        showError("Secondary Address Should be 8 bytes of two hex digits, separated by blanks!");
        return;
    }
    writeUnit(holding(mbusSlotBase() + kSecondaryOffset, values));
}

void MainWindow::on_mbusReadoutRead_clicked()
{
    readRegisters(mbusSlotBase() + kReadoutOffset, 2, &MainWindow::mbusReadoutReadReady);
}

void MainWindow::mbusReadoutReadReady()
{
    handleRead(sender(), 2, [this](const QVector<quint16> &v) {
        ui->mbusReadOutEdit->setText(QString::number(registersToUInt32(v[0], v[1])));
    });
}

void MainWindow::on_mbusReadoutWrite_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    quint32 value = 0;
    QString problem;
    if (!mbusReadoutValue(&value, &problem)) {
        showError(problem);
        return;
    }
    writeUnit(holding(mbusSlotBase() + kReadoutOffset, uint32ToRegisters(value)));
}

void MainWindow::on_mbusTSRead_clicked()
{
    readRegisters(mbusSlotBase() + kTimestampOffset, 2, &MainWindow::mbusTimeStampReadReady);
}

void MainWindow::mbusTimeStampReadReady()
{
    handleRead(sender(), 2, [this](const QVector<quint16> &v) {
        ui->mbusTimestampEdit->setText(formatDeviceTime(registersToUInt32(v[0], v[1])));
    });
}

// Sets the gateway's clock for the slot to the PC's.
void MainWindow::on_mbusTSWrite_clicked()
{
    writePcTime(ui->mbusTimestampEdit, quint16(mbusSlotBase() + kTimestampOffset));
}
