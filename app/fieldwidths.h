#pragma once

class QWidget;

// Gives each value field of the window's form (and of its dialogs' forms)
// at least the width its widest legal value needs in the field's font, so
// that no value the device can hold shows only in part.
void fitFieldWidths(QWidget *form);
