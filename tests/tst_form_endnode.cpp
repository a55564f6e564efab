// Form of the end-node pages Serial, Group Net, LoRa, LoRaWan, I/O, RF and
// Adjust: every control as the bare form builds it and as the main window's
// constructor leaves it.
#include "app/window/mainwindow.h"
#include "tests/support/formtest.h"
#include "tests/support/formtesthelpers.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Qt's default maximum for a widget's width and height. A widget whose maximum was left alone
// reports this value, so in the sizing table it stands for no upper limit, in one direction or in
// both: QSize(59, kMax) caps the width at 59 and leaves the height open.
const int kMax = QWIDGETSIZE_MAX;

} // namespace

// Compares the widgets with tables of expected values. Qt Test pairs a check with the slot of the
// same name plus _data, calls that slot first and then runs the check once per row. The mode
// column picks the bare form or the one in the constructed main window; geometry, sizing and
// layouts look at the bare form alone. The last four slots have no table. The forms are shared by
// the whole run, so a test that changes a widget or the model has to leave it fit for the tests
// declared after it.
class TestFormEndNode : public FormTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();
    void pages_data();
    void pages();
    void geometry_data();
    void geometry();
    void sizing_data();
    void sizing();
    void layouts_data();
    void layouts();

    void noUnmatchedSlots();
    void destinationTable();
    void destinationMenuPopsUp();
    void clearButtonWiredByName();

};

// Qt Test runs this once, before the first table and check. The forms are not rebuilt between
// rows, which matters because controls() alone runs for several hundred of them.
void TestFormEndNode::initTestCase()
{
    buildForms();
}

// Runs once after the last check. Pointers taken from find() or from the window must not be kept
// beyond this point.
void TestFormEndNode::cleanupTestCase()
{
    dropForms();
}

