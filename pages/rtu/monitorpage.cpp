// Chain monitor page: what the device reports for its 40 rules (2000 + 9k).

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "busycontrols.h"
#include "../entrytable.h"
#include "multistep.h"
#include "rulecodec.h"
#include "timing.h"

#include <QModbusReply>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

void MainWindow::on_monitorCheckpushButton_clicked()
{
    if (!modbusDevice)
        return;
    // A timer tick during a running Check would interleave a second one.
    if (monitorCheckRunning)
        return;
    monitorCheckRunning = true;

    // Shows nothing on success; a failure stays as the outcome.
    ui->statusBar->clearMessage();
    BusyControls busy{ui->monitorCheckpushButton};
    MultiStepCommand command(this, MultiStepCommand::Success::ShowNothing);
    // Rows read before the link changed are not shown as the new device's.
    command.whenUnbound([this] {
        on_monitorClearPushButton_clicked();
        monitorModel->setList(monitorRows);
    });

    for (int p = 0; p < RuleCodec::kBlockCount; ++p) {
        const int first = p * RuleCodec::kBlockEntries;
        command.step(tr("Monitor %1-%2").arg(first).arg(first + RuleCodec::kBlockEntries - 1), [&] {
            readRegisters(RuleCodec::kMonitorFirstRegister + p * RuleCodec::kBlockRegisters,
                          RuleCodec::kBlockRegisters, &MainWindow::ruleMonitorTableReadReady);
        });
        command.pause(1000);
    }
    command.pause(6000);
    command.finish();

    monitorModel->setList(monitorRows);
    EntryTable::showFilledRows(ui->MonitorView, monitorRows, 0, monitorRows.size(), &MonitorRow::tag);
    monitorCheckRunning = false;
}

void MainWindow::ruleMonitorTableReadReady()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    if (!reply)
        return;

    // Rows are placed by the block the reply answers, so a lost reply
    // leaves the other rows where they belong; an error or a short reply
    // changes no row.
    int block = -1;
    if (monitorTable.applyReply(this, reply, &block) && block >= 0)
        monitorTable.showUsedBlock(block);
    reply->deleteLater();
}

void MainWindow::on_monitorRadioButton_clicked()
{
    if (!monitorTimer) {
        monitorTimer = new QTimer(this);
        monitorTimer->setTimerType(Qt::PreciseTimer);
        monitorTimer->setInterval(Timing::scaled(60000));
        connect(monitorTimer, &QTimer::timeout, this, &MainWindow::monitorAutoTick);
    }
    if (ui->monitorRadioButton->isChecked())
        monitorTimer->start();
    else
        monitorTimer->stop();
}

// The Auto choice outlives a change of device; a device whose model has no
// Chain Monitor page is not asked, and the next tick on one that has it is.
// While a Connect runs, the model is not known yet and the pages are as the
// Disconnect left them (all enabled): the tick is skipped, which also keeps
// the login's model read from waiting behind a Check's pauses.
void MainWindow::monitorAutoTick()
{
    if (connectRunning || !ui->tabWidget->isTabEnabled(kChainMonitorPage))
        return;
    on_monitorCheckpushButton_clicked();
}

void MainWindow::on_monitorClearPushButton_clicked()
{
    monitorTable.clear();
}
