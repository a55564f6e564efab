// Rule chain page: the loop time (2400) and the table of 40 rules at 2402 + 9k.

#include "mainwindow.h"
#include "fieldwidths.h"
#include "ui_mainwindow.h"

#include "entrytable.h"
#include "busycontrols.h"
#include "multistep.h"
#include "registers.h"
#include "rulechainedit.h"
#include "rulecodec.h"

#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace {

using EntryTable::showBox;
using EntryTable::showError;

// Delete needs a row shown in use; Edit also opens on a row shown without
// a tag, as long as it is unchanged.
bool stillAsShown(const RuleChainRow &shown, const RuleChainRow &current, bool needsTag = true)
{
    return EntryTable::stillAsShown(
        !needsTag || !shown.tag.isEmpty(), RuleCodec::sameRule(shown, current),
        QStringLiteral("The rule entry has changed, please check it and try again."));
}

void emptyRule(RuleChainRow *row)
{
    row->tag.clear();
    row->inDevId = 0;
    row->inChannel = 0;
    row->type = 0;
    row->outDevId = 0;
    row->outChannel = 0;
}

void showCheckFirst()
{
    showBox(QStringLiteral("Information"), QStringLiteral("Please check the rule chain table first."));
}

quint16 comboNumber(const QComboBox *box)
{
    return quint16(box->currentText().toUInt());
}

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareRuleChainPageWidths()
{
    FieldWidths::declare(ui->ruleNameLineEdit, FieldWidths::nameText(8));
    FieldWidths::declare(ui->ruleIntervalLineEdit, "-#####");
}

void MainWindow::on_ruleIntervalChkPushButton_clicked()
{
    readRegister(RuleCodec::kLoopTimeRegister, &MainWindow::chainRuleTableReadReady);
}

void MainWindow::chainRuleTableReadReady()
{
    numberReadReady(ui->ruleIntervalLineEdit);
}

void MainWindow::on_ruleIntervalSetPushButton_clicked()
{
    writeNumber(ui->ruleIntervalLineEdit, RuleCodec::kLoopTimeRegister);
}

// An entry is only known once its block was read from this device; until
// then a write there could overwrite a rule the table does not show.
bool MainWindow::ruleChainEntryKnown(int entry) const
{
    return entry >= 0 && entry < RuleCodec::kEntryCount
           && EntryTable::blockLoaded(ruleChainBlocksLoaded, entry, RuleCodec::kBlockEntries);
}

void MainWindow::writeRuleChainEntry(const RuleChainRow &row, int entry)
{
    if (!modbusDevice || entry < 0 || entry >= RuleCodec::kEntryCount)
        return;
    sendWriteUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, RuleCodec::ruleAddress(entry),
                                  RuleCodec::encodeRule(row)));
}

void MainWindow::on_ruleChkPushButton_clicked()
{
    if (!modbusDevice)
        return;

    // Add, Clear, Edit and Delete change the table that Check fills.
    ui->statusBar->clearMessage();
    BusyControls busy({ui->ruleChkPushButton, ui->ruleChainAddPushButton, ui->ruleClrPushButton},
                      ruleChainMenu->actions());
    // Its box tells the outcome; the status bar only a failure.
    MultiStepCommand command(this, MultiStepCommand::Success::ShowNothing);
    // Rules read before the link changed are not shown as the new device's.
    command.whenUnbound([this] {
        on_ruleClrPushButton_clicked();
        ruleChainModel->setList(ruleChainRows);
    });
    ruleChainCheckBlocks = 0;
    // Each block counts as read again only once its reply is in; a block
    // whose read fails stays unknown.
    ruleChainBlocksLoaded = 0;

    for (int p = 0; p < RuleCodec::kBlockCount; ++p) {
        const int first = p * RuleCodec::kBlockEntries;
        command.step(tr("Rules %1-%2").arg(first).arg(first + RuleCodec::kBlockEntries - 1), [&] {
            readRegisters(RuleCodec::kRuleFirstRegister + p * RuleCodec::kBlockRegisters,
                          RuleCodec::kBlockRegisters, &MainWindow::ruleChainTableReadReady);
        });
        command.pause(1000);
    }
    command.pause(6000);

    // The done box only when every block came back; otherwise the first
    // failure stays in the status bar.
    const bool succeeded = command.finish();
    if (succeeded && ruleChainCheckBlocks == RuleCodec::kAllBlocks)
        showBox(QStringLiteral("Read Value"),
                QStringLiteral("Read rule chain table configuration done, thanks for patience."));
    else
        showError(QStringLiteral("Read rule chain table configuration failed, please check again."));

    EntryTable::showFilledRows(ui->RuleVIew, ruleChainRows, 0, ruleChainRows.size(),
                               &RuleChainRow::tag);
    ruleChainModel->setList(ruleChainRows);
}

void MainWindow::ruleChainTableReadReady()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    if (!reply)
        return;

    // An error or a short reply changes no row: missing registers would
    // read as free entries that Add could then overwrite.
    QVector<quint16> values;
    if (takeReadValues(reply, RuleCodec::kBlockRegisters, &values)) {
        const int block = EntryTable::blockOfStart(reply->result().startAddress(),
                                                   RuleCodec::kRuleFirstRegister,
                                                   RuleCodec::kBlockRegisters, RuleCodec::kBlockCount);
        if (block >= 0) {
            const int first = block * RuleCodec::kBlockEntries;
            for (int i = 0; i < RuleCodec::kBlockEntries; ++i)
                RuleCodec::decodeRule(values, i * RuleCodec::kEntryRegisters, &ruleChainRows[first + i]);
            const int bit = EntryTable::blockBit(first, RuleCodec::kBlockEntries);
            ruleChainBlocksLoaded |= bit;
            ruleChainCheckBlocks |= bit;

            // Show what was decoded, also when the reply comes after Check ended.
            ruleChainModel->updateList(ruleChainRows);
            EntryTable::showFilledRows(ui->RuleVIew, ruleChainRows, first, RuleCodec::kBlockEntries,
                                       &RuleChainRow::tag);
        }
    }
    reply->deleteLater();
}

