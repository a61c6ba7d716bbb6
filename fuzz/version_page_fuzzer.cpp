// The product page of the update check as it arrives from the web server,
// and version texts read from it.
#include "app/update/InternetVersionCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string text;
    const PxVersion newest = InternetVersionCheck::newestOnPage(body, &text);
    // The text kept is the one the version was read from.
    if (newest.valid) {
        const PxVersion again = pxVersionWithString(text, "");
        if (!again.valid || PxVersionIsGreater(again, newest) || PxVersionIsGreater(newest, again)) __builtin_trap();
    }
    pxVersionWithString(body, "v");
    pxVersionWithString(body, "Version ");
    InternetVersionCheck::urlAllowed(body);
    return 0;
}
