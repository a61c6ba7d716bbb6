#pragma once
// What a drop on a browser tile does, worked out from the strips and the
// selection alone: which drags are offered a copy, which tiles' values go to
// which tiles, which tiles a media item, preset, palette or scene is applied
// to, and what the status line reports. The controller carries the plan
// out on the fixtures inside one edit. Main thread.

#include "views/browser/BrowserSelection.h"

#include <optional>
#include <vector>

namespace browser {

enum class BrowserStrip { Servers, Layers };

// What the controller read of the drag.
struct BrowserDrag {
    // The payload was there and read.
    bool readable = true;
    int kind = 0;
    // The dragged tiles' indexes in the strip the drag started from.
    std::vector<int> sourceIndexes;
    // The one dragged layer tile when several servers were selected.
    std::optional<int> oneLayer;
    // The drag source's tile when it is a fixture of the strips.
    std::optional<BrowserTileRef> source;
    // The drag source is a fixture (of the strips or not).
    bool sourceIsFixture = false;
};

struct BrowserDropPlan {
    bool accepted = false;
    // Values copied from one tile to another (source, receiver).
    std::vector<std::pair<BrowserTileRef, BrowserTileRef>> copies;
    // Tiles that receive the dropped item (kinds 1, 3, 4, 5, 10).
    std::vector<BrowserTileRef> receivers;
    enum class Report {
        None,
        // "Note: copied %d of %lu selected fixtures. ..." (servers named)
        CopiedOfSelected,
        // "Note: nothing was copied to '%@' because no matching layers ..."
        NothingCopied,
        // "Note: %d servers copied '%@' to '%@'" (children named)
        ServersCopied,
        // "Note: nothing was copied to because no matching layer ..."
        NothingMatched,
    } report = Report::None;
    int copied = 0;
    int of = 0;
    BrowserTileRef from;
    BrowserTileRef to;
};

// The server whose children are dragged, and those children (Algorithms of
// the source server): none unless the source is a fixture of the strips.
struct BrowserDragSource {
    int server = -1;
    std::vector<BrowserTileRef> children;
};
BrowserDragSource BrowserDraggingSourceServer(const BrowserSelectionModel& model, const BrowserDrag& drag);

// Whether a drop of the drag on the tile at `index` of the strip is offered
// a copy.
bool BrowserValidateDrop(const BrowserSelectionModel& model, BrowserStrip strip, int index, const BrowserDrag& drag);

// The plan of a drop on the tile at `index`.
BrowserDropPlan BrowserPlanDrop(const BrowserSelectionModel& model, BrowserStrip strip, int index,
                                const BrowserDrag& drag);

// Whether the drag is one of several fixtures (more than one tile, or one
// layer tile while several servers are selected); sets oneLayer then.
bool BrowserIsSeveralFixtureDrag(const BrowserSelectionModel& model, BrowserStrip strip,
                                 const std::vector<int>& indexes, std::optional<int>* oneLayer);

}  // namespace browser
