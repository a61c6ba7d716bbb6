#include "control/serial/HexEditor.h"

#include <cctype>

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ValidUtf8(const std::vector<std::uint8_t>& b) {
    for (std::size_t i = 0; i < b.size();) {
        const std::uint8_t c = b[i];
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > b.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((b[i + k] & 0xC0) != 0x80) return false;
        if (n == 2 && c < 0xC2) return false;
        i += n;
    }
    return true;
}

// "0x" and the digits in pairs, one blank between pairs; "0x00" without digits.
std::string NormalisedHex(const std::string& text) {
    std::string digits, group;
    auto closeGroup = [&] {
        if (group.size() % 2) group.insert(group.size() - 1, "0");
        digits += group;
        group.clear();
    };
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            closeGroup();
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))
            group.push_back(c);
        else if (c >= 'a' && c <= 'f')
            group.push_back(static_cast<char>(c - 'a' + 'A'));
        else
            group.push_back('0');
    }
    closeGroup();
    if (digits.empty()) return "0x00";
    std::string out = "0x";
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i) out += ' ';
        out += digits.substr(i, 2);
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> HexEditor::dataFromString(const std::string& text) {
    if (!StartsWith(text, "0x") && !StartsWith(text, "(0x")) return std::vector<std::uint8_t>(text.begin(), text.end());
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
            ++i;
            continue;
        }
        s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < s.size();) {
        const int high = HexValue(s[i]);
        if (high < 0) {
            ++i;
            continue;
        }
        const int low = HexValue(s[i + 1]);
        bytes.push_back(static_cast<std::uint8_t>(low < 0 ? high : high * 16 + low));
        i += 2;
    }
    return bytes;
}

bool HexEditor::ignoreString(const std::string& text) {
    return text == kSerialConvertHexItem || text == kSerialEditItemsItem;
}

std::string HexEditor::stringForObjectValue(const std::optional<std::string>& value) {
    if (!value) return std::string();
    std::string text = *value;
    if (text == "Field" || text == "Text Cell") return std::string();
    if (isHex != wasHex) {
        if (!StartsWith(text, "0x")) {
            // The bytes that are sent: the text's UTF-8 bytes.
            static const char* const kDigits = "0123456789ABCDEF";
            std::string hex = "0x";
            for (const unsigned char c : text) {
                hex += kDigits[c >> 4];
                hex += kDigits[c & 15];
            }
            text = hex;
        } else if (text.size() > 2) {
            const std::vector<std::uint8_t> bytes = dataFromString(text);
            text = ValidUtf8(bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
        }
        wasHex = isHex;
    }
    if (!StartsWith(text, "0x")) return text;
    return NormalisedHex(text);
}

bool HexEditor::getObjectValue(std::optional<std::string>* value, const std::string& text) const {
    if (clearFieldIfNil && text.empty()) {
        if (value) value->reset();
        return true;
    }
    if (ignoreString(text)) return false;
    if (value) *value = text;
    return true;
}
