#include "sensormodel.h"

namespace {
const int kAlignLeftCentred = int(Qt::AlignLeft | Qt::AlignVCenter);
const int kColumnCount = 6;
}

sensor::sensor(QObject *parent)
    : QAbstractTableModel(parent)
{
}

sensor::~sensor() = default;

int sensor::rowCount(const QModelIndex &) const
{
    return rows.size();
}

int sensor::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

QVariant sensor::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();

    if (role == Qt::TextAlignmentRole)
        return kAlignLeftCentred;
    if (role != Qt::DisplayRole)
        return QVariant();

    const SensorRow &row = rows.at(index.row());
    switch (index.column()) {
    case 0: return row.name;
    case 1: return int(row.slaveId);
    case 2: return int(row.functionCode);
    case 3: return row.address;
    case 4: return int(row.length);
    case 5: return row.sequence;
    default: return QVariant();
    }
}

bool sensor::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() != 0
        || role != Qt::EditRole)
        return false;

    rows[index.row()].name = value.toString();
    emit dataChanged(index, index);
    return true;
}

QVariant sensor::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kAlignLeftCentred;
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();

    switch (section) {
    case 0: return QStringLiteral("RTU Name");
    case 1: return QStringLiteral("Slave ID");
    case 2: return QStringLiteral("Function Code");
    case 3: return QStringLiteral("Address");
    case 4: return QStringLiteral("Length");
    case 5: return QStringLiteral("Seqeuence Debug");
    default: return QVariant();
    }
}

Qt::ItemFlags sensor::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void sensor::setList(const QList<SensorRow> &list)
{
    beginResetModel();
    if (!rows.isSharedWith(list))
        rows = list;
    endResetModel();
}
