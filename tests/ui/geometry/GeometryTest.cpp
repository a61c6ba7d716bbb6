#include "ui/geometry/SDrawingRect.h"
#include "ui/geometry/V3BoundingBox.h"
#include "ui/geometry/VMacKeyboardUtils.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "ui/kit/UiTestKit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

bool Same(const SDrawingRect& a, const SDrawingRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SDrawingRect, IntersectionUnionAndContainment) {
    const SDrawingRect a(0, 10, 10, 0);
    // Touching at an edge keeps the zero-width strip; apart gives empty.
    EXPECT_TRUE(Same(a & SDrawingRect(10, 10, 20, 0), SDrawingRect(10, 10, 10, 0)));
    EXPECT_TRUE((a & SDrawingRect(11, 10, 20, 0)).IsEmpty());
    EXPECT_TRUE((a & SDrawingRect(0, 30, 10, 20)).IsEmpty());
    EXPECT_TRUE((a & SDrawingRect(NAN, 10, 10, 0)).IsEmpty());
    EXPECT_TRUE(Same(a & SDrawingRect(5, 20, 15, 5), SDrawingRect(5, 10, 10, 5)));
    // An empty operand is the point at the origin for a union.
    EXPECT_TRUE(Same(SDrawingRect(5, 10, 10, 5) | SDrawingRect(), SDrawingRect(0, 10, 10, 0)));
    EXPECT_TRUE(Same(SDrawingRect(SDrawingPoint(3, 4)) | SDrawingPoint(-1, 8), SDrawingRect(-1, 8, 3, 4)));

    const struct {
        SDrawingPoint p;
        bool inside;
    } points[] = {{{0, 5}, true}, {{5, 10}, true}, {{10, 5}, false}, {{5, 0}, false}, {{5, 5}, true}, {{-1, 5}, false}};
    for (const auto& c : points) EXPECT_EQ(a.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_TRUE(a.Contains(SDrawingRect(0, 10, 10, 0)));
    EXPECT_FALSE(a.Contains(SDrawingRect(0, 11, 10, 0)));
    EXPECT_TRUE(Same((a + SDrawingPoint(2, 3)) * 0.5, SDrawingRect(1, 6.5f, 6, 1.5f)));
    EXPECT_FLOAT_EQ(a.Width(), 10);
    EXPECT_FALSE(SDrawingRect(0, 0, -1, 0).IsValid());
}

TEST(SDrawingRect, OutcodesAndTheTrivialLineReject) {
    const SDrawingRect r(0, 10, 10, 0);
    EXPECT_EQ(r.GetBitCode({5, 11}), 1);
    EXPECT_EQ(r.GetBitCode({5, -1}), 2);
    EXPECT_EQ(r.GetBitCode({11, 5}), 4);
    EXPECT_EQ(r.GetBitCode({-1, 11}), 9);
    EXPECT_FALSE(r.IntersectsWithLine({-5, 0}, {-1, 20}));  // wholly to the left
    EXPECT_TRUE(r.IntersectsWithLine({-5, 20}, {30, -20})); // across, corner or not
    EXPECT_TRUE(r.IntersectsWithLine({-5, 8}, {3, 15}));    // misses the corner, still counted
    EXPECT_FALSE(r.IntersectsWithLine({-3, 12}, {12, 30})); // both above
    EXPECT_FALSE(SDrawingRect().IntersectsWithLine({-1, -1}, {1, 1}));

    SDrawingPoint p(1, 0);
    p.RotateAboutOriginDegrees(90);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
}

TEST(V3BoundingBox, NormalsRoundingAndBitCodes) {
    const V3Vector3D n = V3Math::GetNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, 0);
    EXPECT_FLOAT_EQ(n.z, -1);
    const V3Vector3D flat = V3Math::GetNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(flat.x, 0);
    EXPECT_EQ(flat.z, 0);

    V3BoundingBox box;
    box += V3Point3D{1, 12, -3};
    box += V3Point3D{19, 21, 4};
    box.Round(10);
    EXPECT_FLOAT_EQ(box.minX, -10);
    EXPECT_FLOAT_EQ(box.minY, 0);
    EXPECT_FLOAT_EQ(box.minZ, -10);
    EXPECT_FLOAT_EQ(box.maxX, 20);
    EXPECT_FLOAT_EQ(box.maxY, 30);
    EXPECT_FLOAT_EQ(box.maxZ, 10);
    V3BoundingBox none;
    none.Round(10);
    EXPECT_TRUE(none.empty);
    EXPECT_EQ(none.minX, 0);
    EXPECT_EQ(box.GetBitCode({25, -1, 11}), 0x01 | 0x10 | 0x04);
}

