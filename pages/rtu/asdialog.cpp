#include "pages/rtu/asdialog.h"
#include "app/fit/dialogfit.h"
#include "app/fit/fieldwidths.h"
#include "ui_asdialog.h"

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/fit/connectbyname.h"
#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/registers.h"
#include "app/registers/timing.h"
#include "pages/rtu/mapmodel.h"
#include "pages/tables/entrytable.h"

#include <QHeaderView>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

namespace {
const int kSettingsStart = 810;
const int kSettingsCount = 3;
const int kMapStart = 813;
const int kHalfRows = 10;
const int kHalfRegisters = 2 * kHalfRows;
// Pause between the two halves of a map write, for the device to store the first.
const int kHalfPauseMs = 1800;

// A write of n registers on the line: unit, function code, start, count,
// byte count, the values and the CRC.
qint64 writeFrameBytes(int registers)
{
    return 9 + 2 * qint64(registers);
}

bool parseSeconds(const QString &text, quint16 *value)
{
    bool ok = false;
    const uint number = text.trimmed().toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    *value = quint16(number);
    return true;
}

} // namespace

asDialog::asDialog(QWidget *parent)
    : QDialog(parent)
    , scanModel(new mapModel(this))
    , ui(new Ui::asDialog)
    , m_map(mainWindow() ? &mainWindow()->session : nullptr, MapState::Unknown)
{
    ui->setupUi(this);
    connectByName(this);
    initMapTable();
    // The widest values its fields show.
    FieldWidths::declare(ui->mapLoopLineEdit, "#####");
    FieldWidths::declare(ui->mapIntervalLineEdit, "#####");
    fitDialog(this);
}

asDialog::~asDialog()
{
    delete ui;
}

MainWindow *asDialog::mainWindow() const
{
    return qobject_cast<MainWindow *>(parentWidget());
}

bool asDialog::mapRead() const
{
    return m_map == MapState::Read;
}

void asDialog::initMapTable()
{
    setFixedSize(348, 564);
    QTableView *view = ui->mapTableView;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setModel(scanModel);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->pushButton->hide();
    scanModel->setList(mapModel::decodeRows({}));
}

void asDialog::on_checkMapPushButton_clicked()
{
    if (MainWindow *w = mainWindow())
        w->readRegisters(kSettingsStart, kSettingsCount, this, &asDialog::mapEnableSlot);
}

// The dialog shows its "OK!" itself, translated as its own text.
void asDialog::mapEnableSlot()
{
    if (MainWindow *w = mainWindow())
        w->handleRead(sender(), kSettingsCount, [this, w](const QVector<quint16> &v) {
            ui->mapEnableRadioButton->setChecked(v.at(0) != 0);
            ui->mapLoopLineEdit->setText(QString::number(v.at(1)));
            ui->mapIntervalLineEdit->setText(QString::number(v.at(2)));
            w->ui->statusBar->showMessage(tr("OK!"));
        }, OnSuccess::ShowNothing);
}

void asDialog::on_applyMapPushButton_clicked()
{
    MainWindow *w = mainWindow();
    if (!w || !w->modbusDevice)
        return;
    quint16 loop = 0;
    quint16 interval = 0;
    if (!parseSeconds(ui->mapLoopLineEdit->text(), &loop)) {
        showError("Loop Time Should between 0 and 65535!");
        return;
    }
    if (!parseSeconds(ui->mapIntervalLineEdit->text(), &interval)) {
        showError("Interval Time Should between 0 and 65535!");
        return;
    }
    const quint16 enable = ui->mapEnableRadioButton->isChecked() ? 1 : 0;
    w->ui->statusBar->clearMessage();
    w->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kSettingsStart,
                                 QVector<quint16>{enable, loop, interval}));
}

void asDialog::on_asCheckPushButton_clicked()
{
    MainWindow *w = mainWindow();
    if (!w)
        return;
    if (m_map == MapState::Unknown)
        m_map = MapState::Asked;
    w->readRegisters(kMapStart, 2 * mapModel::kRows, this, &asDialog::mapSetSlot);
}

void asDialog::mapSetSlot()
{
    MainWindow *w = mainWindow();
    if (!w)
        return;
    // The table is the device's only when the Check was sent in the session
    // under way.
    const auto show = [this, w](const QVector<quint16> &v) {
        scanModel->setList(mapModel::decodeRows(v));
        if (m_map != MapState::Unknown)
            m_map = MapState::Read;
        w->ui->statusBar->showMessage(tr("OK!"));
    };
    // A failed or short read leaves the table as it was, no longer known
    // to be the device's.
    if (w->handleRead(sender(), 2 * mapModel::kRows, show, OnSuccess::ShowNothing)
        == MainWindow::ReadOutcome::Failed)
        m_map = MapState::Unknown;
}

// Both halves are written at full width, 1800 ms apart with the program
// blocked in between, so that nothing else reaches the device while it holds
// half of each map; both answers are handled after the second half is sent.
void asDialog::on_appPushButton_clicked()
{
    MainWindow *w = mainWindow();
    if (!w || !w->modbusDevice)
        return;
    // All 20 entries are written: a table that did not come from this
    // device would replace the entries the operator never saw.
    if (!mapRead()) {
        EntryTable::showBox(QStringLiteral("Information"),
                            tr("Please Check the auto scan map of the connected device first."));
        return;
    }
    const QList<MapRow> rows = scanModel->rows;
    const QVector<quint16> firstHalf = mapModel::encodeRows(rows, 0, kHalfRows);

    BusyControls busy{ui->appPushButton};
    MultiStepCommand command(w);
    command.step(tr("Map rows 1-10"), [&] {
        w->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kMapStart, firstHalf));
    });
    {
        // The client sends only from the event loop; until it has, the
        // monitor's Auto tick would run a whole Check inside this wait.
        const QSignalBlocker noTick(w->monitorTimer);
        command.waitUntilWritten(writeFrameBytes(firstHalf.size()));
    }
    if (command.bound())
        Timing::sleep(kHalfPauseMs);
    command.step(tr("Map rows 11-20"), [&] {
        w->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kMapStart + kHalfRegisters,
                                     mapModel::encodeRows(rows, kHalfRows, kHalfRows,
                                                          mapModel::RowRule::AnyFieldSet)));
    });
    command.finish();
}
