/*
 * Turns a drag and the current selection into an answer or a plan, without changing a fixture
 * itself. The validator and the planner both resolve the dragged tiles to a source server first,
 * and a source server of -1 steers them to other branches. The planner makes its own checks
 * instead of calling the validator, then fills either copy pairs, for a drag of several fixtures,
 * or a list of receivers, for single items. Layers are matched between servers by their channel
 * spec, not by index, so servers with different layouts can still exchange values.
 */
#include "views/browser/BrowserDrops.h"

#include "fixtures/PxCueDragData.h"
#include "platform/foundation/Foundation.h"

#include <algorithm>

namespace browser {

namespace {

bool Holds(const std::vector<BrowserTileRef>& list, BrowserTileRef t) {
    return std::find(list.begin(), list.end(), t) != list.end();
}

void AddOnce(std::vector<BrowserTileRef>& list, BrowserTileRef t) {
    if (!Holds(list, t)) list.push_back(t);
}

// The selected servers, each once, in channel order (a backup answers its
// primary).
std::vector<int> SelectedParents(const BrowserSelectionModel& model) {
    std::vector<int> out;
    for (BrowserTileRef t : model.selectedTiles(0))
        if (std::find(out.begin(), out.end(), t.server) == out.end()) out.push_back(t.server);
    return out;
}

// The tile dropped on: a server tile answers its primary for a backup.
BrowserTileRef TargetTile(const BrowserSelectionModel& model, BrowserStrip strip, int index) {
    // Child -1 marks the tile of the server itself. A layer tile carries no server of its own, so
    // the bound server supplies it.
    if (strip == BrowserStrip::Servers) return {model.primaryOf(index), -1};
    return {model.boundServer(), index};
}

int StripCount(const BrowserSelectionModel& model, BrowserStrip strip) {
    return strip == BrowserStrip::Servers ? model.serverCount() : model.childCount(model.boundServer());
}

}  // namespace

// Each early return leaves server at -1, which both callers test before they use the children.
BrowserDragSource BrowserDraggingSourceServer(const BrowserSelectionModel& model, const BrowserDrag& drag) {
    BrowserDragSource out;
    if (!drag.source || drag.source->server < 0) return out;
    const BrowserTileRef r = *drag.source;
    int index;
    if (r.child < 0) {
        // A fixture without children has nothing to hand over, so it is no source here; the
        // planner handles it later through drag.source.
        if (model.childCount(r.server) == 0) return out;
        // A server drag names exactly its own tile.
        if (drag.sourceIndexes.size() != 1 || drag.sourceIndexes.front() != r.server) return out;
        index = r.server;
    } else {
        index = model.boundServer();
        if (index < 0) return out;
    }
    // The source is stored as its primary, so later comparisons with a target's primary also catch
    // a drag between a primary and its own backup.
    out.server = model.primaryOf(index);
    for (int i : model.selectedChildren()) {
        // Stopping at the first index past the end relies on the selected children coming in
        // ascending order; out of order, valid ones after it would be lost.
        if (i >= model.childCount(out.server)) break;
        out.children.push_back({out.server, i});
    }
    return out;
}

bool BrowserIsSeveralFixtureDrag(const BrowserSelectionModel& model, BrowserStrip strip,
                                 const std::vector<int>& indexes, std::optional<int>* oneLayer) {
    // With two or more tiles oneLayer is left untouched, so the caller's value stays as it was.
    if (indexes.size() > 1) return true;
    if (strip == BrowserStrip::Layers && indexes.size() == 1 && SelectedParents(model).size() >= 2) {
        if (oneLayer) *oneLayer = indexes.front();
        return true;
    }
    return false;
}

bool BrowserValidateDrop(const BrowserSelectionModel& model, BrowserStrip strip, int index, const BrowserDrag& drag) {
    if (!drag.readable) return false;
    switch (drag.kind) {
    case kCueDragOneFixture:
    case kCueDragMediaItem:
    case kCueDragPreset:
    case kCueDragPalette:
    case kCueDragOneScene:
        return true;
    case kCueDragKeyframes:
    case kCueDragGroup:
    case kCueDragScenes:
        return false;
    case kCueDragSeveralFixtures: {
        if (!drag.sourceIsFixture) return false;
        const BrowserDragSource s = BrowserDraggingSourceServer(model, drag);
        if (s.server < 0) return false;
        // Both sides are primaries, so a drop on the source server or on its backup is refused.
        if (strip == BrowserStrip::Servers) return model.primaryOf(index) != s.server;
        // With oneLayer 2, a drop on layer 2 is refused and one on layer 3 is offered.
        if (drag.oneLayer) return index != *drag.oneLayer;
        return false;
    }
    default:
        platform::PlLog(platform::PlLogLevel::Debug, "unrecognized source drag type " + std::to_string(drag.kind));
        return false;
    }
}

BrowserDropPlan BrowserPlanDrop(const BrowserSelectionModel& model, BrowserStrip strip, int index,
                                const BrowserDrag& drag) {
    BrowserDropPlan plan;
    // The untouched plan means refused: accepted is false, there are no copies or receivers, and
    // the report is None. This check also guards the index for the lookups below.
    if (!drag.readable || index < 0 || index >= StripCount(model, strip)) return plan;
    const std::vector<int> parents = SelectedParents(model);
    const std::vector<BrowserTileRef> sel = model.selectedTiles(2);
    const BrowserTileRef target = TargetTile(model, strip, index);
    BrowserDragSource source = BrowserDraggingSourceServer(model, drag);

    // The single layer the drag stands for, or -1 when the drag stands for the selection as it is.
    int m = -1;
    if (drag.oneLayer) {
        m = *drag.oneLayer;
        if (m >= model.childCount(model.boundServer())) return plan;
    }
    // Dragging a layer tile outside the selection moves that layer alone, so it overrides
    // oneLayer.
    if (drag.source && drag.source->child >= 0 && !Holds(sel, *drag.source)) m = drag.source->child;

    // The tiles treated as selected when copies are chosen. For a single layer they are rebuilt
    // below as the selected servers plus that layer's match on each.
    std::vector<BrowserTileRef> x = sel;
    if (m >= 0) {
        x.clear();
        for (int p : parents) x.push_back({p, -1});
        const int shown = model.boundServer();
        if (model.childCount(shown) > 0) {
            if (strip == BrowserStrip::Servers) source.children.clear();
            // An index taken from drag.source has not been checked against the child count yet, so
            // this must come before specOf.
            if (m >= model.childCount(shown)) return plan;
            // Example: servers 0 and 3 are selected and m is 2. If the spec is child 2 on server 0
            // and child 1 on server 3, x becomes {0,-1}, {3,-1}, {0,2}, {3,1}.
            const DChannelSpec q = model.specOf({shown, m});
            for (int p : parents) {
                const int c = model.childIndexFor(p, q);
                if (c < 0) continue;
                AddOnce(x, {p, c});
                if (p == source.server && strip == BrowserStrip::Servers) source.children.push_back({p, c});
            }
        }
    }

    if (drag.kind == kCueDragSeveralFixtures) {
        plan.accepted = true;
        if (strip == BrowserStrip::Servers && source.server >= 0) {
            if (target.server == source.server) {
                plan.accepted = false;
                return plan;
            }
            const BrowserTileRef s{source.server, -1};
            for (BrowserTileRef r : source.children) {
                const int u = model.childIndexFor(target.server, model.specOf(r));
                if (u < 0) continue;
                const BrowserTileRef ut{target.server, u};
                // If the target server is selected, both the source layer and its match must be
                // selected too. If it is not, the source layer is enough, or a source server that
                // is itself unselected. Example: {1,2} matches {4,0}; with server 4 selected both
                // tiles must be in x, otherwise {1,2} alone will do.
                const bool copy = Holds(x, target) ? (Holds(x, ut) && Holds(x, r)) : (Holds(x, r) || !Holds(x, s));
                if (copy) plan.copies.emplace_back(r, ut);
            }
            plan.copied = static_cast<int>(plan.copies.size());
            // Counts the children without a match as well, so five dragged layers with three
            // copied give 3 of 5.
            plan.of = static_cast<int>(source.children.size());
            plan.report = plan.copied > 0 ? BrowserDropPlan::Report::CopiedOfSelected
                                          : BrowserDropPlan::Report::NothingCopied;
            plan.from = s;
            plan.to = target;
        } else if (strip == BrowserStrip::Layers && source.server >= 0 && drag.oneLayer &&
                   source.children.size() == 1) {
            const DChannelSpec q = model.specOf(source.children.front());
            const DChannelSpec w = model.specOf(target);
            // Here values stay within each server: its own match of the dragged layer goes to its
            // own match of the target layer. A server lacking either is skipped.
            for (int p : parents) {
                const int a = model.childIndexFor(p, q);
                const int b = model.childIndexFor(p, w);
                if (a >= 0 && b >= 0) plan.copies.emplace_back(BrowserTileRef{p, a}, BrowserTileRef{p, b});
            }
            plan.copied = static_cast<int>(plan.copies.size());
            plan.report = plan.copied > 0 ? BrowserDropPlan::Report::ServersCopied
                                          : BrowserDropPlan::Report::NothingMatched;
            plan.from = source.children.front();
            plan.to = target;
        }
        return plan;
    }

    // Other drops: the fixtures to change.
    std::vector<BrowserTileRef> list;
    // The test on target.server comes before the lookup in servers(), which a negative index would
    // break. A fixture in the server strip that is no server takes the first branch below.
    const bool targetIsServer = target.child < 0 && target.server >= 0 && model.servers()[target.server].isServer;
    if (!targetIsServer) {
        if (parents.size() < 2) {
            list.push_back(target);
        } else {
            const DChannelSpec t = model.specOf(target);
            for (int p : parents) {
                if (model.childCount(p) > 0) {
                    const int c = model.childIndexFor(p, t);
                    if (c >= 0) list.push_back({p, c});
                } else {
                    // A selected fixture without children receives the item on its own tile.
                    list.push_back({p, -1});
                }
            }
        }
    } else if (source.server >= 0) {
        for (BrowserTileRef r : source.children) {
            const int c = model.childIndexFor(target.server, model.specOf(r));
            if (c >= 0) list.push_back({target.server, c});
        }
    } else if (drag.sourceIsFixture) {
        if (!drag.source) return plan;
        const int c = model.childIndexFor(target.server, model.specOf(*drag.source));
        if (c < 0) return plan;
        list.push_back({target.server, c});
    } else if (Holds(sel, target)) {
        // The target is part of the selection, so only its own selected layers receive.
        for (BrowserTileRef t : sel)
            if (t.server == target.server && t.child >= 0) list.push_back(t);
    } else {
        // The target is not selected, so the selected layers elsewhere serve as a pattern. Only
        // masterIdx and layerIdx are compared, and the break keeps a child from being listed twice
        // when several selected tiles match it.
        for (int c = 0; c < model.childCount(target.server); ++c) {
            const DChannelSpec spec = model.specOf({target.server, c});
            for (BrowserTileRef t : sel) {
                const DChannelSpec s = model.specOf(t);
                if (t.child >= 0 && s.masterIdx == spec.masterIdx && s.layerIdx == spec.layerIdx) {
                    list.push_back({target.server, c});
                    break;
                }
            }
        }
    }
    switch (drag.kind) {
    case kCueDragOneFixture:
    case kCueDragMediaItem:
    case kCueDragPreset:
    case kCueDragPalette:
    case kCueDragOneScene:
        plan.accepted = true;
        // The list can be empty while the drop is accepted, so accepted alone does not mean that a
        // tile will change.
        plan.receivers = list;
        break;
    // Accepted without receivers; the list worked out above is not used for this kind.
    case kCueDragScenes:
        plan.accepted = true;
        break;
    case kCueDragKeyframes:
        break;
    default:
        platform::PlLog(platform::PlLogLevel::Error, "ERROR: unrecognized source drag type " + std::to_string(drag.kind));
        break;
    }
    return plan;
}

}  // namespace browser
