#pragma once

#include <optional>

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

    // Whether the table holds the map as a Check read it from the connected
    // device on this connection: only then may Apply write it.
    bool mapRead() const;
    // Forgets that the table came from the device (the device is gone).
    void forgetMapRead() { m_mapReadEpoch.reset(); }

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

    std::optional<quint64> m_mapReadEpoch;   // link the table was read on, if it was
    quint64 m_checkEpoch = 0;     // link the last map Check was sent on
};
