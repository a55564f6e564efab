// The "Event Log" page: enable switch, download over YMODEM, table and
// text export.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/timing.h"
#include "pages/rtu/channelpair.h"
#include "pages/rtu/ymodem/ymodem.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSerialPort>
#include <QtEndian>

namespace {

const int kEnableRegister = 3000;
const int kFileHeaderSize = 16;
const int kRecordSize = 20;
const int kMaxEvents = 1000;
const int kPollCount = 20;
const int kPollIntervalMs = 3000;

const char *const kBoxTitle = "Event Log";

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

} // namespace

ymodem *MainWindow::createEventLogTransfer()
{
    return new ymodem(this);
}

void MainWindow::connectEventLogPage()
{
    connect(ymodemTransfer, SIGNAL(finRcv(QString)), this, SLOT(parseEventLog(QString)));
    connect(ymodemTransfer, &ymodem::rcvFailed, this, &MainWindow::eventLogTransferFailed);
    connect(&session, &Session::ended, this, &MainWindow::resetEventLogPage);
}

void MainWindow::resetEventLogPage()
{
    ui->eventLogEnableRadioButton->setChecked(false);
    ui->ELogChkPushButton->setEnabled(false);
}

void MainWindow::on_eventLogEnableRadioButton_clicked()
{
    // A refused click has toggled the switch already: it shows again what
    // it showed. While a download holds the port the link comes back when
    // it ends.
    QRadioButton *enable = ui->eventLogEnableRadioButton;
    const bool enabled = enable->isChecked();
    if (portLent() || !switchEventLog(enabled, true)) {
        enable->setChecked(!enabled);
        return;
    }
    ui->ELogChkPushButton->setEnabled(enabled);
}

bool MainWindow::switchEventLog(bool on, bool mayOpen)
{
    if (!modbusDevice)
        return true;

    // A link that is down opens as a login opens it, on the port the bar
    // shows: the device that answers is the one the operator chose.
    if (mayOpen && !linkUp(LinkUp::NotClosed)) {
        if (!setLinkLine()) {
            reportFailure(noPortText(), kErrorTimeout);
            return false;
        }
        modbusDevice->connectDevice();
        if (ymodemTransfer)
            ymodemTransfer->headerReceived = false;
    }
    sendWriteUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kEnableRegister,
                                  QVector<quint16>{quint16(on ? 1 : 0)}));
    return true;
}

void MainWindow::on_ELogChkPushButton_clicked()
{
    if (!ui->eventLogEnableRadioButton->isChecked())
        return;
    if (portLent())
        return;

    // With the link down the download takes the bar's port, and the link
    // comes back on that same port afterwards.
    if (modbusDevice && !linkUp(LinkUp::NotClosed) && !setLinkLine()) {
        QMessageBox::information(nullptr, QString::fromLatin1(kBoxTitle), noPortText());
        return;
    }
    // The session goes on across the download if the link comes back.
    eventLogLoan = borrowPort();

    ui->statusBar->clearMessage();
    ui->ELogChkPushButton->setEnabled(false);

    if (!eventLogLoan.opened) {
        eventLogTransferFailed(QStringLiteral("The serial port %1 could not be opened: %2")
                                   .arg(serialPort->portName(), serialPort->errorString()));
        return;
    }

    // The line may still hold what the device sent after the last
    // download had closed the port (the end of its batch).
    ymodemTransfer->setPort(serialPort);
    ymodemTransfer->reset();

    if (!ymodemTransfer->progressDialog) {
        auto *dialog = new QProgressDialog(this);
        connect(dialog, &QProgressDialog::canceled, this, [this]() {
            if (ymodemTransfer)
                ymodemTransfer->abort(QStringLiteral("The event log download was cancelled."));
        });
        ymodemTransfer->progressDialog = dialog;
    }
    QProgressDialog *dialog = ymodemTransfer->progressDialog;
    dialog->setLabelText(tr("Processing... Please wait..."));
    dialog->setRange(0, 100);
    dialog->setModal(true);
    dialog->setCancelButtonText(tr("Cancel"));
    dialog->setValue(0);

    for (int poll = 0; poll < kPollCount; ++poll) {
        if (!serialPort->isOpen())
            return; // given up or cancelled; already reported
        ymodemTransfer->sendPoll();
        delay(kPollIntervalMs);
        if (ymodemTransfer->headerReceived)
            return;
        if (Timing::quitting())
            return;
    }
    ymodemTransfer->abort(QStringLiteral("The device did not answer the event log request."));
}

