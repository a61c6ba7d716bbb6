/*
 * Keeps the selection of servers and of the masters and layers below them in step between two
 * strips, a main-thread copy, a play-thread copy and the remote buttons. A strip change sets the
 * strip's flags, settles which tile is shown, then rebuilds the main copy from the flags and tells
 * the host. A remote press edits one of the copies directly and leaves the strips alone; the next
 * `updateFeedback` brings them into line, hands the main copy to the play thread and sends the
 * button states. Indexes into the strips mean positions in the list given to `setServers`, so that
 * call comes first and drops the strip selection made before it. The main copy has its own lock,
 * while the play-thread copy and the last non-empty selection share another.
 */
#include "views/browser/BrowserSelection.h"

#include "platform/foundation/Foundation.h"

#include <algorithm>
#include <cstdlib>

namespace browser {

namespace {

// An index outside 0 to 63 gives an empty mask, so callers can OR in the result unchecked: a
// server number of 0 becomes index -1 and marks nothing. It also keeps the shift below the width
// of the type, past which its result is undefined.
uint64_t Bit(int i) { return (i >= 0 && i < 64) ? (uint64_t{1} << i) : 0; }

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The length test has to come first: the subtraction is unsigned and would wrap for a string
// shorter than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The number after a prefix as the hot keys and remote names read it: digits
// only, anything else is 0 (so "Server x" names no server).
int NumberAfter(const std::string& s, std::size_t at) {
    if (at >= s.size()) return 0;
    const char* begin = s.c_str() + at;
    char* end = nullptr;
    // `strtol` skips leading blanks and stops at the first character that is no digit, so "Server
    // 3" gives 3 whether it is read from the blank or from the digit after it.
    const long n = std::strtol(begin, &end, 10);
    if (end == begin) return 0;
    // The clamp makes the narrowing to int harmless and leaves room for the small additions and
    // subtractions callers do on the number.
    return static_cast<int>(std::clamp<long>(n, -100000, 100000));
}

}  // namespace

// Splits each selected channel into its root and its slot within that root and collects them in
// three separate masks. Which root held which slot is lost: server 1 with its master plus server 2
// with layer 1 gives two roots, one master and one layer, the same masks as both servers with both
// slots.
DSimpleSelection64 MasksOf(const DSelection& selection) {
    DSimpleSelection64 m;
    for (int c = selection.channels.FirstBit(); c >= 0; c = selection.channels.NextBit(c)) {
        const int root = c / kChannelsPerRoot;
        const int slot = c % kChannelsPerRoot;
        m.roots |= Bit(root);
        // The low slots are masters and the layers start at `kLayerChannelOffset`. A slot in a gap
        // between the two yields a negative layer index, for which `Bit` adds nothing.
        if (slot <= kMaxMasterIdx)
            m.masters |= Bit(slot);
        else if (slot < kLayerChannelOffset + kMaxLayerIdx + 1)
            m.layers |= Bit(slot - kLayerChannelOffset);
    }
    return m;
}

// Server buttons carry a zero-based index and layer buttons the number as written: "Server 3"
// gives index 2, "Layer 3" gives index 3. Layers count from 1 because entry 0 of the child control
// table belongs to the master.
BrowserButton BrowserButtonForName(const std::string& name) {
    if (StartsWith(name, "Server ")) {
        const int index = NumberAfter(name, 7) - 1;
        if (index >= 0) return {BrowserButton::Server, index};
    } else if (name == "Master") {
        return {BrowserButton::Master, 0};
    } else if (StartsWith(name, "Layer ")) {
        const int n = NumberAfter(name, 6);
        // An unreadable layer number arrives here as 0 and still makes a layer button;
        // `setButtonControl` and `remoteChangeSelection` both turn down layer index 0.
        if (n >= 0) return {BrowserButton::Layer, n};
    }
    return {};
}

BrowserSelectionModel::BrowserSelectionModel(platform::RecursiveLock* playthreadLock)
    : playthreadLock_(playthreadLock) {
    main_.currentShownChannelSpec = kNoChannelSpec;
    play_.currentShownChannelSpec = kNoChannelSpec;
    lastValid_.currentShownChannelSpec = kNoChannelSpec;
}

// ---- The strips ----

void BrowserSelectionModel::setServers(std::vector<BrowserServerInfo> servers) {
    // The strip flags, the bound server and the shown child are positions in the old list, so they
    // are reset rather than carried over. The selection in `main_` is not touched. The shown
    // server keeps its index while the new list still reaches that far, and otherwise goes back to
    // 0, even for an empty list, which is why its users test it against `serverCount()`.
    ++stripsGeneration_;
    servers_ = std::move(servers);
    serverSel_.assign(servers_.size(), 0);
    boundServer_ = -1;
    childSel_.clear();
    shownSpec_ = kNoChannelSpec;
    shownChild_ = 0;
    if (shownServer_ >= serverCount()) shownServer_ = 0;
}

std::vector<int> BrowserSelectionModel::selectedServers() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < serverSel_.size(); ++i)
        if (serverSel_[i]) out.push_back(static_cast<int>(i));
    return out;
}

std::vector<int> BrowserSelectionModel::selectedChildren() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < childSel_.size(); ++i)
        if (childSel_[i]) out.push_back(static_cast<int>(i));
    return out;
}

bool BrowserSelectionModel::isServerSelected(int index) const {
    return index >= 0 && index < static_cast<int>(serverSel_.size()) && serverSel_[index];
}

bool BrowserSelectionModel::isChildSelected(int index) const {
    return index >= 0 && index < static_cast<int>(childSel_.size()) && childSel_[index];
}

int BrowserSelectionModel::childCountOf(int server) const {
    if (server < 0 || server >= serverCount()) return 0;
    return static_cast<int>(servers_[server].children.size());
}

