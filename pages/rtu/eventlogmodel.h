#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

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
class eventLogModel : public QAbstractTableModel
{
public:
    explicit eventLogModel(QObject *parent = nullptr);
    ~eventLogModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setList(const QList<EventRow> &list);

    QList<EventRow> rows;
    QList<EventRow> receivedRows;
};
