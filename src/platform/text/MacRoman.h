#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of one Mac Roman byte (bytes below 0x80 are ASCII).
char32_t MacRomanToUnicode(unsigned char byte);

// The Mac Roman byte of a code point, or -1 when the encoding has none.
int UnicodeToMacRoman(char32_t codePoint);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUTF8(std::string_view text);

// Converts UTF-8 text to Mac Roman; nothing when the text is not valid UTF-8
// or holds a character that Mac Roman cannot show.
std::optional<std::string> UTF8ToMacRoman(std::string_view text);

// Converts Mac Roman text to UTF-8; every byte has a character, so this cannot fail.
std::string MacRomanToUTF8(std::string_view text);

// Bytes of unknown encoding (a file name, a command-line argument) as text
// for the operator: well-formed UTF-8 as it is, every byte that is not part
// of a well-formed character as U+FFFD.
std::string DisplayText(std::string_view bytes);

} // namespace platform
