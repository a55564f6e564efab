// Form of the gateway pages Serial, NB-IoT, MQTT, COAP, MBus-Set, MBus-Scan,
// MBus-Data, DLMS and DLMS-Data: every control as the bare form builds it and
// as the main window's constructor leaves it, and the slot names that
// connection by name joins to them.
#include "app/fit/connectbyname.h"
#include "app/window/mainwindow.h"
#include "tests/support/formtest.h"
#include "tests/support/formtesthelpers.h"
#include "tests/support/messagecatcher.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// QWIDGETSIZE_MAX is the maximum Qt gives a widget that sets none, so QSize(kMax, kMax) reads as
// "no limit" and QSize(115, kMax) limits only the width.
const int kMax = QWIDGETSIZE_MAX;
// The fullwidth colon U+FF1A, made from its code point so that the comparison does not hang on the
// encoding of the source. The captions of label_116, label_114 and label_128 end in it; a plain
// ":" there would fail the comparison.
const QString kFullColon = QString(QChar(0xFF1A));

// "row,col WxH H V" for a grid spacer, "WxH H V" for a box spacer.
QString spacerText(QSpacerItem *spacer, const QString &where)
{
    // The two numbers fill %1 and %2 first; the two policy names then fill %3 and %4 in a single
    // call. A 180x20 spacer in cell 0,4 with a fixed width and a minimum height gives "0,4 180x20
    // Fixed Minimum".
    const QSize hint = spacer->sizeHint();
    QString text = QString("%1x%2 %3 %4").arg(hint.width()).arg(hint.height())
                       .arg(policyName(spacer->sizePolicy().horizontalPolicy()),
                            policyName(spacer->sizePolicy().verticalPolicy()));
    // Box layouts pass an empty where, and their expected texts, such as "145x20 Expanding
    // Minimum", have no leading space, so the separator is added only when there is a cell to
    // separate.
    return where.isEmpty() ? text : where + " " + text;
}

// The layouts of the gateway pages.
const char *const kLayouts[] = {
    "gridLayout_9",  "gridLayout_14",      "gridLayout_11", "gridLayout_16", "gridLayout_10",
    "horizontalLayout_12", "gridLayout_15", "horizontalLayout_2", "gridLayout_17", "obisHLayout",
};

// True when obj is an internal part of a control (a table's viewport, a
// combo box's popup) rather than an object of the form.
bool insideControl(QObject *obj, QObject *page)
{
    // The walk starts at the parent, so a table or combo box is not inside itself. The viewport of
    // obisView has obisView as its parent and yields true, while obisView goes straight to its
    // page tab_12 and yields false. A null parent ends the walk too, so an object outside the page
    // cannot run it past the root.
    for (QObject *p = obj->parent(); p && p != page; p = p->parent()) {
        if (qobject_cast<QAbstractScrollArea *>(p) || qobject_cast<QComboBox *>(p))
            return true;
    }
    return false;
}

} // namespace

// A window that has every gateway slot the form connects by name and
// records each call.
class SlotProbe : public QMainWindow
{
    Q_OBJECT

public:
    // Names of the slots called, in call order. The list grows until someone clears it, so a test
    // that reads it has to clear it first, as slotsByName does for each row.
    QStringList calls;

private:
    // Callers pass __func__, which holds the bare function name without class or parentheses:
    // "on_apnRead_clicked". That is why slotsByName cuts its expected text at the "(" before
    // comparing.
    void hit(const char *slot) { calls << QString::fromLatin1(slot); }

public slots:
    // The slot names are the data under test: "on_", the object name of a control, "_" and the
    // signal. Each of these slots also has a row in slotsByName_data, so a control that is
    // renamed, added or dropped needs the same change in both places. The bodies stay the same
    // because __func__ supplies the name.
    void on_serialBtn_2_clicked() { hit(__func__); }
    void on_serialBtnRead_2_clicked() { hit(__func__); }
    void on_apnRead_clicked() { hit(__func__); }
    void on_apnWrite_clicked() { hit(__func__); }
    void on_nbModelRead_clicked() { hit(__func__); }
    void on_nbModeWrite_clicked() { hit(__func__); }
    void on_userRead_clicked() { hit(__func__); }
    void on_userWrite_clicked() { hit(__func__); }
    void on_passwordRead_clicked() { hit(__func__); }
    void on_passwordWrite_clicked() { hit(__func__); }
    void on_ipRead_clicked() { hit(__func__); }
    void on_ipWrite_clicked() { hit(__func__); }
    void on_nbStatusRead_clicked() { hit(__func__); }
    void on_nbStatusWrite_clicked() { hit(__func__); }
    void on_nbApply_clicked() { hit(__func__); }
    void on_nbReload_clicked() { hit(__func__); }
    void on_srvRead_clicked() { hit(__func__); }
    void on_srvWrite_clicked() { hit(__func__); }
    void on_portRead_clicked() { hit(__func__); }
    void on_portWrite_clicked() { hit(__func__); }
    void on_topicRead_clicked() { hit(__func__); }
    void on_topicWrite_clicked() { hit(__func__); }
    void on_idRead_clicked() { hit(__func__); }
    void on_idWrite_clicked() { hit(__func__); }
    void on_mqttStatusRead_clicked() { hit(__func__); }
    void on_pidButtonWrite_8_clicked() { hit(__func__); }
    void on_intervalRead_clicked() { hit(__func__); }
    void on_idWrite_2_clicked() { hit(__func__); }
    void on_mqttApply_clicked() { hit(__func__); }
    void on_mqttReload_clicked() { hit(__func__); }
    void on_coapApply_clicked() { hit(__func__); }
    void on_coapReload_clicked() { hit(__func__); }
    void on_mqttApply_3_clicked() { hit(__func__); }
    void on_dtlsApply_clicked() { hit(__func__); }
    void on_dtlsReload_clicked() { hit(__func__); }
    void on_dtlsChekPushButton_clicked() { hit(__func__); }
    void on_mbusPrimaryRead_12_clicked() { hit(__func__); }
    void on_mbusPrimaryWrite_11_clicked() { hit(__func__); }
    void on_mbusReadoutRead_clicked() { hit(__func__); }
    void on_mbusReadoutWrite_clicked() { hit(__func__); }
    void on_mbusTSRead_clicked() { hit(__func__); }
    void on_mbusTSWrite_clicked() { hit(__func__); }
    void on_mbusSecondaryRead_clicked() { hit(__func__); }
    void on_mbusSecondaryWrite_clicked() { hit(__func__); }
    void on_pushButton_3_clicked() { hit(__func__); }
    void on_mbusSetReload_clicked() { hit(__func__); }
    void on_pushButton_11_clicked() { hit(__func__); }
    void on_pushButton_6_clicked() { hit(__func__); }
    void on_pushButton_7_clicked() { hit(__func__); }
    void on_mbusPrimaryRead_clicked() { hit(__func__); }
    void on_clearViewBtn_clicked() { hit(__func__); }
    void on_dlmsApply_clicked() { hit(__func__); }
    void on_dlmsReload_clicked() { hit(__func__); }
    void on_dlmsChk_clicked() { hit(__func__); }
    // Records its argument as well, for example "on_dlmsAuth_currentIndexChanged(2)", so the test
    // can tell one index change from the next. The int belongs to the signature that is matched
    // with the signal, so it cannot be left out.
    void on_dlmsAuth_currentIndexChanged(int index)
    {
        calls << QString("%1(%2)").arg(QString::fromLatin1(__func__)).arg(index);
    }
    void on_obisAdd_clicked() { hit(__func__); }
    void on_obisReload_clicked() { hit(__func__); }
};

