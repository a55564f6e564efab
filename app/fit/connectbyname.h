#pragma once

class QObject;

// Connects the receiver's slots named on_<object>_<signal> to the signals of
// the receiver and its descendants, exactly as QMetaObject::connectSlotsByName
// does: the same connections in the same order, the same warnings. It looks
// each object name up once instead of once per slot, which matters for a
// window with hundreds of slots and controls. The window and every dialog call it right after setupUi:
// their forms are generated without Qt's own call (uic -a, set in
// CMakeLists.txt).
void connectByName(QObject *receiver);
