#pragma once

#include <functional>
#include <type_traits>

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QModbusDevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include <QModbusReply>

#include "app/registers/onsuccess.h"
#include "app/registers/registers.h"
#include "app/registers/session.h"

#include "pages/tables/entrytable.h"

#include "pages/endnode/netmodel.h"
#include "pages/gateway/dlmsmodel.h"
#include "pages/rtu/eventlogmodel.h"
#include "pages/rtu/rulechainmodel.h"
#include "pages/rtu/rulemonitormodel.h"
#include "pages/rtu/sensormodel.h"

class QModbusClient;
class QModbusDataUnit;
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
class MultiStepCommand;
class ymodem;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // sheet: a style sheet resource set on the window (as applyStyleSheet
    // does) once the form is made and before the tables get their rows, so
    // that they lay out their headers under it once.
    explicit MainWindow(QWidget *parent = nullptr, const QString &sheet = QString());
    ~MainWindow() override;

    // Where the port list comes from; tests replace it. The port watch lists
    // the ports only when the stamp has changed since the last listing (or
    // every tick without a stamp function, or when it gives an empty stamp).
    // A null lister brings back the system's list and its stamp.
    using PortLister = QStringList (*)();
    using PortStamp = QByteArray (*)();
    static void setPortLister(PortLister lister, PortStamp stamp = nullptr);
    static QStringList availablePortNames();

    // Reads a style sheet resource and sets it on the window, then fits the
    // fields to it; a resource that cannot be opened leaves the sheet as it is.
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
    // A sensor block was read in this session.
    SessionMark<bool> sensorConfigLoaded{&session};
    sensor_edit *sensorEditDialog = nullptr;
    ruleChainEdit *ruleChainEditDialog = nullptr;
    asDialog *autoScanDialog = nullptr;
    ymodem *ymodemTransfer = nullptr;
    Ui::MainWindow *ui = nullptr;
    QModbusClient *modbusDevice = nullptr;
    QSerialPort *serialPort = nullptr;
    // A login succeeded since the last Disconnect (Session::loginTaken sets
    // it, resetConnectionState clears it); it outlasts a link that drops by
    // itself, unlike Session::hasLogin.
    bool loggedIn = false;
    // Set as a login dialog closes, cleared by Connect and Disconnect; the
    // Connect command watches its dialog itself.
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
    // Pages of tabWidget (the end-node pages), by index.
    enum NodePage {
        kSerialPage,
        kGroupNetPage,
        kLoraPage,
        kLoraWanPage,
        kIoPage,
        kRfPage,
        kAdjustPage,
        kRtuPage,
        kRuleChainPage,
        kChainMonitorPage,
        kEventLogPage,
    };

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
public:
    // A read reply handler: a parameterless MainWindow slot that finds its
    // reply as sender().
    using ReplySlot = void (MainWindow::*)();

    void readRegisters(int start, quint16 count, ReplySlot slot);
    // The same for a reply slot of another object (a dialog of the window).
    // StatusClear::Keep leaves the status bar as it is before the request.
    enum class StatusClear { Clear, Keep };
    template <class Receiver>
    QModbusReply *readRegisters(int start, quint16 count, Receiver *receiver, void (Receiver::*slot)(),
                                StatusClear clear = StatusClear::Clear)
    {
        QModbusReply *reply = startRead(start, count, clear);
        if (reply)
            connectReply(reply, receiver, slot);
        return reply;
    }
    // Clears the status bar (unless told to keep it) and sends a read of
    // count holding registers from start to the logged-in unit; a request
    // that cannot be sent is reported and gives null. The reply remembers
    // the count asked (askedCount).
    QModbusReply *startRead(int start, quint16 count, StatusClear clear = StatusClear::Clear);
    // The register count a read reply of startRead asked for.
    static int askedCount(const QModbusReply *reply);
    void readRegister(int address, ReplySlot slot);
    void textReadReady(QLineEdit *edit);
    void numberReadReady(QLineEdit *edit);
    void writeUnit(const QModbusDataUnit &unit);
    // Sends a write to the logged-in unit and connects handler to its reply
    // (a reply finished at send too): a member of the window or a function
    // object, either taking the reply. A request that cannot be sent is
    // reported and gives false.
    template <class Handler>
    bool writeUnit(const QModbusDataUnit &unit, Handler handler);
    void sendWriteUnit(const QModbusDataUnit &unit);
    // How writeText fills its field: zero registers up to the field's end,
    // or only the text's own registers.
    enum class TextPadding { ToField, None };
    // What a text field holds: typed text (no control characters), or the
    // bytes of a field as a read showed them (registersToRawText), whose
    // zero and control bytes are the device's own.
    enum class TextBytes { Typed, AsRead };
    void writeText(QLineEdit *edit, int start, int count,
                   TextPadding padding = TextPadding::ToField, TextBytes bytes = TextBytes::Typed);
    // Whether text can be stored in a text field of count registers: Latin-1
    // characters only, no control character in typed text, at most 2 * count
    // of them. Otherwise the status bar says why (without quoting the text,
    // which may be a secret).
    bool textFitsField(const QString &text, int count, TextBytes bytes = TextBytes::Typed);
    void writeNumber(QLineEdit *edit, quint16 address, int lowest = -32768, int highest = 65535);
    // writeNumber, but a text outside lowest to highest is refused with the
    // box refusal (showError) instead of a status text.
    void writeNumberOrRefuse(QLineEdit *edit, quint16 address, int lowest, int highest,
                             const QString &refusal);
    // Sets a device clock to the PC's: shows the time in edit, then writes
    // it as Unix seconds to the two registers from address.
    void writePcTime(QLineEdit *edit, quint16 address);
    void writeActivationMode(QRadioButton *button, quint16 address);
    void setDeviceId(const QString &text);
    static void delay(unsigned int ms);

    void writeReplyHandler(QModbusReply *reply);
    void textWriteReplyHandler(QModbusReply *reply);
    void unitWriteReplyHandler(QModbusReply *reply);
    // The body of the write reply handlers: the reply's error for
    // kErrorTimeout, or on success "OK!" unless success is ShowNothing;
    // then the reply is released with deferred deletion.
    void showWriteReply(QModbusReply *reply, OnSuccess success = OnSuccess::ShowOk);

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
    // takeReadValues without the report: false, with the status-bar text in
    // failure (when given), for an error reply or a short one.
    static bool readValues(const QModbusReply *reply, int expected, QVector<quint16> *values,
                           QString *failure = nullptr);

    // The body of a reply slot that decodes by itself, given the slot's
    // sender(). Anything but a reply is left alone (NotAReply). A reply
    // that takeReadValues refuses changes nothing (Failed); otherwise
    // show(values), or show(values, reply) for a slot that needs the
    // reply's unit or start, fills the controls and "OK!" follows unless
    // success is ShowNothing (Shown). The reply is released with deferred
    // deletion either way. expected is kAskedCount for as many registers as
    // the request asked for.
    enum class ReadOutcome { NotAReply, Failed, Shown };
    static constexpr int kAskedCount = -1;
    template <class Show>
    ReadOutcome handleRead(QObject *sender, int expected, Show &&show,
                           OnSuccess success = OnSuccess::ShowOk);
    // How long a request that was not sent, or a reply error, stays in the
    // status bar (ms).
    static constexpr int kErrorTimeout = 5000;

    // The multi-step command under way (multistep.h), if any; the ones it
    // interrupted follow through MultiStepCommand::outer().
    MultiStepCommand *activeCommand = nullptr;
    // Shows a failure in the status bar (timeout as QStatusBar takes it)
    // and hands it to the commands under way: the code that detects a
    // failure reports it here, and the command that owns the request or
    // the step counts it.
    void reportFailure(const QString &text, int timeout = 0);
    // The operator's session (session.h): what a command, a read mark or an
    // open dialog belongs to. The window follows the client's link and the
    // logins into it. What is kept from the device for a later write or a
    // guard is a SessionMark of it, so nothing read from one device goes
    // to the next; the controls keep what they show.
    Session session;
    // Tells the commands under way that the session changed.
    void sessionChanged();
    // Connects handler (a slot of context, or a functor run in its context)
    // to the reply's finished signal; a reply finished at send reaches it
    // too. A request sent by a step of the running command is that
    // command's own: it waits for the answer and counts what the handler
    // shows for the step. Every reply handler is connected through here.
    template <class Context, class Handler>
    void connectReply(QModbusReply *reply, const Context *context, Handler handler);

