#pragma once

#include "rowlistmodel.h"
#include "session.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QTableView>
#include <QVector>

class MainWindow;
class QModbusReply;

// The pages' tables of fixed-size device entries (sensors, rule chain, chain
// monitor, OBIS list), and the boxes their commands show.
namespace EntryTable {

// Information box with no parent and one OK button; waits until it closes.
void showBox(const QString &title, const QString &text);

// Edit and Delete act only on an entry that the table showed in use and
// that has not changed since; otherwise they show message and refuse.
bool stillAsShown(bool shownInUse, bool unchanged, const QString &message);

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

// Where the entries lie: blockCount blocks of blockEntries entries of
// entryRegisters registers each, from firstRegister; a table is read one
// block a request.
struct Layout
{
    int firstRegister = 0;
    int entryRegisters = 1;
    int blockEntries = 1;
    int blockCount = 0;

    int blockRegisters() const { return entryRegisters * blockEntries; }
    int entryCount() const { return blockEntries * blockCount; }
    int allBlocks() const { return (1 << blockCount) - 1; }
    int firstEntry(int block) const { return block * blockEntries; }
    // Block whose read starts at start; -1 when start is no block's first
    // register.
    int blockOfStart(int start) const;
};

// Values of a read reply of one block of layout. An error or a short reply
// is reported through window and gives false. *block gets the block whose
// first register the reply starts at, -1 for none.
bool takeBlock(MainWindow *window, const QModbusReply *reply, const Layout &layout,
               QVector<quint16> *values, int *block);

// What one kind of table is made of.
template <class Row>
struct Kind
{
    Layout layout;
    int indexColumn = 0;              // model column holding the row's entry number
    QString Row::*text = nullptr;     // empty in a free row
    void (*decode)(const QVector<quint16> &values, int offset, Row *row) = nullptr;
    void (*empty)(Row *row) = nullptr;                   // frees a row
    bool (*same)(const Row &a, const Row &b) = nullptr;  // the same entry
    QString changedMessage;           // the entry is no longer the one shown
    QString readFirstMessage;         // asks for a read of the table
};

// One table of device entries: the window's row list (row r stands for
// entry r), the model that shows copies of it, the view, which blocks were
// read from this device, and the row a menu command acts on.
template <class Row>
class Table
{
public:
    Table(QList<Row> &rows, const Session *session) : blocksRead(session), m_rows(rows) {}
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    void attach(RowListModel<Row> *model, QTableView *view, const Kind<Row> &kind)
    {
        m_model = model;
        m_view = view;
        m_kind = kind;
    }

    const Layout &layout() const { return m_kind.layout; }
    bool inUse(const Row &row) const { return !(row.*m_kind.text).isEmpty(); }

    // An entry is known once its block was read in this session (and not
    // cleared since): only then may a write go there, as the row shows what
    // the device holds.
    bool known(int entry) const
    {
        return entry >= 0 && entry < m_kind.layout.entryCount()
               && (blocksRead & (1 << (entry / m_kind.layout.blockEntries))) != 0;
    }
    bool allKnown() const { return blocksRead == m_kind.layout.allBlocks(); }
    // The box that asks for a read of the table.
    void askToRead() const { showBox(QStringLiteral("Information"), m_kind.readFirstMessage); }
    // known(entry); when not, askToRead().
    bool checkRead(int entry) const
    {
        if (known(entry))
            return true;
        askToRead();
        return false;
    }

    // The row a menu command acts on, as the table shows it now: the row
    // at pos of the view (a position on no row changes nothing and gives
    // false), or the row of index (none for an invalid one).
    bool aimAt(const QPoint &pos)
    {
        const QModelIndex index = m_view->indexAt(pos);
        if (index.isValid())
            aim(index);
        return index.isValid();
    }
    void aim(const QModelIndex &index)
    {
        m_targetRow = index.isValid() ? index.row() : -1;
        if (index.isValid())
            m_targetShown = m_model->rows.value(index.row());
    }

