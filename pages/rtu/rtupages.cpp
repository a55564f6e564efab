// Start-up preparation of the RTU, rule chain, chain monitor and event log pages.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "rulecodec.h"
#include "sensorcodec.h"

#include <QAction>
#include <QHeaderView>
#include <QIntValidator>
#include <QListView>
#include <QMenu>
#include <QTableView>

#include <initializer_list>

namespace {

void setColumnWidths(QTableView *view, std::initializer_list<int> widths)
{
    int column = 0;
    for (int width : widths)
        view->setColumnWidth(column++, width);
}

// With its updates off, the row header does not work out where each row it
// hides starts: hiding many rows would otherwise cost the square of their
// number.
void hideRows(QTableView *view, int count)
{
    QHeaderView *header = view->verticalHeader();
    const bool updates = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    for (int row = 0; row < count; ++row)
        view->setRowHidden(row, true);
    header->setUpdatesEnabled(updates);
}

// Row-wise single selection, grid and box frame, as all RTU-side tables use.
void setTableLook(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->setFrameShape(QFrame::Box);
}

// count empty rows, numbered 0 to count - 1 in the given field.
template <class Row, class Number>
QList<Row> numberedRows(int count, Number Row::*number)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row row;
        row.*number = Number(i);
        rows.append(row);
    }
    return rows;
}

// Free rows: every field empty or 0 but the row's own number (and a
// sensor's last value and spare).
void freeSensor(SensorRow *row)
{
    row->name.clear();
    row->deleted = 0;
    row->slaveId = 0;
    row->functionCode = 0;
    row->address = 0;
    row->length = 0;
}

void freeRule(RuleChainRow *row)
{
    row->tag.clear();
    row->inDevId = 0;
    row->inChannel = 0;
    row->type = 0;
    row->outDevId = 0;
    row->outChannel = 0;
}

void freeMonitor(MonitorRow *row)
{
    row->tag.clear();
    row->timeText.clear();
    row->value = 0;
    row->type = 0;
    row->result = 0;
}

EntryTable::Kind<SensorRow> sensorKind()
{
    EntryTable::Kind<SensorRow> kind;
    kind.layout = {SensorCodec::kFirstRegister, SensorCodec::kEntryRegisters, 10,
                   SensorCodec::kEntryCount / 10};
    kind.indexColumn = 5;
    kind.text = &SensorRow::name;
    kind.decode = SensorCodec::decodeEntry;
    kind.empty = freeSensor;
    kind.same = SensorCodec::sameEntry;
    kind.changedMessage = SensorCodec::entryChangedMessage();
    kind.readFirstMessage = QStringLiteral("Please Update Sensor Configure Firstly");
    return kind;
}

EntryTable::Kind<RuleChainRow> ruleChainKind()
{
    EntryTable::Kind<RuleChainRow> kind;
    kind.layout = {RuleCodec::kRuleFirstRegister, RuleCodec::kEntryRegisters, RuleCodec::kBlockEntries,
                   RuleCodec::kBlockCount};
    kind.indexColumn = 6;
    kind.text = &RuleChainRow::tag;
    kind.decode = RuleCodec::decodeRule;
    kind.empty = freeRule;
    kind.same = RuleCodec::sameRule;
    kind.changedMessage = QStringLiteral("The rule entry has changed, please check it and try again.");
    kind.readFirstMessage = QStringLiteral("Please check the rule chain table first.");
    return kind;
}

// The monitor has no commands on its rows: it only reads and clears.
EntryTable::Kind<MonitorRow> monitorKind()
{
    EntryTable::Kind<MonitorRow> kind;
    kind.layout = {RuleCodec::kMonitorFirstRegister, RuleCodec::kEntryRegisters, RuleCodec::kBlockEntries,
                   RuleCodec::kBlockCount};
    kind.text = &MonitorRow::tag;
    kind.decode = RuleCodec::decodeMonitor;
    kind.empty = freeMonitor;
    return kind;
}

QMenu *editDeleteMenu(QTableView *view)
{
    auto *menu = new QMenu(view);
    menu->addAction(new QAction(MainWindow::tr("Edit"), menu));
    menu->addAction(new QAction(MainWindow::tr("Delete"), menu));
    return menu;
}

} // namespace

