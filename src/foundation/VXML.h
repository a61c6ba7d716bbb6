#pragma once

// XML documents as trees of counted nodes whose names, attribute keys and
// values are Mac Roman Pascal strings, so the console code walks them without
// platform objects; and helpers that read attribute or child values with
// defaults from the platform's XML elements.

#include "foundation/TRef.h"
#include "foundation/VFSSpec.h"
#include "foundation/VStr255.h"
#include "platform/foundation/PlObject.h"
#include "platform/xml/XMLTree.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class VXMLNode {
public:
    VXMLNode() = default;
    explicit VXMLNode(const VStr255& name) : mName(name) {}
    VXMLNode(const VXMLNode&) = delete;
    VXMLNode& operator=(const VXMLNode&) = delete;

    void IncRefCount() { ++mRefCount; }
    void DecRefCount() {
        if (--mRefCount <= 0) delete this;
    }
    int GetRefCount() const { return mRefCount; }

    const VStr255& GetName() const { return mName; }
    size_t CountChildren() const { return mChildren.size(); }
    // Null past the last child.
    TRef<VXMLNode*> GetChild(size_t index) const;
    // Empty past the last child.
    VStr255 GetChildName(size_t index) const;
    // Empty for a missing key, which is then added with an empty value.
    VStr255 GetAttribute(const VStr255& key);
    size_t CountAttributes() const { return mAttributes.size(); }

    void AddChild(TRef<VXMLNode*> child) { mChildren.push_back(std::move(child)); }
    // Keys that differ only in case are one key.
    void SetAttribute(const VStr255& key, const VStr255& value) { mAttributes[key] = value; }

private:
    ~VXMLNode() = default;
    struct KeyLess {
        bool operator()(const VStr255& a, const VStr255& b) const { return a < b; }
    };

    int mRefCount = 0;
    VStr255 mName;
    std::vector<TRef<VXMLNode*>> mChildren;
    std::map<VStr255, VStr255, KeyLess> mAttributes;
};

class VXML {
public:
    // Reads and parses the file; afterwards IsValid tells whether a root exists.
    explicit VXML(const VFSSpec& file);
    VXML(const void* bytes, size_t length);
    ~VXML();
    VXML(const VXML&) = delete;
    VXML& operator=(const VXML&) = delete;

    bool IsValid() const { return mValid; }
    // The last top-level node that is not the XML declaration.
    TRef<VXMLNode*> GetRoot() const { return mRoot; }

private:
    void Build();

    platform::PlData mData;
    std::shared_ptr<const platform::XMLDocument> mTree;
    TRef<VXMLNode*> mRoot;
    bool mValid = false;
};

// Reading values out of the platform's XML elements.
class VXMLUtilCategory {
public:
    VXMLUtilCategory() = delete;
    using Element = platform::XMLNode;

    // The attribute's value, or an empty string.
    static platform::PlString childString(const Element& element, const platform::PlString& name);
    // The value in ASCII (empty when it has no ASCII form), at most size - 1
    // bytes, always terminated.
    static void childStringToCString(const Element& element, const platform::PlString& name, char* buffer,
                                     size_t size);
    // The same as a Pascal string, at most size - 1 and never more than 254 characters.
    static void childStringToPString(const Element& element, const platform::PlString& name,
                                     unsigned char* buffer, size_t size);
    // The attribute's number, else the first child element's, else the
    // default; read from the start of the text (0 without a number there).
    static int childIntValue(const Element& element, const platform::PlString& name, int defaultValue);
    // The same number whole, as written rather than cut to an int's range;
    // nothing when the element has neither the attribute nor the child.
    static std::optional<std::int64_t> childIntegerValue(const Element& element,
                                                         const platform::PlString& name);
    static float childFloatValue(const Element& element, const platform::PlString& name, float defaultValue);
    static bool elementExists(const Element& element, const platform::PlString& name);
    static bool attributeExists(const Element& element, const platform::PlString& name);
    static std::shared_ptr<const Element> elementForName(const Element& element,
                                                         const platform::PlString& name);
};
