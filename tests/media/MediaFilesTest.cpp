// CutBetween as the program counts, the picture lookup order, the group picture rule and
// the voice and WAV paths.
#include "MediaTestData.h"

#include "media/MediaFiles.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using media::CutBetween;
using media::PictureLookup;

// CutBetween returns the text after the first start marker up to the first end marker found after
// it, and returns empty when no end marker follows. When the start marker is absent the cut begins
// at the 5th character, so "abcdefg</img>" gives "efg".
TEST(CutBetween, CountsFromOneAsTheProgramAlwaysHas)
{
    struct Case {
        const char* s;
        const char* start;
        const char* end;
        const char* expected;
    } cases[] = {
        {"<img>abc</img>", "<img>", "</img>", "abc"},
        {"x<img>abc</img>y</img>", "<img>", "</img>", "abc"},
        {"<img>abc", "<img>", "</img>", ""},          // no end marker
        {"abcdefg</img>", "<img>", "</img>", "efg"},  // no start: from character 5 on
        {"ab", "<img>", "</img>", ""},
        {"", "<img>", "</img>", ""},
        {"<img></img>", "<img>", "</img>", ""},
        {"a+b", "a", "b", "+"},
        {"</img><img>n</img>", "<img>", "</img>", "n"},  // end searched after the start
    };
    // The input string labels any case that fails.
    for (const Case& c : cases) {
        EXPECT_EQ(CutBetween(QString::fromUtf8(c.s), QString::fromUtf8(c.start), QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.expected))
            << c.s;
    }
}

namespace {
// k40 and k41 are 40 and 41 characters long; contents of these two lengths are looked up in
// different folders below.
const QString k40 = QStringLiteral("0123456789012345678901234567890123456789");
const QString k41 = k40 + QStringLiteral("X");
// The name part of 40 and 41 characters: from the 37th character on.
const QString t40 = QStringLiteral("6789");
const QString t41 = QStringLiteral("6789X");
// An <img> content long enough to name a caches file with its tail.
const QString kImgLong = QStringLiteral("<img>P1</img>abcdefghijklmnopqrstuvwxyz0123");
// The caches name for an <img> content is taken from index 36 of the whole string, tags included.
// Its 43 characters leave the 7-character tail "xyz0123".
const QString tImgLong = kImgLong.mid(36);
}  // namespace

