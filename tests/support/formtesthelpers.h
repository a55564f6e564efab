#pragma once

#include <QSizePolicy>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QComboBox;
class QGridLayout;
class QLayout;
class QWidget;

// Small readers shared by the form tests.

// The texts of a combo box's items, in order.
QStringList comboItems(const QComboBox *box);

// The page (a tab of a tab widget) that holds w, or nullptr.
QWidget *pageOf(QWidget *w);

// "Fixed", "Preferred", ... as the form names a size policy.
QString policyName(QSizePolicy::Policy p);

// "H V" of a size policy, with " hs vs" added when either stretch is set.
QString policyText(const QSizePolicy &sp);

// "first", ..., "last" as texts.
QStringList numbers(int first, int last);

// Where w sits in its parent's layout: "row,column" in a grid, with
// ",rowspan,colspan" added when either is not 1; "hN" for the Nth item of a
// box layout; empty when w is not an item of its parent's own layout.
QString cellOf(QWidget *w);

// Row and column of the widget or nested layout called name in grid; false
// when it is not there, spans more than one row or other than columnSpan
// columns.
bool gridCell(QGridLayout *grid, const QString &name, int *row, int *column, int columnSpan = 1);

// What a layout holds, in order: object names of widgets and nested layouts,
// "spacer" for spacer items.
QStringList layoutItems(QLayout *layout);