// The tests look at three builds of the same form: the bare one, the one inside the main window,
// and the one on the probe, whose slots only record. Qt Test runs the private slots in the order
// of declaration, with initTestCase first and cleanupTestCase last, and calls a test once for each
// row its _data partner adds. QFETCH finds a column by name and type, so both halves of such a
// pair have to agree.
class TestFormGateway : public FormTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pages_data();
    void pages();
    void objectNames();
    void controls_data();
    void controls();
    void geometry_data();
    void geometry();
    void sizing_data();
    void sizing();
    void gridLayouts_data();
    void gridLayouts();
    void boxLayouts_data();
    void boxLayouts();
    void tables();

    void slotsByName_data();
    void slotsByName();
    void buildingCallsNoSlot();
    void noUnmatchedConnections();

private:
    // Owned by this class: made in initTestCase and deleted in cleanupTestCase. The form's
    // controls are its children and go with it.
    SlotProbe *probe = nullptr;
    // Holds plain pointers to the children of probe, so its members may be used only between
    // setupUi and the deletion of probe.
    Ui::MainWindow probeUi;
    // Connection messages from building the probe, kept because the catcher that collected them is
    // gone by the time buildingCallsNoSlot runs.
    QStringList probeMessages;
    // A copy of the probe's calls taken right after building. slotsByName clears and refills the
    // live list before buildingCallsNoSlot gets its turn, so that test cannot read the live one.
    QStringList probeCallsWhileBuilding;
};

void TestFormGateway::initTestCase()
{
    buildForms();
    {
        // The inner block limits the catcher to the building of the probe. Whatever is wanted from
        // it has to be copied out before the closing brace.
        MessageCatcher catcher;
        probe = new SlotProbe;
        probeUi.setupUi(probe);
        // Connection by name looks controls up by object name, so setupUi must have created and
        // named them first. The order also matters for buildingCallsNoSlot: the combo boxes are
        // filled while no slot is attached, so filling them records nothing.
        connectByName(probe);
        probeMessages = catcher.connectionMessages();
        probeCallsWhileBuilding = probe->calls;
    }
}

void TestFormGateway::cleanupTestCase()
{
    // Deleting a null pointer does nothing, so this also holds when initTestCase stopped before it
    // made the probe. From here on the pointers in probeUi dangle.
    delete probe;
    probe = nullptr;
    dropForms();
}

// ---------------------------------------------------------------------------
// Page order and titles; the page shown first; pages have no layout.
void TestFormGateway::pages_data()
{
    // "form" selects the form as setupUi leaves it, "window" the same form after the main window's
    // constructor has run. The value is handed to find, which looks the object up in that build.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("policy");

    // The position in this array is the expected tab index: tab_4 stands at 3, so "COAP" must be
    // the fourth tab. Moving an entry therefore changes what the test demands.
    const struct { const char *page, *title, *policy; } pages[] = {
        {"LoraNet_3", "Serial", "Expanding Preferred"}, {"tab_7", "NB-IoT", "Preferred Preferred"},
        {"PID_2", "MQTT", "Preferred Preferred"},       {"tab_4", "COAP", "Preferred Preferred"},
        {"tab_8", "MBus-Set", "Preferred Preferred"},   {"tab_6", "MBus-Scan", "Preferred Preferred"},
        {"tab_5", "MBus-Data", "Expanding Expanding"},  {"tab_11", "DLMS", "Preferred Preferred"},
        {"tab_12", "DLMS-Data", "Preferred Preferred"},
    };
    // Two modes times nine pages give 18 rows, named like "form tab_7". The 9 is written out here
    // and again in pages(), so another page needs both changed as well as the array.
    for (const char *mode : {"form", "window"})
        for (int i = 0; i < 9; ++i)
            QTest::addRow("%s %s", mode, pages[i].page)
                << QString(mode) << i << QString(pages[i].page) << QString(pages[i].title)
                << QString(pages[i].policy);
}

void TestFormGateway::pages()
{
    QFETCH(QString, mode);
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QString, policy);

    // The cast gives null both when nothing of that name exists and when it is not a tab widget,
    // so the check below covers the two cases before the pointer is used.
    auto *tabs = qobject_cast<QTabWidget *>(find(mode, "tabWidget_2"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 9);
    // Index 4 is tab_8, the MBus-Set page, and it is expected in both modes: the constructor must
    // leave the form's choice alone.
    QCOMPARE(tabs->currentIndex(), 4);
    // Built in full, but only the constructor hides the tab widget.
    QCOMPARE(tabs->isHidden(), mode == "window");

    QWidget *w = tabs->widget(index);
    QVERIFY(w);
    QCOMPARE(w->objectName(), page);
    // The class name is compared as text, which is stricter than a cast: a subclass of QWidget
    // would pass qobject_cast but fail here.
    QCOMPARE(QString(w->metaObject()->className()), QString("QWidget"));
    QCOMPARE(tabs->tabText(index), title);
    QVERIFY(tabs->isTabEnabled(index));
    // The boxes and tables directly on a page keep the fixed rectangles that geometry() checks. A
    // layout on the page would take over placing them.
    QVERIFY(!w->layout());
    QCOMPARE(policyText(w->sizePolicy()), policy);
}

// ---------------------------------------------------------------------------
// Controls: class, parent, cell, caption, items, current index and states.
// state holds space-separated flags: disabled (by the form), readonly,
// password, pt12 (12 pt font), hidden and off (hidden or disabled by the main
// window's constructor, never by the form).
struct ControlRow {
    // cls is the exact class name and parent the object name of the direct parent widget. cell is
    // "row,col" in a grid, with ",rowspan,colspan" added when the control spans more than one
    // cell, and "h3" for the fourth item of a horizontal layout, spacers counted. It is empty for
    // a control placed by rectangle or sitting in a nested layout. The pointers are not owned, so
    // they have to be string literals.
    const char *name, *cls, *parent, *cell;
    // What it is compared with depends on the class: the text of a label, button or line edit, the
    // title of a group box, the current text of a combo box. Plain widgets and tables have none
    // and it is not checked for them.
    QString caption;
    QStringList items;
    // Current index of a combo box. The other rows carry -1 and it is never compared for them.
    int current;
    const char *state;
};

