#pragma once

#include "pages/tables/rowlistmodel.h"

struct MonitorRow
{
    QString tag;
    quint16 value = 0;
    qint16 type = 0;
    qint16 result = 0;
    QString timeText;
    quint16 index = 0;
};

// Chain monitor table.
class ruleMonitor : public RowListModel<MonitorRow>
{
public:
    using RowListModel::RowListModel;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    using RowListModel::updateList;
};
