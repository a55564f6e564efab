#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

// What the page table models share: a list of plain row records that the
// owner replaces as a whole, one table row per record, in a fixed number of
// columns. Every cell and header stands in one alignment; cells show only
// their display role, headers only the horizontal ones. A model says its
// cells (cell) and header texts (headerText). Valid cells are selectable
// and enabled; models with editable cells override flags().
template <class Row>
class RowListModel : public QAbstractTableModel
{
public:
    RowListModel(int columns, Qt::Alignment alignment, QObject *parent)
        : QAbstractTableModel(parent)
        , m_columns(columns)
        , m_alignment(int(alignment))
    {
    }

    int rowCount(const QModelIndex & = QModelIndex()) const override { return rows.size(); }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return m_columns; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!hasRow(index))
            return QVariant();
        if (role == Qt::TextAlignmentRole)
            return m_alignment;
        if (role != Qt::DisplayRole)
            return QVariant();
        return cell(rows.at(index.row()), index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override
    {
        if (role == Qt::TextAlignmentRole)
            return m_alignment;
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QVariant();
        return headerText(section);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return QAbstractTableModel::flags(index);
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    }

    // Takes a copy of list unless it already is the model's own list, then
    // resets the model in either case.
    void setList(const QList<Row> &list)
    {
        beginResetModel();
        if (!rows.isSharedWith(list))
            rows = list;
        endResetModel();
    }

    QList<Row> rows;

protected:
    // The display text or number of one cell, and the title of a column
    // (an invalid QVariant for a column without one).
    virtual QVariant cell(const Row &row, int column) const = 0;
    virtual QVariant headerText(int section) const = 0;

    // setList with the list taken by value; made public by the models that
    // offer it.
    void updateList(QList<Row> list) { setList(list); }

    // A valid index on one of the rows.
    bool hasRow(const QModelIndex &index) const
    {
        return index.isValid() && index.row() < rows.size();
    }

    // setData of a model whose only editable cell is a text in column 0:
    // takes the value's text for the edit role there and refuses the rest.
    bool setRowText(const QModelIndex &index, const QVariant &value, int role, QString Row::*text)
    {
        if (!hasRow(index) || index.column() != 0 || role != Qt::EditRole)
            return false;
        rows[index.row()].*text = value.toString();
        emit dataChanged(index, index);
        return true;
    }

private:
    const int m_columns;
    const int m_alignment;
};
