// Group Net page: group owner ID (100), destination bitmap (101-116), AES
// switch (117) and key (118-125), serial number (141-148), response time-out
// (149) and KD time-out (150). Every row is read and written on its own.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/regcodec.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextEdit>

namespace {

const int kOwnerIdRegister = 100;
const int kBitMapStart = 101;
const int kBitMapCount = 16;
const int kAesEnableRegister = 117;
const int kAesKeyStart = 118;
const int kAesKeyCount = 8;
const int kAesKeyLength = 16;
const int kSerialNumberStart = 141;
const int kSerialNumberCount = 8;
const int kTimeoutRegister = 149;
const int kKdTimeoutRegister = 150;

// Node IDs the bitmap can hold; bit 15 of the last register (ID 256) is
// never used.
const int kNodeIds = 255;

const char kKeyAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const int kKeyAlphabetSize = 36;

// Rows for IDs 1 to 255; ID 16m + b + 1 is a destination when bit b of
// register m is set. Bits past ID 255 are dropped.
QList<NetRow> bitMapToRows(const QVector<quint16> &values)
{
    QList<NetRow> rows;
    rows.reserve(kNodeIds);
    for (int id = 1; id <= kNodeIds; ++id) {
        NetRow row;
        row.id = id;
        rows.append(row);
    }
    for (int m = 0; m < values.size(); ++m) {
        for (int b = 0; b < 16; ++b) {
            const int index = 16 * m + b;
            if (index < kNodeIds && (values.at(m) & (1u << b)))
                rows[index].isDestination = true;
        }
    }
    return rows;
}

// The ticked rows as the 16 bitmap registers (row r holds ID r + 1).
QVector<quint16> bitMapFromModel(const NetModel *model)
{
    QVector<quint16> values(kBitMapCount, 0);
    const int rows = qMin(model->rowCount(), kNodeIds);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex cell = model->index(r, 0);
        if (model->data(cell, Qt::CheckStateRole).toInt() == Qt::Checked)
            values[r / 16] |= quint16(1u << (r % 16));
    }
    return values;
}

} // namespace

// Widest values of the fields filled here. The key field shows the keys the switch draws as
// well as those read.
void MainWindow::declareGroupNetPageWidths()
{
    FieldWidths::declare(ui->srcIDLineEdit, "###");
    FieldWidths::declare(ui->aesLineEdit, FieldWidths::anyOf(QString::fromLatin1(kKeyAlphabet), kAesKeyLength));
    FieldWidths::declare(ui->ResTOutlineEdit, "###");
    FieldWidths::declare(ui->KDTimeOutlineEdit, "#####");
}

// --- reads ---

// The field is emptied first: after a failed read it must not show an ID
// that may be another device's.
void MainWindow::on_netSIDRead_clicked()
{
    if (!modbusDevice)
        return;
    ui->srcIDLineEdit->clear();
    readRegister(kOwnerIdRegister, &MainWindow::netIdReadReady);
}

void MainWindow::on_netAesEnableRead_clicked()
{
    readRegister(kAesEnableRegister, &MainWindow::aesEnableReadReady);
}

void MainWindow::on_netAesKeyRead_clicked()
{
    readRegisters(kAesKeyStart, kAesKeyCount, &MainWindow::aesKeyReadReady);
}

void MainWindow::on_netTimeoutRead_clicked()
{
    readRegister(kTimeoutRegister, &MainWindow::netTimeoutReadReady);
}

void MainWindow::on_KDTimeoutRead_clicked()
{
    readRegister(kKdTimeoutRegister, &MainWindow::kdTimeOutReadReady);
}

void MainWindow::on_SNPushButton_clicked()
{
    readRegisters(kSerialNumberStart, kSerialNumberCount, &MainWindow::SNReadReady);
}

void MainWindow::on_netBitMapRead_clicked()
{
    readRegisters(kBitMapStart, kBitMapCount, &MainWindow::bitMapReadReady);
}

void MainWindow::netIdReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        ui->srcIDLineEdit->setText(QString::number(v[0]));
    });
}

void MainWindow::aesEnableReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        // The switch shows what the device holds; only the operator's own
        // change of it draws a new key.
        const QSignalBlocker quiet(ui->aesComboBox);
        showItemIndex(ui->aesComboBox, v[0]);
    });
}

