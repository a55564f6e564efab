// Built-in resources: the two style sheets and the menu icons.
#include "tests/support/messagecatcher.h"

#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Holds one parsed rule as plain text. The declarations keep their order in the sheet, so
// sheetRules compares them as a list, where a moved or missing entry is a mismatch.
struct Rule
{
    QString selector;          // whitespace collapsed to single spaces
    QStringList declarations;  // "name: value", trimmed, without ';'
};

// Splits a sheet into its rules; enough for the flat sheets we ship.
QVector<Rule> splitRules(QString text)
{
    // Comments go first, so a brace or semicolon inside one cannot cut a rule. The lazy match
    // stops at the nearest end mark, and the dot option lets a comment span several lines.
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                   QRegularExpression::DotMatchesEverythingOption));
    QVector<Rule> rules;
    const QStringList blocks = text.split(QLatin1Char('}'));
    for (const QString &block : blocks) {
        const int open = block.indexOf(QLatin1Char('{'));
        // Text after the last '}' is a block too. "a{x:1;}" plus a line end splits into "a{x:1;"
        // and the bare line end, and the second piece has no '{' and is skipped.
        if (open < 0)
            continue;
        Rule r;
        // Line breaks and indentation become single spaces, so a selector list wrapped over
        // several lines still equals the one-line text in the tables.
        r.selector = block.left(open).simplified();
        for (const QString &d : block.mid(open + 1).split(QLatin1Char(';'))) {
            const QString decl = d.simplified();
            // The ';' after the last declaration leaves an empty piece, dropped here. A rule
            // without declarations is still appended, so it counts towards ruleCount.
            if (!decl.isEmpty())
                r.declarations << decl;
        }
        rules << r;
    }
    return rules;
}

// A file that cannot be opened and an empty file both come back as an empty array, so callers that
// must tell a good read check the size or the parsed rules.
QByteArray readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A window holding one of each widget kind the sheets style.
struct SampleWindow
{
    // Owns the widgets through the Qt parent chain: the layout reparents what it is given, and
    // destroying the window deletes them. The three pointers below are for access and are valid
    // only while this object lives.
    QWidget window;
    QLabel *label;
    QPushButton *button;
    QTabWidget *tabs;

    SampleWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        label = new QLabel(QStringLiteral("Label"));
        button = new QPushButton(QStringLiteral("Button"));
        layout->addWidget(label);
        layout->addWidget(button);
        // Widgets without a kept pointer are there to be styled; sheetApplies reaches them through
        // findChildren.
        layout->addWidget(new QCheckBox(QStringLiteral("Check")));
        layout->addWidget(new QRadioButton(QStringLiteral("Radio")));
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        layout->addWidget(combo);
        layout->addWidget(new QGroupBox(QStringLiteral("Group")));
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QTableView);
        layout->addWidget(new QTreeView);
        layout->addWidget(new QScrollBar(Qt::Horizontal));
        layout->addWidget(new QToolButton);
        layout->addWidget(new QStatusBar);
        auto *bar = new QMenuBar;
        QMenu *menu = bar->addMenu(QStringLiteral("&Menu"));
        menu->addAction(QStringLiteral("Item"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Other"))->setEnabled(false);
        layout->setMenuBar(bar);
        tabs = new QTabWidget;
        tabs->addTab(new QWidget, QStringLiteral("First"));
        tabs->addTab(new QWidget, QStringLiteral("Hidden"));
        tabs->addTab(new QWidget, QStringLiteral("Last"));
        // The disabled tab sits between two enabled ones, so its width can be compared with a
        // neighbour on either side.
        tabs->setTabEnabled(1, false);
        layout->addWidget(tabs);
    }
};

} // namespace

// Checks the sheets in three stages: raw bytes and rule count, chosen rules by position, then the
// effect on real widgets. Qt Test runs the _data slot of the same name first and calls the test
// once per row.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sheetFile_data();
    void sheetFile();
    void sheetRules_data();
    void sheetRules();
    void sheetApplies_data();
    void sheetApplies();

    void icon_data();
    void icon();
};

void TestResources::initTestCase()
{
    // Registers the compiled-in resources before a test opens a path beginning with a colon. The
    // explicit call matters when they are linked from a static library, where the linker may drop
    // the automatic registration.
    Q_INIT_RESOURCE(resources);
}

