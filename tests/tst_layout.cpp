// What the operator sees, checked on a real screen: every control of every
// page and dialog in view and reachable by a click, every caption and every
// value field's widest value shown whole, in both themes.
#include "app/fit/fieldwidths.h"
#include "app/fit/headerfit.h"
#include "app/window/mainwindow.h"
#include "app/window/startup.h"
#include "tests/support/layoutcheck.h"

#include "app/dialogs/settingsdialog.h"
#include "app/dialogs/systemdialog.h"
#include "app/link/logindialog.h"
#include "pages/gateway/obisedit.h"
#include "pages/rtu/asdialog.h"
#include "pages/rtu/rulechainedit.h"
#include "pages/rtu/sensoredit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <array>
#include <map>
#include <memory>

namespace {

const char *const kThemes[] = {"default", "dark"};

QString joined(const QStringList &faults)
{
    return faults.join(QLatin1String("\n  "));
}

const char *const kDialogs[] = {"login", "settings", "system", "sensor", "rulechain", "obis", "autoscan"};

const QString kDigits = QStringLiteral("0123456789");
const QString kHexDigits = QStringLiteral("0123456789ABCDEF");

QString printable()
{
    QString out;
    for (char c = ' '; c <= '~'; ++c)
        out += QLatin1Char(c);
    return out;
}

// The values of the form, '*' standing for a character of the alphabet,
// one value for each character: all of it that character. The widest value
// of a field is one of them, whichever character the font draws widest.
QStringList sameCharacter(const QString &form, const QString &alphabet)
{
    QStringList values;
    for (const QChar c : alphabet) {
        QString value = form;
        values << value.replace(QLatin1Char('*'), c);
    }
    return values;
}

// Bytes in hex, separated by blanks.
QString bytesForm(int count)
{
    QStringList bytes;
    for (int i = 0; i < count; ++i)
        bytes << QStringLiteral("**");
    return bytes.join(QLatin1Char(' '));
}

// The values a field declared with the pattern may show in the font, in
// the widest characters they may hold (a pattern with no values here is not
// known to the test). Free text is promised room at the font's average
// character width: its value is as many characters as it may have of the
// widest letter or digit whose run of that many is no wider than that.
QStringList valuesOf(const QString &pattern, const QFont &font)
{
    if (pattern == FieldWidths::freeText(pattern.size())) {
        const QFontMetrics fm(font);
        const int room = int(pattern.size()) * fm.averageCharWidth();
        QString widest;
        for (const QChar c : QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
            const QString run(pattern.size(), c);
            const int width = fm.horizontalAdvance(run);
            if (width <= room && (widest.isNull() || width > fm.horizontalAdvance(widest)))
                widest = run;
        }
        return {widest};
    }
    static const std::map<QString, QStringList> values = [] {
        std::map<QString, QStringList> table;
        const QString deviceCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + kDigits;
        for (int n = 1; n <= 16; ++n) {
            table[FieldWidths::deviceText(n)] = sameCharacter(QString(n, QLatin1Char('*')), deviceCharacters);
            table[FieldWidths::nameText(n)] = sameCharacter(QString(n, QLatin1Char('*')), printable());
            table[FieldWidths::hexBytes(n)] = sameCharacter(bytesForm(n), kHexDigits);
            // keys of the AES switch
            table[FieldWidths::anyOf(QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz"), n)] =
                sameCharacter(QString(n, QLatin1Char('*')), kDigits + QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        }
        // pattern, the values' form, the alphabet
        const QList<std::array<QString, 3>> numbers = {
            {"##", "**", kDigits},           {"###", "***", kDigits},
            {"####", "****", kDigits},       {"#####", "*****", kDigits},
            {"##########", "**********", kDigits}, {"-#####", "-*****", kDigits},
            {"###.#", "***.*", kDigits},     {"##.###", "**.***", kDigits},
            {"%%", "**", kHexDigits},        {"UTC+ ### : ##", "UTC+ *** : **", kDigits},
            {"UTC -### : ##", "UTC -*** : **", kDigits},
        };
        for (const auto &row : numbers)
            table[row[0]] = sameCharacter(row[1], row[2]);
        QStringList stamps;
        for (const char *day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
            stamps += sameCharacter(QStringLiteral("****-**-** **:**:** ") + QLatin1String(day), kDigits);
        table[FieldWidths::timeStamp()] = stamps;
        // States the program shows as they are.
        for (const char *state : {"Unknown Device", "DISCONNECTED", "disconnected", "CEL_SIM_NOT_READY",
                                  "CEL_MODULE_READY", "CEL_DISCONNECTED"})
            table[QString::fromLatin1(state)] = QStringList(QString::fromLatin1(state));
        return table;
    }();
    const auto it = values.find(pattern);
    return it == values.end() ? QStringList() : it->second;
}

// The first of the values that takes the most room in the font.
QString widestIn(const QFont &font, const QStringList &values)
{
    const QFontMetrics fm(font);
    QString widest;
    for (const QString &value : values) {
        if (widest.isNull() || fm.horizontalAdvance(value) > fm.horizontalAdvance(widest))
            widest = value;
    }
    return widest;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowHeight_data();
    void windowHeight();

    void pages_data();
    void pages();

    void dialogs_data();
    void dialogs();

    void fields_data();
    void fields();

    void deviceValues_data();
    void deviceValues();

    void declaredFieldGetsRoom();

    void widestPerFont_data();
    void widestPerFont();

    void checksFindFaults();

    void pictures();

private:
    void useTheme(const QString &theme);
    // The named dialog as the window keeps it or a command makes it.
    QDialog *dialogFor(const QString &name);
    // Shows page `page` of the named tab widget (the other one hidden).
    QWidget *showPage(const QString &tabs, int page);
    // The named dialog, shown and styled as the window would style it.
    QDialog *showDialog(const QString &name);
    // Shows the page or dialog that holds the named field.
    QLineEdit *showField(const QString &host, const QString &name);
    // What the check finds wrong with the named field shown in the theme;
    // the field keeps its text and a dialog is hidden again.
    QString fieldFault(const QString &theme, const QString &host, const QString &field,
                       const std::function<QString(QLineEdit *)> &check);
    void settle();

    MainWindow *window = nullptr;
    std::map<QString, std::unique_ptr<QDialog>> made;
};

void TestLayout::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real screen (the xcb platform under X)");
    // The font set this run is for: "Arial" must be it, or every width
    // measured here belongs to some other font.
    const QString family = qEnvironmentVariable("LAYOUT_FONT_FAMILY");
    if (!family.isEmpty()) {
        const QFontInfo arial(QFont(QStringLiteral("Arial"), 16));
        // Qt names the foundry too where a family has several ("Nimbus Sans [UKWN]").
        const QString resolved = arial.family().section(QLatin1String(" ["), 0, 0);
        QVERIFY2(resolved == family,
                 qPrintable(QStringLiteral("\"Arial\" resolves to \"%1\", not \"%2\" (FONTCONFIG_FILE=%3)")
                                .arg(arial.family(), family, qEnvironmentVariable("FONTCONFIG_FILE"))));
        qInfo("\"Arial\" is %s", qPrintable(arial.family()));
    }
    window = createMainWindow();
    window->move(0, 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestLayout::cleanupTestCase()
{
    made.clear();
    delete window;
}

void TestLayout::settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

void TestLayout::useTheme(const QString &theme)
{
    if (theme == QLatin1String("dark"))
        window->darkTheme();
    else
        window->defaultTheme();
    settle();
}

QWidget *TestLayout::showPage(const QString &tabs, int page)
{
    auto *node = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *gateway = window->findChild<QTabWidget *>(QStringLiteral("tabWidget_2"));
    QTabWidget *shown = tabs == QLatin1String("tabWidget") ? node : gateway;
    (shown == node ? gateway : node)->hide();
    shown->show();
    shown->setCurrentIndex(page);
    settle();
    return shown->widget(page);
}

QDialog *TestLayout::dialogFor(const QString &name)
{
    static const std::map<QString, std::function<QDialog *(QWidget *)>> makers = {
        {"login", [](QWidget *p) { return new logindialog(p); }},
        {"settings", [](QWidget *p) { return new SettingsDialog(p); }},
        {"system", [](QWidget *p) { return new systemDialog(p); }},
        {"sensor", [](QWidget *p) { return new sensor_edit(p); }},
        {"rulechain", [](QWidget *p) { return new ruleChainEdit(p, 0); }},
        {"obis", [](QWidget *p) { return new obis_edit(p); }},
        {"autoscan", [](QWidget *p) { return new asDialog(p); }},
    };
    // The window's own dialogs where it keeps them, others made as the
    // commands make them.
    QDialog *dialog = nullptr;
    if (name == QLatin1String("system"))
        dialog = window->systemSettingsDialog;
    else if (name == QLatin1String("settings"))
        dialog = window->settingsDialog;
    else if (name == QLatin1String("autoscan"))
        dialog = window->autoScanDialog;
    if (!dialog) {
        std::unique_ptr<QDialog> &own = made[name];
        if (!own)
            own.reset(makers.at(name)(window));
        dialog = own.get();
    }
    return dialog;
}

QDialog *TestLayout::showDialog(const QString &name)
{
    QDialog *dialog = dialogFor(name);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    dialog->raise();
    dialog->activateWindow();
    settle();
    return dialog;
}

QLineEdit *TestLayout::showField(const QString &host, const QString &name)
{
    if (host != QLatin1String("main")) {
        QDialog *dialog = showDialog(host);
        return dialog ? dialog->findChild<QLineEdit *>(name) : nullptr;
    }
    QWidget *field = window->findChild<QWidget *>(name);
    if (!field)
        return nullptr;
    // Bring up the page that holds it.
    for (QWidget *w = field; w && w != window; w = w->parentWidget()) {
        auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
        if (tabs && tabs->indexOf(w) >= 0) {
            showPage(tabs->objectName(), tabs->indexOf(w));
            break;
        }
    }
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(field);
}

QString TestLayout::fieldFault(const QString &theme, const QString &host, const QString &field,
                               const std::function<QString(QLineEdit *)> &check)
{
    useTheme(theme);
    QLineEdit *edit = showField(host, field);
    if (!edit)
        return field + QStringLiteral(" not found");
    if (!edit->isVisible())
        return field + QStringLiteral(" is not shown");
    const QString before = edit->text();
    const QString fault = check(edit);
    edit->setText(before);
    if (host != QLatin1String("main"))
        edit->window()->hide();
    return fault;
}

// The window keeps the form's width and is as tall as the menu bar, the
// central widget down to the tab widget's bottom and the status bar, and no
// less than its least height; it cannot be resized. The bars measured at
// start-up hold in both themes.
void TestLayout::windowHeight_data()
{
    QTest::addColumn<QString>("theme");
    for (const char *theme : kThemes)
        QTest::newRow(theme) << theme;
}

void TestLayout::windowHeight()
{
    QFETCH(QString, theme);
    useTheme(theme);
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const int expected = qMax(735, window->menuBar()->height() + tabs->geometry().bottom() + 1
                                       + window->statusBar()->height());
    qInfo("window %dx%d (menu bar %d, status bar %d)", window->width(), window->height(),
          window->menuBar()->height(), window->statusBar()->height());
    QCOMPARE(window->width(), 1027);
    QCOMPARE(window->height(), expected);
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->centralWidget()->geometry().top(), window->menuBar()->height());
}

void TestLayout::pages_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<int>("page");
    const auto *node = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const auto *gateway = window->findChild<QTabWidget *>(QStringLiteral("tabWidget_2"));
    for (const char *theme : kThemes) {
        for (const QTabWidget *tabs : {node, gateway}) {
            for (int i = 0; i < tabs->count(); ++i) {
                // "Adjust" is reachable in the dark theme only.
                if (tabs == node && i == 6 && QByteArray(theme) != "dark")
                    continue;
                QTest::addRow("%s %s %s", theme, qPrintable(tabs->objectName()),
                              qPrintable(tabs->tabText(i)))
                    << theme << tabs->objectName() << i;
            }
        }
    }
}

void TestLayout::pages()
{
    QFETCH(QString, theme);
    QFETCH(QString, tabs);
    QFETCH(int, page);
    useTheme(theme);
    QWidget *shown = showPage(tabs, page);
    QVERIFY(shown && shown->isVisible());
    // The page with the connection bar above it.
    QWidget *central = window->centralWidget();
    const QStringList out = LayoutCheck::outOfView(central);
    QVERIFY2(out.isEmpty(), qPrintable(joined(out)));
    const QStringList hidden = LayoutCheck::unreachable(central);
    QVERIFY2(hidden.isEmpty(), qPrintable(joined(hidden)));
    const QStringList overlaps = LayoutCheck::overlapping(central);
    QVERIFY2(overlaps.isEmpty(), qPrintable(joined(overlaps)));
    const QStringList crowded = LayoutCheck::crowdedLayouts(central);
    QVERIFY2(crowded.isEmpty(), qPrintable(joined(crowded)));
    const QStringList clipped = LayoutCheck::clippedCaptions(central);
    QVERIFY2(clipped.isEmpty(), qPrintable(joined(clipped)));
}

void TestLayout::dialogs_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("dialog");
    for (const char *theme : kThemes) {
        for (const char *dialog : kDialogs)
            QTest::addRow("%s %s", theme, dialog) << theme << dialog;
    }
}

void TestLayout::dialogs()
{
    QFETCH(QString, theme);
    QFETCH(QString, dialog);
    useTheme(theme);
    QDialog *shown = showDialog(dialog);
    QVERIFY(shown);
    const QStringList out = LayoutCheck::outOfView(shown);
    const QStringList hidden = LayoutCheck::unreachable(shown);
    const QStringList overlaps = LayoutCheck::overlapping(shown);
    const QStringList crowded = LayoutCheck::crowdedLayouts(shown);
    const QStringList clipped = LayoutCheck::clippedCaptions(shown);
    shown->hide();
    QVERIFY2(out.isEmpty(), qPrintable(joined(out)));
    QVERIFY2(hidden.isEmpty(), qPrintable(joined(hidden)));
    QVERIFY2(overlaps.isEmpty(), qPrintable(joined(overlaps)));
    QVERIFY2(crowded.isEmpty(), qPrintable(joined(crowded)));
    QVERIFY2(clipped.isEmpty(), qPrintable(joined(clipped)));
}

// Where a window class's fields are shown: the main window or one of the
// dialogs by the name showDialog knows it by.
static QString hostOf(const QString &windowClass)
{
    static const std::map<QString, QString> hosts = {
        {"MainWindow", "main"},     {"logindialog", "login"},     {"SettingsDialog", "settings"},
        {"systemDialog", "system"}, {"sensor_edit", "sensor"},    {"ruleChainEdit", "rulechain"},
        {"obis_edit", "obis"},      {"asDialog", "autoscan"},
    };
    const auto it = hosts.find(windowClass);
    return it == hosts.end() ? QString() : it->second;
}

// Every declared field with the widest of the values each of its patterns
// stands for. Not here:
// the fields the program keeps hidden (the login dialog's device ID, the
// system dialog's credential rows until asked for); the Adjust page's only
// in the dark theme, where the page can be reached.
void TestLayout::fields_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pattern");

    const QStringList hidden = {"logindialog/deviceIdLineEdit", "systemDialog/usernameLineEdit",
                                "systemDialog/passwordLineEdit"};
    const QStringList adjust = {"vinLineEdit",     "vinLineEdit_2",   "voutLineEdit",    "iinLineEdit",
                                "iinLineEdit_2",   "ioutLineEdit",    "factor1LineEdit", "factor2LineEdit",
                                "factor3LineEdit", "factor4LineEdit", "factor5LineEdit", "factor6LineEdit"};
    // "class/field" and the patterns declared for it, from the widgets of
    // the window and of each dialog.
    std::map<QString, QStringList> declared;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (const char *dialog : kDialogs)
        widgets += dialogFor(dialog)->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        const QStringList patterns = FieldWidths::declared(w);
        if (patterns.isEmpty())
            continue;
        QVERIFY2(!w->objectName().isEmpty(), "a declared field without a name");
        QStringList &known = declared[QString::fromLatin1(w->window()->metaObject()->className()) + QLatin1Char('/')
                                      + w->objectName()];
        for (const QString &pattern : patterns) {
            if (!known.contains(pattern))
                known << pattern;
        }
    }
    QVERIFY(declared.size() > 80);
    for (const char *theme : kThemes) {
        for (const auto &entry : declared) {
            const QString owner = entry.first.section(QLatin1Char('/'), 0, 0);
            const QString field = entry.first.section(QLatin1Char('/'), 1);
            if (hidden.contains(entry.first))
                continue;
            if (owner == QLatin1String("MainWindow") && adjust.contains(field) && QByteArray(theme) != "dark")
                continue;
            const QString host = hostOf(owner);
            QVERIFY2(!host.isEmpty(), qPrintable(owner + " is no window the test knows"));
            for (const QString &pattern : entry.second)
                QTest::addRow("%s %s %s \"%s\"", theme, qPrintable(host), qPrintable(field), qPrintable(pattern))
                    << theme << host << field << pattern;
        }
    }
}

void TestLayout::fields()
{
    QFETCH(QString, theme);
    QFETCH(QString, host);
    QFETCH(QString, field);
    QFETCH(QString, pattern);
    const QString fault = fieldFault(theme, host, field, [&](QLineEdit *edit) {
        const QStringList values = valuesOf(pattern, edit->font());
        if (values.isEmpty())
            return QStringLiteral("no values known for \"%1\"").arg(pattern);
        return LayoutCheck::clippedValue(edit, widestIn(edit->font(), values));
    });
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Values the device or the program gives, in the widest characters each
// field can hold, shown whole at the running font: the edit does not
// scroll to show their end.
void TestLayout::deviceValues_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    const QList<std::array<QString, 3>> table = {
        // keys of the AES switch: 16 characters from 0-9 and a-z
        {"main", "aesLineEdit", "mwmwmwmwmwmwmwmw"},
        {"main", "aesLineEdit", "wwwwwwwwwwwwwwww"},
        {"main", "aesLineEdit", "mmmmmmmmmmmmmmmm"},
        {"main", "aesLineEdit", "m0w9m8w7m6w5m4w3"},
        // model name, 16 characters
        {"main", "portEdit_3", "KD455-900-TH-V2A"},
        {"main", "portEdit_3", "WWWWWWWWWWWWWWWW"},
        {"main", "portEdit_3", "MMMMMMMMMMMMMMMM"},
        {"main", "portEdit_3", "Unknown Device"},
        // serial number and firmware version, 16 characters each
        {"system", "SNShow", "SN2026121600A1B7"},
        {"system", "SNShow", "WMWMWMWMWMWMWMWM"},
        {"system", "systemVersionLineEdit", "KD455-V2.10-RC7W"},
        {"system", "systemVersionLineEdit", "MWMWMWMWMWMWMWMW"},
        // sensor and rule names the device keeps, 8 characters
        {"main", "sensorTypeLineEdit", "WWWWWWWW"},
        {"main", "sensorTypeLineEdit", "@@@@@@@@"},
        {"sensor", "sensorTypeLE", "WWWWWWWW"},
        {"sensor", "sensorTypeLE", "@@@@@@@@"},
        {"main", "ruleNameLineEdit", "WWWWWWWW"},
        {"rulechain", "ruleChainRuleNameEdit", "WWWWWWWW"},
        {"rulechain", "ruleChainRuleNameEdit", "@@@@@@@@"},
        // time-zone texts of register values -32768, 32767, -32759 and 32759
        {"main", "sensorTZLineEdit", "UTC+ 546 : 8"},
        {"main", "sensorTZLineEdit", "UTC -546 : 7"},
        {"main", "sensorTZLineEdit", "UTC+ 545 : 59"},
        {"main", "sensorTZLineEdit", "UTC -545 : 59"},
        // the MQTT port register, signed (40000) and unsigned
        {"main", "portLineEdit", "-25536"},
        {"main", "portLineEdit", "65535"},
        // the NB-IoT address text, 16 characters
        {"main", "ipLineEdit", "255.255.255.255"},
        {"main", "ipLineEdit", "WWWWWWWWWWWWWWWW"},
        {"main", "ipLineEdit", "@@@@@@@@@@@@@@@@"},
    };
    for (const char *theme : kThemes) {
        for (const auto &row : table)
            QTest::addRow("%s %s %s \"%s\"", theme, qPrintable(row[0]), qPrintable(row[1]), qPrintable(row[2]))
                << theme << row[0] << row[1] << row[2];
    }
}

void TestLayout::deviceValues()
{
    QFETCH(QString, theme);
    QFETCH(QString, host);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const QString fault =
        fieldFault(theme, host, field, [&value](QLineEdit *edit) { return LayoutCheck::scrolledValue(edit, value); });
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// A declared field gets the room its widest value needs, and no more than
// the form gives where that is enough.
void TestLayout::declaredFieldGetsRoom()
{
    QDialog fixture;
    auto *present = new QLineEdit(&fixture);
    present->setObjectName("present");
    present->setGeometry(10, 10, 30, 28);
    auto *plain = new QLineEdit(&fixture);
    plain->setObjectName("plain");
    plain->setGeometry(10, 50, 30, 28);
    FieldWidths::declare(present, "##########");
    fitWindow(&fixture);
    QCOMPARE(FieldWidths::declared(present), QStringList{"##########"});
    QVERIFY(FieldWidths::declared(plain).isEmpty());
    QCOMPARE(plain->minimumWidth(), 0);
    fixture.move(window ? window->width() + 20 : 0, 0);
    fixture.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture));
    const QString ten = LayoutCheck::scrolledValue(present, "0000000000");
    QVERIFY2(ten.isEmpty(), qPrintable(ten));
    QVERIFY(!LayoutCheck::scrolledValue(present, "00000000000000000000").isEmpty());
}

