// The pictures a profile carries (gobo and colour-wheel images, icons), as
// the profile's object model decodes them: raster files told by their
// content, and SVG drawings sized by what they declare and drawn as a
// silhouette. The first byte chooses the decoder; the rest is the file.
#include "platform/graphics/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's picture readers warn about every damaged file; the warnings
    // would bury the fuzzer's output and slow the run.
    setenv("QT_LOGGING_RULES", "*=false", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::uint8_t* file = data + 1;
    const std::size_t length = size - 1;
    if (data[0] & 1) {
        std::string why;
        const auto image = platform::DecodeImage(file, length, &why);
        if (image) {
            if (image->width < 1 || image->height < 1 || image->width > platform::kMaxImageSide ||
                image->height > platform::kMaxImageSide ||
                image->pixels.size() != static_cast<std::size_t>(image->width) * image->height)
                __builtin_trap();
            (void)image->pixel(image->width - 1, image->height - 1);
        }
        return 0;
    }
    const auto info = platform::GetSVGInfo(file, length);
    if (!info) return 0;
    // As the profile draws a drawing: at its own size, which must be one
    // that can be drawn; kept small here so that each run stays quick.
    if (!(info->width >= 1 && info->width <= platform::kMaxImageSide && info->height >= 1 &&
          info->height <= platform::kMaxImageSide))
        return 0;
    const int width = static_cast<int>(info->width + 0.5) > 64 ? 64 : static_cast<int>(info->width + 0.5);
    const int height = static_cast<int>(info->height + 0.5) > 64 ? 64 : static_cast<int>(info->height + 0.5);
    const platform::RGBAColor white{1, 1, 1, 1};
    const auto drawn = platform::RenderSVG(file, length, width < 1 ? 1 : width, height < 1 ? 1 : height, &white,
                                           nullptr);
    if (drawn && drawn->pixels.size() != static_cast<std::size_t>(drawn->width) * drawn->height) __builtin_trap();
    return 0;
}
