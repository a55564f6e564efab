/*
 * Shows the tables' message boxes and ties a read reply to its block by the reply's start
 * register.
 */
#include "entrytable.h"

#include "mainwindow.h"
#include "registers.h"

#include <QMessageBox>
#include <QModbusReply>

namespace EntryTable {

void showBox(const QString &title, const QString &text)
{
    QMessageBox::information(nullptr, title, text);
}

bool stillAsShown(bool shownInUse, bool unchanged, const QString &message)
{
    if (shownInUse && unchanged)
        return true;
    showError(message);
    return false;
}

int Layout::blockOfStart(int start) const
{
    const int offset = start - firstRegister;
    // With three 10-register blocks from 100, start 120 is block 2 and 125 is none; -20 % 10 is 0,
    // so the sign needs its own test.
    if (offset < 0 || offset % blockRegisters() != 0 || offset / blockRegisters() >= blockCount)
        return -1;
    return offset / blockRegisters();
}

bool takeBlock(MainWindow *window, const QModbusReply *reply, const Layout &layout,
               QVector<quint16> *values, int *block)
{
    *block = -1;
    if (!window->takeReadValues(reply, layout.blockRegisters(), values))
        return false;
    *block = layout.blockOfStart(reply->result().startAddress());
    // True with *block at -1 means the values were taken but start no block.
    return true;
}

} // namespace EntryTable