// The widest characters are worked out once per font: fonts measured one
// after the other each get their own, the width of the widest of the
// pattern's values in that font.
void TestLayout::widestPerFont_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("digits") << "-#####";
    QTest::newRow("device text") << FieldWidths::deviceText(4);
    QTest::newRow("names") << FieldWidths::nameText(3);
    QTest::newRow("time stamp") << FieldWidths::timeStamp();
}

void TestLayout::widestPerFont()
{
    QFETCH(QString, pattern);
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(11);
    QFont large = small;
    large.setPixelSize(31);
    QFont bold = small;
    bold.setBold(true);
    QFont spaced = small;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QFont mono(QStringLiteral("Courier"));
    mono.setPixelSize(11);
    PatternWidths widths;
    for (const QFont &font : {small, large, bold, spaced, mono, small}) {
        const QStringList values = valuesOf(pattern, font);
        QVERIFY(!values.isEmpty());
        const QString widest = widestIn(font, values);
        QCOMPARE(widths.width(font, pattern), QFontMetrics(font).horizontalAdvance(widest));
    }
}

// Each check finds the fault it is there for, on a window built to have it.
void TestLayout::checksFindFaults()
{
    QMainWindow fixture;
    fixture.setFixedSize(300, 200);
    fixture.menuBar()->addMenu(QStringLiteral("&File"));
    fixture.statusBar()->showMessage(QStringLiteral("ready"));
    auto *central = new QWidget;
    fixture.setCentralWidget(central);
    auto *fine = new QPushButton(QStringLiteral("Read"), central);
    fine->setObjectName("fine");
    fine->setGeometry(10, 10, 80, 30);
    auto *narrow = new QLineEdit(central);
    narrow->setObjectName("narrow");
    narrow->setGeometry(10, 50, 40, 28);
    auto *clipped = new QPushButton(QStringLiteral("Reload all settings"), central);
    clipped->setObjectName("clipped");
    clipped->setGeometry(100, 10, 40, 30);
    fixture.move(window ? window->width() + 20 : 0, 0);
    fixture.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture));
    settle();

    QVERIFY2(LayoutCheck::outOfView(central).isEmpty(), qPrintable(joined(LayoutCheck::outOfView(central))));
    QVERIFY2(LayoutCheck::unreachable(central).isEmpty(),
             qPrintable(joined(LayoutCheck::unreachable(central))));
    QCOMPARE(LayoutCheck::clippedCaptions(central).size(), 1);
    QVERIFY(LayoutCheck::clippedCaptions(central).first().startsWith("clipped"));
    QVERIFY(LayoutCheck::clippedValue(narrow, "12").isEmpty());
    QVERIFY(LayoutCheck::clippedValue(narrow, "65535-65535").startsWith("narrow"));

    // Under the status bar: out of view, and a click reaches the bar.
    const int statusTop = fixture.statusBar()->geometry().top() - fixture.centralWidget()->geometry().top();
    fine->move(10, statusTop - 10);
    settle();
    const QStringList out = LayoutCheck::outOfView(central);
    QVERIFY(!out.isEmpty() && out.first().startsWith("fine"));
    const QStringList hidden = LayoutCheck::unreachable(central);
    QVERIFY(!hidden.isEmpty() && hidden.first().startsWith("a click at the centre of fine"));

    // Covered by a sibling: a click reaches the sibling.
    fine->move(10, 10);
    auto *cover = new QWidget(central);
    cover->setGeometry(0, 0, 60, 60);
    cover->show();
    settle();
    QVERIFY(LayoutCheck::outOfView(central).isEmpty());
    QVERIFY(LayoutCheck::unreachable(central).join(" ").contains("centre of fine"));
    delete cover;

    // Two controls on top of each other; a label's empty part overlaps nothing.
    QVERIFY(LayoutCheck::overlapping(central).isEmpty());
    narrow->move(60, 20);
    settle();
    QVERIFY(LayoutCheck::overlapping(central).join(" ").contains("fine (QPushButton) at"));
    narrow->move(10, 50);
    auto *label = new QLabel(QStringLiteral("ID"), central);
    label->setObjectName("label");
    label->setGeometry(10, 90, 200, 20);
    label->show();
    auto *beside = new QLineEdit(central);
    beside->setObjectName("beside");
    beside->setGeometry(60, 90, 40, 20);
    beside->show();
    settle();
    QVERIFY(LayoutCheck::overlapping(central).isEmpty());
    beside->move(12, 90);
    settle();
    QVERIFY(LayoutCheck::overlapping(central).join(" ").contains("label (QLabel)"));
    delete label;
    delete beside;

    // Past its parent's edge.
    auto *box = new QWidget(central);
    box->setGeometry(150, 50, 100, 40);
    auto *inner = new QCheckBox(QStringLiteral("04:00"), box);
    inner->setObjectName("inner");
    inner->setGeometry(60, 5, 80, 30);
    box->show();
    settle();
    const QStringList past = LayoutCheck::outOfView(central);
    QVERIFY(!past.isEmpty() && past.first().startsWith("inner") && past.first().contains("runs out of"));
    // A check box too narrow for its caption.
    inner->setGeometry(5, 5, 30, 30);
    settle();
    QVERIFY(LayoutCheck::clippedCaptions(central).join(" ").contains("inner"));
    delete box;

    // A table column too narrow for its caption, and the same column once
    // the captions are fitted with the room of a wider one.
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Function Code"), QStringLiteral("ID")});
    auto *table = new QTableView(central);
    table->setObjectName("table");
    table->setModel(&model);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setGeometry(10, 90, 280, 60);
    table->setColumnWidth(0, 40);
    table->setColumnWidth(1, 200);
    table->show();
    settle();
    QVERIFY(LayoutCheck::clippedCaptions(central).join(" ").contains("column \"Function Code\""));
    fitHeaderCaptions(central);
    QVERIFY2(!LayoutCheck::clippedCaptions(central).join(" ").contains("column"),
             qPrintable(joined(LayoutCheck::clippedCaptions(central))));
    QCOMPARE(table->columnWidth(0) + table->columnWidth(1), 240);
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// With LAYOUT_PICTURES set to a folder, saves a picture of every page and
// dialog in both themes there.
void TestLayout::pictures()
{
    const QString folder = qEnvironmentVariable("LAYOUT_PICTURES");
    if (folder.isEmpty())
        QSKIP("set LAYOUT_PICTURES to a folder to save pictures");
    QVERIFY(QDir().mkpath(folder));
    const QDir dir(folder);
    auto save = [&dir](QWidget *w, const QString &name) {
        QVERIFY2(w->grab().save(dir.filePath(name + ".png")), qPrintable(name));
    };
    for (const char *theme : kThemes) {
        useTheme(theme);
        for (const char *tabsName : {"tabWidget", "tabWidget_2"}) {
            auto *tabs = window->findChild<QTabWidget *>(tabsName);
            for (int i = 0; i < tabs->count(); ++i) {
                showPage(tabsName, i);
                QString page = tabs->tabText(i).simplified().replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
                save(window, QStringLiteral("%1-%2-%3-%4").arg(theme, tabsName).arg(i).arg(page));
            }
        }
        showPage("tabWidget", 0);
        for (const char *dialog : kDialogs) {
            QDialog *shown = showDialog(dialog);
            QVERIFY(shown);
            save(shown, QStringLiteral("%1-dialog-%2").arg(theme, dialog));
            shown->hide();
        }
    }
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
