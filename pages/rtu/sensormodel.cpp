#include "pages/rtu/sensormodel.h"

namespace {
const int kAlignLeftCentred = int(Qt::AlignLeft | Qt::AlignVCenter);
const int kColumnCount = 6;
}

int sensor::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

QVariant sensor::data(const QModelIndex &index, int role) const
{
    if (!hasRow(index))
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
    return setRowText(index, value, role, &SensorRow::name);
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
