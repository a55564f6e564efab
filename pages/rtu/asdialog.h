#pragma once

#include <QDialog>

#include "app/registers/session.h"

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
    // device in this session: only then may Apply write it.
    bool mapRead() const;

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

    // Where the map of this session stands: a Check sent, or its whole
    // answer shown. A Check of an earlier session counts for none.
    enum class MapState { Unknown, Asked, Read };
    SessionMark<MapState> m_map;
};
