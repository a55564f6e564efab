// MQTT page: broker server, port, topic and client ID, the connection state
// and a hidden 32-bit interval (holding registers 4500 to 4566 and 5500).

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/regcodec.h"

#include <QLineEdit>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QPushButton>
#include <QStatusBar>

namespace {

const int kServerStart = 4500;
const int kServerCount = 16;
const int kPortRegister = 4516;
const int kTopicStart = 4517;
const int kTopicCount = 32;
const int kClientIdStart = 4549;
const int kClientIdCount = 16;
const int kIntervalStart = 4565;
const int kIntervalCount = 2;
const int kStatusRegister = 5500;

// Pause between the requests of Reload and Apply.
const int kStepWait = 2000;

} // namespace

// Widest values of the fields filled here. Server, topic and client ID are the operator's own
// text; a long one scrolls.
void MainWindow::declareMqttPageWidths()
{
    FieldWidths::declare(ui->srvLineEdit, FieldWidths::freeText(32));
    // The port as the register holds it, signed or not.
    FieldWidths::declare(ui->portLineEdit, "-#####");
    FieldWidths::declare(ui->topicLineEdit, FieldWidths::freeText(64));
    FieldWidths::declare(ui->idLineEdit, FieldWidths::freeText(32));
    FieldWidths::declare(ui->mqttStatusLineEdit, "DISCONNECTED");
}

// ---------------------------------------------------------------- rows

void MainWindow::on_srvRead_clicked()
{
    readRegisters(kServerStart, kServerCount, &MainWindow::srvReadReady);
}

void MainWindow::srvReadReady()
{
    textReadReady(ui->srvLineEdit);
}

void MainWindow::on_srvWrite_clicked()
{
    writeText(ui->srvLineEdit, kServerStart, kServerCount);
}

void MainWindow::on_portRead_clicked()
{
    readRegister(kPortRegister, &MainWindow::portReadReady);
}

// Ports run to 65535, so the register is shown unsigned.
void MainWindow::portReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        ui->portLineEdit->setText(QString::number(v[0]));
    });
}

// A port is a whole number from 0 to 65535.
void MainWindow::on_portWrite_clicked()
{
    writeNumber(ui->portLineEdit, kPortRegister, 0, 65535);
}

void MainWindow::on_topicRead_clicked()
{
    readRegisters(kTopicStart, kTopicCount, &MainWindow::topicReadReady);
}

void MainWindow::topicReadReady()
{
    textReadReady(ui->topicLineEdit);
}

void MainWindow::on_topicWrite_clicked()
{
    writeText(ui->topicLineEdit, kTopicStart, kTopicCount, TextPadding::None);
}

void MainWindow::on_idRead_clicked()
{
    readRegisters(kClientIdStart, kClientIdCount, &MainWindow::idReadReady);
}

void MainWindow::idReadReady()
{
    textReadReady(ui->idLineEdit);
}

void MainWindow::on_idWrite_clicked()
{
    writeText(ui->idLineEdit, kClientIdStart, kClientIdCount);
}

void MainWindow::on_mqttStatusRead_clicked()
{
    readRegister(kStatusRegister, &MainWindow::mqttStatuReadReady);
}

void MainWindow::mqttStatuReadReady()
{
    numberReadReady(ui->mqttStatusLineEdit);
}

void MainWindow::on_pidButtonWrite_8_clicked()
{
    writeNumber(ui->mqttStatusLineEdit, kStatusRegister);
}

void MainWindow::showMqttStatus(int status, QLineEdit *edit)
{
    if (!edit)
        return;
    const int code = qint16(status);
    if (code == 0)
        edit->setText(QStringLiteral("DISCONNECTED"));
    else if (code == 1)
        edit->setText(QStringLiteral("CONNECTED"));
    else
        edit->setText(QString::number(code));   // a state this program has no name for
}

// ---------------------------------------------------------------- interval

void MainWindow::on_intervalRead_clicked()
{
    readRegisters(kIntervalStart, kIntervalCount, &MainWindow::intervalReadReady);
}

void MainWindow::intervalReadReady()
{
    handleRead(sender(), kIntervalCount, [this](const QVector<quint16> &v) {
        ui->intervalLineEdit->setText(QString::number(registersToUInt32(v[0], v[1])));
    });
}

void MainWindow::on_idWrite_2_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();

    // Text that is no 32-bit number is refused rather than sent as 0.
    bool ok = false;
    const QString text = ui->intervalLineEdit->text();
    const quint32 value = text.trimmed().toUInt(&ok);
    if (!ok) {
        reportFailure(
            tr("Write error: \"%1\" is not a whole number from 0 to 4294967295.").arg(text));
        return;
    }
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kIntervalStart,
                              uint32ToRegisters(value)));
}

// ---------------------------------------------------------------- page commands

void MainWindow::on_mqttReload_clicked()
{
    if (!modbusDevice)
        return;
    BusyControls busy{ui->mqttReload, ui->mqttApply};
    MultiStepCommand command(this);
    // Values read before the link changed are not shown as the new device's.
    command.whenUnbound([this] {
        for (QLineEdit *edit : {ui->srvLineEdit, ui->portLineEdit, ui->topicLineEdit, ui->idLineEdit,
                                ui->mqttStatusLineEdit})
            edit->clear();
    });
    command.step(tr("IOT Server"), [&] { on_srvRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("Port"), [&] { on_portRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("Topic"), [&] { on_topicRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("Client ID"), [&] { on_idRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("Status"), [&] { on_mqttStatusRead_clicked(); });
    command.finish();
}

void MainWindow::on_mqttApply_clicked()
{
    if (!modbusDevice)
        return;
    BusyControls busy{ui->mqttApply, ui->mqttReload};
    MultiStepCommand command(this);

    // Empty fields are left as the device holds them; the pause follows
    // only a step that sent its write. With every field empty nothing is
    // sent and nothing shown.
    const struct {
        const char *name;
        QLineEdit *edit;
        void (MainWindow::*write)();
    } fields[] = {
        {QT_TR_NOOP("IOT Server"), ui->srvLineEdit, &MainWindow::on_srvWrite_clicked},
        {QT_TR_NOOP("Port"), ui->portLineEdit, &MainWindow::on_portWrite_clicked},
        {QT_TR_NOOP("Topic"), ui->topicLineEdit, &MainWindow::on_topicWrite_clicked},
        {QT_TR_NOOP("Client ID"), ui->idLineEdit, &MainWindow::on_idWrite_clicked},
    };
    for (const auto &field : fields) {
        if (field.edit->text().isEmpty())
            continue;
        command.step(tr(field.name), [&] { (this->*field.write)(); });
        if (command.stepSent())
            command.pause(kStepWait);
    }
    command.finish();
}