private:
    using ReadShow = std::function<void(const QVector<quint16> &, const QModbusReply *)>;
    ReadOutcome showReadReply(QObject *sender, int expected, const ReadShow &show,
                              OnSuccess success);
    // Sends a write to the logged-in unit; null (reported unless there is
    // no client) when it cannot be sent.
    QModbusReply *sendWrite(const QModbusDataUnit &unit);
    MultiStepCommand *beginReplyTracking(QModbusReply *reply);
    static void endReplyTracking(MultiStepCommand *command, QModbusReply *reply);

public slots:

    // --- connection ---
    void on_connectButton_clicked();
    void modelNameReadReady();
public:
    void readModelName();
    void fillChannelCombos();
    void configurePagesForModel();
    // A press of Connect that asks for a login (with the link down, or one
    // that connectAgain kept). While a Connect is under way the press is
    // that command's (pressWhileConnectRuns), even while a side channel
    // holds the port; otherwise a side channel refuses it (portLentText);
    // otherwise it runs the Connect command and then starts the press that
    // command kept (startKeptPress).
    void connectPressed();
    // A press during a Connect: its login dialog brought forward while it
    // is shown, else the press kept in connectAgain.
    void pressWhileConnectRuns();
    // The press kept while the command that just returned ran, if any, as a
    // press of its own (connectPressed) from the event loop; none at a quit.
    void startKeptPress();
    // The Connect command proper: the login dialog, then the model name
    // and the page gating.
    void runConnect();
    // Undoes what a connection set up (pages, address row, model name,
    // flags, frequency list) and ends the session; the link itself is left
    // alone.
    void resetConnectionState();
    // For a link that closed by itself (a lost port, a link that did not
    // come back after a loan), and at the start of the Connect command (a
    // press kept while the Connect before wound down, whose link closed and
    // opened again without a login meanwhile): what the window shows as the
    // device goes as at a Disconnect, once, if a login is on record, so that
    // a link opened later without a login shows nothing of it. Nothing while
    // the Disconnect branch closes the link (it resets by itself), while a
    // Connect runs (it forgets at its end if the link is down then) or while
    // the session waits for its link back from a side channel.
    void forgetLostDevice();
    bool disconnecting = false;   // the Disconnect branch is closing the link
    // Whether the Modbus link is up: connected. NotClosed counts a link that
    // is still opening or already closing as up too (its client has taken,
    // or not yet let go of, the port). Without a client the link is down.
    enum class LinkUp { Connected, NotClosed };
    bool linkUp(LinkUp counted = LinkUp::Connected) const;
    // Whether the link is up and serves the login session `login` (taken
    // when the login was seen).
    bool linkServes(const SessionToken &login) const;
    // Sets the link to the line a login opens: the port the connection bar
    // shows, 9600 8N1. False, with nothing set, when the bar shows no port
    // (noPortText says so).
    bool setLinkLine();
    static QString noPortText();
    // The side channels (the event-log download, the M-Bus commands) talk
    // to the device on the link's port outside Modbus. borrowPort takes the
    // port the link is on (the connection bar's choice while it is closed),
    // lets the link go if it is not closed, the session waiting for the
    // port to come back (Session::holdLink), and opens serialPort on it on
    // the link's line, without flow control.
    struct PortLoan
    {
        QString portName;
        bool linkWasUp = false;   // the link was not closed and let the port go
        bool opened = false;      // serialPort is open on portName
    };
    PortLoan borrowPort();
    // Closes serialPort and, with reopenLink, opens the link again (a second
    // attempt when the first fails); true when the link is up then. The
    // session that lent the port goes on when it is, and ends when it is not.
    bool giveBackPort(bool reopenLink = true);
    // A side channel holds the port; what would need the link is refused
    // with portLentText meanwhile.
    bool portLent() const;
    static QString portLentText();
    // The model name was read in this session (a login's read that
    // succeeded); the page gating stands for this device only then.
    SessionMark<bool> modelKnown{&session};
    bool connectRunning = false;             // a Connect command is under way
    QWidget *activeLogin = nullptr;          // its login dialog, while it waits
    // Connect was pressed while that command only wound down (its login
    // dialog gone): a login of its own starts once the command has ended,
    // started by the connectPressed that ran the command, from the event
    // loop and through connectPressed again (startKeptPress).
    bool connectAgain = false;
    QModbusReply *modelNameReply = nullptr;  // the model-name read in flight
    SessionToken modelNameSession;           // the session it was sent in
    // Port watch: the stamp taken with the last listing and the ticks since.
    QByteArray portStampSeen;
    int portTicksSinceListing = 0;
    QStringList listPorts();
    void updatePortList();  // lists the ports; refills the combo when they differ
