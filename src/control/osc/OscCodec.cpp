#include "control/osc/OscCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

constexpr std::uint8_t kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};

std::size_t PadTo4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> packet, const PlString& client,
            const std::function<void(const PlDictionary&)>& each)
        : p_(packet), client_(client), each_(each) {}

    bool Run() {
        if (p_.empty()) return true;
        if (p_.size() < 8) return false;
        std::size_t at = 0;
        if (std::memcmp(p_.data(), kBundleTag, sizeof kBundleTag) == 0) {
            // The time tag is not honoured: bundled messages act at once.
            at = 16;
            if (at >= p_.size()) return false;
            while (at < p_.size()) {
                // The element's size is not trusted: a message ends where
                // its own contents end.
                at += 4;
                if (at >= p_.size()) return false;
                if (!Message(at)) return false;
            }
            return true;
        }
        while (at < p_.size())
            if (!Message(at)) return false;
        return true;
    }

private:
    // Decodes the message at `at` and moves `at` past it.
    bool Message(std::size_t& at) {
        const std::size_t end = p_.size();
        const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(p_.data() + at, 0, end - at));
        if (!nul) return false;
        const std::size_t pathEnd = static_cast<std::size_t>(nul - p_.data());
        std::string path;
        path.reserve(pathEnd - at);
        for (std::size_t i = at; i < pathEnd; ++i) path.push_back(p_[i] < 128 ? static_cast<char>(p_[i]) : '?');
        at = PadTo4(pathEnd + 1);

        PlDictionary record = PlDictionary::mutableDictionary();
        record.setObject(PlString(path), "path");
        if (!client_.isNil()) record.setObject(client_, "client");
        if (at >= end || p_[at] != ',') {
            each_(record);
            return true;
        }

        const std::uint8_t* tagsNul = static_cast<const std::uint8_t*>(std::memchr(p_.data() + at, 0, end - at));
        if (!tagsNul) return false;
        const std::size_t tagsBegin = at + 1;
        const std::size_t tagsEnd = static_cast<std::size_t>(tagsNul - p_.data());
        at = PadTo4(tagsEnd + 1);

        PlArray values = PlArray::mutableArray();
        bool hasFloat = false;
        for (std::size_t t = tagsBegin; t < tagsEnd; ++t) {
            const bool keep = t - tagsBegin < kOscMaxTypeTags;
            std::size_t size = 0;
            switch (p_[t]) {
            case 'c': case 'i': case 'm': case 'r': size = 4; break;
            case 'f': size = 4; break;
            case 'd': case 'h': case 't': size = 8; break;
            case 'F': case 'I': case 'N': case 'T': size = 0; break;
            default: return false;
            }
            if (size > end - std::min(at, end)) return false;
            if (keep && size == 4) {
                const std::uint32_t word = Be32(p_.data() + at);
                if (p_[t] == 'f') {
                    values.addObject(PlNumber::numberWithFloat(std::bit_cast<float>(word)));
                    hasFloat = true;
                } else {
                    values.addObject(PlNumber::numberWithInt(static_cast<std::int32_t>(word)));
                }
            }
            at += size;
        }
        record.setObject(values, "values");
        if (hasFloat) record.setObject(PlString("1"), "hasFloatVal");
        each_(record);
        return true;
    }

    std::span<const std::uint8_t> p_;
    const PlString& client_;
    const std::function<void(const PlDictionary&)>& each_;
};

} // namespace

bool OscDecodePacket(std::span<const std::uint8_t> packet, const PlString& client,
                     const std::function<void(const PlDictionary& message)>& each) {
    return Decoder(packet, client, each).Run();
}

std::size_t OscWritePaddedString(std::uint8_t* out, std::size_t capacity, std::string_view text) {
    const std::size_t n = PadTo4(text.size() + 1);
    if (n > capacity) return 0;
    std::memcpy(out, text.data(), text.size());
    std::memset(out + text.size(), 0, n - text.size());
    return n;
}

void OscPutFloat(std::uint8_t* out, float value) {
    const std::uint32_t w = std::bit_cast<std::uint32_t>(value);
    out[0] = static_cast<std::uint8_t>(w >> 24);
    out[1] = static_cast<std::uint8_t>(w >> 16);
    out[2] = static_cast<std::uint8_t>(w >> 8);
    out[3] = static_cast<std::uint8_t>(w);
}

PlData OscMessageForPath(std::string_view path, std::optional<float> number) {
    const std::size_t pathBytes = PadTo4(path.size() + 1);
    PlData data = PlData::dataWithLength(pathBytes + 4 + (number ? 4 : 0));
    std::uint8_t* out = data.mutableBytes();
    OscWritePaddedString(out, pathBytes, path);
    out[pathBytes] = ',';
    if (number) {
        out[pathBytes + 1] = 'f';
        OscPutFloat(out + pathBytes + 4, *number);
    }
    return data;
}
