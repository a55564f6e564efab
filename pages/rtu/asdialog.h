#pragma once

#include <QDialog>

namespace Ui {
class asDialog;
}

class MainWindow;
class QModbusReply;
class mapModel;

// The device's auto-scan settings (810-812) and its map of 20 scanned
// entries (813-852). Sends through the main window's client and reports in
// its status bar.
class asDialog : public QDialog
{
    Q_OBJECT

public:
    explicit asDialog(QWidget *parent = nullptr);
    ~asDialog() override;

    mapModel *scanModel = nullptr;
    Ui::asDialog *ui = nullptr;

private slots:
    void on_checkMapPushButton_clicked();
    void on_applyMapPushButton_clicked();
    void on_asCheckPushButton_clicked();
    void on_appPushButton_clicked();
    void mapEnableSlot();
    void mapSetSlot();

private:
    void initMapTable();
    MainWindow *mainWindow() const;
};