TEST(V3BoundingBox, TrianglesAndRays) {
    V3BoundingBox box;
    box += V3Point3D{0, 0, 0};
    box += V3Point3D{1, 1, 1};
    const struct {
        V3Point3D a, b, c;
        bool meets;
        const char* what;
    } triangles[] = {
        {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 2}, {0.5f, 2, 0.5f}, true, "through the middle"},
        {{2, 2, 2}, {3, 2, 2}, {2, 3, 2}, false, "beyond a corner"},
        {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}, true, "a large one cutting the box"},
        {{1.5f, -1, -1}, {3, 2, 0}, {1.6f, 0, 3}, false, "beside the box"},
        // Only the triangle's plane separates these: all three axes overlap.
        {{3, 0, 0}, {0, 3, 0}, {0, 0, 3.5f}, false, "plane beyond the far corner"},
    };
    for (const auto& t : triangles) EXPECT_EQ(box.IntersectsWithTriangle(t.a, t.b, t.c), t.meets) << t.what;

    float near = -1, far = -1;
    EXPECT_TRUE(box.IntersectsWithRay({0.5f, 0.5f, 0.5f}, {1, 0, 0}, near, far));
    EXPECT_EQ(near, 0); // from inside
    EXPECT_FLOAT_EQ(far, 0.5f);
    EXPECT_TRUE(box.IntersectsWithRay({-2, 0.5f, 0.5f}, {1, 0, 0}, near, far));
    EXPECT_FLOAT_EQ(near, 2);
    EXPECT_FLOAT_EQ(far, 3);
    EXPECT_FALSE(box.IntersectsWithRay({-2, 5, 0.5f}, {1, 0, 0}, near, far));
    EXPECT_EQ(near, FLT_MAX);
    EXPECT_FALSE(V3BoundingBox().IntersectsWithRay({0, 0, 0}, {1, 0, 0}, near, far));
}

class Recorder : public V3DrawingCommands {
public:
    std::vector<std::string> calls;
    void CullFace(uint32_t m) override { calls.push_back("CullFace " + std::to_string(m)); }
    void FrontFace(uint32_t m) override { calls.push_back("FrontFace " + std::to_string(m)); }
    void Color4fv(const float* c) override { calls.push_back("Color " + std::to_string(c[3])); }
    void Normal3fv(const float*) override { calls.push_back("Normal"); }
    void InterleavedArrays(uint32_t f, uint32_t s, const void*, uint32_t n) override {
        calls.push_back("Arrays " + std::to_string(f) + " " + std::to_string(s) + " " + std::to_string(n));
    }
    void DrawArrays(uint32_t m, uint32_t f, uint32_t c) override {
        calls.push_back("DrawArrays " + std::to_string(m) + " " + std::to_string(f) + " " + std::to_string(c));
    }
    void DrawElements(uint32_t, uint32_t, uint32_t, const void*, uint32_t) override { calls.push_back("Elements"); }
    void Begin(uint32_t m) override { calls.push_back("Begin " + std::to_string(m)); }
    void Vertex3fv(const float* v) override { calls.push_back("Vertex " + std::to_string(int(v[0]))); }
    void End() override { calls.push_back("End"); }
    void LineWidth(float w) override { calls.push_back("LineWidth " + std::to_string(int(w))); }
    void LightModeli(uint32_t, int32_t) override { calls.push_back("LightModel"); }
    void Enable(uint32_t c) override { calls.push_back("Enable " + std::to_string(c)); }
    void Disable(uint32_t c) override { calls.push_back("Disable " + std::to_string(c)); }
};

std::vector<uint8_t> Bytes(VCDescStream& s) {
    const uint8_t terminator[2] = {0, 0};
    s.GetStream()->Write(terminator, 2);
    return {s.GetStream()->GetBuffer(), s.GetStream()->GetBuffer() + s.GetStream()->GetPosition()};
}

