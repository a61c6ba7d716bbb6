#pragma once
// What the rows ask of the running program: the hot-key manager's editing
// mode and its preset-mode switch, and the palette window that reveals a
// preset, the palette store's warning before a preset still used by a
// scene loses a parameter, and the preset utilisation's completions and
// refresh after a preset action. Installed by the program's start-up.

#include "editors/values/ValueEditor.h"

namespace editors {

class ValueEditorProgramServices final : public ValueEditorServices {
public:
    void togglePresetEditingMode() override;
    EditingFadeMode globalEditingFadeMode() override;
    void revealPreset(int presetID) override;
    void displayPresetGridIfNeeded() override;
    bool confirmPresetDelete(int presetID, int controlIdent) override;
    QStringList completionsForControlIdent(int controlIdent, int pxFixId) override;
    void presetUtilizationChanged() override;
};

} // namespace editors
