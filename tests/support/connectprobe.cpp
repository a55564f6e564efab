/*
 * Two zero-interval timers poll the window from the event loop: one clicks Connect once the serial
 * port is open, the other closes a visible login dialog, even while that click still waits in a
 * nested event loop.
 */
#include "tests/support/connectprobe.h"

#include "app/link/logindialog.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include <QPushButton>
#include <QSerialPort>
#include <QStatusBar>

ConnectProbe::ConnectProbe(MainWindow *window)
    : m_window(window)
{
    m_pressTimer.setInterval(0);
    connect(&m_pressTimer, &QTimer::timeout, this, &ConnectProbe::pressWhenHeld);
    m_pressTimer.start();
    m_closeTimer.setInterval(0);
    connect(&m_closeTimer, &QTimer::timeout, this, &ConnectProbe::closeLogin);
    m_closeTimer.start();
}

void ConnectProbe::closeLogin()
{
    logindialog *login = m_window->findChild<logindialog *>();
    if (login && login->isVisible()) {
        loginShown = true;
        login->close();
    }
}

void ConnectProbe::pressWhenHeld()
{
    if (pressed || !m_window->serialPort || !m_window->serialPort->isOpen())
        return;
    // Set before the click, so code that runs during the click already sees the press as made.
    pressed = true;
    m_window->ui->connectButton->click();
    statusAfterPress = m_window->ui->statusBar->currentMessage();
    if (afterPress)
        afterPress();
}