// ---------------------------------------------------------------------------
// Controls: object name, class, parent, cell, caption, items, current index
// and states. state holds space-separated flags: disabled, readonly, editable,
// hidden (hidden by the main window's constructor, never by the form), small
// (10 pt font).
void TestFormEndNode::controls_data()
{
    // Qt Test matches values to columns by position and type: the << chain at the end of this
    // method must give nine values in this order, and controls() fetches them by these names.
    // Changing a column means changing all three places.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("parent");
    // "row,col" for one grid cell, "row,col,rowspan,colspan" for a control that covers several,
    // "h0", "h1" and so on for the position in a horizontal layout, and empty for a widget that
    // sits in no layout. "0,1,1,2" is row 0, column 1, one row high and two columns wide.
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");
    // Index of the selected combo box entry. -1 means that nothing is selected, and it also fills
    // the column for other classes, where controls() does not look at it.
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("state");

    // One expected control, written once and turned into two test rows below. A null caption marks
    // a widget that has no text to compare, such as the table view; an empty caption is a real
    // expectation that the text is empty.
    struct Row {
        const char *name, *cls, *parent, *cell, *caption;
        QStringList items;
        int current;
        const char *state;
    };
    // For combo boxes expected to have no entries. They go with index -1 and an empty text, and
    // since the rows serve both modes, the main window's constructor must leave these boxes empty
    // too.
    const QStringList none;
    // The helpers fix the class name and fill the columns that do not apply, so a row holds just
    // what differs between controls of one class. A label has no items and no index.
    const auto lbl = [](const char *n, const char *p, const char *c, const char *t, const char *s = "") {
        return Row{n, "QLabel", p, c, t, {}, -1, s};
    };
    const auto btn = [](const char *n, const char *p, const char *c, const char *t, const char *s = "") {
        return Row{n, "QPushButton", p, c, t, {}, -1, s};
    };
    // The text defaults to empty because few line edits start with a value. To pass a state, the
    // text has to be given as well, as in the disabled and read-only rows, since the state comes
    // after it.
    const auto edit = [](const char *n, const char *p, const char *c, const char *t = "", const char *s = "") {
        return Row{n, "QLineEdit", p, c, t, {}, -1, s};
    };
    // The shown text is given apart from the list and the index, so that controls() can check all
    // three against each other. For the spreading factor, index 2 in SF5, SF6, SF7 and so on must
    // show "SF7".
    const auto combo = [](const char *n, const char *p, const char *c, const char *t, QStringList items,
                          int current, const char *s = "") {
        return Row{n, "QComboBox", p, c, t, items, current, s};
    };
    // The cell is left empty because the group boxes sit in no layout. Their positions are checked
    // in geometry() instead.
    const auto box = [](const char *n, const char *p, const char *t, const char *s = "") {
        return Row{n, "QGroupBox", p, "", t, {}, -1, s};
    };

    // Names must match the form's object names letter by letter, whatever their spelling, and
    // captions are compared exactly, so the trailing blanks in "mA  " or "PWM Input:     " count.
    // The "hidden" flag belongs to the widget that is itself hidden: groupBox_6 carries it, its
    // children do not, because isHidden() stays false for a child whose parent alone was hidden.
    // "disabled" is expected in both modes, "hidden" in the window alone, so "hidden disabled"
    // means merely disabled in the bare form.
    const QList<Row> rows = {
        // Serial
        box("groupBox_2", "tab", "RS-485 Configuration"),
        lbl("label_5", "groupBox_2", "0,0", "Baud Rate:"),
        combo("s_baudCombo", "groupBox_2", "0,1,1,2", "9600", {"9600", "4800", "2400", "1200", "19200"}, 0),
        lbl("label_6", "groupBox_2", "0,4", "Data Bits:"),
        combo("s_dataBitsCombo", "groupBox_2", "0,5,1,2", "8", {"8"}, 0),
        lbl("label_4", "groupBox_2", "1,0", "Parity:"),
        combo("s_parityCombo", "groupBox_2", "1,1,1,2", "No", {"No", "Even", "Odd"}, 0),
        lbl("label_7", "groupBox_2", "1,4", "Stop Bits:"),
        combo("s_stopBitsCombo", "groupBox_2", "1,5,1,2", "1", {"1", "2"}, 0),
        lbl("label_8", "groupBox_2", "2,0,1,2", "Device Modbus Address:"),
        edit("portEdit_2", "groupBox_2", "2,2", "1"),
        lbl("label_71", "groupBox_2", "2,3", "(1-250)", "small"),
        btn("serialBtnRead", "groupBox_2", "3,6", "Read"),
        btn("serialBtn", "groupBox_2", "3,7", "Write"),

        // Group Net
        box("groupBox_4", "LoraNet_2", "Group Net Parameters"),
        lbl("label_9", "groupBox_4", "0,0", "Group Owner ID"),
        lbl("label", "groupBox_4", "0,2", ""),
        edit("srcIDLineEdit", "groupBox_4", "0,3"),
        btn("netSIDRead", "groupBox_4", "0,6", "Read"),
        btn("netSIDWrite", "groupBox_4", "0,7", "Write"),
        lbl("label_61", "groupBox_4", "3,0,1,3", "AES Enable"),
        combo("aesComboBox", "groupBox_4", "3,3", "Off", {"Off", "On"}, 0),
        btn("netAesEnableRead", "groupBox_4", "3,6", "Read"),
        btn("netAesEnableWrite", "groupBox_4", "3,7", "Write"),
        lbl("label_57", "groupBox_4", "4,0", "AES Key"),
        edit("aesLineEdit", "groupBox_4", "4,2,1,3"),
        btn("netAesKeyRead", "groupBox_4", "4,6", "Read"),
        btn("netAesKeyWrite", "groupBox_4", "4,7", "Write"),
        lbl("label_48", "groupBox_4", "5,0,1,4", "Response Timeout"),
        edit("ResTOutlineEdit", "groupBox_4", "5,4"),
        lbl("label_10", "groupBox_4", "5,5", "s"),
        btn("netTimeoutRead", "groupBox_4", "5,6", "Read"),
        btn("netTimeoutWrite", "groupBox_4", "5,7", "Write"),
        lbl("label_106", "groupBox_4", "6,0", "KD Timeout"),
        edit("KDTimeOutlineEdit", "groupBox_4", "6,4"),
        lbl("label_107", "groupBox_4", "6,5", "ms"),
        btn("KDTimeoutRead", "groupBox_4", "6,6", "Read"),
        btn("KDTimeoutWrite", "groupBox_4", "6,7", "Write"),
        edit("SNLineEdit", "groupBox_4", "7,3", "", "hidden"),
        btn("SNPushButton", "groupBox_4", "7,6", "Read", "hidden"),
        btn("SNPushButtonWrite", "groupBox_4", "7,7", "Write", "hidden disabled"),
        box("groupBox_5", "LoraNet_2", "Destination ID"),
        Row{"netBitMapTableView", "QTableView", "groupBox_5", "", nullptr, {}, -1, ""},
        Row{"layoutWidget", "QWidget", "groupBox_5", "", nullptr, {}, -1, ""},
        btn("netBitMapClear", "layoutWidget", "h0", "Clear"),
        btn("netBitMapRead", "layoutWidget", "h1", "Read"),
        btn("netBitMapWrite", "layoutWidget", "h2", "Write"),

        // LoRa
        box("groupBox_3", "LoraNet", "LoRa Transmission Configuration "),
        lbl("label_13", "groupBox_3", "0,1", "Frequency\uff1a"),
        combo("FrequencyComboBox", "groupBox_3", "0,2", "", none, -1, "editable"),
        lbl("label_80", "groupBox_3", "0,4", "MHz"),
        lbl("label_15", "groupBox_3", "0,6", "Bandwidth:"),
        combo("BandwidthComboBox", "groupBox_3", "0,7", "125", {"125", "250", "500"}, 0),
        lbl("label_22", "groupBox_3", "0,8", "kHz"),
        lbl("label_14", "groupBox_3", "0,10", "Spreading Factor:"),
        combo("SFComboBox", "groupBox_3", "0,11", "SF7",
              {"SF5", "SF6", "SF7", "SF8", "SF9", "SF10", "SF11", "SF12"}, 2),
        lbl("label_17", "groupBox_3", "1,1", "Code Rate:"),
        combo("CodeRateComboBox", "groupBox_3", "1,2", "4/5", {"4/5", "4/6", "4/7", "4/8"}, 0),
        lbl("label_11", "groupBox_3", "1,6", "Tx(RF) Power:"),
        combo("RFPowerComboBox", "groupBox_3", "1,7", "14",
              {"14", "15", "16", "17", "18", "19", "20", "21", "22"}, 0),
        lbl("label_21", "groupBox_3", "1,8", "dBm"),
        edit("syncWordLineEdit", "groupBox_3", "2,2", "3434", "hidden"),
        combo("OptimizeLowRateComboBox", "groupBox_3", "2,10", "0", {"0", "1"}, 0, "hidden"),
        btn("loraGetButton", "groupBox_3", "3,13", "Read"),
        btn("loraSetButton", "groupBox_3", "3,14", "Write"),

        // LoRaWan
        box("groupBox_16", "tab_3", "OTAA Configuration Table"),
        Row{"otaaEnable", "QRadioButton", "groupBox_16", "0,1", "Enable", {}, -1, ""},
        lbl("label_121", "groupBox_16", "1,1", "Dev_eui:"),
        edit("otaaDevEuiLine", "groupBox_16", "1,2,1,2"),
        btn("otaaDevEuiRead", "groupBox_16", "1,8", "Read"),
        btn("otaaDevEuiWrite", "groupBox_16", "1,9", "Write"),
        lbl("label_113", "groupBox_16", "2,1", "App_eui:"),
        edit("otaaAppEuiLine", "groupBox_16", "2,2,1,2"),
        btn("otaaAppEuiRead", "groupBox_16", "2,8", "Read"),
        btn("otaaAppEuiWrite", "groupBox_16", "2,9", "Write"),
        lbl("label_123", "groupBox_16", "3,1", "App_key:"),
        edit("otaaAppKeyLine", "groupBox_16", "3,2,1,2"),
        btn("otaaAppKeyRead", "groupBox_16", "3,8", "Read"),
        btn("otaaAppKeyWrite", "groupBox_16", "3,9", "Write"),
        box("groupBox_15", "tab_3", "ABP Configuration Table"),
        Row{"abpEnable", "QRadioButton", "groupBox_15", "0,1", "Enable", {}, -1, ""},
        lbl("label_119", "groupBox_15", "1,1", "Dev_addr:"),
        edit("abpDevAddrLine", "groupBox_15", "1,3,1,2"),
        btn("abpDevAddrRead", "groupBox_15", "1,9", "Read"),
        btn("abpDevAddrWrite", "groupBox_15", "1,10", "Write"),
        lbl("label_112", "groupBox_15", "2,1", "Nwks_key:"),
        edit("abpAppsKeyLine", "groupBox_15", "2,3,1,2"),
        btn("abpAppsKeyRead", "groupBox_15", "2,9", "Read"),
        btn("abpAppsKeyWrite", "groupBox_15", "2,10", "Write"),
        lbl("label_111", "groupBox_15", "3,1", "Apps_key:"),
        edit("abpNswksKeyLine", "groupBox_15", "3,3,1,2"),
        btn("abpNwksKeyRead", "groupBox_15", "3,9", "Read"),
        btn("abpNwksKeyWrite", "groupBox_15", "3,10", "Write"),

        // I/O
        box("groupBox", "IO", "I/O Setting"),
        lbl("label_23", "groupBox", "0,0", "Current Input: "),
        edit("currentInputLineEdit", "groupBox", "0,1", "", "disabled"),
        lbl("label_38", "groupBox", "0,2,1,2", "mA  "),
        lbl("label_24", "groupBox", "0,6", "Channel:"),
        combo("currentInputComboBox", "groupBox", "0,7", "", none, -1),
        btn("currentInputPushButton", "groupBox", "0,8", "Read"),
        btn("pushButton", "groupBox", "0,9", "Write", "disabled"),
        lbl("label_32", "groupBox", "1,0", "Current Output:"),
        edit("currentOutputLineEdit", "groupBox", "1,1"),
        lbl("label_42", "groupBox", "1,2", "mA  "),
        lbl("label_33", "groupBox", "1,6", "Channel:"),
        combo("currentOutputComboBox", "groupBox", "1,7", "", none, -1),
        btn("currentOutputReadPushButton", "groupBox", "1,8", "Read"),
        btn("currentOutputPushButton", "groupBox", "1,9", "Write"),
        lbl("label_25", "groupBox", "2,0", "Voltage Input: "),
        edit("voltageInputLineEdit", "groupBox", "2,1", "", "disabled"),
        lbl("label_39", "groupBox", "2,2", "mV  "),
        lbl("label_26", "groupBox", "2,6", "Channel:"),
        combo("voltageInputComboBox", "groupBox", "2,7", "", none, -1),
        btn("voltageInputPushButton", "groupBox", "2,8", "Read"),
        btn("pushButton_2", "groupBox", "2,9", "Write", "disabled"),
        lbl("label_34", "groupBox", "3,0", "Voltage Output:"),
        edit("voltageOutputLineEdit", "groupBox", "3,1"),
        lbl("label_43", "groupBox", "3,2", "mV  "),
        lbl("label_35", "groupBox", "3,6", "Channel:"),
        combo("voltageOutputcomboBox", "groupBox", "3,7", "", none, -1),
        btn("rvPshBtn", "groupBox", "3,8", "Read"),
        btn("voltageOutputPushButton", "groupBox", "3,9", "Write"),
        lbl("label_28", "groupBox", "5,0", "PWM Input:     "),
        edit("PWMInputlineEdit", "groupBox", "5,1", "", "disabled"),
        lbl("label_44", "groupBox", "5,2", "Hz"),
        edit("PWMInputlineEdit2", "groupBox", "5,4", "", "disabled"),
        lbl("label_40", "groupBox", "5,5", "%  "),
        lbl("label_29", "groupBox", "5,6", "Channel:"),
        combo("PWMInputComboBox", "groupBox", "5,7", "", none, -1),
        btn("PWMInputPushButton", "groupBox", "5,8", "Read"),
        btn("pushButton_4", "groupBox", "5,9", "Write", "disabled"),
        lbl("label_36", "groupBox", "6,0", "PWM Output:    "),
        edit("PWMOutputlineEdit", "groupBox", "6,1"),
        lbl("label_46", "groupBox", "6,2", "Hz"),
        edit("PWMOutputLineEdit2", "groupBox", "6,4"),
        lbl("label_47", "groupBox", "6,5", "%  "),
        lbl("label_37", "groupBox", "6,6", "Channel:"),
        combo("PWMOutputComboBox", "groupBox", "6,7", "", none, -1),
        btn("PwmOutputReadPushButton", "groupBox", "6,8", "Read"),
        btn("PWMOutputPushButton", "groupBox", "6,9", "Write"),
        lbl("label_30", "groupBox", "7,0", "Thermocouple:  "),
        edit("thermocopuleLineEdit", "groupBox", "7,1", "", "disabled"),
        lbl("label_41", "groupBox", "7,2", "\u2103  "),
        lbl("label_31", "groupBox", "7,6", "Channel:"),
        combo("thermocoupleComboBox", "groupBox", "7,7", "", none, -1),
        btn("thermocoupleInputPushButton", "groupBox", "7,8", "Read"),
        btn("pushButton_5", "groupBox", "7,9", "Write", "disabled"),

        // RF
        box("groupBox_7", "tab_2", "Signal Strength Table"),
        Row{"layoutWidget1", "QWidget", "groupBox_7", "", nullptr, {}, -1, ""},
        lbl("label_66", "layoutWidget1", "0,0,1,2", "RSSI"),
        edit("rssiLineEdit", "layoutWidget1", "0,2", "", "readonly"),
        lbl("label_65", "layoutWidget1", "0,3", "dBm"),
        btn("RSSIRead", "layoutWidget1", "0,5", "Read"),
        lbl("label_64", "layoutWidget1", "1,0", "SNR   "),
        edit("snnrLineEdit", "layoutWidget1", "1,2", "", "readonly"),
        lbl("label_67", "layoutWidget1", "1,3", "dB"),
        btn("SNNRRead", "layoutWidget1", "1,5", "Read"),
        box("groupBox_6", "groupBox_7", "PID Configuration Table", "hidden"),
        lbl("label_50", "groupBox_6", "0,1", "PID Control:"),
        combo("pidControlComboBox", "groupBox_6", "0,2", "Off", {"Off", "On"}, 0),
        lbl("label_52", "groupBox_6", "1,1", "Temperature Point:"),
        edit("temperatureLineEdit", "groupBox_6", "1,2"),
        lbl("label_53", "groupBox_6", "1,3", "0.01\u2103 "),
        lbl("label_45", "groupBox_6", "2,1", "PID Min:"),
        edit("pidMinLineEdit", "groupBox_6", "2,2"),
        lbl("label_55", "groupBox_6", "2,3", "mA"),
        lbl("label_20", "groupBox_6", "2,4", "PID Max:"),
        edit("pidMaxLineEdit", "groupBox_6", "2,5"),
        lbl("label_54", "groupBox_6", "2,6", "mA  "),
        lbl("label_49", "groupBox_6", "3,1", "PID Td:"),
        edit("pidTdLineEdit", "groupBox_6", "3,2"),
        lbl("label_60", "groupBox_6", "3,3", "s"),
        lbl("label_51", "groupBox_6", "3,4", "PID Kp:"),
        edit("pidKpLineEdit", "groupBox_6", "3,5"),
        lbl("label_58", "groupBox_6", "3,6", "%"),
        lbl("label_12", "groupBox_6", "3,8", "PID Ti:"),
        edit("pidTiLineEdit", "groupBox_6", "3,9"),
        lbl("label_59", "groupBox_6", "3,10", "s"),
        btn("pidButtonRead", "groupBox_6", "4,9", "Read"),
        btn("pidButtonWrite", "groupBox_6", "4,10", "Write"),
        Row{"BitMapTextEdit", "QTextEdit", "groupBox_7", "", "", {}, -1, "hidden"},

        // Adjust
        box("groupBox_11", "tab_9", "I/O Adjust"),
        lbl("label_85", "groupBox_11", "0,0", "Voltage Input Reference:"),
        edit("vinLineEdit", "groupBox_11", "0,1"),
        lbl("label_63", "groupBox_11", "0,2,1,2", "mV  "),
        btn("vinRead", "groupBox_11", "0,5", "Read"),
        btn("vinWrite", "groupBox_11", "0,6", "Write"),
        lbl("label_96", "groupBox_11", "1,0", "Voltage Input Reference:"),
        edit("vinLineEdit_2", "groupBox_11", "1,1"),
        lbl("label_97", "groupBox_11", "1,2", "mV  "),
        btn("vinRead_2", "groupBox_11", "1,5", "Read"),
        btn("vinWrite_2", "groupBox_11", "1,6", "Write"),
        lbl("label_82", "groupBox_11", "2,0", "Voltage Output Reference:"),
        edit("voutLineEdit", "groupBox_11", "2,1"),
        lbl("label_70", "groupBox_11", "2,2", "mV "),
        btn("voutRead", "groupBox_11", "2,5", "Read"),
        btn("voutWrite", "groupBox_11", "2,6", "Write"),
        lbl("label_83", "groupBox_11", "3,0", "Current Input Reference:"),
        edit("iinLineEdit", "groupBox_11", "3,1"),
        lbl("label_68", "groupBox_11", "3,2", "mV  "),
        btn("iinRead", "groupBox_11", "3,5", "Read"),
        btn("iinWrite", "groupBox_11", "3,6", "Write"),
        lbl("label_101", "groupBox_11", "4,0", "Current Input Reference:"),
        edit("iinLineEdit_2", "groupBox_11", "4,1"),
        lbl("label_104", "groupBox_11", "4,2", "mV  "),
        btn("iinRead_2", "groupBox_11", "4,5", "Read"),
        btn("iinWrite_2", "groupBox_11", "4,6", "Write"),
        lbl("label_90", "groupBox_11", "5,0", "Current Output Reference:"),
        edit("ioutLineEdit", "groupBox_11", "5,1"),
        lbl("label_78", "groupBox_11", "5,2", "mV  "),
        btn("ioutRead", "groupBox_11", "5,5", "Read"),
        btn("ioutWrite", "groupBox_11", "5,6", "Write"),
        lbl("label_87", "groupBox_11", "7,0", "Current Adjust Factor 1:"),
        edit("factor1LineEdit", "groupBox_11", "7,1"),
        btn("factor1Read", "groupBox_11", "7,5", "Read"),
        btn("factor1Write", "groupBox_11", "7,6", "Write"),
        lbl("label_91", "groupBox_11", "8,0", "Current Adjust Factor 2:"),
        edit("factor2LineEdit", "groupBox_11", "8,1"),
        btn("factor2Read", "groupBox_11", "8,5", "Read"),
        btn("factor2Write", "groupBox_11", "8,6", "Write"),
        lbl("label_92", "groupBox_11", "9,0", "Current Adjust Factor 3:"),
        edit("factor3LineEdit", "groupBox_11", "9,1"),
        btn("factor3Read", "groupBox_11", "9,5", "Read"),
        btn("factor3Write", "groupBox_11", "9,6", "Write"),
        lbl("label_89", "groupBox_11", "11,0", "Current Adjust Factor 4:"),
        edit("factor4LineEdit", "groupBox_11", "11,1"),
        btn("factor4Read", "groupBox_11", "11,5", "Read"),
        btn("factor4Write", "groupBox_11", "11,6", "Write"),
        lbl("label_88", "groupBox_11", "12,0", "Current Adjust Factor 5:"),
        edit("factor5LineEdit", "groupBox_11", "12,1"),
        btn("factor5Read", "groupBox_11", "12,5", "Read"),
        btn("factor5Write", "groupBox_11", "12,6", "Write"),
        lbl("label_93", "groupBox_11", "13,0", "Current Adjust Factor 6:"),
        edit("factor6LineEdit", "groupBox_11", "13,1"),
        btn("factor6Read", "groupBox_11", "13,5", "Read"),
        btn("factor6Write", "groupBox_11", "13,6", "Write"),
    };

    // Doubles the table, giving tags such as "form s_baudCombo" and "window s_baudCombo". The tag
    // shows at once which of the two forms a failure belongs to, and it can be used to run a
    // single row.
    for (const char *mode : {"form", "window"}) {
        for (const Row &r : rows) {
            // A null caption must not reach fromUtf8() as if it were text, so it becomes a null
            // QString here. Captions are decoded as UTF-8 because some hold characters outside
            // ASCII, such as the full-width colon and the degree sign.
            QTest::newRow(qPrintable(QString("%1 %2").arg(mode, r.name)))
                << QString(mode) << QString(r.name) << QString(r.cls) << QString(r.parent)
                << QString(r.cell) << (r.caption ? QString::fromUtf8(r.caption) : QString())
                << r.items << r.current << QString(r.state);
        }
    }
}