// Compares master and layer only and ignores the parent, so a spec taken from one server can be
// looked up on another. `bindChildren`, `selectGroup` and `selectedTiles` depend on that.
int BrowserSelectionModel::childIndexForSpec(int server, DChannelSpec spec) const {
    const int n = childCountOf(server);
    for (int i = 0; i < n; ++i) {
        const DChannelSpec& c = servers_[server].children[i];
        if (c.masterIdx == spec.masterIdx && c.layerIdx == spec.layerIdx) return i;
    }
    return -1;
}

// The parent in a spec is the server index plus 1, since 0 marks the end of a walk over the
// selection. A tile without a child stands for the server's master 0, so server index 2 alone
// gives parent 3, master 0, layer -1.
DChannelSpec BrowserSelectionModel::specOf(BrowserTileRef tile) const {
    if (tile.server < 0 || tile.server >= serverCount()) return kNoChannelSpec;
    const uint32_t parent = static_cast<uint32_t>(tile.server + 1);
    if (tile.child < 0) return {parent, 0, -1};
    if (tile.child >= childCountOf(tile.server)) return kNoChannelSpec;
    const DChannelSpec c = servers_[tile.server].children[tile.child];
    return {parent, c.masterIdx, c.layerIdx};
}

// A server that has no primary counts as its own, and an index outside the list comes back
// unchanged.
int BrowserSelectionModel::primaryOf(int server) const {
    if (server < 0 || server >= serverCount()) return server;
    const int p = servers_[server].primary;
    return p >= 0 ? p : server;
}

int BrowserSelectionModel::firstSelectedServer() const {
    for (std::size_t i = 0; i < serverSel_.size(); ++i)
        if (serverSel_[i]) return static_cast<int>(i);
    return -1;
}

void BrowserSelectionModel::redraw() {
    if (host_) host_->stripsChanged();
}

// The lock covers only the store, for the sake of `selectionCopy`. Code on the main thread reads
// `main_` without it, which holds only as long as nothing but the main thread comes through here.
void BrowserSelectionModel::writeMain(const DSelection& s) {
    ++stripsGeneration_;
    std::lock_guard guard(mainLock_);
    main_ = s;
}

void BrowserSelectionModel::setServerSelection(const std::vector<int>& indexes) {
    serverStripSelectionChanged(indexes);
}

// Replaces the whole server selection. Indexes outside the list are dropped, and duplicates make
// no difference because each server is a flag.
void BrowserSelectionModel::serverStripSelectionChanged(const std::vector<int>& indexes) {
    ++stripsGeneration_;
    serverSel_.assign(servers_.size(), 0);
    for (int i : indexes)
        if (i >= 0 && i < serverCount()) serverSel_[i] = 1;
    selectionChangedIn(true);
}

void BrowserSelectionModel::layerStripSelectionChanged(const std::vector<int>& indexes) {
    applyLayerSelection(indexes, false);
}

// `remote` matters when `indexes` is empty: a local clear leads on to `showSingleDevice`, which
// selects the first layer again, while a remote one has to stay cleared.
void BrowserSelectionModel::applyLayerSelection(const std::vector<int>& indexes, bool remote) {
    ++stripsGeneration_;
    childSel_.assign(static_cast<std::size_t>(childCountOf(boundServer_)), 0);
    for (int i : indexes)
        if (i >= 0 && i < static_cast<int>(childSel_.size())) childSel_[i] = 1;
    // Saved and put back instead of set to false, because `selectionChangedIn` can come back into
    // this method before it returns.
    const bool was = midiChangingLayerSelection_;
    midiChangingLayerSelection_ = remote;
    selectionChangedIn(false);
    midiChangingLayerSelection_ = was;
}

// Points the child strip at another server and carries the child selection over by master and
// layer, not by position. If layer index 2 was child 3 on the old server and is child 4 on the new
// one, child 4 ends up selected; children the new server lacks are dropped. Going through -1 loses
// the selection, as there is no old list left to translate from.
void BrowserSelectionModel::bindChildren(int server) {
    if (server == boundServer_) return;
    ++stripsGeneration_;
    const int old = boundServer_;
    const std::vector<int> oldSel = selectedChildren();
    // Read before the reset below, so that the shown child can be found again among those carried
    // over.
    const int rememberedMaster = shownSpec_.masterIdx;
    const int rememberedLayer = shownSpec_.layerIdx;
    shownSpec_ = kNoChannelSpec;
    shownChild_ = 0;
    boundServer_ = server;
    childSel_.assign(static_cast<std::size_t>(childCountOf(server)), 0);
    if (old < 0 || server < 0 || oldSel.empty() || childCountOf(old) == 0 || childCountOf(server) == 0) return;
    for (int i : oldSel) {
        if (i >= childCountOf(old)) break;
        const DChannelSpec spec = servers_[old].children[i];
        const int j = childIndexForSpec(server, spec);
        if (j < 0) continue;
        childSel_[j] = 1;
        if (spec.masterIdx == rememberedMaster && spec.layerIdx == rememberedLayer) {
            shownSpec_ = {static_cast<uint32_t>(server + 1), spec.masterIdx, spec.layerIdx};
            shownChild_ = j;
        }
    }
}

