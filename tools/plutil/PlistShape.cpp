/*
 * Checks a property list's shape without building it. For binary lists, the trailer and offset
 * table are bounds-checked, then the object graph is walked depth-first from the root on an
 * explicit stack. Each object's expanded node count is memoised, and references back into open
 * objects are refused as cycles. Nesting depth and total expanded size are held to the limits. For
 * XML lists, a tag scanner skips comments, CDATA, processing instructions and declarations,
 * matches each closing tag against a stack of open names, and bounds that stack's height.
 */
#include "PlistShape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plutil {
namespace {

// Reads a big-endian integer of `bytes` bytes: {0x01, 0x2C} gives 300, and 0 bytes gives 0.
std::uint64_t readBigEndian(const unsigned char* p, std::size_t bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The parts of a binary list's trailer and offset table that the walk needs.
struct BinaryLayout {
    const unsigned char* data = nullptr;
    std::uint64_t offsetTable = 0;  // also the end of the object area
    std::uint64_t objects = 0;
    std::uint64_t root = 0;
    unsigned offsetSize = 0;
    unsigned refSize = 0;

    std::uint64_t objectOffset(std::uint64_t index) const
    {
        // readLayout has ensured offsetTable + objects * offsetSize fits before the trailer, so
        // any index below objects reads inside the data.
        return readBigEndian(data + offsetTable + index * offsetSize, offsetSize);
    }
};

// One container on the walk: where its references start, how many, which one is next.
struct Frame {
    std::uint64_t index;
    // Byte position of the first reference; refCount counts keys and values separately for a
    // dictionary, and next is the index of the next reference to visit.
    std::uint64_t refsAt;
    std::uint64_t refCount;
    std::uint64_t next;
};

std::string readLayout(const unsigned char* data, std::size_t size, BinaryLayout* layout)
{
    // Trailer layout used below: byte 6 is the offset size, byte 7 the reference size, bytes 8 to
    // 15 the object count, 16 to 23 the root index, and 24 to 31 the offset table position.
    constexpr std::size_t headerSize = 8, trailerSize = 32;
    if (size < headerSize + trailerSize)
        return "damaged binary property list: the file is cut short";
    const unsigned char* trailer = data + size - trailerSize;
    layout->data = data;
    layout->offsetSize = trailer[6];
    layout->refSize = trailer[7];
    layout->objects = readBigEndian(trailer + 8, 8);
    layout->root = readBigEndian(trailer + 16, 8);
    layout->offsetTable = readBigEndian(trailer + 24, 8);
    const std::uint64_t tableRoom = size - trailerSize;
    if (layout->offsetSize < 1 || layout->offsetSize > 8 || layout->refSize < 1 || layout->refSize > 8)
        return "damaged binary property list: bad trailer";
    // The last test divides instead of multiplying, so a huge count cannot overflow. For example,
    // size 100, table at 50 and offset size 2 leave tableRoom 68, which allows at most 9 objects.
    if (layout->objects == 0 || layout->root >= layout->objects || layout->offsetTable < headerSize
        || layout->offsetTable > tableRoom || layout->objects > (tableRoom - layout->offsetTable) / layout->offsetSize)
        return "damaged binary property list: bad offset table";
    return {};
}

// Finds the reference list of object `index` when it is an array, set or dictionary.
// Returns false with a reason when the object cannot be read; refCount 0 for other types.
bool containerRefs(const BinaryLayout& layout, std::uint64_t index, Frame* frame, std::string* why)
{
    *frame = Frame{index, 0, 0, 0};
    const std::uint64_t at = layout.objectOffset(index);
    const std::uint64_t end = layout.offsetTable;
    // An object must start after the 8-byte header and before the offset table.
    if (at < 8 || at >= end) {
        *why = "damaged binary property list: an object lies outside the file";
        return false;
    }
    const unsigned char marker = layout.data[at];
    const unsigned type = marker & 0xF0;
    // High nibbles 0xA, 0xC and 0xD are array, set and dictionary. Any other object has no
    // references and keeps refCount 0.
    if (type != 0xA0 && type != 0xC0 && type != 0xD0)
        return true;
    std::uint64_t count = marker & 0x0F;
    std::uint64_t pos = at + 1;
    // A low nibble of 0xF means the count follows as an integer object: marker 0x1n with 2^n
    // bytes, n at most 3. For example, 0x11 0x01 0x2C is a 2-byte count of 300.
    if (count == 0x0F) {
        if (pos >= end || (layout.data[pos] & 0xF0) != 0x10 || (layout.data[pos] & 0x0F) > 3) {
            *why = "damaged binary property list: bad container size";
            return false;
        }
        const std::size_t bytes = std::size_t(1) << (layout.data[pos] & 0x0F);
        ++pos;
        if (end - pos < bytes) {
            *why = "damaged binary property list: bad container size";
            return false;
        }
        count = readBigEndian(layout.data + pos, bytes);
        pos += bytes;
    }
    // A dictionary stores count key references followed by count value references.
    const std::uint64_t refs = type == 0xD0 ? count * 2 : count;
    // Checking count first rejects any count large enough for count * 2 to wrap.
    if (count > (end - pos) / layout.refSize || refs > (end - pos) / layout.refSize) {
        *why = "damaged binary property list: a container is larger than the file";
        return false;
    }
    frame->refsAt = pos;
    frame->refCount = refs;
    return true;
}

}  // namespace

std::string checkBinaryShape(const char* bytes, std::size_t size, const ShapeLimits& limits)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    BinaryLayout layout;
    std::string why = readLayout(data, size, &layout);
    if (!why.empty())
        return why;

