#pragma once
// Property lists for the converter tests: a friend list like the QQ app's, its binary and
// XML forms, a canonical text to compare trees by, and hand-built hostile binary lists.
#include <QByteArray>

#include <plist/plist.h>

#include <memory>

namespace plutiltest {

struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// A dictionary holding an array of friends (number and name strings, names with CJK text
// and XML special characters) and one value of every other kind.
PlistPtr friendListSample();

QByteArray toBinary(plist_t root);
QByteArray toXml(plist_t root);

// libplist's XML text of the tree parsed from `bytes` (binary or XML); empty if it does not
// parse. Two lists hold the same contents when these texts are equal.
QByteArray canonicalXml(const QByteArray& bytes);

// Binary lists built by hand: `depth` arrays each holding the next one.
QByteArray nestedArraysBinary(int depth);
// `levels` arrays, each holding the next one twice: a few hundred bytes that expand to
// 2^levels objects.
QByteArray doublingArraysBinary(int levels);
// An array that holds itself.
QByteArray selfContainingArrayBinary();

}  // namespace plutiltest
