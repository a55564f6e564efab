// Rule chain page: the loop time (2400) and the table of 40 rules at 2402 + 9k.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/registers.h"
#include "pages/rtu/rulechainedit.h"
#include "pages/rtu/rulecodec.h"
#include "pages/tables/entrytable.h"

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
    MultiStepCommand command(this, OnSuccess::ShowNothing);
    // Rules read before the link changed are not shown as the new device's.
    command.whenUnbound([this] { ruleChainTable.reset(); });
    // Each block counts as read again only once its reply is in; a block
    // whose read fails stays unknown.
    ruleChainTable.forgetRead();

    ruleChainTable.readBlocks(
        command, 1000, [](int first, int last) { return tr("Rules %1-%2").arg(first).arg(last); },
        [this](int start, int count) { readRegisters(start, count, &MainWindow::ruleChainTableReadReady); });
    command.pause(6000);

    // The done box only when every block came back; otherwise the first
    // failure stays in the status bar.
    const bool succeeded = command.finish();
    if (succeeded && ruleChainTable.allKnown())
        showBox(QStringLiteral("Read Value"),
                QStringLiteral("Read rule chain table configuration done, thanks for patience."));
    else
        showError(QStringLiteral("Read rule chain table configuration failed, please check again."));

    ruleChainTable.showRead();
}

void MainWindow::ruleChainTableReadReady()
{
    // An error or a short reply changes no row: missing registers would
    // read as free entries that Add could then overwrite.
    // Show what was decoded, also when the reply comes after Check ended.
    handleBlockRead(ruleChainTable, OnSuccess::ShowNothing);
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

    const int entry = ruleChainTable.firstFree();
    if (entry < 0) {
        showError(QStringLiteral("The rule chain table is full, please delete a rule first."));
        return;
    }

    // An entry is only known to be free once its block was read from the
    // device; otherwise the write could overwrite a rule it holds.
    if (modbusDevice && !ruleChainTable.checkRead(entry))
        return;

    writeRuleChainEntry(rule, entry);
    rule.index = ruleChainRows.at(entry).index;
    ruleChainTable.put(entry, rule);
}

void MainWindow::ruleChainMenuPaint(const QPoint &pos)
{
    // The menu's command acts on the row under the cursor, as it is shown now.
    if (ruleChainTable.aimAt(pos))
        ruleChainMenu->popup(QCursor::pos());
}

void MainWindow::ruleChainEditAction()
{
    // Edit also opens on a row shown without a tag, as long as it is unchanged.
    RuleChainRow shown;
    const int entry = ruleChainTable.takeTarget(&shown);
    if (entry < 0 || !ruleChainTable.mayChange(entry, shown, modbusDevice != nullptr, true))
        return;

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
    ruleChainTable.refresh();
}

void MainWindow::ruleChainDelete()
{
    // Never empty an entry other than the one the operator saw, nor one
    // that was not read from this device.
    RuleChainRow shown;
    const int entry = ruleChainTable.takeTarget(&shown);
    if (!modbusDevice || entry < 0 || !ruleChainTable.mayChange(entry, shown, true))
        return;

    ruleChainTable.remove(entry);
    sendWriteUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, RuleCodec::ruleAddress(entry),
                                  QVector<quint16>(RuleCodec::kEntryRegisters, 0)));
}

void MainWindow::on_ruleClrPushButton_clicked()
{
    ruleChainTable.clear();
}
