#pragma once

#include <QByteArray>
#include <QStringList>

// The serial ports of the system as the serial port library names them
// (the same ports, the same order), read straight from sysfs: a tty class
// device is a port when it has a parent device, except a port of the
// serial8250 driver that has no UART behind it; of the ttys without a
// parent only Bluetooth (rfcomm0-255), null-modem (tnt) and gadget (ttyGS)
// ports count. Ports come in the order of their device paths.
// Walking sysfs directly takes a few hundred system calls where the
// library's udev enumeration takes thousands.

// Decides whether a serial8250 port (given by its device node) has a UART.
using SerialUartProbe = bool (*)(const QByteArray &deviceNode);

// The ports under the sysfs tree at sysRoot ("/sys" on a running system).
// ok is false when the tree has no readable tty class.
QStringList serialPortNamesIn(const QByteArray &sysRoot, SerialUartProbe probe, bool *ok);

// The system's ports; falls back to the serial port library's own listing
// when sysfs cannot be read.
QStringList systemSerialPortNames();
