#pragma once

#include <QDialog>
#include <QString>

#include "app/registers/session.h"

namespace Ui {
class obis_edit;
}

class MainWindow;

// Rewrites the code of one entry of the OBIS list; the main window sends it,
// only in the session the dialog was opened in.
class obis_edit : public QDialog
{
    Q_OBJECT

public:
    explicit obis_edit(QWidget *parent = nullptr);
    ~obis_edit() override;

    // Opens the edit of entry, which shows code, in the window's session
    // under way.
    void openFor(int entry, const QString &code);

    int row = 0;
    // The row's code when the dialog was opened for it: the write goes out
    // only while the row still shows it.
    QString shownCode;
    Ui::obis_edit *ui = nullptr;

private slots:
    void on_obisAdd_clicked();

private:
    MainWindow *mainWindow() const;

    SessionToken openedSession;   // the window's session when it was opened
};
