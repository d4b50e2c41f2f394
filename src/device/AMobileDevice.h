// TAMoblieDevice (the class keeps that spelling), the device object: one phone the module
// has been told about. It connects (and learns whether the phone is jailbroken from the
// file service it can start), reads the phone's details, and offers the phone's file
// system over that file service.
//
// Device paths are "/"-separated and absolute; relative ones are taken from
// CurrentDirectory (empty means "/"). Text goes to the library as UTF-8.
#pragma once
#include "device/AMobileDeviceModuleDef.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct TDeviceDetailInfo {
    QString DeviceName;
    QString DeviceClass;
    QString ProductType;
    QString ProductVersion;
    QString SerialNumber;
    QString ActivationState;
    QString BasebandVersion;
    QString BuildVersion;
    QString FirmwareVersion;
    QString IMEI;
    QString ICCID;
    QString IMSI;
    QString ModelNumber;
    QString PhoneNumber;
    QString SIMStatus;
    QString UDID;
};

// One entry of a folder listing with the attributes read for it.
struct TDeviceEntry {
    QString Name;
    bool IsDirectory = false;  // a folder, or a link that opens as one
    qint64 Size = 0;           // "st_size"; 0 when unknown
    QString st_ifmt;           // the raw "st_ifmt" value, untrimmed
    uint32_t InfoError = 0;    // the attribute request's result; not 0: nothing above is known
};

// The result of a call that could not reach the library: none is loaded, or the device
// is not connected.
constexpr uint32_t kDeviceCallUnavailable = 0xFFFFFFFFu;

class TAMoblieDevice {
public:
    explicit TAMoblieDevice(am_device* device);

    bool Connect();
    bool DisConnect();

    QString GetAMDeviceCopyValue(am_device* device, const QString& Value);

    // The calls below return the library's result as it gave it (0: success) and their
    // answer in the last parameter, which a failed call leaves as it was.
    // kDeviceCallUnavailable: no library loaded, or (for listings) not connected.

    // The file service's device information as "name=value" lines joined by CR LF.
    [[nodiscard]] uint32_t GetDeviceInfo(QString& Dest);
    // Add the names of the subfolders (GetDirectories) or of the other entries (GetFiles)
    // to Dest. An entry whose attributes could not be read is in neither list, and its
    // result is returned.
    [[nodiscard]] uint32_t GetDirectories(const QString& Path, QStringList& Dest);
    [[nodiscard]] uint32_t GetFiles(const QString& Path, QStringList& Dest);
    // One listing of a folder (as GetDirectories and GetFiles see it), each entry's
    // attributes read once (each with its own result in InfoError); "." and ".." are
    // left out. The entries are added to Dest.
    [[nodiscard]] uint32_t GetEntries(const QString& Path, QVector<TDeviceEntry>& Dest);
    // The attributes of one path (not normalised), with the request's result in InfoError.
    TDeviceEntry GetEntry(const QString& Path);
    // True for a folder (or a link that opens as one); false when it is not one or its
    // attributes could not be read (the library's result is then in LastErrCode).
    bool IsDirectory(const QString& Path);
    // Size in bytes. 64-bit, so files of 2 GB and more keep their size.
    [[nodiscard]] uint32_t GetFileSize(const QString& Path, qint64& Size);
    [[nodiscard]] uint32_t GetFileInfo(const QString& Path, qint64& Size, bool& IsDirectory);
    // Adds the path's attributes to Dest as "name=value" lines (empty values left out).
    [[nodiscard]] uint32_t GetFileInfo(const QString& Path, QStringList& Dest);
    // The raw "st_ifmt" value, untrimmed.
    [[nodiscard]] uint32_t Get_st_ifmt(const QString& Path, QString& Dest);
    // The kind: S_IFREG 1, S_IFDIR 2, S_IFBLK 3, S_IFCHR 4, S_IFIFO 5, S_IFLNK 6, S_IFMT 7,
    // S_IFSOCK 8; 9 for an empty or unknown kind.
    [[nodiscard]] uint32_t GetFileType(const QString& Path, int& Dest);
    bool Exists(const QString& Path);
    bool CreateDirectory(const QString& Path);
    bool DeleteDirectory(const QString& Path);
    bool DeleteDirectory(const QString& Path, bool Recursive);
    bool DeleteFile(const QString& Path);
    bool Rename(const QString& SourceName, const QString& DestName);
    QString GetDirectoryRoot(const QString& Path) const;

    // Joins two device paths and resolves "." and "..": Path2 applied to the base Path1.
    static QString FillPath(const QString& Path1, const QString& Path2);

    am_device* Device() const { return FDevice; }
    void setDevice(am_device* device) { FDevice = device; }
    const TDeviceDetailInfo& DeviceDetailInfo() const { return FDeviceDetailInfo; }
    bool Connected() const { return FIsConnect; }
    bool ReConnect() const { return FReConnect; }
    void setReConnect(bool value) { FReConnect = value; }
    const QString& CurrentDirectory() const { return FCurrentDirectory; }
    void setCurrentDirectory(const QString& value) { FCurrentDirectory = value; }
    TJailBreakedStatus JailBreakedStatus() const { return FJailBreakedStatus; }
    afc_connection* AFCHandle() const { return FAFCHandle; }
    afc_connection* AFConnection() const { return FAFConnection; }
    uint32_t LastErrCode() const { return FLastErrCode; }

private:
    void ReadDeviceDetailInfo();
    static QString CFStringToText(CFStringRef value);
    bool startService(const char* name);
    uint32_t listFolder(const QString& Path, QStringList& Dest, bool folders);
    uint32_t fileInfoUtf8(const QByteArray& path, QStringList& Dest);
    uint32_t entryInfoUtf8(const QByteArray& path, TDeviceEntry& entry);
    void deleteTree(const QString& Path);
    bool removeLink(const QString& folder);
    void giveUp();

    bool FReConnect = false;
    am_device* FDevice = nullptr;
    TDeviceDetailInfo FDeviceDetailInfo;
    uint32_t FLastErrCode = 0;
    TJailBreakedStatus FJailBreakedStatus = jbsUnknown;
    bool FIsConnect = false;
    QString FCurrentDirectory;
    afc_connection* FAFCHandle = nullptr;
    afc_connection* FAFConnection = nullptr;
};

// The value of `name` in a list of "name=value" lines (the first match), or empty text.
QString infoValue(const QStringList& lines, const QString& name);
