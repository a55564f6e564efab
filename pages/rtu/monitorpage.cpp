// Chain monitor page: what the device reports for its 40 rules (2000 + 9k).

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/timing.h"
#include "pages/rtu/rulecodec.h"
#include "pages/tables/entrytable.h"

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
    MultiStepCommand command(this, OnSuccess::ShowNothing);
    // Rows read before the link changed are not shown as the new device's.
    command.whenUnbound([this] { monitorTable.reset(); });

    monitorTable.readBlocks(
        command, 1000, [](int first, int last) { return tr("Monitor %1-%2").arg(first).arg(last); },
        [this](int start, int count) { readRegisters(start, count, &MainWindow::ruleMonitorTableReadReady); });
    command.pause(6000);
    command.finish();

    monitorTable.showRead();
    monitorCheckRunning = false;
}

void MainWindow::ruleMonitorTableReadReady()
{
    // Rows are placed by the block the reply answers, so a lost reply
    // leaves the other rows where they belong; an error or a short reply
    // changes no row.
    handleBlockRead(monitorTable, OnSuccess::ShowNothing);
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
// While a session's model is not known (a link opened without a login, a
// failed model read) the pages gate nothing, and while a Connect runs they
// are as the Disconnect left them (all enabled): the tick is skipped, which
// also keeps the login's model read from waiting behind a Check's pauses.
// While a side channel holds the port there is no link to ask, and the
// Check's pauses would hold up the side channel's own waits. With the link
// down the Check runs and reports its reads.
void MainWindow::monitorAutoTick()
{
    if (connectRunning || portLent() || (session.active() && !modelKnown)
        || !ui->tabWidget->isTabEnabled(kChainMonitorPage))
        return;
    on_monitorCheckpushButton_clicked();
}

void MainWindow::on_monitorClearPushButton_clicked()
{
    monitorTable.clear();
}
