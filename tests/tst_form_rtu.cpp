// Form test of the RTU, Rule Chain, Chain Monitor and Event Log pages: the bare
// form as setupUi builds it, then the same pages after MainWindow's constructor.

#include "app/window/mainwindow.h"
#include "tests/support/formtest.h"
#include "tests/support/formtesthelpers.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTableView>
#include <QTranslator>
#include <QtTest>

namespace {

// Qt's default maximum width and height, QWIDGETSIZE_MAX, which is (1 << 24) - 1. sizes_data()
// uses it for a direction without a maximum, so QSize(75, kNoLimit) caps the width at 75 and
// leaves the height open.
const int kNoLimit = 16777215;
// Full-width colon U+FF1A, built from its code point so that the comparison does not depend on the
// source file's encoding. The captions of label__, label__1 and label__2 end in it, while the
// other captions with a colon use the ASCII one.
const QString kFullColon = QString(QChar(0xFF1A));

// Records every caption looked up through the translation function.
class RecordingTranslator : public QTranslator
{
public:
    // Called by Qt for each lookup while the translator is installed. It is const in the base
    // class, which is why the set it fills has to be mutable.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(n);
        // Lookups that carry a disambiguation text are left out, so a caption given one in the
        // form would no longer be found by captionsTranslated().
        if (!disambiguation)
            seen.insert(QString::fromUtf8(context) + '|' + QString::fromUtf8(sourceText));
        // A null string means "no translation here", so Qt goes on to the next translator and at
        // last to the source text. The form therefore keeps its normal captions while the lookups
        // are recorded.
        return QString();
    }
    // QTranslator reports itself empty when no translation file is loaded, and installTranslator()
    // returns false for an empty translator. Without this override the QVERIFY on the installation
    // would fail.
    bool isEmpty() const override { return false; }
    // Keys have the form "context|source text", for example "MainWindow|Slave ID:".
    mutable QSet<QString> seen;
};

// Every named control of the four pages (not the 24 hour boxes).
const QStringList &pageControlNames()
{
    // Built once, on the first call. startupControls_data() makes a row from each name, and
    // noUnmatchedConnections() looks for slots named after them, so a control added to these pages
    // has to be entered here to be covered by both. Containers and table views are listed along
    // with the input controls; the tab pages themselves are not.
    static const QStringList names = {
        "sensorTableView", "RTUSensor", "horizontalLayoutWidget", "layoutWidget2",
        "gridLayoutWidget", "gridLayoutWidget_2", "gridLayoutWidget_3",
        "horizontalLayoutWidget_5", "sensorTimeCheckPushButton", "sensorTimeSetPushButton",
        "label_2", "sensorSlaveId", "sensorFunCodeCombox", "label__", "label_191",
        "sensorPLCAddress", "label_135", "sensorTypeLineEdit", "sensorTypeCombox",
        "sensorLength", "label_195", "sensorAddPushButton", "sensorTSChkButton",
        "sensorTZSetBtn", "sensorTZChkButton", "label_94", "sensorCountdownCheckButton",
        "label_108", "sensorTZLineEdit", "sensorCountDownLineEdit", "label_84",
        "sensorCTRadioButton", "label_86", "sensorTSLineEdit", "sensorTSSetBtn",
        "sensorIntervalSetPushButton_2", "sensorSTradioButton", "label_81", "widget",
        "sensorIntervalLineEdit", "label_62", "label_133", "label_56",
        "sensorIntervalCheckPushButton", "sensorIntervalSetPushButton",
        "sensorTimeOutLineEdit", "label_134", "sensorTimeOutReadPushButton",
        "sensorTimeOutWritePushButton", "sensorCheckPushButton", "sensorUpdatePushButton",
        "sensorClearPushButton",
        "RTUSensor_2", "splitter", "layoutWidget3", "layoutWidget4", "RuleVIew", "layoutWidget5",
        "label__1", "ruleNameLineEdit", "label_95", "ruleInDeviceIDComboBox", "label_197",
        "ruleInChComboBox", "label__2", "ruleTypeComboBox", "label_198", "ruleOutIDComboBox",
        "label_199", "ruleOutChnComboBox", "ruleChainAddPushButton", "label_102",
        "ruleIntervalLineEdit", "label_103", "ruleIntervalChkPushButton",
        "ruleIntervalSetPushButton", "ruleChkPushButton", "ruleClrPushButton",
        "layoutWidget6", "monitorRadioButton", "MonitorView", "monitorCheckpushButton",
        "monitorClearPushButton",
        "layoutWidget_2", "eventLogEnableRadioButton", "EventLogView", "ELogChkPushButton",
        "ELogClearPushButton"};
    return names;
}

} // namespace

// Data-driven test in two halves: one reads the bare form through bare and bareUi, the other reads
// the finished window through window. Each X_data() fills a table and X() runs once per row,
// fetching the columns by name. The forms are built once and shared by all rows, so a test that
// types or clicks has to reset what it touches first. Qt Test runs the slots in the order of their
// declaration, and the bare-form checks rely on that.
class TestFormRtu : public FormTest
{
    Q_OBJECT

private slots:
    // Qt Test knows this name and the next one: they run once before the first test and once after
    // the last, not around each row.
    void initTestCase();
    void cleanupTestCase();

    // bare form
    void pageOrder_data();
    // Expects the RTU page to be the current tab, so it has to run before loneRadioButtons(),
    // which switches tabs.
    void pageOrder();
    void classes_data();
    void classes();
    void children_data();
    void children();
    void captions_data();
    void captions();
    void captionsTranslated_data();
    void captionsTranslated();
    void combos_data();
    void combos();
    void fonts_data();
    void fonts();
    void sizes_data();
    void sizes();
    void geometry_data();
    void geometry();
    void layouts_data();
    void layouts();
    void gridCells_data();
    void gridCells();
    void boxItems_data();
    void boxItems();
    void hourBoxes_data();
    void hourBoxes();
    // Reads the form untouched, so it has to stay ahead of tests that click buttons or change the
    // current tab.
    void initialStates();
    void tableViews();
    // Kept as the last of the bare-form tests because it shows the form, changes the current tab
    // and leaves radio buttons checked. Moved up, it would make pageOrder() and initialStates()
    // fail.
    void loneRadioButtons_data();
    void loneRadioButtons();

    // constructed window
    void startupControls_data();
    void startupControls();
    void ruleComboFills_data();
    void ruleComboFills();
    void validators_data();
    void validators();
    void tables_data();
    void tables();
    void rowLists();
    void contextMenus_data();
    void contextMenus();
    void noUnmatchedConnections();

private:
    // Looks a control up by object name in the bare form, at any depth, and returns null when the
    // name or the type does not match. The default type suits checks that need just a QWidget;
    // layouts are found the same way because they are QObjects in the same tree. Tests of the
    // constructed window search window directly instead.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return bare.findChild<T *>(name);
    }
};

void TestFormRtu::initTestCase()
{
    // The tests use bareUi and window without checking them for null, so both have to be ready
    // when this returns.
    buildForms();
}

void TestFormRtu::cleanupTestCase()
{
    dropForms();
}

// ---------------------------------------------------------------- bare form

void TestFormRtu::pageOrder_data()
{
    // The index comes from MainWindow's page constants, so the rows tie those constants to the
    // real tab order: a tab moved in the form without its constant fails here. The leading space
    // in two of the titles belongs to the caption and is compared as well.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::newRow("7") << int(MainWindow::kRtuPage) << "sensor" << "RTU";
    QTest::newRow("8") << int(MainWindow::kRuleChainPage) << "tab_10" << " Rule Chain";
    QTest::newRow("9") << int(MainWindow::kChainMonitorPage) << "tab_13" << " Chain Monitor";
    QTest::newRow("10") << int(MainWindow::kEventLogPage) << "tab_14" << "Event Log";
}

void TestFormRtu::pageOrder()
{
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, title);
    // The total is checked along with the position, so a tab added behind the last of these pages
    // is noticed too.
    QCOMPARE(bareUi.tabWidget->count(), 11);
    QWidget *w = bareUi.tabWidget->widget(index);
    QVERIFY(w);
    QCOMPARE(w->objectName(), page);
    // The class name is compared as a string, so a subclass of QWidget would not pass, as it would
    // with qobject_cast.
    QCOMPARE(QByteArray(w->metaObject()->className()), QByteArray("QWidget"));
    // The pages have no layout of their own. Their direct children sit at fixed positions, which
    // is why geometry_data() can list exact rectangles for them.
    QVERIFY(!w->layout());
    QCOMPARE(bareUi.tabWidget->tabText(index), title);
    QCOMPARE(bareUi.tabWidget->currentIndex(), int(MainWindow::kRtuPage));
}