void TestResources::sheetFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("ruleCount");
    QTest::addColumn<QString>("firstSelector");
    QTest::addColumn<QString>("lastSelector");

    // Selectors are written as splitRules returns them, with single spaces and no line breaks. The
    // default sheet's first selector ends in QMenu; the dark one stops at QWidget.
    QTest::newRow("default") << ":stylesheet.qss" << 4
        << "QStackedWidget, QLabel, QPushButton, QRadioButton, QCheckBox, QGroupBox, "
           "QStatusBar, QToolButton, QComboBox, QDialog, QWidget, QMenu"
        << "QTabBar::tab:disabled";
    QTest::newRow("dark") << ":stylesheetblack.qss" << 68
        << "QStackedWidget, QLabel, QPushButton, QRadioButton, QCheckBox, QGroupBox, "
           "QStatusBar, QToolButton, QComboBox, QDialog, QWidget"
        << "QTabBar::tab:disabled";
}

// Opens from the resource path, ASCII with CRLF line ends only, the expected rule count.
void TestResources::sheetFile()
{
    QFETCH(QString, path);
    QFETCH(int, ruleCount);
    QFETCH(QString, firstSelector);
    QFETCH(QString, lastSelector);

    const QByteArray bytes = readResource(path);
    QVERIFY2(!bytes.isEmpty(), qPrintable(path));
    QVERIFY(!bytes.contains('\0'));
    for (int i = 0; i < bytes.size(); ++i) {
        // Plain char may be signed, and a byte such as 0xC3 would then be negative and pass the
        // test below 0x80.
        const auto c = static_cast<unsigned char>(bytes.at(i));
        QVERIFY2(c < 0x80, qPrintable(QStringLiteral("non-ASCII byte at %1").arg(i)));
        if (c == '\n')
            QVERIFY2(i > 0 && bytes.at(i - 1) == '\r', qPrintable(QStringLiteral("bare LF at %1").arg(i)));
        // Together with the LF check this demands exact pairs: in CR CR LF the first CR fails
        // because another CR follows it. The index tests keep both lookups inside the array.
        if (c == '\r')
            QVERIFY2(i + 1 < bytes.size() && bytes.at(i + 1) == '\n',
                     qPrintable(QStringLiteral("bare CR at %1").arg(i)));
    }
    QVERIFY(bytes.endsWith("\r\n"));

    const QVector<Rule> rules = splitRules(QString::fromLatin1(bytes));
    // A mismatch leaves the function here, so first() and last() are not reached with an empty
    // list.
    QCOMPARE(rules.size(), ruleCount);
    QCOMPARE(rules.first().selector, firstSelector);
    QCOMPARE(rules.last().selector, lastSelector);
}

void TestResources::sheetRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("declarations");

    const QString def = QStringLiteral(":stylesheet.qss");
    const QString dark = QStringLiteral(":stylesheetblack.qss");

    // An empty selector tells sheetRules to skip that comparison. The index counts from 0, so
    // adding or removing a rule in a sheet shifts the rows after it.
    QTest::newRow("default fonts") << def << 0 << QString()
        << QStringList{"font-family: \"Arial\"", "font-size: 16px"};
    QTest::newRow("default menu item") << def << 1 << "QMenu::item"
        << QStringList{"padding: 2px 25px 2px 20px", "border: 1px solid transparent",
                       "font-family: \"Arial\"", "font-size: 16px"};
    QTest::newRow("default menu item selected") << def << 2 << "QMenu::item:selected"
        << QStringList{"border-color: dodgerblue", "background: dodgerblue"};
    QTest::newRow("default disabled tab") << def << 3 << "QTabBar::tab:disabled"
        << QStringList{"width: 0", "color: transparent"};

    QTest::newRow("dark base") << dark << 0 << QString()
        << QStringList{"background-color: #222222", "color: #BBBBBB",
                       "font-family: \"Arial\"", "font-size: 16px"};
    QTest::newRow("dark disabled tab") << dark << 1 << "QTabBar::tab:disabled"
        << QStringList{"width: 0", "color: yellow"};
    QTest::newRow("dark window") << dark << 2 << "QWidget:window"
        << QStringList{"background: #222222", "color: #BBBBBB", "font-family: \"Segoe UI\""};
    QTest::newRow("dark menu item font") << dark << 43 << "QMenu::item"
        << QStringList{"font-family: \"Arial\"", "font-size: 16px"};
    QTest::newRow("dark info label") << dark << 66 << "QFrame#infoLabel"
        << QStringList{"border: 1px inset #333333"};
    // Index 67 is the last of the 68 rules. It repeats rule 1, so a change to the disabled tab has
    // to be made in both places.
    QTest::newRow("dark disabled tab repeat") << dark << 67 << "QTabBar::tab:disabled"
        << QStringList{"width: 0", "color: yellow"};
}

