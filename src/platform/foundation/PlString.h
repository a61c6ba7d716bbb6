#pragma once
// PlString: the platform's string (immutable, or mutable when made so), kept
// as UTF-8. Lengths, indexes and ranges count UTF-16 code units, as the
// platform's do, so index arithmetic ported from it gives the same answers
// (for ASCII text, units and bytes are the same and no conversion happens).
// Comparison without options is by code point; case-insensitive operations
// fold ASCII, Latin, Greek and Cyrillic letters.

#include "platform/foundation/PlCharacterSet.h"
#include "platform/foundation/PlFormat.h"
#include "platform/foundation/PlObject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class PlStringEncoding {
    UTF8,
    ASCII,
    MacRoman,
    ISOLatin1,
    UTF16,             // reading: byte-order mark honoured, big-endian without one; writing: BOM + big-endian
    UTF16BigEndian,    // no byte-order mark
    UTF16LittleEndian, // no byte-order mark
};

// Options of comparisons and searches (bit flags, combinable).
enum PlStringCompareOptions : unsigned {
    kPlCaseInsensitiveSearch = 1,
    kPlLiteralSearch = 2,
    kPlBackwardsSearch = 4,
    kPlAnchoredSearch = 8,
    kPlNumericSearch = 64,
};

enum class PlComparisonResult : int { Ascending = -1, Same = 0, Descending = 1 };

class PlString : public PlObject {
public:
    PlString() noexcept = default;
    PlString(std::nullptr_t) noexcept {}
    // Immutable strings from UTF-8 text; invalid sequences become U+FFFD.
    PlString(const char* utf8);
    PlString(std::string_view utf8);
    PlString(const std::string& utf8);

    // The object as a string, or nil when it is anything else.
    static PlString cast(const PlObject& o);

    // Making strings.
    static PlString string();        // empty, immutable
    static PlString mutableString(); // empty, mutable
    static PlString stringWithString(PlTextRef utf8);
    static PlString mutableStringWithString(PlTextRef utf8);
    // Nil for a null pointer or text that is not valid UTF-8 (as the platform answers).
    static PlString stringWithUTF8String(const char* utf8);
    // Nil when the bytes are not valid in the encoding.
    static PlString stringWithBytes(const void* bytes, std::size_t length, PlStringEncoding encoding);
    static PlString stringWithData(const PlData& data, PlStringEncoding encoding);
    static PlString stringWithCharacters(const char16_t* units, std::size_t count);
    // A zero-terminated C string in the encoding; nil when null or not valid in it.
    static PlString stringWithCString(const char* text, PlStringEncoding encoding);
    // The file's text (at most 64 MiB); nil and an error text when it cannot be read or decoded.
    static PlString stringWithContentsOfFile(PlTextRef path, PlStringEncoding encoding,
                                             std::string* error = nullptr);
    template <class... A>
    static PlString stringWithFormat(std::string_view format, const A&... args) {
        return PlString(PlFormat(format, args...));
    }
    template <class... A>
    static PlString mutableStringWithFormat(std::string_view format, const A&... args) {
        return mutableStringWithString(PlFormat(format, args...));
    }

    // The UTF-8 text (empty for nil). The pointer lives while the string does and is not edited.
    const std::string& str() const noexcept;
    std::string_view view() const noexcept { return str(); }
    const char* UTF8String() const noexcept { return str().c_str(); }

    std::size_t length() const;                         // UTF-16 units
    char16_t characterAtIndex(std::size_t index) const; // 0 outside the string
    std::u16string utf16() const;
    std::size_t lengthOfBytesUsingEncoding(PlStringEncoding encoding) const;
    // Nil when a character cannot be represented (unless lossy, which writes '?').
    PlData dataUsingEncoding(PlStringEncoding encoding, bool allowLossy = false) const;
    bool canBeConvertedToEncoding(PlStringEncoding encoding) const;
    // The text in a single-byte encoding or UTF-8; empty when it cannot be represented.
    std::string cStringUsingEncoding(PlStringEncoding encoding) const;
    // Copies the text, zero-terminated, into a buffer of `capacity` bytes; false
    // (and an empty buffer) when it does not fit or cannot be represented.
    bool getCString(char* buffer, std::size_t capacity, PlStringEncoding encoding) const;

