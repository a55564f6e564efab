/*
 * Drives the login dialog while the Connect command is still running. A repeating timer, started
 * before the click, looks for a visible dialog from the event loop that runs meanwhile;
 * fillLogin() enters the values and the timer's handler then clicks Login.
 */
#include "tests/support/logindriver.h"

#include "app/link/logindialog.h"
#include "app/window/mainwindow.h"
#include "tests/support/devicetest.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

void fillLogin(logindialog *dialog, const QString &user, const QString &password,
               const QString &deviceId)
{
    if (!deviceId.isEmpty()) {
        control<QComboBox>(dialog, "portTypeComboBox")->setCurrentIndex(1);
        QTest::keyClicks(control<QLineEdit>(dialog, "deviceIdLineEdit"), deviceId);
    }
    control<QLineEdit>(dialog, "usernameLineEdit")->setText(user);
    control<QLineEdit>(dialog, "passwordLineEdit")->setText(password);
}

bool connectAndLogin(MainWindow *window, const QString &user, const QString &password,
                     const QString &deviceId)
{
    bool filled = false;
    QTimer poll;
    poll.setInterval(5);
    // Capturing locals by reference holds because poll is itself a local, so the connection ends
    // with this call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        logindialog *dialog = window->findChild<logindialog *>();
        if (filled || !dialog || !dialog->isVisible())
            return;
        // Set before the click, which may run events: a further tick must not fill the dialog
        // again.
        filled = true;
        poll.stop();
        fillLogin(dialog, user, password, deviceId);
        control<QPushButton>(dialog, "loginPushButton")->click();
    });
    poll.start();
    window->ui->connectButton->click();
    return filled;
}