// Common end of both strips' changes: picks the server to show, binds the child strip to it, shows
// one tile and writes the selection. `serverStrip` tells which strip changed.
void BrowserSelectionModel::selectionChangedIn(bool serverStrip) {
    selectionChanging_ = true;
    int a = firstSelectedServer();
    // The shown server keeps its place while it is still selected, so adding a server with a lower
    // index does not move the view.
    if (isServerSelected(shownServer_)) a = shownServer_;
    if (serverStrip || boundServer_ != a) {
        const bool any = serverStrip ? firstSelectedServer() >= 0 : !selectedChildren().empty();
        if (any) {
            if (a >= 0) bindChildren(a);
        } else if (!servers_.empty()) {
            // Nothing is left selected in the strip that changed, so the child strip is unbound
            // and its selection goes with it.
            bindChildren(-1);
        }
        redraw();
    }
    if (a >= 0) {
        // Read after the binding above, which may have replaced the child flags.
        const std::vector<int> children = selectedChildren();
        if (!children.empty() && boundServer_ >= 0) {
            int child = children.front();
            // With several children selected the one already shown stays; otherwise the lowest is
            // shown.
            if (children.size() >= 2 && isChildSelected(shownChild_)) child = shownChild_;
            showSingleDevice({boundServer_, child});
        } else if (!midiChangingLayerSelection_) {
            showSingleDevice({a, -1});
        }
    }
    endSelectionChanging();
}

// Rebuilds the selection from the strip flags. Servers 0 and 2 with layer indexes 0 and 2 selected
// give roots 101 and layers 101 in binary. Each selected child also becomes the shown spec in
// turn, so the highest one stands at the end.
void BrowserSelectionModel::endSelectionChanging() {
    // `selectGroup` writes its own channels. A rebuild from masks in the middle of it would
    // replace them with something that no longer knows which server goes with which layer.
    if (selectingMotleyGroup_) {
        selectionChanging_ = false;
        return;
    }
    DSimpleSelection64 m;
    for (int i = 0; i < std::min(serverCount(), 64); ++i)
        if (serverSel_[i]) m.roots |= Bit(i);
    bool took = false;
    DChannelSpec shown{static_cast<uint32_t>(shownServer_ + 1), 0, -1};
    if (shownServer_ >= 0 && shownServer_ < serverCount()) {
        const int count = std::min(childCountOf(shownServer_), 128);
        for (int i : selectedChildren()) {
            if (i >= count) break;
            const DChannelSpec spec = servers_[shownServer_].children[i];
            if (spec.masterIdx >= 0)
                m.masters |= Bit(spec.masterIdx);
            else if (spec.layerIdx >= 0)
                m.layers |= Bit(spec.layerIdx);
            else
                continue;
            // Children are read from the shown server, so its root has to be in the selection even
            // if its own flag is off.
            m.roots |= Bit(shownServer_);
            shown = {static_cast<uint32_t>(shownServer_ + 1), spec.masterIdx, spec.layerIdx};
            took = true;
        }
    }
    // Servers without any child selected mean their master 0.
    if (m.roots && !m.masters && !m.layers) m.masters = 1;
    (void)took;
    DSelection s = main_;
    s.SetWithSimpleSelection(m);
    s.currentShownChannelSpec = shown;
    s.changed = 1;
    // A change made by hand ends the group palette, as the selection no longer has to match it.
    if (s.groupPaletteID != 0) {
        s.groupPaletteID = 0;
        s.isGroupPileOn = 0;
        redraw();
    }
    // `changed` makes the next `updateFeedback` look at this selection; the increment is how it
    // notices that the play thread still has an older one.
    ++s.changeIncrement;
    writeMain(s);
    notifySelectionChanged();
}

void BrowserSelectionModel::notifySelectionChanged() {
    // Cleared before the host is told, because `updateSelectedFixture` ignores calls while the
    // flag is set and the host may call it from the notification.
    selectionChanging_ = false;
    if (host_) host_->selectionChanged();
}

// Makes a tile the shown one and opens its panel. A server with two or more children gets no panel
// of its own here: if none of its children is selected, its first layer is selected instead, and
// that nested change opens the panel for the layer.
void BrowserSelectionModel::showSingleDevice(BrowserTileRef tile) {
    if (tile.server < 0 || tile.server >= serverCount()) {
        platform::PlLog(platform::PlLogLevel::Error, "error: nil represented object");
        return;
    }
    const int oldChild = shownChild_;
    if (tile.child >= 0) {
        if (tile.child >= childCountOf(tile.server)) {
            platform::PlLog(platform::PlLogLevel::Error, "error: invalid represented object");
            return;
        }
        shownChild_ = tile.child;
        const DChannelSpec c = servers_[tile.server].children[tile.child];
        shownSpec_ = {static_cast<uint32_t>(tile.server + 1), c.masterIdx, c.layerIdx};
    }
    if (tile.server != shownServer_) {
        // Set before the nested `selectionChangedIn` below, which comes back into this method.
        // With the old value still in place it would find the same difference each time and never
        // end.
        shownServer_ = tile.server;
        if (tile.child < 0) {
            // A newly shown server keeps the same master or layer if it has it. Coming from layer
            // index 5 to a server with a master and two layers finds no match, so its first layer
            // is taken, or child 0 if it has no layers.
            int child = childIndexForSpec(tile.server, shownSpec_);
            if (child < 0) {
                const int firstLayer = childIndexForSpec(tile.server, {0, -1, 0});
                child = firstLayer > 0 ? firstLayer : 0;
            }
            shownChild_ = child;
            if (childCountOf(tile.server) > 0) {
                const DChannelSpec c = servers_[tile.server].children[child];
                shownSpec_ = {static_cast<uint32_t>(tile.server + 1), c.masterIdx, c.layerIdx};
            } else {
                shownSpec_ = {static_cast<uint32_t>(tile.server + 1), 0, -1};
            }
        }
        redraw();
        selectionChangedIn(true);
    }
    if (shownChild_ != oldChild) redraw();
    if (tile.child < 0 && childCountOf(tile.server) > 1) {
        if (selectedChildren().empty() && boundServer_ == tile.server) {
            int firstLayer = childIndexForSpec(tile.server, {0, -1, 0});
            if (firstLayer < 0) firstLayer = 0;
            layerStripSelectionChanged({firstLayer});
        }
        return;
    }
    if (host_) host_->showFixtureController(tile);
}

