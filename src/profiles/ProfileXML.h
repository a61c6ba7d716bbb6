#pragma once

#include "foundation/VXML.h"

#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlString.h"
#include "platform/xml/XMLTree.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the profile readers look at an XML element, through the shared XML
// helpers: attributes by name (an absent one reads as ""), integers from an
// attribute or else from the text of the first child element of that name,
// and child elements by name. Texts are the profile model's UTF-8 strings.
namespace platform {
class KeyedUnarchiver;
}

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
// The integers of a profile file go into fields narrower than an int (a
// signed byte, a 16-bit limit), and a plain cast would wrap a number the
// field cannot hold into another one it can (300 into 44). So a number
// outside lo to hi counts as absent: the answer is nothing, and one warning
// line names where it stood (owner, "profile parameter 'Pan'"), the
// attribute and the number as written. An element without the integer
// answers nothing too; callers put their default in with value_or.
std::optional<int> IntValueInRange(long long number, int lo, int hi, std::string_view owner,
                                   std::string_view name);
std::optional<int> childIntValueInRange(const Element& e, std::string_view name, int lo, int hi,
                                        std::string_view owner);
// A 16-bit field of a keyed archive, which keeps it as an int32: a number
// the field cannot hold (only a damaged archive has one; 70000 would wrap
// into 4464) is taken as if the archive did not give it (0), said as above.
std::uint16_t ArchivedU16(platform::KeyedUnarchiver& u, const char* key, std::string_view owner);
// The same for a field of integer type Field, whose own limits are the range.
template <typename Field>
std::optional<Field> childIntValueFor(const Element& e, std::string_view name, std::string_view owner) {
    static_assert(sizeof(Field) < sizeof(int) && std::numeric_limits<Field>::is_integer);
    const std::optional<int> n = childIntValueInRange(e, name, std::numeric_limits<Field>::min(),
                                                      std::numeric_limits<Field>::max(), owner);
    if (!n) return std::nullopt;
    return static_cast<Field>(*n);
}
// How a warning names an object of the file: "profile value 'gobo1_open'",
// or the kind alone when the file gave it no name.
std::string OwnerNamed(std::string_view kind, std::string_view name);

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
