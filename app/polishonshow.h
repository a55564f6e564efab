#pragma once

class QWidget;

// Leaves a dialog that its window makes while the window is being built
// unpolished and unfitted until it is first shown (its native window is
// made): the window's style sheet and fit then pass it by, and it is
// polished and fitted under whichever sheet is in place by then.
void polishOnFirstShow(QWidget *dialog);
