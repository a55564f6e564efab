#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class MainWindow;

// Presses the window's Connect button once, as soon as a side channel (the
// event-log download, an M-Bus command) holds the window's serial port, and
// closes every login dialog that shows while it lives, so that a Connect
// that was not refused ends without a login.
class ConnectProbe : public QObject
{
public:
    explicit ConnectProbe(MainWindow *window);

    // Runs right after the press.
    std::function<void()> afterPress;

    bool pressed = false;
    bool loginShown = false;
    QString statusAfterPress;   // the status bar right after the press

private:
    void pressWhenHeld();
    void closeLogin();

    MainWindow *m_window;
    QTimer m_pressTimer;
    // Its own timer: a timer does not fire again inside its own slot, and
    // the Connect command waits inside the press.
    QTimer m_closeTimer;
};
