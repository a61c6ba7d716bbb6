#include "app/PxFixtureDisplayTick.h"

#include "fixtures/FixtureEditServices.h"

void PxFixtureDisplayTick::refresh(const std::vector<platform::PlRef<FixtureCell>>& fixtures, std::uint32_t tick) {
    // A server's masters and layers follow it in the list and share its
    // address: one look-up of its live model serves them.
    bool looked = false;
    std::uint32_t lookedAt = 0;
    platform::PlObject model;
    // Answers whether the fixture follows live pictures (a support engine and
    // its server's live model).
    const auto refreshOne = [&](const platform::PlRef<FixtureCell>& f) {
        const NetworkLocationInterface* at = f->netLocation();
        const int kind = f->pxFixId();
        PexaObjectModel* live = nullptr;
        if (at && kind >= kPxFixIdServer && kind <= kPxFixIdGlobalMaster) {
            if (!looked || at->ipAddress() != lookedAt) {
                model = f->pexaObject();
                lookedAt = at->ipAddress();
                looked = true;
            }
            live = dynamic_cast<PexaObjectModel*>(model.get());
        }
        f->updateDisplay(tick, live);
        return live && f->getFixtureSupport();
    };
    const std::uint64_t roots = FixtureCell::rootsGeneration();
    const std::size_t count = fixtures.size();
    if (tick % 8 != 0 && listed_ && roots_ == roots && count_ == count) {
        for (const std::size_t i : everyCount_) {
            // A refresh that changed the list leaves the rest to the next
            // tick, which walks all again.
            if (FixtureCell::rootsGeneration() != roots || i >= fixtures.size()) break;
            const platform::PlRef<FixtureCell> f = fixtures[i];
            if (f) refreshOne(f);
        }
        return;
    }
    listed_ = true;
    roots_ = roots;
    count_ = count;
    everyCount_.clear();
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const platform::PlRef<FixtureCell> f = fixtures[i];
        if (!f) continue;
        const bool pictures = refreshOne(f);
        if (pictures || f->pxFixId() == kPxFixIdShowController) everyCount_.push_back(i);
    }
    if (FixtureCell::rootsGeneration() != roots || fixtures.size() != count) listed_ = false;
}
