#include "ui/svg/VSVGParser.h"

#include "foundation/VLog.h"
#include "platform/xml/XMLEventReader.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <variant>

namespace ui {
namespace {

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The leading integer part, as the platform reads one: white space, a sign,
// digits; saturated.
int LeadingInt(std::string_view s) {
    const std::string copy(s);
    const long long v = std::strtoll(copy.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

std::vector<std::string> SplitAtWhiteSpace(std::string_view s) {
    std::vector<std::string> items(1);
    for (const char c : s) {
        if (IsSpace(c)) {
            items.emplace_back();
        } else {
            items.back().push_back(c);
        }
    }
    return items;
}

std::optional<std::string> ReadDocument(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > VSVGParser::kMaxDocumentBytes) {
        if (!ec) SVGLogDrop("document too large", path);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return std::nullopt;
    return bytes;
}

platform::XMLEventLimits ReaderLimits() {
    platform::XMLEventLimits limits;
    limits.maxBytes = VSVGParser::kMaxDocumentBytes;
    limits.maxDepth = 256;
    return limits;
}

// One drawing step of a path, collected before anything is drawn so that a
// path the subset cannot read draws nothing at all.
struct MoveTo {
    QPointF p;
};
struct LineTo {
    QPointF p;
};
struct CubicTo {
    QPointF end, c1, c2;
};
struct QuadTo {
    QPointF end, c;
};
struct Close {};
using PathStep = std::variant<MoveTo, LineTo, CubicTo, QuadTo, Close>;

class Reader : public platform::XMLEventHandler {
public:
    explicit Reader(VSVGDrawProtocol& d) : draw_(d) {}

    void startElement(const std::string& name, const SVGAttributes& attributes) override {
        ++stackDepth_;
        const std::string* display = SVGAttribute(attributes, "display");
        if (display && *display == "none" && ignoreDepth_ == 0) ignoreDepth_ = stackDepth_;
        if (ignoreDepth_ != 0) return;
        if (name == "svg") {
            parseSVG(attributes);
        } else if (name == "rect") {
            draw_.svgDrawRect(QRectF(num(attributes, "x"), num(attributes, "y"), num(attributes, "width"),
                                     num(attributes, "height")),
                              attributes);
        } else if (name == "circle") {
            const float r = SVGFloat(text(attributes, "r"));
            const float d = 2 * r;
            draw_.svgDrawEllipse(QRectF(num(attributes, "cx"), num(attributes, "cy"), d, d), attributes);
        } else if (name == "ellipse") {
            const float w = 2 * SVGFloat(text(attributes, "rx"));
            const float h = 2 * SVGFloat(text(attributes, "ry"));
            draw_.svgDrawEllipse(QRectF(num(attributes, "cx"), num(attributes, "cy"), w, h), attributes);
        } else if (name == "line") {
            draw_.svgBeginPath(attributes);
            draw_.svgMoveTo(QPointF(num(attributes, "x1"), num(attributes, "y1")));
            draw_.svgLineTo(QPointF(num(attributes, "x2"), num(attributes, "y2")));
            draw_.svgEndPath(attributes);
        } else if (name == "polyline" || name == "polygon") {
            parsePoly(attributes, name == "polygon");
        } else if (name == "path") {
            parsePath(attributes);
        }
    }

    void endElement(const std::string&) override {
        if (stackDepth_ == ignoreDepth_) ignoreDepth_ = 0;
        --stackDepth_;
    }

    int viewBox[4] = {0, 0, 0, 0};
    std::string svgWidth, svgHeight;

private:
    static std::string_view text(const SVGAttributes& a, std::string_view key) {
        const std::string* t = SVGAttribute(a, key);
        return t ? std::string_view(*t) : std::string_view();
    }
    static double num(const SVGAttributes& a, std::string_view key) { return SVGFloat(text(a, key)); }

    void parseSVG(const SVGAttributes& a) {
        if (const std::string* box = SVGAttribute(a, "viewBox")) {
            const auto items = SplitAtWhiteSpace(*box);
            if (items.size() < 4) SVGLogDrop("viewBox of fewer than four items", *box);
            for (std::size_t i = 0; i < 4; ++i) viewBox[i] = i < items.size() ? LeadingInt(items[i]) : 0;
        }
        if (const std::string* w = SVGAttribute(a, "width")) svgWidth = *w;
        if (const std::string* h = SVGAttribute(a, "height")) svgHeight = *h;
    }

    void parsePoly(const SVGAttributes& a, bool closed) {
        std::vector<double> coords;
        const std::string_view points = Trim(text(a, "points"));
        std::string item;
        const auto flush = [&] {
            const std::string_view t = Trim(item);
            if (!t.empty()) coords.push_back(SVGFloat(t));
            item.clear();
        };
        for (const char c : points) {
            if (c == ',' || c == ' ') {
                flush();
            } else {
                item.push_back(c);
            }
        }
        flush();
        if (coords.size() % 2 != 0) {
            SVGLogDrop("points list with an odd coordinate count", points);
            coords.pop_back();
        }
        draw_.svgBeginPath(a);
        if (coords.empty()) {
            draw_.svgMoveTo(QPointF(0, 0));
        } else {
            draw_.svgMoveTo(QPointF(coords[0], coords[1]));
            for (std::size_t i = 2; i + 1 < coords.size(); i += 2) draw_.svgLineTo(QPointF(coords[i], coords[i + 1]));
        }
        if (closed) draw_.svgClosePath();
        draw_.svgEndPath(a);
    }

    void parsePath(const SVGAttributes& a) {
        const std::string* d = SVGAttribute(a, "d");
        if (!d) {
            SVGLogDrop("path without d", "");
            return;
        }
        std::vector<std::string> items = VSVGParser::pathDataToArray(*d);
        const std::size_t given = items.size();
        std::erase_if(items, [](const std::string& s) { return s.empty(); });
        if (items.size() != given) SVGLogDrop("empty path data items", *d);
        if (items.size() < 3) {
            SVGLogDrop("path data of fewer than three items", *d);
            return;
        }
        std::vector<PathStep> steps;
        QPointF current(SVGFloat(items[1]), SVGFloat(items[2]));
        const QPointF first = current;
        std::optional<QPointF> storedControl;
        steps.push_back(MoveTo{current});
        char command = 0;
        bool warned = false;
        const auto drop = [&](const char* what) {
            if (!warned) SVGLogDrop(what, *d);
            warned = true;
        };
        std::size_t i = 3;
        while (i < items.size()) {
            const std::string& item = items[i];
            if (IsLetter(item[0])) {
                command = item[0];
                if (command == 'Z' || command == 'z') {
                    steps.push_back(Close{});
                    current = first;
                }
                ++i;
                continue;
            }
            int count = 0;
            switch (command) {
            case 'M': case 'm': case 'L': case 'l': count = 2; break;
            case 'H': case 'h': case 'V': case 'v': count = 1; break;
            case 'C': case 'c': count = 6; break;
            case 'S': case 's': case 'Q': case 'q': count = 4; break;
            default: count = 0; break;
            }
            if (count == 0) {
                // Numbers of a command the subset does not draw, after a
                // close, or after the opening move before any command.
                drop("path numbers without a drawn command");
                ++i;
                continue;
            }
            if (i + static_cast<std::size_t>(count) > items.size()) {
                drop("path command running past the end");
                break;
            }
            double n[6];
            bool numbers = true;
            for (int k = 0; k < count; ++k) {
                const std::string& arg = items[i + static_cast<std::size_t>(k)];
                numbers &= !IsLetter(arg[0]);
                n[k] = SVGFloat(arg);
            }
            if (!numbers) {
                drop("path command running past the end");
                ++i;
                continue;
            }
            i += static_cast<std::size_t>(count);
            const bool relative = command >= 'a';
            const QPointF base = relative ? current : QPointF(0, 0);
            const auto pt = [&](int k) { return QPointF(n[k], n[k + 1]) + base; };
            switch (command) {
            case 'M': case 'm': current = pt(0); steps.push_back(MoveTo{current}); break;
            case 'L': case 'l': current = pt(0); steps.push_back(LineTo{current}); break;
            case 'H': current = QPointF(n[0], current.y()); steps.push_back(LineTo{current}); break;
            case 'h': current = QPointF(current.x() + n[0], current.y()); steps.push_back(LineTo{current}); break;
            case 'V': current = QPointF(current.x(), n[0]); steps.push_back(LineTo{current}); break;
            case 'v': current = QPointF(current.x(), current.y() + n[0]); steps.push_back(LineTo{current}); break;
            case 'C': case 'c': {
                const QPointF c1 = pt(0), c2 = pt(2), end = pt(4);
                steps.push_back(CubicTo{end, c1, c2});
                storedControl = c2;
                current = end;
                break;
            }
            case 'S': case 's': {
                const QPointF c1 = storedControl ? 2 * current - *storedControl : current;
                const QPointF c2 = pt(0), end = pt(2);
                steps.push_back(CubicTo{end, c1, c2});
                storedControl = c2;
                current = end;
                break;
            }
            case 'Q': case 'q': {
                const QPointF c = pt(0), end = pt(2);
                steps.push_back(QuadTo{end, c});
                current = end;
                break;
            }
            default: break;
            }
        }
        draw_.svgBeginPath(a);
        for (const PathStep& s : steps) {
            std::visit(
                [&](const auto& step) {
                    using T = std::decay_t<decltype(step)>;
                    if constexpr (std::is_same_v<T, MoveTo>) draw_.svgMoveTo(step.p);
                    if constexpr (std::is_same_v<T, LineTo>) draw_.svgLineTo(step.p);
                    if constexpr (std::is_same_v<T, CubicTo>) draw_.svgCubicCurveTo(step.end, step.c1, step.c2);
                    if constexpr (std::is_same_v<T, QuadTo>) draw_.svgQuadraticCurveTo(step.end, step.c);
                    if constexpr (std::is_same_v<T, Close>) draw_.svgClosePath();
                },
                s);
        }
        draw_.svgEndPath(a);
    }

    VSVGDrawProtocol& draw_;
    int stackDepth_ = 0;
    int ignoreDepth_ = 0;
};

class InfoReader : public platform::XMLEventHandler {
public:
    explicit InfoReader(VSVGInfoRecord& info) : info_(info) {}
    void startElement(const std::string& name, const SVGAttributes& attributes) override {
        if (done_ || name != "svg") return;
        done_ = true;
        setInfo(attributes);
    }
    void endElement(const std::string&) override {}

private:
    static void size(const std::string* text, float& value, int32_t& unit) {
        static const std::map<std::string, int32_t, std::less<>> kUnits{
            {"em", 0}, {"ex", 1}, {"px", 2}, {"pt", 3}, {"pc", 4}, {"cm", 5}, {"mm", 6}, {"in", 7}, {"%", 8}};
        if (!text) {
            value = 100;
            unit = 8;
            return;
        }
        const std::size_t at = text->find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz%");
        if (at == std::string::npos) {
            value = static_cast<float>(LeadingInt(*text));
            unit = 2;
            return;
        }
        value = static_cast<float>(LeadingInt(std::string_view(*text).substr(0, at)));
        const auto found = kUnits.find(std::string_view(*text).substr(at));
        unit = found == kUnits.end() ? 0 : found->second;
    }

    void setInfo(const SVGAttributes& a) {
        if (const std::string* box = SVGAttribute(a, "viewBox")) {
            const auto items = SplitAtWhiteSpace(*box);
            if (items.size() < 4) SVGLogDrop("viewBox of fewer than four items", *box);
            float* fields[4] = {&info_.viewBoxMinX, &info_.viewBoxMinY, &info_.viewBoxWidth, &info_.viewBoxHeight};
            for (std::size_t i = 0; i < 4; ++i) *fields[i] = i < items.size() ? static_cast<float>(LeadingInt(items[i])) : 0;
        } else {
            info_.viewBoxMinX = info_.viewBoxMinY = info_.viewBoxWidth = info_.viewBoxHeight = 0;
        }
        size(SVGAttribute(a, "width"), info_.width, info_.widthUnit);
        size(SVGAttribute(a, "height"), info_.height, info_.heightUnit);
    }

    VSVGInfoRecord& info_;
    bool done_ = false;
};

} // namespace

const std::string* SVGAttribute(const SVGAttributes& attributes, std::string_view key) {
    return platform::FindAttribute(attributes, key);
}

float SVGFloat(std::string_view text) {
    const std::string copy(text);
    const char* start = copy.c_str();
    while (IsSpace(*start)) ++start;
    // Decimal numbers only: no hexadecimal, infinity or NaN forms.
    const char* p = start;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p) && !(*p == '.' && IsDigit(p[1]))) return 0;
    const float v = std::strtof(start, nullptr);
    return std::isfinite(v) ? v : 0;
}

void SVGLogDrop(const char* what, std::string_view detail) {
    const std::string shown(detail.substr(0, 60));
    VLog::LogFmt(0x84, "SVG: %s, drawn as nothing: %s", what, shown.c_str());
}

std::vector<std::string> VSVGParser::pathDataToArray(std::string_view d) {
    std::string s(Trim(d));
    if (!s.empty()) {
        char n = s.back();
        for (std::size_t i = s.size() - 1; i-- > 0;) {
            const char c = s[i];
            const bool cSpace = IsSpace(c);
            if (cSpace) s[i] = ',';
            if ((cSpace || c == ',') && (IsSpace(n) || n == ',')) {
                s.erase(i + 1, 1);
            } else if ((IsLetter(c) && IsDigit(n)) || (IsDigit(c) && IsLetter(n)) || (IsLetter(c) && n == '-') ||
                       (IsDigit(c) && n == '-')) {
                s.insert(i + 1, 1, ',');
            }
            n = c;
        }
    }
    std::vector<std::string> items(1);
    for (const char c : s) {
        if (c == ',') {
            items.emplace_back();
        } else {
            items.back().push_back(c);
        }
    }
    return items;
}

bool VSVGParser::parseWithData(const void* bytes, std::size_t length, VSVGDrawProtocol& delegate) {
    Reader reader(delegate);
    delegate.svgSetup();
    const bool ok = bytes && platform::XMLEventReader::parse(bytes, length, reader, nullptr, ReaderLimits());
    delegate.svgCleanup();
    return ok;
}

bool VSVGParser::parseWithPath(const std::string& path, VSVGDrawProtocol& delegate) {
    const auto bytes = ReadDocument(path);
    if (!bytes) {
        delegate.svgSetup();
        delegate.svgCleanup();
        return false;
    }
    return parseWithData(*bytes, delegate);
}

bool VSVGParser::parseWithURL(const std::string& url, VSVGDrawProtocol& delegate) {
    constexpr std::string_view kFile = "file://";
    if (url.rfind(kFile, 0) != 0) {
        SVGLogDrop("document not on this computer", url);
        delegate.svgSetup();
        delegate.svgCleanup();
        return false;
    }
    return parseWithPath(url.substr(kFile.size()), delegate);
}

void VSVGParser::getSVGInfo(VSVGInfoRecord& info, const void* bytes, std::size_t length) {
    if (!bytes) return;
    InfoReader reader(info);
    platform::XMLEventReader::parse(bytes, length, reader, nullptr, ReaderLimits());
}

bool VSVGParser::getSVGInfoWithPath(VSVGInfoRecord& info, const std::string& path) {
    const auto bytes = ReadDocument(path);
    if (!bytes) return false;
    getSVGInfo(info, *bytes);
    return true;
}

std::string SVGConfinedPath(const std::string& folder, const std::string& relative) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (folder.empty() || relative.empty() || fs::path(relative).is_absolute()) return std::string();
    const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) return std::string();
    const fs::path target = fs::weakly_canonical(root / relative, ec);
    if (ec) return std::string();
    const auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end()) return std::string();
    return target.string();
}

} // namespace ui
