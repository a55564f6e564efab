/*
 * Holds the parts of the entry tables that do not depend on the row type: message boxes, hiding
 * rows, and finding the block a read belongs to.
 */
#include "pages/tables/entrytable.h"

#include "app/registers/registers.h"

#include <QHeaderView>
#include <QMessageBox>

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

namespace {

void setRowsHidden(QTableView *view, int count, bool hide)
{
    QHeaderView *header = view->verticalHeader();
    // Kept so that a caller that had updates off finds them still off afterwards.
    const bool updates = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    for (int row = 0; row < count; ++row)
        view->setRowHidden(row, hide);
    header->setUpdatesEnabled(updates);
}

} // namespace

void hideRows(QTableView *view, int count)
{
    setRowsHidden(view, count, true);
}

void showRows(QTableView *view, int count)
{
    setRowsHidden(view, count, false);
}

int Layout::blockOfStart(int start) const
{
    const int offset = start - firstRegister;
    // The sign is tested first, as -10 % 10 is 0 too. With blocks of 10 registers from 100, start
    // 120 gives block 2 and 125 gives -1.
    if (offset < 0 || offset % blockRegisters() != 0 || offset / blockRegisters() >= blockCount)
        return -1;
    return offset / blockRegisters();
}

} // namespace EntryTable
