// I/O page: analog, PWM and thermocouple inputs and the current, voltage
// and PWM outputs, one channel per row. Reads show no "OK!"; range errors
// go to the status bar and stay there.

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/registers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QRegularExpression>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {

const int kCurrentInputBase = 1000;
const int kVoltageInputBase = 1016;
const int kPwmInputBase = 1032;
const int kThermocoupleBase = 1048;
const int kCurrentOutputBase = 1064;
const int kVoltageOutputBase = 1080;
const int kPwmOutputBase = 1096;

const qint64 kCurrentOutputMin = 4000;    // µA
const qint64 kCurrentOutputMax = 20000;
const double kVoltageOutputMax = 10000;   // mV
const uint kPwmFrequencyLimit = 100000;   // Hz, the device's own limit
const uint kPwmFrequencyRegisterMax = 65535;
const int kPwmDutyMax = 100;              // %

// The row's channel: its combo's text as a number, 0 without one.
int channelOf(const QComboBox *combo)
{
    return combo->currentText().toInt();
}

QString currentText(quint16 microAmps)
{
    return QString::number(microAmps / 1000.0, 'g', 5);
}

// A current typed in mA, in µA: whole microamps with finer digits cut
// toward zero, and whether a non-zero finer digit was cut. Far beyond the
// register's range it saturates.
struct TypedCurrent
{
    qint64 microAmps = 0;
    bool finer = false;
};

const qint64 kMicroAmpsLimit = 1000000000;

// Reads decimal text ("12.3456", "-4", ".5", "4.004e0") digit by digit,
// with no binary fraction in between: 4.004 is 4004 µA, 3.999999999 stays
// below 4000. Other text that is a floating-point number ("inf") is taken
// as one; anything else, "nan" included, counts as 0 mA.
TypedCurrent typedCurrent(const QString &text)
{
    static const QRegularExpression decimal(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?$"));
    TypedCurrent current;
    const QRegularExpressionMatch m = decimal.match(text.trimmed());
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0)) {
        bool ok = false;
        const double x = text.toDouble(&ok) * 1000;
        if (ok && !std::isnan(x)) {
            const double whole = std::trunc(std::clamp(x, -double(kMicroAmpsLimit), double(kMicroAmpsLimit)));
            current.microAmps = qint64(whole);
            current.finer = x != whole && std::fabs(x) < kMicroAmpsLimit;
        }
        return current;
    }

    // The digits with the µA point after `point` of them.
    QString digits = m.captured(2) + m.captured(3);
    int point = m.capturedLength(2) + 3 + m.captured(4).toInt();
    int lead = 0;
    while (lead < digits.size() && digits.at(lead) == QLatin1Char('0'))
        ++lead;
    digits.remove(0, lead);
    point -= lead;

    if (point > 10) {
        current.microAmps = digits.isEmpty() ? 0 : kMicroAmpsLimit;
    } else if (point > 0) {
        current.microAmps = digits.left(point).leftJustified(point, QLatin1Char('0')).toLongLong();
        current.finer = digits.mid(point).contains(QRegularExpression(QStringLiteral("[1-9]")));
    } else {
        current.finer = !digits.isEmpty();
    }
    current.microAmps = std::min(current.microAmps, kMicroAmpsLimit);
    if (m.captured(1) == QLatin1String("-"))
        current.microAmps = -current.microAmps;
    return current;
}

} // namespace

// Widest values of the fields filled here. Currents in mA with five significant digits.
void MainWindow::declareIoPageWidths()
{
    FieldWidths::declare(ui->currentInputLineEdit, "##.###");
    FieldWidths::declare(ui->currentOutputLineEdit, "##.###");
    FieldWidths::declare(ui->voltageInputLineEdit, "#####");
    FieldWidths::declare(ui->voltageOutputLineEdit, "#####");
    FieldWidths::declare(ui->PWMInputlineEdit, "#####");
    FieldWidths::declare(ui->PWMInputlineEdit2, "#####");
    FieldWidths::declare(ui->PWMOutputlineEdit, "#####");
    FieldWidths::declare(ui->PWMOutputLineEdit2, "#####");
    FieldWidths::declare(ui->thermocopuleLineEdit, "#####");
}

void MainWindow::readIoChannel(QLineEdit *edit, int start, quint16 count, ReplySlot slot)
{
    if (!modbusDevice)
        return;
    edit->clear();
    readRegisters(start, count, slot);
}

void MainWindow::showIoValues(QLineEdit *first, QLineEdit *second, bool current)
{
    const auto show = [first, second, current](const QVector<quint16> &v) {
        first->setText(current ? currentText(v[0]) : QString::number(v[0]));
        if (second)
            second->setText(QString::number(v[1]));
    };
    handleRead(sender(), second ? 2 : 1, show, OnSuccess::ShowNothing);
}

void MainWindow::on_currentInputPushButton_clicked()
{
    readIoChannel(ui->currentInputLineEdit,
                  kCurrentInputBase + channelOf(ui->currentInputComboBox), 1,
                  &MainWindow::currentReadReady);
}

void MainWindow::currentReadReady()
{
    showIoValues(ui->currentInputLineEdit, nullptr, true);
}

