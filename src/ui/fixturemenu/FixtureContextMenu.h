#pragma once
// A fixture's context menu (right click in the server browser or on a
// fixture row), its delete and configuration dialogs, and the rule that
// decides which fixtures a command of one fixture applies to. The menu's
// contents follow from a few facts of the fixture, so they are worked out
// without a window; the chosen item comes back by its tag. Main thread only.

#include "fixtures/FixtureServices.h"
#include "platform/foundation/Foundation.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class FixtureCell;
class QMenu;
class QWidget;

// What decides a fixture's menu.
struct FixtureMenuFacts {
    uint16_t pxFixId = 0;
    bool hasParent = false;
    bool isBackup = false;
    int layerNumOneBased = 0;
    // The parent's number of layers (for a layer).
    int parentLayerCount = 0;
    bool hasLocation = false;
    // The location's pass-through input (Art-Net or sACN) and its label.
    bool passthroughInputEnabled = false;
    QString passthroughLabel;
    bool passthroughAll = false;
    bool passthroughAny = false;
    bool passthroughLive = false;
};

// One item; a separator has no title. `state`: 0 off, 1 mixed, 2 on.
struct FixtureMenuItem {
    QString title;
    int tag = 0;
    bool enabled = true;
    bool hidden = false;
    bool separator = false;
    bool checkable = false;
    int state = 0;
    bool hasSubmenu = false;
    std::vector<FixtureMenuItem> submenu;
};

// Menu tags.
enum : int {
    kFixtureMenuShowController = 1,
    kFixtureMenuShowInSeparateWindow = 2,
    kFixtureMenuChangeConfiguration = 4,
    kFixtureMenuDeleteFixture = 5,
    kFixtureMenuFetchThumbnails = 7,
    kFixtureMenuRemoteSettings = 9,
    kFixtureMenuRestartDaemon = 10,
    kFixtureMenuSwapLayerBase = 10,    // 11 to 34: swap with layer tag − 10
    kFixtureMenuSwapShowDataBase = 34, // 35 to 58: swap show data with layer tag − 34
    kFixtureMenuPassthrough = 126,
    kFixtureMenuCapturePassthrough = 127,
};
// Bit 0 of the flags asks for the two parameter-window items.
inline constexpr int kFixtureMenuWithControllerItems = 1;
// The daemon-restart remote command.
inline constexpr uint32_t kPexaRemoteRestartDaemon = 248;

FixtureMenuFacts FixtureMenuFactsOf(FixtureCell& fixture);
std::vector<FixtureMenuItem> FixtureMenuItems(const FixtureMenuFacts& facts, int flags);

// What the menu's commands reach in later parts of the program; start-up
// installs them.
struct FixtureMenuServices {
    // Shows the remote settings panel and selects the live server in it
    // (none when the server is offline; the menu then says so).
    std::function<void(const platform::PlObject& liveModel)> showRemoteSettings;
    // Puts the live model back to "not seen" before a daemon restart.
    std::function<void(const platform::PlObject& liveModel)> resetLiveModel;
    // Sends a remote command to a server's raw address.
    std::function<void(uint32_t command, uint32_t address)> forceSendPexaRemoteCommand;
    // Opens the patch window's update sheet for the fixture.
    std::function<void(FixtureCell& fixture, const platform::PlDictionary& location, int numLayers,
                       int numOutputs, uint8_t patchedProfile, const platform::PlString& primaryServerName)>
        showUpdateWindow;
    // The pass-through label naming sACN or Art-Net for the location's input.
    std::function<QString(const PassthroughArtnetInfo& info)> passthroughArtnetString;
};
void InstallFixtureMenuServices(FixtureMenuServices services);
const FixtureMenuServices& InstalledFixtureMenuServices();

// The menu ("FixtureCell Menu"): each action carries its tag as data and
// runs menuAction on the fixture when chosen.
QMenu* rightClickMenu(FixtureCell& fixture, int flags, QWidget* parent = nullptr);
void menuAction(FixtureCell& fixture, int tag);
void showConfigurationDialog(FixtureCell& fixture);
void showDeleteDialog(FixtureCell& fixture);
// 1001 is the second button ("OK").
void deleteDidEnd(FixtureCell& fixture, int returnCode);
// The fixtures a command of this fixture applies to.
std::vector<FixtureCell*> selectedFixtureCells(FixtureCell& fixture, bool justThisOne);
