#include "app/dialogs/systemdialog.h"
#include "app/fit/dialogfit.h"
#include "app/fit/fieldwidths.h"
#include "ui_systemdialog.h"

#include "app/fit/connectbyname.h"
#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/regcodec.h"
#include "app/registers/timing.h"
#include "app/registers/registers.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QLayout>
#include <QTimer>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QSpinBox>
#include <QStatusBar>

#include <utility>

namespace {


const int kSerialNumberStart = 141;
const int kVersionStart = 170;
const int kTextRegisters = 8;
const int kResetRegister = 178;
const int kUsernameStart = 180;
const int kPasswordStart = 188;
const int kCredentialRegisters = 8;          // per text
const int kVoltageHold = 306;
const int kCurrentHold = 307;
const int kPwm5Hold = 308;
const int kPwmOcHold = 309;
const int kClockStart = 805;

const int kReloadWaitMs = 3000;
// Only the clock Check clears the status bar before it reads; the other
// reads report failures only.
const MainWindow::StatusClear kKeepStatus = MainWindow::StatusClear::Keep;

// The form's rows above ">>>", and the room below the toggle and below the
// credential rows.
const int kRowsHeight = 279;
const int kFormHeight = 315;
const int kGap = 4;
const int kBelowToggle = 3;
const int kBelowCredentials = 40;

bool confirmed(const QString &title, const QString &text)
{
    // No is the default, so a stray Enter changes nothing on the device.
    return QMessageBox::information(nullptr, title, text, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No)
        == QMessageBox::Yes;
}

// What became of a credentials write.
void showCredentialsResult(bool failed)
{
    QMessageBox::information(nullptr, QString(),
                             failed ? "Failed to Reset Username and Password."
                                    : "Successed to Reset Username and Password.",
                             QMessageBox::Ok);
}

// The window whose client, status bar and session the dialog uses.
MainWindow *windowOf(QWidget *parent)
{
    return qobject_cast<MainWindow *>(parent);
}

const Session *sessionOf(QWidget *parent)
{
    const MainWindow *w = windowOf(parent);
    return w ? &w->session : nullptr;
}

} // namespace