TEST(RenderDescs, PlaysStoredCommandsInOrderIntoLists) {
    VCDescStream s(256);
    s.WriteUInt32(26, 2929); // enable
    s.OpenList(1);
    s.WriteUInt32(10, 1029);
    const float colour[4] = {1, 0, 0, 0.5f};
    s.WriteDesc(13, kDescData, colour, sizeof colour);
    s.CloseList();
    // Three vertices declared, two stored: only the stored ones are played.
    uint32_t strip[2 + 6] = {4, 3};
    float* v = reinterpret_cast<float*>(strip + 2);
    v[0] = 7, v[3] = 8;
    s.WriteDesc(22, kDescData, strip, sizeof strip);
    const uint32_t arrays[3] = {5, 0, 36};
    s.WriteDesc(17, kDescData, arrays, sizeof arrays);
    s.WriteDesc(13, kDescData, colour, 8); // too short for a colour: skipped
    s.WriteUInt32(24, 0);                  // the box is not a command
    s.WriteFloat32(23, 2);
    s.WriteUInt32(27, 2929);
    const std::vector<uint8_t> bytes = Bytes(s);
    Recorder gl;
    RenderDescs(VCDesc::CreateVCDesc(bytes.data(), static_cast<uint32_t>(bytes.size())), gl);
    const std::vector<std::string> expected = {"Enable 2929", "CullFace 1029", "Color 0.500000", "Begin 4", "Vertex 7",
                                               "Vertex 8",    "End",           "DrawArrays 5 0 36", "LineWidth 2",
                                               "Disable 2929"};
    EXPECT_EQ(gl.calls, expected);

    const uint8_t empty[2] = {0, 0};
    Recorder none;
    RenderDescs(VCDesc::CreateVCDesc(empty, 2), none);
    EXPECT_TRUE(none.calls.empty());
}

TEST(RenderDescs, TheStoredBoundingBox) {
    auto stored = [](uint32_t length, uint8_t emptyFlag) {
        VCDescStream s(128);
        s.OpenList(3);
        uint8_t data[28] = {};
        const float f[6] = {-1, -2, -3, 4, 5, 6};
        std::memcpy(data, f, sizeof f);
        data[24] = emptyFlag;
        s.WriteDesc(24, kDescData, data, length);
        s.CloseList();
        return Bytes(s);
    };
    const struct {
        uint32_t length;
        uint8_t flag;
        bool result;
    } cases[] = {{28, 0, true}, {28, 1, false}, {24, 1, true}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = stored(c.length, c.flag);
        V3BoundingBox box;
        EXPECT_EQ(GetDescBoundingBox(box, VCDesc::CreateVCDesc(bytes.data(), uint32_t(bytes.size()))), c.result);
        EXPECT_FLOAT_EQ(box.minZ, -3);
        EXPECT_FLOAT_EQ(box.maxX, 4);
    }
    VCDescStream s(64);
    s.OpenList(3);
    s.WriteUInt32(5, 1);
    s.CloseList();
    const std::vector<uint8_t> without = Bytes(s);
    V3BoundingBox untouched;
    untouched.minX = 42;
    EXPECT_FALSE(GetDescBoundingBox(untouched, VCDesc::CreateVCDesc(without.data(), uint32_t(without.size()))));
    EXPECT_EQ(untouched.minX, 42);
}

TEST(VMacKeyboardUtils, TheHeldKeysAndTheRecordedOnes) {
    {
        uitest::ScopedModifiers held(platform::kShiftKeyModifier | platform::kOptionKeyModifier);
        EXPECT_TRUE(VMacKeyboardUtils::IsShiftKeyDown());
        EXPECT_TRUE(VMacKeyboardUtils::IsOptionKeyDown());
        EXPECT_FALSE(VMacKeyboardUtils::IsCommandKeyDown());
        EXPECT_FALSE(VMacKeyboardUtils::IsControlKeyDown());
        EXPECT_FALSE(VMacKeyboardUtils::IsCapsLockKeyDown());
    }
    EXPECT_FALSE(VMacKeyboardUtils::IsShiftKeyDown());
    EventRecord event;
    event.modifiers = 0x0100 | 0x1000 | 0x0400;
    EXPECT_TRUE(VMacKeyboardUtils::IsCommandKeyDown(event));
    EXPECT_TRUE(VMacKeyboardUtils::IsControlKeyDown(event));
    EXPECT_TRUE(VMacKeyboardUtils::IsCapsLockKeyDown(event));
    EXPECT_FALSE(VMacKeyboardUtils::IsShiftKeyDown(event));
    EXPECT_FALSE(VMacKeyboardUtils::IsOptionKeyDown(event));
}

} // namespace