void TestFormRtu::classes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    // Grouped by class to keep the table short; the loop below flattens it into one row per
    // control, tagged with the control's name. The hour boxes are not in it, since hourBoxes()
    // finds them as QCheckBox.
    const QList<QPair<QString, QStringList>> byClass = {
        {"QTableView", {"sensorTableView", "RuleVIew", "MonitorView", "EventLogView"}},
        {"QGroupBox", {"RTUSensor", "RTUSensor_2"}},
        {"QSplitter", {"splitter"}},
        {"QWidget", {"horizontalLayoutWidget", "layoutWidget2", "gridLayoutWidget",
                     "gridLayoutWidget_2", "gridLayoutWidget_3", "horizontalLayoutWidget_5",
                     "widget", "layoutWidget3", "layoutWidget4", "layoutWidget5",
                     "layoutWidget6", "layoutWidget_2"}},
        {"QLabel", {"label_2", "label__", "label_191", "label_135", "label_195", "label_94",
                    "label_108", "label_84", "label_86", "label_81", "label_62", "label_133",
                    "label_56", "label_134", "label__1", "label_95", "label_197", "label__2",
                    "label_198", "label_199", "label_102", "label_103"}},
        {"QLineEdit", {"sensorSlaveId", "sensorPLCAddress", "sensorTypeLineEdit", "sensorLength",
                       "sensorTZLineEdit", "sensorCountDownLineEdit", "sensorTSLineEdit",
                       "sensorIntervalLineEdit", "sensorTimeOutLineEdit", "ruleNameLineEdit",
                       "ruleIntervalLineEdit"}},
        {"QComboBox", {"sensorFunCodeCombox", "sensorTypeCombox", "ruleInDeviceIDComboBox",
                       "ruleInChComboBox", "ruleTypeComboBox", "ruleOutIDComboBox",
                       "ruleOutChnComboBox"}},
        {"QRadioButton", {"sensorCTRadioButton", "sensorSTradioButton", "monitorRadioButton",
                          "eventLogEnableRadioButton"}},
        {"QPushButton", {"sensorAddPushButton", "sensorTSChkButton", "sensorTZSetBtn",
                         "sensorTZChkButton", "sensorCountdownCheckButton", "sensorTSSetBtn",
                         "sensorIntervalSetPushButton_2", "sensorIntervalCheckPushButton",
                         "sensorIntervalSetPushButton", "sensorTimeOutReadPushButton",
                         "sensorTimeOutWritePushButton", "sensorTimeCheckPushButton",
                         "sensorTimeSetPushButton", "sensorCheckPushButton",
                         "sensorUpdatePushButton", "sensorClearPushButton",
                         "ruleChainAddPushButton", "ruleIntervalChkPushButton",
                         "ruleIntervalSetPushButton", "ruleChkPushButton", "ruleClrPushButton",
                         "monitorCheckpushButton", "monitorClearPushButton", "ELogChkPushButton",
                         "ELogClearPushButton"}},
    };
    for (const auto &entry : byClass)
        for (const QString &name : entry.second)
            QTest::newRow(qPrintable(name)) << name << entry.first;
}

void TestFormRtu::classes()
{
    QFETCH(QString, name);
    QFETCH(QString, cls);
    // findChildren() is used rather than findChild() because the latter returns the first match
    // and would hide a duplicate name. Exactly one hit proves that the control exists and that its
    // name is unique in the form.
    const QList<QWidget *> all = bare.findChildren<QWidget *>(name);
    QCOMPARE(all.size(), 1);
    QCOMPARE(QString::fromLatin1(all.first()->metaObject()->className()), cls);
}

// Container -> its child widgets in creation order (the child list keeps that order).
void TestFormRtu::children_data()
{
    // Moving a control to another container or changing the order of creation in the form changes
    // these lists, even when the page looks the same.
    QTest::addColumn<QString>("container");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("sensor") << "sensor"
        << QStringList{"sensorTableView", "RTUSensor", "horizontalLayoutWidget"};
    QTest::newRow("RTUSensor") << "RTUSensor"
        << QStringList{"layoutWidget2", "gridLayoutWidget", "gridLayoutWidget_2",
                       "gridLayoutWidget_3", "horizontalLayoutWidget_5",
                       "sensorTimeCheckPushButton", "sensorTimeSetPushButton"};
    QTest::newRow("gridLayoutWidget") << "gridLayoutWidget"
        << QStringList{"label_2", "sensorSlaveId", "sensorFunCodeCombox", "label__", "label_191",
                       "sensorPLCAddress", "label_135", "sensorTypeLineEdit", "sensorTypeCombox",
                       "sensorLength", "label_195", "sensorAddPushButton"};
    QTest::newRow("gridLayoutWidget_2") << "gridLayoutWidget_2"
        << QStringList{"sensorTSChkButton", "sensorTZSetBtn", "sensorTZChkButton", "label_94",
                       "sensorTSLineEdit", "sensorCountdownCheckButton", "label_108",
                       "sensorTZLineEdit", "sensorCountDownLineEdit", "label_84",
                       "sensorCTRadioButton", "label_86", "sensorTSSetBtn",
                       "sensorIntervalSetPushButton_2"};
    QTest::newRow("horizontalLayoutWidget_5") << "horizontalLayoutWidget_5"
        << QStringList{"sensorSTradioButton", "label_81"};
    // The order here is that of creation, not of the hours. The list has 23 check boxes and
    // "widget", which holds the remaining one, checkBox_4; the position of each hour on screen is
    // checked by hourBoxes().
    QTest::newRow("layoutWidget2 (hour boxes)") << "layoutWidget2"
        << QStringList{"checkBox_2", "checkBox_5", "checkBox_17", "checkBox_24", "checkBox_14",
                       "checkBox_18", "checkBox_13", "checkBox_9", "checkBox_21", "checkBox_11",
                       "checkBox_19", "checkBox_22", "checkBox_6", "checkBox_16", "checkBox_1",
                       "checkBox_15", "checkBox_20", "checkBox_10", "checkBox_7", "checkBox_12",
                       "checkBox_8", "widget", "checkBox_3", "checkBox_23"};
    QTest::newRow("widget") << "widget" << QStringList{"checkBox_4"};
    QTest::newRow("gridLayoutWidget_3") << "gridLayoutWidget_3"
        << QStringList{"sensorIntervalLineEdit", "label_62", "label_133", "label_56",
                       "sensorIntervalCheckPushButton", "sensorIntervalSetPushButton",
                       "sensorTimeOutLineEdit", "label_134", "sensorTimeOutReadPushButton",
                       "sensorTimeOutWritePushButton"};
    QTest::newRow("horizontalLayoutWidget") << "horizontalLayoutWidget"
        << QStringList{"sensorCheckPushButton", "sensorUpdatePushButton", "sensorClearPushButton"};
    QTest::newRow("tab_10") << "tab_10"
        << QStringList{"RTUSensor_2", "RuleVIew", "layoutWidget5"};
    // The splitter is the sole widget in the group box. Its two panes, layoutWidget3 and
    // layoutWidget4, are checked in tableViews(), and their contents have rows of their own below.
    QTest::newRow("RTUSensor_2") << "RTUSensor_2" << QStringList{"splitter"};
    QTest::newRow("layoutWidget3") << "layoutWidget3"
        << QStringList{"label__1", "ruleNameLineEdit", "label_95", "ruleInDeviceIDComboBox",
                       "label_197", "ruleInChComboBox", "label__2", "ruleTypeComboBox",
                       "label_198", "ruleOutIDComboBox", "label_199", "ruleOutChnComboBox",
                       "ruleChainAddPushButton"};
    QTest::newRow("layoutWidget4") << "layoutWidget4"
        << QStringList{"label_102", "ruleIntervalLineEdit", "label_103",
                       "ruleIntervalChkPushButton", "ruleIntervalSetPushButton"};
    QTest::newRow("layoutWidget5") << "layoutWidget5"
        << QStringList{"ruleChkPushButton", "ruleClrPushButton"};
    QTest::newRow("tab_13") << "tab_13" << QStringList{"layoutWidget6"};
    QTest::newRow("layoutWidget6") << "layoutWidget6"
        << QStringList{"monitorRadioButton", "MonitorView", "monitorCheckpushButton",
                       "monitorClearPushButton"};
    QTest::newRow("tab_14") << "tab_14" << QStringList{"layoutWidget_2"};
    QTest::newRow("layoutWidget_2") << "layoutWidget_2"
        << QStringList{"eventLogEnableRadioButton", "EventLogView", "ELogChkPushButton",
                       "ELogClearPushButton"};
}

