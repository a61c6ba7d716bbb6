#pragma once

// Cut, copy and paste of whole scenes through the general pasteboard, so a
// scene can be duplicated inside a show or carried into another one. The
// commands act on the scene table's selection only, and only while the
// table has the focus; the Edit menu offers them while the default
// "sBetaFeatureSceneCopy" is on. Main thread only.

#include "platform/foundation/Foundation.h"
#include "scenes/DScenesServices.h"
#include "scenes/DScenesViewController.h"
#include "scenes/window/DScenesClipboardPayload.h"

#include <functional>
#include <string>

namespace platform {
class PlUserDefaults;
}

// The general pasteboard: bytes under a type name.
class DScenesPasteboard {
public:
    virtual ~DScenesPasteboard() = default;
    // Nil when the pasteboard holds nothing of that type.
    virtual platform::PlData dataForType(const std::string& type) = 0;
    // Replaces the pasteboard's contents with the data under the one type.
    virtual void setData(const std::string& type, const platform::PlData& data) = 0;
};

// The system clipboard, the type carried as a private MIME type.
class DScenesQtPasteboard final : public DScenesPasteboard {
public:
    static std::string mimeTypeFor(const std::string& type);
    platform::PlData dataForType(const std::string& type) override;
    void setData(const std::string& type, const platform::PlData& data) override;
};

// The main controller's fixture side of the clipboard.
class DScenesClipboardHost {
public:
    virtual ~DScenesClipboardHost() = default;
    // Every fixture's cue data of the scene, by fixture name; nil for none.
    virtual platform::PlDictionary copyScene(const platform::PlString& sceneKey) = 0;
    // The copied cue data cut down to the parameters of the patched fixture
    // of that name; nil when no such fixture is patched.
    virtual platform::PlData filterForFixture(const platform::PlString& fixtureName,
                                              const platform::PlData& cueData) = 0;
};

class DScenesClipboard {
public:
    DScenesClipboard(DScenesViewController& editor, DScenesHost* host, DScenesClipboardHost* fixtures,
                     DScenesPasteboard& pasteboard, platform::PlUserDefaults* defaults);

    // Whether the scene table has the focus (the window answers).
    void setTableHasFocus(std::function<bool()> query) { tableHasFocus_ = std::move(query); }
    bool checkCutCopyPasteAllowed();
    // The Edit menu's three items are enabled only with the default on.
    bool menuItemsEnabled() const;

    void copy();
    void cut();
    void paste();
    static void resetCutAlertForTesting() { sRunCutAlertAgain = true; }

private:
    void Status(const std::string& text);

    DScenesViewController& editor_;
    DScenesHost* host_;
    DScenesClipboardHost* fixtures_;
    DScenesPasteboard& pasteboard_;
    platform::PlUserDefaults* defaults_;
    std::function<bool()> tableHasFocus_;

    static bool sRunCutAlertAgain;
};
