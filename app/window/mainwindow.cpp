#include "app/window/mainwindow.h"
#include "app/dialogs/logdialog.h"
#include "app/dialogs/settingsdialog.h"
#include "app/dialogs/systemdialog.h"
#include "app/fit/connectbyname.h"
#include "app/fit/fieldwidths.h"
#include "app/fit/headerfit.h"
#include "app/link/portlist.h"
#include "pages/gateway/obisedit.h"
#include "pages/rtu/sensoredit.h"
#include "ui_mainwindow.h"

#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QModbusRtuSerialMaster>
#include <QModbusTcpClient>
#include <QSerialPort>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// A serial port that comes or goes adds or removes its node in the device
// directory. Empty (list every tick) where there is none.
QByteArray deviceDirStamp()
{
    return directoryStamp(deviceDirectory());
}

MainWindow::PortLister g_portLister = &systemSerialPortNames;
MainWindow::PortStamp g_portStamp = &deviceDirStamp;

// Ticks of the port watch after which the ports are listed even though the
// stamp has not changed.
const int kFullListingTicks = 60;

} // namespace

// The resources live in a static library: register them before the form
// loads its icons.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

void MainWindow::setPortLister(PortLister lister, PortStamp stamp)
{
    g_portLister = lister ? lister : &systemSerialPortNames;
    g_portStamp = lister ? stamp : &deviceDirStamp;
}

QStringList MainWindow::listPorts()
{
    portStampSeen = g_portStamp ? g_portStamp() : QByteArray();
    return availablePortNames();
}

QStringList MainWindow::availablePortNames()
{
    return g_portLister();
}

MainWindow::MainWindow(QWidget *parent, const QString &sheet)
    : QMainWindow(parent)
{
    initResources();
    mbusDataModel = new QStandardItemModel(this);
    ymodemTransfer = createEventLogTransfer();
    ui = new Ui::MainWindow;
    serialPort = new QSerialPort(this);

    ui->setupUi(this);
    connectByName(this);
    setWindowTitle("Nodarix V1.3.6");

    sensorEditDialog = createSensorEditDialog(this);
    createDialogs();

    setupMenuActions();
    createWriteModel();

    connect(&session, &Session::changed, this, &MainWindow::sessionChanged);
    // A login stays in loggedIn until Disconnect (resetConnectionState),
    // also when the link drops by itself.
    connect(&session, &Session::loginTaken, this, [this] { loggedIn = true; });

    ui->connectType->setCurrentIndex(0);
    on_connectType_currentIndexChanged(0);
    sensorEditDone = false;

    // Listing the ports takes a while; the window shows first.
    QTimer::singleShot(0, this, [this] { updatePortList(); });

    const char *const mbusHeaders[] = {"Address", "Mode", "SerialNumber ", "Manu", "Version",
                                       "Medium", "Value", "Unit", "Description", "TimeStamp  "};
    mbusDataModel->setColumnCount(10);
    for (int c = 0; c < 10; ++c)
        mbusDataModel->setHorizontalHeaderItem(c, new QStandardItem(tr(mbusHeaders[c])));

    ui->connectType->hide();
    ui->serverEdit->hide();
    ui->tabWidget->setTabEnabled(kAdjustPage, false);
    // The form shows it already; an explicit show would polish every page
    // before the style sheet is there, and the sheet would polish them again.
    if (ui->tabWidget->isHidden())
        ui->tabWidget->show();
    ui->tabWidget_2->hide();

    // The tables get their rows under the sheet: their headers measure the
    // rows once, not again as the sheet reaches each part of them.
    const bool sheetSet = !sheet.isEmpty() && setSheet(sheet);

    prepareEndNodePages();
    setupNetBitMapTable();

    setupSensorTable();
    setupRuleChainTable();
    setupMonitorTable();
    setupEventLogTable();
    prepareRtuPages();

    ui->groupBox_13->hide();
    ui->mbusRegister->hide();
    ui->mbusPrimaryEdit->setText("1");
    ui->mbusPrimaryEdit->hide();
    // Per-row commands and fields of the gateway pages that this build does not offer.
    const QList<QWidget *> gatewayRowControls = {
        ui->mbusPrimaryRead_12, ui->mbusPrimaryWrite_11, ui->mbusSecondaryRead, ui->mbusSecondaryWrite,
        ui->mbusReadoutRead, ui->mbusReadoutWrite, ui->mbusTSRead, ui->mbusTSWrite,
        ui->apnRead, ui->apnWrite, ui->userRead, ui->userWrite, ui->passwordRead, ui->passwordWrite,
        ui->nbStatusRead, ui->nbStatusWrite, ui->ipRead, ui->ipWrite,
        ui->srvRead, ui->srvWrite, ui->portRead, ui->portWrite, ui->topicRead, ui->topicWrite,
        ui->idRead, ui->idWrite, ui->intervalRead, ui->idWrite_2, ui->mqttStatusRead, ui->pidButtonWrite_8,
        ui->intervalLineEdit, ui->mbusSecondaryEdit, ui->nbModelRead, ui->nbModeWrite, ui->coapInterval};
    for (QWidget *w : gatewayRowControls)
        w->hide();
    ui->tableView->setModel(mbusDataModel);
    ui->tableView->verticalHeader()->hide();
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->dlmsPwd->setEnabled(false);

    prepareDlmsPages();

    startPortWatchTimer();

    declareConnectionBarWidths();
    declareSerialPageWidths();
    declareLoraPageWidths();
    declareLorawanPageWidths();
    declareGroupNetPageWidths();
    declareIoPageWidths();
    declareRfPageWidths();
    declareAdjustPageWidths();
    declareSensorPageWidths();
    declareRtuTimingPageWidths();
    declareRuleChainPageWidths();
    declareNbiotPageWidths();
    declareMqttPageWidths();
    declareCoapPageWidths();
    declareMbusSetPageWidths();
    declareMbusScanPageWidths();
    declareDlmsPageWidths();
    declareObisPageWidths();
    // The fields are fitted once the style sheet is in place (applyStyleSheet);
    // the dialogs made here when they are first shown (fitDialog).
    if (sheetSet)
        fitToSheet();
}

