/*
 * Feeds the rule chain table: cell turns one RuleChainRow into the value of a column and
 * headerText gives the column's title. Edits go through setData, which names the tag as the field
 * an edit changes.
 */
#include "pages/rtu/rulechainmodel.h"

#include "pages/rtu/channelpair.h"

RuleChain::RuleChain(QObject *parent)
    : RowListModel(7, Qt::AlignHCenter | Qt::AlignVCenter, parent)
{
}

QVariant RuleChain::cell(const RuleChainRow &row, int column) const
{
    switch (column) {
    case 0: return row.tag;
    case 1: return int(row.inDevId);
    case 2: return int(row.inChannel);
    case 3: {
        // A type without a text comes back as a null string; the invalid variant then leaves the
        // cell blank.
        const QString text = ChannelPair::typeText(row.type);
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case 4: return int(row.outDevId);
    case 5: return int(row.outChannel);
    // Column 6 has a value but no case in headerText, so its title is empty.
    case 6: return int(row.index);
    default: return QVariant();
    }
}

bool RuleChain::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return setRowText(index, value, role, &RuleChainRow::tag);
}

QVariant RuleChain::headerText(int section) const
{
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
