#pragma once
// The application's channel selection as the server browser keeps it, with
// everything that depends on what the strips hold but not on how they are
// drawn: which tiles are selected in the server strip and in the layer
// strip, the shown server and child, and the three copies of the selection
// (the main thread's, the play thread's, and the last one that held any
// channel). Remote controllers select through it and it decides what their
// buttons must show.
//
// Tiles are addressed by index: a server by its index in the server strip,
// a child by its index in its server's child list. The owner turns indexes
// into fixtures.
//
// Threads: everything is main-thread work except selectionCopy() and
// playthreadSelection() (any thread) and remoteChangeSelection() with
// onMainThread false (the play thread, holding the play-thread lock). Each
// copy is written under a lock of its own, held only for the copy, so that
// readers on other threads never see half of a change: the main thread's
// tick never waits for the play thread's frame to end, and it takes the
// play-thread copy's lock only in a tick with something to hand over (a
// remote change came in, or the main-thread copy moved), by trying it: a
// try that fails leaves the hand-over to the next tick.

#include "fixtures/DSelection.h"
#include "platform/runloop/RecursiveLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace browser {

// What the selection needs to know of one tile of the server strip.
struct BrowserServerInfo {
    // The channels of its children in child order (empty: no children).
    std::vector<DChannelSpec> children;
    // The strip index of the primary for a backup server, else -1.
    int primary = -1;
    // Strip indexes of its backup servers.
    std::vector<int> backups;
    bool deprecatedV3 = false;
    int outputMasters = 0;
    // A media server (the drops treat other root fixtures as leaves).
    bool isServer = false;
};

// A selected tile: a server and, unless -1, one of its children.
struct BrowserTileRef {
    int server = -1;
    int child = -1;
    friend bool operator==(const BrowserTileRef&, const BrowserTileRef&) = default;
};

DSimpleSelection64 MasksOf(const DSelection& selection);

// What the selection asks of its owner.
class BrowserSelectionHost {
public:
    virtual ~BrowserSelectionHost() = default;
    // Open the tile's parameter panel.
    virtual void showFixtureController(BrowserTileRef /*tile*/) {}
    // The selection marks of the strips or the shown tile changed.
    virtual void stripsChanged() {}
    // The main-thread copy changed ("Channel Selection Changed").
    virtual void selectionChanged() {}
};

// Where the feedback of the selection buttons goes.
class BrowserFeedbackSink {
public:
    virtual ~BrowserFeedbackSink() = default;
    virtual void controlChange(int control, int value, int channel) = 0;
    virtual void oscFeedback(const std::string& path, float value) = 0;
};

// Which kind of selection button a remote control name stands for.
struct BrowserButton {
    enum Kind { None, Server, Master, Layer } kind = None;
    // Server: 0-based server index; Layer: the layer number as named (1 up);
    // Master: 0.
    int index = -1;
};
// "Server n" (n counts from 1), "Master", "Layer n"; anything else None.
BrowserButton BrowserButtonForName(const std::string& name);

class BrowserSelectionModel {
public:
    static constexpr int kServerTableSize = 64;
    static constexpr int kChildTableSize = 32;

    explicit BrowserSelectionModel(platform::RecursiveLock* playthreadLock = nullptr);

    void setHost(BrowserSelectionHost* host) { host_ = host; }
    void setPlaythreadLock(platform::RecursiveLock* lock) { playthreadLock_ = lock; }

    // ---- The strips ----
    // Replaces what the server strip holds; every selection of the strips
    // is cleared (the copies stay until the next rebuild).
    void setServers(std::vector<BrowserServerInfo> servers);
    const std::vector<BrowserServerInfo>& servers() const { return servers_; }
    int serverCount() const { return static_cast<int>(servers_.size()); }
    std::vector<int> selectedServers() const;
    std::vector<int> selectedChildren() const;
    bool isServerSelected(int index) const;
    bool isChildSelected(int index) const;
    // The server whose children the layer strip shows, or -1.
    int boundServer() const { return boundServer_; }
    int shownServer() const { return shownServer_; }
    int shownChild() const { return shownChild_; }
    DChannelSpec shownChannelSpec() const { return shownSpec_; }
    bool isGroupSelected() const { return main_.groupPaletteID != 0; }
    int childCount(int server) const { return childCountOf(server); }
    // The child of the server with the channel's master and layer, or -1.
    int childIndexFor(int server, DChannelSpec spec) const { return childIndexForSpec(server, spec); }
    // The channel of a tile ({server + 1, 0, -1} for a childless root).
    DChannelSpec specOf(BrowserTileRef tile) const;
    // The primary of a backup server, else the server itself.
    int primaryOf(int server) const;

    // A strip's selection was set to these indexes (a click, a key, or an
    // owner's change).
    void serverStripSelectionChanged(const std::vector<int>& indexes);
    void layerStripSelectionChanged(const std::vector<int>& indexes);
    // A click on the only selected tile of a strip.
    void reselectServer(int index);
    void reselectChild(int index);
    // Make the tile shown (the tile's panel opens unless it is a server
    // with several children, whose first layer is selected instead).
    void showSingleDevice(BrowserTileRef tile);
    // A fixture's panel opened elsewhere: make it shown and selected.
    void updateSelectedFixture(BrowserTileRef tile);
    void selectBackupServers(int primary);
    // A hot key's menu title ("Server 3", "Next Layer", "Layer 2+/-", ...).
    void selectFromMenu(const std::string& title, uint64_t nowMs);
    // Exactly these tiles, as the group palette's selection.
    void selectGroup(const std::vector<BrowserTileRef>& tiles, uint16_t paletteID);