    // Uses up the row aimed at (without one, the view's current row as the
    // model shows it now) and gives its entry number, *shown that row as
    // shown; -1 when there is no row or it holds no entry number.
    int takeTarget(Row *shown)
    {
        int row = m_targetRow;
        if (row >= 0) {
            *shown = m_targetShown;
        } else {
            row = m_view->currentIndex().row();
            if (row >= 0)
                *shown = m_model->rows.value(row);
        }
        m_targetRow = -1;
        if (row < 0 || row >= m_model->rowCount())
            return -1;

        const int entry = m_model->index(row, m_kind.indexColumn).data().toInt();
        if (entry < 0 || entry >= qMin(m_kind.layout.entryCount(), m_rows.size()))
            return -1;
        return entry;
    }

    // Whether a command may change entry, which the operator saw as shown:
    // the row still holds that (in use, unless freeAllowed), and, when
    // mustBeRead, it is known. Otherwise the operator is told why.
    bool mayChange(int entry, const Row &shown, bool mustBeRead, bool freeAllowed = false) const
    {
        if (!stillAsShown(freeAllowed || inUse(shown), m_kind.same(shown, m_rows.at(entry)),
                          m_kind.changedMessage))
            return false;
        return !mustBeRead || checkRead(entry);
    }

    // Decodes a read reply of one block into the block's rows, marks the
    // block read and hands the model the rows. An error or a short reply,
    // reported by window, changes nothing: its missing entries would read
    // as free. Gives whether the reply's values were taken; *block gets the
    // block the reply answers, -1 for none (and then no row changes).
    bool applyReply(MainWindow *window, const QModbusReply *reply, int *block = nullptr)
    {
        QVector<quint16> values;
        int b = -1;
        const bool taken = takeBlock(window, reply, m_kind.layout, &values, &b);
        if (block)
            *block = b;
        if (!taken || b < 0)
            return taken;

        const int first = m_kind.layout.firstEntry(b);
        for (int n = 0; n < m_kind.layout.blockEntries; ++n)
            m_kind.decode(values, n * m_kind.layout.entryRegisters, &m_rows[first + n]);
        blocksRead |= 1 << b;
        m_model->setList(m_rows);
        return true;
    }

    // Shows each of count rows from first (count -1: to the end) that holds
    // an entry; hides none.
    void showUsedRows(int first = 0, int count = -1) { showRows(first, count, false); }
    // Shows each of those rows that holds an entry and hides the others.
    void fitRows(int first = 0, int count = -1) { showRows(first, count, true); }
    // The same for the rows of block.
    void showUsedBlock(int block) { showUsedRows(layout().firstEntry(block), layout().blockEntries); }
    void fitBlock(int block) { fitRows(layout().firstEntry(block), layout().blockEntries); }

    void emptyRow(int row) { m_kind.empty(&m_rows[row]); }
    // Frees and hides every row; no block counts as read.
    void clear()
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            emptyRow(i);
            m_view->setRowHidden(i, true);
        }
        forgetRead();
    }
    // No block counts as read: a read of the whole table begins.
    void forgetRead() { blocksRead = 0; }

    // Bit b: block b was read in this session since the last clear.
    SessionMark<int> blocksRead;

private:
    void showRows(int first, int count, bool hideFree)
    {
        const int end = count < 0 ? m_rows.size() : qMin(first + count, m_rows.size());
        if (!hideFree) {
            showFilledRows(m_view, m_rows, first, end - first, m_kind.text);
            return;
        }
        for (int i = first; i < end; ++i)
            m_view->setRowHidden(i, !inUse(m_rows.at(i)));
    }

    QList<Row> &m_rows;
    RowListModel<Row> *m_model = nullptr;
    QTableView *m_view = nullptr;
    Kind<Row> m_kind;
    int m_targetRow = -1;
    Row m_targetShown;
};

} // namespace EntryTable
