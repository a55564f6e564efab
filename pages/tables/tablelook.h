#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QTableView>

#include <initializer_list>

// How the pages build their tables: the look they share, the Edit/Delete
// menu, the numbered rows.
namespace EntryTable {

// Row-wise single selection, grid and box frame, as all the pages' tables use.
void setLook(QTableView *view);

void setColumnWidths(QTableView *view, std::initializer_list<int> widths);

// count empty rows, numbered 0 to count - 1 in the given field.
template <class Row, class Number>
QList<Row> numberedRows(int count, Number Row::*number)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row row;
        row.*number = Number(i);
        rows.append(row);
    }
    return rows;
}

// A menu with the actions "Edit" and "Delete", in this order.
QMenu *editDeleteMenu(QTableView *view);

// The same, its actions triggering edit and remove of receiver; the view
// asks for a custom context menu, and each request goes to popup.
template <class Receiver, class Popup>
QMenu *editDeleteMenu(QTableView *view, Receiver *receiver, void (Receiver::*edit)(),
                      void (Receiver::*remove)(), Popup popup)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QMenu *menu = editDeleteMenu(view);
    QObject::connect(menu->actions().at(0), &QAction::triggered, receiver, edit);
    QObject::connect(menu->actions().at(1), &QAction::triggered, receiver, remove);
    QObject::connect(view, &QWidget::customContextMenuRequested, receiver, popup);
    return menu;
}

} // namespace EntryTable
