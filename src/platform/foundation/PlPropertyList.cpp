#include "platform/foundation/PlPropertyList.h"

#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlPlistCodecs.h"
#include "platform/foundation/PlValueImpl.h"

#include <cstring>

namespace platform {

using namespace detail;

namespace {

bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "<0a1b>" is old-style data, "<?xml", "<!DOCTYPE" and "<plist" are XML.
bool LooksLikeXml(std::string_view t) {
    if (t.size() < 2 || t[0] != '<') return false;
    if (t[1] == '?' || t[1] == '!') return true;
    for (std::size_t i = 1; i < t.size() && t[i] != '>'; ++i) {
        const char c = t[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && !IsSpace(static_cast<std::uint8_t>(c))) return true;
    }
    return false;
}

} // namespace

PlObject PlPropertyList::propertyListWithBytes(const void* bytes, std::size_t length, PlMutability mutability,
                                               PlPropertyListFormat* format, std::string* error,
                                               const PlReadLimits& limits) {
    std::string localError;
    std::string& err = error ? *error : localError;
    err.clear();
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (!p || length == 0) {
        err = "empty property list data";
        return PlObject();
    }
    if (length > limits.maxBytes) {
        err = "property list of " + std::to_string(length) + " bytes is larger than the limit of " +
              std::to_string(limits.maxBytes) + " bytes";
        return PlObject();
    }
    PlistBuilder b{mutability};
    if (length >= 6 && std::memcmp(p, "bplist", 6) == 0) {
        if (format) *format = PlPropertyListFormat::Binary;
        return ReadBinaryPlist(p, length, b, limits, err);
    }
    // UTF-16 text: libxml2 reads it as it is; old-style text is decoded first.
    if (length >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        std::string text;
        if (!PlDecodeText(p, length, PlStringEncoding::UTF16, text)) {
            err = "damaged UTF-16 text in a property list";
            return PlObject();
        }
        std::string_view t = text;
        while (!t.empty() && IsSpace(static_cast<std::uint8_t>(t.front()))) t.remove_prefix(1);
        if (LooksLikeXml(t)) {
            if (format) *format = PlPropertyListFormat::XML;
            return ReadXmlPlist(p, length, b, limits, err);
        }
        if (format) *format = PlPropertyListFormat::OldStyle;
        return ReadOldStylePlist(t, b, limits, false, err);
    }
    std::string_view t(reinterpret_cast<const char*>(p), length);
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    std::string_view lead = t;
    while (!lead.empty() && IsSpace(static_cast<std::uint8_t>(lead.front()))) lead.remove_prefix(1);
    if (LooksLikeXml(lead)) {
        if (format) *format = PlPropertyListFormat::XML;
        return ReadXmlPlist(p, length, b, limits, err);
    }
    if (format) *format = PlPropertyListFormat::OldStyle;
    return ReadOldStylePlist(t, b, limits, false, err);
}

PlObject PlPropertyList::propertyListWithData(const PlData& data, PlMutability mutability,
                                              PlPropertyListFormat* format, std::string* error,
                                              const PlReadLimits& limits) {
    return propertyListWithBytes(data.bytes(), data.length(), mutability, format, error, limits);
}

PlObject PlPropertyList::propertyListWithOldStyleText(std::string_view text, PlMutability mutability,
                                                      std::string* error, const PlReadLimits& limits) {
    std::string localError;
    std::string& err = error ? *error : localError;
    err.clear();
    return ReadOldStylePlist(text, PlistBuilder{mutability}, limits, false, err);
}

PlDictionary PlPropertyList::dictionaryWithStringsFileText(std::string_view text, std::string* error,
                                                           const PlReadLimits& limits) {
    std::string localError;
    std::string& err = error ? *error : localError;
    err.clear();
    return ReadOldStylePlist(text, PlistBuilder{PlMutability::Immutable}, limits, true, err).asDictionary();
}

PlData PlPropertyList::dataWithPropertyList(const PlObject& plist, PlPropertyListFormat format,
                                            std::string* error) {
    std::string localError;
    std::string& err = error ? *error : localError;
    err.clear();
    std::string out;
    if (!bytesWithPropertyList(plist, format, out, &err)) return PlData();
    return PlData::dataWithBytes(out.data(), out.size());
}

bool PlPropertyList::bytesWithPropertyList(const PlObject& plist, PlPropertyListFormat format, std::string& out,
                                           std::string* error) {
    std::string localError;
    std::string& err = error ? *error : localError;
    err.clear();
    out.clear();
    const bool ok = format == PlPropertyListFormat::OldStyle
                        ? WriteOldStyle(plist, true, true, out, err)
                        : WriteLibplist(plist, format == PlPropertyListFormat::Binary, out, err);
    if (!ok) out.clear();
    return ok;
}

bool PlPropertyList::writePropertyList(const PlObject& plist, PlPropertyListFormat format, const PlFileWrite& write,
                                       std::string* error) {
    std::string localError;
    std::string& err = error ? *error : localError;
    err.clear();
    if (format == PlPropertyListFormat::Binary) return WriteBinaryPlistTo(plist, write, err);
    std::string bytes;
    if (!bytesWithPropertyList(plist, format, bytes, &err)) return false;
    if (write(bytes.data(), bytes.size())) return true;
    err = "the property list could not be written out";
    return false;
}

std::string PlPropertyList::oldStyleText(const PlObject& plist, bool pretty, std::string* error) {
    std::string localError;
    std::string& err = error ? *error : localError;
    err.clear();
    std::string out;
    if (!WriteOldStyle(plist, pretty, true, out, err)) return std::string();
    return out;
}

bool PlPropertyList::propertyListIsValidForFormat(const PlObject& plist, PlPropertyListFormat) {
    return !plist.isNil() && plist.isPropertyList(kMaxWalkDepth);
}

PlObject PlPropertyList::readFromFile(PlTextRef path, PlMutability mutability, PlPropertyListFormat* format,
                                      std::string* error, const PlReadLimits& limits) {
    std::string localError;
    std::string& err = error ? *error : localError;
    std::string bytes;
    if (!PlReadFile(path.view(), limits.maxBytes, bytes, &err)) return PlObject();
    PlObject o = propertyListWithBytes(bytes.data(), bytes.size(), mutability, format, &err, limits);
    if (o.isNil()) err = std::string(path.view()) + ": " + err;
    return o;
}

bool PlPropertyList::writeToFile(const PlObject& plist, PlTextRef path, PlPropertyListFormat format,
                                 std::string* error) {
    std::string localError;
    std::string& err = error ? *error : localError;
    std::string bytes;
    if (!bytesWithPropertyList(plist, format, bytes, &err)) return false;
    return PlWriteFileAtomically(path.view(), bytes.data(), bytes.size(), &err);
}

} // namespace platform
