#include "ui/draw/PlGradient.h"

#include "ui/draw/Drawing.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

platform::PlRef<PlGradient> PlGradient::initWithStartingColor(platform::PlColorRef start, platform::PlColorRef end) {
    return initWithColorsAndLocations({{std::move(start), 0.0}, {std::move(end), 1.0}});
}

platform::PlRef<PlGradient> PlGradient::initWithColors(std::vector<platform::PlColorRef> colors) {
    std::vector<Stop> stops;
    const std::size_t n = colors.size();
    for (std::size_t i = 0; i < n; ++i)
        stops.push_back({std::move(colors[i]), n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0});
    return initWithColorsAndLocations(std::move(stops));
}

platform::PlRef<PlGradient> PlGradient::initWithColorsAndLocations(std::vector<Stop> stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
    return platform::PlRef<PlGradient>(new PlGradient(std::move(stops)));
}

QColor PlGradient::interpolatedColorAtLocation(double location) const {
    if (stops_.empty()) return QColor(Qt::transparent);
    if (location <= stops_.front().location) return ToQColor(stops_.front().color);
    if (location >= stops_.back().location) return ToQColor(stops_.back().color);
    for (std::size_t i = 1; i < stops_.size(); ++i) {
        if (location > stops_[i].location) continue;
        const double span = stops_[i].location - stops_[i - 1].location;
        const double t = span > 0 ? (location - stops_[i - 1].location) / span : 1.0;
        const QColor a = ToQColor(stops_[i - 1].color), b = ToQColor(stops_[i].color);
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }
    return ToQColor(stops_.back().color);
}

namespace {

QLinearGradient Across(const std::vector<PlGradient::Stop>& stops, const QRectF& rect, qreal angle) {
    const double a = angle * std::numbers::pi / 180.0;
    const QPointF d(std::cos(a), std::sin(a));
    const double length = std::fabs(rect.width() * d.x()) + std::fabs(rect.height() * d.y());
    const QPointF c = rect.center();
    QLinearGradient g(c - d * (length / 2), c + d * (length / 2));
    QGradientStops qs;
    double last = -1;
    for (const PlGradient::Stop& s : stops) {
        // Two stops at one location make a hard edge; Qt keeps only one of
        // them, so the second moves on by a hair.
        double at = std::clamp(s.location, 0.0, 1.0);
        if (at <= last) at = std::min(1.0, last + 1e-6);
        qs.append({at, ToQColor(s.color)});
        last = at;
    }
    if (qs.size() == 1) qs.append({1.0, qs.front().second});
    if (qs.size() >= 1 && qs.front().first > 0) qs.prepend({0.0, qs.front().second});
    g.setStops(qs);
    return g;
}

} // namespace

void PlGradient::drawInRect(QPainter& painter, const QRectF& rect, qreal angle) const {
    if (stops_.empty() || rect.isEmpty()) return;
    painter.fillRect(rect, QBrush(Across(stops_, rect, angle)));
}

void PlGradient::drawInBezierPath(QPainter& painter, const QPainterPath& path, qreal angle) const {
    if (stops_.empty() || path.isEmpty()) return;
    painter.fillPath(path, QBrush(Across(stops_, path.boundingRect(), angle)));
}

} // namespace ui
