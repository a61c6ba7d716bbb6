#pragma once
// The media catalogue and picker in the running program: the library's host
// (this computer's addresses, routes, the server remote command, the refresh
// notice to the main controller, alerts and the overlay beside the fetch
// button, patched server names), the picker's host over the main controller
// and the fixtures, and the controller's media-picker service. Start-up
// installs them.

#include "platform/foundation/Foundation.h"

#include <QRect>

#include <functional>
#include <optional>
#include <string>

class FixtureCell;
class PxOController;
class QWidget;

namespace pxmedia {

// Installs everything over the controller; null takes it back. The update
// count is restored from "UpdateCount" and saved there after every refresh.
void InstallMediaPicker(PxOController* controller);
bool MediaPickerInstalled();
// The palette window, which sits above the views: the picker's palettes
// button and group strip reach it and the editors' preset mode through
// these. Start-up installs them once the palette window exists.
struct MediaPaletteHooks {
    std::function<void()> showPalettes;
    std::function<void(int paletteClass)> revealPaletteClass;
    std::function<int()> editingFadeModeType;
    std::function<void(int type)> setEditingFadeModeType;
    // Null: no palette window made yet; else whether its window is on
    // screen. Putting it away, with the picker.
    std::function<std::optional<bool>()> palettesShown;
    std::function<void()> hidePalettes;
};
void InstallMediaPaletteHooks(MediaPaletteHooks hooks);

// A value row's media picker button: the picker shows the tab of the row's
// parameter (its raw title) and follows that parameter on the row's fixture.
// placingFrame is the row owner's proposed frame for a floating window (its
// top-left corner on the screen); without one a layer's panel places it.
void ShowMediaLibraryWindowForRow(FixtureCell* fixture, const std::string& rawTitle,
                                  const std::function<QRect(QWidget*)>& placingFrame = {});

// Every display tick of the main window: the picker's progress bar and its
// followed layer; once the show is loaded, the cached catalogue of the
// show's media server ("LibraryAddr").
void UpdateTick(PxOController& controller);

// A remote content number as the "RemoteContentID" notification carries it
// (decimal text); false, logged, for anything else.
bool ParseRemoteContentID(const platform::PlString& text, std::int32_t* value);

} // namespace pxmedia
