#pragma once
// The page header that starts every exported HTML page, in eight page styles.
#include <optional>
#include <string>
#include <string_view>

namespace service {

// The page style named by a request's "style" value: exactly one digit 1 .. 8.
std::optional<int> parsePageStyle(std::string_view text);

// The header of page style `style` (1 .. 8): the document up to the opened message table,
// with "{@title}" once in <title> and once in the heading. Throws std::logic_error for a
// style out of range or a missing embedded part.
std::string pageHeader(int style);

}  // namespace service
