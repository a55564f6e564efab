/*
 * connectByName finds senders by object name, so it runs only after setupUi has created the form's
 * widgets.
 */
#include "app/dialogs/logdialog.h"
#include "app/fit/connectbyname.h"
#include "ui_logdialog.h"

#include "app/fit/dialogfit.h"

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
    delete ui;
}
