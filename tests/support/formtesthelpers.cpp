/*
 * Turns widgets, layouts and size policies into short texts and lists that tests can compare with
 * expected values. The functions keep no state and only read the widgets they are given.
 */
#include "tests/support/formtesthelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLayout>
#include <QStackedWidget>
#include <QWidget>

QStringList comboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QWidget *pageOf(QWidget *w)
{
    // Climbs until the parent is a stacked widget, which is what a QTabWidget keeps its pages in.
    // With nested stacks the innermost page is returned.
    while (w && !qobject_cast<QStackedWidget *>(w->parentWidget()))
        w = w->parentWidget();
    return w;
}

QString policyName(QSizePolicy::Policy p)
{
    switch (p) {
    case QSizePolicy::Fixed: return "Fixed";
    case QSizePolicy::Minimum: return "Minimum";
    case QSizePolicy::Maximum: return "Maximum";
    case QSizePolicy::Preferred: return "Preferred";
    case QSizePolicy::Expanding: return "Expanding";
    case QSizePolicy::MinimumExpanding: return "MinimumExpanding";
    case QSizePolicy::Ignored: return "Ignored";
    }
    return "?";
}

QString policyText(const QSizePolicy &sp)
{
    QString text = policyName(sp.horizontalPolicy()) + " " + policyName(sp.verticalPolicy());
    // Both stretches are written once either is set, as in "Preferred Fixed 0 1".
    if (sp.horizontalStretch() || sp.verticalStretch())
        text += QString(" %1 %2").arg(sp.horizontalStretch()).arg(sp.verticalStretch());
    return text;
}

QStringList numbers(int first, int last)
{
    QStringList list;
    for (int n = first; n <= last; ++n)
        list << QString::number(n);
    return list;
}

QString cellOf(QWidget *w)
{
    QLayout *layout = w->parentWidget() ? w->parentWidget()->layout() : nullptr;
    if (!layout)
        return QString();
    // indexOf looks only at the layout's own items, so a widget in a nested layout gives -1.
    const int index = layout->indexOf(w);
    if (index < 0)
        return QString();
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int r, c, rs, cs;
        grid->getItemPosition(index, &r, &c, &rs, &cs);
        if (rs == 1 && cs == 1)
            return QString("%1,%2").arg(r).arg(c);
        // A widget in row 2, column 0 that spans three columns gives "2,0,1,3".
        return QString("%1,%2,%3,%4").arg(r).arg(c).arg(rs).arg(cs);
    }
    // The index counts from 0 and includes spacers, so a widget after one leading spacer gives
    // "h1".
    return QString("h%1").arg(index);
}

bool gridCell(QGridLayout *grid, const QString &name, int *row, int *column, int columnSpan)
{
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem *item = grid->itemAt(i);
        // A spacer has neither widget nor layout, so obj is null and the item is passed over.
        const QObject *obj = item->widget() ? static_cast<QObject *>(item->widget())
                                            : static_cast<QObject *>(item->layout());
        if (obj && obj->objectName() == name) {
            int rowSpan = 0, columns = 0;
            // row and column are filled in even when the span test then fails; without a match
            // they keep their old values.
            grid->getItemPosition(i, row, column, &rowSpan, &columns);
            return rowSpan == 1 && columns == columnSpan;
        }
    }
    return false;
}

QStringList layoutItems(QLayout *layout)
{
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->spacerItem())
            items << "spacer";
        else if (item->widget())
            items << item->widget()->objectName();
        else if (item->layout())
            items << item->layout()->objectName();
        else
            items << "?";
    }
    return items;
}