// Looks up one control and compares first what every widget has (class, parent, cell, visibility,
// enabled state, font), then what its own class adds. QVERIFY and QCOMPARE leave the method on
// failure, so the pointer checks near the top protect the lines that follow, and a row reports its
// first mismatch only.
void TestFormEndNode::controls()
{
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QString, parent);
    QFETCH(QString, cell);
    QFETCH(QString, caption);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(QString, state);

    // Skipping empty parts turns an empty state into an empty list instead of a list with one
    // empty string. The checks below look for whole entries, so "hidden disabled" answers to both
    // words, and a word that no check asks for changes nothing.
    const QStringList flags = state.split(' ', Qt::SkipEmptyParts);
    QWidget *w = find(mode, name);
    QVERIFY2(w, qPrintable(name));
    // Compares the exact class rather than asking for a base class. Putting a subclass with its
    // own Q_OBJECT macro in place of a standard control makes this fail until the table is changed
    // as well.
    QCOMPARE(QString(w->metaObject()->className()), cls);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // Catches a control that moved to another cell or changed its span even though its parent
    // stayed the same.
    QCOMPARE(cellOf(w), cell);

    // Only the constructor hides controls; the form hides none.
    QCOMPARE(w->isHidden(), mode == "window" && flags.contains("hidden"));
    // The page is the reference point for the enabled check. isEnabledTo() looks at the control
    // and its ancestors below the page and leaves the page's own state out. In the window the
    // Adjust tab is disabled, which disables its page and so the controls on it, yet their rows
    // still expect them enabled relative to the page. isEnabled() would fail there.
    QWidget *page = pageOf(w);
    QVERIFY(page);
    QCOMPARE(w->isEnabledTo(page), !flags.contains("disabled"));
    // Controls use 14 pt unless the row says "small". label_71, the range hint beside the address
    // field, is the one row with that flag.
    QCOMPARE(w->font().pointSize(), flags.contains("small") ? 10 : 14);

    // The classes in this chain do not derive from one another, so at most one branch applies and
    // their order is free. A plain QWidget or the table view matches none of them and is done with
    // the shared checks above.
    if (auto *label = qobject_cast<QLabel *>(w)) {
        QCOMPARE(label->text(), caption);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        QCOMPARE(button->text(), caption);
        // Push buttons and radio buttons share this branch through QAbstractButton. Being
        // checkable is expected of radio buttons and ruled out for push buttons, and neither kind
        // may start out checked.
        const bool radio = qobject_cast<QRadioButton *>(w);
        QCOMPARE(button->isCheckable(), radio);
        QVERIFY(!button->isChecked());
        // Qt's automatic exclusion works among radio buttons with the same parent. With one in
        // each box, checking abpEnable does not by itself clear otaaEnable.
        if (radio) // each the only radio button of its group box
            QCOMPARE(w->parentWidget()->findChildren<QRadioButton *>().size(), 1);
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        QCOMPARE(group->title(), caption);
        QVERIFY(!group->isCheckable());
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QCOMPARE(edit->text(), caption);
        QCOMPARE(edit->isReadOnly(), flags.contains("readonly"));
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(edit->placeholderText(), QString());
        // No validator, no input mask and Qt's default length of 32767 together mean that the line
        // edits accept free text. Code that reads them cannot count on the widget to have limited
        // what was typed.
        QVERIFY(!edit->validator());
        QCOMPARE(edit->inputMask(), QString());
        QCOMPARE(edit->maxLength(), 32767);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // The list is compared in order, since a changed order would give the same index another
        // meaning. For the editable frequency box, currentText() is the text of its edit field,
        // which must be empty as well.
        QCOMPARE(comboItems(combo), items);
        QCOMPARE(combo->currentIndex(), current);
        QCOMPARE(combo->currentText(), caption);
        QCOMPARE(combo->isEditable(), flags.contains("editable"));
    } else if (auto *text = qobject_cast<QTextEdit *>(w)) {
        QCOMPARE(text->toPlainText(), caption);
    }
}

