#include "polishonshow.h"

#include "fieldwidths.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace {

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

void polishOnFirstShow(QWidget *dialog)
{
    if (!dialog || dialog->testAttribute(Qt::WA_WState_Created))
        return;
    new FirstShowPolish(dialog);
}
