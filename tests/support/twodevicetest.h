#pragma once

#include "tests/support/boxcatcher.h"
#include "tests/support/devicetest.h"

#include <QList>
#include <QString>

#include <memory>

// Device A (DeviceTest's device) and device B, each at its own
// pseudo-terminal pair, with a shown window that logs in to one of them
// through the Connect command, and a catcher for the boxes shown.
class TwoDeviceTest : public DeviceTest
{
    Q_OBJECT

protected:
    // Both devices, a shown window (client time-out 300 ms, no retries)
    // and the box catcher.
    void startTwoDevices();
    void stopTwoDevices();

    // The Connect command with a login on target at the other end of pair;
    // target's model name is model (no family code: no page gated). The
    // target's request log and the boxes are cleared afterwards.
    void login(SimDevice *target, PtyPair *pair, const QString &model);
    // Connect pressed on the open link: the link closes.
    void logout();
    // After delayMs of real time (during a command's wait): Disconnect, then
    // a login to device B.
    void switchToBAfter(int delayMs);

    // Waits until target has logged requests requests, then a little more.
    void settle(SimDevice *target, int requests);
    static QList<SimDevice::Request> writesOf(const SimDevice *target);

    PtyPair *pty2 = nullptr;
    SimDevice *deviceB = nullptr;
    std::unique_ptr<BoxCatcher> boxes;
    bool switchedToB = false;
};
