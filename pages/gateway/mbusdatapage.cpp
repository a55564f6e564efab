// MBus-Data page: the meter data the gateway collected, one block of 220
// holding registers per meter from 3000 (a 20-register header and twenty
// 10-register value records), shown one row per value record.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/regcodec.h"
#include "app/registers/registers.h"
#include "pages/gateway/mbusdecode.h"

#include <QLineEdit>
#include <QModbusClient>
#include <QModbusReply>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>

namespace {

const int kFirstMeterStart = 3000;
const int kMeterSize = 220;
const int kHeaderCount = 20;
const int kValueBlockCount = 50;
const int kValueBlocks = 4;
const int kRecordSize = 10;
const int kRecordsPerBlock = kValueBlockCount / kRecordSize;
const int kHeaderFields = 6;
const int kMediumWidth = 15;
const quint16 kEmptyRecord = 0xFFFF;
const int kHeaderWaitMs = 1000;
const int kBlockWaitMs = 3000;
// Meter 5's block (3880 to 4099) would run into the NB-IoT settings at 4000.
const int kMaxMeter = 4;

int meterStart(int meter)
{
    return kFirstMeterStart + kMeterSize * (meter - 1);
}

// The meter whose block holds register address; 0 for none.
int meterAt(int address)
{
    const int offset = address - kFirstMeterStart;
    if (offset < 0 || offset >= kMeterSize * kMaxMeter)
        return 0;
    return offset / kMeterSize + 1;
}

// Meter numbers of the comma-separated list; false unless every item is
// one from 1 to kMaxMeter.
bool parseMeterList(const QString &text, QVector<int> *meters)
{
    QVector<int> list;
    for (const QString &item : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int meter = item.trimmed().toInt(&ok, 10);
        if (!ok || meter < 1 || meter > kMaxMeter)
            return false;
        list.append(meter);
    }
    *meters = list;
    return true;
}

QVector<QString> headerFields(const QVector<quint16> &h)
{
    const quint16 manufacturer = h[7];
    return {
        QString::number(h[0] >> 8),
        (h[0] & 0xFF) == 0 ? QStringLiteral("Primary") : QStringLiteral("Seconodary"),
        QString::number(registersToUInt32(h[5], h[6])),
        mbus_decode_manufacturer(quint8(manufacturer & 0xFF), quint8(manufacturer >> 8)),
        QString::number(h[8] >> 8, 16).toUpper(),
        mbus_data_variable_medium_lookup(h[8] & 0xFF).left(kMediumWidth),
    };
}

} // namespace

void MainWindow::on_mbusPrimaryRead_clicked()
{
    if (!modbusDevice)
        return;
    ui->statusBar->clearMessage();
    QVector<int> meters;
    if (!parseMeterList(ui->mbusPrimaryEdit->text(), &meters)) {
        showError(QStringLiteral("Meter Number Should between 1 and %1!").arg(kMaxMeter));
        return;
    }

    BusyControls busy{ui->mbusPrimaryRead};
    MultiStepCommand command(this);
    // Rows read before the link changed are not shown as the new device's.
    command.whenUnbound([this] {
        on_clearViewBtn_clicked();
        mbusMeterHeaders.clear();
    });
    for (int meter : qAsConst(meters)) {
        const int start = meterStart(meter);
        QVector<QVector<QString>> &headers = mbusMeterHeaders.edit();
        if (headers.size() <= meter)
            headers.resize(meter + 1);
        headers[meter].clear();

        command.step(tr("Meter %1 header").arg(meter), [&] {
            readRegisters(start, kHeaderCount, &MainWindow::mbusReadDeviceReadReady);
        });
        command.pause(kHeaderWaitMs);
        for (int block = 0; block < kValueBlocks; ++block) {
            command.step(tr("Meter %1 values %2-%3")
                             .arg(meter)
                             .arg(block * kRecordsPerBlock + 1)
                             .arg((block + 1) * kRecordsPerBlock),
                         [&] {
                             readRegisters(start + kHeaderCount + block * kValueBlockCount,
                                           kValueBlockCount, &MainWindow::mbusReadValueReadReady);
                         });
            command.pause(kBlockWaitMs);
        }
    }
    command.finish();
}

void MainWindow::mbusReadDeviceReadReady()
{
    handleRead(sender(), kHeaderCount, [this](const QVector<quint16> &h, const QModbusReply *reply) {
        const int meter = meterAt(reply->result().startAddress());
        if (meter > 0) {
            QVector<QVector<QString>> &headers = mbusMeterHeaders.edit();
            if (headers.size() <= meter)
                headers.resize(meter + 1);
            headers[meter] = headerFields(h);
        }
    });
}

// Each row starts with the header of the meter the reply belongs to, found
// from the reply's start address; its cells stay empty when that header
// could not be read.
void MainWindow::mbusReadValueReadReady()
{
    handleRead(sender(), kValueBlockCount, [this](const QVector<quint16> &v, const QModbusReply *reply) {
        const QVector<QString> header = mbusMeterHeaders->value(meterAt(reply->result().startAddress()));
        for (int r = 0; r < kRecordsPerBlock; ++r) {
            const quint16 *rec = v.constData() + r * kRecordSize;
            if (rec[0] == kEmptyRecord)
                continue;
            const quint64 raw = (quint64(rec[2]) << 48) | (quint64(rec[3]) << 32)
                                | (quint64(rec[4]) << 16) | quint64(rec[5]);
            QString unit;
            QString quantity;
            double scaled = 0;
            mbus_vif_unit_normalize(rec[0] & 0xFF, double(raw), &unit, &scaled, &quantity);

            QList<QStandardItem *> row;
            for (int c = 0; c < kHeaderFields; ++c)
                row << new QStandardItem(c < header.size() ? header.at(c) : QString());
            row << new QStandardItem(QString::number(scaled, 'g', 10))
                << new QStandardItem(unit) << new QStandardItem(quantity)
                << new QStandardItem(formatDeviceTime(registersToUInt32(rec[8], rec[9])));
            mbusDataModel->appendRow(row);
            mbusItems << row;
        }
    });
}

// The model deletes the rows' cells; the list only forgets them.
void MainWindow::on_clearViewBtn_clicked()
{
    mbusDataModel->removeRows(0, mbusDataModel->rowCount());
    mbusItems.clear();
}