systemDialog::systemDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::system)
    , deviceUsername(sessionOf(parent))
    , devicePassword(sessionOf(parent))
{
    ui->setupUi(this);
    connectByName(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    ui->systemReloadComboBox->hide();
    ui->usernameLineEdit->setEnabled(true);
    ui->passwordLineEdit->setEnabled(true);
    ui->widget->hide();
    // The widest values its fields show. Version and serial number as the device gives them.
    FieldWidths::declare(ui->systemVersionLineEdit, FieldWidths::deviceText(16));
    FieldWidths::declare(ui->SNShow, FieldWidths::deviceText(16));
    FieldWidths::declare(ui->globalTSLineEdit, FieldWidths::timeStamp());
    FieldWidths::declare(ui->usernameLineEdit, FieldWidths::freeText(16));
    FieldWidths::declare(ui->passwordLineEdit, FieldWidths::freeText(16));
    fitDialog(this);
    placeRows();

    // What the operator types is what Apply writes.
    connect(ui->usernameLineEdit, &QLineEdit::textEdited, this, [this] { usernameHeldBack = false; });
    connect(ui->passwordLineEdit, &QLineEdit::textEdited, this, [this] { passwordHeldBack = false; });
    if (MainWindow *w = mainWindow()) {
        connect(&w->session, &Session::ended, this, &systemDialog::forgetDevice);
        connect(&w->session, &Session::changed, this, [this, w] {
            if (w->session.onLoginLink())
                shownAtLoginLink = shown();
        });
        // The login's link became the login's session: its end empties every
        // field.
        connect(&w->session, &Session::loginTaken, this, [this] { shownAtLoginLink.reset(); });
    }
}

void systemDialog::placeRows()
{
    // The rows above ">>>" take the height their layout needs at the
    // running font; the toggle and the credential rows move down with them.
    // Not polished yet (made while the window is built), the rows keep the
    // form's height and the dialog the form's size: measuring would polish
    // them under no style sheet. They are measured when shown.
    QLayout *rows = ui->widget1->layout();
    const bool polished = testAttribute(Qt::WA_WState_Polished);
    if (polished)
        rows->activate();
    const int height = polished ? qMax(kRowsHeight, rows->totalMinimumSize().height()) : kRowsHeight;
    ui->widget1->resize(ui->widget1->width(), height);
    ui->pushButton->move(ui->pushButton->x(), ui->widget1->geometry().bottom() + 1 + kGap);
    const int toggleEnd = ui->pushButton->geometry().bottom() + 1;
    ui->widget->move(ui->widget->x(), toggleEnd + kGap);
    const int full = ui->widget->isHidden() ? toggleEnd + kBelowToggle
                                            : ui->widget->geometry().bottom() + 1 + kBelowCredentials;
    setFixedSize(width(), polished ? full : qMax(full, kFormHeight));
}

void systemDialog::showEvent(QShowEvent *event)
{
    placeRows();
    QDialog::showEvent(event);
}

void systemDialog::changeEvent(QEvent *event)
{
    // A new style sheet reaches the rows' fonts only after this event.
    if (event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, [this] { placeRows(); });
    QDialog::changeEvent(event);
}

systemDialog::~systemDialog()
{
    delete ui;
}

MainWindow *systemDialog::mainWindow() const
{
    return windowOf(parentWidget());
}

QModbusReply *systemDialog::readRegisters(unsigned int start, quint16 count, ReplySlot slot,
                                          MainWindow::StatusClear clear)
{
    MainWindow *w = mainWindow();
    return w ? w->readRegisters(int(start), count, this, slot, clear) : nullptr;
}

// --- version and serial number ---

void systemDialog::on_systemCheck_clicked()
{
    readRegisters(kVersionStart, kTextRegisters, &systemDialog::versionReadReady, kKeepStatus);
}

void systemDialog::versionReadReady()
{
    if (MainWindow *w = mainWindow())
        w->handleRead(sender(), kTextRegisters, [this](const QVector<quint16> &v) {
            ui->systemVersionLineEdit->setText(registersToText(v));
        }, OnSuccess::ShowNothing);
}

void systemDialog::on_SNRead_clicked()
{
    readRegisters(kSerialNumberStart, kTextRegisters, &systemDialog::SNReadReady, kKeepStatus);
}

void systemDialog::SNReadReady()
{
    if (MainWindow *w = mainWindow())
        w->handleRead(sender(), kTextRegisters, [this](const QVector<quint16> &v) {
            // Erased memory (a first byte of 0xFF) holds no serial number;
            // the field must not go on showing an earlier device's.
            const bool unset = (v.first() >> 8) == 0xFF;
            ui->SNShow->setText(unset ? QString() : registersToText(v));
        }, OnSuccess::ShowNothing);
}

// --- credentials ---

void systemDialog::on_pushButton_clicked()
{
    if (ui->pushButton->text() == QLatin1String(">>>")) {
        ui->widget->show();
        placeRows();
        ui->pushButton->setText(QStringLiteral("<<<"));
    } else if (ui->pushButton->text() == QLatin1String("<<<")) {
        ui->widget->hide();
        placeRows();
        ui->pushButton->setText(QStringLiteral(">>>"));
    }
}

void systemDialog::clearCredentialFields()
{
    showCredentials(QString(), QString());
}

void systemDialog::showCredentials(const QString &username, const QString &password)
{
    ui->passwordLineEdit->setText(password);
    ui->usernameLineEdit->setText(username);
}

QList<QComboBox *> systemDialog::holdBoxes() const
{
    return {ui->voltageHoldComboBox, ui->currentHoldComboBox, ui->PWMComboBox, ui->PWMOCComboBox};
}

QList<QLineEdit *> systemDialog::deviceFields() const
{
    return {ui->passwordLineEdit, ui->usernameLineEdit, ui->systemVersionLineEdit, ui->SNShow,
            ui->globalTSLineEdit};
}

bool *systemDialog::heldBack(const QLineEdit *field)
{
    if (field == ui->usernameLineEdit)
        return &usernameHeldBack;
    if (field == ui->passwordLineEdit)
        return &passwordHeldBack;
    return nullptr;
}

systemDialog::Shown systemDialog::shown() const
{
    Shown now;
    for (const QLineEdit *field : deviceFields())
        now.texts << field->text();
    for (const QComboBox *box : holdBoxes())
        now.holds << box->currentIndex();
    return now;
}

void systemDialog::forgetDevice()
{
    // Without a login's link behind it, everything goes.
    const std::optional<Shown> before = std::exchange(shownAtLoginLink, std::nullopt);
    const Shown now = shown();
    const QList<QLineEdit *> fields = deviceFields();
    for (int i = 0; i < fields.size(); ++i) {
        QLineEdit *field = fields.at(i);
        bool *held = heldBack(field);
        // A credential field that a Reload was about to fill changes too.
        const bool filling = held && reloading;
        if (before && !filling && now.texts.at(i) == before->texts.at(i))
            continue;
        if (held)
            *held = *held || filling || !now.texts.at(i).isEmpty();
        field->clear();
    }
    const QList<QComboBox *> boxes = holdBoxes();
    for (int i = 0; i < boxes.size(); ++i) {
        if (!before || now.holds.at(i) != before->holds.at(i))
            boxes.at(i)->setCurrentIndex(0);
    }
}

void systemDialog::on_systemReload_clicked()
{
    MainWindow *w = mainWindow();
    // Apply during the wait would write the emptied fields.
    BusyControls busy{ui->systemReload, ui->systemApply};
    clearCredentialFields();

    if (w && w->modbusDevice) {
        // Nothing in the status bar on success; a failed read stays.
        MultiStepCommand command(w, OnSuccess::ShowNothing);
        reloading = true;
        command.step(tr("Username"), [&] {
            usernameReply = readRegisters(kUsernameStart, kCredentialRegisters,
                                          &systemDialog::usernameReadReady, kKeepStatus);
        });
        command.step(tr("Password"), [&] {
            passwordReply = readRegisters(kPasswordStart, kCredentialRegisters,
                                          &systemDialog::passwordReadReady, kKeepStatus);
        });
        if (usernameReply || passwordReply)
            command.pause(kReloadWaitMs);
        command.finish();
        reloading = false;
        usernameReply = nullptr;
        passwordReply = nullptr;
    }

    // The session's last reads, earlier Reloads' included: a read that
    // failed or was not sent leaves its field as the last good one left it.
    // Once the session has ended they are gone, and the fields stay empty.
    const std::optional<QString> username = deviceUsername;
    const std::optional<QString> password = devicePassword;
    showCredentials(username.value_or(QString()), password.value_or(QString()));
    // A field that shows the device's credential may be written again.
    usernameHeldBack = usernameHeldBack && !username;
    passwordHeldBack = passwordHeldBack && !password;
}

void systemDialog::usernameReadReady()
{
    credentialReadReady(ui->usernameLineEdit);
}

void systemDialog::passwordReadReady()
{
    credentialReadReady(ui->passwordLineEdit);
}

void systemDialog::credentialReadReady(QLineEdit *edit)
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    MainWindow *w = mainWindow();
    if (!reply || !w)
        return;

    const bool isUsername = (edit == ui->usernameLineEdit);
    SessionMark<std::optional<QString>> &read = isUsername ? deviceUsername : devicePassword;
    const QModbusReply *awaited = isUsername ? usernameReply.data() : passwordReply.data();
    if (reply != awaited) {
        keepLateCredential(reply, read);
        reply->deleteLater();
        return;
    }
    w->handleRead(reply, kCredentialRegisters,
                  [&read](const QVector<quint16> &v) { read = registersToText(v); },
                  OnSuccess::ShowNothing);
}

