#pragma once

class QObject;

// Connects the receiver's slots named on_<object>_<signal> to the signals of
// the receiver and its descendants, exactly as QMetaObject::connectSlotsByName
// does: the same connections in the same order, the same warnings. With many
// slots (the window: hundreds of slots and controls) it looks each object
// name up once instead of once per slot; with few it matches names without
// copying them. The window and every dialog call it right after setupUi:
// their forms are generated without Qt's own call (uic -a, set in
// CMakeLists.txt).
void connectByName(QObject *receiver);