// ---------------------------------------------------------------------------
// Page order, tab titles, page properties.
void TestFormEndNode::pages_data()
{
    // Same rule as for the controls: five values per row, in this order, fetched by these names in
    // pages().
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");

    // The index is the tab's position from the left, starting at 0. Object names and titles are
    // easy to mix up: LoraNet_2 is the "Group Net" page and LoraNet the "LoRa" page.
    const struct { int index; const char *page, *title; } pages[] = {
        {0, "tab", "Serial"},  {1, "LoraNet_2", "Group Net"}, {2, "LoraNet", "LoRa"},
        {3, "tab_3", "LoRaWan"}, {4, "IO", "I/O"},          {5, "tab_2", "RF"},
        {6, "tab_9", "Adjust"},
    };
    // The enabled column is worked out instead of listed. It is false for the one pair of mode
    // "window" and index 6: the Adjust tab is enabled in the bare form, and the main window's
    // constructor disables it.
    for (const char *mode : {"form", "window"})
        for (const auto &p : pages)
            QTest::newRow(qPrintable(QString("%1 %2").arg(mode, p.page)))
                << QString(mode) << p.index << QString(p.page) << QString(p.title)
                << !(QString(mode) == "window" && p.index == 6);
}

// Reaches the page through its tab index, so a page that moved shows up as a wrong object name.
// The number of tabs is not compared: a further tab after Adjust passes, while one inserted
// earlier shifts the indexes and fails.
void TestFormEndNode::pages()
{
    QFETCH(QString, mode);
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(bool, enabled);

    auto *tabs = qobject_cast<QTabWidget *>(find(mode, "tabWidget"));
    QVERIFY(tabs);
    // widget() returns null for an index outside the tab range, so a form with too few tabs stops
    // at the next line.
    QWidget *w = tabs->widget(index);
    QVERIFY(w);
    QCOMPARE(w->objectName(), page);
    QCOMPARE(QString(w->metaObject()->className()), QString("QWidget"));
    QCOMPARE(tabs->tabText(index), title);
    QCOMPARE(tabs->isTabEnabled(index), enabled);
    // Pages have no layout; their containers are placed absolutely.
    QVERIFY(!w->layout());

    // Preferred in both directions is what a plain QWidget starts with. LoraNet is the one page
    // expected to differ, with a horizontal policy of Expanding.
    const QSizePolicy sp = w->sizePolicy();
    if (page == "LoraNet") {
        QCOMPARE(sp.horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(sp.verticalPolicy(), QSizePolicy::Preferred);
    } else {
        QCOMPARE(sp.horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(sp.verticalPolicy(), QSizePolicy::Preferred);
    }
}

// ---------------------------------------------------------------------------
// Absolute positions of the containers; title alignment and direction of the
// group boxes that set them.
void TestFormEndNode::geometry_data()
{
    QTest::addColumn<QString>("name");
    // x, y, width and height, relative to the parent widget and not to the page. layoutWidget at
    // (90, 450) is therefore measured inside groupBox_5, below the table, which starts at y 30 and
    // is 401 high and so ends before y 431.
    QTest::addColumn<QRect>("rect");
    // Both values stand for a left-aligned title. True expects vertical centring to be set as
    // well, false expects the plain AlignLeft that a group box has by default. For widgets that
    // are not group boxes the value is not looked at.
    QTest::addColumn<bool>("leftTitle");

    QTest::newRow("groupBox_2") << "groupBox_2" << QRect(0, 10, 1001, 601) << false;
    QTest::newRow("groupBox_4") << "groupBox_4" << QRect(10, 10, 621, 481) << false;
    QTest::newRow("groupBox_5") << "groupBox_5" << QRect(640, 10, 361, 491) << false;
    QTest::newRow("netBitMapTableView") << "netBitMapTableView" << QRect(10, 30, 331, 401) << false;
    QTest::newRow("layoutWidget") << "layoutWidget" << QRect(90, 450, 254, 35) << false;
    QTest::newRow("groupBox_3") << "groupBox_3" << QRect(10, 10, 995, 511) << true;
    QTest::newRow("groupBox_16") << "groupBox_16" << QRect(20, 260, 951, 241) << true;
    QTest::newRow("groupBox_15") << "groupBox_15" << QRect(21, 1, 951, 251) << true;
    QTest::newRow("groupBox") << "groupBox" << QRect(10, 0, 991, 511) << false;
    QTest::newRow("groupBox_7") << "groupBox_7" << QRect(10, 10, 981, 501) << true;
    QTest::newRow("layoutWidget1") << "layoutWidget1" << QRect(10, 30, 941, 111) << false;
    QTest::newRow("groupBox_6") << "groupBox_6" << QRect(750, 390, 201, 91) << true;
    QTest::newRow("BitMapTextEdit") << "BitMapTextEdit" << QRect(160, 250, 81, 71) << false;
    QTest::newRow("groupBox_11") << "groupBox_11" << QRect(10, 10, 981, 491) << false;
}

// The position of a widget outside a layout stays as the form sets it, so exact pixels can be
// compared without showing the form. A group box that is moved or resized needs its new rectangle
// in the table.
void TestFormEndNode::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(bool, leftTitle);

    QWidget *w = find("form", name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), rect);
    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        const Qt::Alignment expected = leftTitle ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignLeft);
        QCOMPARE(group->alignment(), expected);
        QCOMPARE(group->layoutDirection(), Qt::LeftToRight);
    }
    // The OTAA group is built before the ABP group, which lies above it.
    if (name == "groupBox_16") {
        // children() keeps the order in which siblings were added, which is also their stacking
        // order. The layout on screen is the reverse here: the ABP box covers y 1 to 251 and the
        // OTAA box starts at y 260. If the ABP box were missing, indexOf() would give -1 and the
        // check would fail.
        const QObjectList siblings = w->parentWidget()->children();
        QVERIFY(siblings.indexOf(w) < siblings.indexOf(find("form", "groupBox_15")));
    }
}

