#include "profiles/ProfileXML.h"

#include "foundation/VNSDateCategory.h"

#include <cstring>

namespace profilexml {

void childString(const Element& e, std::string_view name, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    std::memset(buffer, 0, size);
    VXMLUtilCategory::childStringToCString(e, platform::PlString(name), buffer, size);
}

platform::PlDate DateWithXMLDateString(std::string_view text) {
    return VNSDateCategory::dateWithXMLDateString(platform::PlString(text));
}

} // namespace profilexml
