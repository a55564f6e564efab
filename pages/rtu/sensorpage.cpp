// RTU page: the table of sensors that the device polls (entries at 500 + 7k).

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/registers.h"
#include "app/registers/timing.h"
#include "pages/rtu/sensorcodec.h"
#include "pages/rtu/sensoredit.h"
#include "pages/tables/entrytable.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace {

const int kValueRegister = 700;
const int kValueCount = 50;

using EntryTable::showBox;


} // namespace

// Widest values of the fields filled here.
void MainWindow::declareSensorPageWidths()
{
    FieldWidths::declare(ui->sensorTypeLineEdit, FieldWidths::nameText(8));
    FieldWidths::declare(ui->sensorSlaveId, "###");
    FieldWidths::declare(ui->sensorPLCAddress, "#####");
    FieldWidths::declare(ui->sensorLength, "##");
}

sensor_edit *MainWindow::createSensorEditDialog(MainWindow *parent)
{
    return new sensor_edit(parent);
}

void MainWindow::writeSensorEntry(const SensorRow &row, int slot)
{
    if (!modbusDevice || slot < 0 || slot >= SensorCodec::kEntryCount)
        return;
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, SensorCodec::entryAddress(slot),
                              SensorCodec::encodeEntry(row)));
}

void MainWindow::on_sensorAddPushButton_clicked()
{
    ui->statusBar->clearMessage();

    const QString name = ui->sensorTypeLineEdit->text();
    QString problem = SensorCodec::nameProblem(name);
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    const quint8 slaveId = quint8(ui->sensorSlaveId->text().toInt());
    const int functionCode = ui->sensorFunCodeCombox->currentIndex() + 1;

    const int length = ui->sensorLength->text().toInt();
    problem = SensorCodec::lengthProblem(functionCode == 3 || functionCode == 4, length);
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    const int address = ui->sensorPLCAddress->text().toInt();
    problem = SensorCodec::addressProblem(address);
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    // The model is handed the rows also when every entry is in use; then
    // nothing is stored or written.
    const int slot = sensorTable.firstFree();
    if (slot < 0) {
        sensorTable.refresh();
        return;
    }

    // A row is only known to be free once its block was read from the
    // device; otherwise the write could overwrite an entry it holds.
    if (modbusDevice && !sensorTable.checkRead(slot))
        return;

    SensorRow row;
    row.name = name;
    row.slaveId = slaveId;
    row.functionCode = quint8(functionCode);
    row.address = quint32(address);
    row.length = qint16(length);
    row.sequence = quint32(slot);
    row.spare = sensorRows.at(slot).spare;
    writeSensorEntry(row, slot);
    sensorTable.put(slot, row);
}

void MainWindow::on_sensorUpdatePushButton_clicked()
{
    if (!modbusDevice)
        return;

    ui->statusBar->clearMessage();
    // Add, Clear, Edit and Delete change the entries that Reload reads.
    BusyControls busy({ui->sensorUpdatePushButton, ui->sensorAddPushButton, ui->sensorClearPushButton},
                      sensorMenu->actions());
    MultiStepCommand command(this);
    // Entries read before the link changed are not shown as the new device's.
    command.whenUnbound([this] { sensorTable.reset(); });
    on_sensorClearPushButton_clicked();

    command.pause(1000);
    sensorTable.readBlocks(
        command, 1000, [](int first, int last) { return tr("Entries %1-%2").arg(first + 1).arg(last + 1); },
        [this](int start, int count) { readRegisters(start, count, &MainWindow::sensorUpdateReadReady); });
    command.finish();

    sensorTable.showRead();

    if (sensorTable.allKnown()) {
        QMessageBox box;
        box.setIcon(QMessageBox::Information);
        box.setWindowIconText(QStringLiteral("Tip"));
        box.setText(QStringLiteral("Read sensor-Configuration done, thanks for patience"));
        box.setStandardButtons(QMessageBox::NoButton);
        QTimer::singleShot(Timing::scaled(3000), Qt::PreciseTimer, &box, &QMessageBox::accept);
        box.exec();
    } else {
        showError(QStringLiteral("Read sensor-Configuration failed, please reload."));
    }
}

void MainWindow::sensorUpdateReadReady()
{
    // Show what was decoded, also when the reply comes after Reload ended.
    if (handleBlockRead(sensorTable) == ReadOutcome::Shown)
        sensorConfigLoaded = true;
}

