/*
 * Implements byte streams over files in the phone's file service by calling through the
 * process-wide function table. Each operation fetches its row at the moment of use, so a missing
 * table or row becomes an error code rather than a call. TAMobileDeviceHandleStream owns a handle
 * and closes it on destruction, and every operation records the library result in FLastErrCode.
 * TAMobileDeviceFileStream runs the static open before the base constructor, so a refused open
 * raises before any handle exists that would need closing.
 */
#include "device/AMobileDeviceFileStream.h"

#include "device/AMobileDevice.h"
#include "device/AMoblieDeviceFuncModule.h"

#include <limits>
#include <stdexcept>

namespace {

constexpr uint32_t kInvalidArgument = 7;  // the file service's "invalid argument"
// Recorded when the table or the needed row is absent, so LastErrCode reads as FFFFFFFF instead of
// a library code.
constexpr uint32_t kNoLibrary = 0xFFFFFFFFu;

// Fetches one row of MobileDeviceFuncs at each call. It yields null when no module has made the
// table, or after the module's destructor has freed it.
template <class Fn> Fn fn(Fn TAMoblieDeviceFuncModule::*field)
{
    return MobileDeviceFuncs ? MobileDeviceFuncs->*field : nullptr;
}

[[noreturn]] void raise(const QString& message) { throw std::runtime_error(message.toStdString()); }

}  // namespace

QString hexCode(uint32_t code) { return QString::asprintf("%08X", code); }

TAMobileDeviceHandleStream::TAMobileDeviceHandleStream(afc_connection* conn, uint64_t handle, uint8_t mode)
    : FConn(conn),
      FHandle(handle),
      FOpenMode(mode)
{}

TAMobileDeviceHandleStream::~TAMobileDeviceHandleStream()
{
    if (FHandle != 0) {
        const auto close = fn(&TAMoblieDeviceFuncModule::lpf_AFCFileRefClose);
        if (close)
            FLastErrCode = static_cast<int32_t>(close(FConn, FHandle));
        // Zeroed so the close runs only once; a handle of 0 means nothing is open.
        FHandle = 0;
    }
}

void TAMobileDeviceHandleStream::SetSize(int32_t NewSize) { SetSize(static_cast<int64_t>(NewSize)); }

void TAMobileDeviceHandleStream::SetSize(int64_t NewSize)
{
    const auto setSize = fn(&TAMoblieDeviceFuncModule::lpf_AFCFileRefSetFileSize);
    // The library takes 32 bits; a size it cannot take is refused rather than cut.
    if (!setSize || NewSize < 0 || NewSize > std::numeric_limits<uint32_t>::max()) {
        // Example: a NewSize of 5000000000 exceeds 4294967295, so with the row present the code
        // becomes 7 and the library is not called.
        FLastErrCode = static_cast<int32_t>(setSize ? kInvalidArgument : kNoLibrary);
        return;
    }
    FLastErrCode = static_cast<int32_t>(setSize(FConn, FHandle, static_cast<uint32_t>(NewSize)));
}

int32_t TAMobileDeviceHandleStream::Read(void* Buffer, int32_t Count)
{
    if (FOpenMode != amd::kOpenForReading)
        raise(QStringLiteral("Stream open for write only"));
    if (Count <= 0)
        raise(QStringLiteral("Stream Read Count error"));
    const auto read = fn(&TAMoblieDeviceFuncModule::lpf_AFCFileRefRead);
    // len goes in as the buffer size and is read back after the call as the count to report and
    // return.
    uint32_t len = static_cast<uint32_t>(Count);
    const uint32_t result = read ? read(FConn, FHandle, Buffer, &len) : kNoLibrary;
    FLastErrCode = static_cast<int32_t>(result);
    if (result != 0)
        raise(QStringLiteral("AFCFileRefRead error = 0x") + hexCode(result));
    if (FOnProgressStep)
        FOnProgressStep(this, len);
    return static_cast<int32_t>(len);
}

