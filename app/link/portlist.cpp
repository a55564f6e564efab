#include "app/link/portlist.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSerialPortInfo>

QStringList systemSerialPortNames()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names << info.portName();
    return names;
}

QString deviceDirectory()
{
#ifdef Q_OS_UNIX
    return QStringLiteral("/dev");
#else
    return QString();
#endif
}

QByteArray directoryStamp(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    const QFileInfo info(path);
    if (!info.isDir())
        return QByteArray();
    // Times have millisecond steps; the size of a device file system's
    // directory follows its entries, which catches a change within one step.
    return QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' '
        + QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch()) + ' '
        + QByteArray::number(info.size());
}
