#pragma once

#include "foundation/VFuncFilter.h"
#include "showdata/VShowDataClient.h"

#include <cstdint>

// One parameter's dynamics in a dynamic palette; all zero when the palette
// has no entry for the parameter.
struct DynamicPaletteInfo {
    uint16_t key1 = 0;
    uint32_t key2 = 0;
    uint8_t dynType = 0;
    int16_t dynRate = 0;
    int16_t dynSize = 0;
    int16_t dynOrientation = 0;
    uint16_t key7 = 0;
};

// Dynamic palettes, class 104, items 1 to 500: each item a descriptor list
// with one list per parameter ID holding that parameter's dynamics.
class VDynamicPalette : public VShowDataClient {
public:
    static constexpr uint32_t kItemCount = 500;

    explicit VDynamicPalette(VShowData* hub);
    ~VDynamicPalette() override;

    // Parameter indexes (ID - 1) the item has entries for.
    virtual VFuncFilter GetPaletteFilter(unsigned int item);
    // Item 10 is rebuilt as the stop-all palette when it is damaged.
    virtual void GetPaletteInfo(unsigned int item, unsigned int paramID, DynamicPaletteInfo& info);
    // Rewrites the item with one parameter's entry replaced, hands it to
    // storage and takes it at once.
    virtual void SetPaletteInfo(DynamicPaletteInfo& info, unsigned int item, unsigned int paramID);

    // A malloc'd record that stops the dynamics of every parameter in use;
    // the caller owns it. Null for an item outside 1 to 500.
    static BlobHeader* FixupStopAllDynamic(unsigned int item);

private:
    // The item's payload when it passes the descriptor check.
    bool SanePayload(const TRef<VBlob*>& blob) const;
    static bool ReadInfo(const TRef<VBlob*>& blob, unsigned int paramID, DynamicPaletteInfo& info);
    void StoreAndLoad(BlobHeader* record);
};