public slots:

    // --- end-node pages ---
    void on_serialBtnRead_clicked();
    void serialReadReady();
    void on_serialBtn_clicked();
    void serialAddressReadReady();
    void on_loraGetButton_clicked();
    void loraReadReady();
    void on_loraSetButton_clicked();
public:
    // What the Serial page's Write needs besides its controls, as learned in
    // this session: the device's own Modbus address as last read and the
    // unit it came from (-1 until a read gives it), and a Write held back
    // until the device has told its address (the first four registers, empty
    // when none waits, and the unit they go to).
    struct SerialAddressWrite
    {
        int deviceAddress = -1;
        int addressUnit = -1;
        QVector<quint16> pending;
        int pendingUnit = -1;
    };
    SessionMark<SerialAddressWrite> serialWrite{&session};
public slots:

    // --- RTU pages ---
    void on_eventLogEnableRadioButton_clicked();
    void on_ELogChkPushButton_clicked();
    void on_ELogClearPushButton_clicked();
    void parseEventLog(QString file);
    void eventLogTransferFailed(QString reason);
public:
    bool saveToTxt();
    void fillEventRows(const QByteArray &data, bool fillIsNoEvent = false);
    static QList<EventRow> parseEventRecords(const QByteArray &data, bool fillIsNoEvent = false);
    ymodem *createEventLogTransfer();
    void connectEventLogPage();
    // The page as at start (Enable off, Check disabled): what it showed
    // belonged to the session that ended.
    void resetEventLogPage();
    // Writes register 3000 = on; with mayOpen a link that is down opens
    // first on the connection bar's port. False only when it would open and
    // the bar shows no port (noPortText says so): nothing is sent then.
    // Without a client nothing is sent either, and it gives true; a write
    // that the client cannot send is reported as every write is.
    bool switchEventLog(bool on, bool mayOpen);
    // The loan that the last Check took, which its download's failure reads
    // to say whether the link is reopened or opened.
    PortLoan eventLogLoan;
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
    // The body of an entry table's block reply slot: handleRead of sender()
    // takes the values into the rows of the block the reply starts at and
    // shows that block's rows (Table::showRead).
    template <class Row>
    ReadOutcome handleBlockRead(EntryTable::Table<Row> &table, OnSuccess success = OnSuccess::ShowOk)
    {
        return handleRead(sender(), table.layout().blockRegisters(),
                          [&table](const QVector<quint16> &values, const QModbusReply *reply) {
                              table.showRead(table.takeBlock(values, reply->result().startAddress()));
                          },
                          success);
    }
    // sensorRows as the table of entries 0-19 (two blocks of ten); its
    // target is the row of the context menu or of a double click.
    EntryTable::Table<SensorRow> sensorTable{sensorRows, &session};

    // --- Group Net page ---
