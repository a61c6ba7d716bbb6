#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Receives the events of an XMLEventReader pass in document order. Names,
// attribute keys and values and texts are UTF-8; a prefixed name reads
// "prefix:local".
class XMLEventHandler {
public:
    using Attribute = std::pair<std::string, std::string>;

    virtual ~XMLEventHandler() = default;
    virtual void startElement(const std::string& name, const std::vector<Attribute>& attributes) = 0;
    virtual void endElement(const std::string& name) = 0;
    // Text and CDATA between the tags, possibly in several pieces.
    virtual void characters(std::string_view) {}
};

// One pass of an event-driven parser over a document, without building a
// tree. Like the tree parser it never reaches the network, never loads an
// external DTD or entity and expands only the five predefined entities; the
// input and the element nesting are bounded.
struct XMLEventLimits {
    std::size_t maxBytes = 32u << 20;
    unsigned maxDepth = 256;
};

class XMLEventReader {
public:
    using Limits = XMLEventLimits;

    // True when the whole document was read and is well-formed. The events
    // up to a failure have been delivered; error (when given) tells why.
    static bool parse(const void* bytes, std::size_t length, XMLEventHandler& handler,
                      std::string* error = nullptr, const Limits& limits = Limits{});
    static bool parseFile(const std::string& path, XMLEventHandler& handler, std::string* error = nullptr,
                          const Limits& limits = Limits{});
};

// The value of the attribute with exactly this key, or null.
const std::string* FindAttribute(const std::vector<XMLEventHandler::Attribute>& attributes,
                                 std::string_view key);

} // namespace platform
