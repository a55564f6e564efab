#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

#include "app/registers/session.h"
#include "app/window/mainwindow.h"

class QComboBox;
class QLineEdit;
class QModbusReply;

namespace Ui {
class system;
}

// Device settings that belong to no page: login credentials, firmware
// version, serial number, clock, the four output holds and the reset to
// default settings. Every request goes through the main window's client to
// the unit the operator logged in to, and is reported in its status bar.
class systemDialog : public QDialog
{
    Q_OBJECT

public:
    explicit systemDialog(QWidget *parent = nullptr);
    ~systemDialog() override;

    Ui::system *ui = nullptr;

public slots:
    void on_systemCheck_clicked();
    void on_systemSet_clicked();
    void on_systemApply_clicked();
    void on_systemReload_clicked();
    void versionReadReady();
    void passwordReadReady();
    void usernameReadReady();
    void on_SNRead_clicked();
    void SNReadReady();
    void on_pushButton_clicked();
    void on_globalTSCheckPushButton_clicked();
    void on_globalTSSetPushButton_clicked();
    void globalTSChkReadReady();
    void PWM5ReadReady();
    void PWMOCReadReady();
    void currentHoldReadReady();
    void voltageHoldReadReady();
    void on_currentHoldCheck_clicked();
    void on_currentHoldSet_clicked();
    void on_voltageHoldChk_clicked();
    void on_voltageHoldSet_clicked();
    void on_PWMChk_clicked();
    void on_PWMSet_clicked();
    void on_PWMOCChk_clicked();
    void on_PWMOCSet_clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    using ReplySlot = void (systemDialog::*)();

    void placeRows();

    MainWindow *mainWindow() const;
    // Sends the read and connects its reply to slot; the reply, or null
    // when nothing was sent.
    QModbusReply *readRegisters(unsigned int start, quint16 count, ReplySlot slot,
                                MainWindow::StatusClear clear = MainWindow::StatusClear::Clear);
    void credentialReadReady(QLineEdit *edit);
    // A credential answer that came after its Reload had stopped waiting
    // for it: a good, full one is kept in read (as an awaited read is,
    // quietly), for a later Reload whose own read of it fails.
    static void keepLateCredential(const QModbusReply *reply,
                                   SessionMark<std::optional<QString>> &read);
    void holdReadReady(QComboBox *box);
    // Writes username and password, packed, from start.
    void writeCredentials(int start, int count, const QString &username, const QString &password);
    void writeHold(unsigned int address, QComboBox *box);
    // Empties the credential fields, the password first.
    void clearCredentialFields();
    void showCredentials(const QString &username, const QString &password);
    // A session ended: the fields are emptied and every hold row shows
    // "OFF", as when the dialog starts. At the end of a login's link that
    // no login took (Session::onLoginLink) only the fields that changed
    // while it was up go, so that what was typed before it opened stays. A
    // credential field emptied here that showed a text, or that a Reload
    // was about to fill, is held back (usernameHeldBack, passwordHeldBack).
    void forgetDevice();

    // The fields of the device that forgetDevice empties, the password
    // first: credentials, version, serial number and clock; and the four
    // hold rows.
    QList<QLineEdit *> deviceFields() const;
    QList<QComboBox *> holdBoxes() const;
    // The held-back flag of a credential field, null for another field.
    bool *heldBack(const QLineEdit *field);
    // What the fields show, in the order of deviceFields and holdBoxes.
    struct Shown
    {
        QStringList texts;
        QVector<int> holds;
    };
    Shown shown() const;

    // The texts of the session's last successful user-name and password
    // reads (none before one); a session's end forgets them.
    SessionMark<std::optional<QString>> deviceUsername;
    SessionMark<std::optional<QString>> devicePassword;
    bool reloading = false;   // Reload waits for the device's credentials
    // Apply refuses while either is set, and sends nothing: a session's
    // end emptied the field (it showed a text, or a Reload was about to
    // fill it), and since then it has been neither typed into nor shown a
    // read of the session under way by a Reload. Written empty, it would go
    // out over that device's own credential.
    bool usernameHeldBack = false;
    bool passwordHeldBack = false;
    // What the fields showed as the login's link under way opened; gone
    // once a login is taken on it.
    std::optional<Shown> shownAtLoginLink;
    // The replies that the Reload under way waits for; an answer to either
    // that comes once that Reload has ended goes to keepLateCredential.
    QPointer<QModbusReply> usernameReply;
    QPointer<QModbusReply> passwordReply;
};