// The expected lookup order, as the cases show: md5 folders image_original, image_big and
// image_thumbnail come first, then Image/ with _Origin before plain. The <img> name is tried
// before the caches, and the caches before the media folder. 41-character contents use CustomFace,
// then CustomFaceThumb, each with @2x after the plain file and never Image/. 40-character contents
// use Image/ and never CustomFace. Names containing separators or "..", and empty names, are never
// found.
TEST(PictureLookup, FindsTheFirstExistingCandidateInOrder)
{
    struct Case {
        const char* what;
        QString content;
        QStringList present;  // below the data folder; "10001/" is the media folder
        QString expected;     // empty: missing
        // Only the Export cases override this default, and Export has no caches candidate.
        PictureLookup lookup = PictureLookup::Viewer;
    } cases[] = {
        {"_Origin before plain",
         "<img>P1</img>",
         {"10001/Image/P1_Origin.png", "10001/Image/P1.png"},
         "10001/Image/P1_Origin.png"},
        {"plain when no _Origin", "<img>P1</img>", {"10001/Image/P1.png"}, "10001/Image/P1.png"},
        // Later versions: by md5 in three sizes, the best first, before Image/.
        {"md5: original first",
         "<img>A3C5</img>",
         {"10001/image_original/A3C5.png", "10001/image_big/A3C5.png", "10001/image_thumbnail/A3C5.png",
          "10001/Image/A3C5_Origin.png"},
         "10001/image_original/A3C5.png"},
        {"md5: big before the thumbnail",
         "<img>A3C5</img>",
         {"10001/image_big/A3C5.png", "10001/image_thumbnail/A3C5.png", "10001/Image/A3C5.png"},
         "10001/image_big/A3C5.png"},
        {"md5: the thumbnail before Image",
         "<img>A3C5</img>",
         {"10001/image_thumbnail/A3C5.png", "10001/Image/A3C5.png"},
         "10001/image_thumbnail/A3C5.png"},
        {"md5 leaving its folder", "<img>../Image/A3C5</img>", {"10001/Image/A3C5.png"}, ""},
        {"export: md5 too",
         "<img>A3C5</img>",
         {"10001/image_big/A3C5.png"},
         "10001/image_big/A3C5.png",
         PictureLookup::Export},
        {"img name before the caches",
         kImgLong,
         {"Library/Caches/CustomFace/" + tImgLong + ".png", "10001/Image/P1.png"},
         "10001/Image/P1.png"},
        {"caches when the img name is missing",
         kImgLong,
         {"Library/Caches/CustomFace/" + tImgLong + ".png"},
         "Library/Caches/CustomFace/" + tImgLong + ".png"},
        {"caches before the media folder",
         k41,
         {"Library/Caches/CustomFace/" + t41 + ".png", "10001/CustomFace/" + t41 + ".png"},
         "Library/Caches/CustomFace/" + t41 + ".png"},
        {"41: CustomFace",
         k41,
         {"10001/CustomFace/" + t41 + ".png", "10001/CustomFaceThumb/" + t41 + ".png"},
         "10001/CustomFace/" + t41 + ".png"},
        {"41: CustomFace @2x",
         k41,
         {"10001/CustomFace/" + t41 + "@2x.png", "10001/CustomFaceThumb/" + t41 + ".png"},
         "10001/CustomFace/" + t41 + "@2x.png"},
        {"41: CustomFaceThumb",
         k41,
         {"10001/CustomFaceThumb/" + t41 + ".png", "10001/CustomFaceThumb/" + t41 + "@2x.png"},
         "10001/CustomFaceThumb/" + t41 + ".png"},
        {"41: CustomFaceThumb @2x",
         k41,
         {"10001/CustomFaceThumb/" + t41 + "@2x.png"},
         "10001/CustomFaceThumb/" + t41 + "@2x.png"},
        {"41: not under Image", k41, {"10001/Image/" + k41 + ".png"}, ""},
        {"40: Image",
         k40,
         {"10001/Image/" + k40 + ".png", "10001/Image/" + k40 + "@2x.png"},
         "10001/Image/" + k40 + ".png"},
        {"40: Image @2x", k40, {"10001/Image/" + k40 + "@2x.png"}, "10001/Image/" + k40 + "@2x.png"},
        {"40: not under CustomFace", k40, {"10001/CustomFace/" + t40 + ".png"}, ""},
        {"40: the caches still count",
         k40,
         {"Library/Caches/CustomFace/" + t40 + ".png"},
         "Library/Caches/CustomFace/" + t40 + ".png"},
        {"short bare name", "abc", {"10001/Image/abc@2x.png"}, "10001/Image/abc@2x.png"},
        {"name leaving Image", "<img>../x</img>", {"10001/x.png", "10001/x_Origin.png"}, ""},
        {"bare name with a separator", "a/b", {"10001/Image/a/b.png"}, ""},
        {"dot-dot as a bare name", "..", {"10001/Image/..@2x.png"}, ""},
        {"empty img name", "<img></img>", {"10001/Image/_Origin.png", "10001/Image/.png"}, ""},
        {"export: no caches candidate", k41, {"Library/Caches/CustomFace/" + t41 + ".png"}, "", PictureLookup::Export},
        {"export: _Origin first",
         "<img>P1</img>",
         {"10001/Image/P1_Origin.png", "10001/Image/P1.png"},
         "10001/Image/P1_Origin.png",
         PictureLookup::Export},
        {"export: 41 under CustomFaceThumb",
         k41,
         {"10001/CustomFaceThumb/" + t41 + ".png"},
         "10001/CustomFaceThumb/" + t41 + ".png",
         PictureLookup::Export},
    };
    // Each case gets its own DataFolder, so files from one case can never satisfy another.
    for (const Case& c : cases) {
        mediatest::DataFolder data;
        for (const QString& file : c.present)
            data.put(file, "x");
        // Expected paths are absolute below the root; an empty expectation stays an empty QString,
        // which is what a missing picture returns.
        const QString expected = c.expected.isEmpty() ? QString() : data.root() + "/" + c.expected;
        EXPECT_EQ(media::findPictureFile(c.content, data.folders(), c.lookup), expected) << c.what;
    }
}

