#include "pages/endnode/netmodel.h"

namespace {
const uint kAlignLeftCentred = uint(Qt::AlignLeft | Qt::AlignVCenter);
const int kNodeCount = 250;
}

int NetModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant NetModel::data(const QModelIndex &index, int role) const
{
    if (!hasRow(index))
        return QVariant();

    const NetRow &row = rows.at(index.row());
    switch (role) {
    case Qt::TextAlignmentRole:
        return kAlignLeftCentred;
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return int(row.isDestination ? Qt::Checked : Qt::Unchecked);
        return QVariant();
    case Qt::DisplayRole:
        if (index.column() == 0)
            return QString();
        if (index.column() == 1)
            return row.id;
        return QVariant();
    default:
        return QVariant();
    }
}

bool NetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!hasRow(index) || index.column() != 0)
        return false;
    if (role != Qt::EditRole && role != Qt::CheckStateRole)
        return false;

    rows[index.row()].isDestination = (value.toInt() == Qt::Checked);
    emit dataChanged(index, index);
    return true;
}

QVariant NetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kAlignLeftCentred;
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal) {
        if (section == 0)
            return QStringLiteral("Status");
        if (section == 1)
            return QStringLiteral("ID");
    }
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
    for (int id = 1; id <= kNodeCount; ++id) {
        NetRow row;
        row.id = id;
        row.isDestination = false;
        fresh.append(row);
    }
    setList(fresh);
}
