#include "ui/UiStartup.h"

#include "ui/theme/FontSubstitution.h"

namespace ui {

void InstallInterfaceToolkit() {
    InstallFontSubstitutions();
}

} // namespace ui
