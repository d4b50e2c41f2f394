/*
 * Assembles each page style's header from embedded parts and parses a request's style number. Both
 * reject styles outside 1 to kPageStyleCount: parsing returns nothing, and assembly throws.
 */
#include "PageHeader.h"

#include "Assets.h"
#include "ServiceDefaults.h"

#include <stdexcept>

namespace service {
namespace {

// Throws rather than returning empty, so a missing part cannot yield a silently truncated header.
std::string part(const std::string& name)
{
    const auto bytes = findAsset(name);
    if (!bytes)
        throw std::logic_error("chatvane-service: embedded asset missing: " + name);
    return std::string(*bytes);
}

}  // namespace

std::optional<int> parsePageStyle(std::string_view text)
{
    // Accepts exactly one character from '1' to '8': "3" gives 3, while "10" and "" give nothing.
    if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kPageStyleCount)
        return std::nullopt;
    return text[0] - '0';
}

std::string pageHeader(int style)
{
    if (style < 1 || style > kPageStyleCount)
        throw std::logic_error("chatvane-service: no page style " + std::to_string(style));
    const std::string n = std::to_string(style);
    // open.html holds the <title>, so the first title marker of the page is the document title.
    return part("header/open.html") + "<style>\n" + part("header/common.css") + part("header/style" + n + ".css")
           + "</style>\n" + "<script>\n" + part("header/page.js") + "</script>\n" + "</head>\n<body class=\"cv-s" + n
           + "\">\n" + part("header/body.html");
}

}  // namespace service
