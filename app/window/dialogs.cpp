// The dialogs and the register table model that the main window keeps for
// its whole life, and the Tools menu entries that show the dialogs.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs/logdialog.h"
#include "app/dialogs/settingsdialog.h"
#include "app/dialogs/systemdialog.h"
#include "app/dialogs/writeregistermodel.h"

#include <QAction>

// Called after the form is built: the window's connection by name must not
// reach the dialogs' buttons.
void MainWindow::createDialogs()
{
    settingsDialog = new SettingsDialog(this);
    logDialog = new logdialog(this);
    systemSettingsDialog = new systemDialog(this);
}

void MainWindow::createWriteModel()
{
    writeModel = new WriteRegisterModel(this);
}

void MainWindow::connectOptionsAction()
{
    connect(ui->actionOptions, &QAction::triggered, settingsDialog, &QWidget::show);
}

void MainWindow::connectSettingsAction()
{
    connect(ui->action_Settings, &QAction::triggered, systemSettingsDialog, &QWidget::show);
}
