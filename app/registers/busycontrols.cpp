/*
 * Switches controls off for the life of the object and gives them their earlier state back in the
 * destructor, passing over null ones and those deleted meanwhile.
 */
#include "app/registers/busycontrols.h"

#include <QAction>
#include <QWidget>

BusyControls::BusyControls(std::initializer_list<QWidget *> widgets,
                           const QList<QAction *> &actions)
{
    for (QWidget *w : widgets) {
        if (!w)
            continue;
        // WA_ForceDisabled reflects the widget's own setEnabled(false), whereas isEnabled() is
        // also false under a disabled parent.
        m_widgets.append({w, !w->testAttribute(Qt::WA_ForceDisabled)});
        w->setEnabled(false);
    }
    for (QAction *a : actions) {
        if (!a)
            continue;
        m_actions.append({a, a->isEnabled()});
        a->setEnabled(false);
    }
}

BusyControls::~BusyControls()
{
    // Backwards, so that a control listed twice ends as it began.
    for (int i = m_widgets.size() - 1; i >= 0; --i) {
        if (m_widgets.at(i).widget)
            m_widgets.at(i).widget->setEnabled(m_widgets.at(i).enabled);
    }
    for (int i = m_actions.size() - 1; i >= 0; --i) {
        if (m_actions.at(i).action)
            m_actions.at(i).action->setEnabled(m_actions.at(i).enabled);
    }
}