// Selects a primary together with its backups, replacing what was selected before.
void BrowserSelectionModel::selectBackupServers(int primary) {
    if (primary < 0 || primary >= serverCount()) return;
    std::vector<int> indexes{primary};
    for (int b : servers_[primary].backups)
        if (b >= 0 && b < serverCount()) indexes.push_back(b);
    setServerSelection(indexes);
}

// Handles a pick of a tile. An unselected server replaces the server selection, a selected one
// without primary or backups leaves the others selected, and a server that belongs to a pair
// brings its partner along. Calls made while a selection change is running are ignored, so a host
// that reports back from a callback does not start another.
void BrowserSelectionModel::updateSelectedFixture(BrowserTileRef tile) {
    if (selectionChanging_) return;
    const int s = tile.server;
    if (s < 0 || s >= serverCount()) return;
    const BrowserServerInfo& info = servers_[s];
    if (isServerSelected(s)) {
        if (info.primary >= 0)
            setServerSelection({info.primary, s});
        else if (!info.backups.empty())
            selectBackupServers(s);
        // The server shown before may still be selected and would then keep its place, so the
        // picked one is brought up explicitly.
        if (s != shownServer_) showSingleDevice({s, -1});
    } else {
        if (info.primary >= 0)
            setServerSelection({info.primary, s});
        else if (!info.backups.empty())
            selectBackupServers(s);
        else
            setServerSelection({s});
    }
    if (tile.child < 0) {
        // Clearing the child strip does not leave it empty on a server with two or more children:
        // `showSingleDevice` then selects the first layer, so a click on a server tile ends there.
        if (!selectedChildren().empty()) layerStripSelectionChanged({});
        return;
    }
    // The child index counts in this server's list and means nothing to a strip bound to another.
    if (boundServer_ != s || tile.child >= childCountOf(s)) return;
    const DChannelSpec c = info.children[tile.child];
    const int channel = DChannelBits::ChannelForSpec({static_cast<uint32_t>(s + 1), c.masterIdx, c.layerIdx});
    // A child that is already part of the selection is only brought into view. With children 1 and
    // 2 selected and 1 shown, picking 2 keeps both selected and writes no new selection.
    if (!isChildSelected(tile.child) || channel < 0 || !main_.channels.Get(channel)) {
        layerStripSelectionChanged({tile.child});
    } else if (shownChild_ != tile.child) {
        shownChild_ = tile.child;
        shownSpec_ = {static_cast<uint32_t>(s + 1), c.masterIdx, c.layerIdx};
        redraw();
    }
}

// Adds the primary, or else the backups, to the servers already selected instead of replacing
// them, then shows the server and writes the selection.
void BrowserSelectionModel::reselectServer(int index) {
    if (index < 0 || index >= serverCount()) return;
    selectionChanging_ = true;
    ++stripsGeneration_;
    const BrowserServerInfo& info = servers_[index];
    if (info.primary >= 0)
        serverSel_[info.primary] = 1;
    else
        for (int b : info.backups)
            if (b >= 0 && b < serverCount()) serverSel_[b] = 1;
    showSingleDevice({index, -1});
    endSelectionChanging();
}

// Shows the child again and writes the selection anew; the new increment also causes another
// hand-over to the play thread.
void BrowserSelectionModel::reselectChild(int index) {
    if (boundServer_ < 0 || index < 0 || index >= childCountOf(boundServer_)) return;
    selectionChanging_ = true;
    showSingleDevice({boundServer_, index});
    endSelectionChanging();
}

