#pragma once

#include "pages/tables/rowlistmodel.h"

struct ObisRow
{
    int id = 0;
    QString code;
    QString value;
    QString timeText;
    QString status;
};

// OBIS code list of the DLMS-Data page.
class dlmsModel : public RowListModel<ObisRow>
{
public:
    using RowListModel::RowListModel;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};
