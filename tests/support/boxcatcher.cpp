/*
 * Finds visible message boxes by polling the application's top-level widgets, records what each
 * one showed, and closes it by a button click or directly. sweep() drives this: a new box goes to
 * record(), then to close(), or first to actOn() when a callback is set. m_open carries boxes that
 * are not closed yet to the next sweep.
 */
#include "tests/support/boxcatcher.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>

#include <algorithm>

BoxCatcher::BoxCatcher(QObject *parent)
    : QObject(parent)
{
    // The timer also fires inside the event loop of a box's exec(), so a box that blocks its
    // caller is still swept.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &BoxCatcher::sweep);
    m_timer.start();
}

void BoxCatcher::clear()
{
    m_boxes.clear();
    // These boxes may still be open though their records are gone; -1 keeps close() from marking a
    // later box's record as forced.
    for (Open &open : m_open)
        open.index = -1;
}

BoxCatcher::Open BoxCatcher::record(QMessageBox *box)
{
    Box seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.iconText = box->windowIconText();
    seen.icon = box->icon();
    seen.hadButtons = !box->buttons().isEmpty();
    seen.hadParent = box->parentWidget() != nullptr;
    seen.buttons = box->standardButtons();
    seen.defaultButton = box->standardButton(box->defaultButton());
    m_boxes.append(seen);

    Open open{box, m_boxes.size() - 1, QElapsedTimer()};
    open.since.start();
    return open;
}

bool BoxCatcher::close(QMessageBox *box, const Open &open)
{
    QAbstractButton *answer =
        (m_answer != QMessageBox::NoButton) ? box->button(m_answer) : nullptr;
    if (answer) {
        answer->click();
    } else if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else if (!box->buttons().isEmpty()) {
        // The box has buttons, but neither the chosen one nor OK, so it is closed without a click.
        box->done(0);
    } else if (open.since.elapsed() >= m_grace) {
        if (open.index >= 0 && open.index < m_boxes.size())
            m_boxes[open.index].forced = true;
        box->done(0);
    } else {
        // A box without buttons stays open for later sweeps until m_grace has passed.
        return false;
    }
    return true;
}

void BoxCatcher::actOn(const QPointer<QMessageBox> &box, const Open &open)
{
    m_whileOpen(m_boxes.value(open.index));
    m_acting.removeAll(box);
    m_acting.removeAll(nullptr);
    // Once in m_open the box counts as seen, so the callback does not run for it again.
    if (box && box->isVisible() && !close(box, open))
        m_open.append(open);
}

void BoxCatcher::sweep()
{
    QList<Open> stillOpen;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible() || m_acting.contains(box))
            continue;

        // A box left open over several sweeps is recorded once.
        const auto known = std::find_if(m_open.cbegin(), m_open.cend(),
                                        [box](const Open &open) { return open.box == box; });
        const bool seenBefore = known != m_open.cend();
        const Open open = seenBefore ? *known : record(box);

        // The act runs from a timer of its own, so that this one goes on
        // sweeping the other boxes meanwhile (a timer does not fire again
        // while its own handler runs).
        if (m_whileOpen && !seenBefore) {
            const QPointer<QMessageBox> guard(box);
            m_acting.append(guard);
            QTimer::singleShot(0, this, [this, guard, open] { actOn(guard, open); });
            continue;
        }

        if (!close(box, open))
            stillOpen.append(open);
    }
    m_open = stillOpen;
}