// The one list of expected controls, built anew on each call. controls_data turns it into test
// rows, objectNames takes it as the full set of names, and noUnmatchedConnections uses the names
// to pick out messages. A row added here also changes the total in objectNames.
static QList<ControlRow> controlRows()
{
    // The caption is a QString here, unlike in the button, edit and box helpers, because some
    // label captions are joined with the fullwidth colon at run time.
    const auto lbl = [](const char *n, const char *p, const char *c, const QString &t, const char *s = "") {
        return ControlRow{n, "QLabel", p, c, t, {}, -1, s};
    };
    const auto btn = [](const char *n, const char *p, const char *c, const char *t, const char *s = "") {
        return ControlRow{n, "QPushButton", p, c, t, {}, -1, s};
    };
    const auto edit = [](const char *n, const char *p, const char *c, const char *t = "", const char *s = "") {
        return ControlRow{n, "QLineEdit", p, c, t, {}, -1, s};
    };
    // The index is fixed at 0, so the caption has to be the first item: "9600" heads the baud
    // rates and "None" the authentication levels. A combo box that starts on another item cannot
    // be described with this helper.
    const auto combo = [](const char *n, const char *p, const char *c, const char *t, const QStringList &items,
                          const char *s = "") {
        return ControlRow{n, "QComboBox", p, c, t, items, 0, s};
    };
    const auto box = [](const char *n, const char *p, const char *c, const char *t, const char *s = "") {
        return ControlRow{n, "QGroupBox", p, c, t, {}, -1, s};
    };
    // For objects without a caption or state of their own, such as QTableView and plain container
    // widgets. controls() still checks their class, parent, cell, visibility, enabled state and
    // font size.
    const auto widget = [](const char *n, const char *cls, const char *p) {
        return ControlRow{n, cls, p, "", "", {}, -1, ""};
    };
    const QString fc = kFullColon;

    // Rows follow the tab order. Captions are compared character by character, so the space at the
    // end of "Orvane Gateway " and at the start of " Scan" counts. States combine: ipWrite with
    // "disabled hidden" is disabled in both modes but hidden only in the window, and dlmsPwd with
    // "password off" is masked in both but disabled only in the window. label_99 has an empty cell
    // because it sits in horizontalLayout_12, itself nested in the grid of layoutWidget8;
    // boxLayouts checks its place.
    return {
        // Serial
        box("groupBox_9", "LoraNet_3", "", "Serial Parameters"),
        lbl("label_77", "groupBox_9", "0,0,1,2", "Serial BaudRate:"),
        combo("s_baudCombo_2", "groupBox_9", "0,2", "9600", {"9600", "4800", "2400", "1200", "300"}),
        lbl("label_74", "groupBox_9", "0,5,1,2", "Serial Data Bits:"),
        combo("s_dataBitsCombo_2", "groupBox_9", "0,7", "7", {"7", "8"}),
        lbl("label_73", "groupBox_9", "1,0", "Serial Parity:"),
        combo("s_parityCombo_2", "groupBox_9", "1,2", "No", {"No", "Even", "Odd"}),
        lbl("label_76", "groupBox_9", "1,5,1,2", "Serial Stop Bits:"),
        combo("s_stopBitsCombo_2", "groupBox_9", "1,7", "1", {"1", "2"}),
        box("groupBox_13", "groupBox_9", "5,0,1,2", "Orvane Gateway ", "pt12 hidden"),
        lbl("label_116", "groupBox_13", "", "Device Status" + fc, "pt12"),
        edit("rssiLineEdit_3", "groupBox_13", "", "", "pt12 readonly"),
        btn("RSSIRead_3", "groupBox_13", "", "Read", "pt12"),
        lbl("label_114", "groupBox_13", "", "Device Info" + fc, "pt12"),
        edit("snnrLineEdit_3", "groupBox_13", "", "", "pt12 readonly"),
        btn("SNNRRead_3", "groupBox_13", "", "Read", "pt12"),
        combo("mbusRegister", "groupBox_9", "5,2", "1", numbers(1, 20), "hidden"),
        edit("mbusPrimaryEdit", "groupBox_9", "5,4", "", "hidden"),
        btn("serialBtn_2", "groupBox_9", "5,6", "Apply"),
        btn("serialBtnRead_2", "groupBox_9", "5,7", "Reload"),
        // NB-IoT
        box("groupBox_18", "tab_7", "", "NBIOT Configuration Table"),
        lbl("label_72", "groupBox_18", "0,1", "APN:"),
        edit("apnLineEdit", "groupBox_18", "0,2"),
        btn("apnRead", "groupBox_18", "0,8", "Read", "hidden"),
        btn("apnWrite", "groupBox_18", "0,9", "Write", "hidden"),
        lbl("nbModelLabel", "groupBox_18", "1,1", "IOT Mode:"),
        combo("nbmodelCombox", "groupBox_18", "1,2", "MQTT", {"MQTT", "COAP"}),
        btn("nbModelRead", "groupBox_18", "1,8", "Read", "hidden"),
        btn("nbModeWrite", "groupBox_18", "1,9", "Write", "hidden"),
        lbl("label_122", "groupBox_18", "2,1", "User:"),
        edit("userLineEdit", "groupBox_18", "2,2"),
        btn("userRead", "groupBox_18", "2,8", "Read", "hidden"),
        btn("userWrite", "groupBox_18", "2,9", "Write", "hidden"),
        lbl("label_115", "groupBox_18", "4,1", "PassWord:"),
        edit("passwordLineEdit", "groupBox_18", "4,2", "", "password"),
        btn("passwordRead", "groupBox_18", "4,8", "Read", "hidden"),
        btn("passwordWrite", "groupBox_18", "4,9", "Write", "hidden"),
        lbl("label_124", "groupBox_18", "5,1", "IP:"),
        edit("ipLineEdit", "groupBox_18", "5,2", "", "disabled"),
        btn("ipRead", "groupBox_18", "5,8", "Read", "hidden"),
        btn("ipWrite", "groupBox_18", "5,9", "Write", "disabled hidden"),
        lbl("label_125", "groupBox_18", "6,1", "Status:"),
        edit("nbStatusLineEdit", "groupBox_18", "6,2", "", "disabled"),
        btn("nbStatusRead", "groupBox_18", "6,8", "Read", "hidden"),
        btn("nbStatusWrite", "groupBox_18", "6,9", "Write", "disabled hidden"),
        btn("nbApply", "groupBox_18", "8,3", "Apply"),
        btn("nbReload", "groupBox_18", "8,4", "Reload"),
        // MQTT
        box("groupBox_14", "PID_2", "", "MQTT Configuration Table"),
        lbl("label_118", "groupBox_14", "0,1", "IOT Server:"),
        edit("srvLineEdit", "groupBox_14", "0,2"),
        btn("srvRead", "groupBox_14", "0,11", "Read", "hidden"),
        btn("srvWrite", "groupBox_14", "0,12", "Write", "hidden"),
        lbl("label_110", "groupBox_14", "1,1", "Port:"),
        edit("portLineEdit", "groupBox_14", "1,2"),
        btn("portRead", "groupBox_14", "1,11", "Read", "hidden"),
        btn("portWrite", "groupBox_14", "1,12", "Write", "hidden"),
        lbl("label_109", "groupBox_14", "2,1", "Topic:"),
        edit("topicLineEdit", "groupBox_14", "2,2"),
        btn("topicRead", "groupBox_14", "2,11", "Read", "hidden"),
        btn("topicWrite", "groupBox_14", "2,12", "Write", "hidden"),
        lbl("label_117", "groupBox_14", "3,1", "Client ID:"),
        edit("idLineEdit", "groupBox_14", "3,2"),
        btn("idRead", "groupBox_14", "3,11", "Read", "hidden"),
        btn("idWrite", "groupBox_14", "3,12", "Write", "hidden"),
        lbl("label_120", "groupBox_14", "4,1", "Status:"),
        edit("mqttStatusLineEdit", "groupBox_14", "4,2", "", "disabled"),
        btn("mqttStatusRead", "groupBox_14", "4,11", "Read", "hidden"),
        btn("pidButtonWrite_8", "groupBox_14", "4,12", "Write", "disabled hidden"),
        btn("mqttApply", "groupBox_14", "5,3", "Apply"),
        btn("mqttReload", "groupBox_14", "5,4", "Reload"),
        edit("intervalLineEdit", "groupBox_14", "6,2", "", "hidden"),
        btn("intervalRead", "groupBox_14", "6,11", "Read", "hidden"),
        btn("idWrite_2", "groupBox_14", "6,12", "Write", "hidden"),
        // COAP
        box("groupBox_19", "tab_4", "", "Coap Configuration Table"),
        lbl("label_130", "groupBox_19", "0,1", "URL:"),
        edit("coapURL", "groupBox_19", "0,2"),
        lbl("label_128", "groupBox_19", "0,6", "Method" + fc),
        combo("coapMethod", "groupBox_19", "0,7", "Post", {"Post", "Put"}),
        btn("coapApply", "groupBox_19", "0,11", "Apply"),
        btn("coapReload", "groupBox_19", "0,12", "Reload"),
        lbl("label_127", "groupBox_19", "1,1", "Status:"),
        edit("coapStatus", "groupBox_19", "1,2", "", "disabled"),
        btn("mqttApply_3", "groupBox_19", "1,12", "Check"),
        lbl("label_196", "groupBox_19", "3,1", "User ID:"),
        edit("dtlsUSerIDLineEdit", "groupBox_19", "3,2"),
        lbl("label_194", "groupBox_19", "4,1", "DTLS PSK:"),
        edit("dtlsPSKLineEdit", "groupBox_19", "4,2", "", "password"),
        lbl("dtlsLabel", "groupBox_19", "4,8", "DTLS:"),
        combo("dtlsCombox", "groupBox_19", "4,10", "Disabled", {"Disabled", "Enabled"}),
        lbl("dtlsURLGetLabel", "groupBox_19", "5,1", "URL Get:"),
        edit("dtlsURLGetLineEdit", "groupBox_19", "5,2"),
        btn("dtlsApply", "groupBox_19", "7,11", "Apply"),
        btn("dtlsReload", "groupBox_19", "7,12", "Reload"),
        lbl("label_192", "groupBox_19", "10,1", "URL Get:"),
        edit("URLGetLineEdit", "groupBox_19", "10,2", "", "disabled"),
        lbl("label_193", "groupBox_19", "11,1", "Payload:"),
        edit("payloadLineEdit", "groupBox_19", "11,2,1,2"),
        btn("dtlsChekPushButton", "groupBox_19", "12,12", "Check"),
        edit("coapInterval", "tab_4", "", "", "hidden"),
        // MBus-Set
        box("groupBox_10", "tab_8", "", "MBus-Set"),
        widget("layoutWidget8", "QWidget", "groupBox_10"),
        lbl("label_100", "layoutWidget8", "0,0", "Primary Address: "),
        edit("mbusPrimaryAddressEdit_11", "layoutWidget8", "0,1"),
        lbl("label_99", "layoutWidget8", "", "Device Mode:"),
        combo("mbusDeviceMode_11", "layoutWidget8", "", "Primary", {"Primary", "Secondary"}, "disabled"),
        btn("mbusPrimaryRead_12", "layoutWidget8", "0,11,1,2", "Read", "hidden"),
        btn("mbusPrimaryWrite_11", "layoutWidget8", "0,13", "Write", "hidden"),
        lbl("label_69", "layoutWidget8", "1,0", "Readout Interval:"),
        edit("mbusReadOutEdit", "layoutWidget8", "1,1"),
        btn("mbusReadoutRead", "layoutWidget8", "1,11", "Read", "hidden"),
        btn("mbusReadoutWrite", "layoutWidget8", "1,13", "Write", "hidden"),
        lbl("label_98", "layoutWidget8", "2,0", "TimeStamp:"),
        edit("mbusTimestampEdit", "layoutWidget8", "2,1", "", "readonly"),
        btn("mbusTSRead", "layoutWidget8", "2,11", "Read", "hidden"),
        btn("mbusTSWrite", "layoutWidget8", "2,13", "Write", "hidden"),
        edit("mbusSecondaryEdit", "layoutWidget8", "4,1", "", "hidden"),
        btn("mbusSecondaryRead", "layoutWidget8", "4,2", "Read", "hidden"),
        btn("mbusSecondaryWrite", "layoutWidget8", "4,3", "Write", "hidden"),
        btn("pushButton_3", "layoutWidget8", "4,9", "Apply"),
        btn("mbusSetReload", "layoutWidget8", "4,11", "Reload"),
        // MBus-Scan
        box("groupBox_17", "tab_6", "", " Scan"),
        widget("layoutWidget9", "QWidget", "groupBox_17"),
        btn("pushButton_11", "layoutWidget9", "0,0", "Scan"),
        lbl("label_18", "layoutWidget9", "2,0", "Primary Address:"),
        edit("mbusReqEdit", "layoutWidget9", "2,1"),
        btn("pushButton_6", "layoutWidget9", "2,3", "Request"),
        lbl("label_19", "layoutWidget9", "", "Type:"),
        edit("mbusCmdType", "layoutWidget9", ""),
        lbl("label_27", "layoutWidget9", "", "Return Value:"),
        edit("mbusCmdRet", "layoutWidget9", ""),
        btn("pushButton_7", "layoutWidget9", "", "Check"),
        // MBus-Data
        widget("tableView", "QTableView", "tab_5"),
        btn("mbusPrimaryRead", "tab_5", "", "Read"),
        btn("clearViewBtn", "tab_5", "", "Clear"),
        // DLMS
        box("groupBox_20", "tab_11", "", "DLMS Device"),
        lbl("label_75", "groupBox_20", "0,1", "Server Address: "),
        edit("dlmsSrvAddr", "groupBox_20", "0,2", "1"),
        lbl("label_79", "groupBox_20", "1,1", "Client Address: "),
        edit("dlmsCliAddr", "groupBox_20", "1,2", "16"),
        lbl("nbModelLabel_2", "groupBox_20", "3,1", "Logical Naming:"),
        combo("dlmsLogName", "groupBox_20", "3,2", "Short", {"Short", "Logical"}),
        lbl("nbModelLabel_4", "groupBox_20", "4,1", "Authentication:"),
        combo("dlmsAuth", "groupBox_20", "4,2", "None", {"None", "Low", "High"}),
        lbl("label_126", "groupBox_20", "6,1", "Redout Interval:"),
        edit("dlmsReadout", "groupBox_20", "6,2", "60"),
        lbl("label_129", "groupBox_20", "8,1", "Password:"),
        edit("dlmsPwd", "groupBox_20", "8,2", "", "password off"),
        btn("dlmsApply", "groupBox_20", "9,3", "Apply"),
        btn("dlmsReload", "groupBox_20", "9,4", "Reload"),
        lbl("label_132", "groupBox_20", "10,1", "Last  Seen:"),
        edit("dlmsLstSeen", "groupBox_20", "10,2", "", "disabled"),
        lbl("label_131", "groupBox_20", "11,1", "Status:"),
        edit("dlmsSts", "groupBox_20", "11,2", "", "disabled"),
        btn("dlmsChk", "groupBox_20", "12,3", "Check"),
        // DLMS-Data
        widget("obisView", "QTableView", "tab_12"),
        widget("layoutWidget10", "QWidget", "tab_12"),
        lbl("obisLabel", "layoutWidget10", "h0", "OBIS Code:"),
        edit("obisCode", "layoutWidget10", "h1"),
        btn("obisAdd", "layoutWidget10", "h3", "Add"),
        btn("obisReload", "layoutWidget10", "h4", "Reload"),
    };
}