void systemDialog::keepLateCredential(const QModbusReply *reply,
                                      SessionMark<std::optional<QString>> &read)
{
    // The client's queue held it back past its Reload's wait; what went
    // wrong with it was that Reload's to report, so nothing is shown.
    QVector<quint16> values;
    if (MainWindow::readValues(reply, kCredentialRegisters, &values))
        read = registersToText(values);
}

void systemDialog::on_systemApply_clicked()
{
    // A field emptied at a session's end would go out over the next
    // device's own credential.
    if (usernameHeldBack || passwordHeldBack) {
        const bool both = usernameHeldBack && passwordHeldBack;
        const QString fields = both ? QStringLiteral("Username and Password fields have")
                               : usernameHeldBack ? QStringLiteral("Username field has")
                                                  : QStringLiteral("Password field has");
        showError(QStringLiteral("The %1 been empty since a session ended. Type %2, or press "
                                 "Reload, which reads both fields from the device in place of "
                                 "what was typed, before Apply.")
                      .arg(fields, both ? QStringLiteral("them") : QStringLiteral("it")));
        return;
    }
    // What the fields show now is what goes out.
    const QString username = ui->usernameLineEdit->text();
    const QString password = ui->passwordLineEdit->text();
    // A longer text would push the password off its registers (and past
    // 195 into the next block); a character above U+00FF would arrive as a
    // zero byte and cut the text short, and a pasted control character
    // would become part of the credential that no login can type.
    if (!credentialsFit(username, password))
        return;

    MainWindow *w = mainWindow();
    const SessionToken pressedIn = w ? w->session.current() : SessionToken();
    if (!confirmed(QString(), "WARN: It will change the username and password for login."))
        return;
    // The device the texts were meant for is gone.
    if (w && !w->session.isCurrent(pressedIn)) {
        if (!Timing::quitting())
            showCredentialsResult(true);
        return;
    }

    ui->systemApply->setEnabled(false);
    writeCredentials(kUsernameStart, kCredentialRegisters * 2, username, password);
    ui->systemApply->setEnabled(true);
}

