#pragma once

#include <QString>
#include <QtGlobal>

// Unix seconds as local time "yyyy-MM-dd hh:mm:ss ddd".
QString formatTimestamp(quint32 unixSeconds);
