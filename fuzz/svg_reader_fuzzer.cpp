// SVG documents as they come in profiles and resources: the reader, the
// root-size reader and both drawing back ends over a small picture.
#include "ui/svg/VSVGDraw.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ui::VSVGInfoRecord info;
    ui::VSVGParser::getSVGInfo(info, bytes);
    ui::VSVGParser::pathDataToArray(bytes);

    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        ui::VSVGCoreGraphics draw(&p);
        draw.globalTransform = QTransform::fromScale(0.5, 0.5);
        ui::VSVGParser::parseWithData(bytes, draw);
    }
    const QImage picture = ui::VSVGImageBuilder::newImageWithData(bytes, QSize(24, 16), std::nullopt, std::nullopt);
    if (!picture.isNull() && picture.size() != QSize(24, 16)) __builtin_trap();
    return 0;
}
