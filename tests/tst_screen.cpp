// The window on screens of different sizes: within the screen's available
// area, every control of a page reachable by scrolling where the screen is
// too small, and the window's own fixed size where the screen has room.
// Runs under a virtual X server with a 1366 x 768 screen and a 1280 x 1024
// screen; a taskbar is simulated by the root window's work area.
#include "app/window/mainwindow.h"
#include "app/window/startup.h"

#include <QDir>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

const char *const kThemes[] = {"default", "dark"};

QScreen *screenOfSize(const QSize &size)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().size() == size)
            return screen;
    }
    return nullptr;
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void smallScreen_data();
    void smallScreen();

    void bigScreen_data();
    void bigScreen();

    void followsScreen();

private:
    // Sets the small screen's work area (its height above a taskbar at the
    // bottom), or removes it for 0, and waits until the screen reports it.
    bool setWorkHeight(int height);
    MainWindow *showWindow(QScreen *screen, const QString &theme, bool fitted = true);
    void settle();

    QScreen *small = nullptr;
    QScreen *big = nullptr;
    std::unique_ptr<MainWindow> window;
    QSize natural;
};

void TestScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the xcb platform under a virtual X server");
    small = screenOfSize(QSize(1366, 768));
    big = screenOfSize(QSize(1280, 1024));
    QVERIFY2(small && big, "needs a 1366x768 screen and a 1280x1024 screen");
    // The size the window has without a screen to fit.
    std::unique_ptr<MainWindow> plain(createMainWindow());
    natural = plain->size();
    qInfo("window's own size %dx%d", natural.width(), natural.height());
    QVERIFY(natural.height() > 768);
}

void TestScreen::cleanup()
{
    window.reset();
    settle();
}

void TestScreen::cleanupTestCase()
{
    if (small)
        setWorkHeight(0);
}

void TestScreen::settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

bool TestScreen::setWorkHeight(int height)
{
    // Without xprop nothing here can have set a work area.
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        return height == 0;
    // xprop talks to the small screen's root window, the default screen.
    QStringList args{QStringLiteral("-root")};
    if (height > 0)
        args << QStringLiteral("-f") << QStringLiteral("_NET_WORKAREA") << QStringLiteral("32c")
             << QStringLiteral("-set") << QStringLiteral("_NET_WORKAREA")
             << QStringLiteral("0, 0, 1366, %1").arg(height);
    else
        args << QStringLiteral("-remove") << QStringLiteral("_NET_WORKAREA");
    if (QProcess::execute(QStringLiteral("xprop"), args) != 0)
        return false;
    const int expected = height > 0 ? height : 768;
    return QTest::qWaitFor([&] { return small->availableGeometry().height() == expected; }, 5000);
}

MainWindow *TestScreen::showWindow(QScreen *screen, const QString &theme, bool fitted)
{
    window.reset(createMainWindow());
    window->winId();
    window->windowHandle()->setScreen(screen);
    if (fitted)
        fitToScreen(window.get());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    // The theme as the operator chooses it, on the shown window.
    if (theme == QLatin1String("dark"))
        window->darkTheme();
    settle();
    // The X server takes a new size in its own time.
    if (!QTest::qWaitFor([this] { return window->size() == window->minimumSize(); }, 5000))
        return nullptr;
    settle();
    return window.get();
}

// On the small screen the window lies within the available area, the bars
// stay in view, and scrolling brings every button of the RTU page's lower
// rows to where a click at its centre reaches it.
void TestScreen::smallScreen_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("workHeight");
    QTest::addColumn<QString>("button");
    for (const char *theme : kThemes) {
        for (int workHeight : {0, 728}) {
            for (const char *button : {"sensorTimeOutReadPushButton", "sensorTimeOutWritePushButton",
                                       "sensorUpdatePushButton", "sensorClearPushButton"}) {
                QTest::addRow("%s %s %s", theme, workHeight ? "taskbar" : "whole screen", button)
                    << theme << workHeight << button;
            }
        }
    }
}

