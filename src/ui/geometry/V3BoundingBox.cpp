#include "ui/geometry/V3BoundingBox.h"

#include "foundation/VCDesc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

V3Point3D Sub(const V3Point3D& a, const V3Point3D& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3Point3D Cross(const V3Point3D& a, const V3Point3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const V3Point3D& a, const V3Point3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Whether the triangle's projection on the axis misses the box's.
bool SeparatedOn(const V3Point3D& axis, const V3Point3D v[3], const V3Point3D& half) {
    const float p0 = Dot(axis, v[0]), p1 = Dot(axis, v[1]), p2 = Dot(axis, v[2]);
    const float r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
}

} // namespace

V3Vector3D V3Math::GetNormal(const V3Point3D& a, const V3Point3D& b, const V3Point3D& c) {
    const V3Point3D n = Cross(Sub(c, a), Sub(b, a));
    const float length = std::sqrt(Dot(n, n));
    if (length < FLT_EPSILON) return {0, 0, 0};
    return {n.x / length, n.y / length, n.z / length};
}

V3BoundingBox& V3BoundingBox::operator+=(const V3Point3D& p) {
    if (empty) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        minZ = maxZ = p.z;
        empty = false;
    } else {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        minZ = std::min(minZ, p.z);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        maxZ = std::max(maxZ, p.z);
    }
    return *this;
}

V3BoundingBox& V3BoundingBox::operator+=(const V3BoundingBox& o) {
    *this += V3Point3D{o.minX, o.minY, o.minZ};
    *this += V3Point3D{o.maxX, o.maxY, o.maxZ};
    return *this;
}

bool V3BoundingBox::IntersectsWithTriangle(const V3Point3D& a, const V3Point3D& b, const V3Point3D& c) const {
    const V3Point3D half{(maxX - minX) / 2, (maxY - minY) / 2, (maxZ - minZ) / 2};
    const V3Point3D centre{minX + half.x, minY + half.y, minZ + half.z};
    const V3Point3D v[3] = {Sub(a, centre), Sub(b, centre), Sub(c, centre)};
    const V3Point3D e[3] = {Sub(v[1], v[0]), Sub(v[2], v[1]), Sub(v[0], v[2])};
    // The nine cross products of the triangle's edges with the box's axes.
    const V3Point3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const V3Point3D& edge : e)
        for (const V3Point3D& axis : axes)
            if (SeparatedOn(Cross(axis, edge), v, half)) return false;
    // The box's own axes.
    for (const V3Point3D& axis : axes)
        if (SeparatedOn(axis, v, half)) return false;
    // The triangle's plane.
    return !SeparatedOn(Cross(e[0], e[1]), v, half);
}

bool V3BoundingBox::IntersectsWithRay(const V3Point3D& o, const V3Vector3D& d, float& near, float& far) const {
    float candidates[6];
    int count = 0;
    const float origin[3] = {o.x, o.y, o.z}, dir[3] = {d.x, d.y, d.z};
    const float lo[3] = {minX, minY, minZ}, hi[3] = {maxX, maxY, maxZ};
    for (int axis = 0; axis < 3; ++axis) {
        if (dir[axis] == 0) continue;
        candidates[count++] = (lo[axis] - origin[axis]) / dir[axis];
        candidates[count++] = (hi[axis] - origin[axis]) / dir[axis];
    }
    near = FLT_MAX;
    far = 0;
    bool hit = false;
    if (!empty) {
        for (int i = 0; i < count; ++i) {
            const float t = candidates[i];
            bool inside = true;
            for (int axis = 0; axis < 3 && inside; ++axis) {
                const float p = origin[axis] + t * dir[axis];
                inside = p >= lo[axis] - 0.1f && p <= hi[axis] + 0.1f;
            }
            if (!inside) continue;
            hit = true;
            if (t < near) near = t;
            if (t > far) far = t;
        }
    }
    if (near < 0) near = 0;
    return hit;
}

