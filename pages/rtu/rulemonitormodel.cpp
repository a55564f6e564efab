#include "pages/rtu/rulemonitormodel.h"

#include "pages/rtu/channelpair.h"

namespace {
const int kAlignCentred = int(Qt::AlignHCenter | Qt::AlignVCenter);
const int kColumnCount = 5;
}

int ruleMonitor::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

QVariant ruleMonitor::data(const QModelIndex &index, int role) const
{
    if (!hasRow(index))
        return QVariant();

    if (role == Qt::TextAlignmentRole)
        return kAlignCentred;
    if (role != Qt::DisplayRole)
        return QVariant();

    const MonitorRow &row = rows.at(index.row());
    switch (index.column()) {
    case 0: return row.tag;
    case 1: return int(row.value);
    case 2: {
        const QString text = ChannelPair::typeText(row.type);
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case 3: return ChannelPair::resultText(row.result);
    case 4: return row.timeText;
    default: return QVariant();
    }
}

bool ruleMonitor::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return setRowText(index, value, role, &MonitorRow::tag);
}

QVariant ruleMonitor::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kAlignCentred;
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();

    switch (section) {
    case 0: return QStringLiteral("Tag");
    case 1: return QStringLiteral("Value");
    case 2: return QStringLiteral("Type");
    case 3: return QStringLiteral("Result");
    case 4: return QStringLiteral("TimeStamp");
    default: return QVariant();
    }
}