void TestFormGateway::controls_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("state");

    const QList<ControlRow> rows = controlRows();
    // Each control is tested in both modes: 160 controls give 320 rows. The state text is the same
    // for both, and controls() decides which flags apply to which mode.
    for (const char *mode : {"form", "window"}) {
        for (const ControlRow &r : rows) {
            // A copy, so that the one caption that differs in the window can be replaced without
            // touching the shared row.
            QString caption = r.caption;
            // The constructor gives the MBus-Data read its first meter.
            if (QString(mode) == "window" && QString(r.name) == "mbusPrimaryEdit")
                caption = "1";
            QTest::addRow("%s %s", mode, r.name)
                << QString(mode) << QString(r.name) << QString(r.cls) << QString(r.parent) << QString(r.cell)
                << caption << r.items << r.current << QString(r.state);
        }
    }
}

void TestFormGateway::controls()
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

    // Splitting into whole words makes contains compare complete flags, never parts of one. An
    // empty state yields an empty list, because empty parts are skipped.
    const QStringList flags = state.split(' ', Qt::SkipEmptyParts);
    // True when the main window's constructor has run. It gates the flags "hidden" and "off",
    // which must have no effect on the bare form.
    const bool built = mode == "window";
    QWidget *w = find(mode, name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(QString(w->metaObject()->className()), cls);
    QVERIFY(w->parentWidget());
    // parentWidget skips layouts, so a control in a nested layout still reports the container:
    // label_99 belongs to layoutWidget8, not to horizontalLayout_12.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(cellOf(w), cell);

    // isHidden looks at the control's own hidden state, not at whether it can be seen. The label
    // and buttons inside groupBox_13 therefore have no "hidden" flag although the constructor
    // hides the box around them, and pages that are not current do not disturb the result.
    QCOMPARE(w->isHidden(), built && flags.contains("hidden"));
    QWidget *page = pageOf(w);
    QVERIFY(page);
    // A tab widget keeps its pages in an internal stacked widget, so the tab widget is two steps
    // up from the page, not one.
    QCOMPARE(page->parentWidget()->parentWidget()->objectName(), QString("tabWidget_2"));
    // Asking relative to the page leaves out a disabled page or tab widget and reports only what
    // is set between the page and the control. dlmsPwd, flagged "off", is expected enabled in the
    // bare form and disabled in the window; ipLineEdit, flagged "disabled", is disabled in both.
    QCOMPARE(w->isEnabledTo(page), !flags.contains("disabled") && !(built && flags.contains("off")));
    // font() includes what is inherited from the parents. groupBox_13 and its six children each
    // carry "pt12"; the remaining controls are expected at 14 points.
    QCOMPARE(w->font().pointSize(), flags.contains("pt12") ? 12 : 14);

    // The class decides which texts and properties are compared. Tables and plain containers match
    // no branch and are finished at this point.
    if (auto *label = qobject_cast<QLabel *>(w)) {
        QCOMPARE(label->text(), caption);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(!button->isCheckable());
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        QCOMPARE(group->title(), caption);
        QVERIFY(!group->isCheckable());
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QCOMPARE(edit->text(), caption);
        QCOMPARE(edit->isReadOnly(), flags.contains("readonly"));
        // Secrets are masked by the form itself, not only after construction.
        QCOMPARE(edit->echoMode(), flags.contains("password") ? QLineEdit::Password : QLineEdit::Normal);
        QCOMPARE(edit->placeholderText(), QString());
        QVERIFY(!edit->validator());
        QCOMPARE(edit->inputMask(), QString());
        // 32767 is the default of QLineEdit. With the three checks above it says that the form
        // sets no placeholder, validator, mask or length limit, so these fields accept free text
        // and the code that reads them has to deal with whatever was typed.
        QCOMPARE(edit->maxLength(), 32767);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QCOMPARE(comboItems(combo), items);
        QCOMPARE(combo->currentIndex(), current);
        // Checked besides the index because the two can disagree with the table in different ways:
        // a reordered list may keep index 0 but show another text.
        QCOMPARE(combo->currentText(), caption);
        QVERIFY(!combo->isEditable());
    }
}

