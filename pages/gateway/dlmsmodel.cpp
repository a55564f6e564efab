#include "pages/gateway/dlmsmodel.h"

namespace {
const int kAlignLeftCentred = int(Qt::AlignLeft | Qt::AlignVCenter);
const int kColumnCount = 5;
}

int dlmsModel::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

QVariant dlmsModel::data(const QModelIndex &index, int role) const
{
    if (!hasRow(index))
        return QVariant();

    if (role == Qt::TextAlignmentRole)
        return kAlignLeftCentred;
    if (role != Qt::DisplayRole)
        return QVariant();

    const ObisRow &row = rows.at(index.row());
    switch (index.column()) {
    case 0: return row.id;
    case 1: return row.code;
    case 2: return row.value;
    case 3: return row.timeText;
    case 4: return row.status;
    default: return QString();
    }
}

bool dlmsModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}

QVariant dlmsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kAlignLeftCentred;
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();

    switch (section) {
    case 0: return QStringLiteral("ID");
    case 1: return QStringLiteral("OBIS Code");
    case 2: return QStringLiteral("Value");
    case 3: return QStringLiteral("Timestamp");
    case 4: return QStringLiteral("Status");
    default: return QVariant();
    }
}

Qt::ItemFlags dlmsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == 1)
        f |= Qt::ItemIsEditable;
    return f;
}
