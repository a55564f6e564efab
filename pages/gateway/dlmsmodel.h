/*
 * Declares the record for one OBIS row and the table model that spreads its fields over columns,
 * leaving the code column open to editing.
 */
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
    explicit dlmsModel(QObject *parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    QVariant cell(const ObisRow &row, int column) const override;
    QVariant headerText(int section) const override;
};