int32_t TAMobileDeviceHandleStream::Write(const void* Buffer, int32_t Count)
{
    if (FOpenMode != amd::kOpenForWriting)
        raise(QStringLiteral("Stream open for read only"));
    if (Count <= 0)
        return 0;
    const auto write = fn(&TAMoblieDeviceFuncModule::lpf_AFCFileRefWrite);
    // The row takes the length by value, so success reports the full Count as written.
    const uint32_t result = write ? write(FConn, FHandle, Buffer, static_cast<uint32_t>(Count)) : kNoLibrary;
    FLastErrCode = static_cast<int32_t>(result);
    // A refused write reports no bytes written, so that copying code notices.
    if (result != 0)
        return 0;
    if (FOnProgressStep)
        FOnProgressStep(this, static_cast<uint32_t>(Count));
    return Count;
}

int64_t TAMobileDeviceHandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const auto seek = fn(&TAMoblieDeviceFuncModule::lpf_AFCFileRefSeek);
    const auto tell = fn(&TAMoblieDeviceFuncModule::lpf_AFCFileRefTell);
    if (!seek || !tell) {
        FLastErrCode = static_cast<int32_t>(kNoLibrary);
        return -1;
    }
    // The library takes a 32-bit offset: unsigned from the start, signed otherwise.
    const bool fits = Origin == soBeginning ? Offset >= 0 && Offset <= std::numeric_limits<uint32_t>::max()
                                            : Offset >= std::numeric_limits<int32_t>::min()
                                                  && Offset <= std::numeric_limits<int32_t>::max();
    // Example: from soCurrent, -5 fits and is passed as the bit pattern 0xFFFFFFFB; from
    // soBeginning, -5 is refused with code 7.
    if (!fits) {
        FLastErrCode = static_cast<int32_t>(kInvalidArgument);
        return -1;
    }
    FLastErrCode =
        static_cast<int32_t>(seek(FConn, FHandle, static_cast<uint32_t>(Offset), static_cast<uint32_t>(Origin)));
    if (FLastErrCode != 0)
        return -1;
    // The seek row returns only a result code, so the new position comes from a tell afterwards.
    uint32_t at = 0;
    FLastErrCode = static_cast<int32_t>(tell(FConn, FHandle, &at));
    return FLastErrCode == 0 ? static_cast<int64_t>(at) : -1;
}

int64_t TAMobileDeviceHandleStream::Size()
{
    // Saves the position, seeks to the end to learn the size, then goes back. If the first seek
    // fails, nothing is restored, and LastErrCode afterwards holds the restoring seek's result.
    const int64_t at = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    if (at >= 0)
        Seek(at, soBeginning);
    return size;
}

TAMobileDeviceFileStream::OpenedFile TAMobileDeviceFileStream::open(TAMoblieDevice* Device, const QString& FileName,
                                                                    uint8_t Mode)
{
    const auto fileOpen = fn(&TAMoblieDeviceFuncModule::lpf_AFCFileRefOpen);
    OpenedFile opened{0, kNoLibrary};
    // A null Device or a missing row leaves result at kNoLibrary. The check below then raises
    // before the delegated constructor would dereference Device.
    if (fileOpen && Device)
        opened.result = fileOpen(Device->AFConnection(), FileName.toUtf8().constData(), Mode, 0, &opened.handle);
    if (opened.result != 0)
        raise(QStringLiteral("AFCFileRefOpen failed with error 0x") + hexCode(opened.result));
    return opened;
}

// The open's outcome is an argument of the delegation, so it is evaluated before any base
// construction.
TAMobileDeviceFileStream::TAMobileDeviceFileStream(TAMoblieDevice* Device, const QString& FileName, uint8_t Mode)
    : TAMobileDeviceFileStream(Device, Mode, open(Device, FileName, Mode))
{}

TAMobileDeviceFileStream::TAMobileDeviceFileStream(TAMoblieDevice* Device, uint8_t Mode, OpenedFile opened)
    : TAMobileDeviceHandleStream(Device->AFConnection(), opened.handle, Mode)
{
    FLastErrCode = static_cast<int32_t>(opened.result);
}
