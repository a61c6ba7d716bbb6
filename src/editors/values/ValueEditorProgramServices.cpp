/*
 * Passes the value rows' requests on to program-wide objects and holds no state of its own. Calls
 * that need a window system or an existing manager or host test for it first, so the rows can ask
 * without checking.
 */
#include "editors/values/ValueEditorProgramServices.h"

#include "control/hotkeys/PxHotkeyMgr.h"
#include "editors/palettes/DPresetUtilization.h"
#include "editors/palettes/PxPaletteController.h"
#include "editors/palettes/PxPaletteShowData.h"
#include "platform/appkit/PlApplication.h"

namespace editors {

void ValueEditorProgramServices::togglePresetEditingMode() {
    // With no manager the request is dropped silently.
    if (PxHotkeyMgr* hotkeys = PxHotkeyMgr::instance()) hotkeys->togglePreset();
}

EditingFadeMode ValueEditorProgramServices::globalEditingFadeMode() {
    return PxHotkeyMgr::currentEditingFadeMode();
}

void ValueEditorProgramServices::revealPreset(int presetID) {
    // Without a window system there is no palette window to show it in.
    if (!platform::PlApplication::hasWindowSystem()) return;
    PxPaletteController::revealItemForPaletteItemID(presetID, kPaletteClassPreset);
}

void ValueEditorProgramServices::displayPresetGridIfNeeded() {
    if (platform::PlApplication::hasWindowSystem()) PxPaletteController::displayPresetGridIfNeeded();
}

bool ValueEditorProgramServices::confirmPresetDelete(int presetID, int) {
    // The store's host tells the operator which scenes use the preset; a
    // preset in use keeps its data.
    PxPaletteHost* host = PxPaletteShowData::instance().host();
    // The host's answer is inverted: true from its warning refuses the delete. With no host
    // nothing can object, so the delete is confirmed.
    return !host || !host->warnIfPresetUsed(static_cast<uint16_t>(presetID), nullptr);
}

QStringList ValueEditorProgramServices::completionsForControlIdent(int controlIdent, int pxFixId) {
    // Checked before the cast below, which would wrap 65536 to 0 and -1 to 65535 and so look up
    // another id.
    if (pxFixId < 0 || pxFixId > 0xFFFF) return {};
    QStringList list;
    for (const std::string& n : DPresetUtilization::completionsForControlIdent(controlIdent, static_cast<uint16_t>(pxFixId)))
        list.push_back(QString::fromStdString(n));
    return list;
}

void ValueEditorProgramServices::presetUtilizationChanged() {
    // Marked first, so that the update finds the mark already set.
    DPresetUtilization::setDirty();
    DPresetUtilization::update();
}

} // namespace editors
