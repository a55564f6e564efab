/*
 * Sets up a form-based dialog whose widgets must exist before the later constructor steps.
 */
#include "app/logdialog.h"
#include "app/connectbyname.h"
#include "ui_logdialog.h"

#include "app/dialogfit.h"

logdialog::logdialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::logdialog)
{
    ui->setupUi(this);
    connectByName(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    fitDialog(this);
}

logdialog::~logdialog()
{
    // Frees only the pointer holder; Qt deletes the widgets as the dialog's children.
    delete ui;
}
