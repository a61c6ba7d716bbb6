#include "editors/timeline/RulerTicks.h"

#include "editors/timeline/RulerView.h"
#include "fixtures/TCVal.h"

#include <cmath>
#include <cstdio>

namespace {

bool ExactRate() { return !gFPS.slowRate && !gFPS.dropFrame; }

std::string Timecode(double seconds) { return TCValToUserString(TCValWithDoubleNearestFrame(seconds)).str(); }

void Frames(std::vector<RulerTick>& out, double L, double R, double s, double W) {
    const double fd = gFPS.frameDuration;
    const int rate = static_cast<int>(std::lround(gFPS.frameCount));
    int g = s > 1500 ? 2 : s > 900 ? 3 : 4;
    int previous = -1;
    double t = TCValWithDoubleNearestFrame(L).tcDouble;
    double prev;
    do {
        RulerTick tick;
        tick.series = RulerTick::Frame;
        tick.x = static_cast<int>(std::floor((t - L) * s + 0.5));
        if (s >= 600) {
            const TCVal tc = TCValWithDoubleNearestFrame(t);
            int n;
            bool show = true;
            if (ExactRate()) {
                n = static_cast<int>((tc.tcInt & 0xFF) * gFPS.frameCount / 256.0 + 0.4);
                if (n >= rate) show = false;
            } else {
                const TCValTimeStruct ts = TCValToTime(tc);
                n = ts.frames;
                if (n == previous) n = previous + 1;
                if (n >= rate) n = 0;
                // The minute's dropped numbers would crowd the second's label.
                if (ts.seconds == 0 && n == 0 && ts.minutes != 0) g += 2;
            }
            previous = n;
            if (show && n >= g) {
                char text[16];
                std::snprintf(text, sizeof text, "%df", n);
                const int lx = tick.x - (n >= 10 ? 7 : 5);
                if (lx >= 10 && lx <= W - 10) {
                    tick.label = text;
                    tick.labelX = lx;
                }
            }
        }
        out.push_back(std::move(tick));
        prev = t;
        t += fd;
    } while (prev < R);
}

void Steps(std::vector<RulerTick>& out, RulerTick::Series series, double step, double L, double R, double s,
           double W, bool labelled) {
    double t = std::floor(L / step) * step;
    double prev;
    do {
        const double at = RulerView::roundDropFrameToNearestSecond(t);
        RulerTick tick;
        tick.series = series;
        tick.x = static_cast<int>(std::floor((at - L) * s));
        if (labelled && tick.x < W - 50) {
            tick.fullHeight = true;
            tick.label = Timecode(at);
            tick.labelX = tick.x + 3;
        }
        out.push_back(std::move(tick));
        prev = t;
        t += step;
    } while (prev < R);
}

void Minutes(std::vector<RulerTick>& out, double L, double R, double s, double W) {
    double t = std::floor(L / 60) * 60;
    double prev;
    bool first = true;
    int lastLabel = 0;
    do {
        const double at = RulerView::roundDropFrameToNearestSecond(t);
        RulerTick tick;
        tick.series = RulerTick::Minute;
        tick.width = 2;
        tick.x = static_cast<int>(std::floor((at - L) * s - 1));
        if (first || (tick.x > lastLabel + 100 && tick.x < W - 50)) {
            tick.fullHeight = true;
            tick.label = Timecode(at);
            tick.labelX = tick.x + 4;
            lastLabel = tick.x;
            first = false;
        }
        out.push_back(std::move(tick));
        prev = t;
        t += 60;
    } while (prev < R);
}

} // namespace

std::vector<RulerTick> RulerTickLadder(double L, double R, double s, double W) {
    std::vector<RulerTick> out;
    if (!(s > 0) || R < L) return out;
    if (s > 500) Frames(out, L, R, s, W);
    if (s > 10) Steps(out, RulerTick::Second, 1, L, R, s, W, s > 100);
    if (s > 1)
        Steps(out, RulerTick::TenSeconds, 10, L, R, s, W, s > 10);
    else if (s > 0.3)
        Steps(out, RulerTick::ThirtySeconds, 30, L, R, s, W, false);
    Minutes(out, L, R, s, W);
    return out;
}
