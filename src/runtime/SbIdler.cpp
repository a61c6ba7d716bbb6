#include "runtime/SbIdler.h"

#include "runtime/SbPGlue.h"

#include <array>

namespace {

struct IdlerTable {
    std::array<SbIdler*, SbIdler::kMaxIdlers> idlers{};
    std::array<uint64_t, SbIdler::kMaxIdlers> due{};
    // Raised on every registration, so that a slot taken again while the
    // idlers run is told from the idler that was due in it.
    std::array<uint64_t, SbIdler::kMaxIdlers> generation{};
};

IdlerTable& Table() {
    static IdlerTable table;
    return table;
}

int SlotOf(const SbIdler* idler) {
    auto& t = Table();
    for (int i = 0; i < SbIdler::kMaxIdlers; ++i)
        if (t.idlers[i] == idler) return i;
    return -1;
}

// Negative delays make the idler due earlier; the clock counts from start-up,
// so an early due time must not wrap round to "never".
uint64_t DueAfter(uint64_t now, int ms) {
    int64_t due = static_cast<int64_t>(now) + ms;
    return due < 0 ? 0 : static_cast<uint64_t>(due);
}

} // namespace

void SbIdler::Init() {
    (void)Table();
}

SbIdler::SbIdler() {
    auto& t = Table();
    for (int i = 0; i < kMaxIdlers; ++i) {
        if (t.idlers[i] == nullptr) {
            t.idlers[i] = this;
            ++t.generation[i];
            t.due[i] = SbPGlue::GetMilliS();
            return;
        }
    }
}

SbIdler::~SbIdler() {
    auto& t = Table();
    for (int i = 0; i < kMaxIdlers; ++i)
        if (t.idlers[i] == this) t.idlers[i] = nullptr;
}

void SbIdler::SetIdleDelay(int ms) {
    int slot = SlotOf(this);
    if (slot < 0) return;
    Table().due[slot] = DueAfter(SbPGlue::GetMilliS(), ms);
}

uint64_t SbIdler::GetMyDelay() const {
    int slot = SlotOf(this);
    if (slot < 0) return 0;
    uint64_t now = SbPGlue::GetMilliS();
    uint64_t due = Table().due[slot];
    return due <= now ? 0 : due - now;
}

bool SbIdler::IsRegistered() const {
    return SlotOf(this) >= 0;
}

uint32_t SbIdler::GetDelay() {
    auto& t = Table();
    uint64_t now = SbPGlue::GetMilliS();
    uint64_t answer = 1000;
    for (int i = 0; i < kMaxIdlers; ++i) {
        if (t.idlers[i] == nullptr) continue;
        if (t.due[i] <= now) return 0;
        if (t.due[i] - now < answer) answer = t.due[i] - now;
    }
    return static_cast<uint32_t>(answer);
}

void SbIdler::DoIdlers() {
    auto& t = Table();
    uint64_t now = SbPGlue::GetMilliS();
    // Decide who is due before anyone runs: an idler made or rescheduled by
    // another idler's work waits for the next call.
    std::array<bool, kMaxIdlers> due{};
    std::array<uint64_t, kMaxIdlers> generation = t.generation;
    for (int i = 0; i < kMaxIdlers; ++i) due[i] = t.idlers[i] != nullptr && t.due[i] <= now;
    for (int i = 0; i < kMaxIdlers; ++i) {
        // An earlier idler may have destroyed this one, or put another in
        // its place.
        if (!due[i] || t.idlers[i] == nullptr || t.generation[i] != generation[i]) continue;
        SbIdler* idler = t.idlers[i];
        int next = idler->Idle();
        if (t.idlers[i] == idler && t.generation[i] == generation[i]) t.due[i] = DueAfter(now, next);
    }
}
