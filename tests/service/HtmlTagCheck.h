#pragma once
// A small check that HTML elements are opened and closed in a proper nesting.
#include <string>
#include <vector>

namespace servicetest {

struct TagCheck {
    std::vector<std::string> open;  // elements still open at the end, outermost first
    std::string error;              // first mismatch ("</div> closes <table>"), empty when none
};

// Walks the tags of `html`: void elements (img, meta, br, ...) need no end tag; comments,
// the doctype and the text of <script> and <style> are skipped; tag names compare in lower case.
TagCheck checkTags(const std::string& html);

}  // namespace servicetest