// Every object of the gateway pages is one the form names, and no name is
// missing: pages, containers, controls and layouts.
void TestFormGateway::objectNames()
{
    // Both lists are sorted before they are compared, as the order in which findChildren returns
    // objects has nothing to do with the order of the table.
    QStringList expected;
    for (const ControlRow &r : controlRows())
        expected << QString(r.name);
    for (const char *layout : kLayouts)
        expected << QString(layout);
    for (const char *page : {"LoraNet_3", "tab_7", "PID_2", "tab_4", "tab_8", "tab_6", "tab_5", "tab_11", "tab_12"})
        expected << QString(page);
    expected.sort();
    // 160 controls, 10 layouts and 9 pages make 179. The fixed total catches a row lost from the
    // expected list itself, and it has to be changed along with any control, layout or page.
    QCOMPARE(expected.size(), 179);
    // removeDuplicates returns how many entries it dropped, so 0 means that the names are unique.
    // The other tests depend on that, since they look objects up by name alone.
    QCOMPARE(expected.removeDuplicates(), 0);

    QStringList actual;
    for (int i = 0; i < bareUi.tabWidget_2->count(); ++i) {
        QWidget *page = bareUi.tabWidget_2->widget(i);
        actual << page->objectName();
        // The search is recursive and asks for QObject because layouts are not widgets. A nested
        // layout is a child of its outer layout and is reached this way as well.
        const auto children = page->findChildren<QObject *>();
        for (QObject *child : children) {
            // Objects that are neither widget nor layout, such as a combo box's model, are left
            // out, and so are the inner parts of tables and combo boxes, which Qt creates and
            // names itself.
            if ((!qobject_cast<QWidget *>(child) && !qobject_cast<QLayout *>(child)) || insideControl(child, page))
                continue;
            // An unnamed widget or layout has no name to report, so its class name goes into the
            // failure message instead.
            QVERIFY2(!child->objectName().isEmpty(), child->metaObject()->className());
            actual << child->objectName();
        }
    }
    actual.sort();
    QCOMPARE(actual, expected);
}

// ---------------------------------------------------------------------------
// Absolutely placed containers and controls; title alignment and direction of
// the standard group boxes.
void TestFormGateway::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("standard");

    // standard matters only for group boxes: it selects the title alignment that geometry()
    // expects. For a label, button or table the value is ignored.
    const auto row = [](const char *n, QRect r, bool standard = false) {
        QTest::newRow(n) << QString(n) << r << standard;
    };
    // Rectangles are x, y, width and height relative to the direct parent, so label_116 at 10,30
    // is measured from the corner of groupBox_13. That box has no row of its own because the grid
    // of groupBox_9 places it.
    row("groupBox_9", QRect(10, 10, 991, 461));
    row("label_116", QRect(10, 30, 151, 16));
    row("rssiLineEdit_3", QRect(170, 30, 81, 20));
    row("RSSIRead_3", QRect(470, 30, 75, 23));
    row("label_114", QRect(10, 70, 131, 16));
    row("snnrLineEdit_3", QRect(170, 70, 141, 20));
    row("SNNRRead_3", QRect(470, 70, 75, 23));
    row("groupBox_18", QRect(10, 10, 995, 451), true);
    row("groupBox_14", QRect(10, 10, 951, 461), true);
    row("groupBox_19", QRect(10, 10, 951, 461), true);
    row("coapInterval", QRect(920, 490, 64, 26));
    row("groupBox_10", QRect(10, 10, 981, 601));
    row("layoutWidget8", QRect(30, 30, 967, 152));
    row("groupBox_17", QRect(10, 10, 995, 491), true);
    row("layoutWidget9", QRect(20, 40, 861, 167));
    row("tableView", QRect(10, 10, 995, 461));
    row("mbusPrimaryRead", QRect(840, 480, 75, 31));
    row("clearViewBtn", QRect(930, 480, 75, 31));
    row("groupBox_20", QRect(10, 10, 995, 501), true);
    row("obisView", QRect(30, 50, 931, 431));
    row("layoutWidget10", QRect(30, 10, 931, 35));
}

void TestFormGateway::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(bool, standard);

    QWidget *w = find("form", name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), rect);
    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        // A plain QGroupBox aligns its title with AlignLeft alone, while the standard boxes also
        // set AlignVCenter. The explicit Qt::Alignment gives both branches of the conditional the
        // same type.
        QCOMPARE(group->alignment(), standard ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(group->layoutDirection(), Qt::LeftToRight);
    }
}

