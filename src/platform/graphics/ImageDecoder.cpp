#include "platform/graphics/ImageDecoder.h"

#include "platform/xml/XMLEventReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

bool SizeAllowed(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
           static_cast<unsigned long long>(w * h) <= kMaxImagePixels;
}

std::shared_ptr<const Image> Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return nullptr;
}

std::shared_ptr<Image> FromQImage(const QImage& source) {
    QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    auto image = std::make_shared<Image>();
    image->width = argb.width();
    image->height = argb.height();
    image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        std::copy(row, row + image->width,
                  image->pixels.begin() + static_cast<std::ptrdiff_t>(y) * image->width);
    }
    return image;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string_view LocalName(std::string_view name) {
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks the drawing over before the renderer sees it: it must be well-formed
// XML with an svg root, and name nothing outside itself.
class SVGScreen : public XMLEventHandler {
public:
    void startElement(const std::string& name, const std::vector<Attribute>& attributes) override {
        std::string_view local = LocalName(name);
        if (depth++ == 0) svgRoot = local == "svg";
        if (local == "text" || local == "tspan" || local == "textPath" || local == "textArea") hasText = true;
        for (const auto& a : attributes) {
            if (a.first == "href" || EndsWith(a.first, ":href")) {
                std::string_view v = a.second;
                while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n'))
                    v.remove_prefix(1);
                if (!(v.empty() || v.front() == '#' || v.substr(0, 5) == "data:")) external = true;
            }
        }
    }
    void endElement(const std::string&) override { --depth; }

    int depth = 0;
    bool svgRoot = false;
    bool hasText = false;
    bool external = false;
};

bool DrawingAllowed(const void* bytes, std::size_t length) {
    SVGScreen screen;
    if (!XMLEventReader::parse(bytes, length, screen)) return false;
    if (!screen.svgRoot || screen.external) return false;
    if (screen.hasText && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return true;
}

QByteArray Bytes(const void* bytes, std::size_t length) {
    return QByteArray(static_cast<const char*>(bytes), static_cast<qsizetype>(length));
}

} // namespace

std::shared_ptr<const Image> DecodeImage(const void* bytes, std::size_t length, std::string* why) {
    if (!bytes || length == 0) return Fail(why, "no data");
    if (length > static_cast<std::size_t>(INT32_MAX)) return Fail(why, "data too large");
    QByteArray data = Bytes(bytes, length);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Drawings go through RenderSVG, with their checks.
    if (reader.format() == "svg" || reader.format() == "svgz") return Fail(why, "not a raster picture");
    QSize size = reader.size();
    if (size.isValid() && !SizeAllowed(size.width(), size.height())) return Fail(why, "picture too large");
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return Fail(why, "not a readable picture");
    if (!SizeAllowed(decoded.width(), decoded.height())) return Fail(why, "picture too large");
    return FromQImage(decoded);
}

std::optional<SVGInfo> GetSVGInfo(const void* bytes, std::size_t length) {
    if (!bytes || length == 0 || length > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    if (!DrawingAllowed(bytes, length)) return std::nullopt;
    QSvgRenderer renderer(Bytes(bytes, length));
    if (!renderer.isValid()) return std::nullopt;
    QRectF box = renderer.viewBoxF();
    QSize size = renderer.defaultSize();
    SVGInfo info;
    info.width = size.width() > 0 ? size.width() : box.width();
    info.height = size.height() > 0 ? size.height() : box.height();
    return info;
}

std::shared_ptr<const Image> RenderSVG(const void* bytes, std::size_t length, int width, int height,
                                       const RGBAColor* fill, const RGBAColor* stroke) {
    if (!bytes || length == 0 || length > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    if (!SizeAllowed(width, height)) return nullptr;
    if (!DrawingAllowed(bytes, length)) return nullptr;
    QSvgRenderer renderer(Bytes(bytes, length));
    if (!renderer.isValid()) return nullptr;
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return nullptr;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    auto image = FromQImage(canvas);
    const RGBAColor* tint = fill ? fill : stroke;
    if (tint) {
        auto level = [](float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
        const uint32_t rgb = level(tint->red) << 16 | level(tint->green) << 8 | level(tint->blue);
        const float alpha = std::clamp(tint->alpha, 0.0f, 1.0f);
        for (auto& p : image->pixels) {
            uint32_t a = static_cast<uint32_t>((p >> 24) * alpha + 0.5f);
            p = a ? (a << 24 | rgb) : 0;
        }
    }
    return image;
}

} // namespace platform
