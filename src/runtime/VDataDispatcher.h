#pragma once

// The model's handler lists for notifications and data entries, one list per
// tag (0 to 255), newest registration first, with a default handler for
// tags that have no list.

#include "foundation/TRef.h"

#include <array>
#include <cstdint>
#include <vector>

class VData;
class VDataHandler;

class VDataDispatcher {
public:
    VDataDispatcher();
    VDataDispatcher(const VDataDispatcher&) = delete;
    VDataDispatcher& operator=(const VDataDispatcher&) = delete;
    ~VDataDispatcher();

    // True when some handler was called.
    bool DispatchNotification(uint32_t tagWord, uintptr_t value1, uintptr_t value2);
    bool DispatchData(uint32_t tagWord, uint32_t value, TRef<VData*> data);

    // True when the tag's list was empty.
    bool RegisterDataHandler(VDataHandler* handler, uint32_t tag);
    // True when there was no default handler.
    bool RegisterDefaultDataHandler(VDataHandler* handler);
    // A tag below 256 leaves that list; 0xFFFFFFFF leaves every list.
    bool RemoveDataHandler(VDataHandler* handler, uint32_t tag);

    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    VDataHandler* GetDefaultHandler() const { return mDefaultHandler; }
    int CountHandlers(uint32_t tag) const;

    static bool IsLive(const VDataDispatcher* dispatcher);

private:
    template <class Call>
    bool Dispatch(uint32_t tagWord, Call call);

    std::array<std::vector<VDataHandler*>, 256> mHandlers;
    bool mEnabled = true;
    VDataHandler* mDefaultHandler = nullptr;
};

// The model's dispatcher, built first by the model's set-up.
extern VDataDispatcher* gSbDataDispatcher;
