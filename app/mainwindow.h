#pragma once

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QModbusDevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include "netmodel.h"
#include "sensormodel.h"
#include "rulechainmodel.h"
#include "rulemonitormodel.h"
#include "eventlogmodel.h"
#include "dlmsmodel.h"

class QModbusClient;
class QModbusDataUnit;
class QModbusReply;
class QLineEdit;
class QRadioButton;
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
    // A style sheet resource given here is applied before the form is
    // built, so that each widget is styled once as it is created rather than
    // the whole tree over again afterwards; the look is the same.
    explicit MainWindow(QWidget *parent = nullptr, const QString &styleSheetResource = QString());
    ~MainWindow() override;

    // Where the port list comes from; tests replace it. The port watch lists
    // the ports only when the stamp has changed since the last listing (or
    // every tick without a stamp function, or when it gives an empty stamp).
    // A null lister brings back the system's list and its stamp.
    using PortLister = QStringList (*)();
    using PortStamp = QByteArray (*)();
    static void setPortLister(PortLister lister, PortStamp stamp = nullptr);
    static QStringList availablePortNames();
    // Starts the first listing of the system's ports in the background, so
    // that it runs while the application and the window are set up; the
    // window's constructor takes its result.
    static void prefetchPortNames();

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
    // loraBand of a model whose name carries no band code.
    static constexpr int kNoLoraBand = -1;
    // The tab widget's own rule: a disabled page takes no room in the tab bar.
    static constexpr const char *kDisabledTabRule =
        "QTabBar::tab:disabled {width: 0; color: transparent;}";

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
public:
    // A read reply handler: a parameterless MainWindow slot that finds its
    // reply as sender().
    using ReplySlot = void (MainWindow::*)();

    void readRegisters(int start, quint16 count, ReplySlot slot);
    void readRegister(int address, ReplySlot slot);
    void textReadReady(QLineEdit *edit);
    void numberReadReady(QLineEdit *edit);
    void writeUnit(const QModbusDataUnit &unit);
    void sendWriteUnit(const QModbusDataUnit &unit);
    void writeText(QLineEdit *edit, int start, int count);
    void writeNumber(QLineEdit *edit, quint16 address);
    void writeActivationMode(QRadioButton *button, quint16 address);
    void setDeviceId(const QString &text);
    static void delay(unsigned int ms);

    void writeReplyHandler(QModbusReply *reply);
    void textWriteReplyHandler(QModbusReply *reply);
    void unitWriteReplyHandler(QModbusReply *reply);

    // Status-bar texts of a failed reply ("... response error: ...") and of
    // a request the client could not send ("Read error: ...").
    static QString readErrorText(const QModbusReply *reply);
    static QString writeErrorText(const QModbusReply *reply);
    static QString readSendErrorText(const QModbusDevice *client);
    static QString writeSendErrorText(const QModbusDevice *client);
    // Values of a read reply that must answer `expected` registers. An error
    // reply, or one with fewer registers, is reported in the status bar and
    // gives false; the caller then leaves its controls alone. The reply is
    // not released.
    bool takeReadValues(const QModbusReply *reply, int expected, QVector<quint16> *values);
public slots:

    // --- connection ---
    // (connection)
    void on_connectButton_clicked();
    void modelNameReadReady();
public:
    void readModelName();
    void fillChannelCombos();
    void configurePagesForModel();
    // Undoes what a connection set up (pages, address row, model name,
    // flags, frequency list); the link itself is left alone.
    void resetConnectionState();
    bool connectRunning = false;             // a Connect command is under way
    QWidget *activeLogin = nullptr;          // its login dialog, while it waits
    QModbusReply *modelNameReply = nullptr;  // the model-name read in flight
    // Port watch: the stamp taken with the last listing and the ticks since.
    QByteArray portStampSeen;
    int portTicksSinceListing = 0;
    QStringList listPorts();
public slots:

    // --- end-node pages ---
    // (endnode-slots)
    void on_serialBtnRead_clicked();
    void serialReadReady();
    void on_serialBtn_clicked();
    void serialAddressReadReady();
    void on_loraGetButton_clicked();
    void loraReadReady();
    void on_loraSetButton_clicked();
public:
    // The device's own Modbus address as the Serial page last read it, and
    // the unit it came from; -1 until a read of this connection gives it.
    int serialDeviceAddress = -1;
    int serialAddressUnit = -1;
    // A Write held back until the device has told its address: the first
    // four registers and the unit they go to.
    QVector<quint16> serialPendingWrite;
    int serialPendingUnit = -1;
public slots:

    // --- RTU pages ---
    // (rtu-slots)
    void on_eventLogEnableRadioButton_clicked();
    void on_ELogChkPushButton_clicked();
    void on_ELogClearPushButton_clicked();
    void parseEventLog(QString file);
    void eventLogTransferFailed(QString reason);
public:
    bool saveToTxt();
    void fillEventRows(const QByteArray &data);
    static QList<EventRow> parseEventRecords(const QByteArray &data);
    static ymodem *createEventLogTransfer();
    void connectEventLogTransfer();
    bool eventLogDownloadRunning() const;
    bool reopenModbusLink();
public slots:
    void on_sensorAddPushButton_clicked();
    void on_sensorUpdatePushButton_clicked();
    void sensorUpdateReadReady();
    void on_sensorClearPushButton_clicked();
    void on_sensorCheckPushButton_clicked();
    void sensorCheckReadReady();
    void sensMensu(const QPoint &pos);
    void sensEdit();
    void sensDelete();
    void on_sensorTableView_doubleClicked(const QModelIndex &index);
public:
    void writeSensorEntry(const SensorRow &row, int slot);
    static sensor_edit *createSensorEditDialog(MainWindow *parent);
    int sensorBlocksLoaded = 0;   // bit 0: entries 0-9, bit 1: 10-19 read since the last Clear
    int sensorTargetRow = -1;     // row chosen by the context menu or a double click
    SensorRow sensorTargetShown;  // that row as the table showed it
    int takeSensorTarget(SensorRow *shown);

    // --- Group Net page ---
public slots:
    // (groupnet-slots)
public:
    // (groupnet-members)

    // --- LoRaWan page ---
public slots:
    // (lorawan-slots)
public:
    // (lorawan-members)

    // --- I/O, RF, PID and Adjust pages ---
public slots:
    // (io-slots)
public:
    // (io-members)

    // --- RTU schedule, clock and time-out ---
public slots:
    // (rtu-timing-slots)
public:
    // (rtu-timing-members)

    // --- Rule chain and chain monitor ---
public slots:
    // (rulechain-slots)
public:
    // (rulechain-members)

    // --- Auto-scan map ---
public slots:
    // (autoscan-slots)
public:
    // (autoscan-members)

    // --- System, settings and log dialogs ---
public slots:
    // (dialogs-slots)
public:
    // (dialogs-members)

    // --- Gateway serial page ---
public slots:
    // (gateway-serial-slots)
public:
    // (gateway-serial-members)

    // --- NB-IoT and MQTT pages ---
public slots:
    // (nbiot-mqtt-slots)
public:
    // (nbiot-mqtt-members)

    // --- CoAP and DTLS page ---
public slots:
    // (coap-slots)
public:
    // (coap-members)

    // --- M-Bus pages ---
public slots:
    // (mbus-slots)
public:
    // (mbus-members)

    // --- DLMS and OBIS pages ---
public slots:
    // (dlms-slots)
public:
    // (dlms-members)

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
