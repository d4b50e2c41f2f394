// Loading the two libraries and filling the function table.
#include "device/AMoblieDeviceFuncModule.h"
#include "device/AMobileDeviceModule.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// How many of the 34 rows hold a function.
int filledRows()
{
    // The table is read as 34 raw pointers; this assertion ties that count to the struct's size,
    // so a change in the struct fails to compile instead of misreading memory.
    static_assert(sizeof(TAMoblieDeviceFuncModule) == 34 * sizeof(void*), "34 function pointers");
    // A missing table counts as zero filled rows.
    if (!MobileDeviceFuncs)
        return 0;
    void* rows[34];
    memcpy(rows, MobileDeviceFuncs, sizeof rows);
    int filled = 0;
    for (void* row : rows)
        filled += row != nullptr;
    return filled;
}

// A base folder laid out like the support folder, with the given library files.
bool makeBase(const QString& base, const QString& deviceLibrary, const QString& coreFoundation)
{
    const QString device = base + QLatin1String(amd::kMobileDeviceSupportFolder);
    const QString support = base + QLatin1String(amd::kApplicationSupportFolder);
    // Both folders are made first; a library is copied only when a path is given, so an empty path
    // leaves that library absent.
    return QDir().mkpath(device) && QDir().mkpath(support)
           && (deviceLibrary.isEmpty() || QFile::copy(deviceLibrary, device + QLatin1String(amd::kMobileDeviceLibrary)))
           && (coreFoundation.isEmpty()
               || QFile::copy(coreFoundation, support + QLatin1String(amd::kCoreFoundationLibrary)));
}

const QString kRealSupport = QStringLiteral(CHATVANE_SUPPORT_DIR);
const QString kRealCoreFoundation =
    kRealSupport + QLatin1String(amd::kApplicationSupportFolder) + QLatin1String(amd::kCoreFoundationLibrary);

}  // namespace

TEST(ModuleLoadingTest, LoadsBothLibrariesFromTheBaseFolderAndFillsEveryRow)
{
    // Points the loader at the real support folder before the module is made.
    qputenv("CommonProgramFiles", kRealSupport.toLocal8Bit());
    TAMobileDeviceModule module;
    ASSERT_NE(MobileDeviceFuncs, nullptr);
    // A newly made module has not filled any row yet.
    EXPECT_EQ(filledRows(), 0);
    EXPECT_TRUE(module.InitialModule());
    // LastErrCode is 0xFFFFFFFF after this load, as it is after the failed loads below.
    EXPECT_EQ(module.LastErrCode(), 0xFFFFFFFFu);
    EXPECT_EQ(filledRows(), 34);
    EXPECT_NE(CoreFoundationTextReaders.lpf_CFStringGetCStringPtr, nullptr);
}

TEST(ModuleLoadingTest, RefusesWhenALibraryIsMissingOrIncomplete)
{
    QTemporaryDir tmp;
    struct Case {
        const char* what;
        QString deviceLibrary;
        QString coreFoundation;
        int rowsAfter;
    };
    // rowsAfter is what a failed load leaves in the table. The real device library without
    // CoreFoundation leaves 31 of the 34 rows filled, and a device library lacking functions
    // leaves none.
    const Case cases[] = {
        {"no libraries", QString(), QString(), 0},
        {"device library lacks functions", QStringLiteral(STAND_IN_MOBILEDEVICE), kRealCoreFoundation, 0},
        {"no CoreFoundation",
         kRealSupport + QLatin1String(amd::kMobileDeviceSupportFolder) + QLatin1String(amd::kMobileDeviceLibrary),
         QString(), 31},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder (base0, base1, ...), so files copied for one case cannot
        // reach the next.
        const QString base = tmp.path() + QStringLiteral("/base%1").arg(n++);
        ASSERT_TRUE(makeBase(base, c.deviceLibrary, c.coreFoundation)) << c.what;
        qputenv("CommonProgramFiles", base.toLocal8Bit());
        TAMobileDeviceModule module;
        EXPECT_FALSE(module.InitialModule()) << c.what;
        EXPECT_EQ(module.LastErrCode(), 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(filledRows(), c.rowsAfter) << c.what;
        // Subscribe is checked only where no row was filled, since there is nothing to call.
        if (c.rowsAfter == 0) {
            EXPECT_FALSE(module.Subscribe()) << c.what << ": nothing to call";
        }
    }
}

TEST(ModuleLoadingTest, AnEmptyModuleAnswersOrderly)
{
    TAMobileDeviceModule module;
    EXPECT_EQ(module.Count(), 0);
    EXPECT_EQ(module.GetDevice(-1), nullptr);
    EXPECT_EQ(module.GetDevice(0), nullptr);
    EXPECT_FALSE(module.Subscribe()) << "nothing loaded";
    am_device record{};
    record.device_id = 0x1a;
    record.product_id = 0x12a8;
    // DeviceKey writes device_id, then product_id, each as 8 uppercase hex digits: 0x1a and 0x12a8
    // give 0000001A000012A8, and 0xFFFFFFFF and 0 give FFFFFFFF00000000.
    EXPECT_EQ(TAMobileDeviceModule::DeviceKey(&record), QStringLiteral("0000001A000012A8"));
    record.device_id = 0xFFFFFFFFu;
    record.product_id = 0;
    EXPECT_EQ(TAMobileDeviceModule::DeviceKey(&record), QStringLiteral("FFFFFFFF00000000"));
}
