// The Group Net table's "Settings" entry: the auto-scan map dialog.
#include "mainwindow.h"

#include "asdialog.h"

// A new dialog every time; earlier ones stay (hidden once closed).
void MainWindow::asSettingAction()
{
    autoScanDialog = new asDialog(this);
    autoScanDialog->setWindowTitle(QStringLiteral("ID-FunctionCode-Reg Settings"));
    autoScanDialog->show();
}
