// The home page qq.html and the help page qq-FaQ.html with the sections the viewer links to.
#include "HtmlTagCheck.h"
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace servicetest;

TEST(HomeAndHelpPages, AreCompleteSelfContainedPages)
{
    RunningService service;
    // The viewer opens the home page with "?Menu" or "?About" and the version code.
    for (const char* target : {"/qq.html", "/qq.html?Menu20130608", "/qq.html?About20130608", "/qq-FaQ.html"}) {
        const auto reply = service.get(target);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << target;
        EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8") << target;
        EXPECT_FALSE(hasOutsideReference(reply->body)) << target;
        const TagCheck check = checkTags(reply->body);
        EXPECT_EQ(check.error, "") << target;
        EXPECT_TRUE(check.open.empty()) << target;
    }
}

TEST(HomeAndHelpPages, HelpHasTheSectionsTheViewerLinksTo)
{
    RunningService service;
    const auto help = service.get("/qq-FaQ.html");
    ASSERT_TRUE(help);
    // #3: voice clips that do not play in an exported page; #5: one-key transfer problems.
    EXPECT_NE(help->body.find("<section id=\"3\">"), std::string::npos);
    EXPECT_NE(help->body.find("<section id=\"5\">"), std::string::npos);
    EXPECT_NE(help->body.find("Faid0.zh"), std::string::npos);

    const auto home = service.get("/qq.html");
    ASSERT_TRUE(home);
    EXPECT_NE(home->body.find("href=\"qq-FaQ.html\""), std::string::npos);
}
