// The "{{x, y}, {w, h}}" texts of settings and show data, read strictly and
// as the platform reads them.
#include "platform/foundation/PlGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PlRect r;
    if (PlParseRect(text, r)) {
        PlRect back;
        if (!PlParseRect(PlStringFromRect(r), back) || !(back == r)) __builtin_trap();
    }
    (void)PlRectFromString(text);
    (void)PlRangeFromString(text);
    PlPoint p;
    (void)PlParsePoint(text, p);
    return 0;
}
