/*
 * Supplies the cells, headings and edit flags of a five-column table of ObisRow records. The
 * column numbers are shared by cell, headerText, flags and the count given to the base class, so a
 * new or moved column has to be changed in each of them.
 */
#include "pages/gateway/dlmsmodel.h"

dlmsModel::dlmsModel(QObject *parent)
    : RowListModel(5, Qt::AlignLeft | Qt::AlignVCenter, parent)
{
}

QVariant dlmsModel::cell(const ObisRow &row, int column) const
{
    switch (column) {
    case 0: return row.id;
    case 1: return row.code;
    case 2: return row.value;
    case 3: return row.timeText;
    case 4: return row.status;
    default: return QString();
    }
}

QVariant dlmsModel::headerText(int section) const
{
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
    // Only the OBIS code can be edited in place; the other columns are just selectable.
    if (index.column() == 1)
        f |= Qt::ItemIsEditable;
    return f;
}
