/*
 * Formats unsigned Unix seconds as local time, so values past 2038 stay positive.
 */
#include "regcodec_time.h"

#include <QDateTime>

QString formatTimestamp(quint32 unixSeconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(unixSeconds), Qt::LocalTime);
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"));
}
