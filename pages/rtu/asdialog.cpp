#include "asdialog.h"
#include "fieldwidths.h"
#include "ui_asdialog.h"

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "busycontrols.h"
#include "entrytable.h"
#include "mapmodel.h"
#include "multistep.h"
#include "registers.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QStatusBar>

namespace {
const int kSettingsStart = 810;
const int kSettingsCount = 3;
const int kMapStart = 813;
const int kHalfRows = 10;
const int kHalfRegisters = 2 * kHalfRows;
// Pause between the two halves of a map write, for the device to store the first.
const int kHalfPauseMs = 1800;

bool parseSeconds(const QString &text, quint16 *value)
{
    bool ok = false;
    const uint number = text.trimmed().toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    *value = quint16(number);
    return true;
}

// Widest values of the fields filled here.
const FieldWidths::Declare kFieldWidths("asDialog", {
    {"mapLoopLineEdit", "#####"},
    {"mapIntervalLineEdit", "#####"},
});

} // namespace

asDialog::asDialog(QWidget *parent)
    : QDialog(parent)
    , scanModel(new mapModel(this))
    , ui(new Ui::asDialog)
{
    ui->setupUi(this);
    initMapTable();
    fitWindow(this);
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
    const MainWindow *w = mainWindow();
    return w && m_mapReadEpoch == w->linkEpoch;
}

bool asDialog::refuseWhileApplying(const QString &text) const
{
    const MainWindow *w = mainWindow();
    if (!w)
        return false;
    for (const asDialog *dialog : w->findChildren<asDialog *>()) {
        if (dialog->applying()) {
            EntryTable::showBox(QStringLiteral("Information"), text);
            return true;
        }
    }
    return false;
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

void asDialog::mapEnableSlot()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    MainWindow *w = mainWindow();
    if (!reply || !w)
        return;
    QVector<quint16> v;
    if (w->takeReadValues(reply, kSettingsCount, &v)) {
        ui->mapEnableRadioButton->setChecked(v.at(0) != 0);
        ui->mapLoopLineEdit->setText(QString::number(v.at(1)));
        ui->mapIntervalLineEdit->setText(QString::number(v.at(2)));
        w->ui->statusBar->showMessage(tr("OK!"));
    }
    reply->deleteLater();
}

void asDialog::on_applyMapPushButton_clicked()
{
    MainWindow *w = mainWindow();
    if (!w || !w->modbusDevice)
        return;
    quint16 loop = 0;
    quint16 interval = 0;
    if (!parseSeconds(ui->mapLoopLineEdit->text(), &loop)) {
        QMessageBox::information(nullptr, "Error", "Loop Time Should between 0 and 65535!");
        return;
    }
    if (!parseSeconds(ui->mapIntervalLineEdit->text(), &interval)) {
        QMessageBox::information(nullptr, "Error", "Interval Time Should between 0 and 65535!");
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
    // Read while an Apply writes, the map would be half old, half new.
    if (refuseWhileApplying(tr("A map Apply is writing; please Check again when it ends.")))
        return;
    m_checkEpoch = w->linkEpoch;
    w->readRegisters(kMapStart, 2 * mapModel::kRows, this, &asDialog::mapSetSlot);
}

void asDialog::mapSetSlot()
{
    auto *reply = qobject_cast<QModbusReply *>(sender());
    MainWindow *w = mainWindow();
    if (!reply || !w)
        return;
    // A failed or short read leaves the table as it was, no longer known
    // to be the device's.
    m_mapReadEpoch.reset();
    QVector<quint16> v;
    if (w->takeReadValues(reply, 2 * mapModel::kRows, &v)) {
        scanModel->setList(mapModel::decodeRows(v));
        if (w->linkEpoch == m_checkEpoch)
            m_mapReadEpoch = m_checkEpoch;
        w->ui->statusBar->showMessage(tr("OK!"));
    }
    reply->deleteLater();
}

// Both halves are written at full width; the second follows the first's
// answer (or its failure) after a pause with events running.
void asDialog::on_appPushButton_clicked()
{
    MainWindow *w = mainWindow();
    if (!w || !w->modbusDevice)
        return;
    // Another dialog's halves would interleave with these on the device.
    if (refuseWhileApplying(tr("Another map Apply is writing; please try again when it ends.")))
        return;
    // All 20 entries are written: a table that did not come from this
    // device would replace the entries the operator never saw.
    if (!mapRead()) {
        EntryTable::showBox(QStringLiteral("Information"),
                            tr("Please Check the auto scan map of the connected device first."));
        return;
    }
    const QList<MapRow> rows = scanModel->rows;

    // A second Apply or a Check during the pause would interleave with
    // the halves.
    m_applying = true;
    BusyControls busy{ui->appPushButton, ui->asCheckPushButton};
    MultiStepCommand command(w);
    command.step(tr("Map rows 1-10"), [&] {
        w->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kMapStart,
                                     mapModel::encodeRows(rows, 0, kHalfRows)));
    });
    command.waitForAnswers();
    command.pause(kHalfPauseMs);
    command.step(tr("Map rows 11-20"), [&] {
        w->writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, kMapStart + kHalfRegisters,
                                     mapModel::encodeRows(rows, kHalfRows, kHalfRows,
                                                          mapModel::RowRule::AnyFieldSet)));
    });
    command.finish();
    m_applying = false;
}