// ---------------------------------------------------------------------------
// Size policies ("H V", with " hs vs" when a stretch is set) and size limits.
void TestFormGateway::sizing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // Zero by zero is Qt's default minimum, so noMin and noMax together mean that the form sets no
    // size limits on the control.
    const QSize noMin(0, 0), noMax(kMax, kMax);
    const auto row = [](const char *n, const char *p, QSize mn, QSize mx) {
        QTest::newRow(n) << QString(n) << QString(p) << mn << mx;
    };
    // Short names for the common policies, horizontal first: PF may change in width but not in
    // height, FP the reverse.
    const char *PP = "Preferred Preferred";
    const char *PF = "Preferred Fixed";
    const char *FF = "Fixed Fixed";
    const char *FP = "Fixed Preferred";
    const char *MP = "Maximum Preferred";
    // The minimum width of 200 shared by groupBox_13 and the five group boxes flagged standard in
    // geometry_data. groupBox_9 and groupBox_10 have no minimum.
    const QSize standard(200, 0);

    row("groupBox_9", PP, noMin, noMax);
    row("label_77", FP, noMin, noMax);
    // Here the policy text carries its stretch factors: 10 horizontally and 0 vertically. Not
    // every control is listed in this table, and one without a row has no check on its size policy
    // or limits.
    row("s_baudCombo_2", "Fixed Fixed 10 0", noMin, noMax);
    row("s_dataBitsCombo_2", PF, noMin, noMax);
    row("groupBox_13", FP, standard, noMax);
    row("label_116", "Minimum Preferred", noMin, QSize(500, kMax));
    row("mbusRegister", "Expanding Fixed", noMin, noMax);
    row("mbusPrimaryEdit", "Expanding Fixed", noMin, noMax);

    row("groupBox_18", FP, standard, noMax);
    row("apnLineEdit", FF, QSize(201, 0), noMax);
    row("nbmodelCombox", "Preferred Fixed 10 0", noMin, QSize(115, kMax));
    row("userLineEdit", PF, noMin, noMax);
    row("passwordLineEdit", PF, noMin, noMax);
    row("ipLineEdit", PF, noMin, noMax);
    row("label_125", FP, noMin, noMax);
    row("nbStatusLineEdit", PF, noMin, noMax);
    row("nbApply", FF, noMin, noMax);
    row("nbReload", FF, noMin, noMax);

    row("groupBox_14", FP, standard, noMax);
    row("srvLineEdit", PF, noMin, noMax);
    row("mqttStatusLineEdit", PF, noMin, noMax);
    row("mqttApply", FF, noMin, noMax);
    row("mqttReload", FF, noMin, noMax);
    row("intervalLineEdit", PF, noMin, noMax);

    row("groupBox_19", FP, standard, noMax);
    row("coapURL", FF, QSize(300, 0), noMax);
    row("coapMethod", FF, noMin, noMax);
    row("coapApply", FF, noMin, noMax);
    row("coapStatus", "Fixed Fixed 50 0", noMin, noMax);
    row("mqttApply_3", FF, noMin, noMax);
    row("dtlsUSerIDLineEdit", "Expanding Fixed", noMin, noMax);
    row("dtlsPSKLineEdit", "Minimum Fixed", QSize(480, 0), noMax);
    row("dtlsLabel", MP, noMin, noMax);
    row("dtlsCombox", FF, QSize(128, 0), noMax);
    row("dtlsURLGetLineEdit", "Minimum Fixed", QSize(800, 0), noMax);
    row("dtlsApply", "Minimum Fixed", noMin, noMax);
    row("URLGetLineEdit", FF, noMin, noMax);
    row("payloadLineEdit", "Minimum Fixed", QSize(800, 0), noMax);
    row("coapInterval", PF, noMin, noMax);

    row("groupBox_10", PP, noMin, noMax);
    row("label_100", FP, noMin, noMax);
    row("mbusPrimaryAddressEdit_11", FF, noMin, noMax);
    row("label_99", FF, noMin, noMax);
    row("mbusDeviceMode_11", FF, noMin, noMax);
    row("mbusPrimaryRead_12", FF, noMin, noMax);
    row("label_69", PP, noMin, noMax);
    row("mbusReadoutWrite", "Minimum Fixed", noMin, noMax);
    row("mbusTimestampEdit", FF, QSize(300, 0), noMax);
    row("mbusSecondaryEdit", "Fixed Fixed 2 0", QSize(250, 0), noMax);
    row("mbusSecondaryRead", FF, QSize(50, 0), noMax);
    row("mbusSecondaryWrite", FF, noMin, noMax);

    row("groupBox_17", FP, standard, noMax);
    row("label_18", MP, noMin, noMax);
    row("mbusReqEdit", FF, noMin, noMax);
    row("pushButton_6", FF, noMin, noMax);
    row("label_19", MP, noMin, noMax);
    row("mbusCmdType", PF, noMin, noMax);
    row("label_27", MP, noMin, noMax);
    row("mbusCmdRet", PF, noMin, noMax);
    row("pushButton_7", PF, noMin, noMax);

    row("tableView", "MinimumExpanding MinimumExpanding", noMin, noMax);
    row("mbusPrimaryRead", "Minimum Fixed", noMin, noMax);

    row("groupBox_20", FP, standard, noMax);
    row("dlmsSrvAddr", FF, noMin, QSize(100, kMax));
    row("dlmsCliAddr", FF, noMin, QSize(100, kMax));
    row("dlmsLogName", "Preferred Fixed 10 0", noMin, QSize(125, kMax));
    row("dlmsAuth", "Preferred Fixed 10 0", noMin, QSize(115, kMax));
    row("dlmsReadout", PF, noMin, QSize(100, kMax));
    row("dlmsPwd", PF, QSize(150, 0), noMax);
    row("dlmsApply", FF, noMin, noMax);
    row("dlmsLstSeen", PF, noMin, noMax);
    row("label_131", FP, noMin, noMax);
    row("dlmsChk", FF, noMin, noMax);

    row("obisView", "Expanding Expanding", noMin, noMax);
    row("obisLabel", FP, noMin, noMax);
    row("obisCode", FF, QSize(300, 0), QSize(300, kMax));
}

void TestFormGateway::sizing()
{
    QFETCH(QString, name);
    QFETCH(QString, policy);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    QWidget *w = find("form", name);
    QVERIFY(w);
    // The text covers policies and stretch together, so a stretch factor that appears on a control
    // listed without one fails too.
    QCOMPARE(policyText(w->sizePolicy()), policy);
    // minimumSize is what was set explicitly, not what the layout works out from the contents, so
    // an untouched control reports 0x0 however long its caption is.
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
}

