#include "pages/rtu/eventlogmodel.h"

#include "app/regcodec.h"
#include "pages/rtu/channelpair.h"

#include <algorithm>

namespace {

const int kAlignCentred = int(Qt::AlignHCenter | Qt::AlignVCenter);
const int kColumnCount = 6;

bool lessByTag(const EventRow &a, const EventRow &b)
{
    return a.tag < b.tag;
}

bool lessByType(const EventRow &a, const EventRow &b)
{
    return a.type < b.type;
}

bool lessByTimeStamp(const EventRow &a, const EventRow &b)
{
    return a.timestamp < b.timestamp;
}

} // namespace

int eventLogModel::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

QVariant eventLogModel::data(const QModelIndex &index, int role) const
{
    if (!hasRow(index))
        return QVariant();

    if (role == Qt::TextAlignmentRole)
        return kAlignCentred;
    if (role != Qt::DisplayRole)
        return QVariant();

    const EventRow &row = rows.at(index.row());
    switch (index.column()) {
    case 0: return row.tag;
    case 1: return int(row.valueIn);
    case 2: {
        const QString text = ChannelPair::typeText(row.type);
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case 3: return int(row.valueOut);
    case 4: return ChannelPair::resultText(row.result);
    case 5: return formatTimestamp(row.timestamp);
    default: return QVariant();
    }
}

bool eventLogModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}

QVariant eventLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kAlignCentred;
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();

    switch (section) {
    case 0: return QStringLiteral("Tag");
    case 1: return QStringLiteral("Value Input");
    case 2: return QStringLiteral("Type");
    case 3: return QStringLiteral("Value Output");
    case 4: return QStringLiteral("Result");
    case 5: return QStringLiteral("TimeStamp");
    default: return QVariant();
    }
}

// Always ascending; the "Result" column puts the received order back.
void eventLogModel::sort(int column, Qt::SortOrder)
{
    QList<EventRow> sorted = rows;
    switch (column) {
    case 0:
        std::sort(sorted.begin(), sorted.end(), lessByTag);
        break;
    case 2:
        std::sort(sorted.begin(), sorted.end(), lessByType);
        break;
    case 4:
        sorted = receivedRows;
        break;
    case 5:
        std::sort(sorted.begin(), sorted.end(), lessByTimeStamp);
        break;
    default:
        break;
    }
    setList(sorted);
}
