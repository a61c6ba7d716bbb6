#pragma once
// The scene clipboard's fixture side in the running program: every patched
// fixture's data of a scene, and copied data cut down to what a patched
// fixture of the same name holds. Main thread only.

#include "scenes/window/DScenesClipboard.h"

class PxOController;

class DScenesControllerClipboardHost final : public DScenesClipboardHost {
public:
    explicit DScenesControllerClipboardHost(PxOController& controller) : controller_(controller) {}
    platform::PlDictionary copyScene(const platform::PlString& sceneKey) override;
    platform::PlData filterForFixture(const platform::PlString& fixtureName, const platform::PlData& cueData) override;

private:
    PxOController& controller_;
};