public slots:
    void on_netSIDRead_clicked();
    void netIdReadReady();
    void on_netSIDWrite_clicked();
    void on_netAesEnableRead_clicked();
    void aesEnableReadReady();
    void on_netAesEnableWrite_clicked();
    void on_aesComboBox_currentIndexChanged(int index);
    void on_netAesKeyRead_clicked();
    void aesKeyReadReady();
    void on_netAesKeyWrite_clicked();
    void on_netTimeoutRead_clicked();
    void netTimeoutReadReady();
    void on_netTimeoutWrite_clicked();
    void on_KDTimeoutRead_clicked();
    void kdTimeOutReadReady();
    void on_KDTimeoutWrite_clicked();
    void on_SNPushButton_clicked();
    void SNReadReady();
    void on_SNPushButtonWrite_clicked();
    void on_netBitMapRead_clicked();
    void bitMapReadReady();
    void on_netBitMapWrite_clicked();
public:
    // The destination table came from the device or was emptied with Clear
    // in this session, so a Write may replace the device's destinations with it.
    SessionMark<bool> netBitMapKnown{&session};

    // --- LoRaWan page ---
public slots:
    void on_abpDevAddrRead_clicked();
    void abpDevAddrReadReady();
    void on_abpDevAddrWrite_clicked();
    void on_abpAppsKeyRead_clicked();
    void abpAppsKeyReadReady();
    void on_abpAppsKeyWrite_clicked();
    void on_abpNwksKeyRead_clicked();
    void abpNwksKeyReadReady();
    void on_abpNwksKeyWrite_clicked();
    void on_otaaDevEuiRead_clicked();
    void otaaDevEuiReadReady();
    void on_otaaDevEuiWrite_clicked();
    void on_otaaAppEuiRead_clicked();
    void otaaAppEuiReadReady();
    void on_otaaAppEuiWrite_clicked();
    void on_otaaAppKeyRead_clicked();
    void otaaAppKeyReadReady();
    void on_otaaAppKeyWrite_clicked();
    void on_abpEnable_clicked();
    void on_otaaEnable_clicked();

    // --- I/O, RF, PID and Adjust pages ---
