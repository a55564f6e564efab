#include "obisedit.h"
#include "dialogfit.h"
#include "fieldwidths.h"
#include "ui_obisedit.h"

#include "connectbyname.h"
#include "mainwindow.h"
#include "obiscodec.h"
#include "registers.h"
#include "ui_mainwindow.h"

#include <QStatusBar>

obis_edit::obis_edit(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::obis_edit)
{
    ui->setupUi(this);
    connectByName(this);
    // The widest values its fields show.
    FieldWidths::declare(ui->obisCode, FieldWidths::hexBytes(6));
    fitDialog(this);
}

obis_edit::~obis_edit()
{
    delete ui;
}

void obis_edit::on_obisAdd_clicked()
{
    auto *w = qobject_cast<MainWindow *>(parentWidget());
    if (!w || !w->modbusDevice)
        return;
    w->ui->statusBar->clearMessage();

    QVector<quint16> registers;
    QString code;
    if (!ObisCodec::parseCode(ui->obisCode->text(), &registers, &code)) {
        showError(QStringLiteral("Please enter the OBIS Code as six hexadecimal bytes, "
                                 "for example 01 00 01 08 00 FF."));
        return;
    }
    if (row < 0 || row >= w->obisRows.size())
        return;
    // The entry was freed or changed since the dialog opened for it, or
    // the window was connected to another device meanwhile.
    ObisRow shown;
    shown.code = shownCode;
    if (!w->obisTable.mayChange(row, shown, true)) {
        close();
        return;
    }

    w->writeObisEntry(row, registers, code, true);
    close();
}
