/*
 * Defines the values of one sensor entry, both those stored on the device and those kept only in
 * the program, and the model that shows a list of them.
 */
#pragma once

#include "pages/tables/rowlistmodel.h"

struct SensorRow
{
    QString name;
    // Text, so that it can also be empty or a word when there is no reading.
    QString value;
    quint16 deleted = 0;
    quint8 slaveId = 0;
    quint8 functionCode = 0;
    // Wider than its register, which takes the low 16 bits.
    quint32 address = 0;
    qint16 length = 0;
    quint32 sequence = 0;
    quint8 spare = 0;
};

// RTU sensor table.
class sensor : public RowListModel<SensorRow>
{
public:
    explicit sensor(QObject *parent = nullptr);

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    using RowListModel::updateList;

protected:
    QVariant cell(const SensorRow &row, int column) const override;
    QVariant headerText(int section) const override;
};
