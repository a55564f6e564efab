#pragma once

#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QObject>
#include <QString>
#include <QStringList>

class MainWindow;

// Base of the form tests: the bare form as setupUi alone builds it beside a
// main window as its constructor leaves it, both made once for the test
// case, with the messages logged while the window was built.
class FormTest : public QObject
{
    Q_OBJECT

protected:
    // Builds the bare form and the window (no serial ports listed).
    void buildForms();
    // Deletes the window and restores the port lister.
    void dropForms();

    // name in the bare form ("form") or in the built window ("window").
    QWidget *find(const QString &mode, const QString &name) const;

    QMainWindow bare;
    Ui::MainWindow bareUi;
    MainWindow *window = nullptr;
    // Every message logged while the window was built, and those of them
    // about connection by name.
    QStringList constructionMessages;
    QStringList connectionMessages;
};