void TestFormRtu::children()
{
    QFETCH(QString, container);
    QFETCH(QStringList, expected);
    QWidget *parent = find(container);
    QVERIFY(parent);
    QStringList actual;
    // children() returns direct children only and includes layouts, which isWidgetType() filters
    // out. Splitter handles are widgets that QSplitter creates by itself, so they are skipped too.
    // The list follows creation order as long as no one calls raise() or lower(), which move a
    // widget within it.
    for (QObject *child : parent->children())
        if (child->isWidgetType() && !qobject_cast<QSplitterHandle *>(child))
            actual << child->objectName();
    QCOMPARE(actual, expected);
}

void TestFormRtu::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("expected");
    // Tags a row with "name.property", for example "label_2.text", so a failure names both the
    // control and the property. The property is a string because the captions sit in different
    // ones: title for group boxes, text for labels and buttons, placeholderText for line edits.
    auto row = [](const char *name, const char *prop, const QString &text) {
        QTest::addRow("%s.%s", name, prop) << QString(name) << QByteArray(prop) << text;
    };
    // RTU
    row("RTUSensor", "title", "RTU Parameters");
    row("label_2", "text", "Slave ID:");
    row("sensorSlaveId", "placeholderText", "1");
    row("label__", "text", "RTU Name" + kFullColon);
    row("label_191", "text", "Address(PLC):");
    row("sensorPLCAddress", "placeholderText", "1");
    row("label_135", "text", "Function Code:");
    row("sensorTypeLineEdit", "placeholderText", "KT-90");
    row("sensorLength", "placeholderText", "1");
    row("label_195", "text", "Length:");
    row("sensorAddPushButton", "text", "Add");
    row("sensorTSChkButton", "text", "Check");
    row("sensorTZSetBtn", "text", "Set");
    row("sensorTZChkButton", "text", "Check");
    row("label_94", "text", "Timestamp:");
    row("sensorCountdownCheckButton", "text", "Check");
    row("label_108", "text", "TimeZone:");
    // An empty expectation is a real check in captions(): the field must show no placeholder.
    // captionsTranslated() skips such rows.
    row("sensorTZLineEdit", "placeholderText", "");
    row("sensorCountDownLineEdit", "placeholderText", "1");
    row("label_84", "text", "min");
    // The two mode buttons on the RTU page have no text. The words beside them are separate
    // labels, label_86 and label_81, and initialStates() checks that these have no buddy.
    row("sensorCTRadioButton", "text", "");
    row("label_86", "text", "Countdown Time:");
    row("sensorTSLineEdit", "placeholderText", "");
    row("sensorTSSetBtn", "text", "Set");
    row("sensorIntervalSetPushButton_2", "text", "Set");
    row("sensorSTradioButton", "text", "");
    row("label_81", "text", "Schedule Time:");
    row("sensorIntervalLineEdit", "placeholderText", "60");
    row("label_62", "text", "s");
    row("label_133", "text", "TimeOut:");
    row("label_56", "text", "Interval:");
    row("sensorIntervalCheckPushButton", "text", "Check");
    row("sensorIntervalSetPushButton", "text", "Set");
    row("sensorTimeOutLineEdit", "placeholderText", "1");
    row("label_134", "text", "s");
    row("sensorTimeOutReadPushButton", "text", "Check");
    row("sensorTimeOutWritePushButton", "text", "Set");
    row("sensorTimeCheckPushButton", "text", "Check");
    row("sensorTimeSetPushButton", "text", "Set");
    row("sensorCheckPushButton", "text", "Check Value");
    row("sensorUpdatePushButton", "text", "Reload");
    row("sensorClearPushButton", "text", "Clear");
    // Rule Chain
    row("RTUSensor_2", "title", "Rule Parameters");
    row("label__1", "text", "Tag" + kFullColon);
    row("ruleNameLineEdit", "placeholderText", "");
    row("label_95", "text", "In Device ID:");
    row("label_197", "text", "In Device_CH:");
    row("label__2", "text", "Type" + kFullColon);
    row("label_198", "text", "Out Device ID:");
    row("label_199", "text", "Out Device_CH:");
    row("ruleChainAddPushButton", "text", "Add");
    row("label_102", "text", "Loop Time:");
    row("ruleIntervalLineEdit", "placeholderText", "");
    row("label_103", "text", "s");
    row("ruleIntervalChkPushButton", "text", "Check");
    row("ruleIntervalSetPushButton", "text", "Set");
    // The trailing space is part of the caption. The comparison is exact, so trimming it in the
    // form would fail this row.
    row("ruleChkPushButton", "text", "Check ");
    row("ruleClrPushButton", "text", "Clear");
    // Chain Monitor
    row("monitorRadioButton", "text", " Auto");
    row("monitorCheckpushButton", "text", "Check");
    row("monitorClearPushButton", "text", "Clear");
    // Event Log
    row("eventLogEnableRadioButton", "text", "Enable");
    row("ELogChkPushButton", "text", "Check");
    row("ELogClearPushButton", "text", "Clear");
}

void TestFormRtu::captions()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, expected);
    QWidget *w = find(name);
    QVERIFY(w);
    const QVariant value = w->property(property.constData());
    // property() returns an invalid QVariant for a property the widget does not have, and that
    // converts to an empty string. Without this check a mistyped property name would pass in the
    // rows that expect an empty text.
    QVERIFY(value.isValid());
    QCOMPARE(value.toString(), expected);
}

// Captions go through the translation function in the "MainWindow" context.
void TestFormRtu::captionsTranslated_data()
{
    // The same rows serve both tests, so a new caption is checked for its text and for its
    // translation with a single entry.
    captions_data();
}

void TestFormRtu::captionsTranslated()
{
    // The text alone is fetched, because the recorded lookups know the source text and not the
    // control. Rows with the same caption, such as the "Set" buttons, look for the same key.
    QFETCH(QString, expected);
    if (expected.isEmpty())
        QSKIP("no caption");
    // Local to the row, so the set starts empty and holds just the lookups made while this
    // translator is installed.
    RecordingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Called directly to make the form look its captions up again. The translator installed last
    // is asked first, so it sees the lookups even if others are installed.
    bareUi.retranslateUi(&bare);
    // Removed before the check, because QVERIFY2 returns from the function on failure and the
    // translator would then still be installed at that point.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(translator.seen.contains("MainWindow|" + expected), qPrintable(expected));
}

void TestFormRtu::combos_data()
{
    // A current index of -1 is what Qt reports for a combo box without items.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    QTest::newRow("sensorFunCodeCombox") << "sensorFunCodeCombox"
                                         << QStringList{"1", "2", "3", "4"} << 0;
    // The numbers in the texts have gaps, so an index cannot be worked out from them: KT-21 is at
    // index 3 and KT-90, the last one, at index 20.
    QTest::newRow("sensorTypeCombox") << "sensorTypeCombox"
        << QStringList{"KT-11", "KT-12", "KT-13", "KT-21", "KT-22", "KT-23", "KT-24",
                       "KT-25", "KT-31", "KT-32", "KT-33", "KT-34", "KT-35", "KT-36",
                       "KT-37", "KT-41", "KT-42", "KT-43", "KT-44", "KT-51", "KT-90"}
        << 0;
    QTest::newRow("ruleTypeComboBox") << "ruleTypeComboBox"
                                      << QStringList{"V-V", "V-A", "A-V", "A-A"} << 0;
    // The form leaves the device and channel boxes of the rule empty. MainWindow's constructor
    // fills them, which ruleComboFills() checks on the other instance.
    QTest::newRow("ruleInDeviceIDComboBox") << "ruleInDeviceIDComboBox" << QStringList{} << -1;
    QTest::newRow("ruleInChComboBox") << "ruleInChComboBox" << QStringList{} << -1;
    QTest::newRow("ruleOutIDComboBox") << "ruleOutIDComboBox" << QStringList{} << -1;
    QTest::newRow("ruleOutChnComboBox") << "ruleOutChnComboBox" << QStringList{} << -1;
}

void TestFormRtu::combos()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    auto *box = find<QComboBox>(name);
    QVERIFY(box);
    QCOMPARE(comboItems(box), items);
    QCOMPARE(box->currentIndex(), current);
    QVERIFY(!box->isEditable());
    for (int i = 0; i < box->count(); ++i) {
        // Items have neither icon nor user data, so code that reads a selection has just the text
        // and the index to go by.
        QVERIFY(box->itemIcon(i).isNull());
        QVERIFY(!box->itemData(i).isValid());
    }
}

