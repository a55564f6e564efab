#pragma once

#include <QDialog>

namespace Ui {
class SettingsDialog;
}

// The PC side's serial settings as the operator last applied them. Nothing
// in the program uses them: the login sets the link to 9600 8N1.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    struct Settings
    {
        int parity = 0;             // QSerialPort::Parity
        int baud = 115200;
        int dataBits = 8;
        int stopBits = 1;           // QSerialPort::StopBits
        int responseTime = 1000;    // ms
        int numberOfRetries = 1;
    };

    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    Settings settings() const { return currentSettings; }

private:
    void apply();

    Settings currentSettings;
    Ui::SettingsDialog *ui = nullptr;
};
