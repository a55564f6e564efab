#include "boxcatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

BoxCatcher::BoxCatcher(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &BoxCatcher::sweep);
    m_timer.start();
}

void BoxCatcher::sweep()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        m_boxes.append({box->windowTitle(), box->text()});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    }
}
