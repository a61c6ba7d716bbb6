// Run-length channel, slot and record sets as show data and descriptors carry
// them, and the bounded input stream that parses blob payloads.
#include "foundation/VBits.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VSystemLog.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

template <class Bits>
void RoundTrip(Bits& bits, uint8_t const* data, int count) {
    bits.FromRunLength(data, count);
    static unsigned char code[8192];
    const int n = bits.ToRunLength(code, sizeof code);
    if (n < 0) __builtin_trap(); // every set of at most 2000 bits fits this buffer
    Bits again(bits);
    again.FromRunLength(code, n);
    if (!(again == bits)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused input is logged line by line; the lines would slow the run
    // and bury the fuzzer's own output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const int count = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    VChannelBits channels;
    RoundTrip(channels, data, count);
    VDMXBits slots;
    RoundTrip(slots, data, count);
    VBits records(size > 0 ? data[0] * 8u + 1u : 1u);
    RoundTrip(records, data, count);

    VIBufferStream in(data, static_cast<unsigned int>(size));
    unsigned char scratch[300];
    while (!in.IsEndOfData()) {
        const unsigned int want = in.PeekByte() + 1u;
        in.PeekWord();
        in.PeekLong();
        in.Search(0);
        if (want & 1)
            in.Read(nullptr, want);
        else
            in.Read(scratch, want);
    }
    return 0;
}
