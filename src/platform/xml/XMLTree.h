#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One node of a parsed XML document: an immutable tree, shared between its
// readers. Names, attribute keys and values and texts are UTF-8.
class XMLNode {
public:
    enum class Kind { Element, Text, CData, Comment, ProcessingInstruction, EntityReference, Other };
    using Attribute = std::pair<std::string, std::string>;

    Kind kind() const { return mKind; }
    bool isElement() const { return mKind == Kind::Element; }
    // The tag of an element, the target of a processing instruction, the
    // name of an entity reference; for text, CDATA and comments their text.
    const std::string& name() const { return mName; }
    // An element's attributes in document order.
    const std::vector<Attribute>& attributes() const { return mAttributes; }
    // The value of the attribute with exactly this key, or null.
    const std::string* attribute(std::string_view key) const;
    const std::vector<std::shared_ptr<const XMLNode>>& children() const { return mChildren; }
    // The element's children that are elements of this tag, in order.
    std::vector<std::shared_ptr<const XMLNode>> elementsForName(std::string_view tag) const;
    std::shared_ptr<const XMLNode> firstElementForName(std::string_view tag) const;
    // Text and CDATA of the node and all its descendants, in document order.
    std::string stringValue() const;

private:
    friend class XMLTreeBuilder;
    void appendText(std::string& out) const;

    Kind mKind = Kind::Other;
    std::string mName;
    std::vector<Attribute> mAttributes;
    std::vector<std::shared_ptr<const XMLNode>> mChildren;
};

// A parsed document. Parsing never reaches the network, never loads an
// external DTD or entity and does not substitute entities; the input and the
// tree are bounded by the limits below, so a hostile file costs at most that.
class XMLDocument {
public:
    struct Limits {
        std::size_t maxBytes = 32u << 20; // the whole document
        std::size_t maxNodes = 2'000'000; // nodes in the tree
        unsigned maxDepth = 256;          // element nesting
    };
    struct Options {
        bool skipBlankText = true; // drop text nodes that are only white space
        // Repair what the parser can (unclosed or mismatched tags and the
        // like) and keep the document it gets, instead of refusing it.
        bool recover = false;
        Limits limits;
    };

    // Nothing when the data are not well-formed XML or exceed the limits;
    // error (when given) then tells why.
    static std::shared_ptr<const XMLDocument> parse(const void* bytes, std::size_t length,
                                                    const Options& options, std::string* error = nullptr);
    static std::shared_ptr<const XMLDocument> parse(const void* bytes, std::size_t length) {
        return parse(bytes, length, Options{});
    }
    // Reads the whole file (at most maxBytes) and parses it with the file as base.
    static std::shared_ptr<const XMLDocument> parseFile(const std::string& path, const Options& options,
                                                        std::string* error = nullptr);
    static std::shared_ptr<const XMLDocument> parseFile(const std::string& path) {
        return parseFile(path, Options{});
    }

    // The document's top-level nodes in order: comments and processing
    // instructions before and after the root element, and the root itself.
    const std::vector<std::shared_ptr<const XMLNode>>& topLevel() const { return mTopLevel; }
    std::shared_ptr<const XMLNode> rootElement() const;

private:
    static std::shared_ptr<const XMLDocument> parseWithBase(const void* bytes, std::size_t length,
                                                            const char* baseURL, const Options& options,
                                                            std::string* error);

    std::vector<std::shared_ptr<const XMLNode>> mTopLevel;
};

} // namespace platform