    bool isEqualToString(const PlString& other) const;
    PlComparisonResult compare(const PlString& other, unsigned options = 0) const;
    PlComparisonResult caseInsensitiveCompare(const PlString& other) const {
        return compare(other, kPlCaseInsensitiveSearch);
    }
    // The order of a file browser: case-insensitive, digit runs by value ("Show 2" before "Show 10").
    PlComparisonResult localizedStandardCompare(const PlString& other) const {
        return compare(other, kPlCaseInsensitiveSearch | kPlNumericSearch);
    }
    bool hasPrefix(PlTextRef prefix) const;
    bool hasSuffix(PlTextRef suffix) const;
    bool containsString(PlTextRef other) const;
    bool localizedCaseInsensitiveContainsString(PlTextRef other) const;

    PlRange rangeOfString(PlTextRef needle, unsigned options = 0) const;
    PlRange rangeOfString(PlTextRef needle, unsigned options, PlRange searchRange) const;
    PlRange rangeOfCharacterFromSet(const PlCharacterSet& set, unsigned options = 0) const;

    // Parts of the string. Indexes beyond the end are clamped (the platform raises).
    PlString substringFromIndex(std::size_t index) const;
    PlString substringToIndex(std::size_t index) const;
    PlString substringWithRange(PlRange range) const;

    PlString stringByAppendingString(PlTextRef other) const;
    template <class... A>
    PlString stringByAppendingFormat(std::string_view format, const A&... args) const {
        return stringByAppendingString(PlFormat(format, args...));
    }
    PlString stringByReplacingOccurrencesOfString(PlTextRef target, PlTextRef replacement,
                                                  unsigned options = 0) const;
    PlString stringByReplacingCharactersInRange(PlRange range, PlTextRef replacement) const;
    PlString stringByTrimmingCharactersInSet(const PlCharacterSet& set) const;
    PlString lowercaseString() const;
    PlString uppercaseString() const;
    PlString capitalizedString() const;
    PlArray componentsSeparatedByString(PlTextRef separator) const;
    PlArray componentsSeparatedByCharactersInSet(const PlCharacterSet& set) const;
    // Percent escapes of every byte outside the unreserved URL characters, in the given encoding.
    PlString stringByAddingPercentEscapesUsingEncoding(PlStringEncoding encoding) const;
    PlString stringByRemovingPercentEncoding() const;

    // Paths (slash-separated, as on the platform).
    PlString lastPathComponent() const;
    PlString pathExtension() const;
    PlString stringByDeletingLastPathComponent() const;
    PlString stringByDeletingPathExtension() const;
    PlString stringByAppendingPathComponent(PlTextRef component) const;
    PlString stringByAppendingPathExtension(PlTextRef extension) const;
    PlArray pathComponents() const;
    bool isAbsolutePath() const;
    PlString stringByExpandingTildeInPath() const;
    PlString stringByAbbreviatingWithTildeInPath() const;
    PlString stringByStandardizingPath() const;

    // The text read as an old-style property list (nil when malformed).
    PlObject propertyList() const;
    // The text read as a strings file ("key" = "value"; lines, no outer braces).
    PlDictionary propertyListFromStringsFileFormat() const;

    // Editing a mutable string (an immutable one is left as it is, with a log line).
    void appendString(PlTextRef other) const;
    template <class... A>
    void appendFormat(std::string_view format, const A&... args) const {
        appendString(PlFormat(format, args...));
    }
    void setString(PlTextRef text) const;
    void insertString(PlTextRef text, std::size_t index) const;
    void deleteCharactersInRange(PlRange range) const;
    void replaceCharactersInRange(PlRange range, PlTextRef text) const;
    std::size_t replaceOccurrencesOfString(PlTextRef target, PlTextRef replacement,
                                           unsigned options = 0) const;

    // Writes the text in the encoding; atomically through a temporary file when asked.
    bool writeToFile(PlTextRef path, bool atomically, PlStringEncoding encoding,
                     std::string* error = nullptr) const;
};

inline PlTextRef::PlTextRef(const PlString& s) noexcept : sv_(s.view()) {}

// Decodes bytes in a single-byte encoding or UTF-16; false when they are not valid in it.
bool PlDecodeText(const void* bytes, std::size_t length, PlStringEncoding encoding, std::string& utf8);
// Encodes UTF-8 text; false when a character cannot be represented (lossy writes '?').
bool PlEncodeText(std::string_view utf8, PlStringEncoding encoding, bool allowLossy, std::string& out);

} // namespace platform
