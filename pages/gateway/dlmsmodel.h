#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

struct ObisRow
{
    int id = 0;
    QString code;
    QString value;
    QString timeText;
    QString status;
};

// OBIS code list of the DLMS-Data page.
class dlmsModel : public QAbstractTableModel
{
public:
    explicit dlmsModel(QObject *parent = nullptr);
    ~dlmsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setList(const QList<ObisRow> &list);

    QList<ObisRow> rows;
};
