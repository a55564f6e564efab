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
// session (which sets loggedIn); loginAborted tells that the dialog closed.
// The link that its Login opens is the dialog's own until a login is taken
// on it or it closes; the dialog (a refusal) and the Connect command (a
// login given up) close only that link.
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
    // The link up now is the one this dialog's Login opened, and no login
    // has been taken on it since: the session under way is the one that
    // link began (the link that Enable opened, a link a login took, or any
    // link after that one closed is another).
    bool ownsLink() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *mainWindow() const;
    void finishLogin(QModbusReply *reply);
    void closeOwnLink();

    bool openedLink = false;   // a Login press of this dialog opened the link
    SessionToken linkSession;  // the session that link began
    bool loginTaken = false;   // the device took a login of this dialog
};
