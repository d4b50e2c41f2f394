#pragma once
// libAud.so loaded from the program folder by path with dlopen, as the viewer loads it.
#include "aud/Aud.h"

#include <QString>

namespace audtest {

class AudLibrary {
public:
    AudLibrary();
    ~AudLibrary();
    AudLibrary(const AudLibrary&) = delete;
    AudLibrary& operator=(const AudLibrary&) = delete;

    static QString path();  // <program folder>/libAud.so
    bool loaded() const { return decode_ != nullptr; }
    QString error() const { return error_; }
    Aud2WavFunction entry() const { return decode_; }

    // Aud2Wav with the right access string, or with `access` as given.
    int decode(const QString& src, const QString& dst) const;
    int decodeWithAccess(const QString& src, const QString& dst, const char* access) const;

private:
    void* handle_ = nullptr;
    Aud2WavFunction decode_ = nullptr;
    QString error_;
};

}  // namespace audtest
