// The Connect command: login, model-name detection and page gating, and
// the disconnect that undoes them.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/link/logindialog.h"
#include "app/registers/regcodec.h"
#include "app/registers/registers.h"
#include "app/registers/timing.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

const int kLoginPollMs = 1500;
const int kModelPollMs = 10;
// Longest the model-name wait lasts when no reply comes back at all; the
// client's own time-out and retries end a silent read well before this.
const int kModelWaitLimitMs = 10000;
const int kModelNameStart = 133;
const int kModelNameRegisters = 8;

QString familyOf(const QString &name)
{
    for (const char *code : {"KP310", "KP320", "KD", "KU"}) {
        if (name.contains(QLatin1String(code)))
            return QLatin1String(code);
    }
    return QString();
}

// Pages that a family's gating disables and that a disconnect enables again.
QList<int> gatedPages(const QString &family)
{
    if (family == QLatin1String("KP310"))
        return {MainWindow::kLoraWanPage, MainWindow::kIoPage, MainWindow::kRtuPage,
                MainWindow::kRuleChainPage, MainWindow::kChainMonitorPage, MainWindow::kEventLogPage};
    if (family == QLatin1String("KP320"))
        return {MainWindow::kLoraWanPage, MainWindow::kIoPage, MainWindow::kRtuPage};
    if (family == QLatin1String("KD"))
        return {MainWindow::kLoraWanPage, MainWindow::kRtuPage, MainWindow::kRuleChainPage,
                MainWindow::kChainMonitorPage, MainWindow::kEventLogPage};
    if (family == QLatin1String("KU"))
        return {MainWindow::kGroupNetPage, MainWindow::kLoraPage, MainWindow::kRuleChainPage,
                MainWindow::kChainMonitorPage, MainWindow::kEventLogPage};
    return {};
}

// The RTU page stays disabled once a family has disabled it.
QList<int> restoredPages(const QString &family)
{
    if (family == QLatin1String("KP310"))
        return {MainWindow::kLoraWanPage, MainWindow::kIoPage, MainWindow::kRuleChainPage,
                MainWindow::kChainMonitorPage, MainWindow::kEventLogPage};
    if (family == QLatin1String("KP320"))
        return {MainWindow::kLoraWanPage, MainWindow::kIoPage};
    if (family == QLatin1String("KD"))
        return {MainWindow::kLoraWanPage, MainWindow::kRuleChainPage, MainWindow::kChainMonitorPage,
                MainWindow::kEventLogPage};
    if (family == QLatin1String("KU"))
        return {MainWindow::kGroupNetPage, MainWindow::kLoraPage, MainWindow::kIoPage,
                MainWindow::kRuleChainPage, MainWindow::kChainMonitorPage, MainWindow::kEventLogPage};
    return {};
}

void addItems(QComboBox *box, const QStringList &items)
{
    for (const QString &item : items)
        box->addItem(item);
}

} // namespace

// Widest values of the fields filled here. The model name as the device gives it, or the failed
// read's text.
void MainWindow::declareConnectionBarWidths()
{
    FieldWidths::declare(ui->portEdit_3, FieldWidths::deviceText(kModelNameRegisters * 2));
    FieldWidths::declare(ui->portEdit_3, QStringLiteral("Unknown Device"));
}

void MainWindow::on_connectButton_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    if (linkUp()) {
        modelNameReply = nullptr;
        // The link does not close by itself here: this branch resets once,
        // below.
        disconnecting = true;
        modbusDevice->disconnectDevice();
        disconnecting = false;
        ui->actionConnect->setEnabled(true);
        ui->actionDisconnect->setEnabled(false);
        resetConnectionState();
        return;
    }

    connectPressed();
}

void MainWindow::connectPressed()
{
    // A Connect under way takes the press first, also while a side channel
    // holds the port: its dialog is what the operator asked for.
    if (connectRunning) {
        pressWhileConnectRuns();
        return;
    }

    // The event-log download or an M-Bus command holds the port and gives
    // it back to the link when it ends: a login now cannot reach the device,
    // and the link would come back without one.
    if (portLent()) {
        reportFailure(portLentText(), kErrorTimeout);
        return;
    }

    runConnect();
    startKeptPress();
}

