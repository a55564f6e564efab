#pragma once

#include "pages/tables/rowlistmodel.h"

struct EventRow
{
    QString tag;
    quint16 valueIn = 0;
    quint16 type = 0;
    quint16 valueOut = 0;
    quint32 timestamp = 0;
    qint16 result = 0;
    quint16 index = 0;
};

// Event log table; sortable, keeps the events in received order too.
class eventLogModel : public RowListModel<EventRow>
{
public:
    using RowListModel::RowListModel;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The events in received order; the owner keeps it up to date.
    QList<EventRow> receivedRows;
};
