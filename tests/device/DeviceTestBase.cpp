/*
 * Implements the device fixture: a bounded wait that pumps the GUI thread's event loop, and the
 * setup that builds the module, records every connect and disconnect event it raises, then loads
 * and subscribes it. startModule starts fakephone before makeModule, so the phone is already there
 * when notifications are subscribed. waitForDevice then pumps events until the first connect event
 * has recorded a device. TearDown destroys the module.
 */
#include "DeviceTestBase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace testsupport {

bool waitUntil(const std::function<bool()>& done)
{
    // done is checked before the deadline, so a condition that already holds returns true at once;
    // otherwise each round handles events for at most 50 ms.
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void DeviceTest::TearDown() { module_.reset(); }

bool DeviceTest::startModule(const QStringList& extra) { return startPhone(extra) && makeModule(); }

bool DeviceTest::makeModule()
{
    // ModuleLoadingTest shows InitialModule looking for its libraries below the folder this
    // variable names, so it must be set before the module loads.
    qputenv("CommonProgramFiles", QByteArrayLiteral(CHATVANE_SUPPORT_DIR));
    module_ = std::make_unique<TAMobileDeviceModule>();
    // The closed-window test expects this global to be null again once the module is destroyed.
    MobileDeviceModule = module_.get();
    // Each event records its thread, its device and what Connect returned, so index i of
    // connected_ and connectResults_ describe the same event.
    module_->setOnDeviceConnect([this](TAMobileDeviceModule*, TAMoblieDevice* device) {
        eventThreads_.push_back(QThread::currentThread());
        connected_.push_back(device);
        connectResults_.push_back(device->Connect());
    });
    module_->setOnDeviceDisconnect([this](TAMobileDeviceModule*, TAMoblieDevice* device) {
        eventThreads_.push_back(QThread::currentThread());
        disconnected_.push_back(device);
    });
    // Failures are added with ADD_FAILURE rather than asserted, because this returns bool; callers
    // wrap it in ASSERT_TRUE.
    if (!module_->InitialModule()) {
        ADD_FAILURE() << "the libraries did not load";
        return false;
    }
    if (!module_->Subscribe()) {
        ADD_FAILURE() << "subscription refused: " << module_->LastErrCode();
        return false;
    }
    return true;
}

TAMoblieDevice* DeviceTest::waitForDevice()
{
    // Later events do not change the answer: it is always the first device announced.
    if (!waitUntil([this] { return !connected_.empty(); })) {
        ADD_FAILURE() << "no phone announced";
        return nullptr;
    }
    return connected_.front();
}

}  // namespace testsupport
