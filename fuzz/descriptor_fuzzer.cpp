// Descriptor streams as show archives, blob payloads and device profiles
// bring them: the stream check, the bounded walk into every list, every
// conversion, the older layout, and what the writer makes of the copies.
#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VStr255.h"

#include "foundation/VSystemLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile uint64_t sSink;

void Convert(const VCDesc& d) {
    uint64_t v = 0;
    v += static_cast<uint64_t>(d.ToSInt32()) + static_cast<uint64_t>(d.ToSInt16()) +
         static_cast<uint64_t>(d.ToSInt64()) + d.ToUInt32() + d.ToUInt64() + d.ToUInt16() + d.ToByte();
    double f = d.ToDouble() + d.ToFloat() + d.ToFloat(1);
    v += f == f ? 1 : 0;
    bool flagged = false;
    v += d.ToHundredthsTime(&flagged) + d.ToPackedTime() + d.ToPackedSpeed() +
         static_cast<uint64_t>(d.To2DecFixed()) + d.ToCueSpec() + d.ToBoolean() + d.ToConstant() +
         d.ToUTCDateTime() + d.VectorSize() + d.GetUncompressedLength();
    v += d.ToFuncFilter().GetLastParamID();
    char text[64];
    unsigned char pascal[256];
    v += d.ToCString(text, sizeof(text))[0] + d.ToPString(pascal, 255)[0] + d.ToVString().Length() +
         d.ToCFString().str().size();
    uint8_t quad[4];
    d.ToByteQuad(quad);
    v += quad[3];
    v += d.ToData().length() + d.ToHandle().size();
    uint8_t part[64];
    v += d.GetUncompressedData(part, sizeof(part)) + d.GetData(part, sizeof(part));
    VChannelBits channels;
    VDMXBits slots;
    v += static_cast<uint64_t>(d.ToChannelBits(channels)) + static_cast<uint64_t>(d.ToDMXBits(slots));
    int32_t start = 0, end = 0;
    d.ToSInt32Range(start, end);
    v += d.IsNumericVector() + d.IsFloatingPoint() + d.IsIntegral();
    sSink = v;
}

void Walk(VCDesc d, VCDescStream& copy, int depth) {
    for (int n = 0; !d.IsTerminator() && n < 4096; ++n, d = d.NextDesc()) {
        Convert(d);
        VCDescInfo info;
        d.GetInfo(info);
        copy.WriteDesc(d);
        if (d.IsList() && depth < 40) {
            sSink = d.ListItemCount() + d.KeyIndex(1) + d.NthItem(2).GetKey() + d.KeyItem(3).GetType();
            Walk(d.FirstItem(), copy, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The logs and checks print their findings; keep them off the fuzzer's output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    // An allocation of exactly the input, so that any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.data();
    const uint32_t length = static_cast<uint32_t>(size);

    uint32_t check = VCDesc::SanityCheck(p, length, 0xFFFF, size < 256);
    VCDesc::V6SanityCheck(p, length, 0xFFFF, false);

    VCDescStream copy(64);
    Walk(VCDesc::CreateVCDesc(p, length), copy, 0);

    // The walk of the callers that bound each step by the end of the data;
    // the cursor is only read once a step has bounded it.
    VCDesc d(p);
    for (int n = 0; n < 4096 && !d.IsNull(); ++n) {
        d = d.SafeNextDesc(0, p + size);
        if (d.IsTerminator()) break;
    }
    VCDesc v6(p);
    for (int n = 0; n < 4096 && !v6.IsNull(); ++n) {
        v6 = v6.V6SafeNextDesc(p + size);
        if (v6.IsTerminator()) break;
    }

    // A stream that passed the check reads as well through an unbounded
    // cursor, as the loaders that check first read it.
    if (check <= 0xFFFF && size >= 2) {
        VCDescStream again(64);
        Walk(VCDesc::CreateVCDesc(p), again, 0);
    }
    return 0;
}
