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
    explicit eventLogModel(QObject *parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The events in received order; the owner keeps it up to date.
    QList<EventRow> receivedRows;

protected:
    QVariant cell(const EventRow &row, int column) const override;
    QVariant headerText(int section) const override;
};