public slots:
    void on_currentInputPushButton_clicked();
    void currentReadReady();
    void on_voltageInputPushButton_clicked();
    void voltageReadReady();
    void on_PWMInputPushButton_clicked();
    void PWMReadReady();
    void on_thermocoupleInputPushButton_clicked();
    void thermocoupleReadReady();
    void on_currentOutputReadPushButton_clicked();
    void currentOutputReadReady();
    void on_rvPshBtn_clicked();
    void voltageOutputReadReady();
    void on_PwmOutputReadPushButton_clicked();
    void PWMOutputReadReady();
    void on_currentOutputPushButton_clicked();
    void on_voltageOutputPushButton_clicked();
    void on_PWMOutputPushButton_clicked();
    void on_RSSIRead_clicked();
    void RSSIReadReady();
    void on_SNNRRead_clicked();
    void SNRReadReady();
    void on_pidButtonRead_clicked();
    void PIDReadReady();
    void on_pidButtonWrite_clicked();
    void on_vinRead_clicked();
    void vinRefReadReady();
    void on_vinWrite_clicked();
    void on_vinRead_2_clicked();
    void vin2RefReadReady();
    void on_vinWrite_2_clicked();
    void on_voutRead_clicked();
    void voutRefReadReady();
    void on_voutWrite_clicked();
    void on_iinRead_clicked();
    void iinRefReadReady();
    void on_iinWrite_clicked();
    void on_iinRead_2_clicked();
    void iin2RefReadReady();
    void on_iinWrite_2_clicked();
    void on_ioutRead_clicked();
    void ioutReadReady();
    void on_ioutWrite_clicked();
    void on_factor1Read_clicked();
    void factor1ReadReady();
    void on_factor1Write_clicked();
    void on_factor2Read_clicked();
    void factor2ReadReady();
    void on_factor2Write_clicked();
    void on_factor3Read_clicked();
    void factor3ReadReady();
    void on_factor3Write_clicked();
    void on_factor4Read_clicked();
    void factor4ReadReady();
    void on_factor4Write_clicked();
    void on_factor5Read_clicked();
    void factor5ReadReady();
    void on_factor5Write_clicked();
    void on_factor6Read_clicked();
    void factor6ReadReady();
    void on_factor6Write_clicked();
