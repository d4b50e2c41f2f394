// FillPath: joining and normalising device paths.
#include "device/AMobileDevice.h"

#include <gtest/gtest.h>

TEST(FillPathTest, JoinsAndResolvesDevicePaths)
{
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // Each row is base, path and expected result. A path starting with / replaces the base, ..
    // never climbs above the root, and blank input gives /. A relative base counts as below the
    // root, so "relative" + ".." gives /.
    const Case cases[] = {
        {"/User/Applications", "../Media/./DCIM/", "/User/Media/DCIM"},
        {"", "", "/"},
        {"  ", " ", "/"},
        {"/", "..", "/"},
        {"/", "../../..", "/"},
        {"a b", "c", "/a b/c"},
        {"/x", "/y/z", "/y/z"},
        {"/x", "y//z/", "/x/y/z"},
        {"relative", "..", "/"},
        {"/User/Applications/", "", "/"},  // an empty second path means the root
        {"/a/b", "../../../c", "/c"},
        {"/用户", "文档", "/用户/文档"},
    };
    // The streamed base and path name the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(TAMoblieDevice::FillPath(QString::fromUtf8(c.base), QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.expected))
            << c.base << " + " << c.path;
}