void MainWindow::pressWhileConnectRuns()
{
    // Its login dialog is up: bring it forward instead of a second login.
    if (activeLogin && activeLogin->isVisible()) {
        activeLogin->raise();
        activeLogin->activateWindow();
        return;
    }
    // The command only winds down: this press gets a login of its own once
    // that command has ended.
    connectAgain = true;
}

void MainWindow::startKeptPress()
{
    // From the event loop, once this command is gone, and as a press of its
    // own: one kept while it runs is kept again, a loan refuses it. The
    // operator pressed Connect: a link that is up by then is not closed. A
    // quit drops it.
    if (std::exchange(connectAgain, false) && !Timing::quitting())
        QTimer::singleShot(0, this, &MainWindow::connectPressed);
}

void MainWindow::runConnect()
{
    // No login of an earlier link stays. One that drops is forgotten as it
    // drops, or at the end of the Connect it dropped in; but that Connect
    // keeps it when the link has opened again without a login by then, and
    // a press it kept (connectAgain) starts here next.
    forgetLostDevice();

    connectRunning = true;
    // Done with as this command returns (logindialog::dismiss).
    struct Dismiss
    {
        void operator()(logindialog *d) const { d->dismiss(); }
    };
    std::unique_ptr<logindialog, Dismiss> dialog(new logindialog(this));
    activeLogin = dialog.get();
    dialog->show();
    loginAborted = false;

    for (;;) {
        if (loggedIn)
            break;
        // The dialog closed without a login (Quit, Escape, its close
        // button: it closed its own link as it closed), or with one that a
        // Disconnect undid before this wait saw it, or the application
        // quits.
        if (dialog->isHidden() || Timing::quitting()) {
            activeLogin = nullptr;
            dialog.reset();
            connectRunning = false;
            return;
        }
        delay(kLoginPollMs);
    }
    activeLogin = nullptr;

    // The menu entries follow the link, which may have gone down already.
    const bool notClosed = linkUp(LinkUp::NotClosed);
    ui->actionConnect->setEnabled(!notClosed);
    ui->actionDisconnect->setEnabled(notClosed);

    readModelName();
    fillChannelCombos();
    // A disconnect inside the wait has already undone the connection.
    if (linkServes(modelNameSession))
        configurePagesForModel();

    connectRunning = false;
    // The link dropped during the command.
    if (!linkUp(LinkUp::NotClosed))
        forgetLostDevice();
}

// The status bar is left as the Connect command cleared it.
void MainWindow::readModelName()
{
    modelNameSession = session.current();
    modelNameReply = startRead(kModelNameStart, kModelNameRegisters, StatusClear::Keep);
    if (modelNameReply)
        connectReply(modelNameReply, this, &MainWindow::modelNameReadReady);
}

void MainWindow::modelNameReadReady()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    if (!reply)
        return;
    // A reply whose wait was given up, or that a disconnect overtook.
    if (reply != modelNameReply) {
        reply->deleteLater();
        return;
    }
    modelNameReply = nullptr;

    if (reply->error() == QModbusDevice::NoError) {
        const QModbusDataUnit unit = reply->result();
        ui->portEdit_3->setText(registersToRawText(unit.values(), int(unit.valueCount())));
        modelKnown = true;
        ui->statusBar->showMessage(tr("OK!"));
    } else if (reply->error() == QModbusDevice::ProtocolError) {
        reportFailure(readErrorText(reply), kErrorTimeout);
    } else {
        reportFailure(tr("Unknown Device: Please input the correct type of IOT Devices."));
        ui->portEdit_3->setText("Unknown Device");
    }
    reply->deleteLater();
}