// Selected rules by position: selector (empty: checked by sheetFile) and declarations in order.
void TestResources::sheetRules()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(QString, selector);
    QFETCH(QStringList, declarations);

    const QVector<Rule> rules = splitRules(QString::fromLatin1(readResource(path)));
    // Guards the at() calls below; a sheet that could not be read yields no rules and fails here
    // as well.
    QVERIFY(index < rules.size());
    if (!selector.isEmpty())
        QCOMPARE(rules.at(index).selector, selector);
    QCOMPARE(rules.at(index).declarations, declarations);
}

void TestResources::sheetApplies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QColor>("labelBackground");

    // The invalid colour means that no label background is checked for this sheet.
    QTest::newRow("default") << ":stylesheet.qss" << QColor();
    QTest::newRow("dark") << ":stylesheetblack.qss" << QColor(0x22, 0x22, 0x22);
}

// The style engine accepts the sheet, its fonts reach the widgets and a disabled tab
// takes no room.
void TestResources::sheetApplies()
{
    QFETCH(QString, path);
    QFETCH(QColor, labelBackground);

    SampleWindow sample;
    QStringList warnings;
    bool exposed = false;
    {
        // The catcher covers setting the sheet, showing the window and polishing, since parse
        // warnings can come up while styles are applied. The warnings are copied out before it
        // goes away.
        MessageCatcher catcher;
        sample.window.setStyleSheet(QString::fromLatin1(readResource(path)));
        sample.window.show();
        exposed = QTest::qWaitForWindowExposed(&sample.window);
        // Widgets are normally polished when first shown, which leaves out the menu and the pages
        // of unselected tabs. Forcing it applies the sheet to them while warnings are still being
        // collected.
        for (QWidget *w : sample.window.findChildren<QWidget *>())
            w->ensurePolished();
        warnings = catcher.warnings();
    }
    QVERIFY(exposed);

    for (const QString &w : qAsConst(warnings))
        QVERIFY2(!w.contains(QLatin1String("Could not parse")), qPrintable(w));

    // family() returns the requested name, not the font the system substitutes, so this holds on a
    // machine without Arial.
    QCOMPARE(sample.label->font().family(), QStringLiteral("Arial"));
    // pixelSize() is -1 for a font sized in points, so 16 shows that the pixel size from the sheet
    // arrived.
    QCOMPARE(sample.label->font().pixelSize(), 16);
    QCOMPARE(sample.button->font().pixelSize(), 16);
    if (labelBackground.isValid())
        QCOMPARE(sample.label->palette().color(sample.label->backgroundRole()), labelBackground);

    QTabBar *bar = sample.tabs->tabBar();
    // The disabled tab keeps its index, so 1 still addresses it and 2 is the tab after it.
    QCOMPARE(bar->tabRect(1).width(), 0);
    QVERIFY(bar->tabRect(0).width() > 0);
    QVERIFY(bar->tabRect(2).width() > 0);
}

void TestResources::icon_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("connect") << ":/images/connect.png";
    QTest::newRow("disconnect") << ":/images/disconnect.png";
    QTest::newRow("exit") << ":/images/application-exit.png";
    QTest::newRow("settings") << ":/images/settings.png";
}

// Each icon is an 8-bit RGBA PNG of 128 x 128 with both drawn and transparent pixels.
void TestResources::icon()
{
    QFETCH(QString, path);

    const QByteArray bytes = readResource(path);
    // The PNG signature takes 8 bytes and the IHDR chunk 25, together 33. The check also covers
    // the reads at offsets 24 and 25.
    QVERIFY2(bytes.size() > 33, qPrintable(path));
    QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    // After the signature come a 4-byte length and, at 12, the chunk type. Width and height fill
    // 16 to 23, which puts bit depth at 24 and colour type at 25.
    QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(static_cast<unsigned char>(bytes.at(24))), 8);  // bit depth
    QCOMPARE(int(static_cast<unsigned char>(bytes.at(25))), 6);  // colour type RGBA

    QImage image;
    // The header bytes alone say nothing about the pixel data; decoding the image does.
    QVERIFY(image.loadFromData(bytes, "PNG"));
    QCOMPARE(image.size(), QSize(128, 128));
    QVERIFY(image.hasAlphaChannel());

    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            // The comparison adds 1 or 0. Partly transparent pixels, such as smoothed edges, count
            // in neither total.
            opaque += a == 255;
            clear += a == 0;
        }
    }
    // 128 * 128 / 10 is 1638 in integer arithmetic, so at least 1639 fully opaque pixels are
    // needed.
    QVERIFY2(opaque > 128 * 128 / 10, qPrintable(QString::number(opaque)));
    QVERIFY2(clear > 0, qPrintable(QString::number(clear)));
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