void systemDialog::writeCredentials(int start, int count, const QString &username,
                                    const QString &password)
{
    MainWindow *w = mainWindow();
    if (!w || !w->modbusDevice)
        return;

    QVector<quint16> values = textToRegisters(username, count / 2);
    values += textToRegisters(password, count / 2);

    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, start, values);
    w->writeUnit(unit, [](QModbusReply *reply) {
        const bool failed = reply->error() != QModbusDevice::NoError;
        reply->deleteLater();
        showBoxAfterHandler([failed] { showCredentialsResult(failed); });
    });
}

// --- clock ---

void systemDialog::on_globalTSCheckPushButton_clicked()
{
    readRegisters(kClockStart, 2, &systemDialog::globalTSChkReadReady);
}

// The dialog shows its "OK!" itself, translated as its own text.
void systemDialog::globalTSChkReadReady()
{
    if (MainWindow *w = mainWindow())
        w->handleRead(sender(), 2, [this, w](const QVector<quint16> &v) {
            ui->globalTSLineEdit->setText(formatTimestamp(registersToUInt32(v[0], v[1])));
            w->ui->statusBar->showMessage(tr("OK!"));
        }, OnSuccess::ShowNothing);
}

void systemDialog::on_globalTSSetPushButton_clicked()
{
    if (MainWindow *w = mainWindow())
        w->writePcTime(ui->globalTSLineEdit, kClockStart);
    else
        ui->globalTSLineEdit->setText(formatTimestamp(quint32(QDateTime::currentSecsSinceEpoch())));
}

// --- holds ---

void systemDialog::holdReadReady(QComboBox *box)
{
    // 0 is "OFF", 1 "ON"; any other value matches no item.
    if (MainWindow *w = mainWindow())
        w->handleRead(sender(), 1, [box](const QVector<quint16> &v) {
            showItemIndex(box, v.first());
        }, OnSuccess::ShowNothing);
}

void systemDialog::writeHold(unsigned int address, QComboBox *box)
{
    MainWindow *w = mainWindow();
    if (!w || !w->modbusDevice)
        return;

    // A read that matched no item leaves the box empty; it would go out as
    // 65535.
    if (box->currentIndex() < 0) {
        QString name;
        if (box == ui->voltageHoldComboBox)
            name = "Voltage Hold";
        else if (box == ui->currentHoldComboBox)
            name = "Current Hold";
        else if (box == ui->PWMComboBox)
            name = "PWM 5V Hold";
        else
            name = "PWM OC Hold";
        showError(QString("Please select OFF or ON for %1.").arg(name));
        return;
    }
    w->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, int(address),
                                 QVector<quint16>{quint16(box->currentIndex())}));
}

void systemDialog::PWM5ReadReady()
{
    holdReadReady(ui->PWMComboBox);
}

void systemDialog::PWMOCReadReady()
{
    holdReadReady(ui->PWMOCComboBox);
}

void systemDialog::currentHoldReadReady()
{
    holdReadReady(ui->currentHoldComboBox);
}

void systemDialog::voltageHoldReadReady()
{
    holdReadReady(ui->voltageHoldComboBox);
}

void systemDialog::on_currentHoldCheck_clicked()
{
    readRegisters(kCurrentHold, 1, &systemDialog::currentHoldReadReady, kKeepStatus);
}

void systemDialog::on_currentHoldSet_clicked()
{
    writeHold(kCurrentHold, ui->currentHoldComboBox);
}

void systemDialog::on_voltageHoldChk_clicked()
{
    readRegisters(kVoltageHold, 1, &systemDialog::voltageHoldReadReady, kKeepStatus);
}

void systemDialog::on_voltageHoldSet_clicked()
{
    writeHold(kVoltageHold, ui->voltageHoldComboBox);
}

void systemDialog::on_PWMChk_clicked()
{
    readRegisters(kPwm5Hold, 1, &systemDialog::PWM5ReadReady, kKeepStatus);
}

void systemDialog::on_PWMSet_clicked()
{
    writeHold(kPwm5Hold, ui->PWMComboBox);
}

void systemDialog::on_PWMOCChk_clicked()
{
    readRegisters(kPwmOcHold, 1, &systemDialog::PWMOCReadReady, kKeepStatus);
}

void systemDialog::on_PWMOCSet_clicked()
{
    writeHold(kPwmOcHold, ui->PWMOCComboBox);
}

// --- reset ---

void systemDialog::on_systemSet_clicked()
{
    MainWindow *w = mainWindow();
    if (!w || !w->modbusDevice)
        return;
    if (!confirmed("Reset", "WARN: It will reset the system to default setting value."))
        return;
    w->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kResetRegister,
                                 QVector<quint16>{1}));
}
