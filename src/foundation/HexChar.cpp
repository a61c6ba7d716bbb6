#include "foundation/HexChar.h"

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string encodeHexChar(void const* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (!data) return text;
    text.reserve(length * 2 + length / 2);
    const auto* bytes = static_cast<unsigned char const*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
        if (i % 2 == 1) text += ' ';
    }
    return text;
}

std::string encodeHexChar(std::vector<unsigned char> const& data) {
    return encodeHexChar(data.data(), data.size());
}

std::vector<unsigned char> decodeHexChar(std::string_view text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        const int value = DigitValue(c);
        if (value < 0) continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<unsigned char>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}
