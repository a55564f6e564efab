/*
 * Turns event rows into table cells and sorts them by tag, type or timestamp. Sorting reorders a
 * copy of the model's rows and sets it as the new list, while receivedRows stays untouched as the
 * way back to the received order. The owner must fill receivedRows along with the list, or a sort
 * by column 4 brings up other rows.
 */
#include "pages/rtu/eventlogmodel.h"

#include "app/registers/regcodec.h"
#include "pages/rtu/channelpair.h"

#include <algorithm>

namespace {

bool lessByTag(const EventRow &a, const EventRow &b)
{
    // Compares text, not numbers: "T10" comes before "T2".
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

eventLogModel::eventLogModel(QObject *parent)
    : RowListModel(6, Qt::AlignHCenter | Qt::AlignVCenter, parent)
{
}

QVariant eventLogModel::cell(const EventRow &row, int column) const
{
    switch (column) {
    case 0: return row.tag;
    case 1: return int(row.valueIn);
    case 2: {
        const QString text = ChannelPair::typeText(row.type);
        // A type code above 3 has no text and leaves the cell empty.
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case 3: return int(row.valueOut);
    case 4: return ChannelPair::resultText(row.result);
    case 5: return formatTimestamp(row.timestamp);
    default: return QVariant();
    }
}

QVariant eventLogModel::headerText(int section) const
{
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
        // std::sort is not stable, so events with equal keys may change places.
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
        // The two value columns keep the order shown now.
        break;
    }
    setList(sorted);
}