public:
    void pwmOutputWriteReplyHandler(QModbusReply *reply);
    void pidWriteReplyHandler(QModbusReply *reply);
    // Clears edit and reads count registers from start for an I/O row.
    void readIoChannel(QLineEdit *edit, int start, quint16 count, ReplySlot slot);
    // Shows an I/O read reply in its row (second: the duty-cycle edit of a
    // PWM row; current: microamps shown as mA).
    void showIoValues(QLineEdit *first, QLineEdit *second, bool current);
    SessionMark<int> pidControlRead{&session, -1};   // register 150 as read in this session, -1 when not (or the read failed)

    // --- RTU schedule, clock and time-out ---
public slots:
    void on_sensorTimeCheckPushButton_clicked();
    void sensorTimeReadReady();
    void on_sensorTimeSetPushButton_clicked();
    void on_sensorIntervalCheckPushButton_clicked();
    void sensorIntervalReadReady();
    void on_sensorIntervalSetPushButton_clicked();
    void on_sensorCountdownCheckButton_clicked();
    void sensorCountDownReadReady();
    void on_sensorIntervalSetPushButton_2_clicked();
    void sensorFormatReadReady();
    void on_sensorSTradioButton_clicked();
    void on_sensorCTRadioButton_clicked();
    void on_sensorTSChkButton_clicked();
    void sensorTimeStampReadReady();
    void on_sensorTSSetBtn_clicked();
    void on_sensorTZChkButton_clicked();
    void sensorTimeZoneReadReady();
    void on_sensorTZSetBtn_clicked();
    void on_sensorTimeOutReadPushButton_clicked();
    void snesorTimeOutReadyRead();
    void on_sensorTimeOutWritePushButton_clicked();
public:
    void readSensorMode();
    // Checks exactly one of the two mode buttons.
    void showSensorMode(bool schedule);
    // Shows the mode clicked and writes it (1 schedule, 0 countdown).
    void writeSensorMode(bool schedule);
    void clearHourBoxes();
    void showHourMaskLow(quint16 value);
    void showHourMaskHigh(quint16 value);
    quint32 collectHourMask() const;
    // Writes one register with its reply going to sensorSetWriteReplyHandler.
    void sendSensorSetting(int address, quint16 value);
    void sensorSetWriteReplyHandler(QModbusReply *reply);
    // "UTC+ 8 : 00" for a bias of -480 minutes (UTC = local time + bias).
    static QString timeZoneText(int bias);

    // --- Rule chain and chain monitor ---
public slots:
    void on_ruleIntervalChkPushButton_clicked();
    void chainRuleTableReadReady();
    void on_ruleIntervalSetPushButton_clicked();
    void on_ruleChkPushButton_clicked();
    void ruleChainTableReadReady();
    void on_ruleChainAddPushButton_clicked();
    void ruleChainMenuPaint(const QPoint &pos);
    void ruleChainEditAction();
    void ruleChainEditSlot(int row);
    void ruleChainDelete();
    void on_ruleClrPushButton_clicked();
    void on_monitorCheckpushButton_clicked();
    void ruleMonitorTableReadReady();
    void on_monitorRadioButton_clicked();
    void on_monitorClearPushButton_clicked();
    void monitorAutoTick();
public:
    void writeRuleChainEntry(const RuleChainRow &row, int entry);
    EntryTable::Table<RuleChainRow> ruleChainTable{ruleChainRows, &session};  // a Check reads it anew
    EntryTable::Table<MonitorRow> monitorTable{monitorRows, &session};
    bool monitorCheckRunning = false;

    // --- System, settings and log dialogs ---
public:
    void createDialogs();            // PC serial settings, log and system dialogs
    void createWriteModel();
    void connectOptionsAction();     // Tools > Options shows the PC serial settings
    void connectSettingsAction();    // Tools > Settings shows the system dialog

    // --- Gateway serial page ---
