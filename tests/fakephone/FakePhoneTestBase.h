#pragma once
// A fixture with a phone folder and a running fakephone, and a client made of the stock
// libimobiledevice calls (usbmux, lockdownd handshake, a file service).
#include "FakePhoneProcess.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class FakePhoneTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Absolute host path of a path inside the phone folder.
    QString phonePath(const QString& relative) const;
    void writePhoneFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readPhoneFile(const QString& relative) const;

    // Starts fakephone on the phone folder; a test stops on failure via ASSERT_TRUE.
    bool startPhone(const QStringList& extra = {});

    QTemporaryDir tmp_;
    QString phoneDir_;
    FakePhoneProcess phone_;
};

// One client connection: device, lockdownd with a session, and one file service.
struct PhoneClient {
    ~PhoneClient();
    // Connects to phone `udid` and starts `service` ("com.apple.afc2"/"com.apple.afc").
    // Returns the first error as text, empty on success.
    std::string open(const std::string& udid, const char* service);

    idevice_t device = nullptr;
    lockdownd_client_t lockdown = nullptr;
    afc_client_t afc = nullptr;
    lockdownd_error_t serviceError = LOCKDOWN_E_SUCCESS;
};

// Reads a whole file through the file service in pieces of `piece` bytes.
afc_error_t readWholeFile(afc_client_t afc, const char* path, QByteArray* out, uint32_t piece = 61440);

// Writes a whole file (mode 3: create or truncate).
afc_error_t writeWholeFile(afc_client_t afc, const char* path, const QByteArray& bytes);

}  // namespace testsupport
