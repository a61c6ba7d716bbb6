#pragma once

// Byte fixtures of the profile readers' tests: a big-endian builder and the
// warnings and errors the shared logger shows while a capture lives.

#include "foundation/VLog.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace profilebytes {

class BE {
public:
    BE& u8(unsigned v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    BE& u16(unsigned v) { return u8(v >> 8).u8(v); }
    BE& s16(int v) { return u16(static_cast<uint16_t>(v)); }
    BE& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    BE& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    BE& f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    BE& pstr(const std::string& s) {
        u8(static_cast<unsigned>(s.size()));
        return raw(s);
    }
    BE& lstr(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        return raw(s);
    }
    BE& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    BE& bytes(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    std::size_t size() const { return b.size(); }

    std::vector<uint8_t> b;
};

// Errors and warnings the logger shows on the status line.
class LoggedLines {
public:
    LoggedLines() {
        VLog::ResetFlood();
        VLog::InstallStatusLine([this](const std::string& text) { lines.push_back(text); });
    }
    ~LoggedLines() { VLog::InstallStatusLine(nullptr); }
    bool Contains(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

} // namespace profilebytes
