#pragma once

// What the OSC manager calls of its neighbours: the main controller (the
// play thread's state, the fixtures by index, the status line, the show data
// and the play-thread queue), the menu commands of the hot-key manager, the
// scene engine, the palette store and the server browser. Each is a small
// interface; start-up installs what the program has (OscPlaythreadMgr::
// installServices), tests install their own.

#include "fixtures/DChannelBits.h"
#include "fixtures/FixtureServices.h"
#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <vector>

class FixtureCell;
namespace platform {
class RecursiveLock;
class UndoManager;
}

// The main controller (PxOController) as OSC sees it.
class OscHost {
public:
    virtual ~OscHost() = default;
    // Whether the play thread may run and runs (`runs`), and whether
    // triggers may run on it (false in scene mode while the scene editor
    // applies edits automatically). Any thread.
    virtual bool allowTriggerOnPlayThread(bool* runs) = 0;
    // The server fixture with that one-based index, or null.
    virtual FixtureCell* fixtureWithIndexOneBased(int index) = 0;
    // The server fixtures in index order (main thread).
    virtual std::vector<FixtureCell*> rootFixtures() = 0;
    // The status line; any thread.
    virtual void showStatusText(const platform::PlString& text, FixtureStatusColor color) = 0;
    // Posts to the play-thread queue; false when there is no queue.
    virtual bool postToPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) = 0;
    // Whether the calling thread is the play thread.
    virtual bool isPlaythread() = 0;
    // The edit lock the play thread and the fixture edits share; null when
    // there is none.
    virtual platform::RecursiveLock* playthreadLock() = 0;

    // The show data (main thread): the dictionary under the key, else a
    // deep copy of the user defaults' entry (alsoUserDefaults), else a new
    // empty one, which is then stored in the show data.
    virtual platform::PlDictionary showDataDictForKey(const platform::PlString& key, bool alsoUserDefaults) = 0;
    // Stores it, marking the document changed when new or different, and a
    // deep copy in the user defaults (alsoUserDefaults).
    virtual void setShowDataDict(const platform::PlDictionary& dict, const platform::PlString& key,
                                 bool alsoUserDefaults) = 0;
    // The document's change count (NSChangeDone).
    virtual void documentChanged() = 0;
    // The document's undo manager (main thread); null when there is none.
    virtual platform::UndoManager* undoManager() = 0;
    // A critical alert with one button; returns when it was closed.
    virtual void runCriticalAlert(const platform::PlString& title, const platform::PlString& text,
                                  const platform::PlString& button) = 0;
};

// A handler of one group of addresses: answers the reply text (nil: none).
class OscMessageHandler {
public:
    virtual ~OscMessageHandler() = default;
    virtual platform::PlString oscMessage(const platform::PlDictionary& message,
                                          const platform::PlString& controlName) = 0;
};

// The menu commands (PxHotkeyMgr).
class OscMenuHandler : public OscMessageHandler {
public:
    // One line "/wy/menu/%@\n" per menu command, for the help text.
    virtual platform::PlString oscMenuSummary() = 0;
};

// The scene engine (DScenesPlaythread).
class OscSceneHandler : public OscMessageHandler {
public:
    // Sends the scene feedback of the last recall (main thread).
    virtual void sendOscFeedback() = 0;
};

// The server browser (BrowserController) and its selection model.
class OscBrowser {
public:
    virtual ~OscBrowser() = default;
    // The channel of the fixture whose tile is shown; kNoChannelSpec when none.
    virtual DChannelSpec shownChannelSpec() = 0;
    // The fixture whose tile is shown, or null (main thread).
    virtual FixtureCell* currentShownFixtureCell() = 0;
};

// Everything the manager calls; null members are skipped (their addresses
// then answer that nothing handles them).
struct OscPlaythreadMgrServices {
    OscHost* host = nullptr;
    // The hot-key manager's menu commands: idle until the hot-key manager
    // is built (the menu addresses answer so).
    OscMenuHandler* menu = nullptr;
    // The scene engine: installed by the scenes subsystem when it starts;
    // until then the scene addresses answer that nothing handles them.
    OscSceneHandler* scenes = nullptr;
    // The palette store: idle until the palette window's store is built.
    OscMessageHandler* palettes = nullptr;
    // The server browser: idle until the browser strip is built; without it
    // there is no selection to address and no shown fixture to feed back.
    OscBrowser* browser = nullptr;
};
