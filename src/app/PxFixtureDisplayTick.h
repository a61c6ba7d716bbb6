#pragma once
// The window's display tick over the show's fixtures: each fixture's own
// display refresh, with the tick's count.

#include "fixtures/FixtureCell.h"
#include "platform/foundation/PlBase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// New live pictures reach a fixture's tile and panel on every count, its
// panel's values on every eighth. Between the eighth counts a refresh does
// something only for a show controller (its status) and a fixture with live
// pictures (a support engine and a server whose live model is known): those
// are listed on each walk over all of them, and only they refresh until the
// next eighth count or until the list changes (a server that comes up in
// between has its first pictures noted at the next eighth count). Each
// fixture's memory, out of the cache again by the next tick, would otherwise
// cost the tick more than all its refreshes.
class PxFixtureDisplayTick {
public:
    // `fixtures` is the controller's own list: it is read afresh at each
    // step, and a fixture is held while it refreshes.
    void refresh(const std::vector<platform::PlRef<FixtureCell>>& fixtures, std::uint32_t tick);

private:
    // Where in the list the fixtures lie that refresh on every count, as of
    // the last walk over all, and the list that walk saw.
    std::vector<std::size_t> everyCount_;
    bool listed_ = false;
    std::uint64_t roots_ = 0;
    std::size_t count_ = 0;
};
