// LoRa page: carrier frequency, power, spreading factor, bandwidth and
// coding rate, holding registers 21 to 27.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include <QMessageBox>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>

#include <cmath>

namespace {

const int kLoraStart = 21;
const int kLoraCount = 7;
const quint16 kSyncWord = 0x3434;

void showLoraBox(const QString &text)
{
    QMessageBox::information(nullptr, "LoRa", text, QMessageBox::Ok);
}

// Why a frequency (in 0.1 MHz) does not suit the band; empty when it does.
QString frequencyProblem(double f, int band)
{
    if (!std::isfinite(f) || f > 9300 || f < 4100)
        return "Please Set LoRa Frequency range: 410MHz ~ 930MHz.";
    switch (band) {
    case 0:
        if (f > 4930)
            return "Please Set LoRa Frequency range: 410MHz ~ 493MHz.";
        break;
    case 1:
        if (f < 8500)
            return "Please Set LoRa Frequency range: 850MHz ~ 930MHz.";
        break;
    case 2:
        if (f < 9200 || f > 9250)
            return "Please Set LoRa Frequency range: 920MHz ~ 925MHz.";
        break;
    default:
        break;
    }
    return QString();
}

} // namespace

// Widest values of the fields filled here. The register in tenths of a MHz, four significant
// digits.
void MainWindow::declareLoraPageWidths()
{
    FieldWidths::declare(ui->FrequencyComboBox, "###.#");
    FieldWidths::declare(ui->FrequencyComboBox, "####");
}

void MainWindow::on_loraGetButton_clicked()
{
    readRegisters(kLoraStart, kLoraCount, &MainWindow::loraReadReady);
}

void MainWindow::loraReadReady()
{
    handleRead(sender(), kLoraCount, [this](const QVector<quint16> &v) {
        ui->FrequencyComboBox->setCurrentText(QString::number(v[0] / 10.0, 'g', 4));
        ui->RFPowerComboBox->setCurrentText(QString::number(v[1]));
        showItemIndex(ui->SFComboBox, v[2]);
        showItemIndex(ui->BandwidthComboBox, v[3]);
        showItemIndex(ui->CodeRateComboBox, int(v[4]) - 1);
    });
}

void MainWindow::on_loraSetButton_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    bool ok = false;
    double f = 10 * ui->FrequencyComboBox->currentText().trimmed().toDouble(&ok);
    if (!ok)
        f = 0;
    const QString problem = frequencyProblem(f, loraBand);
    if (!problem.isEmpty()) {
        showLoraBox(problem);
        return;
    }

    const int power = int(ui->RFPowerComboBox->currentText().toDouble());
    if (loraBand == 2 && power > 17) {
        showLoraBox("Please Set LoRa Tx(RF) Power range: 14dBm ~ 17dBm.");
        return;
    }

    // A read that matched no item leaves a combo empty; writing it would
    // send 65535 (or a coding rate of 0) to the radio.
    if (ui->SFComboBox->currentIndex() < 0) {
        showLoraBox("Please Set LoRa Spreading Factor.");
        return;
    }
    if (ui->BandwidthComboBox->currentIndex() < 0) {
        showLoraBox("Please Set LoRa Bandwidth.");
        return;
    }
    if (ui->CodeRateComboBox->currentIndex() < 0) {
        showLoraBox("Please Set LoRa Coding Rate.");
        return;
    }

    const QVector<quint16> values = {
        quint16(int(f)),
        quint16(power),
        quint16(ui->SFComboBox->currentIndex()),
        quint16(ui->BandwidthComboBox->currentIndex()),
        quint16(ui->CodeRateComboBox->currentIndex() + 1),
        0,
        kSyncWord,
    };
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kLoraStart, values));
}
