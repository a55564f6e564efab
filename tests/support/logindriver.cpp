#include "logindriver.h"

#include "logindialog.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

template <typename T>
T *control(QObject *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("login dialog has no control %s", name);
    return found;
}

} // namespace

bool connectAndLogin(MainWindow *window, const QString &user, const QString &password,
                     const QString &deviceId)
{
    bool filled = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        logindialog *dialog = window->findChild<logindialog *>();
        if (filled || !dialog || !dialog->isVisible())
            return;
        filled = true;
        poll.stop();
        if (!deviceId.isEmpty()) {
            control<QComboBox>(dialog, "portTypeComboBox")->setCurrentIndex(1);
            QTest::keyClicks(control<QLineEdit>(dialog, "deviceIdLineEdit"), deviceId);
        }
        control<QLineEdit>(dialog, "usernameLineEdit")->setText(user);
        control<QLineEdit>(dialog, "passwordLineEdit")->setText(password);
        control<QPushButton>(dialog, "loginPushButton")->click();
    });
    poll.start();
    window->ui->connectButton->click();
    return filled;
}
