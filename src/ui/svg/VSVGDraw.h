#pragma once
// The draw delegates of the SVG reader and their image builders.
//
// VSVGCoreGraphics draws into a painter with context state: line width,
// cap, join and fill rule set by one element hold for the following ones,
// the global transform scales line widths too, and the stroke lies over
// the fill. VSVGCocoaDraw builds a path object per element: its own line
// settings (elements without them use the run's defaults), the global
// transform moves the geometry only, rounded rectangles are drawn, and the
// fill covers the inner half of the stroke. Both know sixteen colour names
// and take forced colours that replace every fill or stroke, which is how
// callers tint icons. Only the matrix form of transform is read.
//
// The builders' contexts in the other system were y-up and flipped the
// document; a QPainter is y-down like the document, so the same placement
// (fitted, centred by the painter builder) needs no flip here.

#include "platform/graphics/ImageDecoder.h"
#include "ui/svg/VSVGParser.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>



namespace ui {

// The colour of a colour text ("#RRGGBB" or one of the sixteen names) at an
// opacity; clear for no text, "none", or a text too short to read (logged).
QColor SVGColorFromText(std::string_view text, double opacity);
// The name's "#RRGGBB" text, or the text itself.
std::string_view SVGColorNameLookup(std::string_view text);
// A "matrix(a b c d e f)" transform; nothing (logged) for any other form.
std::optional<QTransform> SVGTransformFromText(std::string_view text);

class VSVGCoreGraphics : public VSVGDrawProtocol {
public:
    explicit VSVGCoreGraphics(QPainter* context = nullptr) : context_(context) {}

    void setGraphicsContext(QPainter* context) { context_ = context; }
    QPainter* graphicsContext() const { return context_; }

    void svgSetup() override;
    void svgDrawEllipse(const QRectF& ellipse, const SVGAttributes& attributes) override;
    void svgDrawRect(const QRectF& rect, const SVGAttributes& attributes) override;
    void svgBeginPath(const SVGAttributes& attributes) override;
    void svgMoveTo(QPointF p) override;
    void svgLineTo(QPointF p) override;
    void svgCubicCurveTo(QPointF end, QPointF control1, QPointF control2) override;
    void svgQuadraticCurveTo(QPointF end, QPointF control) override;
    void svgClosePath() override;
    void svgEndPath(const SVGAttributes& attributes) override;
    void svgCleanup() override {}

    // Draws one ellipse (reader's form) filled red, stroked white, width 3.
    static void drawEllipseIn(const QRectF& ellipse, QPainter& context);

    double defaultLineWidth = 1.0;
    double defaultLineOpacity = 1.0;
    double defaultFillOpacity = 1.0;
    QColor defaultFillColor = Qt::black;
    std::optional<QColor> forceFillColor;
    std::optional<QColor> forceStrokeColor;
    QTransform globalTransform;
    float lineWidthScaleFactor = 2.0f;

protected:
    // False when the element is to draw nothing.
    bool setAttributes(const SVGAttributes& attributes, bool appliesTransform);
    void setColors(const SVGAttributes& attributes);
    void strokeAndFillPath(const QPainterPath& path, const SVGAttributes& attributes);
    void setDefaults();

    QPainter* context_;
    QTransform localTransform_;
    bool pathOpen_ = false;
    bool pathUsable_ = true;
    bool nonZeroFillRule_ = true;
    QPainterPath path_;
    QPen pen_;
    QColor strokeColor_ = Qt::transparent;
    QColor fillColor_ = Qt::black;
};

// Renders a document file into a caller's painter, fitted and centred in
// the target, and keeps the draw's steps so that drawing the same file
// again (another target or other forced colours) replays them.
class VSVGCGImageBuilder : public VSVGCoreGraphics {
public:
    void createImageInContext(QPainter& context, const std::string& path, QSizeF size,
                              std::optional<QColor> fillColor, std::optional<QColor> strokeColor);
    void redrawImageWithFill(std::optional<QColor> fill, std::optional<QColor> stroke);
    void cleanup();

    void svgSetup() override;
    void svgDrawEllipse(const QRectF& ellipse, const SVGAttributes& attributes) override;
    void svgDrawRect(const QRectF& rect, const SVGAttributes& attributes) override;
    void svgBeginPath(const SVGAttributes& attributes) override;
    void svgMoveTo(QPointF p) override;
    void svgLineTo(QPointF p) override;
    void svgCubicCurveTo(QPointF end, QPointF control1, QPointF control2) override;
    void svgQuadraticCurveTo(QPointF end, QPointF control) override;
    void svgClosePath() override;
    void svgEndPath(const SVGAttributes& attributes) override;