// ---------------------------------------------------------------------------
// Grid layouts: owner, spacing, margins, number of widgets and nested
// layouts, spacer items.
void TestFormGateway::gridLayouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("margin");
    // A nested layout counts as one item whatever it contains. gridLayout_10 has 18: 17 controls
    // plus horizontalLayout_12, whose two controls are not counted.
    QTest::addColumn<int>("widgets");
    QTest::addColumn<QStringList>("spacers"); // "row,col WxH H V", sorted

    // The 13 items are eight labels and combo boxes, groupBox_13, mbusRegister, mbusPrimaryEdit
    // and the two buttons. The contents of groupBox_13 belong to that box and do not count.
    // Spacers are listed in text order, in which "10,2" would come before "2,2".
    QTest::newRow("gridLayout_9") << "gridLayout_9" << "groupBox_9" << 11 << 13
        << QStringList{"0,4 180x20 Fixed Minimum", "0,8 70x20 Fixed Minimum", "1,4 200x20 Fixed Minimum",
                       "1,8 70x15 Fixed Minimum"};
    QTest::newRow("gridLayout_14") << "gridLayout_14" << "groupBox_18" << 11 << 26
        << QStringList{"2,4 200x20 Expanding Minimum"};
    QTest::newRow("gridLayout_11") << "gridLayout_11" << "groupBox_14" << 11 << 25
        << QStringList{"0,6 200x20 Expanding Minimum"};
    QTest::newRow("gridLayout_16") << "gridLayout_16" << "groupBox_19" << 11 << 24
        << QStringList{"2,2 20x40 Minimum Fixed", "9,2 20x40 Minimum Fixed"};
    // Grids on the layoutWidget containers have no margin, whereas those installed directly on a
    // group box have 11 on each side.
    QTest::newRow("gridLayout_10") << "gridLayout_10" << "layoutWidget8" << 0 << 18 << QStringList{};
    QTest::newRow("gridLayout_15") << "gridLayout_15" << "layoutWidget9" << 0 << 5
        << QStringList{"1,0 20x20 Minimum Fixed", "2,2 107x20 Expanding Minimum", "3,0 20x20 Minimum Fixed"};
    QTest::newRow("gridLayout_17") << "gridLayout_17" << "groupBox_20" << 11 << 19
        << QStringList{"6,5 350x20 Fixed Minimum"};
}

void TestFormGateway::gridLayouts()
{
    QFETCH(QString, name);
    QFETCH(QString, owner);
    QFETCH(int, margin);
    QFETCH(int, widgets);
    QFETCH(QStringList, spacers);

    QWidget *w = find("form", owner);
    QVERIFY(w);
    auto *grid = qobject_cast<QGridLayout *>(w->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), name);
    // QGridLayout::spacing returns -1 when the horizontal and vertical spacing differ, so this one
    // comparison covers both.
    QCOMPARE(grid->spacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins(margin, margin, margin, margin));

    int itemCount = 0;
    QStringList actualSpacers;
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem *item = grid->itemAt(i);
        // spacerItem is null for widgets and nested layouts, which is how the two kinds are told
        // apart. The spans from getItemPosition are read only because the call requires them; the
        // text holds just row and column.
        if (QSpacerItem *spacer = item->spacerItem()) {
            int r, c, rs, cs;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            actualSpacers << spacerText(spacer, QString("%1,%2").arg(r).arg(c));
        } else {
            ++itemCount;
        }
    }
    // itemAt follows the order in which items were added, not their cells, so the list is sorted
    // to match the table.
    actualSpacers.sort();
    QCOMPARE(itemCount, widgets);
    QCOMPARE(actualSpacers, spacers);
}

// ---------------------------------------------------------------------------
// Box layouts: where each sits, spacing, margins, items left to right, no
// stretch factors.
void TestFormGateway::boxLayouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("grid");    // the grid it is nested in, or empty
    QTest::addColumn<QString>("cell");    // its cell there "row,col,rowspan,colspan"
    QTest::addColumn<QString>("owner");   // the widget it is installed on, or empty
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("spacers");

    // Starting at column 2 and spanning nine, this layout covers columns 2 to 10 of the first row,
    // and mbusPrimaryRead_12 follows at column 11.
    QTest::newRow("horizontalLayout_12") << "horizontalLayout_12" << "gridLayout_10" << "0,2,1,9" << ""
        << QStringList{"label_99", "mbusDeviceMode_11"} << QStringList{};
    // The word "spacer" marks the place of a spacer among the items. The last column then
    // describes those spacers in the same order, so 145x20 is the one before label_27 and 107x20
    // the one before the button.
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2" << "gridLayout_15" << "4,0,1,4" << ""
        << QStringList{"label_19", "mbusCmdType", "spacer", "label_27", "mbusCmdRet", "spacer", "pushButton_7"}
        << QStringList{"145x20 Expanding Minimum", "107x20 Expanding Minimum"};
    // Installed on a widget rather than nested, so grid and cell stay empty. The spacer is item 2,
    // which is why controlRows gives the buttons the cells h3 and h4.
    QTest::newRow("obisHLayout") << "obisHLayout" << "" << "" << "layoutWidget10"
        << QStringList{"obisLabel", "obisCode", "spacer", "obisAdd", "obisReload"}
        << QStringList{"100x20 Expanding Minimum"};
}

void TestFormGateway::boxLayouts()
{
    QFETCH(QString, name);
    QFETCH(QString, grid);
    QFETCH(QString, cell);
    QFETCH(QString, owner);
    QFETCH(QStringList, items);
    QFETCH(QStringList, spacers);

    auto *box = bare.findChild<QBoxLayout *>(name);
    QVERIFY(box);
    QCOMPARE(box->direction(), QBoxLayout::LeftToRight);
    QCOMPARE(box->spacing(), 6);
    // An empty owner means that the layout is nested in a grid and its cell is checked; otherwise
    // it must be the layout of that widget. A row therefore fills in either grid and cell or
    // owner.
    if (owner.isEmpty()) {
        auto *outer = bare.findChild<QGridLayout *>(grid);
        QVERIFY(outer);
        // indexOf returns -1 when the box is not a direct item of that grid. This has to be ruled
        // out first, since getItemPosition would not fill in the four numbers for such an index.
        const int index = outer->indexOf(box);
        QVERIFY(index >= 0);
        int r, c, rs, cs;
        outer->getItemPosition(index, &r, &c, &rs, &cs);
        QCOMPARE(QString("%1,%2,%3,%4").arg(r).arg(c).arg(rs).arg(cs), cell);
    } else {
        QWidget *w = find("form", owner);
        QVERIFY(w);
        // QCOMPARE needs both sides to have the same type, and layout() returns a QLayout pointer,
        // hence the cast.
        QCOMPARE(w->layout(), static_cast<QLayout *>(box));
        QCOMPARE(box->contentsMargins(), QMargins(0, 0, 0, 0));
    }

    QCOMPARE(layoutItems(box), items);
    QStringList actualSpacers;
    for (int i = 0; i < box->count(); ++i) {
        // With each stretch factor at 0, the size policies of controls and spacers decide how
        // spare width is shared out.
        QCOMPARE(box->stretch(i), 0);
        if (QSpacerItem *spacer = box->itemAt(i)->spacerItem())
            actualSpacers << spacerText(spacer, QString());
    }
    // Not sorted, unlike in the grids, because here the left to right order is part of what is
    // tested.
    QCOMPARE(actualSpacers, spacers);
}

// ---------------------------------------------------------------------------
// The form leaves both tables without a model; the constructor puts the
// M-Bus data model on the MBus-Data table.
void TestFormGateway::tables()
{
    QVERIFY(!bareUi.tableView->model());
    QVERIFY(!bareUi.obisView->model());
    // Paired with the check on the window below: the form leaves the row header showing and the
    // constructor hides it.
    QVERIFY(!bareUi.tableView->verticalHeader()->isHidden());

    QTableView *view = window->ui->tableView;
    QStandardItemModel *model = window->mbusDataModel;
    QVERIFY(model);
    QCOMPARE(view->model(), static_cast<QAbstractItemModel *>(model));
    // The model starts with its columns but no rows, so a new window shows the headings over an
    // empty table.
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(view->verticalHeader()->isHidden());

    // The headings are compared exactly, including the space after "SerialNumber" and the two
    // after "TimeStamp".
    const QStringList headers = {"Address", "Mode",  "SerialNumber ", "Manu",        "Version",
                                 "Medium",  "Value", "Unit",          "Description", "TimeStamp  "};
    // Checking the counts of model and header before the loop keeps every index valid in both and
    // makes an extra column fail as well as a missing one.
    QCOMPARE(model->columnCount(), headers.size());
    QHeaderView *header = view->horizontalHeader();
    QCOMPARE(header->count(), headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers.at(c));
        QCOMPARE(header->sectionResizeMode(c), QHeaderView::ResizeToContents);
    }
}

