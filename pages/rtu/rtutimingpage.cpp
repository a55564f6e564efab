// RTU page: when the device polls its sensors (hour schedule, interval,
// countdown and the choice between them), its clock, time zone and
// time-out; holding registers 800 to 808.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/regcodec.h"
#include "app/registers/registers.h"
#include "pages/rtu/timezonebias.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QRadioButton>
#include <QStatusBar>

namespace {

const int kScheduleRegister = 800;   // 800 high word, 801 low word
const int kIntervalRegister = 802;
const int kCountdownRegister = 803;
const int kModeRegister = 804;       // 0 countdown, otherwise schedule
const int kTimestampRegister = 805;  // 805 high word, 806 low word
const int kTimeZoneRegister = 807;
const int kTimeOutRegister = 808;
const int kModeReadDelayMs = 20;
// 65 s is 65000 ms, the last whole second that fits in 16 bits (65535).
const int kTimeOutMaxSeconds = 65;   // the register holds milliseconds

// The 24 hour boxes, hour 0 first ("00:00" is checkBox_24).
QList<QCheckBox *> hourBoxes(const Ui::MainWindow *ui)
{
    // The position in this list is the hour and also the bit number in the schedule mask, so the
    // order must not change: reading and writing both depend on it.
    return {ui->checkBox_24, ui->checkBox_1,  ui->checkBox_2,  ui->checkBox_3,  ui->checkBox_4,
            ui->checkBox_5,  ui->checkBox_6,  ui->checkBox_7,  ui->checkBox_8,  ui->checkBox_9,
            ui->checkBox_10, ui->checkBox_11, ui->checkBox_12, ui->checkBox_13, ui->checkBox_14,
            ui->checkBox_15, ui->checkBox_16, ui->checkBox_17, ui->checkBox_18, ui->checkBox_19,
            ui->checkBox_20, ui->checkBox_21, ui->checkBox_22, ui->checkBox_23};
}

} // namespace

// Widest values of the fields filled here.
void MainWindow::declareRtuTimingPageWidths()
{
    // The time-zone text of any bias the register holds, "UTC+ 546 : 8" (-32768) to
    // "UTC -546 : 7" (32767).
    FieldWidths::declare(ui->sensorTZLineEdit, "UTC+ ### : ##");
    FieldWidths::declare(ui->sensorTZLineEdit, "UTC -### : ##");
    FieldWidths::declare(ui->sensorCountDownLineEdit, "#####");
    FieldWidths::declare(ui->sensorTSLineEdit, FieldWidths::timeStamp());
    FieldWidths::declare(ui->sensorIntervalLineEdit, "#####");
    FieldWidths::declare(ui->sensorTimeOutLineEdit, "##");
}

// The bias is in minutes and counts west of UTC as positive: -480 gives "UTC+ 8 : 00", -330 gives
// "UTC+ 5 : 30", 300 gives "UTC -5 : 00" and 30 gives "UTC -0 : 30". Only zero minutes are written
// with two digits; 5 stays "5".
QString MainWindow::timeZoneText(int bias)
{
    const auto minutes = [](int m) { return m == 0 ? QStringLiteral("00") : QString::number(m); };
    if (bias <= 0)
        return QString("UTC+ %1 : %2").arg(-bias / 60).arg(minutes(-bias % 60));
    // West of UTC the hours carry a minus sign, also below one hour.
    return QString("UTC %1 : %2").arg("-" + QString::number(bias / 60)).arg(minutes(bias % 60));
}

// Needed before a new schedule is shown, because the two mask functions below only check boxes and
// would otherwise add to the old hours.
void MainWindow::clearHourBoxes()
{
    for (QCheckBox *box : hourBoxes(ui))
        box->setChecked(false);
}

// Hours 0 to 15 from register 801; boxes of clear bits are left alone.
void MainWindow::showHourMaskLow(quint16 value)
{
    const QList<QCheckBox *> boxes = hourBoxes(ui);
    for (int hour = 0; hour < 16; ++hour) {
        // 0x0101 checks hours 0 and 8.
        if (value & (1u << hour))
            boxes.at(hour)->setChecked(true);
    }
}

// Hours 16 to 23 from the low byte of register 800.
void MainWindow::showHourMaskHigh(quint16 value)
{
    const QList<QCheckBox *> boxes = hourBoxes(ui);
    for (int hour = 16; hour < 24; ++hour) {
        // Hour 16 is bit 0 of this register and hour 23 is bit 7, so 0x0080 checks 23:00. The
        // upper byte is ignored.
        if (value & (1u << (hour - 16)))
            boxes.at(hour)->setChecked(true);
    }
}

// Builds the inverse of the two functions above as one 32-bit value. Hours 0 and 23 give
// 0x00800001, which is 0x0080 for register 800 and 0x0001 for 801. With 24 boxes the top eight
// bits stay 0.
quint32 MainWindow::collectHourMask() const
{
    const QList<QCheckBox *> boxes = hourBoxes(ui);
    quint32 mask = 0;
    for (int hour = 0; hour < boxes.size(); ++hour) {
        if (boxes.at(hour)->isChecked())
            mask |= 1u << hour;
    }
    return mask;
}