// Carries out a menu or hot key title in two steps: first a possible change of server, then the
// choice of a child on the server that results. Server titles run on into the second step with the
// current master or layer, so the same layer is picked on the new server.
void BrowserSelectionModel::selectFromMenu(const std::string& title, uint64_t nowMs) {
    const int n = serverCount();
    if (n == 0) return;
    int server = -1;
    DChannelSpec current{0, -1, -1};
    const std::vector<int> children = selectedChildren();
    if (boundServer_ >= 0 && childCountOf(boundServer_) > 0 && !children.empty()) {
        const int child = isChildSelected(shownChild_) ? shownChild_ : children.front();
        server = boundServer_;
        current = servers_[server].children[child];
    } else if (shownServer_ >= 0 && shownServer_ < n) {
        server = shownServer_;
    }
    if (server < 0) server = 0;
    const int d = server;

    int target = -1;
    bool serverTitle = true;
    if (StartsWith(title, "Server ")) {
        const int number = NumberAfter(title, 6);
        if (number > n) return;
        target = number;
    } else if (title == "Next Server") {
        // `target` counts from 1 and `d` from 0, and both directions wrap. With three servers,
        // next from `d` = 2 would be 4 and becomes 1; previous from `d` = 0 becomes 3, and from
        // `d` = 2 it is server 2, which is `d` itself.
        target = d + 2 > n ? 1 : d + 2;
    } else if (title == "Previous Server") {
        target = d == 0 ? n : d;
    } else {
        serverTitle = false;
    }
    if (serverTitle) {
        if (target != d + 1 && target >= 1) {
            server = target - 1;
            updateSelectedFixture({server, -1});
            // A server title whose number cannot be read gives target 0 and only opens the panel
            // of the current server; the number of the current server does nothing in this step.
            if (host_) host_->showFixtureController({server, -1});
        } else if (target <= 0) {
            if (host_) host_->showFixtureController({server, -1});
        }
    }

    if (childCountOf(server) == 0) return;
    // A first digit waits 250 ms for a second one; after that the next key starts afresh.
    if (pendingTens_ && nowMs - pendingTensAt_ > 250) pendingTens_ = 0;
    // The server may lack the current master or layer, and then master 0 is used.
    if (childIndexForSpec(server, current) < 0) current = {0, 0, -1};
    if (boundServer_ != server) updateSelectedFixture({server, -1});
    // The pick above can be ignored or end on another server, and the child indexes below would
    // then belong to the wrong strip.
    if (boundServer_ != server) return;

    const std::vector<DChannelSpec>& list = servers_[server].children;
    std::vector<int> layers;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i].layerIdx >= 0) layers.push_back(i);
    auto layerChild = [&](int number) { return childIndexForSpec(server, {0, -1, number - 1}); };

    int child = childIndexForSpec(server, current);
    if (StartsWith(title, "All Layers")) {
        std::vector<int> sel = layers;
        // Both lists are in rising order, so they can be compared directly. The first press
        // selects the layers, a second adds the masters, and a third is back to the layers alone.
        if (selectedChildren() == layers) {
            const int lastMaster = servers_[server].deprecatedV3 ? 0 : servers_[server].outputMasters;
            for (int m = 0; m <= lastMaster; ++m) {
                const int c = childIndexForSpec(server, {0, m, -1});
                if (c >= 0) sel.push_back(c);
            }
            std::sort(sel.begin(), sel.end());
        }
        layerStripSelectionChanged(sel);
        return;
    }
    if (StartsWith(title, "Master")) {
        child = childIndexForSpec(server, {0, 0, -1});
        // Layer 1 followed by Master within the time limit reads as 10, and Layer 2 followed by
        // Master as 20, if the server has that layer.
        if (pendingTens_) {
            const int c = layerChild(pendingTens_);
            if (c >= 0) child = c;
        }
        pendingTens_ = 0;
    } else if (StartsWith(title, "Layer ")) {
        int number = NumberAfter(title, 6);
        if (layerChild(number) < 0) return;
        // Two-digit numbers need more than nine layers. Layer 1 selects layer 1 at once and also
        // leaves 10 pending, so Layer 4 right after it selects layer 14. A leading 2 counts as
        // tens only with 20 layers or more.
        if (layers.size() > 9) {
            if (pendingTens_) {
                number += pendingTens_;
                pendingTens_ = 0;
            } else if (number == 1) {
                pendingTens_ = 10;
                pendingTensAt_ = nowMs;
            } else if (number == 2 && layers.size() >= 20) {
                pendingTens_ = 20;
                pendingTensAt_ = nowMs;
            }
        }
        child = layerChild(number);
    } else if (StartsWith(title, "Next Layer") || StartsWith(title, "Previous Layer")) {
        const int step = StartsWith(title, "Next Layer") ? 1 : -1;
        // Unlike the server titles this does not wrap: a step past the last layer finds no child
        // and leaves the selection as it is.
        child = childIndexForSpec(server, {0, current.masterIdx, current.layerIdx + step});
        if (child < 0) return;
    }
    if (child < 0) return;
    // Titles with this ending toggle the child within the selection instead of replacing it.
    if (EndsWith(title, "+/-")) {
        std::vector<int> sel = selectedChildren();
        auto it = std::find(sel.begin(), sel.end(), child);
        if (it != sel.end())
            sel.erase(it);
        else
            sel.insert(std::upper_bound(sel.begin(), sel.end(), child), child);
        layerStripSelectionChanged(sel);
        return;
    }
    // Taken before the pick, which may change what is shown. Picking a child out of several first
    // brings it into view; picking it again while shown narrows the selection to it.
    const bool wasShown = shownServer_ == server && shownChild_ == child;
    updateSelectedFixture({server, child});
    if (host_) host_->showFixtureController({server, child});
    if (wasShown && selectedChildren().size() >= 2) layerStripSelectionChanged({child});
}

// Selects exactly the given tiles, which can pair different servers with different layers. The
// strips can only show the union: server 1's master and server 2's layer 1 light both servers and,
// where the bound server has them, both children, while the channels hold just the two.
void BrowserSelectionModel::selectGroup(const std::vector<BrowserTileRef>& tiles, uint16_t paletteID) {
    auto specOf = [&](BrowserTileRef t) -> DChannelSpec {
        if (t.server < 0 || t.server >= serverCount()) return kNoChannelSpec;
        if (t.child < 0) return {static_cast<uint32_t>(t.server + 1), 0, -1};
        if (t.child >= childCountOf(t.server)) return kNoChannelSpec;
        const DChannelSpec c = servers_[t.server].children[t.child];
        return {static_cast<uint32_t>(t.server + 1), c.masterIdx, c.layerIdx};
    };
    DSelection s;
    for (BrowserTileRef t : tiles) {
        const DChannelSpec spec = specOf(t);
        if (spec.parentID < 1 || spec.parentID > 64 || (spec.masterIdx < 0 && spec.layerIdx < 0)) continue;
        const int c = DChannelBits::ChannelForSpec(spec);
        if (c >= 0) s.channels.Set(c);
    }
    s.groupPaletteID = paletteID;
    s.isGroupPileOn = 0;
    // Continues the count of the selection being replaced, so the step further down gives a value
    // different from the one handed over last.
    s.changeIncrement = main_.changeIncrement;

    BrowserTileRef show{-1, -1};
    const BrowserTileRef shownNow = currentShownTile();
    if (shownNow.server >= 0) {
        const bool holds = std::find(tiles.begin(), tiles.end(), shownNow) != tiles.end();
        // The shown tile stays if it belongs to the group or the group is empty; otherwise the
        // group's first tile takes over.
        show = (holds || tiles.empty()) ? shownNow : tiles.front();
    }
    s.currentShownChannelSpec = show.server >= 0 ? specOf(show) : DChannelSpec{0, 0, -1};

    int chosen = show.server;
    // Nothing is shown yet, so the child strip goes to the server of the first tile that names a
    // child, or failing that to the first tile's server.
    if (chosen < 0)
        for (BrowserTileRef t : tiles)
            if (t.child >= 0) {
                chosen = t.server;
                break;
            }
    if (chosen < 0 && !tiles.empty()) chosen = tiles.front().server;
    if (chosen >= serverCount()) chosen = -1;

    std::vector<int> serverIndexes, childIndexes;
    for (DChannelSpec spec = s.firstChannelSpec(); spec.parentID != 0; spec = s.nextChannelSpec(spec)) {
        const int server = static_cast<int>(spec.parentID) - 1;
        if (std::find(serverIndexes.begin(), serverIndexes.end(), server) == serverIndexes.end())
            serverIndexes.push_back(server);
        // Specs from other servers are looked up in the chosen server's list too, since there is
        // one child strip for all of them.
        const int c = childCountOf(chosen) > 0 ? childIndexForSpec(chosen, spec) : 0;
        if (c >= 0 && std::find(childIndexes.begin(), childIndexes.end(), c) == childIndexes.end())
            childIndexes.push_back(c);
    }

    selectingMotleyGroup_ = true;
    // Stored before the panel is opened below, so a host that reads the selection from that call
    // finds the new channels. The second write adds the `changed` flag and the new increment.
    writeMain(s);
    ++stripsGeneration_;
    serverSel_.assign(servers_.size(), 0);
    for (int i : serverIndexes)
        if (i >= 0 && i < serverCount()) serverSel_[i] = 1;
    bindChildren(chosen);
    for (int c : childIndexes)
        if (c >= 0 && c < static_cast<int>(childSel_.size())) childSel_[c] = 1;
    // The panel already open on the shown child stays as it is.
    const bool alreadyShown = show.child >= 0 && shownChild_ == show.child && shownServer_ == show.server;
    if (chosen >= 0) shownServer_ = chosen;
    if (show.server >= 0) {
        if (show.child >= 0 && !alreadyShown) {
            shownChild_ = show.child;
            shownSpec_ = specOf(show);
        }
        if (host_ && !alreadyShown) host_->showFixtureController(show);
    }
    s.changed = 1;
    ++s.changeIncrement;
    writeMain(s);
    redraw();
    selectingMotleyGroup_ = false;
    notifySelectionChanged();
}

