#pragma once
// Helpers shared by the foundation tests.

#include "platform/foundation/Foundation.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace platform::test {

// The value with the kind of every part spelled out, so that equal values of
// different kinds (1, 1.0, true, "1") tell apart in a comparison.
inline std::string Signature(const PlObject& o) {
    switch (o.kind()) {
    case PlKind::Nil:
        return "nil";
    case PlKind::String:
        return "str:" + o.asString().str();
    case PlKind::Number: {
        const PlNumber n = o.asNumber();
        return (n.isBoolean() ? "bool:" : n.isReal() ? "real:" : "int:") + n.stringValue().str();
    }
    case PlKind::Data:
        return "data:" + o.description().str();
    case PlKind::Date:
        return "date:" + PlNumber::of(o.asDate().timeIntervalSinceReferenceDate()).stringValue().str();
    case PlKind::Array: {
        std::string s = "[";
        for (const PlObject& e : o.asArray()) s += Signature(e) + ",";
        return s + "]";
    }
    case PlKind::Dictionary: {
        std::string s = "{";
        for (const auto& [k, v] : o.asDictionary().entries()) s += k.str() + "=" + Signature(v) + ",";
        return s + "}";
    }
    case PlKind::Custom:
        return "custom";
    }
    return "?";
}

// A fresh folder under the test's own temporary home.
inline std::string TempFolder(const std::string& name) {
    const char* home = std::getenv("HOME");
    std::string path = std::string(home ? home : "/tmp") + "/" + name;
    PlCreateDirectories(path, 0700);
    return path;
}

// Captures what the layer logs.
class LogCapture {
public:
    LogCapture() {
        PlSetLogHandler([this](PlLogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { PlSetLogHandler(nullptr); }
    bool contains(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

} // namespace platform::test
