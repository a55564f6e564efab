#pragma once

#include <QList>
#include <QMainWindow>
#include <QModbusDevice>
#include <QString>
#include <QVector>

#include "netmodel.h"
#include "sensormodel.h"
#include "rulechainmodel.h"
#include "rulemonitormodel.h"
#include "eventlogmodel.h"
#include "dlmsmodel.h"

class QModbusClient;
class QSerialPort;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QMenu;

class SettingsDialog;
class logdialog;
class systemDialog;
class sensor_edit;
class obis_edit;
class ruleChainEdit;
class asDialog;
class WriteRegisterModel;
class ymodem;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Where the port list comes from; tests replace it.
    using PortLister = QStringList (*)();
    static void setPortLister(PortLister lister);
    static QStringList availablePortNames();

    // Reads a style sheet resource and sets it on the window; a resource
    // that cannot be opened leaves the sheet as it is.
    void applyStyleSheet(const QString &resource);

    // --- members (declaration order as the window creates them) ---
    SettingsDialog *settingsDialog = nullptr;
    logdialog *logDialog = nullptr;
    systemDialog *systemSettingsDialog = nullptr;
    obis_edit *obisEditDialog = nullptr;
    WriteRegisterModel *writeModel = nullptr;
    QStandardItemModel *mbusDataModel = nullptr;
    NetModel *netModel = nullptr;
    sensor *sensorModel = nullptr;
    ruleMonitor *monitorModel = nullptr;
    RuleChain *ruleChainModel = nullptr;
    eventLogModel *eventModel = nullptr;
    QList<QStandardItem *> mbusItems;
    QTimer *portWatchTimer = nullptr;
    QTimer *monitorTimer = nullptr;
    QVector<QString> portNames;
    QMenu *obisMenu = nullptr;
    QMenu *sensorMenu = nullptr;
    QMenu *ruleChainMenu = nullptr;
    QMenu *netMenu = nullptr;
    bool sensorConfigLoaded = false;
    sensor_edit *sensorEditDialog = nullptr;
    ruleChainEdit *ruleChainEditDialog = nullptr;
    asDialog *autoScanDialog = nullptr;
    ymodem *ymodemTransfer = nullptr;
    Ui::MainWindow *ui = nullptr;
    QModbusClient *modbusDevice = nullptr;
    QSerialPort *serialPort = nullptr;
    bool loggedIn = false;
    bool loginAborted = false;
    bool sensorEditDone = false;
    QList<ObisRow> obisRows;
    QList<SensorRow> sensorRows;
    QList<RuleChainRow> ruleChainRows;
    QList<MonitorRow> monitorRows;
    QList<EventRow> eventRows;
    dlmsModel *obisModel = nullptr;
    int loraBand = 0;

public slots:
    // --- window ---
    void defaultTheme();
    void darkTheme();
    void serialAlarmTask();
    void asMenuPaint(const QPoint &pos);
    void asSettingAction();
    void on_netBitMapClear_clicked();
    void on_connectType_currentIndexChanged(int index);
    void onStateChanged(int state);
    void findComPort();

    // --- register helpers ---
    // (register-helpers)

    // --- connection ---
    // (connection)

    // --- end-node pages ---
    // (endnode-slots)

    // --- RTU pages ---
    // (rtu-slots)

private:
    void setupMenuActions();
    void setupNetBitMapTable();
    void setupSensorTable();
    void setupRuleChainTable();
    void setupMonitorTable();
    void setupEventLogTable();
    void setupObisTable();
    void startPortWatchTimer();
    void fillPortList(const QStringList &names);

    // (private-helpers)
    void prepareEndNodePages();
    void prepareRtuPages();
};
