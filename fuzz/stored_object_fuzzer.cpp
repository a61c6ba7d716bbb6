// Stored 3-D objects: descriptor streams of drawing commands and a bounding
// box, played into a sink that checks every call stays inside the data.
#include "foundation/VCDesc.h"
#include "ui/geometry/V3BoundingBox.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Sink final : public V3DrawingCommands {
public:
    const uint8_t* begin;
    const uint8_t* end;
    void Inside(const void* p, uint32_t length) {
        const auto* b = static_cast<const uint8_t*>(p);
        if (length && (b < begin || b + length > end)) __builtin_trap();
    }
    void CullFace(uint32_t) override {}
    void FrontFace(uint32_t) override {}
    void Color4fv(const float*) override {}
    void Normal3fv(const float*) override {}
    void InterleavedArrays(uint32_t, uint32_t, const void* data, uint32_t length) override { Inside(data, length); }
    void DrawArrays(uint32_t, uint32_t, uint32_t) override {}
    void DrawElements(uint32_t, uint32_t, uint32_t, const void* data, uint32_t length) override { Inside(data, length); }
    void Begin(uint32_t) override {}
    void Vertex3fv(const float*) override {}
    void End() override {}
    void LineWidth(float) override {}
    void LightModeli(uint32_t, int32_t) override {}
    void Enable(uint32_t) override {}
    void Disable(uint32_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const VCDesc stream = VCDesc::CreateVCDesc(data, static_cast<uint32_t>(size));
    Sink sink;
    sink.begin = data;
    sink.end = data + size;
    RenderDescs(stream, sink);
    V3BoundingBox box;
    (void)GetDescBoundingBox(box, stream);
    return 0;
}