// ---------------------------------------------------------------------------
// Size policies (horizontal, vertical, stretches) and size limits.
void TestFormEndNode::sizing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("policy"); // "H V" or "H V hs vs"; empty: not set by the form
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // Zero is Qt's default minimum and kMax its default maximum, so these two say that no limit is
    // expected. That is still compared, and a limit added to such a control makes its row fail.
    const QSize noMin(0, 0), noMax(kMax, kMax);
    // Uses the object name as both tag and lookup key, so a failing row names its widget.
    const auto row = [](const char *n, const char *p, QSize mn, QSize mx) {
        QTest::newRow(n) << QString(n) << QString(p) << mn << mx;
    };
    // A minimum of 200 by 0 limits the width alone; the height has no lower limit.
    row("s_baudCombo", "Fixed Fixed", QSize(200, 0), noMax);
    row("s_dataBitsCombo", "Fixed Fixed", QSize(200, 0), noMax);
    row("s_parityCombo", "Fixed Fixed", QSize(200, 0), noMax);
    row("s_stopBitsCombo", "Fixed Fixed", QSize(200, 0), noMax);
    row("label_7", "Preferred Fixed", noMin, noMax);
    row("portEdit_2", "Fixed Fixed", noMin, noMax);
    row("serialBtnRead", "Fixed Fixed", noMin, noMax);
    row("serialBtn", "Fixed Fixed", noMin, noMax);
    row("label_9", "", QSize(160, 0), noMax);
    row("srcIDLineEdit", "Fixed Fixed", noMin, QSize(59, kMax));
    // The label may be between 140 and 160 pixels wide, and its height is left open.
    row("label_48", "Fixed Preferred", QSize(140, 0), QSize(160, kMax));
    row("label_106", "Fixed Preferred", QSize(140, 0), QSize(160, kMax));
    row("groupBox_3", "Fixed Preferred", QSize(200, 0), noMax);
    row("SFComboBox", "Fixed Fixed", noMin, noMax);
    row("syncWordLineEdit", "Preferred Fixed", noMin, noMax);
    row("groupBox_16", "Fixed Preferred", QSize(200, 0), noMax);
    row("otaaDevEuiLine", "Preferred Fixed", QSize(350, 0), noMax);
    row("otaaAppEuiLine", "Preferred Fixed", noMin, noMax);
    row("otaaAppKeyLine", "Preferred Fixed", noMin, noMax);
    row("groupBox_15", "Fixed Preferred", QSize(300, 0), noMax);
    row("abpDevAddrLine", "Preferred Fixed", QSize(350, 0), noMax);
    row("abpAppsKeyLine", "Preferred Fixed", noMin, noMax);
    row("abpNswksKeyLine", "Preferred Fixed", noMin, noMax);
    row("groupBox", "Preferred Preferred", noMin, noMax);
    // Equal minimum and maximum pin the channel boxes to 97 by 25 pixels. This holds whatever the
    // size policy says, which is why it also works for the rows below with an empty policy.
    row("currentInputComboBox", "Fixed Fixed", QSize(97, 25), QSize(97, 25));
    row("currentOutputComboBox", "Fixed Fixed", QSize(97, 25), QSize(97, 25));
    row("voltageInputComboBox", "", QSize(97, 25), QSize(97, 25));
    row("voltageOutputcomboBox", "", QSize(97, 25), QSize(97, 25));
    row("PWMInputComboBox", "", QSize(97, 25), QSize(97, 25));
    row("PWMOutputComboBox", "", QSize(97, 25), QSize(97, 25));
    row("thermocoupleComboBox", "", QSize(97, 25), QSize(97, 25));
    // The one row with stretch factors: 1 horizontally and 1 vertically, written after the two
    // policy names.
    row("groupBox_7", "Expanding Expanding 1 1", QSize(200, 0), noMax);
    row("label_66", "Minimum Preferred", noMin, QSize(500, kMax));
    row("groupBox_6", "Fixed Preferred", QSize(200, 0), noMax);
    row("temperatureLineEdit", "Preferred Fixed", noMin, noMax);
    row("pidMinLineEdit", "Preferred Fixed", noMin, noMax);
    row("pidMaxLineEdit", "Preferred Fixed", noMin, noMax);
    row("pidTdLineEdit", "Preferred Fixed", noMin, noMax);
    row("label_51", "Preferred Preferred", noMin, noMax);
    row("pidKpLineEdit", "Preferred Fixed", noMin, noMax);
    row("pidTiLineEdit", "Preferred Fixed", noMin, noMax);
    row("groupBox_11", "Preferred Preferred", noMin, noMax);
}

