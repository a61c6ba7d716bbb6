#pragma once

// Decoding JPEG and PNG data and bundle resources into bitmap images,
// redrawing an image at another size with an optional colour multiply, and
// the shared JPEG decoder of the servers' live pictures. Images are
// immutable and shared; the caller holds every image returned.

#include "platform/graphics/ImageDecoder.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

// A bitmap and whether drawing it scaled smooths it.
struct PxCGImage {
    std::shared_ptr<const platform::Image> bitmap;
    bool shouldInterpolate = false;

    int width() const { return bitmap ? bitmap->width : 0; }
    int height() const { return bitmap ? bitmap->height : 0; }
};
using PxCGImageRef = std::shared_ptr<const PxCGImage>;

// The whole data decoded as that format; none when it is another format or
// does not decode.
PxCGImageRef cgImageWithJPEGData(const void* data, std::size_t length, bool interpolate);
PxCGImageRef cgImageWithPNGData(const void* data, std::size_t length, bool interpolate);
// A resource of the main bundle by its file name: "png" decodes as PNG,
// "jpg" as JPEG (exactly those extensions), anything else gives none.
PxCGImageRef cgImageWithResourceNamed(const std::string& name, bool interpolate);
// The image drawn scaled into a new opaque bitmap of the size (whatever it
// covers with transparency shows black), then multiplied by the colour when
// one is given; none for a size that cannot be made.
PxCGImageRef createSizedCGImageFromCGImage(const PxCGImageRef& image, int width, int height,
                                           const platform::RGBAColor* colour);

// The shared decoder of live and thumbnail pictures.
class PexaDecompressJPEG {
public:
    static PexaDecompressJPEG& instance();
    // Decodes the data as JPEG into the slot, releasing what the slot held;
    // the slot is emptied when the data do not decode. No slot, nothing.
    void decompressJPEGData(const void* data, std::size_t length, int size, PxCGImageRef* output);
    // Without smoothing.
    PxCGImageRef cgImageWithJPEGData(const void* data, std::size_t length);

private:
    PexaDecompressJPEG() = default;
};
