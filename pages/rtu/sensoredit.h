#pragma once

#include <QDialog>

#include "sensormodel.h"
#include "session.h"

namespace Ui {
class sensor_edit;
}

class MainWindow;

// Edits one row of the main window's sensorRows; the window writes it.
class sensor_edit : public QDialog
{
    Q_OBJECT

public:
    explicit sensor_edit(QWidget *parent = nullptr);
    ~sensor_edit() override;

    // Copies sensorRows[row] of the parent window into the form; the Edit
    // button stores only over that row as it stands now, in this session.
    void fillFromSensorRow();

    int row = 0;
    Ui::sensor_edit *ui = nullptr;

signals:
    // The Edit button stored entry as sensorRows[row].
    void entryEdited(int row, const SensorRow &entry);

private slots:
    void on_sensorAddPushButton_clicked();

private:
    MainWindow *mainWindow() const;

    int openedRow = -1;         // the row filled in, -1 before and after an edit
    SensorRow opened;           // that row as it stood then
    SessionToken openedSession; // the window's session then
};
