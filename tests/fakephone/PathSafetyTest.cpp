// No device path reaches outside the phone folder: not with "..", not through a link.
#include "FakePhoneTestBase.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <unistd.h>

using namespace testsupport;

namespace {

// Layout: outside/secret.txt sits next to phone/, and phone/User holds a.txt, sub/x.txt and five
// links. out points to the outside folder and outfile to the secret file. dangling points to a
// file outside that does not exist. deep is relative and climbs from phone/User up two levels to
// outside. in points to the sibling folder sub.
class PathSafetyTest : public FakePhoneTest {
protected:
    void SetUp() override
    {
        FakePhoneTest::SetUp();
        outside_ = tmp_.path() + QStringLiteral("/outside");
        ASSERT_TRUE(writeFile(outside_ + QStringLiteral("/secret.txt"), "secret"));
        writePhoneFile(QStringLiteral("User/a.txt"), "a");
        writePhoneFile(QStringLiteral("User/sub/x.txt"), "inside");
        link(outside_, QStringLiteral("User/out"));
        link(outside_ + QStringLiteral("/secret.txt"), QStringLiteral("User/outfile"));
        link(outside_ + QStringLiteral("/new.txt"), QStringLiteral("User/dangling"));
        link(QStringLiteral("../../outside"), QStringLiteral("User/deep"));
        link(QStringLiteral("sub"), QStringLiteral("User/in"));
        ASSERT_TRUE(startPhone());
        // Every test starts with one open session to phone 1 on the afc2 service, whose root "/"
        // is the phone folder, as the "/User/..." paths show.
        ASSERT_EQ(client_.open(fakePhoneUdid(1).toStdString(), "com.apple.afc2"), "");
    }

    void link(const QString& target, const QString& name)
    {
        // symlink stores the target text as given without checking that it exists, which is how
        // the dangling and relative links are made; any failure fails the setup.
        ASSERT_EQ(symlink(target.toUtf8().constData(), phonePath(name).toUtf8().constData()), 0);
    }

    QString outside_;
    PhoneClient client_;
};

// Only tries the open; a handle that was granted is closed at once, so the cases leave no files
// open.
afc_error_t openFor(afc_client_t afc, const char* path, afc_file_mode_t mode)
{
    uint64_t handle = 0;
    const afc_error_t e = afc_file_open(afc, path, mode, &handle);
    if (e == AFC_E_SUCCESS)
        afc_file_close(afc, handle);
    return e;
}

afc_error_t listFolder(afc_client_t afc, const char* path)
{
    char** names = nullptr;
    const afc_error_t e = afc_read_directory(afc, path, &names);
    // Only the error code matters to the tests; the returned list is thrown away.
    afc_dictionary_free(names);
    return e;
}

afc_error_t fileInfo(afc_client_t afc, const char* path)
{
    char** pairs = nullptr;
    const afc_error_t e = afc_get_file_info(afc, path, &pairs);
    afc_dictionary_free(pairs);
    return e;
}

}  // namespace