// Generation 2 cuts the name out of the <img> tags and searches like the picture lookup, thumbnail
// before Image/. Generation 1 uses strMsg whole and takes the plain Image/ file even when an
// _Origin file exists.
TEST(GroupPicture, FollowsTheDataFormatGeneration)
{
    struct Case {
        int generation;
        QString strMsg;
        QStringList present;
        QString expected;
    } cases[] = {
        {2, "<img>G1</img>", {"10001/Image/G1_Origin.png", "10001/Image/G1.png"}, "10001/Image/G1_Origin.png"},
        {2, "<img>G1</img>", {"10001/Image/G1.png"}, "10001/Image/G1.png"},
        {2, "<img>G1</img>", {}, ""},
        {2, "<img>G1</img>", {"10001/image_thumbnail/G1.png", "10001/Image/G1_Origin.png"}, "10001/image_thumbnail/G1.png"},
        {1, "G1", {"10001/Image/G1.png", "10001/Image/G1_Origin.png"}, "10001/Image/G1.png"},
        {1, "<img>G1</img>", {"10001/Image/G1.png"}, ""},  // generation 1 takes strMsg whole
        {1, "../G1", {"10001/G1.png"}, ""},
    };
    for (const Case& c : cases) {
        // The generation passed here is stored in the account state, which is what selects the
        // rule.
        mediatest::DataFolder data(c.generation);
        for (const QString& file : c.present)
            data.put(file, "x");
        const QString expected = c.expected.isEmpty() ? QString() : data.root() + "/" + c.expected;
        EXPECT_EQ(media::groupPictureFile(c.strMsg, data.folders()), expected) << c.strMsg.toStdString();
    }
}

