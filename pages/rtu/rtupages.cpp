// Start-up preparation of the RTU, rule chain, chain monitor and event log pages.

#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "pages/rtu/rtutablekinds.h"
#include "pages/tables/tablelook.h"

#include <QIntValidator>
#include <QListView>
#include <QTableView>

// The table setups build a model owned by the window, give it to the view, set the look and then
// create the numbered rows. Each is meant for one call, since another would create a second model.
void MainWindow::setupSensorTable()
{
    const int rowCount = 50;

    sensorModel = new sensor(this);
    QTableView *view = ui->sensorTableView;
    view->setModel(sensorModel);
    EntryTable::setLook(view);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EntryTable::setColumnWidths(view, {100, 80, 110, 80, 80});
    sensorMenu = EntryTable::editDeleteMenu(view, this, &MainWindow::sensEdit, &MainWindow::sensDelete,
                                            &MainWindow::sensMensu);

    sensorRows = EntryTable::numberedRows(rowCount, &SensorRow::sequence);
    sensorTable.attach(sensorModel, view, EntryTable::sensorKind());
    // Column 5 is the one sensorKind names as its index column: it carries the row's number for
    // the code and is hidden from the user. The two places must agree.
    view->setColumnHidden(5, true);
}

void MainWindow::setupRuleChainTable()
{
    const int rowCount = 40;

    ruleChainModel = new RuleChain(this);
    QTableView *view = ui->RuleVIew;
    view->setModel(ruleChainModel);
    EntryTable::setLook(view);
    EntryTable::setColumnWidths(view, {100, 85, 70, 100, 100, 80});
    // Hidden for the same reason as the sensor table's column 5; ruleChainKind names column 6.
    view->setColumnHidden(6, true);
    ruleChainMenu = EntryTable::editDeleteMenu(view, this, &MainWindow::ruleChainEditAction,
                                               &MainWindow::ruleChainDelete, &MainWindow::ruleChainMenuPaint);

    ruleChainRows = EntryTable::numberedRows(rowCount, &RuleChainRow::index);
    ruleChainTable.attach(ruleChainModel, view, EntryTable::ruleChainKind());
}

void MainWindow::setupMonitorTable()
{
    const int rowCount = 40;

    monitorModel = new ruleMonitor(this);
    QTableView *view = ui->MonitorView;
    view->setModel(monitorModel);
    EntryTable::setLook(view);
    EntryTable::setColumnWidths(view, {170, 170, 170, 170, 230});
    view->setContextMenuPolicy(Qt::CustomContextMenu); // no menu: right-click does nothing

    monitorRows = EntryTable::numberedRows(rowCount, &MonitorRow::index);
    // monitorKind names no index column, so no column is hidden here.
    monitorTable.attach(monitorModel, view, EntryTable::monitorKind());
}

void MainWindow::setupEventLogTable()
{
    const int rowCount = 1000;

    eventModel = new eventLogModel(this);
    QTableView *view = ui->EventLogView;
    view->setModel(eventModel);
    EntryTable::setLook(view);
    EntryTable::setColumnWidths(view, {170, 170, 100, 170, 170, 230});
    // Turning sorting on makes the view sort at once by the header's current column, so it is done
    // while the model has not yet been given its 1000 rows.
    view->setSortingEnabled(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu); // no menu: right-click does nothing

    eventRows = EntryTable::numberedRows(rowCount, &EventRow::index);
    // The event log has no entry table kind attached, so its rows are handed to the model and
    // hidden in the view directly.
    eventModel->setList(eventRows);
    EntryTable::hideRows(view, rowCount);
}

// Runs once, after the form exists: the combo boxes are appended to, so a second call would list
// every ID and channel twice.
void MainWindow::prepareRtuPages()
{
    ui->sensorCheckPushButton->hide();
    ui->sensorTypeCombox->hide();

    // Every ID is one line as tall as the others: the lists measure one
    // item, not 250, each time a font or style reaches them.
    for (QComboBox *box : {ui->ruleInDeviceIDComboBox, ui->ruleOutIDComboBox}) {
        // The cast leaves a box alone if its popup is not a list view.
        if (auto *list = qobject_cast<QListView *>(box->view()))
            list->setUniformItemSizes(true);
    }
    // IDs start at 1, so an ID sits at its value minus one: ID 7 is item 6. Channels below start
    // at 0, so there the item index is the channel itself.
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

    // A validator lets unfinished text stand while the user types, an empty field for example, so
    // code that reads these fields cannot take the range for granted.
    ui->sensorSlaveId->setValidator(new QIntValidator(0, 255, this));
    ui->sensorPLCAddress->setValidator(new QIntValidator(0, 65535, this));
    // Coils and inputs (function codes 1, 2) take up to 80; Add checks 3 and 4 against 10.
    ui->sensorLength->setValidator(new QIntValidator(1, 80, this));
}
