// The 105 emoticon images that exported pages point to.
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>

using namespace servicetest;

// Each face from 1 to 105 must be served as a GIF that decodes to 24x24 and has more than 72
// (24*24/8) pixels with nonzero alpha.
TEST(FaceImages, EveryFaceIsADistinctSmallGif)
{
    RunningService service;
    std::set<std::string> seen;
    for (int face = 1; face <= 105; ++face) {
        const std::string path = "/ExportHtml/face/" + std::to_string(face) + ".gif";
        const auto reply = service.get(path);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << path;
        EXPECT_EQ(reply->get_header_value("Content-Type"), "image/gif") << path;
        const std::string& gif = reply->body;
        // rfind starting at position 0 can only match at the start, so this checks that the body
        // begins with either GIF signature.
        EXPECT_TRUE(gif.rfind("GIF89a", 0) == 0 || gif.rfind("GIF87a", 0) == 0) << path;

        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(gif.data()), static_cast<int>(gif.size()), "GIF"))
            << path;
        EXPECT_EQ(image.size(), QSize(24, 24)) << path;
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(drawn, 24 * 24 / 8) << path << " is nearly empty";
        // Identical bodies collapse into one set entry, so a final size below 105 means two faces
        // share the same bytes.
        seen.insert(gif);
    }
    EXPECT_EQ(seen.size(), 105u) << "some faces are the same picture";
}

// Leading zeros, signs, other letter case, other extensions, suffixes and a trailing slash must
// all give 404, so only the plain decimal names 1 to 105 followed by ".gif" count.
TEST(FaceImages, OnlyTheNumbersOneTo105AreFaces)
{
    RunningService service;
    for (const char* name : {"0.gif", "106.gif", "1000.gif", "01.gif", "001.gif", "-1.gif", "+1.gif", "1.GIF", "1.png",
                             "1", ".gif", "1.gif.bak", "1a.gif", "a.gif", "1.gif/"}) {
        const auto reply = service.get(std::string("/ExportHtml/face/") + name);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << name;
    }
}
