// The console model's status-text records as they come off the model queue.
#include "app/window/PxModelStatusText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const auto text = PxModelStatusText::textOfRecord(data, size);
    // Never more text than the record holds after its header.
    if (text && size >= 12 && text->size() > 2 * (size - 12)) __builtin_trap();
    return 0;
}