// point size; explicit = the form sets the font on the control itself
void TestFormRtu::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("explicitFont");
    // Controls that set a font themselves. The 14-point labels are here although the inherited
    // size is 14 as well: they would keep their size if the surrounding font changed, and the
    // controls in the next list would not.
    const QList<QPair<int, QStringList>> named = {
        {12, {"sensorAddPushButton", "sensorTSChkButton", "sensorTZSetBtn", "sensorTZChkButton",
              "sensorCountdownCheckButton", "sensorTSSetBtn", "sensorIntervalSetPushButton_2",
              "sensorIntervalCheckPushButton", "sensorIntervalSetPushButton",
              "sensorTimeOutReadPushButton", "sensorTimeOutWritePushButton",
              "sensorTimeCheckPushButton", "sensorTimeSetPushButton", "ruleChainAddPushButton",
              "ruleIntervalChkPushButton", "ruleIntervalSetPushButton"}},
        {14, {"label_94", "label_108", "label_86", "label_133", "label_56", "label_102"}},
        {10, {"sensorTZLineEdit", "sensorCountDownLineEdit", "label_84", "sensorTSLineEdit",
              "sensorIntervalLineEdit", "label_62", "sensorTimeOutLineEdit", "label_134",
              "ruleIntervalLineEdit", "label_103"}},
    };
    for (const auto &entry : named)
        for (const QString &name : entry.second)
            QTest::newRow(qPrintable(name)) << name << entry.first << true;
    // Controls without a font of their own. RTUSensor and RTUSensor_2 are among them, so the 14
    // points come from further out than the group boxes, and a change made there shows up in these
    // rows together.
    const QStringList inherited = {
        "RTUSensor", "label_2", "sensorSlaveId", "sensorFunCodeCombox", "label__", "label_191",
        "sensorPLCAddress", "label_135", "sensorTypeLineEdit", "sensorLength", "label_195",
        "sensorCTRadioButton", "sensorSTradioButton", "label_81", "sensorCheckPushButton",
        "sensorUpdatePushButton", "sensorClearPushButton", "RTUSensor_2", "label__1",
        "ruleNameLineEdit", "label_95", "ruleInDeviceIDComboBox", "ruleTypeComboBox",
        "ruleChkPushButton", "ruleClrPushButton", "monitorRadioButton", "monitorCheckpushButton",
        "monitorClearPushButton", "eventLogEnableRadioButton", "ELogChkPushButton",
        "ELogClearPushButton"};
    for (const QString &name : inherited)
        QTest::newRow(qPrintable(name)) << name << 14 << false;
}

void TestFormRtu::fonts()
{
    QFETCH(QString, name);
    QFETCH(int, points);
    QFETCH(bool, explicitFont);
    QWidget *w = find(name);
    QVERIFY(w);
    QCOMPARE(w->font().pointSize(), points);
    // Qt sets WA_SetFont when setFont() is called on the widget itself. It is what tells an
    // explicit 14 points from an inherited 14 points, which pointSize() alone cannot do.
    QCOMPARE(w->testAttribute(Qt::WA_SetFont), explicitFont);
}

// horizontal and vertical policy (-1: not checked), minimum and maximum size
void TestFormRtu::sizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    // Short names to keep the rows on one line. They are converted to int because the columns are
    // int, which also leaves room for the -1 that switches the policy check off.
    const int F = QSizePolicy::Fixed, E = QSizePolicy::Expanding, P = QSizePolicy::Preferred;
    // Qt's defaults for a widget whose size is not limited: minimum 0 by 0, maximum kNoLimit in
    // both directions.
    const QSize none(0, 0), open(kNoLimit, kNoLimit);
    auto row = [](const char *n, int h, int v, QSize mn, QSize mx) {
        QTest::newRow(n) << QString(n) << h << v << mn << mx;
    };
    row("sensorFunCodeCombox", E, F, none, open);
    row("sensorTypeLineEdit", -1, -1, QSize(80, 0), open);
    row("sensorTypeCombox", E, F, none, open);
    row("sensorAddPushButton", F, F, none, open);
    row("sensorCountdownCheckButton", E, F, none, QSize(75, kNoLimit));
    row("sensorTZLineEdit", F, F, QSize(0, 30), open);
    row("sensorCountDownLineEdit", F, F, QSize(0, 30), QSize(57, kNoLimit));
    row("label_84", F, P, none, open);
    row("sensorCTRadioButton", F, F, none, QSize(15, kNoLimit));
    row("label_86", F, P, none, open);
    row("sensorTSLineEdit", F, F, QSize(0, 30), open);
    row("sensorIntervalSetPushButton_2", E, F, none, QSize(75, kNoLimit));
    row("sensorIntervalLineEdit", -1, -1, QSize(0, 30), open);
    row("sensorTimeOutLineEdit", -1, -1, QSize(0, 30), open);
    row("label__1", -1, -1, QSize(120, 0), QSize(120, kNoLimit));
    row("label_95", -1, -1, QSize(170, 0), open);
    row("label_197", -1, -1, QSize(170, 0), open);
    row("label__2", -1, -1, QSize(170, 0), QSize(170, kNoLimit));
    row("label_198", -1, -1, QSize(170, 0), open);
    row("label_199", -1, -1, QSize(170, 0), open);
    row("ruleChainAddPushButton", F, F, none, open);
    row("label_102", P, P, QSize(96, 0), QSize(86, kNoLimit));
    row("ruleIntervalLineEdit", -1, -1, QSize(50, 0), QSize(50, kNoLimit));
    row("label_103", F, P, none, QSize(18, kNoLimit));
    row("ruleIntervalChkPushButton", F, F, QSize(70, 0), QSize(71, kNoLimit));
    row("ruleIntervalSetPushButton", F, F, QSize(70, 0), QSize(70, kNoLimit));
}

void TestFormRtu::sizes()
{
    QFETCH(QString, name);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QWidget *w = find(name);
    QVERIFY(w);
    // The comparison has to be >= 0, because QSizePolicy::Fixed has the value 0; with > 0 the rows
    // with a fixed horizontal policy would go unchecked. One value decides for both directions, so
    // a row gives both policies or neither.
    if (horizontal >= 0) {
        QCOMPARE(int(w->sizePolicy().horizontalPolicy()), horizontal);
        QCOMPARE(int(w->sizePolicy().verticalPolicy()), vertical);
    }
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
}

void TestFormRtu::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // The last two numbers are width and height, not the lower right corner. RTUSensor starts at x
    // = 10 and is 521 wide, so it ends at 531, 9 pixels before sensorTableView at 540.
    auto row = [](const char *n, int x, int y, int w, int h) {
        QTest::newRow(n) << QString(n) << QRect(x, y, w, h);
    };
    row("sensorTableView", 540, 10, 451, 521);
    row("RTUSensor", 10, 10, 521, 591);
    row("layoutWidget2", 10, 340, 501, 111);
    row("gridLayoutWidget", 10, 20, 501, 143);
    row("gridLayoutWidget_2", 10, 170, 504, 121);
    row("gridLayoutWidget_3", 10, 500, 501, 81);
    row("horizontalLayoutWidget_5", 10, 300, 167, 36);
    row("sensorTimeCheckPushButton", 353, 460, 75, 29);
    row("sensorTimeSetPushButton", 436, 460, 75, 29);
    row("horizontalLayoutWidget", 690, 540, 290, 41);
    // Positions are relative to the parent, so 0, 0 is the corner of "widget", not of the page.
    // The rectangle is fixed because this box is placed in "widget" by hand, while the grid places
    // "widget" itself.
    row("checkBox_4", 0, 0, 58, 21);
    row("RTUSensor_2", 10, 10, 381, 481);
    row("splitter", 10, 30, 363, 441);
    row("RuleVIew", 410, 20, 591, 461);
    row("layoutWidget5", 820, 490, 168, 35);
    row("layoutWidget6", 20, 10, 971, 511);
    row("layoutWidget_2", 10, 10, 991, 481);
}

void TestFormRtu::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QWidget *w = find(name);
    QVERIFY(w);
    // The listed widgets are not managed by a layout, so their geometry is the one given in the
    // form even before the window is shown. A widget inside a layout would get its rectangle when
    // the layout is activated and does not belong in this table.
    QCOMPARE(w->geometry(), rect);
}

