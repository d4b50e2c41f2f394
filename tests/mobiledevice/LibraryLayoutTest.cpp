// The two libraries are where the viewer loads them from, under the names it uses, and
// export every function of its table.
#include "mobiledevice/MobileDevice.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstddef>
#include <dlfcn.h>

namespace {

// Both libraries are looked up under the build's support folder in fixed subfolders. The trailing
// slash lets a library name be appended directly.
const QString kDeviceFolder = QStringLiteral(CHATVANE_SUPPORT_DIR "/Apple/Mobile Device Support/");
const QString kSupportFolder = QStringLiteral(CHATVANE_SUPPORT_DIR "/Apple/Apple Application Support/");
const QString kDeviceLibrary = QStringLiteral("libiTunesMobileDevice.so");
const QString kCoreFoundationLibrary = QStringLiteral("libCoreFoundation.so");

// Rows 4 to 34 of the viewer's function table, in order.
const char* const kDeviceRows[] = {"AMDeviceNotificationSubscribe",
                                   "AMDeviceNotificationUnsubscribe",
                                   "AMDeviceConnect",
                                   "AMDeviceDisconnect",
                                   "AMDeviceIsPaired",
                                   "AMDeviceValidatePairing",
                                   "AMDeviceStartSession",
                                   "AMDeviceStopSession",
                                   "AMDeviceStartService",
                                   "AMDeviceCopyValue",
                                   "AFCConnectionOpen",
                                   "AFCConnectionClose",
                                   "AFCDirectoryOpen",
                                   "AFCDirectoryRead",
                                   "AFCDirectoryClose",
                                   "AFCDirectoryCreate",
                                   "AFCDeviceInfoOpen",
                                   "AFCFileInfoOpen",
                                   "AFCKeyValueRead",
                                   "AFCKeyValueClose",
                                   "AFCRemovePath",
                                   "AFCRenamePath",
                                   "AFCFileRefOpen",
                                   "AFCFileRefClose",
                                   "AFCFileRefRead",
                                   "AFCFileRefWrite",
                                   "AFCFlushData",
                                   "AFCFileRefSeek",
                                   "AFCFileRefTell",
                                   "AFCFileRefSetFileSize",
                                   "AMDeviceTransferApplication"};
// Rows 1 to 3.
const char* const kCoreFoundationRows[] = {"CFStringCreateWithCString", "CFPropertyListCreateFromXMLData",
                                           "CFPropertyListCreateXMLData"};

// The count ties the list to 31 names. The offset checks pin device_id, product_id and serial in
// am_device, the fields NotificationLog copies from each announced device, so moving them fails at
// compile time.
static_assert(sizeof(kDeviceRows) / sizeof(kDeviceRows[0]) == 31, "31 device rows");
static_assert(offsetof(am_device, device_id) == 16, "device_id at 16");
static_assert(offsetof(am_device, product_id) == 20, "product_id at 20");
static_assert(offsetof(am_device, serial) == 24, "serial at 24");

}  // namespace

// Loads each library from its folder and looks up each name it must export. A missing symbol is
// reported by name, and the loop goes on to check the rest.
TEST(LibraryLayoutTest, BothLibrariesSitInTheSupportFoldersAndExportEveryRow)
{
    struct Case {
        QString path;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {kDeviceFolder + kDeviceLibrary, {std::begin(kDeviceRows), std::end(kDeviceRows)}},
        {kSupportFolder + kCoreFoundationLibrary, {std::begin(kCoreFoundationRows), std::end(kCoreFoundationRows)}},
    };
    for (const Case& c : cases) {
        // RTLD_NOW resolves every undefined symbol at load, so a library whose dependencies cannot
        // be found fails here with dlerror's message. RTLD_LOCAL keeps its symbols out of later
        // lookups.
        void* handle = dlopen(QFile::encodeName(c.path).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* name : c.names)
            EXPECT_NE(dlsym(handle, name), nullptr) << name;
        dlclose(handle);
    }
}

// Copies both libraries into a fresh temporary base under the same subfolder names, then asks ldd
// where the copied device library finds its CoreFoundation dependency.
TEST(LibraryLayoutTest, TheDeviceLibraryFindsCoreFoundationBesideItWhereverTheFoldersAre)
{
    // The viewer may load both from a base folder of the user's choosing (CommonProgramFiles).
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString device = base.path() + QStringLiteral("/Apple/Mobile Device Support/");
    const QString support = base.path() + QStringLiteral("/Apple/Apple Application Support/");
    ASSERT_TRUE(QDir().mkpath(device) && QDir().mkpath(support));
    ASSERT_TRUE(QFile::copy(kDeviceFolder + kDeviceLibrary, device + kDeviceLibrary));
    ASSERT_TRUE(QFile::copy(kSupportFolder + kCoreFoundationLibrary, support + kCoreFoundationLibrary));

    QProcess ldd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With LD_LIBRARY_PATH removed, the dependency must be found through the library's own search
    // path or the system's, not through the test environment.
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    ldd.setProcessEnvironment(env);
    ldd.start(QStringLiteral("ldd"), {device + kDeviceLibrary});
    // ldd is given at most 20 seconds.
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // An ldd line looks like "libCoreFoundation.so => /path (0x...)", and the path is the text
    // between the arrow and " (0x".
    const QString marker = QStringLiteral("libCoreFoundation.so => ");
    const int from = out.indexOf(marker);
    ASSERT_GE(from, 0) << out.toStdString();
    const int to = out.indexOf(QStringLiteral(" (0x"), from);
    const QString found = out.mid(from + marker.size(), to - from - marker.size());
    // Canonical paths are compared, so symlinks or different spellings of the temporary path still
    // match the copy. The full ldd output is printed on failure.
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(support + kCoreFoundationLibrary).canonicalFilePath())
        << out.toStdString();
}
