#pragma once

#include <QAbstractTableModel>
#include <QBitArray>
#include <QVector>

// Ten rows of a coil and a holding-register value each, in the columns
// "#", "Coils  " and "Holding Registers". Only the rows from startAddress
// on, numberOfValues of them, are enabled.
class WriteRegisterModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kRows = 10;
    static constexpr int kColumns = 3;

    explicit WriteRegisterModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

public slots:
    void setStartAddress(int address);
    void setNumberOfValues(const QString &number);

signals:
    void updateViewport();

public:
    int numberOfValues = 0;
    int startAddress = 0;
    QBitArray coils;
    QVector<quint16> holdingRegisters;

private:
    bool isOwnIndex(const QModelIndex &index) const;
};
