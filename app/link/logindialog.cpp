#include "app/link/logindialog.h"
#include "app/fit/dialogfit.h"
#include "app/fit/fieldwidths.h"
#include "ui_logindialog.h"

#include "app/fit/connectbyname.h"
#include "app/registers/regcodec.h"
#include "app/registers/registers.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>

namespace {

const int kCredentialStart = 199;
const int kCredentialRegisters = 8;           // per text
const int kCredentialChars = kCredentialRegisters * 2;


} // namespace

logindialog::logindialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::logindialog)
{
    ui->setupUi(this);
    connectByName(this);
    setWindowTitle("System Setting");
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    ui->usernameLineEdit->setPlaceholderText("Username");
    ui->passwordLineEdit->setPlaceholderText("Password");
    ui->passwordLineEdit->setEchoMode(QLineEdit::Password);
    ui->label_4->hide();
    ui->deviceIdLineEdit->hide();
    // The widest values its fields show.
    FieldWidths::declare(ui->usernameLineEdit, FieldWidths::freeText(kCredentialChars));
    FieldWidths::declare(ui->passwordLineEdit, FieldWidths::freeText(kCredentialChars));
    FieldWidths::declare(ui->deviceIdLineEdit, "###");
    fitDialog(this);
}

logindialog::~logindialog()
{
    ui->passwordLineEdit->clear();
    delete ui;
}

MainWindow *logindialog::mainWindow() const
{
    return qobject_cast<MainWindow *>(parentWidget());
}

void logindialog::on_loginPushButton_clicked()
{
    MainWindow *w = mainWindow();
    if (!w)
        return;

    // The unit that gets the credentials is the unit every later request
    // goes to; an address no single device answers is refused here.
    const bool rs485 = ui->portTypeComboBox->currentIndex() == 1;
    int server = 1;
    if (rs485) {
        bool ok = false;
        const int id = ui->deviceIdLineEdit->text().trimmed().toInt(&ok, 10);
        if (!ok || id < 1 || id > 247) {
            showError("Device ID Should between 1 and 247!");
            return;
        }
        server = id;
    }

    // A character the device cannot store in one byte would arrive as a
    // zero byte and so end the text early; a pasted control character would
    // be sent as part of the credential.
    if (!credentialsFit(ui->usernameLineEdit->text(), ui->passwordLineEdit->text()))
        return;

    QVector<quint16> values = textToRegisters(ui->usernameLineEdit->text(), kCredentialRegisters);
    values += textToRegisters(ui->passwordLineEdit->text(), kCredentialRegisters);

    if (!w->modbusDevice)
        w->on_connectType_currentIndexChanged(0);
    QModbusClient *client = w->modbusDevice;
    if (!client)
        return;

    // Without a port in the bar the client reports the failed open itself.
    if (!w->setLinkLine())
        client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, QString());
    // The link it opens is the login's link until a login is taken on it. A
    // link that is up already (a press before, the event log's Enable)
    // stays as it is.
    if (!w->linkUp(MainWindow::LinkUp::NotClosed)) {
        w->session.openForLogin();
        client->connectDevice();
        linkSession = w->session.current();
    }

    w->ui->serverEdit->setValue(server);

    // Sent only on an open link, which is then this dialog's or one that
    // was up already: a write that cannot be sent leaves nothing to close.
    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, kCredentialStart, values);
    QModbusReply *reply = client->sendWriteRequest(unit, server);
    if (!reply)
        return;
    w->session.requestSent(server);
    ++awaited;

    // The reply is released once it has finished, also when the dialog is
    // gone by then and no handler runs.
    connect(reply, &QModbusReply::finished, reply, &QObject::deleteLater);
    // "USB" and "485" logins are decided the same way.
    w->connectReply(reply, this, [this, reply]() {
        finishLogin(reply);
        if (--awaited == 0 && dismissed)
            deleteLater();
    });
}

void logindialog::dismiss()
{
    if (awaited == 0)
        delete this;
    else
        dismissed = true;
}

void logindialog::closeOwnLink()
{
    MainWindow *w = mainWindow();
    if (w && w->modbusDevice && w->session.isCurrent(linkSession) && w->session.onLoginLink())
        w->modbusDevice->disconnectDevice();
}

void logindialog::finishLogin(QModbusReply *reply)
{
    // Given up before any login of it was taken: nothing it sent logs in
    // any more (the answers its close aborted included).
    if (givenUp)
        return;
    MainWindow *w = mainWindow();
    // A broadcast is answered by nobody, so its reply proves nothing.
    if (reply->error() == QModbusDevice::NoError && reply->serverAddress() != 0) {
        loginTaken = true;
        if (w) {
            // Every later request goes to the unit that took it, also when
            // Login was pressed again for another unit meanwhile. A second
            // answer of the same login goes on with its session; another
            // unit's begins that unit's.
            w->ui->serverEdit->setValue(reply->serverAddress());
            w->session.loginSucceeded(reply->serverAddress());
        }
        close();
        return;
    }

    // A repeat refused after a login was taken: that login's session goes
    // on, its unit still the one asked.
    if (!loginTaken)
        closeOwnLink();
    // Shown once the client is done with this reply: a Login pressed while
    // the box is up must not meet the client halfway through its finished
    // signal, which would send that login a second time.
    showBoxAfterHandler(
        [] { QMessageBox::information(nullptr, "Login", "Please Check Username and Password."); });
}

void logindialog::on_quitPushButton_clicked()
{
    if (MainWindow *w = mainWindow())
        w->loginAborted = true;
    close();
}

void logindialog::reject()
{
    close();
}

void logindialog::closeEvent(QCloseEvent *event)
{
    if (MainWindow *w = mainWindow())
        w->loginAborted = true;
    ui->passwordLineEdit->clear();
    // Given up (Quit, Escape, the close button): the link its own Login
    // opened closes with it, before anything pressed afterwards goes over
    // it. The close that follows a login taken leaves the link up.
    if (!loginTaken) {
        givenUp = true;
        closeOwnLink();
    }
    event->accept();
}

void logindialog::on_portTypeComboBox_currentTextChanged(const QString &text)
{
    Q_UNUSED(text);
    if (ui->portTypeComboBox->currentIndex() == 1) {
        ui->label_4->show();
        ui->deviceIdLineEdit->show();
        ui->deviceIdLineEdit->setPlaceholderText("DeviceId");
    } else {
        ui->label_4->hide();
        ui->deviceIdLineEdit->hide();
    }
}

void logindialog::on_deviceIdLineEdit_textEdited(const QString &text)
{
    if (MainWindow *w = mainWindow())
        w->setDeviceId(text);
}

void logindialog::ReadReady()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    if (!reply) {
        deviceUsername.clear();
        return;
    }
    if (reply->error() != QModbusDevice::NoError) {
        deviceUsername.clear();
        devicePassword.clear();
    } else {
        const QVector<quint16> values = reply->result().values();
        // Sixteen characters each, zero bytes kept.
        deviceUsername = registersToRawText(values, kCredentialRegisters);
        devicePassword = registersToRawText(values.mid(kCredentialRegisters), kCredentialRegisters);
    }
    reply->deleteLater();
}
