// Register read and write helpers of the main window and the status-bar
// texts that every request reports with.

#include "app/registers/registers.h"

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/multistep.h"
#include "app/registers/regcodec.h"
#include "app/registers/timing.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>

#include <climits>

namespace {

// Dynamic property of a read reply: the register count asked for.
const char kAskedCountProperty[] = "nodarixAskedCount";

QString replyErrorText(const QModbusReply *reply, const QString &exceptionFormat,
                       const QString &codeFormat)
{
    if (reply->error() == QModbusDevice::ProtocolError)
        return exceptionFormat.arg(reply->errorString(), QString::number(exceptionCode(reply), 16));
    return codeFormat.arg(reply->errorString(), QString::number(int(reply->error()), 16));
}

} // namespace

uint exceptionCode(const QModbusReply *reply)
{
    const QModbusResponse raw = reply->rawResult();
    return (raw.isException() && raw.dataSize() > 0) ? uchar(raw.data().at(0)) : 0xffu;
}

QModbusDataUnit holding(int start, const QVector<quint16> &values)
{
    return QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start, values);
}

QVector<quint16> resultValues(const QModbusReply *reply)
{
    const QModbusDataUnit unit = reply->result();
    return unit.values().mid(0, int(unit.valueCount()));
}

void showItemIndex(QComboBox *box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void showError(const QString &text)
{
    QMessageBox::information(nullptr, "Error", text, QMessageBox::Ok);
}

void showBoxAfterHandler(std::function<void()> showBox)
{
    // The application, not the window or dialog, carries the call: a box
    // about what a reply brought is shown even when they are gone by then.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !showBox)
        return;
    QMetaObject::invokeMethod(app, [showBox = std::move(showBox)] {
        if (!Timing::quitting())
            showBox();
    }, Qt::QueuedConnection);
}

bool credentialsFit(const QString &username, const QString &password)
{
    // A longer text would spill into the registers after its field.
    const int maxChars = 16;
    if (username.size() > maxChars || password.size() > maxChars) {
        showError("Username and Password Should be at most 16 characters!");
        return false;
    }
    const QString fault =
        textFaultMessage(textFault(username + password),
                         "Username and Password Should hold Latin-1 characters only!",
                         "Username and Password Should not hold control characters!");
    if (!fault.isEmpty()) {
        showError(fault);
        return false;
    }
    return true;
}

void deliverIfFinished(QModbusReply *reply)
{
    if (reply->isFinished())
        QMetaObject::invokeMethod(reply, [reply] { emit reply->finished(); }, Qt::QueuedConnection);
}

QString MainWindow::readErrorText(const QModbusReply *reply)
{
    return replyErrorText(reply, tr("Read response error: %1 (Mobus exception: 0x%2)"),
                          tr("Read response error: %1 (code: 0x%2)"));
}

QString MainWindow::writeErrorText(const QModbusReply *reply)
{
    return replyErrorText(reply, tr("Write response error: %1 (Mobus exception: 0x%2)"),
                          tr("Write response error: %1 (code: 0x%2)"));
}

QString MainWindow::readSendErrorText(const QModbusDevice *client)
{
    return tr("Read error: ") + client->errorString();
}

QString MainWindow::writeSendErrorText(const QModbusDevice *client)
{
    return tr("Write error: ") + client->errorString();
}

void MainWindow::reportFailure(const QString &text, int timeout)
{
    ui->statusBar->showMessage(text, timeout);
    for (MultiStepCommand *c = activeCommand; c; c = c->outer())
        c->failureReported(text, timeout);
}

void MainWindow::sessionChanged()
{
    for (MultiStepCommand *c = activeCommand; c; c = c->outer())
        c->sessionChanged();
}

bool MainWindow::readValues(const QModbusReply *reply, int expected, QVector<quint16> *values,
                            QString *failure)
{
    if (reply->error() != QModbusDevice::NoError) {
        if (failure)
            *failure = readErrorText(reply);
        return false;
    }
    const QVector<quint16> got = resultValues(reply);
    if (got.size() < expected) {
        // A short answer would fill the missing fields with zeros as if the
        // device had sent them.
        if (failure)
            *failure = tr("Read response error: the device answered %1 of %2 registers.")
                           .arg(got.size())
                           .arg(expected);
        return false;
    }
    *values = got;
    return true;
}

bool MainWindow::takeReadValues(const QModbusReply *reply, int expected, QVector<quint16> *values)
{
    QString failure;
    if (readValues(reply, expected, values, &failure))
        return true;
    reportFailure(failure, kErrorTimeout);
    return false;
}

MainWindow::ReadOutcome MainWindow::showReadReply(QObject *sender, int expected,
                                                  const ReadShow &show, OnSuccess success)
{
    auto *reply = qobject_cast<QModbusReply *>(sender);
    if (!reply)
        return ReadOutcome::NotAReply;
    if (expected == kAskedCount)
        expected = askedCount(reply);
    QVector<quint16> values;
    const bool taken = takeReadValues(reply, expected, &values);
    if (taken) {
        show(values, reply);
        if (success == OnSuccess::ShowOk)
            ui->statusBar->showMessage(tr("OK!"));
    }
    reply->deleteLater();
    return taken ? ReadOutcome::Shown : ReadOutcome::Failed;
}

MultiStepCommand *MainWindow::beginReplyTracking(QModbusReply *reply)
{
    if (!activeCommand || !activeCommand->isSending())
        return nullptr;
    activeCommand->track(reply);
    return activeCommand;
}

void MainWindow::endReplyTracking(MultiStepCommand *command, QModbusReply *reply)
{
    if (command)
        command->handlerConnected(reply);
}

QModbusReply *MainWindow::startRead(int start, quint16 count, StatusClear clear)
{
    if (!modbusDevice)
        return nullptr;
    if (clear == StatusClear::Clear)
        ui->statusBar->clearMessage();

    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, start, count);
    QModbusReply *reply = modbusDevice->sendReadRequest(unit, ui->serverEdit->value());
    if (!reply) {
        reportFailure(readSendErrorText(modbusDevice), kErrorTimeout);
        return nullptr;
    }
    session.requestSent(ui->serverEdit->value());
    reply->setProperty(kAskedCountProperty, int(count));
    return reply;
}