MainWindow::~MainWindow()
{
    if (portWatchTimer)
        portWatchTimer->stop();
    if (modbusDevice) {
        modbusDevice->disconnectDevice();
        delete modbusDevice;
        modbusDevice = nullptr;
    }
    delete ui;
}

void MainWindow::setupMenuActions()
{
    ui->actionConnect->setEnabled(true);
    ui->actionDisconnect->setEnabled(false);
    ui->actionExit->setEnabled(true);
    ui->actionOptions->setEnabled(true);

    connect(ui->actionConnect, &QAction::triggered, this, &MainWindow::on_connectButton_clicked);
    connect(ui->actionDisconnect, &QAction::triggered, this, &MainWindow::on_connectButton_clicked);
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);
    connectOptionsAction();

    ui->action_Settings->setEnabled(true);
    connectSettingsAction();

    ui->action_Default->setEnabled(true);
    connect(ui->action_Default, &QAction::triggered, this, &MainWindow::defaultTheme);
    ui->actionDa_rk->setEnabled(true);
    connect(ui->actionDa_rk, &QAction::triggered, this, &MainWindow::darkTheme);

    connectEventLogPage();
}

void MainWindow::on_connectType_currentIndexChanged(int index)
{
    if (modbusDevice) {
        modbusDevice->disconnectDevice();
        delete modbusDevice;
        modbusDevice = nullptr;
    }

    session.end();
    if (index == 0)
        modbusDevice = new QModbusRtuSerialMaster(this);
    else if (index == 1)
        modbusDevice = new QModbusTcpClient(this);

    if (modbusDevice) {
        QModbusClient *client = modbusDevice;
        connect(client, &QModbusDevice::errorOccurred, client, [this, client](QModbusDevice::Error error) {
            reportFailure(client->errorString(), kErrorTimeout);
            // A port that fails under an open link (adapter pulled, far end
            // gone) leaves the client connected, reporting the failure over
            // and over, with requests that never end. Close the link once
            // the port's own error handling is over, so that pending replies
            // finish with an error.
            if (error == QModbusDevice::ConnectionError || error == QModbusDevice::ReadError
                || error == QModbusDevice::WriteError)
                QMetaObject::invokeMethod(client, [this, client] {
                    if (modbusDevice == client && linkUp())
                        client->disconnectDevice();
                }, Qt::QueuedConnection);
        });
        connect(client, &QModbusDevice::stateChanged, this,
                [this](QModbusDevice::State state) { onStateChanged(state); });
    } else {
        ui->connectButton->setDisabled(true);
        if (index == 0)
            reportFailure(tr("Could not create Modbus master."), kErrorTimeout);
        else
            reportFailure(tr("Could not create Modbus client."), kErrorTimeout);
    }
}