    // Depth-first walk with an explicit stack. `nodes[i]` is the size of object i's tree
    // once all references are expanded, as libplist will build it; shared objects are
    // walked once and their size reused.
    enum : unsigned char { Unseen, Open, Done };
    // Open marks objects on the current stack path, and Done marks objects whose size is final.
    std::vector<unsigned char> state(layout.objects, Unseen);
    std::vector<std::uint32_t> nodes(layout.objects, 0);
    // Capping at UINT32_MAX / 2 keeps the sum of two capped sizes within uint32.
    const std::uint32_t nodeCap = std::uint32_t(std::min<std::size_t>(limits.maxNodes, UINT32_MAX / 2));
    std::vector<Frame> stack;
    Frame top;
    if (!containerRefs(layout, layout.root, &top, &why))
        return why;
    stack.push_back(top);
    state[layout.root] = Open;
    nodes[layout.root] = 1;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // Once every reference is visited, the container's finished size is added to its parent.
        if (frame.next == frame.refCount) {
            const std::uint64_t finished = frame.index;
            state[finished] = Done;
            stack.pop_back();
            if (!stack.empty()) {
                std::uint32_t& parent = nodes[stack.back().index];
                parent += nodes[finished];  // both are at most nodeCap: no overflow
                if (parent > nodeCap)
                    return "refused: the property list expands to more than " + std::to_string(nodeCap) + " objects";
            }
            continue;
        }
        const std::uint64_t child = readBigEndian(data + frame.refsAt + frame.next * layout.refSize, layout.refSize);
        ++frame.next;
        if (child >= layout.objects)
            return "damaged binary property list: a reference to a missing object";
        // An Open child is an ancestor on the current path, so the graph loops back on itself.
        if (state[child] == Open)
            return "damaged binary property list: an object contains itself";
        // A shared object is counted once per reference, as libplist copies it each time: an array
        // that refers twice to one 3-node dictionary totals 1 + 3 + 3 = 7.
        if (state[child] == Done) {
            std::uint32_t& mine = nodes[frame.index];
            mine += nodes[child];
            if (mine > nodeCap)
                return "refused: the property list expands to more than " + std::to_string(nodeCap) + " objects";
            continue;
        }
        Frame next;
        if (!containerRefs(layout, child, &next, &why))
            return why;
        // Only containers with references count against the depth. Leaves and empty containers are
        // pushed and popped on the next round without deepening the nesting.
        if (next.refCount > 0 && stack.size() >= limits.maxDepth)
            return "refused: the property list is nested more than " + std::to_string(limits.maxDepth) + " levels deep";
        state[child] = Open;
        nodes[child] = 1;
        stack.push_back(next);  // `frame` is not used after this point
    }
    return {};
}

std::string checkXmlShape(const char* data, std::size_t size, const ShapeLimits& limits)
{
    // Tracks open elements by name; a closing tag must match the innermost open element.
    std::vector<std::string> open;
    const char* p = data;
    const char* end = data + size;
    // Returns the position just past the first `marker` found at or after `from`, or null when
    // none is found before the end.
    auto skipPast = [&](const char* from, const char* marker) -> const char* {
        const std::size_t n = std::strlen(marker);
        for (const char* q = from; q + n <= end; ++q)
            if (std::memcmp(q, marker, n) == 0)
                return q + n;
        return nullptr;
    };
    while (p < end) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!lt)
            break;
        const std::size_t rest = std::size_t(end - lt);
        const char* after = nullptr;
        // These constructs are skipped whole, so a '<' inside a comment or CDATA is not taken as a
        // tag.
        if (rest >= 4 && std::memcmp(lt, "<!--", 4) == 0)
            after = skipPast(lt + 4, "-->");
        else if (rest >= 9 && std::memcmp(lt, "<![CDATA[", 9) == 0)
            after = skipPast(lt + 9, "]]>");
        else if (rest >= 2 && lt[1] == '?')
            after = skipPast(lt + 2, "?>");
        else if (rest >= 2 && lt[1] == '!')
            after = skipPast(lt + 2, ">");
        if (after) {
            p = after;
            continue;
        }
        // A special construct with no terminator means the input ended too early.
        if (rest >= 2 && (lt[1] == '!' || lt[1] == '?'))
            return "not a property list, or a damaged one: the XML is cut short";
        const char* gt = static_cast<const char*>(std::memchr(lt, '>', rest));
        if (!gt)
            return "not a property list, or a damaged one: the XML is cut short";
        const bool closing = rest >= 2 && lt[1] == '/';
        const char* nameStart = lt + (closing ? 2 : 1);
        const char* nameEnd = nameStart;
        // The name ends at whitespace, '/' or '>': "<dict/>" gives "dict", and "</key>" gives a
        // closing "key".
        while (nameEnd < gt && *nameEnd != ' ' && *nameEnd != '\t' && *nameEnd != '\r' && *nameEnd != '\n'
               && *nameEnd != '/')
            ++nameEnd;
        std::string name(nameStart, nameEnd);
        if (closing) {
            if (open.empty() || open.back() != name)
                return "not a property list, or a damaged one: closing tag </" + name + "> does not match";
            open.pop_back();
        } else if (gt[-1] != '/') {
            open.push_back(std::move(name));
            if (open.size() > limits.maxDepth + 2)  // <plist> and a leaf around the containers
                return "refused: the property list is nested more than " + std::to_string(limits.maxDepth)
                       + " levels deep";
        }
        p = gt + 1;
    }
    return {};
}

}  // namespace plutil