// ---------------------------------------------------------------------------
// Each slot name the page code uses reaches its control by name: the
// control exists on the right page, has the signal, and the signal calls
// that slot and no other.
void TestFormGateway::slotsByName_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("page");

    // page is the tab index, counted from 0 as in pages_data. The slot name is derived from the
    // control name below, so only controls used through clicked() fit in this table; dlmsAuth gets
    // its own row.
    const struct { int page; QStringList controls; } wired[] = {
        {0, {"serialBtn_2", "serialBtnRead_2"}},
        {1, {"apnRead", "apnWrite", "nbModelRead", "nbModeWrite", "userRead", "userWrite", "passwordRead",
             "passwordWrite", "ipRead", "ipWrite", "nbStatusRead", "nbStatusWrite", "nbApply", "nbReload"}},
        {2, {"srvRead", "srvWrite", "portRead", "portWrite", "topicRead", "topicWrite", "idRead", "idWrite",
             "mqttStatusRead", "pidButtonWrite_8", "intervalRead", "idWrite_2", "mqttApply", "mqttReload"}},
        {3, {"coapApply", "coapReload", "mqttApply_3", "dtlsApply", "dtlsReload", "dtlsChekPushButton"}},
        {4, {"mbusPrimaryRead_12", "mbusPrimaryWrite_11", "mbusReadoutRead", "mbusReadoutWrite", "mbusTSRead",
             "mbusTSWrite", "mbusSecondaryRead", "mbusSecondaryWrite", "pushButton_3", "mbusSetReload"}},
        {5, {"pushButton_11", "pushButton_6", "pushButton_7"}},
        {6, {"mbusPrimaryRead", "clearViewBtn"}},
        {7, {"dlmsApply", "dlmsReload", "dlmsChk"}},
        {8, {"obisAdd", "obisReload"}},
    };
    for (const auto &w : wired)
        for (const QString &control : w.controls) {
            // For example, serialBtn_2 gives "on_serialBtn_2_clicked()". The full signature
            // doubles as the row name, so a failure shows which slot is concerned.
            const QString slot = "on_" + control + "_clicked()";
            QTest::newRow(qPrintable(slot)) << slot << control << w.page;
        }
    QTest::newRow("on_dlmsAuth_currentIndexChanged(int)")
        << "on_dlmsAuth_currentIndexChanged(int)" << "dlmsAuth" << 7;
}

void TestFormGateway::slotsByName()
{
    QFETCH(QString, slot);
    QFETCH(QString, control);
    QFETCH(int, page);

    // The control that connection by name finds for this slot: a child whose
    // name, between "on_" and "_", leaves a signal of that child.
    QObject *found = nullptr;
    QByteArray signal;
    // The search runs over the whole bare window, not only the gateway pages, so a control
    // elsewhere that fits the same slot name shows up as a second match.
    const auto children = bare.findChildren<QObject *>();
    for (QObject *child : children) {
        // A matching prefix alone is not enough. "on_idWrite_2_clicked()" also begins with
        // "on_idWrite_", but for idWrite that leaves "2_clicked()", which is no signal, so it is
        // passed over. Only idWrite_2 leaves "clicked()". The same goes for mqttApply and
        // mqttApply_3.
        const QString prefix = "on_" + child->objectName() + "_";
        if (child->objectName().isEmpty() || !slot.startsWith(prefix))
            continue;
        // indexOfSignal compares signatures as text and expects Qt's normalized spelling, without
        // extra spaces.
        const QByteArray rest = QMetaObject::normalizedSignature(qPrintable(slot.mid(prefix.size())));
        // Inherited signals are found too. clicked has a default argument, so Qt registers it
        // without one as well, and "clicked()" is found on a push button.
        if (child->metaObject()->indexOfSignal(rest) < 0)
            continue;
        // Two controls that fit one slot would make the connection depend on search order, so the
        // loop does not stop at the first match but goes on to prove that it is the only one.
        QVERIFY2(!found, qPrintable(slot + " matches two controls"));
        found = child;
        signal = rest;
    }
    QVERIFY2(found, qPrintable(slot));
    QCOMPARE(found->objectName(), control);
    // Compares page pointers rather than names, so a control that was moved to another tab fails
    // even if its name is unchanged.
    QCOMPARE(pageOf(qobject_cast<QWidget *>(found)), bareUi.tabWidget_2->widget(page));

    // The signal reaches the slot of that name, and only it.
    QWidget *target = probe->findChild<QWidget *>(control);
    QVERIFY(target);
    // The list still holds the calls of earlier rows, and the comparisons below are on the whole
    // list.
    probe->calls.clear();
    if (auto *button = qobject_cast<QAbstractButton *>(target)) {
        QCOMPARE(QString(target->metaObject()->className()), QString("QPushButton"));
        // The signal is emitted directly because click() does nothing on a disabled button, and
        // the form disables ipWrite, nbStatusWrite and pidButtonWrite_8.
        emit button->clicked(false);
        // Comparing the whole list catches a slot that is called twice as well as a foreign one
        // that is called along with it.
        QCOMPARE(probe->calls, QStringList{slot.left(slot.indexOf('('))});
    } else {
        auto *combo = qobject_cast<QComboBox *>(target);
        QVERIFY(combo);
        // The combo box starts at 0, and setting the current index again emits nothing, so the
        // test goes to 2 and back to get two signals. Going back also matters afterwards:
        // buildingCallsNoSlot runs later on the same probe and expects "None".
        combo->setCurrentIndex(2);
        combo->setCurrentIndex(0);
        QCOMPARE(probe->calls, (QStringList{"on_dlmsAuth_currentIndexChanged(2)",
                                            "on_dlmsAuth_currentIndexChanged(0)"}));
    }
}

// Connection by name finds a control for each gateway slot, and building the
// form calls none of them: dlmsAuth has its "None" before it is connected.
void TestFormGateway::buildingCallsNoSlot()
{
    // The joined messages become the failure text, so each unmatched slot is shown at once.
    QVERIFY2(probeMessages.isEmpty(), qPrintable(probeMessages.join('\n')));
    // Uses the copy from initTestCase; by now probe->calls holds what slotsByName recorded last.
    QCOMPARE(probeCallsWhileBuilding, QStringList());
    QCOMPARE(probeUi.dlmsAuth->currentText(), QString("None"));
}

// Constructing the main window reports no unmatched slot of these pages.
void TestFormGateway::noUnmatchedConnections()
{
    QStringList names;
    for (const ControlRow &r : controlRows())
        names << QString(r.name);
    // The window's messages may concern slots of other pages, so a message fails the test only if
    // it names a control of this form section. The underscores on both sides keep a name from
    // matching in the middle of another word. qAsConst prevents the range loops from detaching the
    // shared lists.
    for (const QString &message : qAsConst(connectionMessages))
        for (const QString &name : qAsConst(names))
            QVERIFY2(!message.contains("on_" + name + "_"), qPrintable(message));
}

// Supplies a main function with a QApplication, which must exist before any widget is created. The
// .moc file is included below because both Q_OBJECT classes are defined in this source file and
// not in a header.
QTEST_MAIN(TestFormGateway)
#include "tst_form_gateway.moc"
