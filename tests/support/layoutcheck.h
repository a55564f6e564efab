#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;

// Checks of what a window shows on screen. Each returns what it found
// wrong, one line per fault; an empty list means all is well.
namespace LayoutCheck {

// The form controls (named widgets of the usual control classes) under
// root, root included, that are visible now.
QList<QWidget *> visibleControls(QWidget *root);

// The area of top that is seen, in top's coordinates: for a main window the
// part between the menu bar and the status bar, for others all of it.
QRect seenArea(QWidget *top);

// Each control lies wholly inside the seen area and inside every ancestor.
QStringList outOfView(QWidget *root);

// A click at each control's centre reaches it (or one of its children).
QStringList unreachable(QWidget *root);

// No two controls overlap, unless one holds the other.
QStringList overlapping(QWidget *root);

// Each widget that holds a layout and is placed by hand keeps clear of the
// controls around it: its layout spreads its rows over all of it, so a
// taller font brings them up to its edges.
QStringList crowdedLayouts(QWidget *root);

// Each caption (label, button, check box, radio button, group box title,
// combo item, tab) fits the area the style draws it in.
QStringList clippedCaptions(QWidget *root);

// Whether the edit shows text whole, as the edit itself decides: with the
// cursor at the text's end it does not scroll the text's start out of
// view. Needs the edit on screen.
QString scrolledValue(QLineEdit *edit, const QString &text);

// Whether the edit shows text whole and does not scroll it
// (scrolledValue), and lays its line out inside itself. Needs the edit on
// screen.
QString clippedValue(QLineEdit *edit, const QString &text);

} // namespace LayoutCheck
