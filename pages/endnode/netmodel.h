#pragma once

#include "pages/tables/rowlistmodel.h"

struct NetRow
{
    int id = 0;
    bool isDestination = false;
};

// Group Net destination table: check box column and node ID column.
class NetModel : public RowListModel<NetRow>
{
public:
    using RowListModel::RowListModel;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void resetRows();
};