public slots:
    void on_serialBtnRead_2_clicked();
    void serialReadReady2();
    void on_serialBtn_2_clicked();
public:
    void serial2WriteReplyHandler(QModbusReply *reply);

    // --- NB-IoT and MQTT pages ---
public slots:
    void on_apnRead_clicked();
    void apnReadReady();
    void on_apnWrite_clicked();
    void on_nbModelRead_clicked();
    void nbModelReadReady();
    void on_nbModeWrite_clicked();
    void on_userRead_clicked();
    void userReadReady();
    void on_userWrite_clicked();
    void on_passwordRead_clicked();
    void passwordReadReady();
    void on_passwordWrite_clicked();
    void on_ipRead_clicked();
    void ipReadReady();
    void on_ipWrite_clicked();
    void on_nbStatusRead_clicked();
    void statusReadReady();
    void on_nbStatusWrite_clicked();
    void on_nbApply_clicked();
    void on_nbReload_clicked();

    void on_srvRead_clicked();
    void srvReadReady();
    void on_srvWrite_clicked();
    void on_portRead_clicked();
    void portReadReady();
    void on_portWrite_clicked();
    void on_topicRead_clicked();
    void topicReadReady();
    void on_topicWrite_clicked();
    void on_idRead_clicked();
    void idReadReady();
    void on_idWrite_clicked();
    void on_mqttStatusRead_clicked();
    void mqttStatuReadReady();
    void on_pidButtonWrite_8_clicked();
    void on_intervalRead_clicked();
    void intervalReadReady();
    void on_idWrite_2_clicked();
    void on_mqttApply_clicked();
    void on_mqttReload_clicked();
public:
    // State names of the NB-IoT modem and of the MQTT link (the register
    // taken as signed 16 bits); a code without a name is shown as a number.
    void showNbStatus(int status, QLineEdit *edit);
    void showMqttStatus(int status, QLineEdit *edit);
    // Read reply of one register that selects an item of box by index; an
    // index the box does not hold leaves it without a current item.
    void comboReadReady(class QComboBox *box);
    // Writes the current index of box to one register. A box without a
    // current item is refused with the text `missing` in an "Error" box and
    // nothing is sent; false then (and without a client).
    bool writeComboIndex(class QComboBox *box, int address, const QString &missing);

    // --- CoAP and DTLS page ---
public slots:
    void on_mqttApply_3_clicked();
    void coapStatusReadReady();
    void on_coapReload_clicked();
    void coapReadReady();
    void on_coapApply_clicked();
    void on_dtlsReload_clicked();
    void coapReadOneReady();
    void coapReadTwoReady();
    void on_dtlsApply_clicked();
    void on_dtlsChekPushButton_clicked();
    void coapDtlsChkReadReady();
public:
    void readDtlsUrl();
    void readDtlsIdentity();

    // --- M-Bus pages ---
public slots:
    void on_mbusSetReload_clicked();
    void on_pushButton_3_clicked();
    void on_mbusPrimaryRead_12_clicked();
    void on_mbusPrimaryWrite_11_clicked();
    void on_mbusSecondaryRead_clicked();
    void on_mbusSecondaryWrite_clicked();
    void on_mbusReadoutRead_clicked();
    void on_mbusReadoutWrite_clicked();
    void on_mbusTSRead_clicked();
    void on_mbusTSWrite_clicked();
    void mbusPrimaryReadReady();
    void mbusSecReadReady();
    void mbusReadoutReadReady();
    void mbusTimeStampReadReady();
    void on_pushButton_6_clicked();
    void on_pushButton_11_clicked();
    void on_pushButton_7_clicked();
    void mbusCheckResultReady();
    void on_mbusPrimaryRead_clicked();
    void on_clearViewBtn_clicked();
    void mbusReadDeviceReadReady();
    void mbusReadValueReadReady();
