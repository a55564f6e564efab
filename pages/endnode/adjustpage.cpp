// Adjust page: twelve calibration registers, each one signed number in
// its own row. Reached only under the dark theme (darkTheme enables its tab).

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

namespace {

// The second voltage and current input references sit below the first
// ones on the page but follow the adjust factors on the device.
const quint16 kVinRegister = 400;
const quint16 kVin2Register = 410;
// The twelve addresses run from 400 to 411 without a gap: first references at 400 to 403, factors
// at 404 to 409, second references at 410 and 411. Each must stay unique, or two rows would read
// and write the same register.
const quint16 kVoutRegister = 401;
const quint16 kIinRegister = 402;
const quint16 kIin2Register = 411;
const quint16 kIoutRegister = 403;
// Factor n sits at 403 + n, so factor 3 is at 406.
const quint16 kFactor1Register = 404;
const quint16 kFactor2Register = 405;
const quint16 kFactor3Register = 406;
const quint16 kFactor4Register = 407;
const quint16 kFactor5Register = 408;
const quint16 kFactor6Register = 409;

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareAdjustPageWidths()
{
    // A sign and five digits leave room for the widest signed 16-bit value, -32768.
    FieldWidths::declare(ui->vinLineEdit, "-#####");
    FieldWidths::declare(ui->vinLineEdit_2, "-#####");
    FieldWidths::declare(ui->voutLineEdit, "-#####");
    FieldWidths::declare(ui->iinLineEdit, "-#####");
    FieldWidths::declare(ui->iinLineEdit_2, "-#####");
    FieldWidths::declare(ui->ioutLineEdit, "-#####");
    FieldWidths::declare(ui->factor1LineEdit, "-#####");
    FieldWidths::declare(ui->factor2LineEdit, "-#####");
    FieldWidths::declare(ui->factor3LineEdit, "-#####");
    FieldWidths::declare(ui->factor4LineEdit, "-#####");
    FieldWidths::declare(ui->factor5LineEdit, "-#####");
    FieldWidths::declare(ui->factor6LineEdit, "-#####");
}

// Qt's connectSlotsByName matches a slot to its widget by this name pattern: object name, then
// signal. Renaming only the button or only the slot breaks the match without a compile error.
void MainWindow::on_vinRead_clicked()
{
    // The reply slot takes no arguments, so it isn't told which register was read. The pairing
    // made here decides which field shows the value; a wrong slot still compiles and fills another
    // row.
    readRegister(kVinRegister, &MainWindow::vinRefReadReady);
}

void MainWindow::vinRefReadReady()
{
    numberReadReady(ui->vinLineEdit);
}

void MainWindow::on_vinWrite_clicked()
{
    // The field serves both ways: a read fills it, and this sends what it holds at the click. No
    // bounds are passed, unlike the writeNumberOrRefuse calls of the Group Net page.
    writeNumber(ui->vinLineEdit, kVinRegister);
}

void MainWindow::on_vinRead_2_clicked()
{
    // The second voltage reference is at 410, not next to the first at 400, so its address can't
    // be derived from the first row's.
    readRegister(kVin2Register, &MainWindow::vin2RefReadReady);
}

void MainWindow::vin2RefReadReady()
{
    numberReadReady(ui->vinLineEdit_2);
}

// The suffix stands before the signal name because it belongs to the button's object name,
// vinWrite_2.
void MainWindow::on_vinWrite_2_clicked()
{
    writeNumber(ui->vinLineEdit_2, kVin2Register);
}

void MainWindow::on_voutRead_clicked()
{
    readRegister(kVoutRegister, &MainWindow::voutRefReadReady);
}

void MainWindow::voutRefReadReady()
{
    numberReadReady(ui->voutLineEdit);
}

void MainWindow::on_voutWrite_clicked()
{
    writeNumber(ui->voutLineEdit, kVoutRegister);
}

void MainWindow::on_iinRead_clicked()
{
    readRegister(kIinRegister, &MainWindow::iinRefReadReady);
}

void MainWindow::iinRefReadReady()
{
    numberReadReady(ui->iinLineEdit);
}

void MainWindow::on_iinWrite_clicked()
{
    writeNumber(ui->iinLineEdit, kIinRegister);
}

void MainWindow::on_iinRead_2_clicked()
{
    // As with the voltage pair, the second current reference lies apart from the first: 411
    // against 402.
    readRegister(kIin2Register, &MainWindow::iin2RefReadReady);
}

void MainWindow::iin2RefReadReady()
{
    numberReadReady(ui->iinLineEdit_2);
}

void MainWindow::on_iinWrite_2_clicked()
{
    writeNumber(ui->iinLineEdit_2, kIin2Register);
}

void MainWindow::on_ioutRead_clicked()
{
    readRegister(kIoutRegister, &MainWindow::ioutReadReady);
}

void MainWindow::ioutReadReady()
{
    numberReadReady(ui->ioutLineEdit);
}

void MainWindow::on_ioutWrite_clicked()
{
    writeNumber(ui->ioutLineEdit, kIoutRegister);
}

// In the factor rows the button, constant, reply slot and field all carry the same digit. Factor
// 4, for example, goes from register 407 through factor4ReadReady to factor4LineEdit.
void MainWindow::on_factor1Read_clicked()
{
    readRegister(kFactor1Register, &MainWindow::factor1ReadReady);
}

void MainWindow::factor1ReadReady()
{
    numberReadReady(ui->factor1LineEdit);
}

void MainWindow::on_factor1Write_clicked()
{
    writeNumber(ui->factor1LineEdit, kFactor1Register);
}

void MainWindow::on_factor2Read_clicked()
{
    readRegister(kFactor2Register, &MainWindow::factor2ReadReady);
}

void MainWindow::factor2ReadReady()
{
    numberReadReady(ui->factor2LineEdit);
}

void MainWindow::on_factor2Write_clicked()
{
    writeNumber(ui->factor2LineEdit, kFactor2Register);
}

void MainWindow::on_factor3Read_clicked()
{
    readRegister(kFactor3Register, &MainWindow::factor3ReadReady);
}

void MainWindow::factor3ReadReady()
{
    numberReadReady(ui->factor3LineEdit);
}

void MainWindow::on_factor3Write_clicked()
{
    writeNumber(ui->factor3LineEdit, kFactor3Register);
}

void MainWindow::on_factor4Read_clicked()
{
    readRegister(kFactor4Register, &MainWindow::factor4ReadReady);
}

void MainWindow::factor4ReadReady()
{
    numberReadReady(ui->factor4LineEdit);
}

void MainWindow::on_factor4Write_clicked()
{
    writeNumber(ui->factor4LineEdit, kFactor4Register);
}

void MainWindow::on_factor5Read_clicked()
{
    readRegister(kFactor5Register, &MainWindow::factor5ReadReady);
}

void MainWindow::factor5ReadReady()
{
    numberReadReady(ui->factor5LineEdit);
}

void MainWindow::on_factor5Write_clicked()
{
    writeNumber(ui->factor5LineEdit, kFactor5Register);
}

void MainWindow::on_factor6Read_clicked()
{
    readRegister(kFactor6Register, &MainWindow::factor6ReadReady);
}

void MainWindow::factor6ReadReady()
{
    numberReadReady(ui->factor6LineEdit);
}

void MainWindow::on_factor6Write_clicked()
{
    // Register 409 ends the factor block; 410 already belongs to the second voltage reference, so
    // a further factor couldn't simply take the next address.
    writeNumber(ui->factor6LineEdit, kFactor6Register);
}
