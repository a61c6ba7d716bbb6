// XML documents read from files (compound devices, profiles): the tree
// parser and the console code's node tree built from it.
#include "foundation/VXML.h"
#include "platform/xml/XMLTree.h"

#include <cstddef>
#include <cstdint>

namespace {
std::size_t Walk(const platform::XMLNode& node) {
    std::size_t n = 1 + node.attributes().size() + node.stringValue().size() / 1024;
    for (const auto& child : node.children()) n += Walk(*child);
    return n;
}

std::size_t Walk(VXMLNode& node) {
    std::size_t n = 1 + node.GetAttribute(VStr255("id")).Length();
    for (std::size_t i = 0; i <= node.CountChildren(); ++i)
        if (TRef<VXMLNode*> child = node.GetChild(i)) n += Walk(*child);
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    platform::XMLDocument::Options options;
    options.limits.maxBytes = 1 << 20;
    auto doc = platform::XMLDocument::parse(data, size, options);
    if (doc)
        for (const auto& node : doc->topLevel()) Walk(*node);
    VXML xml(data, size);
    if (xml.IsValid()) Walk(*xml.GetRoot());
    return 0;
}