// The limits are compared for each row, the policy just where the table names one. For an empty
// policy the test stops early, because the control then has its class's default, which the form
// does not decide.
void TestFormEndNode::sizing()
{
    QFETCH(QString, name);
    QFETCH(QString, policy);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    QWidget *w = find("form", name);
    QVERIFY(w);
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
    if (policy.isEmpty())
        return;
    QCOMPARE(policyText(w->sizePolicy()), policy);
}

// ---------------------------------------------------------------------------
// Layouts: owner, spacing, margins, number of controls, spacer items.
void TestFormEndNode::layouts_data()
{
    // Name of the layout object, checked against the layout installed on the owner. The lookup
    // itself goes through the owner column.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("margin");
    // Number of widgets placed directly in the layout. It complements controls_data(): a control
    // added to one of these layouts makes the count wrong even if nobody wrote a row for it. For
    // groupBox_2 the 13 are its six labels, four combo boxes, one line edit and two buttons, less
    // none for spacers, which are listed separately.
    QTest::addColumn<int>("widgets");
    // The entries have to be in text order, because layouts() sorts what it finds before
    // comparing. Text order is not number order: a spacer in row 10 would come before one in row
    // 2.
    QTest::addColumn<QStringList>("spacers"); // "row,col WxH Policy"

    QTest::newRow("gridLayout_5") << "gridLayout_5" << "groupBox_2" << 11 << 13
        << QStringList{"0,3 40x20 Expanding", "0,7 40x20 Expanding", "1,3 40x20 Expanding",
                       "1,7 40x20 Expanding"};
    QTest::newRow("gridLayout_6") << "gridLayout_6" << "groupBox_4" << 11 << 26
        << QStringList{"0,1 3x0 Fixed"};
    // The layouts of the two helper widgets, layoutWidget and layoutWidget1, have no margin, while
    // those set directly on group boxes have 11. This is also the one layout in the table that is
    // not a grid.
    QTest::newRow("horizontalLayout") << "horizontalLayout" << "layoutWidget" << 0 << 3 << QStringList{};
    QTest::newRow("gridLayout_4") << "gridLayout_4" << "groupBox_3" << 11 << 17
        << QStringList{"0,5 40x20 Expanding", "0,9 40x20 Expanding", "1,5 40x20 Expanding"};
    QTest::newRow("gridLayout_13") << "gridLayout_13" << "groupBox_16" << 11 << 13
        << QStringList{"1,4 178x20 Preferred"};
    QTest::newRow("gridLayout_12") << "gridLayout_12" << "groupBox_15" << 11 << 13
        << QStringList{"1,5 170x20 Preferred"};
    QTest::newRow("gridLayout_2") << "gridLayout_2" << "groupBox" << 11 << 53 << QStringList{};
    QTest::newRow("gridLayout_3") << "gridLayout_3" << "layoutWidget1" << 0 << 8
        << QStringList{"0,4 250x20 Fixed"};
    QTest::newRow("gridLayout_7") << "gridLayout_7" << "groupBox_6" << 11 << 22 << QStringList{};
    QTest::newRow("gridLayout_8") << "gridLayout_8" << "groupBox_11" << 11 << 54
        << QStringList{"0,4 350x20 Expanding"};
}

