#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

struct SensorRow
{
    QString name;
    QString value;
    quint16 deleted = 0;
    quint8 slaveId = 0;
    quint8 functionCode = 0;
    quint32 address = 0;
    qint16 length = 0;
    quint32 sequence = 0;
    quint8 spare = 0;
};

// RTU sensor table.
class sensor : public QAbstractTableModel
{
public:
    explicit sensor(QObject *parent = nullptr);
    ~sensor() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setList(const QList<SensorRow> &list);

    QList<SensorRow> rows;
};
