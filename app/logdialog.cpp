#include "logdialog.h"
#include "ui_logdialog.h"
#include "connectbyname.h"

logdialog::logdialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::logdialog)
{
    ui->setupUi(this);
    connectByName(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

logdialog::~logdialog()
{
    delete ui;
}