// Walks the items of the owner's layout, counts the widgets, describes the spacers as text and
// then compares both with the row. A new kind of item in a layout needs a branch of its own here.
void TestFormEndNode::layouts()
{
    QFETCH(QString, name);
    QFETCH(QString, owner);
    QFETCH(int, margin);
    QFETCH(int, widgets);
    QFETCH(QStringList, spacers);

    QWidget *w = find("form", owner);
    QVERIFY(w);
    QLayout *layout = w->layout();
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), name);
    // For a grid, spacing() gives a number only if the horizontal and vertical spacing are equal,
    // and -1 otherwise. Expecting 6 therefore checks both directions.
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(margin, margin, margin, margin));

    // Null for the horizontal layout, which has no rows and columns. That is allowed as long as it
    // holds no spacer, and the check in the spacer branch enforces this.
    auto *grid = qobject_cast<QGridLayout *>(layout);
    int widgetCount = 0;
    QStringList actualSpacers;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget()) {
            ++widgetCount;
        } else if (QSpacerItem *spacer = item->spacerItem()) {
            QVERIFY(grid);
            int r, c, rs, cs;
            // The call fills in the position and both spans, but only row and column go into the
            // text. A spacer that covers more cells from the same start still compares equal.
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            const QSize hint = spacer->sizeHint();
            // The spacers in these layouts push sideways, so Minimum is expected vertically for
            // each of them and is not part of the table.
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
            // Builds the same form as the table. The spacer in row 0, column 1 of groupBox_4, 3
            // wide and 0 high with a Fixed policy, becomes "0,1 3x0 Fixed".
            actualSpacers << QString("%1,%2 %3x%4 %5").arg(r).arg(c).arg(hint.width()).arg(hint.height())
                                 .arg(policyName(spacer->sizePolicy().horizontalPolicy()));
        } else {
            // A nested layout ends up here. Its controls would escape the count, so it is reported
            // instead of skipped.
            QFAIL("unexpected layout item");
        }
    }
    // Items come in the order in which they were added to the layout, which need not follow the
    // cells. Sorting makes the comparison independent of it.
    actualSpacers.sort();
    QCOMPARE(widgetCount, widgets);
    QCOMPARE(actualSpacers, spacers);
    // Applies to the row of buttons below the destination table. Without stretch factors no button
    // is favoured when spare width is shared out.
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        QCOMPARE(box->direction(), QBoxLayout::LeftToRight);
        for (int i = 0; i < box->count(); ++i)
            QCOMPARE(box->stretch(i), 0);
    }
}

