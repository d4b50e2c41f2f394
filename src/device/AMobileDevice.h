#pragma once
// TAMoblieDevice: one phone the module has been told about. It connects (and learns
// whether the phone is jailbroken from the file service it can start), reads the phone's
// details, and offers the phone's file system over that file service.
//
// Device paths are "/"-separated and absolute; relative ones are taken from
// CurrentDirectory (empty means "/"). Text goes to the library as UTF-8.
#include "device/AMoblieDeviceModuleDef.h"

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

class TAMoblieDevice {
public:
    explicit TAMoblieDevice(am_device* device);

    bool Connect();
    bool DisConnect();

    QString GetAMDeviceCopyValue(am_device* device, const QString& Value);
    // The file service's device information as "name=value" lines joined by CR LF.
    QString GetDeviceInfo();

    void GetDirectories(const QString& Path, QStringList& Dest);
    void GetFiles(const QString& Path, QStringList& Dest);
    // One listing of a folder (as GetDirectories and GetFiles see it), each entry's
    // attributes read once; "." and ".." are left out. Empty unless connected.
    QVector<TDeviceEntry> GetEntries(const QString& Path);
    // The attributes of one path (not normalised), with the request's result in InfoError.
    TDeviceEntry GetEntry(const QString& Path);
    bool IsDirectory(const QString& Path);
    // Size in bytes; 0 when unknown. 64-bit, so files of 2 GB and more keep their size.
    qint64 GetFileSize(const QString& Path);
    void GetFileInfo(const QString& Path, qint64& Size, bool& IsDirectory);
    // Adds the path's attributes to Dest as "name=value" lines (empty values left out).
    void GetFileInfo(const QString& Path, QStringList& Dest);
    QString Get_st_ifmt(const QString& Path);
    int GetFileType(const QString& Path);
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
    void listFolder(const QString& Path, QStringList& Dest, bool folders);
    bool isDirectoryUtf8(const QByteArray& path);
    uint32_t fileInfoUtf8(const QByteArray& path, QStringList& Dest);
    void fileInfoUtf8(const QByteArray& path, qint64& Size, bool& IsDirectory);
    void entryInfoUtf8(const QByteArray& path, TDeviceEntry& entry);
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