void TestScreen::smallScreen()
{
    QFETCH(QString, theme);
    QFETCH(int, workHeight);
    QFETCH(QString, button);
    if (!setWorkHeight(workHeight))
        QSKIP("xprop (package x11-utils) could not set the screen's work area");
    QVERIFY(small->availableGeometry().height() == (workHeight ? workHeight : 768));
    const QRect area = small->availableGeometry();
    MainWindow *w = showWindow(small, theme);
    QVERIFY(w);
    QCOMPARE(w->screen(), small);

    const QRect frame = w->frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(rectText(frame) + " outside " + rectText(area)));
    QCOMPARE(w->height(), area.height() - (frame.height() - w->height()));
    QVERIFY(w->menuBar()->isVisible() && w->statusBar()->isVisible());
    QVERIFY2(area.contains(globalRect(w->menuBar())), qPrintable(rectText(globalRect(w->menuBar()))));
    QVERIFY2(area.contains(globalRect(w->statusBar())), qPrintable(rectText(globalRect(w->statusBar()))));

    auto *scroller = qobject_cast<QScrollArea *>(w->centralWidget());
    QVERIFY(scroller);
    QCOMPARE(scroller->widget()->objectName(), QStringLiteral("centralWidget"));
    // The pages scroll down; the screen is wide enough for them and the bar.
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
    QVERIFY(globalRect(w->statusBar()).top() >= globalRect(scroller->viewport()).bottom());

    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(MainWindow::kRtuPage);
    settle();
    auto *target = w->findChild<QPushButton *>(button);
    QVERIFY(target && target->isVisible());
    // With LAYOUT_PICTURES set to a folder, the page before and after
    // scrolling is saved there.
    const QString folder = qEnvironmentVariable("LAYOUT_PICTURES");
    const bool pictures = !folder.isEmpty() && button == QLatin1String("sensorClearPushButton");
    const QString picture = QStringLiteral("%1-screen-%2x%3-rtu-%4.png").arg(theme).arg(area.width()).arg(area.height());
    if (pictures) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(w->grab().save(QDir(folder).filePath(picture.arg("top"))));
    }
    scroller->ensureWidgetVisible(target);
    settle();
    const QPoint centre = target->mapToGlobal(target->rect().center());
    QVERIFY2(globalRect(scroller->viewport()).contains(centre), qPrintable(button + " not scrolled into view"));
    QWidget *hit = QApplication::widgetAt(centre);
    QVERIFY2(hit && (hit == target || target->isAncestorOf(hit)),
             qPrintable(QStringLiteral("a click at %1's centre reaches %2")
                            .arg(button, hit ? hit->objectName() : QStringLiteral("nothing"))));
    if (pictures)
        QVERIFY(w->grab().save(QDir(folder).filePath(picture.arg("scrolled"))));
}

// Where the screen has room the window keeps its own size, and its pages
// their places.
void TestScreen::bigScreen_data()
{
    QTest::addColumn<QString>("theme");
    for (const char *theme : kThemes)
        QTest::newRow(theme) << theme;
}

void TestScreen::bigScreen()
{
    QFETCH(QString, theme);
    MainWindow *w = showWindow(big, theme);
    QVERIFY(w);
    QCOMPARE(w->screen(), big);
    QCOMPARE(w->size(), natural);
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->centralWidget()->objectName(), QStringLiteral("centralWidget"));
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const QPoint fitted = tabs->mapTo(w, QPoint(0, 0));

    MainWindow *plain = showWindow(big, theme, false);
    QVERIFY(plain);
    auto *plainTabs = plain->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(fitted, plainTabs->mapTo(plain, QPoint(0, 0)));
    QCOMPARE(plain->centralWidget()->geometry().top(), plain->menuBar()->height());
}

// The window fits again when it moves to another screen, and when the
// screen's available area changes under it.
void TestScreen::followsScreen()
{
    QVERIFY(setWorkHeight(0));
    MainWindow *w = showWindow(big, QStringLiteral("default"));
    QVERIFY(w);
    QCOMPARE(w->size(), natural);
    // Low on the big screen, too low for the small one.
    w->move(300, 200);
    QTRY_COMPARE(w->pos(), QPoint(300, 200));

    w->windowHandle()->setScreen(small);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    settle();
    QCOMPARE(w->screen(), small);
    QTRY_COMPARE(w->height(), 768);
    QVERIFY(qobject_cast<QScrollArea *>(w->centralWidget()));
    QTRY_VERIFY2(small->availableGeometry().contains(w->frameGeometry()), qPrintable(rectText(w->frameGeometry())));

    if (!setWorkHeight(728))
        QSKIP("xprop (package x11-utils) could not set the screen's work area");
    QTRY_COMPARE(w->height(), 728);
    QTRY_VERIFY(small->availableGeometry().contains(w->frameGeometry()));

    w->windowHandle()->setScreen(big);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    settle();
    QCOMPARE(w->size(), natural);
    QCOMPARE(w->centralWidget()->objectName(), QStringLiteral("centralWidget"));
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs->isVisible());
    QCOMPARE(tabs->window(), w);
}

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
