#include "servers/util/PexaImageUtils.h"

#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool LooksLikeJPEG(const void* data, std::size_t length) {
    const auto* b = static_cast<const uint8_t*>(data);
    return length >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool LooksLikePNG(const void* data, std::size_t length) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return length >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

PxCGImageRef Decoded(const void* data, std::size_t length, bool interpolate) {
    std::shared_ptr<const platform::Image> bitmap = platform::DecodeImage(data, length);
    if (!bitmap) return nullptr;
    auto image = std::make_shared<PxCGImage>();
    image->bitmap = std::move(bitmap);
    image->shouldInterpolate = interpolate;
    return image;
}

struct Channels {
    float a, r, g, b;
};

Channels Unpack(uint32_t p) {
    return {static_cast<float>(p >> 24), static_cast<float>((p >> 16) & 0xFF), static_cast<float>((p >> 8) & 0xFF),
            static_cast<float>(p & 0xFF)};
}

// The source pixel at a point of the source, as premultiplied channels.
Channels Sample(const platform::Image& src, float x, float y, bool smooth) {
    auto at = [&](int px, int py) {
        px = std::clamp(px, 0, src.width - 1);
        py = std::clamp(py, 0, src.height - 1);
        Channels c = Unpack(src.pixel(px, py));
        const float alpha = c.a / 255.0f;
        return Channels{c.a, c.r * alpha, c.g * alpha, c.b * alpha};
    };
    if (!smooth) return at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const Channels c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
    auto mix = [&](float v00, float v10, float v01, float v11) {
        return (v00 * (1 - tx) + v10 * tx) * (1 - ty) + (v01 * (1 - tx) + v11 * tx) * ty;
    };
    return {mix(c00.a, c10.a, c01.a, c11.a), mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
            mix(c00.b, c10.b, c01.b, c11.b)};
}

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

PxCGImageRef cgImageWithJPEGData(const void* data, std::size_t length, bool interpolate) {
    if (data == nullptr || !LooksLikeJPEG(data, length)) return nullptr;
    return Decoded(data, length, interpolate);
}

PxCGImageRef cgImageWithPNGData(const void* data, std::size_t length, bool interpolate) {
    if (data == nullptr || !LooksLikePNG(data, length)) return nullptr;
    return Decoded(data, length, interpolate);
}

PxCGImageRef cgImageWithResourceNamed(const std::string& name, bool interpolate) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return nullptr;
    const std::string extension = name.substr(dot + 1);
    if (extension != "png" && extension != "jpg") return nullptr;
    const platform::PlString path = platform::PlBundle::mainBundle().pathForResource(name, "");
    if (path.isNil()) return nullptr;
    const platform::PlData data = platform::PlData::dataWithContentsOfFile(path);
    if (data.isNil()) return nullptr;
    return extension == "png" ? cgImageWithPNGData(data.bytes(), data.length(), interpolate)
                              : cgImageWithJPEGData(data.bytes(), data.length(), interpolate);
}

PxCGImageRef createSizedCGImageFromCGImage(const PxCGImageRef& image, int width, int height,
                                           const platform::RGBAColor* colour) {
    if (width <= 0 || height <= 0 || width > platform::kMaxImageSide || height > platform::kMaxImageSide ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > platform::kMaxImagePixels)
        return nullptr;
    auto bitmap = std::make_shared<platform::Image>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    const platform::Image* src = image && image->bitmap && image->bitmap->width > 0 && image->bitmap->height > 0
                                     ? image->bitmap.get()
                                     : nullptr;
    const bool smooth = image && image->shouldInterpolate;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Channels c{255, 0, 0, 0};
            if (src) {
                const float sx = (static_cast<float>(x) + 0.5f) * static_cast<float>(src->width) / static_cast<float>(width);
                const float sy = (static_cast<float>(y) + 0.5f) * static_cast<float>(src->height) / static_cast<float>(height);
                c = Sample(*src, sx, sy, smooth);
            }
            if (colour) {
                // Multiply blending: the colour at its own opacity over the drawing.
                const float a = std::clamp(colour->alpha, 0.0f, 1.0f);
                c.r *= (1 - a) + a * std::clamp(colour->red, 0.0f, 1.0f);
                c.g *= (1 - a) + a * std::clamp(colour->green, 0.0f, 1.0f);
                c.b *= (1 - a) + a * std::clamp(colour->blue, 0.0f, 1.0f);
            }
            bitmap->pixels[static_cast<std::size_t>(y) * width + x] =
                0xFF000000u | (uint32_t{ToByte(c.r)} << 16) | (uint32_t{ToByte(c.g)} << 8) | ToByte(c.b);
        }
    }
    auto sized = std::make_shared<PxCGImage>();
    sized->bitmap = std::move(bitmap);
    sized->shouldInterpolate = smooth;
    return sized;
}

PexaDecompressJPEG& PexaDecompressJPEG::instance() {
    // A function-local static is made once, whichever thread asks first.
    static PexaDecompressJPEG decoder;
    return decoder;
}

PxCGImageRef PexaDecompressJPEG::cgImageWithJPEGData(const void* data, std::size_t length) {
    return ::cgImageWithJPEGData(data, length, false);
}

void PexaDecompressJPEG::decompressJPEGData(const void* data, std::size_t length, int, PxCGImageRef* output) {
    if (output == nullptr) return;
    *output = cgImageWithJPEGData(data, length);
}
