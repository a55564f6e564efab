/*
 * Sets up a bare form and a full main window for comparison and finds widgets in either by object
 * name; buildForms has to run before find.
 */
#include "tests/support/formtest.h"

#include "app/window/mainwindow.h"
#include "tests/support/messagecatcher.h"
#include "tests/support/noports.h"

void FormTest::buildForms()
{
    bareUi.setupUi(&bare);

    MainWindow::setPortLister(&noPorts);
    // The catcher has to exist before the window, as the wanted messages are logged during
    // construction.
    MessageCatcher catcher;
    window = new MainWindow;
    constructionMessages = catcher.messages();
    connectionMessages = catcher.connectionMessages();
}

void FormTest::dropForms()
{
    delete window;
    window = nullptr;
    MainWindow::setPortLister(nullptr);
}

QWidget *FormTest::find(const QString &mode, const QString &name) const
{
    const QWidget *root = (mode == "window") ? static_cast<QWidget *>(window) : &bare;
    return root->findChild<QWidget *>(name);
}
