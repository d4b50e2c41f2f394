/*
 * Checks tag nesting by scanning for each '<', skipping comments and finding the tag's end outside
 * quoted values. It then reads the tag name and keeps a stack of open elements: start tags push,
 * and end tags must match the top, which they pop. Void elements are never pushed, and nameless
 * tags such as the doctype are passed over. For script and style the scan jumps to their end tag.
 * The check stops at the first error and returns the stack as it was at that point.
 */
#include "HtmlTagCheck.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace servicetest {
namespace {

// These names are never pushed, so an end tag for one of them, such as </br>, finds a different
// element on top and is reported as a mismatch.
const std::set<std::string> kVoid = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                     "input", "link", "meta", "source", "track", "wbr"};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The end of the tag that starts at `from` ('<'), honouring quoted attribute values.
std::size_t tagEnd(const std::string& html, std::size_t from)
{
    // Holds the quote character that is currently open, or 0 outside quotes, so in title="a>b" the
    // '>' does not end the tag.
    char quote = 0;
    for (std::size_t i = from + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    // Reaching the end of the text inside a tag or an open quote makes the caller report an
    // unterminated tag.
    return std::string::npos;
}

}  // namespace

TagCheck checkTags(const std::string& html)
{
    TagCheck check;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        // Comments are handled before any tag parsing, so "<!-- <div> -->" pushes nothing.
        if (html.compare(at, 4, "<!--") == 0) {
            const auto end = html.find("-->", at + 4);
            if (end == std::string::npos) {
                check.error = "unclosed comment";
                return check;
            }
            at = end + 3;
            continue;
        }
        const auto end = tagEnd(html, at);
        if (end == std::string::npos) {
            check.error = "unterminated tag at " + std::to_string(at);
            return check;
        }
        const bool closing = html[at + 1] == '/';
        const std::size_t nameStart = at + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        // The name ends at the first character that is neither alphanumeric nor '-', so "<br/>"
        // gives "br" and "<div class=x>" gives "div".
        while (nameEnd < end && (std::isalnum(static_cast<unsigned char>(html[nameEnd])) || html[nameEnd] == '-'))
            ++nameEnd;
        const std::string name = lower(html.substr(nameStart, nameEnd - nameStart));
        at = end + 1;
        // '!' stops the name at once, so "<!DOCTYPE html>" yields an empty name and changes
        // nothing.
        if (name.empty())  // <!DOCTYPE ...> and the like
            continue;
        if (closing) {
            if (check.open.empty() || check.open.back() != name) {
                check.error = "</" + name + "> closes <"
                              + (check.open.empty() ? std::string("nothing") : check.open.back()) + ">";
                return check;
            }
            check.open.pop_back();
            continue;
        }
        if (kVoid.count(name))
            continue;
        if (name == "script" || name == "style") {  // raw text up to the end tag
            // The search runs on a lowercased copy of the same length, so "</SCRIPT" is found at
            // the matching index. The next iteration then parses that end tag and pops the element
            // pushed below.
            const auto close = lower(html).find("</" + name, at);
            if (close == std::string::npos) {
                check.error = "<" + name + "> is not closed";
                return check;
            }
            at = close;
        }
        check.open.push_back(name);
    }
    return check;
}

}  // namespace servicetest
