#pragma once
// Shape checks run before a property list reaches libplist. libplist parses nesting by
// recursion and expands every reference of a binary list into its own copy, so a small
// hostile file can exhaust the stack or memory; these checks refuse such files first.
#include <cstddef>
#include <string>

namespace plutil {

struct ShapeLimits {
    std::size_t maxDepth = 512;       // containers inside containers
    std::size_t maxNodes = 1u << 20;  // nodes once references are expanded (binary lists only)
};

// Both return an empty string when the data may be parsed, else the reason it may not.
std::string checkBinaryShape(const char* data, std::size_t size, const ShapeLimits& limits);
std::string checkXmlShape(const char* data, std::size_t size, const ShapeLimits& limits);

}  // namespace plutil
