#pragma once

#include "app/registers/multistep.h"
#include "app/registers/session.h"
#include "pages/tables/rowlistmodel.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QTableView>
#include <QVector>

// The pages' tables of fixed-size device entries (sensors, rule chain, chain
// monitor, OBIS list), and the boxes their commands show.
namespace EntryTable {

// Information box with no parent and one OK button; waits until it closes.
void showBox(const QString &title, const QString &text);

// Edit and Delete act only on an entry that the table showed in use and
// that has not changed since; otherwise they show message and refuse.
bool stillAsShown(bool shownInUse, bool unchanged, const QString &message);

// Hides (shows) the first count rows of view. With its updates off, the row
// header does not work out where each row it hides starts: hiding many rows
// would otherwise cost the square of their number.
void hideRows(QTableView *view, int count);
void showRows(QTableView *view, int count);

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
    int blockStart(int block) const { return firstRegister + block * blockRegisters(); }
    // Block whose read starts at start; -1 when start is no block's first
    // register.
    int blockOfStart(int start) const;
};

// Frees a row to a new one that keeps its own entry number.
template <class Row, class Number, Number Row::*number>
void freeKeepingNumber(Row *row)
{
    const Number kept = row->*number;
    *row = Row();
    row->*number = kept;
}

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
    // A read hides the rows it finds free; when false, a row shown before
    // stays shown though free now.
    bool readHidesFree = true;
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

    // Takes the table's model, view and kind, hands the model the rows and
    // hides every row: at set-up no row holds an entry.
    void attach(RowListModel<Row> *model, QTableView *view, const Kind<Row> &kind)
    {
        m_model = model;
        m_view = view;
        m_kind = kind;
        refresh();
        hideRows(m_view, m_rows.size());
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

    // The lowest entry whose row holds none and that no write awaits; -1
    // when there is none.
    int firstFree() const
    {
        const int count = qMin(m_kind.layout.entryCount(), m_rows.size());
        for (int entry = 0; entry < count; ++entry) {
            if (!inUse(m_rows.at(entry)) && !m_pending.contains(entry))
                return entry;
        }
        return -1;
    }
    // While a write to entry awaits its answer, firstFree() passes it by.
    void setPending(int entry, bool pending)
    {
        if (pending)
            m_pending.insert(entry);
        else
            m_pending.remove(entry);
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

    // Reads the table block by block as steps of command: each step, named
    // label(first entry, last entry of the block), runs read(the block's
    // first register, its register count); a pause of pauseMs follows it.
    template <class Label, class Read>
    void readBlocks(MultiStepCommand &command, int pauseMs, Label label, Read read) const
    {
        const Layout &l = m_kind.layout;
        for (int block = 0; block < l.blockCount; ++block) {
            const int first = l.firstEntry(block);
            command.step(label(first, first + l.blockEntries - 1),
                         [&] { read(l.blockStart(block), l.blockRegisters()); });
            command.pause(pauseMs);
        }
    }

    // Decodes the values of a read of one block from register start into
    // the block's rows, marks the block read and hands the model the rows;
    // gives the block. Values that start no block, or fewer than a block's
    // registers (missing entries would read as free), change nothing and
    // give -1.
    int takeBlock(const QVector<quint16> &values, int start)
    {
        const Layout &l = m_kind.layout;
        const int block = l.blockOfStart(start);
        if (block < 0 || values.size() < l.blockRegisters()
            || l.firstEntry(block) + l.blockEntries > m_rows.size())
            return -1;

        const int first = l.firstEntry(block);
        for (int n = 0; n < l.blockEntries; ++n)
            m_kind.decode(values, n * l.entryRegisters, &m_rows[first + n]);
        blocksRead |= 1 << block;
        refresh();
        return block;
    }

    // The rows a read shows: after a block's reply those of block (none for
    // -1), after a read of the table the model is handed the rows and every
    // entry's row counts. Each such row that holds an entry is shown; one
    // that holds none is hidden when the kind's read hides free rows.
    void showRead(int block)
    {
        if (block >= 0)
            showReadRows(layout().firstEntry(block), layout().blockEntries);
    }
    void showRead()
    {
        refresh();
        showReadRows(0, layout().entryCount());
    }

    // After an add: entry's row becomes row, in the list, in the model, and
    // shown in the view while it holds an entry (hidden when not).
    void put(int entry, const Row &row)
    {
        m_rows[entry] = row;
        refresh();
        m_view->setRowHidden(entry, !inUse(row));
    }
    // After a delete: frees entry's row in the list and hides it in the view
    // (unless hide is false); the model keeps its copy, as the row is not
    // shown.
    void remove(int entry, bool hide = true)
    {
        emptyRow(entry);
        if (hide)
            m_view->setRowHidden(entry, true);
    }

    // Hands the model the rows.
    void refresh() { m_model->setList(m_rows); }

    // Frees and hides every row; no block counts as read.
    void clear()
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            emptyRow(i);
            m_view->setRowHidden(i, true);
        }
        forgetRead();
    }
    // clear(), and the model shows the freed rows: nothing read before is
    // shown any longer.
    void reset()
    {
        clear();
        refresh();
    }
    // No block counts as read: a read of the whole table begins.
    void forgetRead() { blocksRead = 0; }

    // Bit b: block b was read in this session since the last clear.
    SessionMark<int> blocksRead;

private:
    void emptyRow(int row) { m_kind.empty(&m_rows[row]); }

    void showReadRows(int first, int count)
    {
        const int end = qMin(first + count, m_rows.size());
        for (int i = first; i < end; ++i) {
            const bool used = inUse(m_rows.at(i));
            if (used || m_kind.readHidesFree)
                m_view->setRowHidden(i, !used);
        }
    }

    QList<Row> &m_rows;
    RowListModel<Row> *m_model = nullptr;
    QTableView *m_view = nullptr;
    Kind<Row> m_kind;
    QSet<int> m_pending;
    int m_targetRow = -1;
    Row m_targetShown;
};

} // namespace EntryTable
