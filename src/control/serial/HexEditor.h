#pragma once

// The serial commands' text: a command is typed either as plain text (sent
// as its UTF-8 bytes) or as hexadecimal ("0x" followed by byte pairs). The
// class method dataFromString is the one conversion from command text to
// bytes, for commands, headers and footers alike; an editor instance is the
// formatter of a command field, which shows hexadecimal commands as "0x"
// and upper-case byte pairs and converts a command between the two forms.

#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kSerialConvertHexItem = "<Convert to/from Hexadecimal>";
inline constexpr const char* kSerialEditItemsItem = "<Edit/Arrange items>";

class HexEditor {
public:
    // The bytes of a command text.
    static std::vector<std::uint8_t> dataFromString(const std::string& text);
    // Whether the text is one of the two action items of the command list.
    static bool ignoreString(const std::string& text);

    // The text a value shows (carrying out a pending conversion first).
    std::string stringForObjectValue(const std::optional<std::string>& value);
    // Whether a typed text is accepted, and the value it gives (none for an
    // empty text with clearFieldIfNil).
    bool getObjectValue(std::optional<std::string>* value, const std::string& text) const;

    // A conversion to hexadecimal (or back to text) on the next showing.
    void switchToHex() {
        wasHex = false;
        isHex = true;
    }
    void switchToAscii() {
        wasHex = true;
        isHex = false;
    }
    bool clearFieldIfNil = false;

private:
    bool wasHex = false;
    bool isHex = false;
};