// The receiver has reset itself and closed the port already. The page is
// as before Check: the device's log is still on, so Check tries again.
void MainWindow::eventLogTransferFailed(QString reason)
{
    if (ymodemTransfer && ymodemTransfer->progressDialog)
        ymodemTransfer->progressDialog->reset();
    ui->ELogChkPushButton->setEnabled(ui->eventLogEnableRadioButton->isChecked());
    QString text = reason;
    // A link that was down at Check (never opened, or lost) is opened here
    // rather than reopened.
    const bool reopens = eventLogLoan.linkWasUp;
    if (!giveBackPort() && modbusDevice) {
        text += (reopens ? QStringLiteral("\nThe Modbus link could not be reopened: %1")
                         : QStringLiteral("\nThe Modbus link could not be opened: %1"))
                    .arg(modbusDevice->errorString());
    }
    QMessageBox::information(nullptr, QString::fromLatin1(kBoxTitle), text);
}

// The named events of a received file, in file order; each keeps its record
// number as index. Records whose first byte is 0 are empty; with
// fillIsNoEvent, so is one made of the sender's 0x1A fill alone.
QList<EventRow> MainWindow::parseEventRecords(const QByteArray &data, bool fillIsNoEvent)
{
    QList<EventRow> rows;
    for (int k = 0; k < kMaxEvents; ++k) {
        const int offset = kFileHeaderSize + kRecordSize * k;
        if (offset >= data.size())
            break;
        if (data.at(offset) == '\0')
            continue;
        QByteArray record = data.mid(offset, kRecordSize);
        if (fillIsNoEvent && record.count(Ymodem::FILL) == record.size())
            continue;
        record.append(kRecordSize - record.size(), '\0');
        const char *p = record.constData();

        EventRow row;
        row.index = quint16(k);
        int last = 6;
        while (p[last] == '\0')
            --last;
        for (int i = 0; i <= last; ++i)
            row.tag.append(p[i] == '\0' ? QChar(QLatin1Char(' ')) : QChar(uchar(p[i])));
        row.valueIn = le16(p + 8);
        row.type = le16(p + 10);
        row.valueOut = le16(p + 12);
        row.timestamp = le32(p + 14);
        row.result = qint16(le16(p + 18));
        rows.append(row);
    }
    return rows;
}

void MainWindow::fillEventRows(const QByteArray &data, bool fillIsNoEvent)
{
    eventRows = parseEventRecords(data, fillIsNoEvent);
    eventModel->setList(eventRows);
    eventModel->receivedRows = eventRows;
    EntryTable::showRows(ui->EventLogView, eventRows.size());
}

// The receiver has cut the file to the size its header announced; without
// one the last block's fill is in the file.
void MainWindow::parseEventLog(QString file)
{
    giveBackPort(); // a failure shows in the status bar with the write below
    const bool sizeUnknown = !ymodemTransfer || ymodemTransfer->builder.fileSize < 0;
    if (ymodemTransfer)
        ymodemTransfer->headerReceived = false;

    // Only the part that holds records is read.
    QFile received(file);
    QByteArray data;
    if (received.open(QIODevice::ReadOnly))
        data = received.read(qint64(kFileHeaderSize) + qint64(kRecordSize) * kMaxEvents);
    received.close();

    fillEventRows(data, sizeUnknown);
    const bool saved = saveToTxt();

    // The switch-off goes only to the link the download gave back: the bar
    // may show another device's port.
    resetEventLogPage();
    switchEventLog(false, false);

    if (saved) {
        QFile::remove(file);
    } else {
        QMessageBox::information(nullptr, QString::fromLatin1(kBoxTitle),
                                 QStringLiteral("The event log could not be saved as a text file. "
                                                "The received file is kept at %1.")
                                     .arg(QFileInfo(file).absoluteFilePath()));
    }
}

// Appends one line per named event to EventLog<yyyyMMddhhmmss>.txt in the
// working directory.
bool MainWindow::saveToTxt()
{
    const QString name = QStringLiteral("EventLog")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
                         + QStringLiteral(".txt");
    QByteArray text;
    for (const EventRow &row : qAsConst(eventRows)) {
        if (row.tag.isEmpty())
            continue;
        text += row.tag.toLatin1();
        text += ',' + QByteArray::number(row.valueIn) + ',';
        text += ChannelPair::typeText(row.type).toLatin1();
        text += ',' + QByteArray::number(row.valueOut) + ',';
        text += QDateTime::fromSecsSinceEpoch(qint64(row.timestamp))
                    .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    .toLatin1();
        text += ',' + ChannelPair::resultText(row.result).toLatin1();
        text += "\r\n";
    }

    QFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = out.write(text) == text.size() && out.flush();
    out.close();
    return written && out.error() == QFileDevice::NoError;
}

// Every shown row is hidden: an event's index is its record number, not its
// row, once empty records have been left out.
void MainWindow::on_ELogClearPushButton_clicked()
{
    for (EventRow &row : eventRows) {
        row.tag.clear();
        row.valueIn = 0;
        row.type = 0;
        row.valueOut = 0;
        row.timestamp = 0;
        row.result = 0;
    }
    EntryTable::hideRows(ui->EventLogView, eventModel->rowCount());
}
