/*
 * Opens libAud.so from the program folder with dlopen and looks up Aud2Wav, keeping the handle
 * until the destructor closes it so the pointer stays usable. On failure decode_ stays null and
 * error_ holds the reason for loaded() and error(); the decode calls convert Qt paths with
 * QFile::encodeName.
 */
#include "AudLibrary.h"

#include "aud/AudAccess.h"
#include "support/TestSupport.h"

#include <QFile>

#include <dlfcn.h>

namespace audtest {

QString AudLibrary::path() { return testsupport::binDir() + QStringLiteral("/libAud.so"); }

AudLibrary::AudLibrary()
{
    handle_ = dlopen(QFile::encodeName(path()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = QString::fromLocal8Bit(dlerror());
        return;
    }
    decode_ = reinterpret_cast<Aud2WavFunction>(dlsym(handle_, "Aud2Wav"));
    if (!decode_)
        error_ = QStringLiteral("no Aud2Wav in ") + path();
}

AudLibrary::~AudLibrary()
{
    if (handle_)
        dlclose(handle_);
}

int AudLibrary::decode(const QString& src, const QString& dst) const
{
    return decodeWithAccess(src, dst, AUD_ACCESS_STRING);
}

int AudLibrary::decodeWithAccess(const QString& src, const QString& dst, const char* access) const
{
    return decode_(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData(), access);
}

}  // namespace audtest
