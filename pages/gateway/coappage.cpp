// COAP page: the gateway's CoAP uplink (URL, method), DTLS (URL Get, on/off,
// user ID, PSK) and two status reads.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "pages/gateway/coapblocks.h"

#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>

using namespace CoapBlocks;

namespace {

// Milliseconds between the two block reads of a DTLS reload.
const int kDtlsReloadPauseMs = 2000;

} // namespace

// Widest values of the fields filled here. The URL and the DTLS PSK (64 characters each) are
// the operator's own text and scroll in their fields.
void MainWindow::declareCoapPageWidths()
{
    FieldWidths::declare(ui->coapStatus, "-#####");
    // Shows the result number of the DTLS check, not a URL. One register holds at most 65535,
    // hence five digits.
    FieldWidths::declare(ui->URLGetLineEdit, "#####");
    // The free-text widths follow from two characters per register: 16 registers give 32
    // characters, 40 registers give 80.
    FieldWidths::declare(ui->dtlsUSerIDLineEdit, FieldWidths::freeText(32));
    FieldWidths::declare(ui->dtlsURLGetLineEdit, FieldWidths::freeText(80));
    FieldWidths::declare(ui->payloadLineEdit, FieldWidths::freeText(80));
}

void MainWindow::on_mqttApply_3_clicked()
{
    // Only reads the one status register; nothing is written here, whatever the slot's name
    // suggests.
    readRegister(kStatusRegister, &MainWindow::coapStatusReadReady);
}

void MainWindow::coapStatusReadReady()
{
    numberReadReady(ui->coapStatus);
}

void MainWindow::on_coapReload_clicked()
{
    // The block is 33 registers long: the URL in 4700 to 4731 and the method index in 4732.
    readRegisters(kCoapStart, kUrlRegisters + 1, &MainWindow::coapReadReady);
}

void MainWindow::coapReadReady()
{
    // The lambda indexes up to v[32], so this count must stay equal to the one
    // on_coapReload_clicked requests.
    handleRead(sender(), kUrlRegisters + 1, [this](const QVector<quint16> &v) {
        ui->coapURL->setText(textAt(v, 0, kUrlRegisters));
        showItemIndex(ui->coapMethod, v.at(kUrlRegisters));
    });
}

void MainWindow::on_coapApply_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    const QString url = ui->coapURL->text();
    // Must come before packing: textAndIndex cuts the field to 32 registers, so a longer URL would
    // lose its end.
    if (!textFitsField(url, kUrlRegisters))
        return;
    // A combo without a selection has index -1, which the cast to quint16 below would turn into
    // 65535.
    if (ui->coapMethod->currentIndex() < 0) {
        showError("Please select the CoAP method.");
        return;
    }
    // URL and method travel in a single write, so one request covers the whole block.
    writeUnit(holding(kCoapStart,
                      textAndIndex(url, kUrlRegisters, quint16(ui->coapMethod->currentIndex()))));
}

void MainWindow::readDtlsUrl()
{
    // Text in 4735 to 4774, on/off index in 4775. The fields are filled later, when
    // coapReadOneReady gets the reply.
    readRegisters(kDtlsUrlStart, kUrlGetRegisters + 1, &MainWindow::coapReadOneReady);
}

void MainWindow::readDtlsIdentity()
{
    // User ID in 4776 to 4791, PSK in 4792 to 4823, answered in coapReadTwoReady.
    readRegisters(kIdentityStart, kUserRegisters + kPskRegisters, &MainWindow::coapReadTwoReady);
}

void MainWindow::on_dtlsReload_clicked()
{
    if (!modbusDevice)
        return;
    BusyControls busy{ui->dtlsReload, ui->dtlsApply};
    MultiStepCommand command(this);
    // Values read before the link changed are not shown as the new device's.
    command.whenUnbound([this] {
        for (QLineEdit *edit : {ui->dtlsURLGetLineEdit, ui->dtlsUSerIDLineEdit, ui->dtlsPSKLineEdit})
            edit->clear();
        // Index -1 leaves nothing selected, a state on_dtlsApply_clicked refuses, so a blanked
        // page cannot be written as it stands.
        ui->dtlsCombox->setCurrentIndex(-1);
    });
    command.step(tr("URL Get"), [&] { readDtlsUrl(); });
    command.pause(kDtlsReloadPauseMs);
    command.step(tr("DTLS identity"), [&] { readDtlsIdentity(); });
    command.finish();
}