// layout, class, owning widget ("" for a nested layout), margins
void TestFormRtu::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("owner");
    // The owner is the container on which the layout is installed. With an empty owner, layouts()
    // expects the layout to sit inside another layout.
    auto row = [](const char *n, const char *c, const char *o) {
        QTest::newRow(n) << QString(n) << QString(c) << QString(o);
    };
    row("gridLayout_19", "QGridLayout", "gridLayoutWidget");
    row("horizontalLayout_18", "QHBoxLayout", "");
    row("gridLayout_20", "QGridLayout", "gridLayoutWidget_2");
    row("horizontalLayout_20", "QHBoxLayout", "");
    row("timestampLayout", "QHBoxLayout", "");
    row("horizontalLayout_19", "QHBoxLayout", "");
    row("horizontalLayout_21", "QHBoxLayout", "horizontalLayoutWidget_5");
    row("gridLayout_18", "QGridLayout", "layoutWidget2");
    row("gridLayout_21", "QGridLayout", "gridLayoutWidget_3");
    row("horizontalLayout_22", "QHBoxLayout", "");
    row("horizontalLayout_23", "QHBoxLayout", "");
    row("horizontalLayout_7", "QHBoxLayout", "horizontalLayoutWidget");
    row("verticalLayout", "QVBoxLayout", "layoutWidget3");
    row("horizontalLayout_6", "QHBoxLayout", "");
    row("horizontalLayout_5", "QHBoxLayout", "");
    row("horizontalLayout_4", "QHBoxLayout", "");
    row("horizontalLayout_10", "QHBoxLayout", "");
    row("horizontalLayout_3", "QHBoxLayout", "");
    row("horizontalLayout_8", "QHBoxLayout", "");
    row("horizontalLayout_9", "QHBoxLayout", "");
    row("verticalLayout_3", "QVBoxLayout", "layoutWidget4");
    row("horizontalLayout_14", "QHBoxLayout", "");
    row("horizontalLayout_16", "QHBoxLayout", "layoutWidget5");
    row("verticalLayout_2", "QVBoxLayout", "layoutWidget6");
    row("horizontalLayout_11", "QHBoxLayout", "");
    row("horizontalLayout_13", "QHBoxLayout", "");
    row("verticalLayout_41", "QVBoxLayout", "layoutWidget_2");
    row("horizontalLayout_15", "QHBoxLayout", "");
    row("horizontalLayout_17", "QHBoxLayout", "");
}

void TestFormRtu::layouts()
{
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QString, owner);
    auto *layout = find<QLayout>(name);
    QVERIFY(layout);
    // The concrete class is compared by name, since find<QLayout>() accepts a layout of any kind.
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), cls);
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    if (owner.isEmpty()) {
        // Adding a layout to another one makes the outer layout its QObject parent, whereas a
        // layout installed on a widget has the widget as parent. The cast therefore tells the two
        // cases apart.
        QVERIFY(qobject_cast<QLayout *>(layout->parent()));
    } else {
        QWidget *w = find(owner);
        QVERIFY(w);
        // Pointers are compared, so it must be the layout that really arranges the container and
        // not another one with a matching name below it.
        QCOMPARE(w->layout(), layout);
    }
}

void TestFormRtu::gridCells_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");
    // Most items take one column, so the span defaults to 1. The name may be that of a control or
    // of a nested layout.
    auto cell = [](const char *g, const char *n, int r, int c, int span = 1) {
        QTest::addRow("%s %s", g, n) << QString(g) << QString(n) << r << c << span;
    };
    cell("gridLayout_19", "label_2", 1, 0);
    cell("gridLayout_19", "sensorSlaveId", 1, 1);
    cell("gridLayout_19", "sensorFunCodeCombox", 1, 3);
    cell("gridLayout_19", "label__", 0, 0);
    cell("gridLayout_19", "label_191", 3, 0);
    cell("gridLayout_19", "sensorPLCAddress", 3, 1);
    cell("gridLayout_19", "label_135", 1, 2);
    cell("gridLayout_19", "sensorTypeLineEdit", 0, 1);
    cell("gridLayout_19", "sensorTypeCombox", 0, 2);
    cell("gridLayout_19", "sensorLength", 3, 3);
    cell("gridLayout_19", "label_195", 3, 2);
    cell("gridLayout_19", "horizontalLayout_18", 4, 3);
    cell("gridLayout_20", "sensorTSChkButton", 0, 2);
    cell("gridLayout_20", "sensorTZSetBtn", 1, 3);
    cell("gridLayout_20", "sensorTZChkButton", 1, 2);
    // Spans columns 0 and 1, so label and line edit share one box layout. In the rows beneath, the
    // two columns hold separate items, for example label_108 and sensorTZLineEdit.
    cell("gridLayout_20", "timestampLayout", 0, 0, 2);
    cell("gridLayout_20", "sensorCountdownCheckButton", 2, 2);
    cell("gridLayout_20", "label_108", 1, 0);
    cell("gridLayout_20", "sensorTZLineEdit", 1, 1);
    cell("gridLayout_20", "horizontalLayout_20", 2, 1);
    cell("gridLayout_20", "horizontalLayout_19", 2, 0);
    cell("gridLayout_20", "sensorTSSetBtn", 0, 3);
    cell("gridLayout_20", "sensorIntervalSetPushButton_2", 2, 3);
    cell("gridLayout_21", "horizontalLayout_22", 0, 1);
    cell("gridLayout_21", "label_133", 1, 0);
    cell("gridLayout_21", "label_56", 0, 0);
    cell("gridLayout_21", "sensorIntervalCheckPushButton", 0, 2);
    cell("gridLayout_21", "sensorIntervalSetPushButton", 0, 3);
    cell("gridLayout_21", "horizontalLayout_23", 1, 1);
    cell("gridLayout_21", "sensorTimeOutReadPushButton", 1, 2);
    cell("gridLayout_21", "sensorTimeOutWritePushButton", 1, 3);
    // The one hour cell listed here, because it holds a container instead of a check box. Row 1,
    // column 3 is the place of 04:00; the rest of this grid is covered by hourBoxes().
    cell("gridLayout_18", "widget", 1, 3);
}

void TestFormRtu::gridCells()
{
    QFETCH(QString, grid);
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);
    auto *layout = find<QGridLayout>(grid);
    QVERIFY(layout);
    // -1 is not a valid cell, so values that were not filled in cannot match an expected row or
    // column by chance.
    int r = -1, c = -1;
    QVERIFY(gridCell(layout, name, &r, &c, columnSpan));
    QCOMPARE(r, row);
    QCOMPARE(c, column);
}

void TestFormRtu::boxItems_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("items");
    // Items are listed from left to right in a horizontal layout and from top to bottom in a
    // vertical one. The word "spacer" marks a stretchable gap, and the other entries are names of
    // controls or nested layouts.
    auto row = [](const char *l, const QStringList &items) {
        QTest::newRow(l) << QString(l) << items;
    };
    // The place of the spacer sets the alignment: in front, as here, it pushes the button to the
    // right edge; at the end, as in timestampLayout, it keeps the controls on the left.
    row("horizontalLayout_18", {"spacer", "sensorAddPushButton"});
    row("timestampLayout", {"label_94", "sensorTSLineEdit", "spacer"});
    row("horizontalLayout_20", {"sensorCountDownLineEdit", "label_84", "spacer"});
    row("horizontalLayout_19", {"sensorCTRadioButton", "label_86"});
    row("horizontalLayout_21", {"sensorSTradioButton", "label_81", "spacer"});
    row("horizontalLayout_22", {"sensorIntervalLineEdit", "label_62", "spacer"});
    row("horizontalLayout_23", {"sensorTimeOutLineEdit", "label_134", "spacer"});
    row("horizontalLayout_7", {"spacer", "sensorCheckPushButton", "sensorUpdatePushButton",
                               "sensorClearPushButton"});
    // The numbers in the layout names do not follow the screen. From top to bottom the lines are
    // tag, in device, in channel, type, out device, out channel and the Add button, so
    // horizontalLayout_10 with the type is fourth.
    row("verticalLayout", {"horizontalLayout_6", "horizontalLayout_5", "horizontalLayout_4",
                           "horizontalLayout_10", "horizontalLayout_3", "horizontalLayout_8",
                           "horizontalLayout_9"});
    row("horizontalLayout_6", {"label__1", "ruleNameLineEdit", "spacer"});
    row("horizontalLayout_5", {"label_95", "ruleInDeviceIDComboBox", "spacer"});
    row("horizontalLayout_4", {"label_197", "ruleInChComboBox", "spacer"});
    row("horizontalLayout_10", {"label__2", "ruleTypeComboBox", "spacer"});
    row("horizontalLayout_3", {"label_198", "ruleOutIDComboBox", "spacer"});
    row("horizontalLayout_8", {"label_199", "ruleOutChnComboBox", "spacer"});
    row("horizontalLayout_9", {"spacer", "ruleChainAddPushButton"});
    row("verticalLayout_3", {"horizontalLayout_14"});
    row("horizontalLayout_14", {"label_102", "ruleIntervalLineEdit", "label_103",
                                "ruleIntervalChkPushButton", "ruleIntervalSetPushButton"});
    row("horizontalLayout_16", {"ruleChkPushButton", "ruleClrPushButton"});
    row("verticalLayout_2", {"horizontalLayout_11", "MonitorView", "horizontalLayout_13"});
    row("horizontalLayout_11", {"spacer", "monitorRadioButton"});
    row("horizontalLayout_13", {"spacer", "monitorCheckpushButton", "monitorClearPushButton"});
    row("verticalLayout_41", {"horizontalLayout_15", "EventLogView", "horizontalLayout_17"});
    row("horizontalLayout_15", {"spacer", "eventLogEnableRadioButton"});
    row("horizontalLayout_17", {"spacer", "ELogChkPushButton", "ELogClearPushButton"});
}

