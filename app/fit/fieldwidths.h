#pragma once

#include "app/fit/fieldpatterns.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

namespace FieldWidths {

// Declares the widest value a field shows (a pattern, fieldpatterns.h), in
// the field's own window's set-up code; fitWindow gives the field the room
// for it. A field may be declared more than once: the widest of its
// patterns counts. A combo box declared so is an editable one, its edit the
// field.
void declare(QLineEdit *field, const QString &pattern);
void declare(QComboBox *field, const QString &pattern);

// The patterns declared for the field (none for any other widget).
QStringList declared(const QWidget *field);

} // namespace FieldWidths

// Fits a window and the dialogs it holds to the running font and style:
// each declared field gets the width its widest value needs, each combo box
// the width of its widest item, and each dialog's hand-placed parts the
// room they need (fitPlacedParts). Widths never fall below the form's own.
// Called once a window is built with its style sheet, and whenever a new
// sheet reaches it; a dialog's own fit starts from fitDialog. Dialogs not
// polished yet are left to their own fit: fonts and frames are known only
// once the sheet is in place.
void fitWindow(QWidget *window);
