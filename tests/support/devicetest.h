#pragma once

#include "tests/support/ptypair.h"
#include "tests/support/simdevice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class MainWindow;
class QLineEdit;
class QPushButton;

// The child of parent called name; a missing one stops the test program,
// as a test that goes on with a null control proves nothing.
template <typename T>
T *control(QObject *parent, const char *name)
{
    if (!parent)
        qFatal("no parent to hold control %s", name);
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no control %s", parent->metaObject()->className(), name);
    return found;
}

// Puts model on target where the Connect command reads the model name.
void setModelName(SimDevice *target, const QString &model);

// Base of the end-to-end test classes: a pseudo-terminal pair with the
// simulated device on one end and a main window whose client talks to the
// other end. The test class calls the pieces from its own initTestCase,
// init, cleanup and cleanupTestCase, so its time scale, registers and
// client options stay in view there. A piece reports its failure with
// QVERIFY; QtTest then skips the test function (or, from initTestCase, the
// whole case) once the calling slot returns.
class DeviceTest : public QObject
{
    Q_OBJECT

protected:
    // Lists no ports, makes the pair and opens the device on its first end.
    void startDevice();
    // Deletes the device and the pair and restores the port lister.
    void stopDevice();

    // How newWindow makes the window: bare, or styled and sized as the
    // program starts it (createMainWindow).
    enum class Made { Bare, AsStarted };

    // Clears the device's rules and request log (when there is a device)
    // and makes a new window, not yet connected.
    void newWindow(Made made = Made::Bare);
    // Shows the window and gives its client the response time-out and no
    // retries, for a test that connects through the window's own commands.
    void showWindow(int timeoutMs = 300);
    // Adds path to the window's port list in the connection bar and
    // selects it.
    void choosePort(const QString &path);
    // Connects the window's client to the pair's second end with
    // openQuickClient and the given response time-out.
    void connectWindow(int timeoutMs = 300);
    // newWindow and connectWindow.
    void openWindow(int timeoutMs = 300);
    // Deletes the window and lets its last events run.
    void closeWindow();

    QString message() const;
    // Waits (real time, bounded) for the status bar to show something.
    bool waitForMessage();
    // Waits until the device has logged n requests and the reply had time
    // to come back (real time).
    bool waitForRequests(int n);
    // After a refused command: nothing reaches the device.
    void expectNothingSent();

    QPushButton *button(const QString &name) const;
    QLineEdit *edit(const QString &name) const;
    void click(const QString &name);

    // The device's logged writes (single and multiple), oldest first.
    QList<SimDevice::Request> writes() const;
    // The device's logged requests that start at address, oldest first.
    QList<SimDevice::Request> requestsAt(quint16 address) const;

    PtyPair *pty = nullptr;
    SimDevice *device = nullptr;
    MainWindow *w = nullptr;
};
