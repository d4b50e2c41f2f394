/*
 * Gives each test a new temporary folder with a phone subfolder that fakephone serves as the
 * phone's files, plus helpers that read and write those files directly on the host. PhoneClient
 * walks the libimobiledevice chain: device, lockdownd handshake, service start, then file-service
 * client. It keeps each handle so its destructor can free them in reverse order. readWholeFile and
 * writeWholeFile wrap the file-service open, read or write, and close calls, and report the first
 * error that occurs.
 */
#include "FakePhoneTestBase.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace testsupport {

void FakePhoneTest::SetUp()
{
    // A fatal failure in SetUp makes gtest skip the test body.
    ASSERT_TRUE(tmp_.isValid());
    phoneDir_ = tmp_.path() + QStringLiteral("/phone");
    ASSERT_TRUE(QDir().mkpath(phoneDir_));
}

QString FakePhoneTest::phonePath(const QString& relative) const { return phoneDir_ + QLatin1Char('/') + relative; }

void FakePhoneTest::writePhoneFile(const QString& relative, const QByteArray& bytes) const
{
    ASSERT_TRUE(writeFile(phonePath(relative), bytes)) << relative.toStdString();
}

QByteArray FakePhoneTest::readPhoneFile(const QString& relative) const
{
    QFile f(phonePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool FakePhoneTest::startPhone(const QStringList& extra)
{
    const bool ok = phone_.start(phoneDir_, extra);
    // ADD_FAILURE marks the test failed but does not return; the caller's ASSERT_TRUE on the
    // result is what stops the test.
    if (!ok)
        ADD_FAILURE() << "fakephone did not start: " << phone_.error().toStdString();
    return ok;
}

PhoneClient::~PhoneClient()
{
    if (afc)
        afc_client_free(afc);
    if (lockdown)
        lockdownd_client_free(lockdown);
    if (device)
        idevice_free(device);
}

std::string PhoneClient::open(const std::string& udid, const char* service)
{
    if (idevice_new_with_options(&device, udid.c_str(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS)
        return "no device " + udid;
    const lockdownd_error_t handshake = lockdownd_client_new_with_handshake(device, &lockdown, "tests");
    if (handshake != LOCKDOWN_E_SUCCESS)
        return "handshake failed: " + std::to_string(handshake);
    lockdownd_service_descriptor_t descriptor = nullptr;
    // Kept in the struct so a test can check why a service was refused, even though open() only
    // returns text.
    serviceError = lockdownd_start_service(lockdown, service, &descriptor);
    if (serviceError != LOCKDOWN_E_SUCCESS)
        return "service refused: " + std::to_string(serviceError);
    const afc_error_t e = afc_client_new(device, descriptor, &afc);
    // The descriptor is needed only to create the client, so it is freed right after, whether or
    // not creation worked.
    lockdownd_service_descriptor_free(descriptor);
    return e == AFC_E_SUCCESS ? std::string() : "afc client failed: " + std::to_string(e);
}

afc_error_t readWholeFile(afc_client_t afc, const char* path, QByteArray* out, uint32_t piece)
{
    uint64_t handle = 0;
    afc_error_t e = afc_file_open(afc, path, AFC_FOPEN_RDONLY, &handle);
    if (e != AFC_E_SUCCESS)
        return e;
    out->clear();
    QByteArray buffer(static_cast<int>(piece), '\0');
    for (;;) {
        uint32_t got = 0;
        e = afc_file_read(afc, handle, buffer.data(), piece, &got);
        // A read of 0 bytes marks the end of the file; e is still success then, so a complete read
        // returns AFC_E_SUCCESS.
        if (e != AFC_E_SUCCESS || got == 0)
            break;
        out->append(buffer.constData(), static_cast<int>(got));
    }
    afc_file_close(afc, handle);
    return e;
}

afc_error_t writeWholeFile(afc_client_t afc, const char* path, const QByteArray& bytes)
{
    uint64_t handle = 0;
    afc_error_t e = afc_file_open(afc, path, AFC_FOPEN_WRONLY, &handle);
    if (e != AFC_E_SUCCESS)
        return e;
    uint32_t written = 0;
    e = afc_file_write(afc, handle, bytes.constData(), static_cast<uint32_t>(bytes.size()), &written);
    const afc_error_t closed = afc_file_close(afc, handle);
    // A short write counts as AFC_E_WRITE_ERROR; a write error wins over a close error, and the
    // close result is returned only when the write succeeded.
    if (e == AFC_E_SUCCESS && written != static_cast<uint32_t>(bytes.size()))
        e = AFC_E_WRITE_ERROR;
    return e != AFC_E_SUCCESS ? e : closed;
}

}  // namespace testsupport
