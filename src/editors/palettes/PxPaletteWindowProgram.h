#pragma once

// The palette window in the running program: its services over the main
// controller's fixtures, scene mode and edit lock, and the value editor's
// titles and bullets. The program's start-up installs them where it has a
// main window; the destructor takes them back and closes the window.

#include "platform/foundation/Foundation.h"

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

class FixtureCell;
class PxOController;

// The fixture a drag under way came from: a panel's or timeline's drag
// notes its fixture, a drag out of the browser's strips the pressed tile's;
// null for any other drag.
FixtureCell* PaletteDragSourceFixture();

// A drag of several fixtures carries no values of its own: each selected
// fixture gives its stored values (only the dragged cue's parameters of them
// when the drag holds a cue, which the source fixture gives as it is),
// keyed by name in selection order ("CueDataByFixName",
// "CueDataByFixNameOrderedKeys"). Other drags come back as they are.
platform::PlDictionary PaletteDragWithCueDataByFixName(const platform::PlDictionary& drag,
                                                       const std::vector<FixtureCell*>& selection,
                                                       FixtureCell* source);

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
