#include "profiles/ProfileXML.h"

#include "platform/archive/KeyedArchive.h"

#include "foundation/VLog.h"
#include "foundation/VNSDateCategory.h"

#include <cstring>

namespace profilexml {

void childString(const Element& e, std::string_view name, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    std::memset(buffer, 0, size);
    VXMLUtilCategory::childStringToCString(e, platform::PlString(name), buffer, size);
}

std::optional<int> IntValueInRange(long long number, int lo, int hi, std::string_view owner,
                                   std::string_view name) {
    if (number >= lo && number <= hi) return static_cast<int>(number);
    // Not flood-checked: the lines of one file are alike far beyond the
    // flood check's prefix, each one says something else, and the file
    // bounds how many there are.
    VLog::LogFmt(4, "Warning: %.*s %.*s %lld is out of range; the default is used",
                 static_cast<int>(owner.size()), owner.data(), static_cast<int>(name.size()), name.data(),
                 number);
    return std::nullopt;
}

std::uint16_t ArchivedU16(platform::KeyedUnarchiver& u, const char* key, std::string_view owner) {
    return static_cast<std::uint16_t>(
        IntValueInRange(u.decodeInt32ForKey(key), 0, 0xFFFF, owner, key).value_or(0));
}

std::optional<int> childIntValueInRange(const Element& e, std::string_view name, int lo, int hi,
                                        std::string_view owner) {
    // Read whole, so that a number too large for an int is named as written
    // rather than as the int it saturates to.
    const std::optional<std::int64_t> number =
        VXMLUtilCategory::childIntegerValue(e, platform::PlString(name));
    if (!number) return std::nullopt;
    return IntValueInRange(*number, lo, hi, owner, name);
}

std::string OwnerNamed(std::string_view kind, std::string_view name) {
    std::string owner(kind);
    if (!name.empty()) owner.append(" '").append(name).append("'");
    return owner;
}

platform::PlDate DateWithXMLDateString(std::string_view text) {
    return VNSDateCategory::dateWithXMLDateString(platform::PlString(text));
}

} // namespace profilexml
