/*
 * Serves a fixed ten-row grid to a Qt view: a row number, a checkable coil and an editable 16-bit
 * register value per row. Edits reach the two arrays through setData, and data reads them back by
 * row. The start address and value count leave the rows in place and decide only which of them
 * flags reports as enabled. Their setters therefore emit updateViewport rather than dataChanged,
 * as no cell value changes.
 */
#include "app/dialogs/writeregistermodel.h"

namespace {
enum Column { NumColumn = 0, CoilsColumn = 1, HoldingColumn = 2 };
}

WriteRegisterModel::WriteRegisterModel(QObject *parent)
    : QAbstractTableModel(parent)
    , coils(kRows, false)
    , holdingRegisters(kRows, 0u)
{
}

int WriteRegisterModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return kRows;
}

int WriteRegisterModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return kColumns;
}

// Keeps data and setData within the two arrays, which hold exactly kRows entries; an invalid
// index, with row -1, stops here.
bool WriteRegisterModel::isOwnIndex(const QModelIndex &index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < kRows && index.column() >= 0
        && index.column() < kColumns;
}

QVariant WriteRegisterModel::data(const QModelIndex &index, int role) const
{
    if (!isOwnIndex(index))
        return QVariant();

    const int row = index.row();
    if (index.column() == NumColumn && role == Qt::DisplayRole)
        return QString::number(row);
    if (index.column() == CoilsColumn && role == Qt::CheckStateRole)
        return coils.at(row) ? Qt::Checked : Qt::Unchecked;
    if (index.column() == HoldingColumn && role == Qt::DisplayRole)
        return int(holdingRegisters.at(row));
    return QVariant();
}

bool WriteRegisterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isOwnIndex(index))
        return false;

    const int row = index.row();
    if (index.column() == CoilsColumn && role == Qt::CheckStateRole) {
        // Only Qt::Checked (2) sets the coil; unchecked and partially checked both clear it.
        coils.setBit(row, value.toUInt() == Qt::Checked);
        emit dataChanged(index, index);
        return true;
    }
    if (index.column() == HoldingColumn && role == Qt::EditRole) {
        bool ok = false;
        // Decimal text from 0 to 65535 passes; "65536", "-1", "0x10" or empty text clears ok, and
        // the register keeps its old value.
        const quint16 number = value.toString().toUShort(&ok, 10);
        if (ok)
            holdingRegisters[row] = number;
        emit dataChanged(index, index);
        return ok;
    }
    return false;
}

QVariant WriteRegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NumColumn:
        return QStringLiteral("#");
    case CoilsColumn:
        return QStringLiteral("Coils  ");
    case HoldingColumn:
        return QStringLiteral("Holding Registers");
    default:
        return QVariant();
    }
}

Qt::ItemFlags WriteRegisterModel::flags(const QModelIndex &index) const
{
    if (!isOwnIndex(index))
        return QAbstractTableModel::flags(index);

    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // In 64 bits: a start near INT_MAX plus a count must not wrap round.
    const qint64 row = index.row();
    // The end is exclusive: start 3 with 4 values enables rows 3 to 6, and a count of 0 enables
    // none.
    const qint64 end = qint64(startAddress) + qint64(numberOfValues);
    if (row < startAddress || row >= end)
        result &= ~Qt::ItemIsEnabled;

    if (index.column() == CoilsColumn)
        result |= Qt::ItemIsUserCheckable;
    else if (index.column() == HoldingColumn)
        result |= Qt::ItemIsEditable;
    return result;
}

void WriteRegisterModel::setStartAddress(int address)
{
    startAddress = address;
    emit updateViewport();
}

void WriteRegisterModel::setNumberOfValues(const QString &number)
{
    // Text that is no number gives 0, which disables every row.
    numberOfValues = number.toInt();
    emit updateViewport();
}