void TestFormRtu::boxItems()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, items);
    auto *box = find<QBoxLayout>(layout);
    QVERIFY(box);
    QCOMPARE(layoutItems(box), items);
    for (int i = 0; i < box->count(); ++i) {
        // With a stretch of 0 throughout, spare room is shared out by the items' size policies,
        // and that is what lets an expanding spacer take it up.
        QCOMPARE(box->stretch(i), 0);
        // spacerItem() returns null for controls and nested layouts, so the checks below apply to
        // gaps alone.
        if (QSpacerItem *spacer = box->itemAt(i)->spacerItem()) {
            QCOMPARE(spacer->sizeHint(), QSize(40, 20));
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        }
    }
}

void TestFormRtu::hourBoxes_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // rows 1..4, columns 0..5; hours 1..23 in reading order, midnight last
    const char *const captions[] = {"01:00", "02:00", "03:00", "04:00", "05:00", "06:00",
                                    "07:00", "08:00", "09:00", "10:00", "11:00", "12:00",
                                    "13:00", "14:00", "15:00", "16:00", "17:00", "18:00",
                                    "19:00", "20:00", "21:00", "22:00", "23:00"};
    // The cell follows from the hour, with six boxes to a row. Hour 7 gives row 1 + 6 / 6 = 2 and
    // column 6 % 6 = 0; hour 23 gives row 1 + 22 / 6 = 4 and column 22 % 6 = 4. The caption array
    // starts at index 0, hence hour - 1.
    for (int hour = 1; hour <= 23; ++hour)
        QTest::addRow("%02d", hour) << hour << QString("checkBox_%1").arg(hour)
                                    << QString(captions[hour - 1]) << 1 + (hour - 1) / 6
                                    << (hour - 1) % 6;
    // Midnight breaks the pattern: the box is named checkBox_24 but stands for hour 0. Its cell is
    // the one the formula would give for 24, row 1 + 23 / 6 = 4 and column 23 % 6 = 5.
    QTest::newRow("00") << 0 << "checkBox_24" << "00:00" << 4 << 5;
}

void TestFormRtu::hourBoxes()
{
    QFETCH(int, hour);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, row);
    QFETCH(int, column);
    // The hour is in the table for the reader and is not compared; the expected cell has already
    // been worked out in hourBoxes_data().
    Q_UNUSED(hour);
    auto *box = find<QCheckBox>(name);
    QVERIFY(box);
    QCOMPARE(box->text(), caption);
    QVERIFY(!box->isChecked());
    QCOMPARE(box->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(box->font().pointSize(), 10);
    QVERIFY(box->testAttribute(Qt::WA_SetFont));
    QCOMPARE(box->iconSize(), QSize(10, 10));

    // checkBox_4 lies in `widget`, which takes its cell in the grid
    const QString cellName = (name == "checkBox_4") ? QString("widget") : name;
    // checkBox_4 is the child of "widget", so the grid knows the container and not the box.
    // Looking the box itself up in the grid would find nothing.
    QCOMPARE(box->parentWidget()->objectName(),
             name == "checkBox_4" ? QString("widget") : QString("layoutWidget2"));
    int r = -1, c = -1;
    QVERIFY(gridCell(bareUi.gridLayout_18, cellName, &r, &c));
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    // One item per hour, with "widget" counted for 04:00, and hence no spacer or other extra item
    // in the grid.
    QCOMPARE(bareUi.gridLayout_18->count(), 24);
}

void TestFormRtu::initialStates()
{
    QCOMPARE(bareUi.tabWidget->currentWidget(), bareUi.sensor);
    for (QLineEdit *edit : {bareUi.sensorSlaveId, bareUi.sensorPLCAddress, bareUi.sensorTypeLineEdit,
                            bareUi.sensorLength, bareUi.sensorTZLineEdit, bareUi.sensorCountDownLineEdit,
                            bareUi.sensorTSLineEdit, bareUi.sensorIntervalLineEdit,
                            bareUi.sensorTimeOutLineEdit, bareUi.ruleNameLineEdit,
                            bareUi.ruleIntervalLineEdit}) {
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        // The number fields get their validators in MainWindow's constructor; validators() checks
        // them there.
        QVERIFY2(!edit->validator(), qPrintable(edit->objectName()));
        QVERIFY2(!edit->isReadOnly(), qPrintable(edit->objectName()));
    }
    for (QRadioButton *radio : {bareUi.sensorCTRadioButton, bareUi.sensorSTradioButton,
                                bareUi.monitorRadioButton, bareUi.eventLogEnableRadioButton})
        QVERIFY2(!radio->isChecked(), qPrintable(radio->objectName()));
    // Taken from the whole RTU page, so it covers the push buttons and hour boxes as well as the
    // radio buttons named above.
    for (QAbstractButton *button : bareUi.sensor->findChildren<QAbstractButton *>())
        QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
    QCOMPARE(bareUi.sensorFunCodeCombox->currentText(), QString("1"));
    QCOMPARE(bareUi.sensorTypeCombox->currentText(), QString("KT-11"));
    QCOMPARE(bareUi.ruleTypeComboBox->currentText(), QString("V-V"));
    // nothing of the start-up preparation is in the form
    QVERIFY(bareUi.ELogChkPushButton->isEnabled());
    // isHidden() asks whether the control was hidden itself. isVisible() would be of no use here,
    // because it is false for every control of a form that has not been shown yet.
    // startupControls() expects the opposite for this button and for sensorTypeCombox in the
    // finished window.
    QVERIFY(!bareUi.sensorCheckPushButton->isHidden());
    QVERIFY(!bareUi.sensorTypeCombox->isHidden());
    // labels have no buddy
    for (QLabel *label : {bareUi.label_86, bareUi.label_81, bareUi.label_2, bareUi.label__1, bareUi.label_102})
        QVERIFY(!label->buddy());
}

void TestFormRtu::tableViews()
{
    QCOMPARE(bareUi.RuleVIew->textElideMode(), Qt::ElideMiddle);
    QVERIFY(!bareUi.RuleVIew->isSortingEnabled());
    QVERIFY(!bareUi.MonitorView->isSortingEnabled());
    QVERIFY(!bareUi.sensorTableView->isSortingEnabled());
    QCOMPARE(bareUi.MonitorView->textElideMode(), Qt::ElideRight);
    // The event log is the one table of the four that sorts. Sorting is switched on in the form,
    // and tables() checks that it is still on, and still off for the others, after start-up.
    QVERIFY(bareUi.EventLogView->isSortingEnabled());
    QVERIFY(bareUi.EventLogView->horizontalHeader()->isSortIndicatorShown());
    QCOMPARE(bareUi.EventLogView->verticalHeader()->property("showSortIndicator").toBool(), false);
    for (QTableView *view : {bareUi.sensorTableView, bareUi.RuleVIew, bareUi.MonitorView,
                             bareUi.EventLogView}) {
        // The views come without data; MainWindow creates the models and attaches them.
        QVERIFY2(!view->model(), qPrintable(view->objectName()));
        // The finished window switches the four views to CustomContextMenu, as tables() checks.
        QCOMPARE(view->contextMenuPolicy(), Qt::DefaultContextMenu);
    }
    QCOMPARE(bareUi.splitter->orientation(), Qt::Vertical);
    QCOMPARE(bareUi.splitter->count(), 2);
    // The pane for adding a rule is on top, the one for the loop time beneath it. QSplitter orders
    // its panes by insertion, so swapping them in the form changes this.
    QCOMPARE(bareUi.splitter->widget(0), bareUi.layoutWidget3);
    QCOMPARE(bareUi.splitter->widget(1), bareUi.layoutWidget4);
}

// A radio button alone in its container toggles on every click and emits
// clicked() each time; the two RTU mode buttons do not exclude each other.
void TestFormRtu::loneRadioButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    // The page is the tab index that has to be current for the button to be on screen. For 7, the
    // RTU page, loneRadioButtons() also tries the second mode button.
    QTest::newRow("sensorCTRadioButton") << "sensorCTRadioButton" << 7;
    QTest::newRow("sensorSTradioButton") << "sensorSTradioButton" << 7;
    QTest::newRow("monitorRadioButton") << "monitorRadioButton" << 9;
    QTest::newRow("eventLogEnableRadioButton") << "eventLogEnableRadioButton" << 10;
}

