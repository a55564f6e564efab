#pragma once

#include <QDialog>
#include <QString>

class MainWindow;
class QCloseEvent;
class QModbusReply;

namespace Ui {
class logindialog;
}

// Sets up the serial link, opens it and writes the operator's credentials
// to the device. A login the device takes goes to the main window's
// session (which sets loggedIn); loginAborted tells that the dialog closed.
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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *mainWindow() const;
    void finishLogin(QModbusReply *reply);
};