    // ---- Queries ----
    // A copy of the main-thread copy; any thread.
    DSelection selectionCopy() const;
    // The tiles of the main-thread copy in channel order, without repeats.
    // Option bit 0 keeps backups (else their primaries answer); bit 1 adds
    // each server before its children.
    std::vector<BrowserTileRef> selectedTiles(uint8_t options) const;
    BrowserTileRef firstSelectedTile() const;
    // The shown child's tile, or {-1,-1} when the layer strip shows none.
    BrowserTileRef currentShownTile() const;
    bool isTileShown(BrowserTileRef tile) const;
    // A copy of the play-thread copy; any thread.
    DSelection playthreadSelection() const;
    DSelection lastValidSelection() const;

    // ---- Remote selection ----
    // The controller-number tables of the selection buttons. An entry that
    // lies outside them is refused and touches nothing.
    bool setButtonControl(BrowserButton button, int control);
    uint8_t serverControl(int index) const;
    uint8_t childControl(int index) const;
    // A button's value: changes the main-thread copy on the main thread, the
    // play-thread copy elsewhere (the caller holds the play-thread lock).
    void remoteChangeSelection(BrowserButton button, bool on, bool onMainThread);
    // The publishing and feedback pass of one update tick.
    struct FeedbackPass {
        bool midi = false;
        bool osc = false;
        // The OSC manager asked for a full refresh.
        bool oscRefresh = false;
        int midiOutputIncrement = 0;
    };
    // Answers whether any selection button was considered.
    bool updateFeedback(const FeedbackPass& pass, BrowserFeedbackSink& sink);
    // Marks one button for sending again (server and layer numbers from 1).
    void markServerFeedback(int number);
    void markMasterFeedback(int number);
    void markLayerFeedback(int number);
    // Whether the last feedback pass sent everything (tests and the
    // parameter feedback, which then sends unchanged values too).
    bool lastPassWasFullRefresh() const { return lastPassFull_; }
    // Set while a remote change is applied to the layer strip.
    bool midiChangingLayerSelection() const { return midiChangingLayerSelection_; }
    // Moves whenever what the strips mirror may have changed: either
    // strip's selection, the server whose children the layer strip shows,
    // the main-thread copy (a group's selection).
    uint64_t stripsGeneration() const { return stripsGeneration_; }

private:
    void applyLayerSelection(const std::vector<int>& indexes, bool remote);
    void selectionChangedIn(bool serverStrip);
    void endSelectionChanging();
    void notifySelectionChanged();
    void bindChildren(int server);
    void writeMain(const DSelection& s);
    int childCountOf(int server) const;
    int childIndexForSpec(int server, DChannelSpec spec) const;
    int firstSelectedServer() const;
    void setServerSelection(const std::vector<int>& indexes);
    void redraw();

    BrowserSelectionHost* host_ = nullptr;
    platform::RecursiveLock* playthreadLock_ = nullptr;

    std::vector<BrowserServerInfo> servers_;
    std::vector<char> serverSel_;
    int boundServer_ = -1;
    std::vector<char> childSel_;
    int shownServer_ = 0;
    int shownChild_ = 1;
    DChannelSpec shownSpec_ = kNoChannelSpec;

    DSelection main_;
    mutable std::mutex mainLock_;
    // The play-thread copy and the last selection that held a channel,
    // under their own lock; the play thread counts its changes of the copy,
    // so that a tick looks at it only when one came in.
    DSelection play_;
    DSelection lastValid_;
    mutable std::mutex playLock_;
    std::atomic<uint32_t> playChanges_{0};
    uint32_t playChangesTaken_ = 0;
    // The main-thread copy's change count last handed to the play thread
    // (none yet: a first tick hands it over), and whether a hand-over is
    // owed from a tick whose try failed.
    int32_t handedOverIncrement_ = 0;
    bool handedOver_ = false;
    bool handOverOwed_ = false;
    // The masks of the main-thread copy's channels, walked out of them when
    // they moved.
    DSimpleSelection64 publishedMasks_;
    DChannelBits publishedChannels_;
    bool publishedMasksValid_ = false;
    bool selectionChanging_ = false;
    bool selectingMotleyGroup_ = false;
    bool midiChangingLayerSelection_ = false;

    uint64_t stripsGeneration_ = 0;
    int pendingTens_ = 0;
    uint64_t pendingTensAt_ = 0;

    uint8_t serverControls_[kServerTableSize] = {};
    uint8_t childControls_[kChildTableSize] = {};
    DSimpleSelection64 oscMarked_;
    DSimpleSelection64 prevFeedback_;
    int prevMidiOutputIncrement_ = 0;
    bool lastPassFull_ = false;
};

}  // namespace browser