void TestFormRtu::loneRadioButtons()
{
    QFETCH(QString, name);
    QFETCH(int, page);
    // The rows share the form: each starts with the buttons unchecked.
    for (QRadioButton *button : {bareUi.sensorCTRadioButton, bareUi.sensorSTradioButton,
                                 bareUi.monitorRadioButton, bareUi.eventLogEnableRadioButton})
        button->setChecked(false);
    // The tab is selected before the form is shown, so that the button is laid out and visible
    // when the mouse clicks arrive. The later rows find the form already open and just change the
    // tab.
    bareUi.tabWidget->setCurrentIndex(page);
    bare.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bare));

    auto *radio = find<QRadioButton>(name);
    QVERIFY(radio);
    const QList<QRadioButton *> siblings =
        radio->parentWidget()->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
    // Radio buttons with the same parent exclude each other, and the checked one of such a group
    // cannot be unchecked by a click. Qt drops that rule when the button has no siblings, so
    // adding a second radio button to the container would end the toggling tested here. Resetting
    // the button with setChecked(false) depends on the same thing.
    QCOMPARE(siblings.size(), 1);

    QSignalSpy clicked(radio, &QAbstractButton::clicked);
    // Taken after the form is exposed, because the button gets its final size from the layout.
    const QPoint centre = radio->rect().center();
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(radio->isChecked());
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(!radio->isChecked());
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(radio->isChecked());
    // Unchecking counts too: clicked() is emitted for each of the three clicks, and its argument
    // is the state after the click, hence true, false, true.
    QCOMPARE(clicked.count(), 3);
    QCOMPARE(clicked.at(0).at(0).toBool(), true);
    QCOMPARE(clicked.at(1).at(0).toBool(), false);
    QCOMPARE(clicked.at(2).at(0).toBool(), true);

    // The two mode buttons live in different containers, gridLayoutWidget_2 and
    // horizontalLayoutWidget_5, so Qt does not group them. Here radio is checked from the third
    // click, and checking the other one must leave it so. Code that needs one mode at a time has
    // to see to that itself.
    if (page == 7) {
        QRadioButton *other = radio == bareUi.sensorCTRadioButton ? bareUi.sensorSTradioButton
                                                               : bareUi.sensorCTRadioButton;
        QVERIFY(!other->isChecked());
        other->click();
        QVERIFY(other->isChecked());
        QVERIFY(radio->isChecked());
    }
}

// ---------------------------------------------------------- constructed window

void TestFormRtu::startupControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("enabled");
    // The three controls that differ from the default state come first; hidden and enabled are
    // independent, so a hidden control is still expected to be enabled.
    QTest::newRow("sensorCheckPushButton") << "sensorCheckPushButton" << true << true;
    QTest::newRow("sensorTypeCombox") << "sensorTypeCombox" << true << true;
    QTest::newRow("ELogChkPushButton") << "ELogChkPushButton" << false << false;
    for (const QString &name : pageControlNames()) {
        // Skipped because these have their own rows above. A second row would expect them to be
        // shown and enabled and would fail.
        if (name == "sensorCheckPushButton" || name == "sensorTypeCombox"
            || name == "ELogChkPushButton")
            continue;
        QTest::newRow(qPrintable(name)) << name << false << true;
    }
}

void TestFormRtu::startupControls()
{
    QFETCH(QString, name);
    QFETCH(bool, hidden);
    QFETCH(bool, enabled);
    MainWindow *w = window;
    QWidget *control = w->findChild<QWidget *>(name);
    QVERIFY(control);
    // Works for controls on tabs that are not current as well: they are not visible, yet
    // isHidden() stays false unless the control was hidden itself.
    QCOMPARE(control->isHidden(), hidden);
    // isEnabled() is false as soon as a parent is disabled, so a disabled container would show up
    // in the rows of its contents too.
    QCOMPARE(control->isEnabled(), enabled);
}

void TestFormRtu::ruleComboFills_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    // Devices are counted from 1 and channels from 0. In the channel boxes the index equals the
    // number, while in the device boxes index 0 is device 1.
    QTest::newRow("ruleInDeviceIDComboBox") << "ruleInDeviceIDComboBox" << numbers(1, 250);
    QTest::newRow("ruleOutIDComboBox") << "ruleOutIDComboBox" << numbers(1, 250);
    QTest::newRow("ruleInChComboBox") << "ruleInChComboBox" << numbers(0, 7);
    QTest::newRow("ruleOutChnComboBox") << "ruleOutChnComboBox" << numbers(0, 7);
    // Filled by the form already, so start-up must not add to it: the list has to be the same four
    // entries as in combos_data().
    QTest::newRow("ruleTypeComboBox") << "ruleTypeComboBox"
                                      << QStringList{"V-V", "V-A", "A-V", "A-A"};
}

void TestFormRtu::ruleComboFills()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    MainWindow *w = window;
    auto *box = w->findChild<QComboBox *>(name);
    QVERIFY(box);
    QCOMPARE(comboItems(box), items);
    // A combo box without a current item selects the first one that is added, so the boxes that
    // were at -1 in the bare form now stand at 0.
    QCOMPARE(box->currentIndex(), 0);
}

// field, range, text typed key by key, text that remains, whether it is acceptable
// (a number out of range with no more digits than the top stays typable, unaccepted)
void TestFormRtu::validators_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("slave id 255") << "sensorSlaveId" << 0 << 255 << "255" << "255" << true;
    QTest::newRow("slave id 0") << "sensorSlaveId" << 0 << 255 << "0" << "0" << true;
    QTest::newRow("slave id 256") << "sensorSlaveId" << 0 << 255 << "256" << "256" << false;
    // Shows the typing rule at work. 256 is above 255 but has three digits like the top, so it is
    // merely unfinished and stays; the fourth digit would make the number longer than the top, so
    // that key is refused and 256 remains.
    QTest::newRow("slave id 2560") << "sensorSlaveId" << 0 << 255 << "2560" << "256" << false;
    // Letters are refused one by one, so of "a1b" just the digit is left, and that is a valid
    // number.
    QTest::newRow("slave id letters") << "sensorSlaveId" << 0 << 255 << "a1b" << "1" << true;
    QTest::newRow("address 65535") << "sensorPLCAddress" << 0 << 65535 << "65535" << "65535"
                                   << true;
    QTest::newRow("address 65536") << "sensorPLCAddress" << 0 << 65535 << "65536" << "65536"
                                   << false;
    // The first five digits make 10000, which is in range. The sixth digit is refused because
    // 65535 has five, so the field ends with a valid number other than the one typed.
    QTest::newRow("address 100000") << "sensorPLCAddress" << 0 << 65535 << "100000" << "10000"
                                    << true;
    QTest::newRow("length 80") << "sensorLength" << 1 << 80 << "80" << "80" << true;
    QTest::newRow("length 11") << "sensorLength" << 1 << 80 << "11" << "11" << true;
    // 10 is accepted, the third digit is refused because 80 has two, and the field is left with
    // 10.
    QTest::newRow("length 100") << "sensorLength" << 1 << 80 << "100" << "10" << true;
    QTest::newRow("length 81") << "sensorLength" << 1 << 80 << "81" << "81" << false;
    // Below the bottom of 1 but no longer than the top, so the zero can be typed and is reported
    // as not acceptable.
    QTest::newRow("length 0") << "sensorLength" << 1 << 80 << "0" << "0" << false;
    // A minus sign is refused outright when the bottom is not negative, which leaves the 1 that
    // follows it.
    QTest::newRow("length -1") << "sensorLength" << 1 << 80 << "-1" << "1" << true;
}

void TestFormRtu::validators()
{
    QFETCH(QString, name);
    QFETCH(int, bottom);
    QFETCH(int, top);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(bool, acceptable);
    MainWindow *w = window;
    auto *edit = w->findChild<QLineEdit *>(name);
    QVERIFY(edit);
    // The cast yields null both when no validator is set and when it is of another kind, so the
    // next check covers the two cases.
    auto *validator = qobject_cast<const QIntValidator *>(edit->validator());
    QVERIFY(validator);
    QCOMPARE(validator->bottom(), bottom);
    QCOMPARE(validator->top(), top);
    // A QLineEdit does not take ownership of its validator. With the window as parent it is
    // deleted along with the window.
    QCOMPARE(validator->parent(), w);
    // The rows share the window: each types into an empty field.
    edit->clear();
    // Sent as single key presses because the validator judges the text after each of them.
    // setText() would bypass it, and the number would stay in the field at full length.
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), result);
    QCOMPARE(edit->hasAcceptableInput(), acceptable);
}

