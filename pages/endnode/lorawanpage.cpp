// LoRaWan page: the ABP device address and session keys (200-217), the OTAA
// EUIs and application key (240-255), shown as hex-byte text, and the
// activation method (256, written only).

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"

#include <QLineEdit>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QRadioButton>
#include <QStatusBar>

namespace {

const quint16 kActivationRegister = 256;

// One field of the page. The two ABP key rows cross over in the form: the
// row captioned "Nwks_key:" carries abpAppsKeyLine (202), the row
// "Apps_key:" abpNswksKeyLine (210); caption names the row as shown.
struct KeyField
{
    int start;
    int count;
    QLineEdit *Ui::MainWindow::*edit;
    const char *caption;
};

const KeyField kDevAddr{200, 2, &Ui::MainWindow::abpDevAddrLine, "Dev_addr"};
const KeyField kAbpAppsKey{202, 8, &Ui::MainWindow::abpAppsKeyLine, "Nwks_key"};
const KeyField kAbpNwksKey{210, 8, &Ui::MainWindow::abpNswksKeyLine, "Apps_key"};
const KeyField kDevEui{240, 4, &Ui::MainWindow::otaaDevEuiLine, "Dev_eui"};
const KeyField kAppEui{244, 4, &Ui::MainWindow::otaaAppEuiLine, "App_eui"};
const KeyField kAppKey{248, 8, &Ui::MainWindow::otaaAppKeyLine, "App_key"};

void showKeyReply(MainWindow *window, QObject *sender, const KeyField &field)
{
    // A short reply would show fewer bytes than the field holds.
    window->handleRead(sender, field.count, [window, &field](const QVector<quint16> &values) {
        (window->ui->*field.edit)->setText(registersToHex(values.mid(0, field.count)));
    });
}

// Writes exactly the field's registers. Text that is not the field's bytes
// would write past the field or leave a key half old; it is refused
// without quoting it, as it may be a key.
void writeKeyField(MainWindow *window, const KeyField &field)
{
    if (!window->modbusDevice)
        return;
    Ui::MainWindow *ui = window->ui;
    ui->statusBar->clearMessage();

    QVector<quint16> values;
    if (!hexToRegisters((ui->*field.edit)->text(), field.count, &values)
        || values.size() != field.count) {
        window->reportFailure(
            MainWindow::tr("Write error: %1 takes %2 bytes, each one or two hex digits, "
                           "separated by blanks.")
                .arg(QLatin1String(field.caption))
                .arg(field.count * 2));
        return;
    }
    window->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, field.start, values));
}

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareLorawanPageWidths()
{
    FieldWidths::declare(ui->otaaDevEuiLine, FieldWidths::hexBytes(8));
    FieldWidths::declare(ui->otaaAppEuiLine, FieldWidths::hexBytes(8));
    FieldWidths::declare(ui->otaaAppKeyLine, FieldWidths::hexBytes(16));
    FieldWidths::declare(ui->abpDevAddrLine, FieldWidths::hexBytes(4));
    FieldWidths::declare(ui->abpAppsKeyLine, FieldWidths::hexBytes(16));
    FieldWidths::declare(ui->abpNswksKeyLine, FieldWidths::hexBytes(16));
}

void MainWindow::on_abpDevAddrRead_clicked()
{
    readRegisters(kDevAddr.start, kDevAddr.count, &MainWindow::abpDevAddrReadReady);
}

void MainWindow::abpDevAddrReadReady()
{
    showKeyReply(this, sender(), kDevAddr);
}

void MainWindow::on_abpDevAddrWrite_clicked()
{
    writeKeyField(this, kDevAddr);
}

void MainWindow::on_abpAppsKeyRead_clicked()
{
    readRegisters(kAbpAppsKey.start, kAbpAppsKey.count, &MainWindow::abpAppsKeyReadReady);
}

void MainWindow::abpAppsKeyReadReady()
{
    showKeyReply(this, sender(), kAbpAppsKey);
}

void MainWindow::on_abpAppsKeyWrite_clicked()
{
    writeKeyField(this, kAbpAppsKey);
}

void MainWindow::on_abpNwksKeyRead_clicked()
{
    readRegisters(kAbpNwksKey.start, kAbpNwksKey.count, &MainWindow::abpNwksKeyReadReady);
}

void MainWindow::abpNwksKeyReadReady()
{
    showKeyReply(this, sender(), kAbpNwksKey);
}

void MainWindow::on_abpNwksKeyWrite_clicked()
{
    writeKeyField(this, kAbpNwksKey);
}

void MainWindow::on_otaaDevEuiRead_clicked()
{
    readRegisters(kDevEui.start, kDevEui.count, &MainWindow::otaaDevEuiReadReady);
}

void MainWindow::otaaDevEuiReadReady()
{
    showKeyReply(this, sender(), kDevEui);
}

void MainWindow::on_otaaDevEuiWrite_clicked()
{
    writeKeyField(this, kDevEui);
}

void MainWindow::on_otaaAppEuiRead_clicked()
{
    readRegisters(kAppEui.start, kAppEui.count, &MainWindow::otaaAppEuiReadReady);
}

void MainWindow::otaaAppEuiReadReady()
{
    showKeyReply(this, sender(), kAppEui);
}

void MainWindow::on_otaaAppEuiWrite_clicked()
{
    writeKeyField(this, kAppEui);
}

void MainWindow::on_otaaAppKeyRead_clicked()
{
    readRegisters(kAppKey.start, kAppKey.count, &MainWindow::otaaAppKeyReadReady);
}

void MainWindow::otaaAppKeyReadReady()
{
    showKeyReply(this, sender(), kAppKey);
}

void MainWindow::on_otaaAppKeyWrite_clicked()
{
    writeKeyField(this, kAppKey);
}

// The two Enable buttons lie in different group boxes, so each unchecks the
// other itself.
void MainWindow::on_abpEnable_clicked()
{
    if (!ui->abpEnable->isChecked())
        return;
    ui->otaaEnable->setChecked(false);
    writeActivationMode(ui->abpEnable, kActivationRegister);
}

void MainWindow::on_otaaEnable_clicked()
{
    if (!ui->otaaEnable->isChecked())
        return;
    ui->abpEnable->setChecked(false);
    writeActivationMode(ui->otaaEnable, kActivationRegister);
}
