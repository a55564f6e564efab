#pragma once

#include <QString>

class MainWindow;
class logindialog;

// Fills in a shown login dialog and presses nothing: "485" mode with
// deviceId typed in when deviceId is not empty (else the mode stays), then
// user and password.
void fillLogin(logindialog *dialog, const QString &user, const QString &password,
               const QString &deviceId = QString());

// Presses the window's Connect button and, once the login dialog shows,
// fills it in and presses Login: "USB" mode when deviceId is empty,
// otherwise "485" mode with that ID typed in. Returns when the Connect
// command has returned; false when the dialog never showed.
bool connectAndLogin(MainWindow *window, const QString &user, const QString &password,
                     const QString &deviceId = QString());
