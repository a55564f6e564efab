#pragma once

#include <QModbusDataUnit>
#include <QVector>

#include <functional>

class QComboBox;
class QModbusReply;
class QObject;
class QString;

// Reply handling of the register helpers (registers.cpp) for the page code
// that sends its own requests, what a read shows in a combo box, the box
// that refuses an input and the way a reply's handler shows a box.

// A reply that finished before its handler was connected still has to
// reach it (an error must not go unreported): emits its finished signal
// again from the event loop, so it is handled like every other reply.
void deliverIfFinished(QModbusReply *reply);

// The exception code of a reply with the protocol error: the first data
// byte of the device's exception response; 0xff when it carries none.
uint exceptionCode(const QModbusReply *reply);

// The holding registers from start with values, for a write.
QModbusDataUnit holding(int start, const QVector<quint16> &values);

// Values of a read reply's result, at most its value count.
QVector<quint16> resultValues(const QModbusReply *reply);

// Sets box to the item at index, a value read from the device; an index
// that names no item leaves it without one.
void showItemIndex(QComboBox *box, int index);

// Information box of a refused input: no parent, titled "Error", one OK
// button; returns once it is closed.
void showError(const QString &text);

// Runs showBox (which shows a box as it stands) from the event loop once the
// running handler has returned. The client sends nothing until the handler
// of a reply's finished signal is over, so a box opened inside one, or in a
// command it runs, would hold every later request while it is up. The box
// is dropped only when the application quits first.
void showBoxAfterHandler(std::function<void()> showBox);

// Whether a username and password fit the device's credential fields
// (eight registers each): at most 16 Latin-1 characters each, no control
// character. Otherwise an "Error" box says why.
bool credentialsFit(const QString &username, const QString &password);
