#pragma once

#include "foundation/VXML.h"

#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlString.h"
#include "platform/xml/XMLTree.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How the profile readers look at an XML element, through the shared XML
// helpers: attributes by name (an absent one reads as ""), integers from an
// attribute or else from the text of the first child element of that name,
// and child elements by name. Texts are the profile model's UTF-8 strings.
namespace profilexml {

using Element = platform::XMLNode;
using ElementRef = std::shared_ptr<const platform::XMLNode>;

inline std::string childString(const Element& e, std::string_view name) {
    return VXMLUtilCategory::childString(e, platform::PlString(name)).str();
}
// As ASCII into a buffer of size bytes, the bytes after the text zero.
void childString(const Element& e, std::string_view name, char* buffer, std::size_t size);
inline int childIntValue(const Element& e, std::string_view name, int defaultValue) {
    return VXMLUtilCategory::childIntValue(e, platform::PlString(name), defaultValue);
}
inline float childFloatValue(const Element& e, std::string_view name, float defaultValue) {
    return VXMLUtilCategory::childFloatValue(e, platform::PlString(name), defaultValue);
}
inline bool elementExists(const Element& e, std::string_view name) {
    return VXMLUtilCategory::elementExists(e, platform::PlString(name));
}
inline bool attributeExists(const Element& e, std::string_view name) {
    return VXMLUtilCategory::attributeExists(e, platform::PlString(name));
}
inline ElementRef elementForName(const Element& e, std::string_view name) {
    return VXMLUtilCategory::elementForName(e, platform::PlString(name));
}
inline std::vector<ElementRef> elementsForName(const Element& e, std::string_view name) {
    return e.elementsForName(name);
}

// A text's leading number as the platform's strings read one.
inline double DoubleValue(std::string_view text) {
    return platform::PlObject(platform::PlString(text)).doubleValue();
}

// A date of the profile files ("2013-05-06T10:20:30+02:00"); nil when the
// text is no such date.
platform::PlDate DateWithXMLDateString(std::string_view text);

} // namespace profilexml