void MainWindow::onStateChanged(int state)
{
    // The session follows the link; a side channel that borrows the port
    // keeps it (Session::holdLink).
    if (state == QModbusDevice::ConnectedState)
        session.linkOpened();
    else if (state == QModbusDevice::ClosingState || state == QModbusDevice::UnconnectedState)
        session.linkClosed();   // at Closing already: the replies it aborts are the old session's
    const bool unconnected = (state == QModbusDevice::UnconnectedState);
    // A link that closed by itself takes the device's name and gating along.
    if (unconnected)
        forgetLostDevice();
    ui->actionConnect->setEnabled(unconnected);
    ui->actionDisconnect->setEnabled(!unconnected);

    if (state == QModbusDevice::UnconnectedState)
        ui->connectButton->setText(tr("Connect"));
    else if (state == QModbusDevice::ConnectedState)
        ui->connectButton->setText(tr("Disconnect"));
}

void MainWindow::fillPortList(const QStringList &names)
{
    for (const QString &name : names) {
        portNames.append(name);
        ui->portComboBox->addItem(name);
    }
}

void MainWindow::findComPort()
{
    ui->portComboBox->clear();
    const QStringList names = availablePortNames();
    for (const QString &name : names)
        ui->portComboBox->addItem(name);
}

void MainWindow::startPortWatchTimer()
{
    portWatchTimer = new QTimer(this);
    portWatchTimer->stop();
    portWatchTimer->setInterval(1000);
    connect(portWatchTimer, SIGNAL(timeout()), this, SLOT(serialAlarmTask()));
    portWatchTimer->start();
}

void MainWindow::serialAlarmTask()
{
    // Listing the system's ports walks every tty device. While the device
    // directory is as it was at the last listing, no port has come or gone;
    // the ports are still listed once a minute.
    if (++portTicksSinceListing < kFullListingTicks && !portStampSeen.isEmpty()
        && g_portStamp && g_portStamp() == portStampSeen)
        return;
    portTicksSinceListing = 0;
    updatePortList();
}

void MainWindow::updatePortList()
{
    const QStringList now = listPorts();
    if (now.size() == portNames.size()) {
        bool same = true;
        for (int i = 0; i < now.size() && same; ++i)
            same = (now.at(i) == portNames.at(i));
        if (same)
            return;
    }

    portNames.clear();
    ui->portComboBox->clear();
    fillPortList(now);
}

void MainWindow::asMenuPaint(const QPoint &pos)
{
    Q_UNUSED(pos);
    if (netMenu)
        netMenu->exec(QCursor::pos());
}

void MainWindow::on_netBitMapClear_clicked()
{
    if (netModel)
        netModel->resetRows();
    netBitMapKnown = true;
}

bool MainWindow::setSheet(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const int end = bytes.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
    return true;
}

void MainWindow::fitToSheet()
{
    fitWindow(this);
    // Header sections take the new font once the sheet has reached them.
    QTimer::singleShot(0, this, [this] { fitHeaderCaptions(this); });
}

void MainWindow::applyStyleSheet(const QString &resource)
{
    if (setSheet(resource))
        fitToSheet();
}

void MainWindow::defaultTheme()
{
    applyStyleSheet(":stylesheet.qss");
    ui->tabWidget->setTabEnabled(kAdjustPage, false);
    ui->tabWidget->setStyleSheet(MainWindow::kDisabledTabRule);
}

void MainWindow::darkTheme()
{
    applyStyleSheet(":stylesheetblack.qss");
    ui->tabWidget->setTabEnabled(kAdjustPage, true);
    ui->tabWidget->setStyleSheet(MainWindow::kDisabledTabRule);
}