int V3BoundingBox::GetBitCode(const V3Point3D& p) const {
    int code = 0;
    if (p.z > maxZ)
        code |= 1;
    else if (p.z < minZ)
        code |= 2;
    if (p.y > maxY)
        code |= 0x20;
    else if (p.y < minY)
        code |= 0x10;
    if (p.x > maxX)
        code |= 4;
    else if (p.x < minX)
        code |= 8;
    return code;
}

void V3BoundingBox::Round(float step) {
    if (empty) return;
    const double s = step;
    auto down = [s](float m) { return static_cast<float>(m - std::fmod(double(m), s) - s); };
    auto up = [s](float m) { return static_cast<float>(m - std::fmod(double(m), s) + s); };
    minX = down(minX);
    minY = down(minY);
    minZ = down(minZ);
    maxX = up(maxX);
    maxY = up(maxY);
    maxZ = up(maxZ);
}

bool GetDescBoundingBox(V3BoundingBox& box, const VCDesc& desc) {
    const uint32_t index = desc.KeyIndex(24);
    if (index == 0) return false;
    const VCDesc item = desc.NthItem(index);
    const uint8_t* data = item.GetDataPtr();
    const uint32_t length = item.GetDataLength();
    if (!data || length < 24) return false;
    float f[6];
    std::memcpy(f, data, sizeof f);
    box.minX = f[0];
    box.minY = f[1];
    box.minZ = f[2];
    box.maxX = f[3];
    box.maxY = f[4];
    box.maxZ = f[5];
    box.empty = length >= 28 ? data[24] != 0 : false;
    return !box.empty;
}

namespace {

// Lists nest no deeper than this; deeper data is not played.
constexpr int kMaxListDepth = 32;

uint32_t U32At(const uint8_t* data, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

void Play(VCDesc d, V3DrawingCommands& gl, int depth) {
    for (; !d.IsTerminator(); d = d.NextDesc()) {
        const uint16_t type = d.GetType();
        if (type == kDescList || type == kDescCountedList) {
            if (depth < kMaxListDepth) Play(d.FirstItem(), gl, depth + 1);
            continue;
        }
        const uint8_t* data = d.GetDataPtr();
        const uint32_t length = data ? d.GetDataLength() : 0;
        switch (d.GetKey()) {
        case 10: gl.CullFace(d.ToUInt32()); break;
        case 11: gl.FrontFace(d.ToUInt32()); break;
        case 13:
            if (length >= 16) {
                float c[4];
                std::memcpy(c, data, sizeof c);
                gl.Color4fv(c);
            }
            break;
        case 15:
            if (length >= 12) {
                float n[3];
                std::memcpy(n, data, sizeof n);
                gl.Normal3fv(n);
            }
            break;
        case 16:
            if (length >= 8) gl.InterleavedArrays(U32At(data, 0), U32At(data, 4), data + 8, length - 8);
            break;
        case 17:
            if (length >= 12) gl.DrawArrays(U32At(data, 0), U32At(data, 4), U32At(data, 8));
            break;
        case 18:
            if (length >= 12) gl.DrawElements(U32At(data, 0), U32At(data, 4), U32At(data, 8), data + 12, length - 12);
            break;
        case 22:
            if (length >= 8) {
                // No more vertices than the data hold, whatever the count says.
                const uint32_t count = std::min(U32At(data, 4), (length - 8) / 12);
                gl.Begin(U32At(data, 0));
                for (uint32_t i = 0; i < count; ++i) {
                    float v[3];
                    std::memcpy(v, data + 8 + i * 12, sizeof v);
                    gl.Vertex3fv(v);
                }
                gl.End();
            }
            break;
        case 23: gl.LineWidth(d.ToFloat()); break;
        case 25:
            if (length >= 8) gl.LightModeli(U32At(data, 0), static_cast<int32_t>(U32At(data, 4)));
            break;
        case 26: gl.Enable(d.ToUInt32()); break;
        case 27: gl.Disable(d.ToUInt32()); break;
        default: break;
        }
    }
}

} // namespace

void RenderDescs(const VCDesc& stream, V3DrawingCommands& commands) {
    Play(stream, commands, 0);
}