void MainWindow::setupSensorTable()
{
    const int rowCount = 50;

    sensorModel = new sensor(this);
    QTableView *view = ui->sensorTableView;
    view->setModel(sensorModel);
    setTableLook(view);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColumnWidths(view, {100, 80, 110, 80, 80});
    view->setContextMenuPolicy(Qt::CustomContextMenu);

    sensorMenu = editDeleteMenu(view);
    connect(sensorMenu->actions().at(0), &QAction::triggered, this, &MainWindow::sensEdit);
    connect(sensorMenu->actions().at(1), &QAction::triggered, this, &MainWindow::sensDelete);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::sensMensu);

    sensorRows = numberedRows(rowCount, &SensorRow::sequence);
    sensorTable.attach(sensorModel, view, sensorKind());
    sensorModel->setList(sensorRows);
    hideRows(view, rowCount);
    view->setColumnHidden(5, true);
}

void MainWindow::setupRuleChainTable()
{
    const int rowCount = 40;

    ruleChainModel = new RuleChain(this);
    QTableView *view = ui->RuleVIew;
    view->setModel(ruleChainModel);
    setTableLook(view);
    setColumnWidths(view, {100, 85, 70, 100, 100, 80});
    view->setColumnHidden(6, true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);

    ruleChainMenu = editDeleteMenu(view);
    connect(ruleChainMenu->actions().at(0), &QAction::triggered, this, &MainWindow::ruleChainEditAction);
    connect(ruleChainMenu->actions().at(1), &QAction::triggered, this, &MainWindow::ruleChainDelete);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::ruleChainMenuPaint);

    ruleChainRows = numberedRows(rowCount, &RuleChainRow::index);
    ruleChainTable.attach(ruleChainModel, view, ruleChainKind());
    ruleChainModel->setList(ruleChainRows);
    hideRows(view, rowCount);
}

void MainWindow::setupMonitorTable()
{
    const int rowCount = 40;

    monitorModel = new ruleMonitor(this);
    QTableView *view = ui->MonitorView;
    view->setModel(monitorModel);
    setTableLook(view);
    setColumnWidths(view, {170, 170, 170, 170, 230});
    view->setContextMenuPolicy(Qt::CustomContextMenu); // no menu: right-click does nothing

    monitorRows = numberedRows(rowCount, &MonitorRow::index);
    monitorTable.attach(monitorModel, view, monitorKind());
    monitorModel->setList(monitorRows);
    hideRows(view, rowCount);
}

void MainWindow::setupEventLogTable()
{
    const int rowCount = 1000;

    eventModel = new eventLogModel(this);
    QTableView *view = ui->EventLogView;
    view->setModel(eventModel);
    setTableLook(view);
    setColumnWidths(view, {170, 170, 100, 170, 170, 230});
    view->setSortingEnabled(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu); // no menu: right-click does nothing

    eventRows = numberedRows(rowCount, &EventRow::index);
    eventModel->setList(eventRows);
    hideRows(view, rowCount);
}

void MainWindow::prepareRtuPages()
{
    ui->sensorCheckPushButton->hide();
    ui->sensorTypeCombox->hide();

    // Every ID is one line as tall as the others: the lists measure one
    // item, not 250, each time a font or style reaches them.
    for (QComboBox *box : {ui->ruleInDeviceIDComboBox, ui->ruleOutIDComboBox}) {
        if (auto *list = qobject_cast<QListView *>(box->view()))
            list->setUniformItemSizes(true);
    }
    for (int n = 1; n <= 250; ++n) {
        const QString id = QString::number(n);
        ui->ruleInDeviceIDComboBox->addItem(id);
        ui->ruleOutIDComboBox->addItem(id);
    }
    for (int n = 0; n <= 7; ++n) {
        const QString channel = QString::number(n);
        ui->ruleInChComboBox->addItem(channel);
        ui->ruleOutChnComboBox->addItem(channel);
    }

    ui->ELogChkPushButton->setEnabled(false);

    ui->sensorSlaveId->setValidator(new QIntValidator(0, 255, this));
    ui->sensorPLCAddress->setValidator(new QIntValidator(0, 65535, this));
    // Coils and inputs (function codes 1, 2) take up to 80; Add checks 3 and 4 against 10.
    ui->sensorLength->setValidator(new QIntValidator(1, 80, this));
}
