#pragma once

#include <QThread>

class SimDevice;

// Runs a simulated device on a thread of its own while it lives, so that
// the device reads and answers while the test's thread is blocked. The
// device's port is reopened on that thread; at the end the device comes
// back to the thread that made this, its port open again there.
class DeviceThread
{
public:
    explicit DeviceThread(SimDevice *device);
    ~DeviceThread();

    DeviceThread(const DeviceThread &) = delete;
    DeviceThread &operator=(const DeviceThread &) = delete;

    // Whether the device's port opened on its thread.
    bool isReady() const { return m_ready; }

private:
    SimDevice *m_device;
    QThread m_thread;
    QThread *m_home;
    bool m_ready = false;
};
