#include "runtime/VDataDispatcher.h"

#include "foundation/VData.h"
#include "runtime/VDataHandler.h"

#include <algorithm>

VDataDispatcher* gSbDataDispatcher = nullptr;

namespace {

std::vector<const VDataDispatcher*>& LiveDispatchers() {
    static std::vector<const VDataDispatcher*> live;
    return live;
}

} // namespace

VDataDispatcher::VDataDispatcher() {
    LiveDispatchers().push_back(this);
}

VDataDispatcher::~VDataDispatcher() {
    auto& live = LiveDispatchers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (gSbDataDispatcher == this) gSbDataDispatcher = nullptr;
}

bool VDataDispatcher::IsLive(const VDataDispatcher* dispatcher) {
    if (dispatcher == nullptr) return false;
    auto& live = LiveDispatchers();
    return std::find(live.begin(), live.end(), dispatcher) != live.end();
}

int VDataDispatcher::CountHandlers(uint32_t tag) const {
    return tag < mHandlers.size() ? static_cast<int>(mHandlers[tag].size()) : 0;
}

template <class Call>
bool VDataDispatcher::Dispatch(uint32_t tagWord, Call call) {
    uint32_t tag = tagWord & 0xFFFFFF;
    if (!mEnabled || tag > 255) return false;
    const auto& list = mHandlers[tag];
    if (list.empty()) {
        if (mDefaultHandler == nullptr) return false;
        call(mDefaultHandler, tag);
        return true;
    }
    // A handler may register or leave while being called; go through a copy
    // and skip whoever left meanwhile.
    std::vector<VDataHandler*> snapshot = list;
    for (VDataHandler* h : snapshot) {
        const auto& live = mHandlers[tag];
        if (std::find(live.begin(), live.end(), h) == live.end()) continue;
        call(h, tag);
    }
    return true;
}

bool VDataDispatcher::DispatchNotification(uint32_t tagWord, uintptr_t value1, uintptr_t value2) {
    return Dispatch(tagWord, [&](VDataHandler* h, uint32_t tag) {
        h->HandleNotify(tag, static_cast<uint32_t>(value1), static_cast<uint32_t>(value2));
    });
}

bool VDataDispatcher::DispatchData(uint32_t tagWord, uint32_t value, TRef<VData*> data) {
    return Dispatch(tagWord, [&](VDataHandler* h, uint32_t tag) { h->HandleData(tag, value, data); });
}

bool VDataDispatcher::RegisterDataHandler(VDataHandler* handler, uint32_t tag) {
    if (tag > 255 || handler == nullptr) return false;
    auto& list = mHandlers[tag];
    bool wasEmpty = list.empty();
    if (std::find(list.begin(), list.end(), handler) == list.end()) list.insert(list.begin(), handler);
    return wasEmpty;
}

bool VDataDispatcher::RegisterDefaultDataHandler(VDataHandler* handler) {
    bool hadNone = mDefaultHandler == nullptr;
    mDefaultHandler = handler;
    return hadNone;
}

bool VDataDispatcher::RemoveDataHandler(VDataHandler* handler, uint32_t tag) {
    if (mDefaultHandler == handler) mDefaultHandler = nullptr;
    auto removeFrom = [handler](std::vector<VDataHandler*>& list) {
        auto it = std::remove(list.begin(), list.end(), handler);
        bool found = it != list.end();
        list.erase(it, list.end());
        return found;
    };
    if (tag < 256) {
        removeFrom(mHandlers[tag]);
        return true;
    }
    if (tag != 0xFFFFFFFF) return false;
    bool found = false;
    for (auto& list : mHandlers) found |= removeFrom(list);
    return found;
}
