#include "formtest.h"

#include "mainwindow.h"
#include "messagecatcher.h"
#include "noports.h"

void FormTest::buildForms()
{
    bareUi.setupUi(&bare);

    MainWindow::setPortLister(&noPorts);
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
