#pragma once

#include <QDialog>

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

    // Copies sensorRows[row] of the parent window into the form.
    void fillFromSensorRow();

    int row = 0;
    Ui::sensor_edit *ui = nullptr;

private slots:
    void on_sensorAddPushButton_clicked();

private:
    MainWindow *mainWindow() const;
};