// ---- Queries ----

DSelection BrowserSelectionModel::selectionCopy() const {
    std::lock_guard guard(mainLock_);
    return main_;
}

DSelection BrowserSelectionModel::playthreadSelection() const {
    std::lock_guard guard(playLock_);
    return play_;
}

DSelection BrowserSelectionModel::lastValidSelection() const {
    std::lock_guard guard(playLock_);
    return lastValid_;
}

// Lists the selected tiles without duplicates. Bit 1 of `options` keeps backups as themselves;
// without it they are replaced by their primary, so a primary and its backup both on layer 1 give
// one tile. Bit 2 puts the server's own tile ahead of its children.
std::vector<BrowserTileRef> BrowserSelectionModel::selectedTiles(uint8_t options) const {
    std::vector<BrowserTileRef> out;
    auto add = [&out](BrowserTileRef t) {
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    };
    for (DChannelSpec spec = main_.firstChannelSpec(); spec.parentID != 0; spec = main_.nextChannelSpec(spec)) {
        int server = static_cast<int>(spec.parentID) - 1;
        if (server < 0 || server >= serverCount()) continue;
        if (!(options & 1) && servers_[server].primary >= 0) server = servers_[server].primary;
        if (childCountOf(server) > 0) {
            if (options & 2) add({server, -1});
            const int child = childIndexForSpec(server, spec);
            if (child >= 0) add({server, child});
        } else {
            add({server, -1});
        }
    }
    return out;
}

// An empty selection has parent 0, which becomes server -1 and returns the default tile. A child
// of -1 means the server has no child for that channel.
BrowserTileRef BrowserSelectionModel::firstSelectedTile() const {
    const DChannelSpec spec = main_.firstChannelSpec();
    const int server = static_cast<int>(spec.parentID) - 1;
    if (server < 0 || server >= serverCount()) return {};
    const int child = childIndexForSpec(server, spec);
    return {server, child};
}

BrowserTileRef BrowserSelectionModel::currentShownTile() const {
    if (boundServer_ < 0 || shownChild_ < 0 || shownChild_ >= childCountOf(boundServer_)) return {};
    return {boundServer_, shownChild_};
}

bool BrowserSelectionModel::isTileShown(BrowserTileRef tile) const {
    // A child is matched by its index alone, so the answer holds for tiles of the strip that is
    // bound now.
    if (tile.child >= 0) return tile.child == shownChild_;
    return tile.server == shownServer_;
}

// ---- Remote selection ----

bool BrowserSelectionModel::setButtonControl(BrowserButton button, int control) {
    const uint8_t value = static_cast<uint8_t>(control & 0xff);
    switch (button.kind) {
    case BrowserButton::Server:
        if (button.index < 0 || button.index >= kServerTableSize) return false;
        serverControls_[button.index] = value;
        return true;
    case BrowserButton::Master:
        childControls_[0] = value;
        return true;
    case BrowserButton::Layer:
        if (button.index < 1 || button.index >= kChildTableSize) return false;
        childControls_[button.index] = value;
        return true;
    case BrowserButton::None:
        break;
    }
    return false;
}

uint8_t BrowserSelectionModel::serverControl(int index) const {
    return (index >= 0 && index < kServerTableSize) ? serverControls_[index] : 0;
}

uint8_t BrowserSelectionModel::childControl(int index) const {
    return (index >= 0 && index < kChildTableSize) ? childControls_[index] : 0;
}