void MainWindow::on_voltageInputPushButton_clicked()
{
    readIoChannel(ui->voltageInputLineEdit,
                  kVoltageInputBase + channelOf(ui->voltageInputComboBox), 1,
                  &MainWindow::voltageReadReady);
}

void MainWindow::voltageReadReady()
{
    showIoValues(ui->voltageInputLineEdit, nullptr, false);
}

void MainWindow::on_PWMInputPushButton_clicked()
{
    // Only the frequency is cleared; the duty cycle keeps its text.
    readIoChannel(ui->PWMInputlineEdit, kPwmInputBase + 2 * channelOf(ui->PWMInputComboBox), 2,
                  &MainWindow::PWMReadReady);
}

void MainWindow::PWMReadReady()
{
    showIoValues(ui->PWMInputlineEdit, ui->PWMInputlineEdit2, false);
}

void MainWindow::on_thermocoupleInputPushButton_clicked()
{
    readIoChannel(ui->thermocopuleLineEdit,
                  kThermocoupleBase + channelOf(ui->thermocoupleComboBox), 1,
                  &MainWindow::thermocoupleReadReady);
}

void MainWindow::thermocoupleReadReady()
{
    showIoValues(ui->thermocopuleLineEdit, nullptr, false);
}

void MainWindow::on_currentOutputReadPushButton_clicked()
{
    readIoChannel(ui->currentOutputLineEdit,
                  kCurrentOutputBase + channelOf(ui->currentOutputComboBox), 1,
                  &MainWindow::currentOutputReadReady);
}

void MainWindow::currentOutputReadReady()
{
    showIoValues(ui->currentOutputLineEdit, nullptr, true);
}

void MainWindow::on_rvPshBtn_clicked()
{
    readIoChannel(ui->voltageOutputLineEdit,
                  kVoltageOutputBase + channelOf(ui->voltageOutputcomboBox), 1,
                  &MainWindow::voltageOutputReadReady);
}

void MainWindow::voltageOutputReadReady()
{
    showIoValues(ui->voltageOutputLineEdit, nullptr, false);
}

void MainWindow::on_PwmOutputReadPushButton_clicked()
{
    readIoChannel(ui->PWMOutputlineEdit, kPwmOutputBase + 2 * channelOf(ui->PWMOutputComboBox), 2,
                  &MainWindow::PWMOutputReadReady);
}

void MainWindow::PWMOutputReadReady()
{
    showIoValues(ui->PWMOutputlineEdit, ui->PWMOutputLineEdit2, false);
}

void MainWindow::on_currentOutputPushButton_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    const int channel = channelOf(ui->currentOutputComboBox);

    // Finer digits than µA count in the range check and are cut when written.
    const TypedCurrent x = typedCurrent(ui->currentOutputLineEdit->text());
    if (x.microAmps < kCurrentOutputMin) {
        reportFailure("Set Current Error: current output must bigger than 4mA");
        return;
    }
    if (x.microAmps > kCurrentOutputMax || (x.microAmps == kCurrentOutputMax && x.finer)) {
        reportFailure("Set Current Error: current output must less than 20mA");
        return;
    }
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kCurrentOutputBase + channel,
                              QVector<quint16>{quint16(x.microAmps)}));
}

void MainWindow::on_voltageOutputPushButton_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    const int channel = channelOf(ui->voltageOutputcomboBox);

    bool ok = false;
    const double typed = ui->voltageOutputLineEdit->text().toDouble(&ok);
    if (!ok || std::isnan(typed)) {
        reportFailure("Set Voltage Error: voltage output must be a number");
        return;
    }
    const double v = std::trunc(typed);
    if (v < 0 || v > kVoltageOutputMax) {
        reportFailure("Set Voltage Error: voltage output must less than 10000mv");
        return;
    }
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kVoltageOutputBase + channel,
                              QVector<quint16>{quint16(v)}));
}

void MainWindow::on_PWMOutputPushButton_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    const int channel = channelOf(ui->PWMOutputComboBox);

    bool ok = false;
    const uint frequency = ui->PWMOutputlineEdit->text().toUInt(&ok, 10);
    if (!ok) {
        reportFailure("Set Frequency Error: frequency output must be a whole number of Hz");
        return;
    }
    if (frequency > kPwmFrequencyLimit) {
        reportFailure("Set Frequency Error: frequency output must less than 100000Hz");
        return;
    }
    // The frequency register holds 16 bits; 70000 Hz would go out as 4464 Hz.
    if (frequency > kPwmFrequencyRegisterMax) {
        reportFailure("Set Frequency Error: frequency output must not exceed 65535Hz");
        return;
    }

    const int duty = ui->PWMOutputLineEdit2->text().toInt(&ok, 10);
    if (!ok) {
        reportFailure("Set Occupy Error: occupy output must be a whole number");
        return;
    }
    if (duty < 0 || duty > kPwmDutyMax) {
        reportFailure("Set Occupu Error: occupy output must less than 100%");
        return;
    }

    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kPwmOutputBase + 2 * channel,
                              QVector<quint16>{quint16(frequency), quint16(duty)}),
              &MainWindow::pwmOutputWriteReplyHandler);
}

// Reports errors only: a good PWM write leaves the status bar empty.
void MainWindow::pwmOutputWriteReplyHandler(QModbusReply *reply)
{
    showWriteReply(reply, OnSuccess::ShowNothing);
}
