#pragma once

#include <initializer_list>

#include <QList>
#include <QPointer>

class QAction;
class QWidget;

// Disables controls while a command that waits for the event loop runs, so
// that neither the command itself nor one that writes what it reads can be
// started meanwhile. Each control gets its own enabled state back at the
// end (a page disabled around it does not count as its state).
class BusyControls
{
public:
    BusyControls(std::initializer_list<QWidget *> widgets,
                 const QList<QAction *> &actions = {});
    ~BusyControls();

    BusyControls(const BusyControls &) = delete;
    BusyControls &operator=(const BusyControls &) = delete;

private:
    struct Saved
    {
        QPointer<QWidget> widget;
        bool enabled;
    };
    struct SavedAction
    {
        QPointer<QAction> action;
        bool enabled;
    };
    QList<Saved> m_widgets;
    QList<SavedAction> m_actions;
};
