// DLMS page: the meter connection settings at holding registers 6000 to 6013
// and the link status at 6014 to 6016.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"
#include "pages/gateway/obisedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>

namespace {

const int kSettingsStart = 6000;
const int kSettingsCount = 14;      // addresses, naming, authentication, interval, password
const int kPlainSettingsCount = 6;  // the same without the password
const int kPasswordRegisters = 8;
const int kStatusStart = 6014;
const int kStatusCount = 3;

// A decimal number of the field, at most max; false for anything else.
bool parseField(const QLineEdit *edit, quint32 max, quint32 *value)
{
    bool ok = false;
    const qulonglong number = edit->text().trimmed().toULongLong(&ok, 10);
    if (!ok || number > max)
        return false;
    *value = quint32(number);
    return true;
}

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareDlmsPageWidths()
{
    FieldWidths::declare(ui->dlmsSrvAddr, "#####");
    FieldWidths::declare(ui->dlmsCliAddr, "#####");
    FieldWidths::declare(ui->dlmsReadout, "##########");
    FieldWidths::declare(ui->dlmsPwd, FieldWidths::freeText(16));
    FieldWidths::declare(ui->dlmsLstSeen, FieldWidths::timeStamp());
    FieldWidths::declare(ui->dlmsSts, "disconnected");
}

void MainWindow::prepareDlmsPages()
{
    // Made after the form's connections by name, so that the page's obisAdd
    // alone reaches on_obisAdd_clicked.
    obisEditDialog = new obis_edit(this);
    setupObisTable();
}

void MainWindow::on_dlmsReload_clicked()
{
    readRegisters(kSettingsStart, kSettingsCount, &MainWindow::dlmsReadReady);
}

void MainWindow::dlmsReadReady()
{
    handleRead(sender(), kSettingsCount, [this](const QVector<quint16> &v) {
        ui->dlmsSrvAddr->setText(QString::number(v[0]));
        ui->dlmsCliAddr->setText(QString::number(v[1]));
        showItemIndex(ui->dlmsLogName, v[2]);
        // A change of authentication empties the password: fill it after.
        showItemIndex(ui->dlmsAuth, v[3]);
        ui->dlmsReadout->setText(QString::number(registersToUInt32(v[4], v[5])));
        ui->dlmsPwd->setText(registersToText(v.mid(kPlainSettingsCount, kPasswordRegisters)));
    });
}

void MainWindow::on_dlmsAuth_currentIndexChanged(int index)
{
    ui->dlmsPwd->setEnabled(index != 0);
    ui->dlmsPwd->clear();
}

void MainWindow::on_dlmsApply_clicked()
{
    if (!modbusDevice)
        return;

    // Everything is checked before anything is sent: a text that is no
    // number would go out as 0, a too large address cut, an empty combo as
    // 65535, a long password into the status block.
    quint32 server = 0;
    if (!parseField(ui->dlmsSrvAddr, 0xFFFF, &server)) {
        showError(QStringLiteral("Server Address should be a number between 0 and 65535!"));
        return;
    }
    quint32 client = 0;
    if (!parseField(ui->dlmsCliAddr, 0xFFFF, &client)) {
        showError(QStringLiteral("Client Address should be a number between 0 and 65535!"));
        return;
    }
    if (ui->dlmsLogName->currentIndex() < 0) {
        showError(QStringLiteral("Please select the Logical Naming."));
        return;
    }
    const int auth = ui->dlmsAuth->currentIndex();
    if (auth < 0) {
        showError(QStringLiteral("Please select the Authentication."));
        return;
    }
    quint32 readout = 0;
    if (!parseField(ui->dlmsReadout, 0xFFFFFFFFu, &readout)) {
        showError(QStringLiteral("Readout Interval should be a number between 0 and 4294967295!"));
        return;
    }

    QVector<quint16> values = {quint16(server), quint16(client),
                               quint16(ui->dlmsLogName->currentIndex()), quint16(auth)};
    values += uint32ToRegisters(readout);

    // With "None" the device keeps the password it holds.
    if (auth != 0) {
        const QString password = ui->dlmsPwd->text();
        const QString fault =
            textFaultMessage(textFault(password),
                             QStringLiteral("The Password may only hold Latin-1 characters."),
                             QStringLiteral("The Password may not hold control characters."));
        if (!fault.isEmpty()) {
            showError(fault);
            return;
        }
        if (textRegisterCount(password) > kPasswordRegisters) {
            showError(QStringLiteral("The Password should have at most 16 characters."));
            return;
        }
        values += textToRegisters(password, kPasswordRegisters);
        ui->statusBar->clearMessage();
    }

    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kSettingsStart, values));
}

void MainWindow::on_dlmsChk_clicked()
{
    readRegisters(kStatusStart, kStatusCount, &MainWindow::dlmsChkReadReady);
}

void MainWindow::dlmsChkReadReady()
{
    handleRead(sender(), kStatusCount, [this](const QVector<quint16> &v) {
        // 0: the gateway has not seen the meter yet.
        const quint32 seen = registersToUInt32(v[0], v[1]);
        ui->dlmsLstSeen->setText(formatDeviceTime(seen));
        ui->dlmsSts->setText(v[2] ? QStringLiteral("connected") : QStringLiteral("disconnected"));
    });
}
