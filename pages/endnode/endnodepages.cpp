#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

// Controls of the end-node pages that this build does not offer.
void MainWindow::prepareEndNodePages()
{
    ui->syncWordLineEdit->hide();
    ui->OptimizeLowRateComboBox->hide();
    ui->groupBox_6->hide();
    ui->SNLineEdit->hide();
    ui->SNPushButton->hide();
    ui->SNPushButtonWrite->hide();
    ui->BitMapTextEdit->hide();
}

void MainWindow::setupNetBitMapTable()
{
    netModel = new NetModel(this);
    QTableView *view = ui->netBitMapTableView;
    view->setModel(netModel);
    view->setShowGrid(false);
    view->setFrameShape(QFrame::NoFrame);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);

    // IDs 1 to 250, none a destination.
    netModel->resetRows();

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    netMenu = new QMenu(view);
    // The menu owns its entry so that the action dies with it.
    QAction *settings = new QAction(tr("Settings"), netMenu);
    netMenu->addAction(settings);
    connect(settings, &QAction::triggered, this, &MainWindow::asSettingAction);
    connect(view, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(asMenuPaint(QPoint)));
}
