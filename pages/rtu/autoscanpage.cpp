// The Group Net table's "Settings" entry: the auto-scan map dialog.
#include "app/window/mainwindow.h"

#include "pages/rtu/asdialog.h"

// A new dialog every time; earlier ones stay (hidden once closed).
void MainWindow::asSettingAction()
{
    autoScanDialog = new asDialog(this);
    autoScanDialog->setWindowTitle(QStringLiteral("ID-FunctionCode-Reg Settings"));
    autoScanDialog->show();
}
