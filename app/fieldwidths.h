#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QComboBox;
class QFont;
class QLineEdit;
class QWidget;

// Text patterns for the widest value of a field: '#' stands for the widest
// decimal digit, '%' for the widest hex digit, '~' for the widest weekday
// abbreviation of the C locale, '@' for one character of free text (counted
// at the font's average character width), "[...]" for the widest character
// of a set (ranges such as a-z allowed; a '-' first or last stands for
// itself); other characters stand for themselves.
namespace FieldWidths {

// Declares the widest value a field shows, in the field's own window's
// set-up code; fitWindow gives the field the room for it. A field may be
// declared more than once: the widest of its patterns counts. A combo box
// declared so is an editable one, its edit the field.
void declare(QLineEdit *field, const QString &pattern);
void declare(QComboBox *field, const QString &pattern);

// The patterns declared for the field (none for any other widget).
QStringList declared(const QWidget *field);

// A pattern for count characters, each any of the set (as inside "[...]").
QString anyOf(const QString &set, int count);
// Names, versions and serial numbers that a device reports.
QString deviceText(int count);
// Names the operator gives and the device keeps (any printable ASCII).
QString nameText(int count);
// Free text of count characters.
QString freeText(int count);
// Bytes as two hex digits each, separated by blanks.
QString hexBytes(int count);
// A time stamp as "yyyy-MM-dd hh:mm:ss ddd".
QString timeStamp();

// The pattern as text in the font, '@' left out. The widest character of
// each set is worked out once per font.
QString widestText(const QFont &font, const QString &pattern);

// The width the pattern's text takes in the font.
int patternWidth(const QFont &font, const QString &pattern);

// The area a line edit draws its text in, in its own coordinates.
QRect textArea(const QLineEdit *edit);

} // namespace FieldWidths

// Fits a window and the dialogs it holds to the running font and style:
// each declared field gets the width its widest value needs, each combo box
// the width of its widest item, each hand-placed layout holder of a dialog
// the width its layout needs, and a dialog of fixed size the width its
// children need. Widths never fall below the form's own. Called once a
// window is built with its style sheet, and whenever a new sheet reaches it.
// A window that belongs to another one not yet polished is left to that
// one's fit: fonts and frames are known only once the sheet is in place.
void fitWindow(QWidget *window);

// Widens each header section of the form's tables that is too narrow for
// its caption at the current font. A table that shows no horizontal scroll
// bar takes the room from sections wider than their own captions need, so
// that its columns keep their total width; where that is not enough, it
// scrolls.
void fitHeaderCaptions(QWidget *form);