void MainWindow::on_ruleChainAddPushButton_clicked()
{
    ui->statusBar->clearMessage();

    const QString tag = ui->ruleNameLineEdit->text();
    const QString problem = RuleCodec::tagProblem(tag, QStringLiteral("Please set Rule Name."));
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    // A box without a current item has no value to write.
    for (const QComboBox *box : {ui->ruleInDeviceIDComboBox, ui->ruleInChComboBox,
                                 ui->ruleTypeComboBox, ui->ruleOutIDComboBox, ui->ruleOutChnComboBox}) {
        if (box->currentIndex() < 0) {
            showError(QStringLiteral("Please choose every rule parameter."));
            return;
        }
    }

    RuleChainRow rule;
    rule.tag = tag;
    rule.inDevId = comboNumber(ui->ruleInDeviceIDComboBox);
    rule.inChannel = comboNumber(ui->ruleInChComboBox);
    rule.outDevId = comboNumber(ui->ruleOutIDComboBox);
    rule.outChannel = comboNumber(ui->ruleOutChnComboBox);
    rule.type = qint16(ui->ruleTypeComboBox->currentIndex());

    int entry = -1;
    for (int r = 0; r < RuleCodec::kEntryCount && r < ruleChainRows.size(); ++r) {
        if (ruleChainRows.at(r).tag.isEmpty()) {
            entry = r;
            break;
        }
    }
    if (entry < 0) {
        showError(QStringLiteral("The rule chain table is full, please delete a rule first."));
        return;
    }

    // An entry is only known to be free once its block was read from the
    // device; otherwise the write could overwrite a rule it holds.
    if (modbusDevice && !ruleChainEntryKnown(entry)) {
        showCheckFirst();
        return;
    }

    writeRuleChainEntry(rule, entry);
    rule.index = ruleChainRows.at(entry).index;
    ruleChainRows[entry] = rule;

    ruleChainModel->setList(ruleChainRows);
    ui->RuleVIew->setRowHidden(entry, false);
}

void MainWindow::ruleChainMenuPaint(const QPoint &pos)
{
    const QModelIndex index = ui->RuleVIew->indexAt(pos);
    if (!index.isValid())
        return;

    // Remember the row as it is shown now: the menu's command acts on it.
    ruleChainTargetRow = index.row();
    ruleChainTargetShown = ruleChainModel->rows.value(index.row());
    ruleChainMenu->popup(QCursor::pos());
}

int MainWindow::takeRuleChainTarget(RuleChainRow *shown)
{
    return EntryTable::takeTarget(&ruleChainTargetRow, ruleChainTargetShown, ui->RuleVIew,
                                  ruleChainModel, 6,
                                  qMin(RuleCodec::kEntryCount, ruleChainRows.size()), shown);
}

void MainWindow::ruleChainEditAction()
{
    RuleChainRow shown;
    const int entry = takeRuleChainTarget(&shown);
    if (entry < 0)
        return;
    if (!stillAsShown(shown, ruleChainRows.at(entry), false))
        return;
    if (modbusDevice && !ruleChainEntryKnown(entry)) {
        showCheckFirst();
        return;
    }

    // Every edit has its own dialog; the earlier ones stay, closed, as
    // children of the window.
    ruleChainEditDialog = new ruleChainEdit(this, entry);
    ruleChainEditDialog->setWindowTitle(QStringLiteral("Rule Chain Configuration"));
    connect(ruleChainEditDialog, &ruleChainEdit::ruleChainSignal, this, &MainWindow::ruleChainEditSlot);
    ruleChainEditDialog->show();
}

void MainWindow::ruleChainEditSlot(int row)
{
    if (row < 0 || row >= ruleChainRows.size())
        return;
    writeRuleChainEntry(ruleChainRows.at(row), row);
    ruleChainModel->setList(ruleChainRows);
}

void MainWindow::ruleChainDelete()
{
    if (!modbusDevice) {
        ruleChainTargetRow = -1;
        return;
    }

    RuleChainRow shown;
    const int entry = takeRuleChainTarget(&shown);
    if (entry < 0)
        return;
    // Never empty an entry other than the one the operator saw, nor one
    // that was not read from this device.
    if (!stillAsShown(shown, ruleChainRows.at(entry)))
        return;
    if (!ruleChainEntryKnown(entry)) {
        showCheckFirst();
        return;
    }

    emptyRule(&ruleChainRows[entry]);
    sendWriteUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, RuleCodec::ruleAddress(entry),
                                  QVector<quint16>(RuleCodec::kEntryRegisters, 0)));
    ui->RuleVIew->setRowHidden(entry, true);
}

void MainWindow::on_ruleClrPushButton_clicked()
{
    for (int r = 0; r < ruleChainRows.size(); ++r) {
        emptyRule(&ruleChainRows[r]);
        ui->RuleVIew->setRowHidden(r, true);
    }
    ruleChainBlocksLoaded = 0;
}
