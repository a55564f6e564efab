/*
 * Defines the values of one rule and the model that shows a list of them as a table.
 */
#pragma once

#include "pages/tables/rowlistmodel.h"

struct RuleChainRow
{
    QString tag;
    quint16 inDevId = 0;
    quint16 inChannel = 0;
    // Signed here, but stored as an unsigned register: -1 is written as 65535 and cast back.
    qint16 type = 0;
    quint16 outDevId = 0;
    quint16 outChannel = 0;
    // Not stored in the entry's registers, so decoding leaves it as it was.
    quint16 index = 0;
};

// Rule chain table.
class RuleChain : public RowListModel<RuleChainRow>
{
public:
    explicit RuleChain(QObject *parent = nullptr);

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    using RowListModel::updateList;

protected:
    QVariant cell(const RuleChainRow &row, int column) const override;
    QVariant headerText(int section) const override;
};
