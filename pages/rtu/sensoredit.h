#pragma once

#include <QDialog>

#include "app/registers/session.h"
#include "pages/rtu/sensormodel.h"

namespace Ui {
class sensor_edit;
}

class MainWindow;

// Edits one row of the main window's sensorRows; the window writes it. The
// dialog owns the edit: it stores only over the row it was filled from, as
// it stood then, in that session, and hands the window what it stored only
// while that still holds. Closing it in any way sets the window's
// sensorEditDone.
class sensor_edit : public QDialog
{
    Q_OBJECT

public:
    explicit sensor_edit(QWidget *parent = nullptr);
    ~sensor_edit() override;

    // Copies sensorRows[row] of the parent window into the form and opens
    // the edit of that row.
    void fillFromSensorRow();
    // Once the dialog has closed: the row its Edit button stored over, with
    // *entry what it stored, when the row still holds that in the session
    // the dialog was filled in; otherwise -1, and the operator is told why
    // when the row or the session changed. Either way the edit is over.
    int takeStoredEntry(SensorRow *entry);

    int row = 0;
    Ui::sensor_edit *ui = nullptr;

protected:
    void hideEvent(QHideEvent *event) override;

private slots:
    void on_sensorAddPushButton_clicked();

private:
    MainWindow *mainWindow() const;
    // Whether sensorRows[at] still holds expected in the session the dialog
    // was filled in and, with a client, as read from the device, at being
    // the row the dialog edits; otherwise the operator is told why.
    bool stillHolds(int at, const SensorRow &expected) const;

    int openedRow = -1;         // the row filled in, -1 before and after an edit
    int storedRow = -1;         // the row Edit stored over, -1 until then
    SensorRow opened;           // that row as it stood then; once stored, as stored
    SessionToken openedSession; // the window's session then
};
