#pragma once
// A set of Unicode code points, as the platform's character sets are used for
// trimming, splitting and searching text. A value type (cheap to copy).

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class PlCharacterSet {
public:
    // The empty set.
    PlCharacterSet();

    static PlCharacterSet whitespaceCharacterSet();           // blanks and tab (Unicode Zs and U+0009)
    static PlCharacterSet whitespaceAndNewlineCharacterSet(); // also U+000A to U+000D, U+0085, U+2028, U+2029
    static PlCharacterSet newlineCharacterSet();
    static PlCharacterSet decimalDigitCharacterSet(); // 0 to 9
    static PlCharacterSet letterCharacterSet();       // ASCII, Latin, Greek and Cyrillic letters
    static PlCharacterSet lowercaseLetterCharacterSet();
    static PlCharacterSet uppercaseLetterCharacterSet();
    static PlCharacterSet alphanumericCharacterSet();
    static PlCharacterSet punctuationCharacterSet(); // ASCII punctuation and the general punctuation block
    static PlCharacterSet controlCharacterSet();
    // Every character of the UTF-8 text.
    static PlCharacterSet characterSetWithCharactersInString(std::string_view utf8);
    // Code points first to first + length - 1.
    static PlCharacterSet characterSetWithRange(char32_t first, std::size_t length);

    PlCharacterSet invertedSet() const;
    PlCharacterSet unionWith(const PlCharacterSet& other) const;
    bool characterIsMember(char32_t c) const noexcept;
    bool longCharacterIsMember(char32_t c) const noexcept { return characterIsMember(c); }

private:
    struct Impl {
        std::vector<std::pair<char32_t, char32_t>> ranges; // sorted, disjoint, inclusive
        bool inverted = false;
    };
    explicit PlCharacterSet(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    static PlCharacterSet fromRanges(std::vector<std::pair<char32_t, char32_t>> ranges,
                                     bool inverted = false);
    std::shared_ptr<const Impl> impl_;
};

} // namespace platform
