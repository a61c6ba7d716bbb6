#pragma once

// The model's progress reporter: relays each report to the main-thread queue
// as notification or data tag 99, for a progress display there.

#include "foundation/VProgress.h"

#include <cstdint>

class SbProgress : public VProgress {
public:
    static SbProgress* Instance();

    // Sub-codes in the low byte of the posted progress ID.
    enum : uint32_t { kNewTask = 1, kUpdate = 2, kNewTotal = 3, kEnd = 4 };
    static constexpr uint16_t kProgressTag = 99;

    void SendNewTask(ProgressNotifyID id, const VPrograssNewInfo& info) override;
    void SendUpdate(ProgressNotifyID id, uint32_t value) override;
    void SendNewTotal(ProgressNotifyID id, uint32_t total) override;
    void SendEnd(ProgressNotifyID id) override;
    uint32_t GetID() override;

private:
    SbProgress() = default;
    static uint32_t WithSubCode(ProgressNotifyID id, uint32_t code) { return (id & ~uint32_t{0xFF}) | code; }
};
