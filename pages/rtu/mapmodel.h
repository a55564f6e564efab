#pragma once

#include "pages/tables/rowlistmodel.h"

#include <QVector>

// One entry of the device's auto-scan map.
struct MapRow
{
    quint8 id = 0;            // Modbus slave ID
    quint8 functionCode = 0;  // 1 to 4; 0 when unset
    quint16 reg = 0;          // register address to scan
};

// The auto-scan map table: ID, function code and register, every cell
// editable; a field of 0 shows empty.
class mapModel : public RowListModel<MapRow>
{
public:
    explicit mapModel(QObject *parent = nullptr);
    using RowListModel::updateList;

    static constexpr int kRows = 20;

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Map registers (pairs of function code << 8 | ID, register) -> rows.
    static QList<MapRow> decodeRows(const QVector<quint16> &values);
    // Which rows a write sends: those with a function code of 1 to 4, or
    // those with any field other than 0.
    enum class RowRule { FunctionCodeSet, AnyFieldSet };

    // Rows first .. first + count - 1 as a full-width block of pairs: the
    // rows that the rule takes, in order, then zero pairs, so a row taken
    // out leaves no stale entry behind in the device.
    static QVector<quint16> encodeRows(const QList<MapRow> &rows, int first, int count,
                                       RowRule rule = RowRule::FunctionCodeSet);
    static bool isSet(const MapRow &row);

protected:
    QVariant cell(const MapRow &row, int column) const override;
    QVariant headerText(int section) const override;

private:
    // One warning box per refused edit, after the editor has committed: a
    // box opened inside setData takes the editor's focus, which commits the
    // same text again.
    void warnLater(const QString &text);
    bool m_warningPending = false;
};
