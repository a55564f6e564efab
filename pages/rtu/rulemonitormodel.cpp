/*
 * Feeds the chain monitor table: cell turns one MonitorRow into the value of a column, with type
 * and result shown as the texts that ChannelPair gives for them. headerText has a title for each
 * of the five columns, and setData names the tag as the field an edit changes.
 */
#include "pages/rtu/rulemonitormodel.h"

#include "pages/rtu/channelpair.h"

ruleMonitor::ruleMonitor(QObject *parent)
    : RowListModel(5, Qt::AlignHCenter | Qt::AlignVCenter, parent)
{
}

QVariant ruleMonitor::cell(const MonitorRow &row, int column) const
{
    switch (column) {
    case 0: return row.tag;
    case 1: return int(row.value);
    case 2: {
        // A null text means the type has no name, and the cell stays blank.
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

QVariant ruleMonitor::headerText(int section) const
{
    switch (section) {
    case 0: return QStringLiteral("Tag");
    case 1: return QStringLiteral("Value");
    case 2: return QStringLiteral("Type");
    case 3: return QStringLiteral("Result");
    case 4: return QStringLiteral("TimeStamp");
    default: return QVariant();
    }
}
