#pragma once

// Base of the model's notification and data handlers, registered with a
// data dispatcher by tag (several handlers may share one).

#include "foundation/TRef.h"

#include <cstdint>

class VData;
class VDataDispatcher;

class VDataHandler {
public:
    // Registers for the tag unless it is 0.
    VDataHandler(VDataDispatcher* dispatcher, uint32_t tag);
    VDataHandler(const VDataHandler&) = delete;
    VDataHandler& operator=(const VDataHandler&) = delete;
    // Leaves every list of its dispatcher (and its default).
    virtual ~VDataHandler();

    virtual void HandleNotify(uint32_t tag, uint32_t value1, uint32_t value2) = 0;
    // The default ignores the data.
    virtual void HandleData(uint32_t tag, uint32_t value, TRef<VData*> data);

    VDataDispatcher* GetDataDispatcher() const { return mDispatcher; }

private:
    VDataDispatcher* mDispatcher = nullptr;
};
