#include "ui/svg/VSVGDraw.h"

#include <QPainter>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace ui {
namespace {

std::string_view Trim(std::string_view s) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

int HexPair(std::string_view s) {
    int v = 0;
    for (const char c : s) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        v = v * 16 + d;
    }
    return v;
}

bool Is(const SVGAttributes& a, std::string_view key, std::string_view value) {
    const std::string* t = SVGAttribute(a, key);
    return t && *t == value;
}

std::optional<double> Number(const SVGAttributes& a, std::string_view key) {
    const std::string* t = SVGAttribute(a, key);
    if (!t) return std::nullopt;
    return SVGFloat(*t);
}

Qt::PenCapStyle CapOf(const std::string& s, Qt::PenCapStyle given) {
    if (s == "butt") return Qt::FlatCap;
    if (s == "round") return Qt::RoundCap;
    if (s == "square") return Qt::SquareCap;
    return given;
}

Qt::PenJoinStyle JoinOf(const std::string& s, Qt::PenJoinStyle given) {
    if (s == "miter") return Qt::MiterJoin;
    if (s == "round") return Qt::RoundJoin;
    if (s == "bevel") return Qt::BevelJoin;
    return given;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > VSVGParser::kMaxDocumentBytes) return std::nullopt;
    }
    return bytes;
}

} // namespace

std::string_view SVGColorNameLookup(std::string_view text) {
    static const std::map<std::string, std::string, std::less<>> kNames{
        {"black", "#000000"},   {"white", "#FFFFFF"}, {"brown", "#A52A2A"},  {"grey", "#808080"},
        {"gray", "#808080"},    {"red", "#FF0000"},   {"lime", "#00FF00"},   {"green", "#008000"},
        {"blue", "#0000FF"},    {"cyan", "#00FFFF"},  {"aqua", "#00FFFF"},   {"magenta", "#FF00FF"},
        {"fuchsia", "#FF00FF"}, {"purple", "#800080"}, {"yellow", "#FFFF00"}, {"orange", "#FFA500"}};
    const auto found = kNames.find(text);
    return found == kNames.end() ? text : std::string_view(found->second);
}

QColor SVGColorFromText(std::string_view given, double opacity) {
    const std::string_view text = Trim(given);
    if (text.empty() || text == "none") return QColor(Qt::transparent);
    if (text.size() < 7) {
        SVGLogDrop("colour text too short", text);
        return QColor(Qt::transparent);
    }
    const float unit = 1.0f / 255.0f;
    QColor c;
    c.setRgbF(std::clamp(HexPair(text.substr(1, 2)) * unit, 0.0f, 1.0f),
              std::clamp(HexPair(text.substr(3, 2)) * unit, 0.0f, 1.0f),
              std::clamp(HexPair(text.substr(5, 2)) * unit, 0.0f, 1.0f),
              static_cast<float>(std::clamp(std::isfinite(opacity) ? opacity : 1.0, 0.0, 1.0)));
    return c;
}