// Applies one button to the copy of the calling thread, without touching the strips. A press that
// finds its bit already as wanted alters no channel but still counts as a change, so the next
// `updateFeedback` compares the strips again.
void BrowserSelectionModel::remoteChangeSelection(BrowserButton button, bool on, bool onMainThread) {
    if (button.kind == BrowserButton::None || button.index < 0 || button.index > 63) return;
    if (button.kind == BrowserButton::Layer && (button.index < 1 || button.index > 24)) return;
    // The play thread's change is made whole under the copy's lock, so that
    // a hand-over from the main thread cannot fall between its read and its
    // write; the main thread is the only one that writes the rest.
    std::unique_lock<std::mutex> playGuard;
    if (!onMainThread) playGuard = std::unique_lock(playLock_);
    DSelection copy = onMainThread ? main_ : play_;
    DSimpleSelection64 m = MasksOf(copy);
    // The last selection that held a channel fills in what an empty one lacks. After layers 1 and
    // 3 on server 1 were released entirely, pressing server 2 selects layers 1 and 3 there.
    const DSimpleSelection64 last = MasksOf(lastValid_);
    DChannelSpec& shown = copy.currentShownChannelSpec;
    bool change = false;
    auto rebuild = [&] {
        copy.SetWithSimpleSelection(m);
        change = true;
    };
    auto firstRemaining = [&] { return copy.firstChannelSpec(); };
    switch (button.kind) {
    case BrowserButton::Server: {
        const uint64_t bit = Bit(button.index);
        if (on && !(m.roots & bit)) {
            m.roots |= bit;
            if (!m.masters && !m.layers) {
                m.masters = last.masters;
                m.layers = last.layers;
            }
            // Nothing ever selected: the server alone, as the strip selects
            // it, rather than a press that selects no channel.
            if (!m.masters && !m.layers) m.masters = 1;
            rebuild();
            shown.parentID = static_cast<uint32_t>(button.index + 1);
        } else if (!on && (m.roots & bit)) {
            m.roots &= ~bit;
            rebuild();
            // Comes after `rebuild`, because the first remaining channel is read from the rebuilt
            // copy. With none left the parent becomes 0.
            if (shown.parentID == static_cast<uint32_t>(button.index + 1)) shown.parentID = firstRemaining().parentID;
        }
        break;
    }
    case BrowserButton::Master:
        if (on && !(m.masters & 1)) {
            m.masters |= 1;
            if (!m.roots) m.roots = last.roots;
            rebuild();
            shown.masterIdx = 0;
            // A spec names either a master or a layer, so setting one index clears the other.
            shown.layerIdx = -1;
        } else if (!on && (m.masters & 1)) {
            m.masters &= ~uint64_t{1};
            rebuild();
            if (shown.masterIdx == 0) {
                const DChannelSpec f = firstRemaining();
                shown.masterIdx = f.masterIdx;
                shown.layerIdx = f.layerIdx;
            }
        }
        break;
    case BrowserButton::Layer: {
        const int layer = button.index - 1;
        const uint64_t bit = Bit(layer);
        if (on && !(m.layers & bit)) {
            m.layers |= bit;
            if (!m.roots) m.roots = last.roots;
            rebuild();
            shown.masterIdx = -1;
            shown.layerIdx = layer;
        } else if (!on && (m.layers & bit)) {
            m.layers &= ~bit;
            rebuild();
            if (shown.layerIdx == layer) {
                const DChannelSpec f = firstRemaining();
                shown.masterIdx = f.masterIdx;
                shown.layerIdx = f.layerIdx;
            }
        }
        break;
    }
    case BrowserButton::None:
        break;
    }
    (void)change;
    copy.changed = 1;
    ++copy.changeIncrement;
    if (onMainThread) {
        writeMain(copy);
    } else {
        play_ = copy;
        // Counted while the lock is still held; `updateFeedback` reads the count without it to see
        // whether there is anything to fetch.
        playChanges_.fetch_add(1, std::memory_order_release);
    }
}

// The mark makes the next pass send this button even if its state did not change. Servers and
// layers are numbered from 1 here, masters from 0.
void BrowserSelectionModel::markServerFeedback(int number) { oscMarked_.roots |= Bit(number - 1); }
void BrowserSelectionModel::markMasterFeedback(int number) { oscMarked_.masters |= Bit(number); }
void BrowserSelectionModel::markLayerFeedback(int number) { oscMarked_.layers |= Bit(number - 1); }

