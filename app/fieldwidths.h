#pragma once

#include <QRect>
#include <QString>

class QFontMetrics;
class QLineEdit;
class QWidget;

// Text patterns for the widest value of a field: '#' stands for the widest
// decimal digit, '%' for the widest hex digit, '~' for the widest weekday
// abbreviation of the C locale, '@' for one character of free text (counted
// at the font's average character width); other characters stand for
// themselves.
namespace FieldWidths {

// The pattern as text, '@' left out.
QString widestText(const QFontMetrics &fm, const QString &pattern);

// The width the pattern's text takes in the font.
int patternWidth(const QFontMetrics &fm, const QString &pattern);

// The area a line edit draws its text in, in its own coordinates.
QRect textArea(const QLineEdit *edit);

} // namespace FieldWidths

// Gives each value field of the form (and of its dialogs' forms) at least
// the width its widest legal value needs in the field's current font and
// style, so that no value the device can hold shows only in part. Widths
// only grow, so calling it again after a change of style sheet keeps room
// for the widest of the styles seen.
void fitFieldWidths(QWidget *form);

// Widens each header section of the form's tables that is too narrow for
// its caption at the current font. A table that shows no horizontal scroll
// bar takes the room from sections wider than their own captions need, so
// that its columns keep their total width; where that is not enough, it
// scrolls.
void fitHeaderCaptions(QWidget *form);
