/*
 * Takes a new code for one OBIS entry and hands it to the main window to write. openFor notes the
 * row, its code and the session. The click handler parses the text first, then checks the session
 * and the row's code against those notes before it calls writeObisEntry.
 */
#include "pages/gateway/obisedit.h"
#include "app/fit/dialogfit.h"
#include "app/fit/fieldwidths.h"
#include "ui_obisedit.h"

#include "app/fit/connectbyname.h"
#include "app/registers/registers.h"
#include "app/window/mainwindow.h"
#include "pages/gateway/obiscodec.h"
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

MainWindow *obis_edit::mainWindow() const
{
    // Null when the parent is no MainWindow, so callers test the result.
    return qobject_cast<MainWindow *>(parentWidget());
}

void obis_edit::openFor(int entry, const QString &code)
{
    row = entry;
    shownCode = code;
    if (MainWindow *w = mainWindow())
        openedSession = w->session.current();
    show();
    raise();
    activateWindow();
}

void obis_edit::on_obisAdd_clicked()
{
    MainWindow *w = mainWindow();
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
    // The window was connected to another device meanwhile, whose entry
    // can hold the same code; or the entry was freed or changed since.
    if (!w->session.isCurrent(openedSession)) {
        showError(ObisCodec::sessionChangedMessage());
        close();
        return;
    }
    // Only the code is filled in, because obisKind compares rows by code alone.
    ObisRow shown;
    shown.code = shownCode;
    if (!w->obisTable.mayChange(row, shown, true)) {
        close();
        return;
    }

    // The last argument clears value, time and status once the write succeeds: they belonged to
    // the old code. The dialog closes without waiting for the answer.
    w->writeObisEntry(row, registers, code, true);
    close();
}
