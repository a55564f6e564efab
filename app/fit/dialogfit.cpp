#include "app/fit/dialogfit.h"

#include "app/fit/fieldwidths.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace {

// The form's width of a dialog or of a layout holder, kept at its first fit.
const char kFormWidthProperty[] = "fitBaseWidth";
// The form's margin right of a fixed-size dialog's rightmost part.
const char kFormMarginProperty[] = "fitBaseMargin";

// What the first fit of a dialog finds, or what it kept at the last one.
int kept(QWidget *w, const char *property, int found)
{
    const QVariant value = w->property(property);
    const int form = value.isValid() ? value.toInt() : found;
    w->setProperty(property, form);
    return form;
}

bool placedByHand(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    return parent && !w->isWindow() && !(parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(w)) >= 0);
}

int rightmostChild(const QWidget *window)
{
    int right = 0;
    for (const QObject *o : window->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (w && !w->isWindow() && !w->isHidden())
            right = qMax(right, w->geometry().right() + 1);
    }
    return right;
}

// Holds back the polish of a dialog and its parts until the dialog's first
// show, then polishes and fits it.
class FirstShowPolish : public QObject
{
public:
    explicit FirstShowPolish(QWidget *dialog)
        : QObject(dialog), dialog(dialog)
    {
        watched << dialog;
        for (QWidget *w : dialog->findChildren<QWidget *>())
            watched << w;
        for (const QPointer<QWidget> &w : qAsConst(watched))
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Marked polished by the window's polish; the style's work is
            // left to the first show.
            skipped.insert(object);
            return true;
        case QEvent::StyleChange:
            // The widgets take their new style when they are polished.
            restyled.insert(object);
            return true;
        case QEvent::WinIdChange:
            if (object == dialog)
                finish();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void finish()
    {
        for (const QPointer<QWidget> &w : qAsConst(watched))
            if (w)
                w->removeEventFilter(this);
        restyle(dialog);
        polish(dialog);
        fitWindow(dialog);
        deleteLater();
    }

    // The style changes held back, children before their parent as a new
    // style reaches them.
    void restyle(QWidget *w)
    {
        const QObjectList children = w->children();
        for (QObject *o : children)
            if (o->isWidgetType())
                restyle(static_cast<QWidget *>(o));
        if (restyled.contains(w)) {
            QEvent event(QEvent::StyleChange);
            QCoreApplication::sendEvent(w, &event);
        }
    }

    // What the polish would have done, in its order: a widget, then its
    // children, then its parent told.
    void polish(QWidget *w)
    {
        if (!skipped.contains(w)) {
            w->ensurePolished();
            return;
        }
        QEvent event(QEvent::Polish);
        QCoreApplication::sendEvent(w, &event);
        const QObjectList children = w->children();
        for (QObject *o : children)
            if (o->isWidgetType())
                polish(static_cast<QWidget *>(o));
        QWidget *parent = w->parentWidget();
        if (w != dialog && parent) {
            QChildEvent polished(QEvent::ChildPolished, w);
            QCoreApplication::sendEvent(parent, &polished);
        }
    }

    QWidget *const dialog;
    QList<QPointer<QWidget>> watched;
    QSet<QObject *> skipped;
    QSet<QObject *> restyled;
};

} // namespace

void fitDialog(QDialog *dialog)
{
    const QWidget *parent = dialog->parentWidget();
    const bool windowBeingBuilt = parent && !parent->window()->testAttribute(Qt::WA_WState_Polished);
    if (windowBeingBuilt && !dialog->testAttribute(Qt::WA_WState_Created))
        new FirstShowPolish(dialog);
    else
        fitWindow(dialog);
}

void fitPlacedParts(QWidget *dialog)
{
    if (qobject_cast<QMainWindow *>(dialog))
        return;
    QList<QWidget *> inside = dialog->findChildren<QWidget *>();
    std::reverse(inside.begin(), inside.end());   // inner holders first
    for (QWidget *holder : inside) {
        if (!holder->layout() || !placedByHand(holder) || holder->window() != dialog)
            continue;
        holder->layout()->activate();
        const int needed = holder->layout()->totalMinimumSize().width();
        const int width = qMax(kept(holder, kFormWidthProperty, holder->width()), needed);
        if (holder->width() != width)
            holder->resize(width, holder->height());
    }
    if (dialog->layout() || dialog->minimumWidth() != dialog->maximumWidth())
        return;
    const int margin = kept(dialog, kFormMarginProperty, qMax(0, dialog->width() - rightmostChild(dialog)));
    const int base = kept(dialog, kFormWidthProperty, dialog->width());
    const int width = qMax(base, rightmostChild(dialog) + margin);
    if (dialog->width() != width)
        dialog->setFixedWidth(width);
}
