/*
 * Serves a check box table of nodes 1 to 250: the check state is answered here from isDestination,
 * while the other roles go to RowListModel.
 */
#include "pages/endnode/netmodel.h"

namespace {
const int kNodeCount = 250;
}

NetModel::NetModel(QObject *parent)
    : RowListModel(2, Qt::AlignLeft | Qt::AlignVCenter, parent)
{
}

QVariant NetModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::CheckStateRole || !hasRow(index))
        return RowListModel::data(index, role);
    if (index.column() == 0)
        return int(rows.at(index.row()).isDestination ? Qt::Checked : Qt::Unchecked);
    // An invalid value for the check state keeps the view from drawing a box in the ID column.
    return QVariant();
}

QVariant NetModel::cell(const NetRow &row, int column) const
{
    if (column == 0)
        return QString();
    if (column == 1)
        return row.id;
    return QVariant();
}

bool NetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!hasRow(index) || index.column() != 0)
        return false;
    if (role != Qt::EditRole && role != Qt::CheckStateRole)
        return false;

    // Only Qt::Checked, which is 2, marks the row; a bool true converts to 1 and would unmark it.
    rows[index.row()].isDestination = (value.toInt() == Qt::Checked);
    emit dataChanged(index, index);
    return true;
}

QVariant NetModel::headerText(int section) const
{
    if (section == 0)
        return QStringLiteral("Status");
    if (section == 1)
        return QStringLiteral("ID");
    return QVariant();
}

Qt::ItemFlags NetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void NetModel::resetRows()
{
    QList<NetRow> fresh;
    fresh.reserve(kNodeCount);
    // IDs start at 1, so row r holds ID r + 1: row 0 is node 1, row 249 is node 250.
    for (int id = 1; id <= kNodeCount; ++id) {
        NetRow row;
        row.id = id;
        row.isDestination = false;
        fresh.append(row);
    }
    setList(fresh);
}
