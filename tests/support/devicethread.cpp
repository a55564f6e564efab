/*
 * Closes the device's port before each move between threads and reopens it after the move, with
 * blocking calls that keep the two threads in step.
 */
#include "tests/support/devicethread.h"

#include "tests/support/simdevice.h"

#include <QMetaObject>

DeviceThread::DeviceThread(SimDevice *device)
    : m_device(device), m_home(QThread::currentThread())
{
    const QString port = m_device->portName();
    m_device->close();
    m_thread.start();
    m_device->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_device, [this, port] { m_ready = m_device->open(port); }, Qt::BlockingQueuedConnection);
}

DeviceThread::~DeviceThread()
{
    const QString port = m_device->portName();
    QThread *home = m_home;
    SimDevice *device = m_device;
    // Runs on the device's current thread, because moveToThread can push an object away from there
    // but not pull it.
    QMetaObject::invokeMethod(
        m_device,
        [device, home] {
            device->close();
            device->moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_device->open(port);
}
