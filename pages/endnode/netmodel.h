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
    explicit NetModel(QObject *parent = nullptr);

    // The check state of the status column; the other roles as every page model.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void resetRows();

protected:
    QVariant cell(const NetRow &row, int column) const override;
    QVariant headerText(int section) const override;
};
