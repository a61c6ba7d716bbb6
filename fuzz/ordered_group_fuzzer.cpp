// The compressed word form of channel groups and selections in the show data:
// decoding is bounded by the bytes, and what it keeps encodes and decodes to
// the same group.
#include "foundation/VOBufferStream.h"
#include "foundation/VOrderedGroup.h"

#include "foundation/VSystemLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The logs and checks print their findings; keep them off the fuzzer's output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    VOrderedGroup group(bytes.data(), static_cast<uint32_t>(size));
    VOBufferStream out(64);
    group.BuildCompressedStream(out);
    VOrderedGroup again(out.GetBuffer(), out.GetPosition());
    if (!(again == group)) __builtin_trap();
    group.Log(0, "G");
    VOGIterator it(group);
    while (it.Next()) {
    }
    return 0;
}