void MainWindow::coapReadOneReady()
{
    handleRead(sender(), kUrlGetRegisters + 1, [this](const QVector<quint16> &v) {
        ui->dtlsURLGetLineEdit->setText(textAt(v, 0, kUrlGetRegisters));
        showItemIndex(ui->dtlsCombox, v.at(kUrlGetRegisters));
    });
}

void MainWindow::coapReadTwoReady()
{
    handleRead(sender(), kUserRegisters + kPskRegisters, [this](const QVector<quint16> &v) {
        ui->dtlsUSerIDLineEdit->setText(textAt(v, 0, kUserRegisters));
        // The PSK starts right behind the user ID, at offset 16 of the 48 registers; twoTexts
        // writes the same order.
        ui->dtlsPSKLineEdit->setText(textAt(v, kUserRegisters, kPskRegisters));
    });
}

// Every field is checked before anything is sent; the identity block goes
// out only once the URL Get block was stored.
void MainWindow::on_dtlsApply_clicked()
{
    if (!modbusDevice)
        return;
    // The texts are copied once, so the identity block sent after the wait holds exactly what was
    // checked, even if a field is edited meanwhile.
    const QString urlGet = ui->dtlsURLGetLineEdit->text();
    const QString user = ui->dtlsUSerIDLineEdit->text();
    const QString psk = ui->dtlsPSKLineEdit->text();

    ui->statusBar->clearMessage();
    BusyControls busy{ui->dtlsApply, ui->dtlsReload};
    MultiStepCommand command(this);
    // This step and the two like it below send nothing: the lambda returns the outcome of the
    // check, and a false result ends the apply with the device untouched.
    if (!command.step(tr("URL Get"), [&] { return textFitsField(urlGet, kUrlGetRegisters); }))
        return;
    if (ui->dtlsCombox->currentIndex() < 0) {
        const QString text = "Please select whether DTLS is enabled.";
        showError(text);
        // The combo check runs outside a step, so the command is told of the failure explicitly,
        // with the text shown to the operator.
        command.fail(text);
        return;
    }
    if (!command.step(tr("User ID"), [&] { return textFitsField(user, kUserRegisters); }))
        return;
    if (!command.step(tr("DTLS PSK"), [&] { return textFitsField(psk, kPskRegisters); }))
        return;

    command.step(tr("URL Get"), [&] {
        writeUnit(holding(kDtlsUrlStart, textAndIndex(urlGet, kUrlGetRegisters,
                                                      quint16(ui->dtlsCombox->currentIndex()))));
    });
    if (!command.waitForAnswers() || command.failed())
        return;
    command.step(tr("DTLS identity"), [&] {
        // Both texts are padded to their full widths, so this writes all 48 registers and a
        // shorter new user ID or PSK leaves no remains of the old one.
        writeUnit(holding(kIdentityStart, twoTexts(user, kUserRegisters, psk, kPskRegisters)));
    });
    command.finish();
}

void MainWindow::on_dtlsChekPushButton_clicked()
{
    // Reads 41 registers: the result number in 5701 and the payload in 5702 to 5741.
    readRegisters(kCheckStart, kPayloadRegisters + 1, &MainWindow::coapDtlsChkReadReady);
}

void MainWindow::coapDtlsChkReadReady()
{
    handleRead(sender(), kPayloadRegisters + 1, [this](const QVector<quint16> &v) {
        ui->URLGetLineEdit->setText(QString::number(v.at(0)));
        // Here the number comes first and the text starts at offset 1, the reverse of the URL
        // blocks, where the index follows the text.
        ui->payloadLineEdit->setText(textAt(v, 1, kPayloadRegisters));
    });
}
