#pragma once

#include <QDialog>
#include <QString>

#include "app/registers/session.h"

class MainWindow;
class QCloseEvent;
class QModbusReply;

namespace Ui {
class logindialog;
}

// Sets up the serial link, opens it and writes the operator's credentials
// to the device. A login the device takes goes to the main window's
// session (which sets loggedIn). The link that its Login opens is the
// dialog's own until a login is taken on it or it closes; a refusal and a
// login given up (the dialog closed before one was taken) close only that
// link, at once.
class logindialog : public QDialog
{
    Q_OBJECT

public:
    explicit logindialog(QWidget *parent = nullptr);
    ~logindialog() override;

    Ui::logindialog *ui = nullptr;
    QString deviceUsername;
    QString devicePassword;

public slots:
    void on_loginPushButton_clicked();
    void on_quitPushButton_clicked();
    void on_portTypeComboBox_currentTextChanged(const QString &text);
    void on_deviceIdLineEdit_textEdited(const QString &text);
    void ReadReady();

    // Escape dismisses the dialog like its close button does.
    void reject() override;

public:
    // The Connect command is done with the dialog: it goes now, or once
    // the last login answer it awaits is in, so that a repeat's refusal
    // is still told.
    void dismiss();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *mainWindow() const;
    void finishLogin(QModbusReply *reply);
    // Closes the link up now if it is the one this dialog's Login opened
    // and no login has been taken on it: the session under way is still
    // the login's link that Login began (the link that Enable opened, or
    // any link after that one closed, is another).
    void closeOwnLink();

    // The session under way after this dialog's last open of the link: the
    // login's link when the open succeeded.
    SessionToken linkSession;
    bool loginTaken = false;   // the device took a login of this dialog
    bool givenUp = false;      // closed before any login of it was taken
    int awaited = 0;           // login answers not in yet
    bool dismissed = false;    // the Connect command is done with it
};
