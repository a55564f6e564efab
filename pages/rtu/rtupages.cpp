// Start-up preparation of the RTU, rule chain, chain monitor and event log pages.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QHeaderView>
#include <QIntValidator>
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

void hideRows(QTableView *view, int count)
{
    for (int row = 0; row < count; ++row)
        view->setRowHidden(row, true);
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
