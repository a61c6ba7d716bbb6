#pragma once
// Three-dimensional points, a bounding box with triangle and ray tests, and
// the 3-D objects stored as descriptors (a bounding box under key 24 and a
// stream of drawing commands). The drawing commands were OpenGL calls; they
// are played into a command sink, and the program has no sink that draws
// (no OpenGL here), so the player stays idle in the running program.

#include <cstdint>

class VCDesc;

struct V3Point3D {
    float x = 0, y = 0, z = 0;
};
using V3Vector3D = V3Point3D;

namespace V3Math {
// The unit normal (c - a) x (b - a); the zero vector when its length is
// below 2^-23.
V3Vector3D GetNormal(const V3Point3D& a, const V3Point3D& b, const V3Point3D& c);
} // namespace V3Math

struct V3BoundingBox {
    float minX = 0, minY = 0, minZ = 0;
    float maxX = 0, maxY = 0, maxZ = 0;
    bool empty = true;

    V3BoundingBox& operator+=(const V3Point3D& p);
    // Adds the other's corners as points, whatever its empty flag.
    V3BoundingBox& operator+=(const V3BoundingBox& other);

    bool IntersectsWithTriangle(const V3Point3D& a, const V3Point3D& b, const V3Point3D& c) const;
    bool IntersectsWithRay(const V3Point3D& origin, const V3Vector3D& direction, float& near, float& far) const;
    // 1 above, 2 below in z; 0x20 above, 0x10 below in y; 4 right, 8 left in x.
    int GetBitCode(const V3Point3D& p) const;
    void Round(float step);
};

// The box stored under key 24 of a descriptor list; false (box unchanged)
// when there is none, else whether the box is not empty.
bool GetDescBoundingBox(V3BoundingBox& box, const VCDesc& desc);

// The drawing commands a stored 3-D object is made of.
class V3DrawingCommands {
public:
    virtual ~V3DrawingCommands() = default;
    virtual void CullFace(uint32_t mode) = 0;
    virtual void FrontFace(uint32_t mode) = 0;
    virtual void Color4fv(const float* rgba) = 0;
    virtual void Normal3fv(const float* xyz) = 0;
    virtual void InterleavedArrays(uint32_t format, uint32_t stride, const void* data, uint32_t length) = 0;
    virtual void DrawArrays(uint32_t mode, uint32_t first, uint32_t count) = 0;
    virtual void DrawElements(uint32_t mode, uint32_t count, uint32_t type, const void* indices, uint32_t length) = 0;
    virtual void Begin(uint32_t mode) = 0;
    virtual void Vertex3fv(const float* xyz) = 0;
    virtual void End() = 0;
    virtual void LineWidth(float width) = 0;
    virtual void LightModeli(uint32_t name, int32_t value) = 0;
    virtual void Enable(uint32_t capability) = 0;
    virtual void Disable(uint32_t capability) = 0;
};

// Plays a descriptor stream's commands in order until its terminator,
// entering lists; a command whose data are shorter than it needs is skipped.
void RenderDescs(const VCDesc& stream, V3DrawingCommands& commands);
