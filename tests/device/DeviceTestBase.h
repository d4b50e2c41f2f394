#pragma once
// A fixture for the device binding: fakephone running, the module made, its libraries
// loaded from the build's support folder and its notifications subscribed.
#include "FakePhoneTestBase.h"
#include "device/AMobileDevice.h"
#include "device/AMobileDeviceModule.h"

#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

// Lets the GUI thread handle posted events until `done` holds; false after 10 s.
bool waitUntil(const std::function<bool()>& done);

class DeviceTest : public FakePhoneTest {
protected:
    void TearDown() override;

    // Starts fakephone with `extra`, then the module as the transfer window makes it. The
    // connect event connects the device, as the transfer window does.
    bool startModule(const QStringList& extra = {});
    // Makes, loads and subscribes the module (fakephone already running).
    bool makeModule();
    // Waits for the first phone and returns its device object, connected or not.
    TAMoblieDevice* waitForDevice();

    std::unique_ptr<TAMobileDeviceModule> module_;
    std::vector<TAMoblieDevice*> connected_;     // OnDeviceConnect, in order
    std::vector<TAMoblieDevice*> disconnected_;  // OnDeviceDisconnect, in order
    std::vector<bool> connectResults_;           // what Connect returned in each event
    std::vector<QThread*> eventThreads_;         // where each event ran
};

}  // namespace testsupport
