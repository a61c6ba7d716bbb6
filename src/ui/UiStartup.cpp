#include "ui/UiStartup.h"

#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"

namespace ui {

void InstallInterfaceToolkit() {
    InstallFontSubstitutions();
    DkThemePexa::registerThemes();
}

} // namespace ui