void MainWindow::on_sensorClearPushButton_clicked()
{
    sensorTable.clear();
}

void MainWindow::on_sensorCheckPushButton_clicked()
{
    if (!modbusDevice)
        return;

    ui->statusBar->clearMessage();
    if (!sensorConfigLoaded) {
        sensorTable.askToRead();
        return;
    }

    // The box reports what the reply brought, so it waits for the reply.
    BusyControls busy{ui->sensorCheckPushButton};
    MultiStepCommand command(this);
    // Values read before the link changed are not shown as the new device's.
    command.whenUnbound([this] {
        for (SensorRow &row : sensorRows)
            row.value.clear();
        sensorTable.refresh();
    });
    command.step(tr("Sensor values"), [&] {
        readRegisters(kValueRegister, kValueCount, &MainWindow::sensorCheckReadReady);
    });
    command.pause(100);
    if (command.finish())
        showBox(QStringLiteral("Read Value"), QStringLiteral("Read sensor-data done, thanks for patience."));
    else
        showError(QStringLiteral("Read sensor-data failed, please check again."));
}

void MainWindow::sensorCheckReadReady()
{
    // Missing values would show as 0.
    handleRead(sender(), kValueCount, [this](const QVector<quint16> &values) {
        for (int k = 0; k < kValueCount && k < sensorRows.size(); ++k)
            sensorRows[k].value = QString::number(values.at(k));
        // Values change no row's use: no row shows or hides.
        sensorTable.refresh();
    });
}

void MainWindow::sensMensu(const QPoint &pos)
{
    // The menu's command acts on the row under the cursor, as it is shown now.
    if (sensorTable.aimAt(pos))
        sensorMenu->popup(QCursor::pos());
}

void MainWindow::sensDelete()
{
    SensorRow shown;
    const int slot = sensorTable.takeTarget(&shown);
    if (slot < 0)
        return;
    qDebug() << slot;

    // Never clear an entry other than the one the operator saw, nor one
    // that was not read from this device.
    if (!sensorTable.mayChange(slot, shown, modbusDevice != nullptr))
        return;

    // Without a client only the list changes: the row stays shown.
    sensorTable.remove(slot, modbusDevice != nullptr);
    sensorRows[slot].deleted = 1;
    if (modbusDevice)
        writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, SensorCodec::entryAddress(slot),
                                  QVector<quint16>(SensorCodec::kEntryRegisters, 0)));
}

void MainWindow::sensEdit()
{
    // The row aimed at is used up, whatever follows.
    SensorRow shown;
    const int slot = sensorTable.takeTarget(&shown);
    if (!modbusDevice)
        return;

    // One edit at a time, and none while Reload waits: both turn the menu's
    // Edit off, and a double click must not get past that. An open dialog
    // comes forward.
    const QAction *editAction = sensorMenu->actions().value(0);
    if (sensorEditDialog->isVisible() || (editAction && !editAction->isEnabled())) {
        const bool otherEdit = sensorEditDialog->isVisible();
        reportFailure(SensorCodec::editBusyMessage(otherEdit), kErrorTimeout);
        if (otherEdit) {
            sensorEditDialog->raise();
            sensorEditDialog->activateWindow();
        }
        return;
    }

    if (slot < 0)
        return;
    qDebug() << slot;

    if (!sensorTable.mayChange(slot, shown, true))
        return;

    // Reload, Add, Clear and Delete would change the entry under the dialog.
    BusyControls busy({ui->sensorUpdatePushButton, ui->sensorAddPushButton, ui->sensorClearPushButton},
                      sensorMenu->actions());

    sensorEditDone = false;
    sensorEditDialog->row = slot;
    sensorEditDialog->fillFromSensorRow();
    sensorEditDialog->show();
    sensorEditDialog->setWindowTitle(QStringLiteral("Sensor Setting"));

    // The dialog sets the flag when it closes, whether its Edit button
    // stored the row or not; quitting ends the wait too.
    while (!sensorEditDone && !Timing::quitting())
        delay(500);
    sensorEditDone = false;
    if (Timing::quitting())
        return;

    SensorRow entry;
    if (sensorEditDialog->takeStoredEntry(&entry) != slot)
        return;
    writeSensorEntry(entry, slot);
    sensorTable.refresh();
}

void MainWindow::on_sensorTableView_doubleClicked(const QModelIndex &index)
{
    sensorTable.aim(index);
    sensEdit();
}
