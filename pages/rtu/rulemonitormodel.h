/*
 * Defines the values of one chain monitor entry and the model that shows a list of them as a
 * table.
 */
#pragma once

#include "pages/tables/rowlistmodel.h"

struct MonitorRow
{
    QString tag;
    quint16 value = 0;
    qint16 type = 0;
    qint16 result = 0;
    // Formatted once, in decodeMonitor; the row does not keep the raw seconds.
    QString timeText;
    quint16 index = 0;
};

// Chain monitor table.
class ruleMonitor : public RowListModel<MonitorRow>
{
public:
    explicit ruleMonitor(QObject *parent = nullptr);

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    using RowListModel::updateList;

protected:
    QVariant cell(const MonitorRow &row, int column) const override;
    QVariant headerText(int section) const override;
};
