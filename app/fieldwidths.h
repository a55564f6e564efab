#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QFontMetrics;
class QLineEdit;
class QWidget;

// Text patterns for the widest value of a field: '#' stands for the widest
// decimal digit, '%' for the widest hex digit, '~' for the widest weekday
// abbreviation of the C locale, '@' for one character of free text (counted
// at the font's average character width), "[...]" for the widest character
// of a set (ranges such as a-z allowed; a '-' first or last stands for
// itself); other characters stand for themselves.
namespace FieldWidths {

// One field of a window, by object name, and the widest value it shows.
struct Widest
{
    const char *field;
    QString pattern;
};

// Registers the widest values of fields of the windows of class
// windowClass (the main window "MainWindow", a dialog's class name). Kept
// as a file-scope object beside the code that fills the fields; a field may
// be named more than once (the widest of its patterns counts).
class Declare
{
public:
    Declare(const char *windowClass, std::initializer_list<Widest> fields);
};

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

// The pattern as text, '@' left out.
QString widestText(const QFontMetrics &fm, const QString &pattern);

// The width the pattern's text takes in the font.
int patternWidth(const QFontMetrics &fm, const QString &pattern);

// The patterns declared for the named field of a window class.
QStringList declared(const QString &windowClass, const QString &field);
// The window classes and field names declared, as "class/field".
QStringList declaredFields();

// Every declared name that matched no widget when its window was fitted, as
// "class/field"; each is also reported as a warning.
QStringList unmatchedNames();

// The area a line edit draws its text in, in its own coordinates.
QRect textArea(const QLineEdit *edit);

} // namespace FieldWidths

// Fits a window and the dialogs it holds to the running font and style:
// each declared field gets the width its widest value needs, each combo box
// the width of its widest item, each hand-placed layout holder of a dialog
// the width its layout needs, and a dialog of fixed size the width its
// children need. Widths never fall below the form's own. Called when a
// window is built and whenever a style sheet reaches it.
void fitWindow(QWidget *window);

// Widens each header section of the form's tables that is too narrow for
// its caption at the current font. A table that shows no horizontal scroll
// bar takes the room from sections wider than their own captions need, so
// that its columns keep their total width; where that is not enough, it
// scrolls.
void fitHeaderCaptions(QWidget *form);