// The per-tick step, on the main thread: takes the newest selection, brings the strips into line
// with it, publishes it to the play thread and sends the buttons that changed. `full` sends every
// button in range instead. Returns whether any button was up for sending.
bool BrowserSelectionModel::updateFeedback(const FeedbackPass& pass, BrowserFeedbackSink& sink) {
    bool full = pass.osc && pass.oscRefresh;
    // The working copy: the main thread's when it changed (it wins over a
    // remote change of the same tick), else a remote change the play thread
    // made since the last tick that took one.
    const bool mainChanged = main_.changed != 0;
    const uint32_t playChanges = playChanges_.load(std::memory_order_acquire);
    bool tookPlay = false, playLeft = false;
    DSelection w;
    if (mainChanged) {
        w = main_;
    } else if (playChanges != playChangesTaken_) {
        // The tick never waits for the play thread. If the lock is taken, the count of taken
        // changes stays behind and the next tick tries again.
        std::unique_lock guard(playLock_, std::try_to_lock);
        if (guard.owns_lock()) {
            w = play_;
            // Read again under the lock, as the copy may already hold a change made after the
            // first read.
            playChangesTaken_ = playChanges_.load(std::memory_order_relaxed);
            tookPlay = true;
        } else {
            playLeft = true;
        }
    }
    // The count of the play thread's changes this tick has seen.
    const uint32_t seen = tookPlay ? playChangesTaken_ : playChanges;
    DSimpleSelection64 changedMarks;
    if (w.changed) {
        const DSimpleSelection64 wm = MasksOf(w);
        const int n = serverCount();
        std::vector<int> servers;
        bool differs = false;
        for (int i = 0; i < n; ++i) {
            const bool want = (wm.roots & Bit(i)) != 0;
            if (want) servers.push_back(i);
            if (want != isServerSelected(i)) {
                differs = true;
                changedMarks.roots |= Bit(i);
            }
        }
        // The selection names a server beyond the list: with three servers, roots 1000 in binary
        // leave 1 after the shift. Everything is sent so that the button for it shows the real
        // state again. The test against 64 keeps the shift defined.
        if (n < 64 && (wm.roots >> n) != 0) full = true;
        // This is how a play-thread change reaches `main_`: the strip change writes it there with
        // `changed` set, so the test of `main_.changed` has to come after these steps.
        if (differs) serverStripSelectionChanged(servers);
        // Checked after the server change above, which may have moved the shown server. The child
        // flags compared below belong to the bound one.
        if (shownServer_ >= 0 && shownServer_ < n && boundServer_ == shownServer_) {
            const int count = std::min(childCountOf(shownServer_), 128);
            std::vector<int> sel;
            bool childDiffers = false;
            uint64_t layersShown = 0;
            for (int i = 0; i < count; ++i) {
                const DChannelSpec c = servers_[shownServer_].children[i];
                bool want;
                if (c.masterIdx == 0) {
                    want = (wm.masters & 1) != 0;
                    if (want != isChildSelected(i)) changedMarks.masters |= 1;
                } else if (c.layerIdx >= 0) {
                    layersShown |= Bit(c.layerIdx);
                    want = (wm.layers & Bit(c.layerIdx)) != 0;
                    if (want != isChildSelected(i)) changedMarks.layers |= Bit(c.layerIdx);
                } else {
                    // Masters other than 0 have no remote button, so they keep the state they have
                    // in the strip.
                    want = isChildSelected(i);
                }
                if (want != isChildSelected(i)) childDiffers = true;
                if (want) sel.push_back(i);
            }
            // A layer was asked for that the shown server does not have; a full pass corrects its
            // button.
            if (wm.layers & ~layersShown) full = true;
            if (childDiffers) applyLayerSelection(sel, true);
        } else if (wm.layers) {
            full = true;
        }
    }

    if (main_.changed) {
        DSelection published = main_;
        // Only the flag is cleared. The increment stays, and the hand-over below goes by it.
        published.changed = 0;
        writeMain(published);
    }
    const DSelection& published = main_;
    // The play thread gets the main-thread copy when it moved, or to end a
    // remote change taken now; not while a remote change waits untaken.
    const bool moved = !handedOver_ || published.changeIncrement != handedOverIncrement_;
    if ((moved || tookPlay || handOverOwed_) && !playLeft) {
        std::unique_lock guard(playLock_, std::try_to_lock);
        if (guard.owns_lock()) {
            // A remote change that came in while this tick ran stays for
            // the next one instead of being overwritten.
            if (playChanges_.load(std::memory_order_relaxed) == seen) play_ = published;
            // Empty selections are passed over, so that the next press has servers and layers to
            // fall back on.
            if (published.channels.FirstBit() >= 0) lastValid_ = published;
            // One the main-thread copy won over is done with.
            playChangesTaken_ = seen;
            handedOver_ = true;
            handedOverIncrement_ = published.changeIncrement;
            handOverOwed_ = false;
        } else {
            handOverOwed_ = true;
        }
    } else if (moved || tookPlay) {
        // The hand-over is due but a remote change still waits, so it is kept for a later tick.
        handOverOwed_ = true;
    }

    // The masks are walked out of the channels only when these moved.
    if (!publishedMasksValid_ || !(publishedChannels_ == published.channels)) {
        publishedMasks_ = MasksOf(published);
        publishedChannels_ = published.channels;
        publishedMasksValid_ = true;
    }
    const DSimpleSelection64 now = publishedMasks_;
    DSimpleSelection64 send;
    // The exclusive or picks the buttons that flipped since the last pass: 011 before and 110 now
    // give 101, so server 1 goes off, server 3 goes on and server 2 is left alone.
    send.roots = (prevFeedback_.roots ^ now.roots) | changedMarks.roots | oscMarked_.roots;
    send.masters = (prevFeedback_.masters ^ now.masters) | changedMarks.masters | oscMarked_.masters;
    send.layers = (prevFeedback_.layers ^ now.layers) | changedMarks.layers | oscMarked_.layers;
    oscMarked_ = {};
    // `prevFeedback_` is not updated on this way out, so the differences remain and go out in the
    // first pass that has an output.
    if (!pass.midi && !pass.osc) {
        lastPassFull_ = false;
        return false;
    }
    if (pass.midiOutputIncrement != prevMidiOutputIncrement_) {
        full = true;
        prevMidiOutputIncrement_ = pass.midiOutputIncrement;
    }
    bool considered = false;
    auto sendButton = [&](uint8_t control, bool selected, const std::string& path) {
        considered = true;
        if (pass.midi && control != 0) sink.controlChange(control, selected ? 127 : 0, 0);
        if (pass.osc) sink.oscFeedback(path, selected ? 1.0f : 0.0f);
    };
    // At least eight server buttons are covered even with fewer servers, so that a full pass also
    // turns off those without one.
    const int serverButtons = std::min(std::max(8, serverCount()), kServerTableSize);
    for (int i = 0; i < serverButtons; ++i)
        if (full || (send.roots & Bit(i)))
            sendButton(serverControls_[i], (now.roots & Bit(i)) != 0, "/wy/menu/server" + std::to_string(i + 1));
    if (full || (send.masters & 1)) sendButton(childControls_[0], (now.masters & 1) != 0, "/wy/menu/master");
    for (int layer = 1; layer <= 24; ++layer)
        if (full || (send.layers & Bit(layer - 1)))
            sendButton(childControls_[layer], (now.layers & Bit(layer - 1)) != 0,
                       "/wy/menu/layer" + std::to_string(layer));
    prevFeedback_ = now;
    lastPassFull_ = full;
    return considered;
}

}  // namespace browser