// The expected path is the media folder plus Audio/, the content up to its first "+", and ".amr".
// Only the content's "+" counts. A content with no "+", an empty name, "..", or a separator gives
// empty.
TEST(VoicePath, CutsTheContentAtItsFirstPlus)
{
    struct Case {
        QString mediaFolder;
        QString content;
        QString expected;  // empty: counts as missing
    } cases[] = {
        {"/d/10001/", "abc+def", "/d/10001/Audio/abc.amr"},
        {"/d/10001/", "abc+d+ef", "/d/10001/Audio/abc.amr"},
        {"/d+e/10001/", "abc+z", "/d+e/10001/Audio/abc.amr"},  // a "+" in the data folder is harmless
        {"/d/10001/", "abc", ""},                              // no "+"
        {"/d/10001/", "+abc", ""},
        {"/d/10001/", "../x+1", ""},
        {"/d/10001/", "a/b+1", ""},
        {"/d/10001/", "..+1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(media::voiceFilePath(c.mediaFolder, c.content), c.expected) << c.content.toStdString();
}

// The WAV path is the temp folder plus the file name up to its first dot plus ".wav". The same
// name in two accounts therefore maps to one path, and "a.b.amr" gives "a.wav". The expected
// strings also require GetTempDir to end with a separator.
TEST(VoicePath, SameNameGivesTheSameWavPath)
{
    const QString temp = platform::GetTempDir();
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_EQ(media::decodedWavPath("/a/10001/Audio/abc.amr"), temp + "abc.wav");
    EXPECT_EQ(media::decodedWavPath("/b/20002/Audio/abc.amr"), temp + "abc.wav");
    EXPECT_EQ(media::decodedWavPath("/a/10001/Audio/a.b.amr"), temp + "a.wav");
}

// A file reached through a symbolic link that leads out of the account media folder (or
// the caches folder) counts as missing, so no picture or voice outside the data folder is
// read; a link that stays inside is followed.
TEST(MediaLinks, LinksLeadingOutOfTheirFolderCountAsMissing)
{
    // The link targets are created in a separate temporary folder, so they sit outside the data
    // folder.
    mediatest::DataFolder data(1);
    QTemporaryDir outside;
    testsupport::writeFile(outside.path() + "/secret.png", "s");
    testsupport::writeFile(outside.path() + "/secret.amr", "s");
    testsupport::writeFile(outside.path() + "/faces/t12345.png", "s");
    const QString media = data.root() + "/10001/";
    data.put("10001/CustomFace/inside.png", "x");
    QDir().mkpath(media + "Image");
    QDir().mkpath(media + "Audio");
    QDir().mkpath(data.root() + "/Library/Caches");
    // P1 leads outside, while P2 points to a file inside the same media folder.
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.png", media + "Image/P1.png"));
    ASSERT_TRUE(QFile::link(media + "CustomFace/inside.png", media + "Image/P2.png"));
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.amr", media + "Audio/v1.amr"));
    // Here the caches CustomFace folder is itself the link, so even a plain name inside it leads
    // out.
    ASSERT_TRUE(QFile::link(outside.path() + "/faces", data.root() + "/Library/Caches/CustomFace"));

    EXPECT_EQ(media::findPictureFile("<img>P1</img>", data.folders()), QString());
    EXPECT_EQ(media::findPictureFile("P1", data.folders(), PictureLookup::Export), QString());
    // A link that is followed is returned by its own path under Image/, not by its target.
    EXPECT_EQ(media::findPictureFile("<img>P2</img>", data.folders()), media + "Image/P2.png");
    // 36 characters plus "t12345": the tail from the 37th character is "t12345", the file waiting
    // behind the linked folder.
    EXPECT_EQ(media::findPictureFile(k40.left(36) + "t12345", data.folders()), QString());
    EXPECT_EQ(media::groupPictureFile("P1", data.folders()), QString());
    EXPECT_EQ(media::voiceFilePath(media, "v1+3"), QString());
    // Unlike pictures, a voice path is returned even when its file is absent; only a link out of
    // the folder empties it.
    EXPECT_EQ(media::voiceFilePath(media, "v2+3"), media + "Audio/v2.amr");  // missing files keep their path
}

// A short video's file (its content "<videoMD5>.mp4") under ShortVideo/, else Audio/; a file
// message's (its content up to the first "|", the last part of a path) under FileRecv/.
TEST(AttachedFile, ShortVideosAndFilesByTheirContent)
{
    // Type 181 looks under ShortVideo/ first, then Audio/. Type 4 takes the content up to its
    // first "|", keeps only the last path part, and looks under FileRecv/. Any other type yields
    // nothing, and non-ASCII names are matched as they stand.
    mediatest::DataFolder data(2);
    const QString media = data.root() + "/10001/";
    data.put("10001/ShortVideo/V1.mp4", "v");
    data.put("10001/Audio/V1.mp4", "a");
    data.put("10001/Audio/V2.mp4", "a");
    data.put("10001/FileRecv/报告.pdf", "f");
    data.put("10001/FileRecv/a|b", "odd");
    struct Case {
        int type;
        const char* content;
        QString expected;  // empty: none
    } cases[] = {
        {181, "V1.mp4", media + "ShortVideo/V1.mp4"},
        {181, "V2.mp4", media + "Audio/V2.mp4"},
        {181, "V3.mp4", ""},
        {181, "[视频]", ""},
        {181, "../10001/ShortVideo/V1.mp4", ""},
        {4, "报告.pdf|2048|||||||", media + "FileRecv/报告.pdf"},
        {4, "报告.pdf", media + "FileRecv/报告.pdf"},
        {4, "/var/mobile/Documents/10001/FileRecv/报告.pdf|1", media + "FileRecv/报告.pdf"},
        {4, "..|1", ""},
        {4, "|报告.pdf", ""},
        {4, "缺失.doc|1", ""},
        {1, "V1.mp4", ""},  // other kinds carry no file
        {0, "报告.pdf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(media::attachedFile(c.type, QString::fromUtf8(c.content), data.folders()), c.expected) << c.content;

    // A link leading out of the media folder counts as missing; a folder is no file.
    QTemporaryDir outside;
    testsupport::writeFile(outside.path() + "/secret.mp4", "s");
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.mp4", media + "ShortVideo/L.mp4"));
    EXPECT_EQ(media::attachedFile(181, "L.mp4", data.folders()), QString());
    QDir().mkpath(media + "FileRecv/folder");
    EXPECT_EQ(media::attachedFile(4, "folder|1", data.folders()), QString());
}
