// DLMS-Data page: the gateway's list of 20 OBIS codes (entries of 22
// registers from 7000), read in ten blocks of two entries.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/registers.h"
#include "pages/gateway/obiscodec.h"
#include "pages/gateway/obisedit.h"
#include "pages/gateway/obistablekind.h"
#include "pages/tables/entrytable.h"
#include "pages/tables/tablelook.h"

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>

namespace {

const char *const kCodeFormat =
    "Please enter the OBIS Code as six hexadecimal bytes, for example 01 00 01 08 00 FF.";

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareObisPageWidths()
{
    FieldWidths::declare(ui->obisCode, FieldWidths::hexBytes(6));
}

void MainWindow::setupObisTable()
{
    obisModel = new dlmsModel(this);

    QTableView *view = ui->obisView;
    EntryTable::setLook(view);
    view->setModel(obisModel);
    EntryTable::setColumnWidths(view, {20, 250, 300, 200, 120});
    obisMenu = EntryTable::editDeleteMenu(view, this, &MainWindow::modelEdit, &MainWindow::obis_del,
                                          &MainWindow::slotContextMent);

    obisRows = EntryTable::numberedRows(ObisCodec::kEntryCount, &ObisRow::id);
    obisTable.attach(obisModel, view, EntryTable::obisKind());
    view->setColumnHidden(0, true);
}

void MainWindow::slotContextMent(QPoint pos)
{
    // The menu's commands act on the row under the cursor, as it is shown now.
    if (obisTable.aimAt(pos))
        obisMenu->popup(QCursor::pos());
}

void MainWindow::writeObisEntry(int row, const QVector<quint16> &values, const QString &code,
                                bool clearReading)
{
    if (!modbusDevice || row < 0 || row >= ObisCodec::kEntryCount || row >= obisRows.size())
        return;

    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, ObisCodec::entryAddress(row), values);
    const bool sent = writeUnit(unit, [this, row, code, clearReading](QModbusReply *reply) {
        obisTable.setPending(row, false);
        if (reply->error() == QModbusDevice::NoError && code.isEmpty()) {
            obisTable.remove(row); // a delete
        } else if (reply->error() == QModbusDevice::NoError) {
            ObisRow entry = obisRows.at(row);
            entry.code = code;
            if (clearReading) {
                entry.value.clear();
                entry.timeText.clear();
                entry.status.clear();
            }
            obisTable.put(row, entry);
        }
        showWriteReply(reply);
    });
    // The row waits for its answer: another Add must not take it meanwhile.
    if (sent)
        obisTable.setPending(row, true);
}

void MainWindow::on_obisAdd_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    QVector<quint16> registers;
    QString code;
    if (!ObisCodec::parseCode(ui->obisCode->text(), &registers, &code)) {
        showError(QString::fromLatin1(kCodeFormat));
        return;
    }

    // An entry is only known to be free once the whole list was read;
    // otherwise the write could replace a code the gateway holds.
    if (!obisTable.allKnown()) {
        obisTable.askToRead();
        return;
    }

    const int row = obisTable.firstFree();
    if (row < 0) {
        showError(QStringLiteral("The OBIS list is full (20 codes), please delete a code first."));
        return;
    }

    writeObisEntry(row, registers, code, false);
}

void MainWindow::modelEdit()
{
    // Edit and Delete overwrite the entry: it has to be the one this device
    // holds, as shown.
    ObisRow shown;
    const int entry = obisTable.takeTarget(&shown);
    if (!modbusDevice || entry < 0 || !obisTable.mayChange(entry, shown, true))
        return;

    obisEditDialog->openFor(entry, shown.code);
}

void MainWindow::obis_del()
{
    ObisRow shown;
    const int entry = obisTable.takeTarget(&shown);
    if (!modbusDevice || entry < 0 || !obisTable.mayChange(entry, shown, true))
        return;

    ui->statusBar->clearMessage();
    writeObisEntry(entry, QVector<quint16>(ObisCodec::kCodeRegisters, 0), QString(), true);
}

void MainWindow::on_obisReload_clicked()
{
    if (!modbusDevice)
        return;

    // Add, Edit and Delete write the entries that Reload reads.
    BusyControls busy({ui->obisReload, ui->obisAdd}, obisMenu->actions());
    MultiStepCommand command(this);
    // Entries read before the link changed are not shown as the new device's.
    command.whenUnbound([this] { obisTable.reset(); });
    obisTable.forgetRead();
    obisTable.readBlocks(
        command, 1000,
        [](int first, int last) { return tr("OBIS entries %1 and %2").arg(first).arg(last); },
        [this](int start, int count) { readRegisters(start, count, &MainWindow::obisUpdatReadReady); });
    command.finish();
    obisTable.showRead();
}

void MainWindow::obisUpdatReadReady()
{
    handleBlockRead(obisTable);
}
