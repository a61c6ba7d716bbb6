// The theme's colour preference texts: a grey level or red, green, blue
// (and alpha) on the scale 0 to 255; anything else is refused.
#include "ui/theme/DkThemePexa.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
DkThemePexa* Theme() {
    static int argc = 1;
    static char name[] = "colour_preference_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static platform::PlRef<DkThemePexa> theme = DkThemePexa::make();
    return theme.get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    DkThemePexa* theme = Theme();
    theme->setUserPrefsDict({{"probe", std::string(reinterpret_cast<const char*>(data), size)}});
    if (const platform::PlColorRef c = theme->getUserPref("probe")) {
        double r, g, b, a;
        c->getRed(&r, &g, &b, &a);
        if (!(r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1 && a >= 0 && a <= 1)) __builtin_trap();
    }
    return 0;
}