void MainWindow::fillChannelCombos()
{
    // Until the name is in, the read has ended without one (an exception
    // reply, a request that could not be sent), the session has ended, the
    // limit has passed, or the application quits. A login of another unit
    // taken meanwhile (Login pressed again) begins that unit's session: its
    // name is the one to read and show.
    QElapsedTimer waited;
    waited.start();
    const int limit = Timing::scaled(kModelWaitLimitMs);
    for (;;) {
        do {
            delay(kModelPollMs);
        } while (ui->portEdit_3->text().isEmpty() && modelNameReply && waited.elapsed() < limit
                 && session.isCurrent(modelNameSession));
        const bool laterLogin = !session.isCurrent(modelNameSession) && session.hasLogin()
                                && linkUp() && !Timing::quitting();
        if (!laterLogin || !ui->portEdit_3->text().isEmpty())
            break;
        readModelName();
        waited.restart();
    }

    if (modelNameReply) {
        // No answer within the limit: give up on it as on a time-out.
        modelNameReply = nullptr;
        if (ui->portEdit_3->text().isEmpty() && loggedIn) {
            reportFailure(tr("Unknown Device: Please input the correct type of IOT Devices."));
            ui->portEdit_3->setText("Unknown Device");
        }
    }

    // Disconnected during the wait: the lists stay as the disconnect left them.
    if (!linkServes(modelNameSession))
        return;

    QComboBox *const lists[] = {ui->currentInputComboBox, ui->currentOutputComboBox,
                                ui->voltageInputComboBox, ui->voltageOutputcomboBox,
                                ui->PWMInputComboBox,     ui->PWMOutputComboBox,
                                ui->thermocoupleComboBox};
    for (QComboBox *box : lists)
        box->clear();

    const QString name = ui->portEdit_3->text();
    if (name.contains(QLatin1String("KD455"))) {
        addItems(ui->currentInputComboBox, {"1", "3"});
        addItems(ui->currentOutputComboBox, {"4"});
        addItems(ui->voltageInputComboBox, {"0", "2"});
        addItems(ui->voltageOutputcomboBox, {"5"});
        addItems(ui->PWMOutputComboBox, {"6", "7"});
    } else if (name.contains(QLatin1String("KU"))) {
        addItems(ui->currentInputComboBox, {"1", "3"});
        addItems(ui->voltageInputComboBox, {"0", "2"});
    }
}

void MainWindow::configurePagesForModel()
{
    const QString name = ui->portEdit_3->text();
    const QString family = familyOf(name);

    for (int page : gatedPages(family))
        ui->tabWidget->setTabEnabled(page, false);
    if (family == QLatin1String("KP310") || family == QLatin1String("KP320")) {
        ui->netSIDRead->setEnabled(false);
        ui->netSIDWrite->setEnabled(false);
    } else if (family == QLatin1String("KD")) {
        ui->netSIDRead->setEnabled(true);
        ui->netSIDWrite->setEnabled(true);
    } else if (family == QLatin1String("KU")) {
        ui->label_8->hide();
        ui->portEdit_2->hide();
        ui->label_71->hide();
    }

    if (name.contains(QLatin1String("400"))) {
        loraBand = 0;
        addItems(ui->FrequencyComboBox, {"433", "470", "490"});
    } else if (name.contains(QLatin1String("TH"))) {
        loraBand = 2;
        addItems(ui->FrequencyComboBox, {"920", "925"});
    } else if (name.contains(QLatin1String("900"))) {
        loraBand = 1;
        addItems(ui->FrequencyComboBox, {"868", "915"});
    } else {
        // A model without a band code: the band of the device before it says
        // nothing about this one.
        loraBand = kNoLoraBand;
    }

    ui->tabWidget->setStyleSheet(MainWindow::kDisabledTabRule);
    repaint();
}

void MainWindow::resetConnectionState()
{
    ui->label_8->show();
    ui->portEdit_2->show();
    ui->label_71->show();

    for (int page : restoredPages(familyOf(ui->portEdit_3->text())))
        ui->tabWidget->setTabEnabled(page, true);
    ui->tabWidget->setStyleSheet(MainWindow::kDisabledTabRule);
    ui->tabWidget_2->setStyleSheet(MainWindow::kDisabledTabRule);

    ui->portEdit_3->clear();
    repaint();

    // What was read in the session lapses with it.
    session.end();
    loggedIn = false;
    loginAborted = false;
    ui->FrequencyComboBox->clear();
}

void MainWindow::forgetLostDevice()
{
    // A Connect under way ends on its own steps and forgets afterwards (at
    // its end with the link down, or as a press it kept starts); a link lent
    // to a side channel comes back or is forgotten then (giveBackPort). A
    // model name is shown only after a login.
    if (disconnecting || session.waitsForLink() || connectRunning)
        return;
    if (loggedIn)
        resetConnectionState();
}

bool MainWindow::linkUp(LinkUp counted) const
{
    if (!modbusDevice)
        return false;
    const QModbusDevice::State state = modbusDevice->state();
    return counted == LinkUp::NotClosed ? state != QModbusDevice::UnconnectedState
                                        : state == QModbusDevice::ConnectedState;
}

bool MainWindow::linkServes(const SessionToken &login) const
{
    return loggedIn && session.isCurrent(login) && linkUp();
}
