#pragma once

// The ruler's tick ladder as marks: frames, seconds, ten or thirty seconds
// and minutes, each series drawn over the visible stretch only, with the
// labels that fit. A pure function of the view, so the drawing replays it
// and tests read it as a table.

#include <string>
#include <vector>

struct RulerTick {
    enum Series { Frame, Second, TenSeconds, ThirtySeconds, Minute };
    Series series = Minute;
    int x = 0;             // left pixel of the tick
    int width = 1;         // 1, or 2 for minutes
    bool fullHeight = false;
    std::string label;     // empty when unlabelled
    int labelX = 0;        // where the label starts
};

// left: the view's left time (seconds); right: its right edge time; scale:
// pixels per second; width: the bounds width.
std::vector<RulerTick> RulerTickLadder(double left, double right, double scale, double width);