int MainWindow::askedCount(const QModbusReply *reply)
{
    return reply->property(kAskedCountProperty).toInt();
}

void MainWindow::readRegisters(int start, quint16 count, ReplySlot slot)
{
    readRegisters(start, count, this, slot);
}

void MainWindow::readRegister(int address, ReplySlot slot)
{
    readRegisters(address, 1, slot);
}

void MainWindow::textReadReady(QLineEdit *edit)
{
    // A reply shorter than the field would show a cut text as the device's.
    handleRead(sender(), kAskedCount, [edit](const QVector<quint16> &v) {
        if (edit)
            edit->setText(registersToText(v));
    });
}

void MainWindow::numberReadReady(QLineEdit *edit)
{
    handleRead(sender(), 1, [this, edit](const QVector<quint16> &v) {
        const qint16 value = registerToSigned(v.first());
        // The NB-IoT and MQTT status fields show names instead.
        if (edit && edit == ui->nbStatusLineEdit)
            showNbStatus(value, edit);
        else if (edit && edit == ui->mqttStatusLineEdit)
            showMqttStatus(value, edit);
        else if (edit)
            edit->setText(QString::number(value));
    });
}

QModbusReply *MainWindow::sendWrite(const QModbusDataUnit &unit)
{
    if (!modbusDevice)
        return nullptr;
    QModbusReply *reply = modbusDevice->sendWriteRequest(unit, ui->serverEdit->value());
    if (reply)
        session.requestSent(ui->serverEdit->value());
    else
        reportFailure(writeSendErrorText(modbusDevice), kErrorTimeout);
    return reply;
}

void MainWindow::writeUnit(const QModbusDataUnit &unit)
{
    writeUnit(unit, &MainWindow::writeReplyHandler);
}

void MainWindow::sendWriteUnit(const QModbusDataUnit &unit)
{
    writeUnit(unit, &MainWindow::unitWriteReplyHandler);
}