// Reads the schedule and then the mode as two steps of one command. The mode buttons are held
// along with Check and Set, since the second step sets them and a click meanwhile would write the
// mode.
void MainWindow::on_sensorTimeCheckPushButton_clicked()
{
    if (!modbusDevice)
        return;
    // The mode read clears the status bar; the command keeps a failed
    // schedule read in view instead of the mode's "OK!".
    BusyControls busy{ui->sensorTimeCheckPushButton, ui->sensorTimeSetPushButton,
                      ui->sensorSTradioButton, ui->sensorCTRadioButton};
    MultiStepCommand command(this);
    // A schedule read before the link changed is not shown as the new device's.
    command.whenUnbound([this] { clearHourBoxes(); });
    // Cleared before the request goes out, so a failed read leaves no hours checked rather than
    // the previous ones.
    clearHourBoxes();
    command.step(tr("Schedule"), [&] {
        readRegisters(kScheduleRegister, 2, &MainWindow::sensorTimeReadReady);
    });
    // Keeps a short gap between the schedule request and the mode request.
    command.pause(kModeReadDelayMs);
    command.step(tr("Mode"), [&] { readSensorMode(); });
    command.finish();
}

void MainWindow::sensorTimeReadReady()
{
    handleRead(sender(), 2, [this](const QVector<quint16> &v) {
        // The first value is register 800, the high word, so the low hours come from the second.
        showHourMaskLow(v[1]);
        showHourMaskHigh(v[0]);
    });
}

void MainWindow::on_sensorTimeSetPushButton_clicked()
{
    // All 24 hours are written together, so boxes left unchecked switch their hours off in the
    // device.
    const QVector<quint16> values = uint32ToRegisters(collectHourMask());
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kScheduleRegister, values));
}

void MainWindow::on_sensorIntervalCheckPushButton_clicked()
{
    if (!modbusDevice)
        return;
    // An empty field after a failed read shows that no value arrived.
    ui->sensorIntervalLineEdit->clear();
    readRegister(kIntervalRegister, &MainWindow::sensorIntervalReadReady);
}

// Shows nothing on success.
void MainWindow::sensorIntervalReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        ui->sensorIntervalLineEdit->setText(QString::number(v[0]));
    }, OnSuccess::ShowNothing);
}

void MainWindow::on_sensorIntervalSetPushButton_clicked()
{
    writeNumberOrRefuse(ui->sensorIntervalLineEdit, kIntervalRegister, 0, 65535,
                        "Interval should be a whole number between 0 and 65535!");
}

// Follows the same two steps as the schedule check. The old number stays in the field until the
// reply replaces it, and is cleared only if the link changes during the command.
void MainWindow::on_sensorCountdownCheckButton_clicked()
{
    if (!modbusDevice)
        return;
    BusyControls busy{ui->sensorCountdownCheckButton, ui->sensorIntervalSetPushButton_2,
                      ui->sensorSTradioButton, ui->sensorCTRadioButton};
    MultiStepCommand command(this);
    command.whenUnbound([this] { ui->sensorCountDownLineEdit->clear(); });
    command.step(tr("Countdown"), [&] {
        readRegister(kCountdownRegister, &MainWindow::sensorCountDownReadReady);
    });
    command.pause(kModeReadDelayMs);
    command.step(tr("Mode"), [&] { readSensorMode(); });
    command.finish();
}

void MainWindow::sensorCountDownReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        ui->sensorCountDownLineEdit->setText(QString::number(v[0]));
    });
}

// Despite its name, this button belongs to the countdown: it writes register 803, while the
// interval's own Set writes 802.
void MainWindow::on_sensorIntervalSetPushButton_2_clicked()
{
    writeNumberOrRefuse(ui->sensorCountDownLineEdit, kCountdownRegister, 0, 65535,
                        "Countdown Time should be a whole number between 0 and 65535!");
}

// Shared by the schedule and countdown checks as their second step. It only sends the request;
// sensorFormatReadReady shows the answer.
void MainWindow::readSensorMode()
{
    readRegister(kModeRegister, &MainWindow::sensorFormatReadReady);
}

void MainWindow::sensorFormatReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        // Any value other than 0 counts as schedule, although writeSensorMode sends only 0 or 1.
        showSensorMode(v[0] != 0);
    });
}

// The two buttons sit in different parents, so the form does not keep
// them exclusive; the page does.
void MainWindow::showSensorMode(bool schedule)
{
    // setChecked does not emit clicked, so showing a mode read from the device does not write it
    // back.
    ui->sensorSTradioButton->setChecked(schedule);
    ui->sensorCTRadioButton->setChecked(!schedule);
}

