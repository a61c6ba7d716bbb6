#include "foundation/VXML.h"

#include "platform/text/MacRoman.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

// Mac Roman text of at most 255 characters; empty without a Mac Roman form.
VStr255 RomanText(const std::string& utf8) {
    auto roman = UTF8ToMacRoman(utf8);
    if (!roman) return VStr255();
    return VStr255(roman->data(), static_cast<unsigned char>(std::min<size_t>(roman->size(), 255)));
}

bool IsDeclaration(const VStr255& name) {
    return name == VStr255("xml");
}

TRef<VXMLNode*> Convert(const XMLNode& node) {
    TRef<VXMLNode*> converted(new VXMLNode(VStr255(&node)));
    // Attributes of elements without content are kept too: a self-closing
    // element carries its data in them.
    for (const auto& [key, value] : node.attributes())
        converted->SetAttribute(RomanText(key), RomanText(value));
    for (const auto& child : node.children()) converted->AddChild(Convert(*child));
    return converted;
}

} // namespace

TRef<VXMLNode*> VXMLNode::GetChild(size_t index) const {
    return index < mChildren.size() ? mChildren[index] : TRef<VXMLNode*>();
}

VStr255 VXMLNode::GetChildName(size_t index) const {
    return index < mChildren.size() ? mChildren[index]->GetName() : VStr255();
}

VStr255 VXMLNode::GetAttribute(const VStr255& key) {
    return mAttributes[key];
}

VXML::VXML(const VFSSpec& file) {
    if (file.IsEmpty()) return;
    std::string error;
    mData = PlData::dataWithContentsOfFile(file.itemPath(), &error, XMLDocument::Limits{}.maxBytes);
    if (mData.isNil()) return;
    mTree = XMLDocument::parse(mData.bytes(), mData.length());
    Build();
}

VXML::VXML(const void* bytes, size_t length) {
    if (!bytes && length) return;
    mData = PlData::dataWithBytes(bytes, length);
    mTree = XMLDocument::parse(mData.bytes(), mData.length());
    Build();
}

VXML::~VXML() = default;

void VXML::Build() {
    if (!mTree) return;
    for (const auto& node : mTree->topLevel()) {
        if (IsDeclaration(VStr255(node.get()))) continue;
        mRoot = Convert(*node);
    }
    mValid = static_cast<bool>(mRoot);
}

// ---------------------------------------------------------------------------

namespace {
const std::string* Attribute(const XMLNode& element, const PlString& name) {
    return element.attribute(name.str());
}

// The attribute's text, else the first child element's text.
const std::string* ValueText(const XMLNode& element, const PlString& name, std::string& holder) {
    if (const std::string* a = Attribute(element, name)) return a;
    if (auto child = element.firstElementForName(name.str())) {
        holder = child->stringValue();
        return &holder;
    }
    return nullptr;
}

bool Ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
} // namespace

PlString VXMLUtilCategory::childString(const Element& element, const PlString& name) {
    const std::string* a = Attribute(element, name);
    return PlString(a ? *a : std::string());
}

void VXMLUtilCategory::childStringToCString(const Element& element, const PlString& name, char* buffer,
                                            size_t size) {
    if (!buffer || size == 0) return;
    const std::string* a = Attribute(element, name);
    std::string text = a && Ascii(*a) ? *a : std::string();
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

void VXMLUtilCategory::childStringToPString(const Element& element, const PlString& name,
                                            unsigned char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    const std::string* a = Attribute(element, name);
    std::string text = a && Ascii(*a) ? *a : std::string();
    size_t n = std::min({text.size(), size - 1, size_t(254)});
    buffer[0] = static_cast<unsigned char>(n);
    std::memcpy(buffer + 1, text.data(), n);
}

int VXMLUtilCategory::childIntValue(const Element& element, const PlString& name, int defaultValue) {
    std::string holder;
    const std::string* text = ValueText(element, name, holder);
    return text ? PlObject(PlString(*text)).intValue() : defaultValue;
}

std::optional<std::int64_t> VXMLUtilCategory::childIntegerValue(const Element& element,
                                                                const PlString& name) {
    std::string holder;
    const std::string* text = ValueText(element, name, holder);
    if (!text) return std::nullopt;
    return PlObject(PlString(*text)).integerValue();
}

float VXMLUtilCategory::childFloatValue(const Element& element, const PlString& name, float defaultValue) {
    std::string holder;
    const std::string* text = ValueText(element, name, holder);
    return text ? PlObject(PlString(*text)).floatValue() : defaultValue;
}

bool VXMLUtilCategory::elementExists(const Element& element, const PlString& name) {
    return element.firstElementForName(name.str()) != nullptr;
}

bool VXMLUtilCategory::attributeExists(const Element& element, const PlString& name) {
    return Attribute(element, name) != nullptr;
}

std::shared_ptr<const XMLNode> VXMLUtilCategory::elementForName(const Element& element,
                                                                const PlString& name) {
    return element.firstElementForName(name.str());
}
