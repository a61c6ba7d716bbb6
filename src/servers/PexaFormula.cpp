#include "servers/PexaFormula.h"

#include <atomic>
#include <cmath>
#include <charconv>
#include <string>

using platform::PlString;

namespace {

std::atomic<bool> sIsBumpButton{false};

const PlString& DegreeSign() {
    static const PlString sign("\u00B0");
    return sign;
}

PlString Suffix(bool display, const char* text) {
    return display ? PlString(text) : PlString("");
}

PlString DegreeSuffix(bool display) {
    return display ? DegreeSign() : PlString("");
}

// A number with `digits` decimals as the C library prints it ("%.Nf"),
// followed by its suffixes: the text the general formatter makes of the same
// format, put together without parsing one. Readings are formatted for every
// value a playing show moves through.
PlString NumberText(int digits, double value, const PlString& suffix, const PlString* more = nullptr) {
    char buffer[64];
    std::size_t n = 0;
    if (std::isfinite(value)) {
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
        if (r.ec == std::errc()) n = static_cast<std::size_t>(r.ptr - buffer);
    }
    if (n == 0) {
        const std::string format = "%." + std::to_string(digits) + (more ? "f%@%@" : "f%@");
        return more ? PlString::stringWithFormat(format, value, suffix, *more)
                    : PlString::stringWithFormat(format, value, suffix);
    }
    std::string text(buffer, n);
    text += suffix.str();
    if (more) text += more->str();
    return PlString(std::move(text));
}

bool Is(const PlString& title, const char* text) {
    return title.str() == text;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool BeginsWith(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

PlString AngleText(double degrees, int digits, bool display, PlString* hint, const char* hintText) {
    if (hint) *hint = PlString(hintText);
    return NumberText(digits, degrees, DegreeSuffix(display));
}

PlString PlaySpeed(float raw, bool display, bool namedSteps, PlString* hint) {
    if (hint) *hint = PlString("default x1.00 plays at normal speed");
    const int v = static_cast<int>(raw);
    const PlString x = Suffix(display, "x");
    if (v == 0) return namedSteps ? PlString("STOPPED") : PlString::stringWithFormat("0%@", x);
    struct Step {
        int raw;
        const char* name;
        double factor;
    };
    static constexpr Step kSteps[] = {
        {44, "1/8th", 0.125}, {51, "1/6th", 1.0 / 6}, {56, "1/5th", 0.2},
        {63, "1/4th", 0.25},  {73, "1/3rd", 1.0 / 3}, {104, "2/3rds", 2.0 / 3},
    };
    double factor = -1;
    for (const Step& step : kSteps) {
        if (step.raw != v) continue;
        if (namedSteps) return PlString(step.name);
        factor = step.factor;
    }
    PlString extra("");
    if (factor < 0) {
        switch (v) {
        case 90: factor = 0.5; break;
        case 127: factor = 1; break;
        case 128:
            factor = 1;
            extra = PlString(" w/ smoothing");
            break;
        case 157: factor = 1.5; break;
        case 181: factor = 2; break;
        case 222: factor = 3; break;
        case 255: factor = 4; break;
        default: {
            const double f = v <= 127 ? (v + 1) / 128.0 : v / 128.0;
            factor = f * f;
        }
        }
    }
    return NumberText(factor < 0.003 ? 4 : 3, factor, x, &extra);
}

double Dolly(float raw) {
    const int v = static_cast<int>(raw);
    if (v == 32767 || v == 32768) return 4.57;
    if (raw < 32767) {
        const double f = raw / 32766.0;
        return f * f * 4.57 + (1 - f * f) * 0.05;
    }
    const double f = (raw - 32769.0) / 32766.0;
    return f * f * 253 + (1 - f * f) * 4.57;
}

} // namespace

void PexaFormulaIsBumping(bool bumping) {
    sIsBumpButton.store(bumping);
}

bool PexaFormulaBumping() {
    return sIsBumpButton.load();
}

int PexaFormulaForTitle(const PlString& title, int centre, bool askForNumeric) {
    const std::string& t = title.str();
    if (Is(title, "In Frame") || Is(title, "Out Frame")) return kPexaFormulaFrames;
    int formula = kPexaFormulaNone;
    if (Is(title, "X Scale") || Is(title, "Y Scale") || Is(title, "Z Scale"))
        formula = kPexaFormulaAxisScale;
    else if (Is(title, "Play Speed"))
        formula = kPexaFormulaPlaySpeed;
    if (Is(title, "Scale") && centre == 32767) formula = kPexaFormulaScale;
    if (Is(title, "Output Scale")) formula = kPexaFormulaOutputScale;
    if (EndsWith(t, "Key Rotate") && centre == 127) formula = kPexaFormulaKeyRotate180;
    if (centre == 32767 && (EndsWith(t, "Rotate") || Is(title, "Pitch") || Is(title, "Yaw") ||
                            Is(title, "Roll") || BeginsWith(t, "Output Rot")))
        formula = kPexaFormulaRotate360;
    if (Is(title, "Aspect"))
        formula = kPexaFormulaAspect;
    else if (Is(title, "Field of View"))
        formula = kPexaFormulaFieldOfView;
    else if (Is(title, "Dolly"))
        formula = kPexaFormulaDolly;
    else if (BeginsWith(t, "Orbit "))
        formula = kPexaFormulaOrbit300;
    if (formula == kPexaFormulaNone && askForNumeric)
        formula = (Is(title, "Library") || Is(title, "File") || Is(title, "Mix Select")) ? kPexaFormulaNone
                                                                                         : kPexaFormulaNumeric;
    return formula;
}

PlString preciseStr(double value, bool display, const PlString& suffix) {
    const double magnitude = std::fabs(value);
    if (display)
        return NumberText(value == 0 || magnitude > 0.05 ? 3 : 6, value, suffix);
    return NumberText(6, value, suffix);
}

float LayerAspect(float raw) {
    if (static_cast<int>(raw) == 0) return 1;
    if (raw > 126) return 1 + 3 * (raw - 127) / 128;
    return 1 - 0.75f * (127 - raw) / 126;
}

PlString PexaFormulaApply(int formula, float raw, bool display, bool namedSteps, PlString* hint) {
    const double v = raw;
    switch (formula) {
    case kPexaFormulaAxisScale:
        return preciseStr(std::exp(4.6 * (v - 32767) / 32768), display, Suffix(display, "x"));
    case kPexaFormulaScale:
        return preciseStr(std::exp(6.9 * (v - 32767) / 32768), display, Suffix(display, "x"));
    case kPexaFormulaOutputScale: {
        float f = (raw + 1) / 32768.0f;
        f = f * f;
        if (f < 0.00001f) f = 0.00001f;
        return preciseStr(f, display, Suffix(display, "x"));
    }
    case kPexaFormulaPlaySpeed:
        return PlaySpeed(raw, display, namedSteps, hint);
    case kPexaFormulaRotate360: {
        const float a = raw <= 0 ? -360.0f : raw == 65535 ? 360.0f : (raw + 1) / 65536.0f * 720.0f - 360.0f;
        return AngleText(a, 2, display, hint, "range is -360 to 360 degrees");
    }
    case kPexaFormulaKeyRotate180: {
        const double a = v <= 0 ? -180.0 : v == 255 ? 180.0 : (v + 1) / 256 * 360 - 180;
        return AngleText(a, 2, display, hint, "range is -180 to 180 degrees");
    }
    case kPexaFormulaOrbit300: {
        const double a = v <= 0 ? -300.0 : v == 65535 ? 300.0 : (v + 1) / 65536 * 600 - 300;
        return AngleText(a, 3, display, hint, "range is -300 to 300 degrees");
    }
    case kPexaFormulaDolly:
        if (display) return preciseStr(Dolly(raw), true, PlString("x"));
        return NumberText(12, Dolly(raw), PlString(""));
    case kPexaFormulaFieldOfView: {
        const double a = v <= 0 ? 0.0 : v == 255 ? 90.0 : (v + 1) / 256 * 90;
        return preciseStr(a, display, DegreeSuffix(display));
    }
    case kPexaFormulaAspect:
        return preciseStr(LayerAspect(raw), display, Suffix(display, "x"));
    default:
        return nullptr;
    }
}

float PexaFormulaInverse(int formula, float entered, float current, const PlString& text) {
    const double x = entered;
    const double c = current;
    const bool nudging = sIsBumpButton.load();
    switch (formula) {
    case kPexaFormulaAxisScale:
        if (x <= 0) return 0;
        return static_cast<float>(std::log(x) * 32768 / 4.6 + 32767);
    case kPexaFormulaScale: {
        if (x <= 0) return 0;
        const double y = std::log(x) * 32768 / 6.9 + 32767;
        if (nudging && y < 2500 && c < 2500) return current;
        return static_cast<float>(y);
    }
    case kPexaFormulaOutputScale: {
        if (x <= 0) return 0;
        double y = std::sqrt(x) * 32768 - 1;
        if (nudging && y < 510 && c <= 509) y = c;
        if (y < 0) y = 0;
        if (y > 65535) y = 65535;
        return static_cast<float>(y);
    }
    case kPexaFormulaPlaySpeed: {
        if (text.hasSuffix("smoothing")) return 128;
        if (x <= 0) return 0;
        double y = std::round(std::sqrt(x * 65536 / 4));
        if (y < 1)
            y = 0;
        else if (y <= 128)
            y -= 1;
        return static_cast<float>(y);
    }
    case kPexaFormulaRotate360:
        return static_cast<float>((x + 360) / 720 * 65536 - 1);
    case kPexaFormulaKeyRotate180:
        return static_cast<float>((x + 180) / 360 * 256 - 1);
    case kPexaFormulaOrbit300:
        return static_cast<float>((x + 300) / 600 * 65536 - 1);
    case kPexaFormulaDolly:
        // Nudging across the centre holds the centre; a typed value is taken
        // as typed.
        if (nudging && std::fabs(c - 32767) <= 2) return current;
        if (entered == 4.57f) return 32767;
        if (x < 4.57) return static_cast<float>(std::sqrt(std::fmax(0.0, (x - 0.05) / 4.52)) * 32766);
        return static_cast<float>(std::sqrt((x - 4.57) / 248.43) * 32766 + 32769);
    case kPexaFormulaFieldOfView:
        return static_cast<float>(x / 90 * 256 - 1);
    case kPexaFormulaAspect: {
        if (entered == 1) return current == 127 ? 127.0f : 0.0f;
        double y = x > 1 ? (x - 1) * 128 / 3 + 127 : 127 - (1 - x) * 126 / 0.75;
        // Raw 0 reads back as 1, so an entry below the range is held at the
        // smallest factor (raw 1) and one above at the largest; otherwise the
        // caller's clamp would turn a typed 0.1 into 1.
        if (y < 1) y = 1;
        if (y > 255) y = 255;
        return static_cast<float>(y);
    }
    default:
        return entered;
    }
}

double OvxNormalizeInt16ToRange(double raw, double lowest, double highest) {
    if (raw <= 0) return lowest;
    if (raw == 65535) return highest;
    return lowest + (highest - lowest) * (raw + 1) / 65536;
}

double OvxNormalizeInt8ToRange(double raw, double lowest, double highest) {
    if (raw <= 0) return lowest;
    if (raw == 255) return highest;
    return lowest + (highest - lowest) * (raw + 1) / 256;
}

double InverseOvxNormalizeInt16ToRange(double value, double lowest, double highest) {
    if (highest == lowest) return 0;
    return (value - lowest) / (highest - lowest) * 65536 - 1;
}

double InverseOvxNormalizeInt8ToRange(double value, double lowest, double highest) {
    if (highest == lowest) return 0;
    return (value - lowest) / (highest - lowest) * 256 - 1;
}

double OvxExpRange16(double raw, double low, double middle, double high) {
    const int v = static_cast<int>(raw);
    if (v == 32767 || v == 32768) return middle;
    if (raw < 32767) {
        const double f = raw / 32766;
        return f * f * middle + (1 - f * f) * low;
    }
    const double f = (raw - 32769) / 32766;
    return f * f * high + (1 - f * f) * middle;
}

double InverseOvxExpRange16(double value, double low, double middle, double high) {
    if (value == middle) return 32767;
    if (value < middle) {
        if (middle == low) return 0;
        return std::sqrt(std::fmax(0.0, (value - low) / (middle - low))) * 32766;
    }
    if (high == middle) return 65535;
    return std::sqrt((value - middle) / (high - middle)) * 32766 + 32769;
}

double OvxExpRange(double raw, double low, double middle, double high, int steps) {
    const int h = steps / 2;
    const int v = static_cast<int>(raw);
    if (v == h || v == h + 1) return middle;
    if (h <= 1) return middle;
    if (raw < h) {
        const double f = raw / (h - 1);
        return f * f * middle + (1 - f * f) * low;
    }
    const double f = (raw - (h + 2)) / (h - 1);
    return f * f * high + (1 - f * f) * middle;
}

double InverseOvxExpRange(double value, double low, double middle, double high, int steps) {
    const int h = steps / 2;
    if (value == middle) return h;
    if (value < middle) {
        if (middle == low) return 0;
        return (h - 1) * std::sqrt(std::fmax(0.0, (value - low) / (middle - low)));
    }
    if (high == middle) return steps - 1;
    return h + 2 + (h - 1) * std::sqrt((value - middle) / (high - middle));
}