TEST_F(PathSafetyTest, EveryWayOutIsRefused)
{
    // A digest of the whole outside tree, taken before any call, catches a case that changed
    // something outside even though it reported a refusal.
    const QByteArray before = treeDigest(outside_);
    struct Case {
        const char* what;
        std::function<afc_error_t(afc_client_t)> call;
    };
    // The cases cover open, create, list, info, mkdir, remove and rename, and each way out: ".."
    // at the root, ".." after a folder, an absolute link to a file or a folder, a dangling link
    // and a relative link.
    const Case cases[] = {
        {"open above the root", [](afc_client_t a) { return openFor(a, "/../outside/secret.txt", AFC_FOPEN_RDONLY); }},
        {"open above via a folder",
         [](afc_client_t a) { return openFor(a, "/User/../../outside/secret.txt", AFC_FOPEN_RDONLY); }},
        {"open a link to a file outside", [](afc_client_t a) { return openFor(a, "/User/outfile", AFC_FOPEN_RDONLY); }},
        {"open through a folder link", [](afc_client_t a) { return openFor(a, "/User/out/secret.txt", AFC_FOPEN_RW); }},
        {"create through a dangling link",
         [](afc_client_t a) { return openFor(a, "/User/dangling", AFC_FOPEN_WRONLY); }},
        {"create inside a folder link", [](afc_client_t a) { return openFor(a, "/User/out/w.txt", AFC_FOPEN_WRONLY); }},
        {"list a folder link", [](afc_client_t a) { return listFolder(a, "/User/out"); }},
        {"list a relative link out", [](afc_client_t a) { return listFolder(a, "/User/deep"); }},
        {"list above the root", [](afc_client_t a) { return listFolder(a, "/.."); }},
        {"info through a folder link", [](afc_client_t a) { return fileInfo(a, "/User/out/secret.txt"); }},
        {"make a folder through a link", [](afc_client_t a) { return afc_make_directory(a, "/User/out/made"); }},
        {"remove through a link", [](afc_client_t a) { return afc_remove_path(a, "/User/out/secret.txt"); }},
        {"rename into a link", [](afc_client_t a) { return afc_rename_path(a, "/User/a.txt", "/User/out/a.txt"); }},
        {"rename out of a link",
         [](afc_client_t a) { return afc_rename_path(a, "/User/out/secret.txt", "/User/b.txt"); }},
        {"rename above the root", [](afc_client_t a) { return afc_rename_path(a, "/User/a.txt", "/../a.txt"); }},
        {"remove the root", [](afc_client_t a) { return afc_remove_path(a, "/"); }},
    };
    // Only PERM_DENIED passes, so a case that fails for another reason, such as not found, still
    // counts as a failure.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(client_.afc), AFC_E_PERM_DENIED) << c.what;
    EXPECT_EQ(treeDigest(outside_), before) << "nothing outside the phone folder changed";
    EXPECT_FALSE(QFileInfo::exists(outside_ + QStringLiteral("/new.txt")));
    // a.txt still being in place shows the refused rename into the link did not move it.
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("User/a.txt"))));
}

TEST_F(PathSafetyTest, LinksThatStayInsideWork)
{
    QByteArray read;
    // User/in points to the sibling folder sub, so this reads User/sub/x.txt.
    EXPECT_EQ(readWholeFile(client_.afc, "/User/in/x.txt", &read), AFC_E_SUCCESS);
    EXPECT_EQ(read, QByteArray("inside"));
    EXPECT_EQ(listFolder(client_.afc, "/User/in"), AFC_E_SUCCESS);
    // A link that points out can still be seen and removed as the link it is.
    EXPECT_EQ(fileInfo(client_.afc, "/User/out"), AFC_E_SUCCESS);
    // Removal acts on the link and not on what it points to; the next check shows the outside file
    // survives.
    EXPECT_EQ(afc_remove_path(client_.afc, "/User/out"), AFC_E_SUCCESS);
    EXPECT_TRUE(QFileInfo::exists(outside_ + QStringLiteral("/secret.txt")));
}

TEST_F(PathSafetyTest, ALinkMovedWhereAFolderWasIsNotFollowedByAnotherSession)
{
    // This session has used /User/sub; another one then moves the folder away and the link
    // that points out into its place.
    QByteArray read;
    // This read makes the session use /User/sub before the swap, so a session that kept what it
    // had resolved for that path would now go to the wrong place.
    ASSERT_EQ(readWholeFile(client_.afc, "/User/sub/x.txt", &read), AFC_E_SUCCESS);
    PhoneClient other;
    ASSERT_EQ(other.open(fakePhoneUdid(1).toStdString(), "com.apple.afc2"), "");
    // The second session does the swap: sub is renamed to moved, then the outward link takes the
    // name sub.
    ASSERT_EQ(afc_rename_path(other.afc, "/User/sub", "/User/moved"), AFC_E_SUCCESS);
    ASSERT_EQ(afc_rename_path(other.afc, "/User/out", "/User/sub"), AFC_E_SUCCESS);

    // Both open and info through the new sub must be refused, while the real folder can still be
    // read under its new name.
    EXPECT_EQ(openFor(client_.afc, "/User/sub/secret.txt", AFC_FOPEN_RDONLY), AFC_E_PERM_DENIED);
    EXPECT_EQ(fileInfo(client_.afc, "/User/sub/secret.txt"), AFC_E_PERM_DENIED);
    EXPECT_EQ(readWholeFile(client_.afc, "/User/moved/x.txt", &read), AFC_E_SUCCESS);
    EXPECT_EQ(read, QByteArray("inside"));
}
