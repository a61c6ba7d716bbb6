#pragma once
// The SVG reader: a small, fixed subset of SVG (svg, rect, circle, ellipse,
// line, polyline, polygon, path) turned into calls on a draw delegate. The
// reader knows nothing of colours, strokes or transforms: it hands each
// drawable element's own attributes to the delegate. The XML is read with
// no network access, no external entities and bounded nesting.
//
// Coordinates reach the delegate in the document's own system (y grows
// downwards). Cases the subset leaves open (path data of fewer than three
// items, a command whose numbers run past the end, numbers of commands it
// does not draw, a points list whose coordinates run out, a short viewBox)
// are bounds-checked, logged and drawn as nothing.

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

using SVGAttributes = std::vector<std::pair<std::string, std::string>>;

// The attribute's text, or null.
const std::string* SVGAttribute(const SVGAttributes& attributes, std::string_view key);
// Leading white space skipped, the longest leading decimal number read as a
// 32-bit float; 0 without one.
float SVGFloat(std::string_view text);
// The line the reader and back ends write for input they drop.
void SVGLogDrop(const char* what, std::string_view detail);

class VSVGDrawProtocol {
public:
    virtual ~VSVGDrawProtocol() = default;
    virtual void svgSetup() = 0;
    // (centre x, centre y, width, height)
    virtual void svgDrawEllipse(const QRectF& ellipse, const SVGAttributes& attributes) = 0;
    virtual void svgDrawRect(const QRectF& rect, const SVGAttributes& attributes) = 0;
    virtual void svgBeginPath(const SVGAttributes& attributes) = 0;
    virtual void svgMoveTo(QPointF p) = 0;
    virtual void svgLineTo(QPointF p) = 0;
    virtual void svgCubicCurveTo(QPointF end, QPointF control1, QPointF control2) = 0;
    virtual void svgQuadraticCurveTo(QPointF end, QPointF control) = 0;
    virtual void svgClosePath() = 0;
    virtual void svgEndPath(const SVGAttributes& attributes) = 0;
    virtual void svgCleanup() = 0;
};

// Unit codes of the root size: em 0, ex 1, px 2, pt 3, pc 4, cm 5, mm 6,
// in 7, % 8. Recorded only; no unit is converted.
struct VSVGInfoRecord {
    float viewBoxMinX = 0;
    float viewBoxMinY = 0;
    float viewBoxWidth = 0;
    float viewBoxHeight = 0;
    float width = 0;
    float height = 0;
    int32_t widthUnit = 0;
    int32_t heightUnit = 0;
};

class VSVGParser {
public:
    // True when the XML parse ended without error; what was drawn before an
    // error stays drawn, and svgCleanup follows in every case.
    static bool parseWithData(const void* bytes, std::size_t length, VSVGDrawProtocol& delegate);
    static bool parseWithData(const std::string& bytes, VSVGDrawProtocol& delegate) {
        return parseWithData(bytes.data(), bytes.size(), delegate);
    }
    static bool parseWithPath(const std::string& path, VSVGDrawProtocol& delegate);
    // Local file URLs only: the reader never reaches the network.
    static bool parseWithURL(const std::string& url, VSVGDrawProtocol& delegate);
    // The root element's size and view box; the record stays as given when
    // the document has no svg element.
    static void getSVGInfo(VSVGInfoRecord& info, const void* bytes, std::size_t length);
    static void getSVGInfo(VSVGInfoRecord& info, const std::string& bytes) {
        getSVGInfo(info, bytes.data(), bytes.size());
    }
    static bool getSVGInfoWithPath(VSVGInfoRecord& info, const std::string& path);

    // The items of a path's d text (see the reader's rules: separators
    // collapse to commas, a comma goes between a letter and a digit or a
    // minus, and between a digit and a letter or a minus).
    static std::vector<std::string> pathDataToArray(std::string_view d);

    // A file read for drawing, at most this long.
    static constexpr std::size_t kMaxDocumentBytes = 8u << 20;
};

// A path inside a folder: the file must lie within the folder once links
// and ".." are resolved; empty otherwise (a profile's resources stay in the
// profile's folder).
std::string SVGConfinedPath(const std::string& folder, const std::string& relative);

} // namespace ui
