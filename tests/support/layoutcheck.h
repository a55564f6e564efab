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

// Each caption (label, button, check box, radio button, group box title,
// combo item, tab) fits the area the style draws it in.
QStringList clippedCaptions(QWidget *root);

// The area a line edit draws its text in, in its own coordinates.
QRect textArea(const QLineEdit *edit);

// Whether the edit shows text (as it would display it) whole; if not,
// why.
QString clippedValue(QLineEdit *edit, const QString &text);

// Text made from a pattern in the widget's font: '%' stands for the widest
// hex digit, '#' for the widest decimal digit, '@' for the widest letter or
// digit, '~' for the widest weekday abbreviation of the C locale; other
// characters stand for themselves.
QString widest(const QWidget *widget, const QString &pattern);

} // namespace LayoutCheck
