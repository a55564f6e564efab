// RF page: the radio's last RSSI (dBm) and SNR (dB), signed registers
// 160 and 161.

#include "mainwindow.h"
#include "fieldwidths.h"
#include "ui_mainwindow.h"

namespace {

const int kRssiRegister = 160;
const int kSnrRegister = 161;

// Widest values of the fields filled here.
const FieldWidths::Declare kFieldWidths("MainWindow", {
    {"rssiLineEdit", "-#####"},
    {"snnrLineEdit", "-#####"},
});

} // namespace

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
