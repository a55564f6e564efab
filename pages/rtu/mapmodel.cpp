/*
 * Converts the device's scan map between Modbus register pairs and editable table rows. Values
 * read from the device go through decodeRows into exactly kRows rows, setData changes rows in
 * place, and encodeRows packs them into pairs again for a write. Zero stands for unset throughout:
 * it shows as an empty cell, fills up a short read and pads the end of a written block.
 */
#include "pages/rtu/mapmodel.h"

#include <QMessageBox>
#include <QTimer>

namespace {
QString fieldText(uint value)
{
    return value == 0 ? QString() : QString::number(value);
}
} // namespace

mapModel::mapModel(QObject *parent)
    : RowListModel(3, Qt::AlignLeft | Qt::AlignVCenter, parent)
{
}

QVariant mapModel::cell(const MapRow &row, int column) const
{
    switch (column) {
    case 0: return fieldText(row.id);
    case 1: return fieldText(row.functionCode);
    case 2: return fieldText(row.reg);
    default: return QVariant();
    }
}

bool mapModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!hasRow(index) || role != Qt::EditRole || index.column() > 2)
        return false;

    MapRow &row = rows[index.row()];
    // An emptied cell is 0 (for the function code still a warning).
    const QString text = value.toString().trimmed();
    bool ok = text.isEmpty();
    // toUInt clears ok for text that is not an unsigned number, such as "-1" or "abc"; empty text
    // skips it and counts as a valid 0.
    const uint number = ok ? 0 : text.toUInt(&ok);
    switch (index.column()) {
    case 0:
        if (!ok || number > 255) {
            warnLater(QStringLiteral("please input an ID from 0 to 255"));
            return false;
        }
        row.id = quint8(number);
        break;
    case 1:
        if (ok && number >= 1 && number <= 4) {
            row.functionCode = quint8(number);
        } else {
            warnLater(QStringLiteral("please input function code 1 or 2 or 3 or 4"));
            // Unlike the other two columns, a bad code is not refused: 0 replaces the old code and
            // the edit still counts as a change. The row then drops out of a FunctionCodeSet
            // write.
            row.functionCode = 0;
        }
        break;
    default:
        if (!ok || number > 65535) {
            warnLater(QStringLiteral("please input a register from 0 to 65535"));
            return false;
        }
        row.reg = quint16(number);
        break;
    }
    emit dataChanged(index, index);
    return true;
}

QVariant mapModel::headerText(int section) const
{
    switch (section) {
    case 0: return QStringLiteral("ID");
    case 1: return QStringLiteral("Function Code");
    case 2: return QStringLiteral("REG");
    default: return QVariant();
    }
}

Qt::ItemFlags mapModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

QList<MapRow> mapModel::decodeRows(const QVector<quint16> &values)
{
    QList<MapRow> list;
    // The pair 0x0305, 40 gives ID 5, function code 3 and register 40. A last value without a
    // partner is ignored.
    for (int i = 0; i + 1 < values.size() && list.size() < kRows; i += 2) {
        MapRow row;
        row.id = quint8(values.at(i) & 0xFF);
        row.functionCode = quint8(values.at(i) >> 8);
        row.reg = values.at(i + 1);
        list << row;
    }
    while (list.size() < kRows)
        list << MapRow();
    return list;
}

bool mapModel::isSet(const MapRow &row)
{
    return row.functionCode >= 1 && row.functionCode <= 4;
}

QVector<quint16> mapModel::encodeRows(const QList<MapRow> &rows, int first, int count,
                                      RowRule rule)
{
    QVector<quint16> values;
    for (int r = first; r < first + count && r < rows.size(); ++r) {
        const MapRow &row = rows.at(r);
        const bool taken = rule == RowRule::FunctionCodeSet
            ? isSet(row)
            : (row.id != 0 || row.functionCode != 0 || row.reg != 0);
        if (!taken)
            continue;
        values << quint16(row.functionCode << 8 | row.id) << row.reg;
    }
    // The added values are zeros. With count 3 and only the third row taken, the result is that
    // row's pair followed by four zeros.
    values.resize(2 * count);
    return values;
}

void mapModel::warnLater(const QString &text)
{
    if (m_warningPending)
        return;
    // Stays set until the box is closed, so refusals meanwhile open no second box.
    m_warningPending = true;
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::warning(nullptr, QStringLiteral("tip"), text);
        m_warningPending = false;
    });
}
