#pragma once

// Positions on a time axis exchanged by the ruler, the time slider and the
// timeline rows.

#include "fixtures/TCVal.h"

#include <QPointF>

// A point on a time axis: pixels from the axis's left edge and the time there.
struct RulerType {
    double pix = 0;
    TCVal time{};
};

// The mouse against a given time: where each lies and how far apart they are.
struct RulerDelta {
    QPointF mouse;
    TCVal mouseTime{};   // at the mouse's x, to the nearest frame
    double timePix = 0;  // pixel of the given time
    TCVal time{};        // the given time
    double deltaPix = 0; // mouse x minus timePix
    TCVal deltaTime{};   // mouse time minus the given time
    bool flag = false;
};

class TimeSlider;

// What the time slider tells its target (the ruler).
class TimeSliderProtocol {
public:
    virtual ~TimeSliderProtocol() = default;
    virtual void timeSliderDragged(TimeSlider& slider, QPointF point) = 0;
    virtual void timeSliderClicked(TimeSlider& slider, QPointF point) = 0;
    // Wheel steps over the slider act as over the target (x + y, in notches).
    virtual void scrollWheelDelta(double delta, bool option) = 0;
};
