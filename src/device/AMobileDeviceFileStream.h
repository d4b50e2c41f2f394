#pragma once
// Byte streams over files on the phone. TAMobileDeviceHandleStream works on a file already
// open in the file service; TAMobileDeviceFileStream opens one by its device path on a
// connected device. Failures to open or read raise std::runtime_error with the message
// the transfer log shows.
#include "device/AMobileDeviceModuleDef.h"

#include <QString>

#include <cstdint>
#include <functional>

class TAMoblieDevice;

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TAMobileDeviceHandleStream {
public:
    using TProgressStep = std::function<void(TAMobileDeviceHandleStream* Sender, uint32_t Step)>;

    // Takes an open file; opens nothing. Mode 2 reads, mode 3 writes, others do neither.
    TAMobileDeviceHandleStream(afc_connection* conn, uint64_t handle, uint8_t mode);
    virtual ~TAMobileDeviceHandleStream();
    TAMobileDeviceHandleStream(const TAMobileDeviceHandleStream&) = delete;
    TAMobileDeviceHandleStream& operator=(const TAMobileDeviceHandleStream&) = delete;

    virtual void SetSize(int32_t NewSize);
    virtual void SetSize(int64_t NewSize);
    // One library read of up to Count bytes; returns what arrived (0 at the end of the file).
    virtual int32_t Read(void* Buffer, int32_t Count);
    // Returns Count, or 0 when the library did not take the bytes.
    virtual int32_t Write(const void* Buffer, int32_t Count);
    // Moves from the start, the current position or the end; returns the new position,
    // or -1 when the file service refused (the code is in LastErrCode).
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin);

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t value) { Seek(value, soBeginning); }
    int64_t Size();

    uint64_t Handle() const { return FHandle; }
    const TProgressStep& OnProgressStep() const { return FOnProgressStep; }
    void setOnProgressStep(TProgressStep step) { FOnProgressStep = std::move(step); }
    int32_t LastErrCode() const { return FLastErrCode; }

protected:
    int32_t FLastErrCode = 0;
    afc_connection* FConn = nullptr;
    uint64_t FHandle = 0;
    uint8_t FOpenMode = 0;
    TProgressStep FOnProgressStep;
};

class TAMobileDeviceFileStream : public TAMobileDeviceHandleStream {
public:
    // Opens FileName on Device's file-service connection with Mode; raises
    // "AFCFileRefOpen failed with error 0x" + 8 hex digits when the phone refuses.
    TAMobileDeviceFileStream(TAMoblieDevice* Device, const QString& FileName, uint8_t Mode);

    // The library's last result on this stream: the open's, until an operation replaces it.
    uint32_t OpenResult() const { return static_cast<uint32_t>(FLastErrCode); }

private:
    struct OpenedFile {
        uint64_t handle;
        uint32_t result;
    };
    static OpenedFile open(TAMoblieDevice* Device, const QString& FileName, uint8_t Mode);
    TAMobileDeviceFileStream(TAMoblieDevice* Device, uint8_t Mode, OpenedFile opened);
};

// A library code as 8 upper-case hexadecimal digits ("0000000A").
QString hexCode(uint32_t code);
