/*
 * Feeds the sensor table: cell turns one SensorRow into the value of a column and headerText gives
 * its title. Edits go through setData, which names the name as the field an edit changes. The
 * reading in value, like deleted and spare, has no column here.
 */
#include "pages/rtu/sensormodel.h"

sensor::sensor(QObject *parent)
    : RowListModel(6, Qt::AlignLeft | Qt::AlignVCenter, parent)
{
}

QVariant sensor::cell(const SensorRow &row, int column) const
{
    switch (column) {
    case 0: return row.name;
    case 1: return int(row.slaveId);
    case 2: return int(row.functionCode);
    case 3: return row.address;
    case 4: return int(row.length);
    // A number kept by the program; SensorCodec neither writes nor reads it.
    case 5: return row.sequence;
    default: return QVariant();
    }
}

bool sensor::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return setRowText(index, value, role, &SensorRow::name);
}

QVariant sensor::headerText(int section) const
{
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
