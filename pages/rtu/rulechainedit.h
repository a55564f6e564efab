#pragma once

#include <QDialog>

#include "app/registers/session.h"
#include "pages/rtu/rulechainmodel.h"

namespace Ui {
class ruleChainEdit;
}

class MainWindow;

// Edits one row of the main window's ruleChainRows; the window writes it
// when ruleChainSignal arrives, only in the session the dialog was opened in.
class ruleChainEdit : public QDialog
{
    Q_OBJECT

public:
    // parent is the main window; row is the entry edited.
    ruleChainEdit(QWidget *parent, int row);
    ~ruleChainEdit() override;

    int row = 0;
    Ui::ruleChainEdit *ui = nullptr;

signals:
    void ruleChainSignal(int row);

private slots:
    void on_ruleChainEditPushButton_clicked();

private:
    MainWindow *mainWindow() const;

    RuleChainRow opened;          // the row as it stood when the dialog opened
    SessionToken openedSession;   // the window's session then
};