// The key and the serial number show the whole field as stored, zero bytes
// included, so that a value read back and written again stays the same.
void MainWindow::aesKeyReadReady()
{
    handleRead(sender(), kAesKeyCount, [this](const QVector<quint16> &v) {
        ui->aesLineEdit->setText(registersToRawText(v));
    });
}

void MainWindow::netTimeoutReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        ui->ResTOutlineEdit->setText(QString::number(v[0]));
    });
}

void MainWindow::kdTimeOutReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        ui->KDTimeOutlineEdit->setText(QString::number(v[0]));
    });
}

void MainWindow::SNReadReady()
{
    handleRead(sender(), kSerialNumberCount, [this](const QVector<quint16> &v) {
        ui->SNLineEdit->setText(registersToRawText(v));
    });
}

void MainWindow::bitMapReadReady()
{
    // A short reply would read as cleared destinations, which the next
    // Write would then clear on the device. After a failed read the table
    // is no longer known to be the device's.
    const ReadOutcome read = handleRead(sender(), kBitMapCount, [this](const QVector<quint16> &v) {
        ui->BitMapTextEdit->clear();
        netModel->setList(bitMapToRows(v));
        netBitMapKnown = true;
    });
    if (read == ReadOutcome::Failed)
        netBitMapKnown = false;
}

// --- the AES switch draws a key for the operator ---

void MainWindow::on_aesComboBox_currentIndexChanged(int index)
{
    if (index != 1)
        return;
    QString key;
    key.reserve(kAesKeyLength);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < kAesKeyLength; ++i)
        key.append(QLatin1Char(kKeyAlphabet[random->bounded(kKeyAlphabetSize)]));
    // Shown only; the key reaches the device through its own Write.
    ui->aesLineEdit->setText(key);
}

// --- writes ---

void MainWindow::on_netSIDWrite_clicked()
{
    writeNumberOrRefuse(ui->srcIDLineEdit, kOwnerIdRegister, 1, 250, "Source ID Should between 1 and 250!");
}

void MainWindow::on_netAesEnableWrite_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    // A read of an unknown value leaves the switch without an item, which
    // would go out as 65535.
    const int index = ui->aesComboBox->currentIndex();
    if (index < 0) {
        showError("Please select AES Enable Off or On!");
        return;
    }
    writeUnit(holding(kAesEnableRegister, {quint16(index)}));
}

void MainWindow::on_netAesKeyWrite_clicked()
{
    // The key is never quoted in a box or the status bar.
    const QString key = ui->aesLineEdit->text();
    if (key.size() != kAesKeyLength) {
        showError("Length of AES Key Should be 16!");
        return;
    }
    // The key is 16 raw bytes, shown as read (zero and control bytes
    // included), so only a character without a byte of its own is refused.
    if (textFault(key) == TextFault::NotLatin1) {
        showError("AES Key Should only hold Latin-1 characters!");
        return;
    }
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kAesKeyStart,
                              textToRegisters(key, kAesKeyCount)));
}

void MainWindow::on_netTimeoutWrite_clicked()
{
    writeNumberOrRefuse(ui->ResTOutlineEdit, kTimeoutRegister, 1, 300,
                        "Response Timeout Should between 1 and 300!");
}

void MainWindow::on_KDTimeoutWrite_clicked()
{
    writeNumberOrRefuse(ui->KDTimeOutlineEdit, kKdTimeoutRegister, 0, 65535,
                        "KD Timeout Should between 0 and 65535!");
}

// The field holds the 16 bytes as read (see SNReadReady): like the key's,
// its zero and control bytes are written back as they are.
void MainWindow::on_SNPushButtonWrite_clicked()
{
    writeText(ui->SNLineEdit, kSerialNumberStart, kSerialNumberCount, TextPadding::ToField,
              TextBytes::AsRead);
}

void MainWindow::on_netBitMapWrite_clicked()
{
    const QVector<quint16> values = bitMapFromModel(netModel);
    if (!modbusDevice)
        return;
    // The table replaces every destination the device holds: it has to
    // come from the device, or be emptied on purpose with Clear.
    if (!netBitMapKnown) {
        showError("Please Read Destination ID Firstly, or Clear it to write no destination!");
        return;
    }
    ui->statusBar->clearMessage();
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kBitMapStart, values));
}
