#pragma once

#include <QAbstractTableModel>
#include <QList>

struct NetRow
{
    int id = 0;
    bool isDestination = false;
};

// Group Net destination table: check box column and node ID column.
class NetModel : public QAbstractTableModel
{
public:
    explicit NetModel(QObject *parent = nullptr);
    ~NetModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setList(const QList<NetRow> &list);
    void resetRows();

    QList<NetRow> rows;
};
