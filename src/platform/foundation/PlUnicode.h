#pragma once
// Internal: UTF-8 and UTF-16 conversion, simple case mapping and the
// single-byte code pages of the string class.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

bool IsAscii(std::string_view s) noexcept;
bool IsValidUtf8(std::string_view s) noexcept;
// Valid UTF-8 with every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s);
// The code point at s[i] (valid UTF-8 assumed), advancing i past it.
char32_t NextCodePoint(std::string_view s, std::size_t& i) noexcept;
void AppendUtf8(std::string& out, char32_t c);
std::u16string Utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
std::size_t Utf16Length(std::string_view s) noexcept;

// One-to-one case mapping of ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t ToLower(char32_t c) noexcept;
char32_t ToUpper(char32_t c) noexcept;

// Mac Roman byte 0x80 to 0xFF as Unicode; and back (0 when not in the code page).
char32_t MacRomanToUnicode(std::uint8_t b) noexcept;
std::uint8_t UnicodeToMacRoman(char32_t c) noexcept;

} // namespace platform::detail