public:
    int mbusSlotBase() const;   // first register of the slot chosen in mbusRegister
    bool mbusPrimaryValue(quint16 *value, QString *problem) const;
    SessionMark<int> mbusModeReadAt{&session, -1};   // slot whose mode (read in this session) the mode combo shows; -1: none
    bool mbusReadoutValue(quint32 *value, QString *problem) const;
    static bool parseMbusAddress(const QString &text, int *address);   // 0 to 250
    void sendMbusScanFrame(const QByteArray &frame, const QString &doneText,
                           const QString &failText);
    // Header fields of each meter's last read in this session (index =
    // meter number), empty while its read is under way or after it failed.
    SessionMark<QVector<QVector<QString>>> mbusMeterHeaders{&session};

    // --- DLMS and OBIS pages ---
public slots:
    void on_dlmsReload_clicked();
    void dlmsReadReady();
    void on_dlmsApply_clicked();
    void on_dlmsChk_clicked();
    void dlmsChkReadReady();
    void on_dlmsAuth_currentIndexChanged(int index);
    void slotContextMent(QPoint pos);
    void modelEdit();
    void obis_del();
    void on_obisAdd_clicked();
    void on_obisReload_clicked();
    void obisUpdatReadReady();
public:
    // The constructor's part for these pages: the OBIS edit dialog, the
    // password field, the OBIS table.
    void prepareDlmsPages();
    // Writes the code registers of OBIS entry row. Only once the device
    // confirms the write does the row take code (empty: the entry is free),
    // its reading emptied when clearReading; until the reply is in the row
    // is busy and no Add picks it.
    void writeObisEntry(int row, const QVector<quint16> &values, const QString &code,
                        bool clearReading);
    EntryTable::Table<ObisRow> obisTable{obisRows, &session};   // ten blocks of two entries

private:
    // applyStyleSheet's two halves: the sheet (false when the resource
    // cannot be opened), then the fields fitted to it.
    bool setSheet(const QString &resource);
    void fitToSheet();
    void setupMenuActions();
    void setupNetBitMapTable();
    void setupSensorTable();
    void setupRuleChainTable();
    void setupMonitorTable();
    void setupEventLogTable();
    void setupObisTable();
    void startPortWatchTimer();
    void fillPortList(const QStringList &names);

    void prepareEndNodePages();
    void prepareRtuPages();

    // Each page's widest field values (FieldWidths::declare), beside the
    // code that fills the fields.
    void declareConnectionBarWidths();
    void declareSerialPageWidths();
    void declareLoraPageWidths();
    void declareLorawanPageWidths();
    void declareGroupNetPageWidths();
    void declareIoPageWidths();
    void declareRfPageWidths();
    void declareAdjustPageWidths();
    void declareSensorPageWidths();
    void declareRtuTimingPageWidths();
    void declareRuleChainPageWidths();
    void declareNbiotPageWidths();
    void declareMqttPageWidths();
    void declareCoapPageWidths();
    void declareMbusSetPageWidths();
    void declareMbusScanPageWidths();
    void declareDlmsPageWidths();
    void declareObisPageWidths();
};

template <class Show>
MainWindow::ReadOutcome MainWindow::handleRead(QObject *sender, int expected, Show &&show,
                                               OnSuccess success)
{
    return showReadReply(sender, expected,
                         [&show](const QVector<quint16> &values, const QModbusReply *reply) {
                             if constexpr (std::is_invocable_v<Show &, const QVector<quint16> &,
                                                               const QModbusReply *>)
                                 show(values, reply);
                             else
                                 show(values);
                         },
                         success);
}

template <class Handler>
bool MainWindow::writeUnit(const QModbusDataUnit &unit, Handler handler)
{
    QModbusReply *reply = sendWrite(unit);
    if (!reply)
        return false;
    if constexpr (std::is_member_function_pointer_v<Handler>)
        connectReply(reply, this, [this, reply, handler] { (this->*handler)(reply); });
    else
        connectReply(reply, this, [reply, handler] { handler(reply); });
    return true;
}

template <class Context, class Handler>
void MainWindow::connectReply(QModbusReply *reply, const Context *context, Handler handler)
{
    MultiStepCommand *owner = beginReplyTracking(reply);
    connect(reply, &QModbusReply::finished, context, handler);
    endReplyTracking(owner, reply);
    deliverIfFinished(reply);
}
