// A stored page's background colour: an archive that is not one colour is
// refused; one that is writes back and reads again to the same components.
#include "platform/archive/ColorArchive.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const platform::PlColorRef colour = platform::UnarchivedColor(platform::PlData::dataWithBytes(data, size));
    if (!colour) return 0;
    const platform::PlColorRef again = platform::UnarchivedColor(platform::ArchivedColor(colour));
    if (!again || again->isGray() != colour->isGray() || again->colorSpaceName() != colour->colorSpaceName())
        __builtin_trap();
    double a[4] = {}, b[4] = {};
    colour->getRed(&a[0], &a[1], &a[2], &a[3]);
    again->getRed(&b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 4; ++i) {
        // Nine significant digits survive the text form.
        if (!std::isfinite(a[i])) continue;
        if (!(std::fabs(a[i] - b[i]) <= 1e-6 * (1 + std::fabs(a[i])))) __builtin_trap();
    }
    return 0;
}
