#pragma once

class QDialog;
class QWidget;

// The fit of a dialog, started once by its constructor after its fields are
// declared. A dialog its window makes while the window is still being built
// is left unpolished and unfitted until it is first shown (its native window
// is made): the window's style sheet and fit pass it by, and it is polished
// and fitted under whichever sheet is in place by then. Any other dialog is
// fitted at once. Either way, each new sheet of its window fits it again.
void fitDialog(QDialog *dialog);

// Sizes a dialog whose form places its parts by hand: each layout holder
// as wide as its layout needs, and a dialog of fixed width as wide as its
// parts with the form's margin; never below the form's widths. Part of
// fitWindow; a main window has no such parts.
void fitPlacedParts(QWidget *dialog);
