#pragma once
// A colour gradient: stops of colour and location from 0 to 1, drawn along
// an angle across a rectangle or inside a path. Angle 90 runs from the least
// y to the greatest in the painter's coordinates (bottom to top in a y-up
// context, top to bottom in a flipped one).

#include "platform/color/PlColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace ui {

class PlGradient final : public platform::PlBase {
public:
    struct Stop {
        platform::PlColorRef color;
        double location = 0;
    };

    static platform::PlRef<PlGradient> initWithStartingColor(platform::PlColorRef start, platform::PlColorRef end);
    // Evenly spaced; one colour paints that colour everywhere.
    static platform::PlRef<PlGradient> initWithColors(std::vector<platform::PlColorRef> colors);
    static platform::PlRef<PlGradient> initWithColorsAndLocations(std::vector<Stop> stops);

    int numberOfColorStops() const { return static_cast<int>(stops_.size()); }
    const Stop& stop(int index) const { return stops_.at(static_cast<std::size_t>(index)); }
    // The colour at a location between the stops (clamped at the ends).
    QColor interpolatedColorAtLocation(double location) const;

    void drawInRect(QPainter& painter, const QRectF& rect, qreal angle) const;
    void drawInBezierPath(QPainter& painter, const QPainterPath& path, qreal angle) const;

private:
    explicit PlGradient(std::vector<Stop> stops) : stops_(std::move(stops)) {}
    std::vector<Stop> stops_;
};
using PlGradientRef = platform::PlRef<PlGradient>;

} // namespace ui
