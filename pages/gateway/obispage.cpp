// DLMS-Data page: the gateway's list of 20 OBIS codes (entries of 22
// registers from 7000), read in ten blocks of two entries.

#include "mainwindow.h"
#include "fieldwidths.h"
#include "ui_mainwindow.h"

#include "../entrytable.h"
#include "busycontrols.h"
#include "multistep.h"
#include "obiscodec.h"
#include "obisedit.h"
#include "registers.h"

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

const int kBlockEntries = 2;
const int kBlockRegisters = ObisCodec::kEntryRegisters * kBlockEntries;
const int kBlockCount = ObisCodec::kEntryCount / kBlockEntries;

const char *const kCodeFormat =
    "Please enter the OBIS Code as six hexadecimal bytes, for example 01 00 01 08 00 FF.";

void freeObis(ObisRow *row)
{
    row->code.clear();
    row->value.clear();
    row->timeText.clear();
    row->status.clear();
}

EntryTable::Kind<ObisRow> obisKind()
{
    EntryTable::Kind<ObisRow> kind;
    kind.layout = {ObisCodec::kFirstRegister, ObisCodec::kEntryRegisters, kBlockEntries, kBlockCount};
    kind.indexColumn = 0;
    kind.text = &ObisRow::code;
    kind.decode = ObisCodec::decodeEntry;
    kind.empty = freeObis;
    kind.same = [](const ObisRow &a, const ObisRow &b) { return a.code == b.code; };
    kind.changedMessage = QStringLiteral("The OBIS entry has changed, please check it and try again.");
    kind.readFirstMessage = QStringLiteral("Please reload the OBIS list first.");
    return kind;
}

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
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->setFrameShape(QFrame::Box);
    view->setModel(obisModel);
    const int widths[] = {20, 250, 300, 200, 120};
    for (int column = 0; column < 5; ++column)
        view->setColumnWidth(column, widths[column]);
    view->setContextMenuPolicy(Qt::CustomContextMenu);

    obisMenu = new QMenu(view);
    QAction *edit = obisMenu->addAction(tr("Edit"));
    QAction *remove = obisMenu->addAction(tr("Delete"));
    connect(edit, &QAction::triggered, this, &MainWindow::modelEdit);
    connect(remove, &QAction::triggered, this, &MainWindow::obis_del);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::slotContextMent);

    for (int i = 0; i < ObisCodec::kEntryCount; ++i) {
        ObisRow row;
        row.id = i;
        obisRows.append(row);
    }
    obisTable.attach(obisModel, view, obisKind());
    obisModel->setList(obisRows);
    obisTable.fitRows();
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
        obisRowsBusy &= ~(1 << row);
        if (reply->error() == QModbusDevice::NoError) {
            ObisRow &entry = obisRows[row];
            entry.code = code;
            if (clearReading || code.isEmpty()) {
                entry.value.clear();
                entry.timeText.clear();
                entry.status.clear();
            }
            obisModel->setList(obisRows);
            obisTable.fitRows();
        }
        showWriteReply(reply);
    });
    // The row waits for its answer: another Add must not take it meanwhile.
    if (sent)
        obisRowsBusy |= 1 << row;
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

    int row = -1;
    for (int i = 0; i < ObisCodec::kEntryCount && i < obisRows.size(); ++i) {
        if (obisRows.at(i).code.isEmpty() && !(obisRowsBusy & (1 << i))) {
            row = i;
            break;
        }
    }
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

    obisEditDialog->row = entry;
    obisEditDialog->shownCode = shown.code;
    obisEditDialog->show();
    obisEditDialog->raise();
    obisEditDialog->activateWindow();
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
    command.whenUnbound([this] {
        obisTable.clear();
        obisModel->setList(obisRows);
        obisTable.fitRows();
    });
    obisTable.forgetRead();
    for (int k = 0; k < kBlockCount; ++k) {
        command.step(tr("OBIS entries %1 and %2").arg(2 * k).arg(2 * k + 1), [&] {
            readRegisters(ObisCodec::kFirstRegister + kBlockRegisters * k, kBlockRegisters,
                          &MainWindow::obisUpdatReadReady);
        });
        command.pause(1000);
    }
    command.finish();
    obisTable.fitRows();
}

void MainWindow::obisUpdatReadReady()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    if (!reply)
        return;

    int block = -1;
    if (obisTable.applyReply(this, reply, &block)) {
        if (block >= 0)
            obisTable.fitRows();
        ui->statusBar->showMessage(tr("OK!"));
    }
    reply->deleteLater();
}
