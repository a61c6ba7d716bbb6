#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A decoded picture: rows top to bottom, each pixel 0xAARRGGBB with straight
// (not premultiplied) alpha.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A colour with straight alpha, components 0 to 1.
struct RGBAColor {
    float red = 0, green = 0, blue = 0, alpha = 1;
};

// The picture sizes the decoders accept: anything larger is refused before
// its pixels are allocated.
inline constexpr int kMaxImageSide = 8192;
inline constexpr std::size_t kMaxImagePixels = 16u << 20;

// A JPEG, PNG or other raster file in memory, its format told by its content.
// Null when the data are no picture, are damaged or exceed the sizes above;
// why (when given) then says which.
std::shared_ptr<const Image> DecodeImage(const void* bytes, std::size_t length, std::string* why = nullptr);

struct SVGInfo {
    double width = 0; // the drawing's own size, in its user units
    double height = 0;
};

// The size an SVG drawing declares; nothing when the data are not a drawing
// this layer will draw (see RenderSVG).
std::optional<SVGInfo> GetSVGInfo(const void* bytes, std::size_t length);

// Draws an SVG drawing scaled into a new picture of the given size. With a
// fill colour (or, without one, a stroke colour) every painted pixel takes
// that colour and keeps its coverage, so the drawing becomes a silhouette;
// with neither it keeps its own colours. Drawings that name an
// external resource (an image or a link other than an inline "data:" one or
// a reference inside the drawing) are refused, so a drawing stored in a file
// never reads other files; so are drawings with text while the program has no
// graphical application object (the fonts need one). Null when refused.
std::shared_ptr<const Image> RenderSVG(const void* bytes, std::size_t length, int width, int height,
                                       const RGBAColor* fill, const RGBAColor* stroke);

} // namespace platform
