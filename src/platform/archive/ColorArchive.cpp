#include "platform/archive/ColorArchive.h"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr std::int32_t kCalibratedRGB = 1, kDeviceRGB = 2, kCalibratedWhite = 3, kDeviceWhite = 4;
// More than any component list the coder writes; a longer text is refused
// before it is parsed.
constexpr std::size_t kMaxComponentText = 256;

std::string ComponentText(std::initializer_list<double> values, double alpha) {
    std::string text;
    char buffer[32];
    for (double v : values) {
        std::snprintf(buffer, sizeof buffer, "%.9g", v);
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    if (alpha != 1.0) {
        std::snprintf(buffer, sizeof buffer, " %.9g", alpha);
        text += buffer;
    }
    // The platform's text carries its terminating zero.
    text += '\0';
    return text;
}

// Numbers separated by blanks, a terminating zero allowed; false for
// anything else or a count outside [least, most].
bool ParseComponents(const PlData& bytes, std::size_t least, std::size_t most, std::vector<double>* out) {
    if (bytes.isNil() || bytes.length() > kMaxComponentText) return false;
    const char* p = reinterpret_cast<const char*>(bytes.bytes());
    const char* end = p + bytes.length();
    while (end > p && end[-1] == '\0') --end;
    out->clear();
    while (p < end) {
        if (*p == ' ' || *p == '\t' || *p == '\n') {
            ++p;
            continue;
        }
        double v = 0;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || next == p) return false;
        if (out->size() == most) return false;
        out->push_back(v);
        p = next;
    }
    return out->size() >= least;
}

void Encode(const PlColor& color, KeyedArchiver& a) {
    if (color.isGray()) {
        double white = 0, alpha = 1;
        color.getWhite(&white, &alpha);
        const std::string text = ComponentText({white}, alpha);
        a.encodeInt32(color.colorSpaceName() == "NSDeviceWhiteColorSpace" ? kDeviceWhite : kCalibratedWhite,
                      "NSColorSpace");
        a.encodeBytes(text.data(), text.size(), "NSWhite");
        return;
    }
    double r = 0, g = 0, b = 0, alpha = 1;
    color.getRed(&r, &g, &b, &alpha);
    const std::string text = ComponentText({r, g, b}, alpha);
    a.encodeInt32(color.colorSpaceName() == "NSDeviceRGBColorSpace" ? kDeviceRGB : kCalibratedRGB, "NSColorSpace");
    a.encodeBytes(text.data(), text.size(), "NSRGB");
}

PlColorRef Decode(KeyedUnarchiver& u) {
    const std::int32_t space = u.decodeInt32ForKey("NSColorSpace");
    std::vector<double> c;
    switch (space) {
    case kCalibratedRGB:
    case kDeviceRGB:
        if (!ParseComponents(u.decodeBytesForKey("NSRGB"), 3, 4, &c)) break;
        return space == kDeviceRGB ? PlColor::colorWithDeviceRed(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0)
                                   : PlColor::colorWithCalibratedRed(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0);
    case kCalibratedWhite:
    case kDeviceWhite:
        if (!ParseComponents(u.decodeBytesForKey("NSWhite"), 1, 2, &c)) break;
        return space == kDeviceWhite ? PlColor::colorWithDeviceWhite(c[0], c.size() > 1 ? c[1] : 1.0)
                                     : PlColor::colorWithCalibratedWhite(c[0], c.size() > 1 ? c[1] : 1.0);
    default:
        u.failWithError("a colour in space " + std::to_string(space) + " is not read here");
        return {};
    }
    u.failWithError("a colour's components are damaged");
    return {};
}

} // namespace

void RegisterColorArchiving() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterKeyedClass<PlColor>(kColorArchiveClass, {kColorArchiveClass, "NSObject"}, &Encode, &Decode);
    });
}

PlData ArchivedColor(const PlColorRef& color) {
    if (!color) return {};
    RegisterColorArchiving();
    return KeyedArchiver::archivedDataWithRootObject(PlObject(color));
}

PlColorRef UnarchivedColor(const PlData& archive, std::string* error) {
    RegisterColorArchiving();
    std::string why;
    const PlObject root = KeyedUnarchiver::unarchivedObject(archive, {kColorArchiveClass}, &why);
    PlColorRef color = root.isNil() ? PlColorRef() : root.as<PlColor>();
    if (!color && why.empty()) why = "the archive holds no colour";
    if (error) *error = color ? std::string() : why;
    return color;
}

} // namespace platform
