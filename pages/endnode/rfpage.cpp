// RF page: the radio's last RSSI (dBm) and SNR (dB), signed registers
// 160 and 161.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

namespace {

const int kRssiRegister = 160;
const int kSnrRegister = 161;

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareRfPageWidths()
{
    FieldWidths::declare(ui->rssiLineEdit, "-#####");
    FieldWidths::declare(ui->snnrLineEdit, "-#####");
}

void MainWindow::on_RSSIRead_clicked()
{
    readRegister(kRssiRegister, &MainWindow::RSSIReadReady);
}

void MainWindow::RSSIReadReady()
{
    numberReadReady(ui->rssiLineEdit);
}

void MainWindow::on_SNNRRead_clicked()
{
    readRegister(kSnrRegister, &MainWindow::SNRReadReady);
}

void MainWindow::SNRReadReady()
{
    numberReadReady(ui->snnrLineEdit);
}
