#pragma once

#include "pages/tables/rowlistmodel.h"

struct RuleChainRow
{
    QString tag;
    quint16 inDevId = 0;
    quint16 inChannel = 0;
    qint16 type = 0;
    quint16 outDevId = 0;
    quint16 outChannel = 0;
    quint16 index = 0;
};

// Rule chain table.
class RuleChain : public RowListModel<RuleChainRow>
{
public:
    using RowListModel::RowListModel;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    using RowListModel::updateList;
};
