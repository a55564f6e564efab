#pragma once

#include "../rowlistmodel.h"

#include <QString>
#include <QTableView>

// What the RTU-side tables of device entries share (sensors, rule chain):
// the boxes their commands show, the guard that only entries read from the
// device count as free, and the row that a context menu was opened on.
namespace EntryTable {

// Information box with no parent and one OK button; waits until it closes.
void showBox(const QString &title, const QString &text);

// Bit of the read block that holds entry number entry, for a table read in
// blocks of perBlock entries.
inline int blockBit(int entry, int perBlock)
{
    return 1 << (entry / perBlock);
}

inline bool blockLoaded(int loadedBlocks, int entry, int perBlock)
{
    return (loadedBlocks & blockBit(entry, perBlock)) != 0;
}

// Block number of a read reply that started at start, for blockCount blocks
// of blockRegisters from first; -1 when start is no block's first register.
inline int blockOfStart(int start, int first, int blockRegisters, int blockCount)
{
    const int offset = start - first;
    if (offset < 0 || offset % blockRegisters != 0 || offset / blockRegisters >= blockCount)
        return -1;
    return offset / blockRegisters;
}

// Shows each of count rows from first whose text field is not empty;
// no row is hidden.
template <class Row>
void showFilledRows(QTableView *view, const QList<Row> &rows, int first, int count,
                    QString Row::*text)
{
    for (int i = first; i < first + count && i < rows.size(); ++i) {
        if (!(rows.at(i).*text).isEmpty())
            view->setRowHidden(i, false);
    }
}

// The row a menu command acts on: the row remembered when the menu opened
// (*targetRow, shown as targetShown), else the view's current row as the
// model shows it now. *shown gets that row; the remembered row is used up.
// Gives the entry number in the row's indexColumn, or -1 when there is no
// row or the number is not below entryCount.
template <class Row>
int takeTarget(int *targetRow, const Row &targetShown, const QTableView *view,
               const RowListModel<Row> *model, int indexColumn, int entryCount, Row *shown)
{
    int row = *targetRow;
    if (row >= 0) {
        *shown = targetShown;
    } else {
        row = view->currentIndex().row();
        if (row >= 0)
            *shown = model->rows.value(row);
    }
    *targetRow = -1;
    if (row < 0 || row >= model->rowCount())
        return -1;

    const int entry = model->index(row, indexColumn).data().toInt();
    if (entry < 0 || entry >= entryCount)
        return -1;
    return entry;
}

// Edit and Delete act only on an entry that the table showed in use and
// that has not changed since; otherwise they show message and refuse.
bool stillAsShown(bool shownInUse, bool unchanged, const QString &message);

} // namespace EntryTable
