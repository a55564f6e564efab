#include "pages/rtu/rulechainmodel.h"

#include "pages/rtu/channelpair.h"

namespace {
const int kAlignCentred = int(Qt::AlignHCenter | Qt::AlignVCenter);
const int kColumnCount = 7;
}

int RuleChain::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

QVariant RuleChain::data(const QModelIndex &index, int role) const
{
    if (!hasRow(index))
        return QVariant();

    if (role == Qt::TextAlignmentRole)
        return kAlignCentred;
    if (role != Qt::DisplayRole)
        return QVariant();

    const RuleChainRow &row = rows.at(index.row());
    switch (index.column()) {
    case 0: return row.tag;
    case 1: return int(row.inDevId);
    case 2: return int(row.inChannel);
    case 3: {
        const QString text = ChannelPair::typeText(row.type);
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case 4: return int(row.outDevId);
    case 5: return int(row.outChannel);
    case 6: return int(row.index);
    default: return QVariant();
    }
}

bool RuleChain::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return setRowText(index, value, role, &RuleChainRow::tag);
}

QVariant RuleChain::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kAlignCentred;
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();

    switch (section) {
    case 0: return QStringLiteral("Tag");
    case 1: return QStringLiteral("IN Dev_ID");
    case 2: return QStringLiteral("IN_CH");
    case 3: return QStringLiteral("Type");
    case 4: return QStringLiteral("OUT Dev_ID");
    case 5: return QStringLiteral("OUT_CH");
    default: return QVariant();
    }
}