void TestFormRtu::tables_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Widths are given for the columns from 0 on and may be fewer than the columns. In
    // sensorTableView and RuleVIew the last column is hidden and has no entry, since a hidden
    // column reports a width of 0.
    QTest::addColumn<QList<int>>("widths");
    // Zero-based, so 5 is the sixth column of sensorTableView. With -1 the table has no hidden
    // column.
    QTest::addColumn<int>("hiddenColumn");
    QTest::addColumn<bool>("sorting");
    QTest::newRow("sensorTableView") << "sensorTableView" << 50 << 6
                                     << QList<int>{100, 80, 110, 80, 80} << 5 << false;
    QTest::newRow("RuleVIew") << "RuleVIew" << 40 << 7 << QList<int>{100, 85, 70, 100, 100, 80}
                              << 6 << false;
    QTest::newRow("MonitorView") << "MonitorView" << 40 << 5
                                 << QList<int>{170, 170, 170, 170, 230} << -1 << false;
    QTest::newRow("EventLogView") << "EventLogView" << 1000 << 6
                                  << QList<int>{170, 170, 100, 170, 170, 230} << -1 << true;
}

void TestFormRtu::tables()
{
    QFETCH(QString, view);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QList<int>, widths);
    QFETCH(int, hiddenColumn);
    QFETCH(bool, sorting);
    MainWindow *w = window;
    auto *table = w->findChild<QTableView *>(view);
    QVERIFY(table);

    // Each view has its own model in MainWindow. The pointers are compared later, so a view
    // attached to another table's model would fail even if the sizes agreed.
    QAbstractItemModel *expectedModel = nullptr;
    if (view == "sensorTableView")
        expectedModel = w->sensorModel;
    else if (view == "RuleVIew")
        expectedModel = w->ruleChainModel;
    else if (view == "MonitorView")
        expectedModel = w->monitorModel;
    else
        expectedModel = w->eventModel;
    QVERIFY(expectedModel);
    QCOMPARE(table->model(), expectedModel);
    // setModel() does not make the view the owner of the model. The window is its parent and
    // deletes it.
    QCOMPARE(expectedModel->parent(), w);
    QCOMPARE(expectedModel->rowCount(), rows);
    QCOMPARE(expectedModel->columnCount(), columns);

    // The models have their full number of rows from the start, and the view hides each of them.
    // Code that brings in an entry has to show its row as well as fill it.
    for (int r = 0; r < rows; ++r)
        QVERIFY2(table->isRowHidden(r), qPrintable(QString::number(r)));
    // With a hiddenColumn of -1 the comparison is false for every column, so the loop then checks
    // that none is hidden.
    for (int c = 0; c < columns; ++c)
        QCOMPARE(table->isColumnHidden(c), c == hiddenColumn);
    for (int c = 0; c < widths.size(); ++c)
        QCOMPARE(table->columnWidth(c), widths.at(c));

    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(table->showGrid());
    QCOMPARE(table->frameShape(), QFrame::Box);
    QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(table->isSortingEnabled(), sorting);
    if (view == "sensorTableView")
        QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    else
        QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void TestFormRtu::rowLists()
{
    MainWindow *w = window;

    // The window keeps a list of rows and the model keeps one too. Both are checked to start with
    // the same length and numbering.
    QCOMPARE(w->sensorRows.size(), 50);
    QCOMPARE(w->sensorModel->rows.size(), 50);
    for (int i = 0; i < 50; ++i) {
        const SensorRow &row = w->sensorRows.at(i);
        QVERIFY(row.name.isEmpty() && row.value.isEmpty());
        // QCOMPARE needs the same type on both sides, which is why the expected values are cast to
        // the type of the field.
        QCOMPARE(row.deleted, quint16(0));
        QCOMPARE(row.slaveId, quint8(0));
        QCOMPARE(row.functionCode, quint8(0));
        QCOMPARE(row.address, quint32(0));
        QCOMPARE(row.length, qint16(0));
        // The sequence number is the one field that is not zero or empty at the start: it equals
        // the row's position in the list, from 0 to 49.
        QCOMPARE(row.sequence, quint32(i));
        QCOMPARE(w->sensorModel->rows.at(i).sequence, quint32(i));
    }

    QCOMPARE(w->ruleChainRows.size(), 40);
    QCOMPARE(w->ruleChainModel->rows.size(), 40);
    for (int i = 0; i < 40; ++i) {
        const RuleChainRow &row = w->ruleChainRows.at(i);
        QVERIFY(row.tag.isEmpty());
        // The fields are tested together as "not zero", which is shorter than single comparisons
        // but does not tell which one failed.
        QVERIFY(!row.inDevId && !row.inChannel && !row.type && !row.outDevId && !row.outChannel);
        // As with the sensor rows, the blank entry already carries its position, here as index and
        // from 0 to 39.
        QCOMPARE(row.index, quint16(i));
        QCOMPARE(w->ruleChainModel->rows.at(i).index, quint16(i));
    }

    QCOMPARE(w->monitorRows.size(), 40);
    QCOMPARE(w->monitorModel->rows.size(), 40);
    for (int i = 0; i < 40; ++i) {
        const MonitorRow &row = w->monitorRows.at(i);
        QVERIFY(row.tag.isEmpty() && row.timeText.isEmpty());
        QVERIFY(!row.value && !row.type && !row.result);
        QCOMPARE(row.index, quint16(i));
    }

    QCOMPARE(w->eventRows.size(), 1000);
    // Here the model is asked for its row count instead of having its list read, so the numbering
    // is checked in the window's list alone.
    QCOMPARE(w->eventModel->rowCount(), 1000);
    for (int i = 0; i < 1000; ++i) {
        const EventRow &row = w->eventRows.at(i);
        QVERIFY(row.tag.isEmpty());
        QVERIFY(!row.valueIn && !row.type && !row.valueOut && !row.timestamp && !row.result);
        // The highest index is 999, well within the range of quint16.
        QCOMPARE(row.index, quint16(i));
    }
}

void TestFormRtu::contextMenus_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("sensorTableView") << "sensorTableView" << QStringList{"Edit", "Delete"};
    QTest::newRow("RuleVIew") << "RuleVIew" << QStringList{"Edit", "Delete"};
    // An empty list means that the view has no menu at all, although tables() expects the custom
    // context menu policy for it as for the others.
    QTest::newRow("MonitorView") << "MonitorView" << QStringList{};
    QTest::newRow("EventLogView") << "EventLogView" << QStringList{};
}

void TestFormRtu::contextMenus()
{
    QFETCH(QString, view);
    QFETCH(QStringList, entries);
    MainWindow *w = window;
    auto *table = w->findChild<QTableView *>(view);
    QVERIFY(table);
    // Restricted to direct children so that menus belonging to widgets inside the table are not
    // counted.
    const QList<QMenu *> menus = table->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    // Has to return here, because the code below takes the first menu and so needs exactly one.
    if (entries.isEmpty()) {
        QVERIFY(menus.isEmpty());
        return;
    }
    QCOMPARE(menus.size(), 1);
    QMenu *menu = menus.first();
    // The menu found under the view must be the very one MainWindow keeps, not a second menu with
    // equal entries.
    QCOMPARE(menu, view == "sensorTableView" ? w->sensorMenu : w->ruleChainMenu);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    // The order counts as well as the texts.
    QCOMPARE(texts, entries);
}

// Connection by name finds a control for every slot; nothing about these pages is unmatched.
void TestFormRtu::noUnmatchedConnections()
{
    // The messages were collected while the forms were built. If there are none, the loop does not
    // run and the test passes.
    for (const QString &message : qAsConst(connectionMessages)) {
        // Qt's connection by name expects slots called on_<object>_<signal> and prints a warning
        // when it finds no matching object. The underscore behind the name ends the object part,
        // so a message about a longer name such as on_splitterX_ is not taken for one about
        // splitter.
        for (const QString &name : pageControlNames())
            QVERIFY2(!message.contains("on_" + name + "_"), qPrintable(message));
        // The hour boxes are not in pageControlNames(), so their slots are recognised by the
        // common prefix.
        QVERIFY2(!message.contains("on_checkBox_"), qPrintable(message));
    }
}

// Supplies main() and creates the application object before the tests run, which widgets need. The
// include after it brings in the code moc generates for the class, necessary because Q_OBJECT is
// used in a .cpp file and not in a header.
QTEST_MAIN(TestFormRtu)
#include "tst_form_rtu.moc"