bool MainWindow::textFitsField(const QString &text, int count, TextBytes bytes)
{
    TextFault found = textFault(text);
    // A text as read may hold any byte; only a character without one is refused.
    if (bytes == TextBytes::AsRead && found == TextFault::ControlCharacter)
        found = TextFault::None;
    const QString fault =
        textFaultMessage(found, tr("Write error: the text may only hold Latin-1 characters."),
                         tr("Write error: the text may not hold control characters."));
    if (!fault.isEmpty()) {
        reportFailure(fault);
        return false;
    }
    if (textRegisterCount(text) > count) {
        reportFailure(
            tr("Write error: the text is longer than %1 characters.").arg(qMax(0, count) * 2));
        return false;
    }
    return true;
}

// Writes the text of edit into the field of count registers at start.
// A text that would not fit the field is refused rather than cut, so nothing
// is written past the field and the operator sees that it was not stored;
// so is a character the device cannot store in one byte, and a control
// character in typed text. Without padding an empty text has no registers
// to send and is refused too, and a text of even length shorter than the
// field ends in one zero register, so that no tail of a longer text stored
// before is read back as part of it.
void MainWindow::writeText(QLineEdit *edit, int start, int count, TextPadding padding,
                           TextBytes bytes)
{
    if (!modbusDevice || !edit)
        return;
    ui->statusBar->clearMessage();

    const QString text = edit->text();
    const bool padded = (padding == TextPadding::ToField);
    if (!textFitsField(text, count, bytes))
        return;
    if (!padded && text.isEmpty()) {
        reportFailure(tr("Write error: the text is empty."));
        return;
    }

    QVector<quint16> values = textToRegisters(text, padded ? count : 0);
    if (!padded && text.size() % 2 == 0 && values.size() < count)
        values.append(0);
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start, values),
              &MainWindow::textWriteReplyHandler);
}

// Writes the number of edit into one register. Text that is not a whole
// number from lowest to highest (at most -32768 to 65535, what a register
// can hold) is refused and nothing is sent.
void MainWindow::writeNumber(QLineEdit *edit, quint16 address, int lowest, int highest)
{
    if (!modbusDevice || !edit)
        return;
    ui->statusBar->clearMessage();

    lowest = qMax(lowest, -32768);
    highest = qMin(highest, 65535);
    quint16 value = 0;
    if (!parseRegisterNumber(edit->text(), &value, lowest, highest)) {
        reportFailure(tr("Write error: \"%1\" is not a whole number from %2 to %3.")
                                       .arg(edit->text(), QString::number(lowest),
                                            QString::number(highest)));
        return;
    }
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, address, QVector<quint16>{value}));
}

void MainWindow::writeNumberOrRefuse(QLineEdit *edit, quint16 address, int lowest, int highest,
                                     const QString &refusal)
{
    if (!modbusDevice || !edit)
        return;
    ui->statusBar->clearMessage();

    quint16 value = 0;
    if (!parseRegisterNumber(edit->text(), &value, lowest, highest)) {
        showError(refusal);
        return;
    }
    writeUnit(holding(address, {value}));
}

void MainWindow::writePcTime(QLineEdit *edit, quint16 address)
{
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    edit->setText(formatTimestamp(now));
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    writeUnit(holding(address, uint32ToRegisters(now)));
}

void MainWindow::writeActivationMode(QRadioButton *button, quint16 address)
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    const quint16 value = (button && button->objectName() == QLatin1String("otaaEnable")) ? 1 : 0;
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, address, QVector<quint16>{value}));
}

void MainWindow::setDeviceId(const QString &text)
{
    // The spin box keeps the address within its range (1 to 247).
    ui->serverEdit->setValue(text.toInt());
}

void MainWindow::delay(unsigned int ms)
{
    if (ms == 0)
        return;
    Timing::pump(int(qMin<unsigned int>(ms, INT_MAX)));
}

void MainWindow::showWriteReply(QModbusReply *reply, OnSuccess success)
{
    if (reply->error() != QModbusDevice::NoError)
        reportFailure(writeErrorText(reply), kErrorTimeout);
    else if (success == OnSuccess::ShowOk)
        ui->statusBar->showMessage(tr("OK!"));
    reply->deleteLater();
}

void MainWindow::writeReplyHandler(QModbusReply *reply)
{
    showWriteReply(reply);
}

void MainWindow::textWriteReplyHandler(QModbusReply *reply)
{
    showWriteReply(reply);
}

void MainWindow::unitWriteReplyHandler(QModbusReply *reply)
{
    showWriteReply(reply);
}