    float scale() const { return scale_; }
    QSizeF imageSize() const { return imageSize_; }
    std::size_t recordedSteps() const { return steps_.size(); }
    bool oneDrawCompleted() const { return oneDrawCompleted_; }

private:
    void record(std::function<void(VSVGCoreGraphics&)> step);

    std::string imagePath_;
    QSizeF imageSize_;
    QSizeF layerSize_;
    float scale_ = 1.0f;
    VSVGInfoRecord info_;
    std::vector<std::function<void(VSVGCoreGraphics&)>> steps_;
    bool oneDrawCompleted_ = false;
    bool replaying_ = false;
};

class VSVGCocoaDraw : public VSVGDrawProtocol {
public:
    explicit VSVGCocoaDraw(QPainter* context = nullptr) : context_(context) {}

    void svgSetup() override;
    void svgDrawEllipse(const QRectF& ellipse, const SVGAttributes& attributes) override;
    void svgDrawRect(const QRectF& rect, const SVGAttributes& attributes) override;
    void svgBeginPath(const SVGAttributes& attributes) override;
    void svgMoveTo(QPointF p) override;
    void svgLineTo(QPointF p) override;
    void svgCubicCurveTo(QPointF end, QPointF control1, QPointF control2) override;
    void svgQuadraticCurveTo(QPointF end, QPointF control) override;
    void svgClosePath() override;
    void svgEndPath(const SVGAttributes& attributes) override;
    void svgCleanup() override {}

    double defaultLineWidth = 1.0;
    QColor defaultLineColor = Qt::transparent;
    double defaultLineOpacity = 1.0;
    Qt::PenCapStyle defaultLineCapStyle = Qt::FlatCap;
    Qt::PenJoinStyle defaultLineJoinStyle = Qt::MiterJoin;
    std::optional<QColor> forceFillColor;
    std::optional<QColor> forceStrokeColor;
    QColor defaultFillColor = Qt::black;
    double defaultFillOpacity = 1.0;
    Qt::FillRule defaultWindingRule = Qt::WindingFill;
    QTransform globalTransform;
    float lineWidthScaleFactor = 2.0f;

protected:
    struct PathStyle {
        double width;
        Qt::PenCapStyle cap;
        Qt::PenJoinStyle join;
        Qt::FillRule rule;
        QTransform local;
        bool usable = true;
    };
    PathStyle setAttributesForPath(const SVGAttributes& attributes) const;
    void setColors(const SVGAttributes& attributes);
    void strokeAndFillPath(const QPainterPath& path, const PathStyle& style, const SVGAttributes& attributes);
    void setDefaults();
    void drawShape(QPainterPath path, const SVGAttributes& attributes);

    QPainter* context_;
    QPainterPath currentOpenPath_;
    PathStyle openStyle_{};
    bool pathOpen_ = false;
    QColor strokeColor_ = Qt::transparent;
    QColor fillColor_ = Qt::black;
};

// Builds a picture of a document at a requested size, not centred.
class VSVGImageBuilder : public VSVGCocoaDraw {
public:
    // A null image for no data, fewer than 10 bytes, or a zero size.
    static QImage newImageWithData(const std::string& bytes, QSize size, std::optional<QColor> fillColor,
                                   std::optional<QColor> strokeColor);
    static QImage newImageWithPath(const std::string& path, QSize size, std::optional<QColor> fillColor,
                                   std::optional<QColor> strokeColor);
    // At the document's own width and height numbers (units ignored).
    static QImage newImageWithPath(const std::string& path);

    void svgSetup() override;
    void svgCleanup() override;

private:
    QImage image_;
    QSizeF size_;
    float scale_ = 1.0f;
    std::unique_ptr<QPainter> painter_;
};

// A device profile's picture: the document at its own width and height
// numbers, filled white; null when it cannot be drawn.
std::shared_ptr<const platform::Image> SVGProfilePicture(const void* bytes, std::size_t length);

// The fitting both builders use: the painter builder fits into the square
// of the target's smaller side, the image builder into the target's width.
float SVGFitScale(const VSVGInfoRecord& info, QSizeF target, bool square);

} // namespace ui