// ---------------------------------------------------------------------------
// Connection by name finds a signal for every slot of the main window.
void TestFormEndNode::noUnmatchedSlots()
{
    // Qt connects slots named on_object_signal while the form is set up, and prints a warning with
    // this text when no object and signal fit the name. Renaming a control without its slot leaves
    // the button dead at run time and compiles without an error, so the warning is what gives it
    // away.
    QVERIFY(window);
    for (const QString &message : constructionMessages)
        QVERIFY2(!message.contains("No matching signal"), qPrintable(message));
}

// Checks the destination table as the constructor leaves it: the model behind it, the look and
// selection rules of the view, and its context menu. The bare form is looked at last, for
// contrast.
void TestFormEndNode::destinationTable()
{
    QTableView *view = window->ui->netBitMapTableView;
    NetModel *model = window->netModel;
    QVERIFY(model);
    QCOMPARE(view->model(), model);

    // The ids run from 1 to 250 and the rows from 0 to 249, so id and row differ by one: row 0
    // holds id 1 and row 249 holds id 250. No row starts out as a destination.
    QCOMPARE(model->rowCount(), 250);
    for (int r = 0; r < 250; ++r) {
        QCOMPARE(model->rows.at(r).id, r + 1);
        QVERIFY(!model->rows.at(r).isDestination);
        QVERIFY(!view->isRowHidden(r));
    }

    QVERIFY(!view->showGrid());
    QCOMPARE(view->frameShape(), QFrame::NoFrame);
    QHeaderView *header = view->horizontalHeader();
    // Stretch is checked column by column because the mode can be set per section. With it the
    // columns share the full width and cannot be dragged by the user.
    for (int c = 0; c < model->columnCount(); ++c)
        QCOMPARE(header->sectionResizeMode(c), QHeaderView::Stretch);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    // With this policy the view sends customContextMenuRequested instead of showing a menu itself.
    // The next test relies on that signal.
    QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);

    QMenu *menu = window->netMenu;
    QVERIFY(menu);
    // As a child of the view, the menu is deleted together with it.
    QCOMPARE(menu->parentWidget(), view);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().at(0)->text(), QString("Settings"));

    // The bare form leaves the view without a model.
    QVERIFY(!bareUi.netBitMapTableView->model() || bareUi.netBitMapTableView->model()->rowCount() == 0);
}

// A right-click anywhere in the view (even below the rows) opens "Settings".
void TestFormEndNode::destinationMenuPopsUp()
{
    QTableView *view = window->ui->netBitMapTableView;
    QWidget *popup = nullptr;
    // The timer has to be set before the signal is emitted. The comparison follows straight after
    // the emit, so the slot must keep an event loop running while the menu is open, as
    // QMenu::exec() does. The timer fires in that loop, notes the open popup and closes it, which
    // lets the emit return. Without the close the test would hang there. The capture by reference
    // carries the result out; if nothing opened, popup stays null and the comparison fails.
    QTimer::singleShot(100, [&popup] {
        popup = QApplication::activePopupWidget();
        if (popup)
            popup->close();
    });
    // Emits the signal directly instead of sending mouse events, so what is tested is the
    // connected slot. The y value of 395 is near the lower edge of a view that the form makes 401
    // pixels high.
    emit view->customContextMenuRequested(QPoint(5, 395));
    // Demands this very menu and not just some popup. The cast gives both sides the same pointer
    // type.
    QCOMPARE(popup, static_cast<QWidget *>(window->netMenu));
}

// Brings the model into a state that Clear has to undo, clicks the button and expects the starting
// state back. That also leaves the shared window as it was found.
void TestFormEndNode::clearButtonWiredByName()
{
    NetModel *model = window->netModel;
    // A copy of the rows. The edits below stay local until setList() hands them to the model.
    QList<NetRow> rows = model->rows;
    rows[0].isDestination = true;
    rows[249].isDestination = true;
    // Cutting the list to 249 rows makes the test stricter. Clear cannot pass by resetting the
    // flags of the rows it finds; it has to bring back the full list.
    rows.removeLast();
    model->setList(rows);
    // Makes sure that the change reached the model. Otherwise the check for 250 rows after the
    // click would pass without Clear having done anything.
    QCOMPARE(model->rowCount(), 249);

    // click() sends the button's clicked signal just as a user's click would, so the test also
    // covers the connection by name. The slot has run by the time the call returns, and no waiting
    // is needed.
    window->ui->netBitMapClear->click();

    // The same state that destinationTable() expects after construction: ids 1 to 250 in order and
    // no destination set.
    QCOMPARE(model->rowCount(), 250);
    for (int r = 0; r < 250; ++r) {
        QCOMPARE(model->rows.at(r).id, r + 1);
        QVERIFY(!model->rows.at(r).isDestination);
    }
}

// Supplies main() with the QApplication that widgets need before they can be created. The moc file
// has to be included below because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_MAIN(TestFormEndNode)
#include "tst_form_endnode.moc"
