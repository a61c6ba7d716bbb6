#pragma once
// What the program's entry sets up for the interface once the application
// object exists and before any window is made: the font table and the
// registered themes, and the dark palette of Qt's own parts. Without Qt in the
// header, so the entry stays free of it.

namespace ui {

void InstallInterfaceToolkit();

} // namespace ui
