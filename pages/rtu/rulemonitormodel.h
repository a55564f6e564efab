#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

struct MonitorRow
{
    QString tag;
    quint16 value = 0;
    qint16 type = 0;
    qint16 result = 0;
    QString timeText;
    quint16 index = 0;
};

// Chain monitor table.
class ruleMonitor : public QAbstractTableModel
{
public:
    explicit ruleMonitor(QObject *parent = nullptr);
    ~ruleMonitor() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setList(const QList<MonitorRow> &list);
    void updateList(QList<MonitorRow> list);

    QList<MonitorRow> rows;
};
