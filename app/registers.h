#pragma once

#include <QVector>

class QModbusReply;
class QObject;
class QStatusBar;

// Reply handling of the register helpers (registers.cpp) for the page code
// that sends its own requests.

// A reply that finished before its handler was connected still has to
// reach it (an error must not go unreported): emits its finished signal
// again from the event loop, so it is handled like every other reply.
void deliverIfFinished(QModbusReply *reply);

// The read reply that a reply slot was called for (its sender), if the read
// succeeded. A failed read is shown in the status bar for 5000 ms and
// released; then, as for a sender that is no reply, the result is null.
QModbusReply *succeededReadReply(QObject *sender, QStatusBar *statusBar);

// Values of a read reply's result, at most its value count.
QVector<quint16> resultValues(const QModbusReply *reply);