// The buttons are set first, so exactly one is checked after a click even without a device. They
// show the user's choice at this point, not an answer from the device.
void MainWindow::writeSensorMode(bool schedule)
{
    showSensorMode(schedule);
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kModeRegister,
                              QVector<quint16>{quint16(schedule ? 1 : 0)}));
}

void MainWindow::on_sensorSTradioButton_clicked()
{
    writeSensorMode(true);
}

void MainWindow::on_sensorCTRadioButton_clicked()
{
    writeSensorMode(false);
}

void MainWindow::on_sensorTSChkButton_clicked()
{
    readRegisters(kTimestampRegister, 2, &MainWindow::sensorTimeStampReadReady);
}

void MainWindow::sensorTimeStampReadReady()
{
    handleRead(sender(), 2, [this](const QVector<quint16> &v) {
        // High word first: 0x6553 and 0xF100 make 0x6553F100, which is 1700000000.
        ui->sensorTSLineEdit->setText(formatTimestamp(registersToUInt32(v[0], v[1])));
    });
}

void MainWindow::on_sensorTSSetBtn_clicked()
{
    writePcTime(ui->sensorTSLineEdit, kTimestampRegister);
}

void MainWindow::on_sensorTZChkButton_clicked()
{
    readRegister(kTimeZoneRegister, &MainWindow::sensorTimeZoneReadReady);
}

void MainWindow::sensorTimeZoneReadReady()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        // The register holds the bias as a signed 16-bit number: 65056 stands for -480 and shows
        // as "UTC+ 8 : 00".
        ui->sensorTZLineEdit->setText(timeZoneText(registerToSigned(v[0])));
    });
}

void MainWindow::on_sensorTZSetBtn_clicked()
{
    // The text in the field is not parsed: the bias is computed, shown and sent, so anything typed
    // there is replaced.
    const int bias = standardTimeZoneBias();
    ui->sensorTZLineEdit->setText(timeZoneText(bias));
    // The cast keeps the low 16 bits, so -480 goes out as 65056 and reads back as -480.
    sendSensorSetting(kTimeZoneRegister, quint16(bias));
}

void MainWindow::on_sensorTimeOutReadPushButton_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, kTimeOutRegister, 1);
    QModbusReply *reply = modbusDevice->sendReadRequest(unit, ui->serverEdit->value());
    // A null reply means the request was not sent, so no finished signal will come and the failure
    // has to be reported here. The session is told of a request only after this check.
    if (!reply) {
        reportFailure(tr("Read Error: ") + modbusDevice->errorString(), kErrorTimeout);
        return;
    }
    session.requestSent(ui->serverEdit->value());
    connectReply(reply, this, &MainWindow::snesorTimeOutReadyRead);
}

void MainWindow::snesorTimeOutReadyRead()
{
    handleRead(sender(), 1, [this](const QVector<quint16> &v) {
        // Whole seconds only: 2500 ms shows as 2, and anything below 1000 ms shows as 0.
        ui->sensorTimeOutLineEdit->setText(QString::number(v[0] / 1000));
    });
}

void MainWindow::on_sensorTimeOutWritePushButton_clicked()
{
    // toInt gives 0 for empty or non-numeric text, so the check for 0 or less refuses that too.
    const int seconds = ui->sensorTimeOutLineEdit->text().toInt();
    if (seconds <= 0) {
        reportFailure(tr("TimeOut time can't be less than or equal to 0!"));
        return;
    }
    // 66 s would reach the device as 464 ms.
    if (seconds > kTimeOutMaxSeconds) {
        reportFailure(tr("TimeOut time can't be more than 65s!"));
        return;
    }
    sendSensorSetting(kTimeOutRegister, quint16(seconds * 1000));
}

// Common write path of the time zone and the time-out. Without a device it does nothing; otherwise
// sensorSetWriteReplyHandler reports the outcome and disposes of the reply.
void MainWindow::sendSensorSetting(int address, quint16 value)
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, address, QVector<quint16>{value}),
              &MainWindow::sensorSetWriteReplyHandler);
}

void MainWindow::sensorSetWriteReplyHandler(QModbusReply *reply)
{
    // A protocol error means the device answered with a Modbus exception, so its exception code is
    // shown. Other errors, such as a time-out, carry no such code and show Qt's own error number.
    // Both are in hexadecimal.
    if (reply->error() == QModbusDevice::ProtocolError) {
        reportFailure(tr("Write response error:%1(Modbus exception:0x%2")
                                       .arg(reply->errorString(), QString::number(exceptionCode(reply), 16)),
                                   kErrorTimeout);
    } else if (reply->error() != QModbusDevice::NoError) {
        reportFailure(tr("Write response error:%1(Modbus code:0x%2")
                                       .arg(reply->errorString(), QString::number(int(reply->error()), 16)),
                                   kErrorTimeout);
    } else {
        ui->statusBar->showMessage(tr("OK!"));
    }
    // Reached from all three branches. Deletion is left to the event loop because the reply may
    // still be in the middle of emitting its signal.
    reply->deleteLater();
}
