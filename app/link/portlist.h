#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The system's serial ports by name, as the serial port library lists them
// (same ports, same order).
QStringList systemSerialPortNames();

// The directory that holds the device nodes ("/dev"); empty where the
// system has none.
QString deviceDirectory();

// A stamp of the directory at path that moves when an entry comes or goes:
// its modification and change times and its size. Empty when path is empty
// or no directory.
QByteArray directoryStamp(const QString &path);
