#pragma once

// The palette window in the running program: its services over the main
// controller's fixtures, scene mode and edit lock, and the value editor's
// titles and bullets. The program's start-up installs them where it has a
// main window; the destructor takes them back and closes the window.

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

class FixtureCell;
class PxOController;

class PxPaletteWindowProgram {
public:
    // statusText: the main window's status line; selected: the server
    // browser's selected fixtures.
    PxPaletteWindowProgram(PxOController& controller, std::function<void(const QString&, const QColor&)> statusText,
                           std::function<std::vector<FixtureCell*>()> selected);
    ~PxPaletteWindowProgram();
    PxPaletteWindowProgram(const PxPaletteWindowProgram&) = delete;
    PxPaletteWindowProgram& operator=(const PxPaletteWindowProgram&) = delete;

    bool installed() const;
};
