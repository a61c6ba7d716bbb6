#pragma once
// The interface names its fonts by the families it was designed with
// ("Lucida Grande", "Helvetica", the system and label fonts). One table maps
// them all to DejaVu Sans (DejaVu Sans Mono for the fixed-pitch ones), which
// the set-up script installs, so that text measures the same on every
// machine. Sizes are in points of one pixel each, as the layouts expect.

#include <QFont>
#include <QString>

#include <string_view>

namespace ui {

inline constexpr const char* kInterfaceFontFamily = "DejaVu Sans";
inline constexpr const char* kInterfaceMonoFamily = "DejaVu Sans Mono";

// The family a named font is drawn with; names not in the table also map
// to the interface family, so that no text falls back to a machine's own
// default.
QString SubstituteFontFamily(std::string_view name);

// Registers the table with Qt, so that a QFont made with a designed name
// resolves to the substitute. Called once at start-up after the
// application object exists.
void InstallFontSubstitutions();

QFont FontNamed(std::string_view name, int pointSize, bool bold = false);

// The platform's control sizes and the system font size of each.
enum class ControlSize { Regular = 0, Small = 1, Mini = 2 };
int SystemFontSizeForControlSize(ControlSize size);

QFont SystemFont(int pointSize);     // the regular system font
QFont BoldSystemFont(int pointSize); // its bold face
QFont LabelFont(int pointSize);      // labels
QFont MenuFont(int pointSize);       // menus

} // namespace ui
