/*
 * Applies the shared table look and column widths, and builds the row menu as a child of its view.
 */
#include "pages/tables/tablelook.h"

#include <QCoreApplication>

namespace EntryTable {

void setLook(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->setFrameShape(QFrame::Box);
}

void setColumnWidths(QTableView *view, std::initializer_list<int> widths)
{
    int column = 0;
    for (int width : widths)
        view->setColumnWidth(column++, width);
}

QMenu *editDeleteMenu(QTableView *view)
{
    // Captions of the window's menus.
    auto *menu = new QMenu(view);
    // Edit must come first: the overload that connects the actions finds them by position, 0 for
    // edit and 1 for remove.
    menu->addAction(new QAction(QCoreApplication::translate("MainWindow", "Edit"), menu));
    menu->addAction(new QAction(QCoreApplication::translate("MainWindow", "Delete"), menu));
    return menu;
}

} // namespace EntryTable
