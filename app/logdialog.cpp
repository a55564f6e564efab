#include "logdialog.h"
#include "ui_logdialog.h"

logdialog::logdialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::logdialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

logdialog::~logdialog()
{
    delete ui;
}