std::optional<QTransform> SVGTransformFromText(std::string_view text) {
    if (text.size() < 8 || text.substr(0, 7) != "matrix(" || text.back() != ')') {
        SVGLogDrop("transform other than a matrix", text);
        return std::nullopt;
    }
    const std::string_view inner = text.substr(7, text.size() - 8);
    std::vector<std::string> items(1);
    for (const char c : inner) {
        if (c == ',' || c == ' ') {
            items.emplace_back();
        } else {
            items.back().push_back(c);
        }
    }
    if (items.size() < 6) {
        SVGLogDrop("transform of fewer than six numbers", text);
        return std::nullopt;
    }
    double m[6];
    for (int i = 0; i < 6; ++i) m[i] = SVGFloat(items[static_cast<std::size_t>(i)]);
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

float SVGFitScale(const VSVGInfoRecord& info, QSizeF target, bool square) {
    const double W = target.width();
    const double H = target.height();
    const double m = square ? std::min(W, H) : W;
    const double w = info.width;
    const double h = info.height;
    if (!(w > 0) || !(h > 0)) return 0;
    float scale = (w == W) ? 1.0f : static_cast<float>(m / w);
    if (h > scale * H) scale = static_cast<float>((square ? m : H) / h);
    return scale;
}

// ---- painter back end --------------------------------------------------

void VSVGCoreGraphics::svgSetup() {
    pen_ = QPen(Qt::transparent, defaultLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    nonZeroFillRule_ = true;
    strokeColor_ = forceStrokeColor.value_or(QColor(Qt::transparent));
    fillColor_ = forceFillColor.value_or(defaultFillColor);
    if (context_) {
        context_->setRenderHint(QPainter::Antialiasing);
        context_->setTransform(globalTransform, true);
    }
}

bool VSVGCoreGraphics::setAttributes(const SVGAttributes& a, bool appliesTransform) {
    localTransform_ = QTransform();
    bool usable = true;
    if (const std::string* t = SVGAttribute(a, "transform")) {
        const auto m = SVGTransformFromText(*t);
        if (!m) {
            usable = false;
        } else if (appliesTransform) {
            localTransform_ = *m;
        }
    }
    if (const std::string* rule = SVGAttribute(a, "fill-rule")) {
        if (*rule == "nonzero") nonZeroFillRule_ = true;
        if (*rule == "evenodd") nonZeroFillRule_ = false;
    }
    if (const auto w = Number(a, "stroke-width")) pen_.setWidthF(std::max(0.0, *w * lineWidthScaleFactor));
    if (const std::string* cap = SVGAttribute(a, "stroke-linecap")) pen_.setCapStyle(CapOf(*cap, pen_.capStyle()));
    if (const std::string* join = SVGAttribute(a, "stroke-linejoin")) {
        pen_.setJoinStyle(JoinOf(*join, pen_.joinStyle()));
    }
    setColors(a);
    return usable;
}

void VSVGCoreGraphics::setColors(const SVGAttributes& a) {
    const double strokeOpacity = Number(a, "stroke-opacity").value_or(defaultLineOpacity);
    const double fillOpacity = Number(a, "fill-opacity").value_or(defaultFillOpacity);
    if (forceStrokeColor) {
        strokeColor_ = *forceStrokeColor;
    } else {
        const std::string* s = SVGAttribute(a, "stroke");
        strokeColor_ = s ? SVGColorFromText(SVGColorNameLookup(*s), strokeOpacity) : QColor(Qt::transparent);
    }
    if (forceFillColor) {
        fillColor_ = *forceFillColor;
    } else if (const std::string* f = SVGAttribute(a, "fill")) {
        fillColor_ = SVGColorFromText(SVGColorNameLookup(*f), fillOpacity);
    } else {
        fillColor_ = defaultFillColor;
    }
}

void VSVGCoreGraphics::strokeAndFillPath(const QPainterPath& given, const SVGAttributes& a) {
    if (!context_) return;
    const bool stroke = !Is(a, "stroke", "none");
    const bool fill = !Is(a, "fill", "none");
    QPainterPath path = given;
    path.setFillRule(nonZeroFillRule_ ? Qt::WindingFill : Qt::OddEvenFill);
    if (fill) context_->fillPath(path, fillColor_);
    if (stroke) {
        QPen pen = pen_;
        pen.setColor(strokeColor_);
        context_->strokePath(path, pen);
    }
}

void VSVGCoreGraphics::setDefaults() {
    if (forceStrokeColor) strokeColor_ = *forceStrokeColor;
    if (forceFillColor) fillColor_ = *forceFillColor;
}

void VSVGCoreGraphics::svgDrawRect(const QRectF& r, const SVGAttributes& a) {
    if (setAttributes(a, true)) {
        QPainterPath path;
        path.addRect(r);
        strokeAndFillPath(localTransform_.map(path), a);
    }
    setDefaults();
}

void VSVGCoreGraphics::svgDrawEllipse(const QRectF& e, const SVGAttributes& a) {
    if (setAttributes(a, true)) {
        QPainterPath path;
        path.addEllipse(QRectF(e.x() - e.width() / 2, e.y() - e.height() / 2, e.width(), e.height()));
        strokeAndFillPath(localTransform_.map(path), a);
    }
    setDefaults();
}

void VSVGCoreGraphics::svgBeginPath(const SVGAttributes& a) {
    pathOpen_ = true;
    // A path's own transform is read and dropped.
    pathUsable_ = setAttributes(a, false);
    path_ = QPainterPath();
}

void VSVGCoreGraphics::svgMoveTo(QPointF p) {
    path_.moveTo(p);
}
void VSVGCoreGraphics::svgLineTo(QPointF p) {
    path_.lineTo(p);
}
void VSVGCoreGraphics::svgCubicCurveTo(QPointF end, QPointF c1, QPointF c2) {
    path_.cubicTo(c1, c2, end);
}
void VSVGCoreGraphics::svgQuadraticCurveTo(QPointF end, QPointF c) {
    path_.quadTo(c, end);
}
void VSVGCoreGraphics::svgClosePath() {
    path_.closeSubpath();
}

void VSVGCoreGraphics::svgEndPath(const SVGAttributes& a) {
    if (pathUsable_) strokeAndFillPath(path_, a);
    setDefaults();
    path_ = QPainterPath();
    pathOpen_ = false;
}

void VSVGCoreGraphics::drawEllipseIn(const QRectF& ellipse, QPainter& context) {
    VSVGCoreGraphics draw(&context);
    draw.svgSetup();
    draw.svgDrawEllipse(ellipse, {{"fill", "red"}, {"stroke", "white"}, {"stroke-width", "3.0"}});
}

// ---- painter builder ---------------------------------------------------

void VSVGCGImageBuilder::record(std::function<void(VSVGCoreGraphics&)> step) {
    if (!oneDrawCompleted_ && !replaying_) steps_.push_back(step);
    step(*this);
}

void VSVGCGImageBuilder::createImageInContext(QPainter& context, const std::string& path, QSizeF size,
                                              std::optional<QColor> fill, std::optional<QColor> stroke) {
    setGraphicsContext(&context);
    if (path.empty()) return;
    if (path != imagePath_) {
        oneDrawCompleted_ = false;
        steps_.clear();
        imagePath_ = path;
    }
    const auto bytes = ReadFile(path);
    if (!bytes || bytes->size() < 10) return;
    if (!oneDrawCompleted_) {
        info_ = VSVGInfoRecord{};
        VSVGParser::getSVGInfo(info_, *bytes);
    }
    layerSize_ = size;
    scale_ = SVGFitScale(info_, size, true);
    if (!(scale_ > 0) || !std::isfinite(scale_)) {
        SVGLogDrop("document without a usable size", path);
        return;
    }
    const double m = std::min(size.width(), size.height());
    imageSize_ = QSizeF(m, m);
    forceFillColor = fill;
    forceStrokeColor = stroke;
    if (oneDrawCompleted_ && !steps_.empty()) {
        redrawImageWithFill(fill, stroke);
        return;
    }
    VSVGParser::parseWithData(*bytes, *this);
    oneDrawCompleted_ = true;
}

void VSVGCGImageBuilder::redrawImageWithFill(std::optional<QColor> fill, std::optional<QColor> stroke) {
    forceFillColor = fill;
    forceStrokeColor = stroke;
    replaying_ = true;
    for (const auto& step : steps_) step(*this);
    replaying_ = false;
}

void VSVGCGImageBuilder::cleanup() {
    steps_.clear();
    oneDrawCompleted_ = false;
    imagePath_.clear();
}

void VSVGCGImageBuilder::svgSetup() {
    if (!oneDrawCompleted_ && !replaying_) {
        // Fitted into the square of the smaller side, centred along the other.
        const double W = layerSize_.width(), H = layerSize_.height();
        const double m = std::min(W, H);
        QTransform t;
        if (W < H) t.translate(0, (H - m) * 0.5);
        if (W > H) t.translate((W - m) * 0.5, 0);
        t.scale(scale_, scale_);
        globalTransform = t;
    }
    record([](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgSetup(); });
}

void VSVGCGImageBuilder::svgDrawEllipse(const QRectF& e, const SVGAttributes& a) {
    record([e, a](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgDrawEllipse(e, a); });
}
void VSVGCGImageBuilder::svgDrawRect(const QRectF& r, const SVGAttributes& a) {
    record([r, a](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgDrawRect(r, a); });
}
void VSVGCGImageBuilder::svgBeginPath(const SVGAttributes& a) {
    record([a](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgBeginPath(a); });
}
void VSVGCGImageBuilder::svgMoveTo(QPointF p) {
    record([p](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgMoveTo(p); });
}
void VSVGCGImageBuilder::svgLineTo(QPointF p) {
    record([p](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgLineTo(p); });
}
void VSVGCGImageBuilder::svgCubicCurveTo(QPointF end, QPointF c1, QPointF c2) {
    record([=](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgCubicCurveTo(end, c1, c2); });
}
void VSVGCGImageBuilder::svgQuadraticCurveTo(QPointF end, QPointF c) {
    record([=](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgQuadraticCurveTo(end, c); });
}
void VSVGCGImageBuilder::svgClosePath() {
    record([](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgClosePath(); });
}
void VSVGCGImageBuilder::svgEndPath(const SVGAttributes& a) {
    record([a](VSVGCoreGraphics& d) { d.VSVGCoreGraphics::svgEndPath(a); });
}

// ---- path-object back end ----------------------------------------------

void VSVGCocoaDraw::svgSetup() {
    strokeColor_ = defaultLineColor;
    fillColor_ = defaultFillColor;
    if (context_) context_->setRenderHint(QPainter::Antialiasing);
}

VSVGCocoaDraw::PathStyle VSVGCocoaDraw::setAttributesForPath(const SVGAttributes& a) const {
    PathStyle style{defaultLineWidth, defaultLineCapStyle, defaultLineJoinStyle, defaultWindingRule, QTransform()};
    if (const std::string* t = SVGAttribute(a, "transform")) {
        const auto m = SVGTransformFromText(*t);
        if (m) {
            style.local = *m;
        } else {
            style.usable = false;
        }
    }
    if (const std::string* rule = SVGAttribute(a, "fill-rule")) {
        if (*rule == "nonzero") style.rule = Qt::WindingFill;
        if (*rule == "evenodd") style.rule = Qt::OddEvenFill;
    }
    if (const auto w = Number(a, "stroke-width")) style.width = std::max(0.0, *w * lineWidthScaleFactor);
    if (const std::string* cap = SVGAttribute(a, "stroke-linecap")) style.cap = CapOf(*cap, style.cap);
    if (const std::string* join = SVGAttribute(a, "stroke-linejoin")) style.join = JoinOf(*join, style.join);
    return style;
}

void VSVGCocoaDraw::setColors(const SVGAttributes& a) {
    const auto opacity = [&](const char* key, const std::optional<QColor>& forced, double fallback) {
        if (const auto v = Number(a, key)) return *v;
        if (forced && forced->alphaF() < 1) return static_cast<double>(forced->alphaF());
        return fallback;
    };
    const double strokeOpacity = opacity("stroke-opacity", forceStrokeColor, defaultLineOpacity);
    const double fillOpacity = opacity("fill-opacity", forceFillColor, defaultFillOpacity);
    const auto withAlpha = [](QColor c, double alpha) {
        c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    if (forceStrokeColor) {
        strokeColor_ = withAlpha(*forceStrokeColor, strokeOpacity);
    } else {
        const std::string* s = SVGAttribute(a, "stroke");
        strokeColor_ = s ? SVGColorFromText(SVGColorNameLookup(*s), strokeOpacity) : QColor(Qt::transparent);
    }
    if (forceFillColor) {
        fillColor_ = withAlpha(*forceFillColor, fillOpacity);
    } else if (const std::string* f = SVGAttribute(a, "fill")) {
        fillColor_ = SVGColorFromText(SVGColorNameLookup(*f), fillOpacity);
    } else {
        fillColor_ = withAlpha(defaultFillColor, fillOpacity);
    }
}

void VSVGCocoaDraw::strokeAndFillPath(const QPainterPath& given, const PathStyle& style, const SVGAttributes& a) {
    if (!context_) return;
    QPainterPath path = given;
    path.setFillRule(style.rule);
    if (!Is(a, "stroke", "none")) {
        context_->strokePath(path, QPen(strokeColor_, style.width, Qt::SolidLine, style.cap, style.join));
    }
    if (!Is(a, "fill", "none")) context_->fillPath(path, fillColor_);
}

void VSVGCocoaDraw::setDefaults() {
    strokeColor_ = defaultLineColor;
    fillColor_ = defaultFillColor;
}

void VSVGCocoaDraw::drawShape(QPainterPath path, const SVGAttributes& a) {
    const PathStyle style = setAttributesForPath(a);
    setColors(a);
    if (style.usable) strokeAndFillPath(globalTransform.map(style.local.map(path)), style, a);
    setDefaults();
}

void VSVGCocoaDraw::svgDrawRect(const QRectF& r, const SVGAttributes& a) {
    QPainterPath path;
    const auto rx = Number(a, "rx");
    const auto ry = Number(a, "ry");
    if (rx || ry) {
        path.addRoundedRect(r, rx.value_or(ry.value_or(0)), ry.value_or(rx.value_or(0)));
    } else {
        path.addRect(r);
    }
    drawShape(path, a);
}

void VSVGCocoaDraw::svgDrawEllipse(const QRectF& e, const SVGAttributes& a) {
    QPainterPath path;
    path.addEllipse(QRectF(e.x() - e.width() / 2, e.y() - e.height() / 2, e.width(), e.height()));
    drawShape(path, a);
}

void VSVGCocoaDraw::svgBeginPath(const SVGAttributes& a) {
    currentOpenPath_ = QPainterPath();
    pathOpen_ = true;
    openStyle_ = setAttributesForPath(a);
    // A path's own transform is read and dropped.
    openStyle_.local = QTransform();
    setColors(a);
}

void VSVGCocoaDraw::svgMoveTo(QPointF p) {
    currentOpenPath_.moveTo(p);
}
void VSVGCocoaDraw::svgLineTo(QPointF p) {
    currentOpenPath_.lineTo(p);
}
void VSVGCocoaDraw::svgCubicCurveTo(QPointF end, QPointF c1, QPointF c2) {
    currentOpenPath_.cubicTo(c1, c2, end);
}
void VSVGCocoaDraw::svgQuadraticCurveTo(QPointF end, QPointF q) {
    const QPointF p0 = currentOpenPath_.currentPosition();
    const QPointF c1 = p0 + 2.0 / 3.0 * (q - p0);
    const QPointF c2 = c1 + 1.0 / 3.0 * (end - p0);
    currentOpenPath_.cubicTo(c1, c2, end);
}
void VSVGCocoaDraw::svgClosePath() {
    currentOpenPath_.closeSubpath();
}

void VSVGCocoaDraw::svgEndPath(const SVGAttributes& a) {
    if (openStyle_.usable) strokeAndFillPath(globalTransform.map(currentOpenPath_), openStyle_, a);
    setDefaults();
    currentOpenPath_ = QPainterPath();
    pathOpen_ = false;
}

// ---- image builder -----------------------------------------------------

QImage VSVGImageBuilder::newImageWithData(const std::string& bytes, QSize size, std::optional<QColor> fill,
                                          std::optional<QColor> stroke) {
    if (bytes.size() < 10) return QImage();
    VSVGInfoRecord info;
    VSVGParser::getSVGInfo(info, bytes);
    VSVGImageBuilder builder;
    builder.scale_ = SVGFitScale(info, QSizeF(size), false);
    if (!(builder.scale_ > 0) || !std::isfinite(builder.scale_)) {
        SVGLogDrop("document without a usable size", "");
        return QImage();
    }
    builder.size_ = QSizeF(size);
    builder.forceFillColor = fill;
    builder.forceStrokeColor = stroke;
    VSVGParser::parseWithData(bytes, builder);
    return builder.image_;
}

QImage VSVGImageBuilder::newImageWithPath(const std::string& path, QSize size, std::optional<QColor> fill,
                                          std::optional<QColor> stroke) {
    const auto bytes = ReadFile(path);
    return bytes ? newImageWithData(*bytes, size, fill, stroke) : QImage();
}

QImage VSVGImageBuilder::newImageWithPath(const std::string& path) {
    const auto bytes = ReadFile(path);
    if (!bytes) return QImage();
    VSVGInfoRecord info;
    VSVGParser::getSVGInfo(info, *bytes);
    // A document's own size is bounded before a picture is made of it.
    if (!(info.width > 0 && info.height > 0 && info.width <= 8192 && info.height <= 8192)) {
        SVGLogDrop("document size out of range", path);
        return QImage();
    }
    return newImageWithData(*bytes, QSize(static_cast<int>(info.width), static_cast<int>(info.height)), std::nullopt,
                            std::nullopt);
}

std::shared_ptr<const platform::Image> SVGProfilePicture(const void* bytes, std::size_t length) {
    if (!bytes || length < 10 || length > VSVGParser::kMaxDocumentBytes) return nullptr;
    const std::string document(static_cast<const char*>(bytes), length);
    VSVGInfoRecord info;
    VSVGParser::getSVGInfo(info, document);
    const int w = static_cast<int>(info.width);
    const int h = static_cast<int>(info.height);
    // A drawing may declare any size; only one that can be drawn is.
    if (w < 1 || h < 1 || w > platform::kMaxImageSide || h > platform::kMaxImageSide ||
        static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > platform::kMaxImagePixels) {
        SVGLogDrop("document size out of range", "");
        return nullptr;
    }
    const QImage drawn = VSVGImageBuilder::newImageWithData(document, QSize(w, h), QColor(Qt::white), std::nullopt)
                             .convertToFormat(QImage::Format_ARGB32);
    if (drawn.isNull()) return nullptr;
    auto picture = std::make_shared<platform::Image>();
    picture->width = drawn.width();
    picture->height = drawn.height();
    picture->pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(drawn.constScanLine(y));
        std::copy(row, row + w, picture->pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return picture;
}

void VSVGImageBuilder::svgSetup() {
    if (size_.isEmpty() || size_.width() > 16384 || size_.height() > 16384) return;
    VSVGCocoaDraw::svgSetup();
    image_ = QImage(size_.toSize(), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    painter_ = std::make_unique<QPainter>(&image_);
    context_ = painter_.get();
    context_->setRenderHint(QPainter::Antialiasing);
    globalTransform = QTransform::fromScale(scale_, scale_);
}

void VSVGImageBuilder::svgCleanup() {
    painter_.reset();
    context_ = nullptr;
}

} // namespace ui
