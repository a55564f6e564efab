#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

// What the page table models share: a list of plain row records that the
// owner replaces as a whole, one table row per record. Valid cells are
// selectable and enabled; models with editable cells override flags().
template <class Row>
class RowListModel : public QAbstractTableModel
{
public:
    explicit RowListModel(QObject *parent = nullptr)
        : QAbstractTableModel(parent)
    {
    }

    int rowCount(const QModelIndex & = QModelIndex()) const override { return rows.size(); }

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
};
