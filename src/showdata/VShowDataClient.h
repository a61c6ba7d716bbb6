#pragma once

#include "showdata/VBlob.h"
#include "showdata/VShowDataBase.h"

#include <cstdint>
#include <vector>

// The generic store: the current blob of each index of one class, indexes 1
// to the blob count. The hub keeps settings and groups in it.
class VShowDataClient : public VShowDataBase {
public:
    // The hub is reached through VShowData::Instance(), not kept.
    VShowDataClient(uint16_t classID, uint32_t blobCount, uint32_t loadedBit, VShowData* hub);
    ~VShowDataClient() override;

    void RequestBlobs() override;
    bool LoadBlob(TRef<VBlob*> blob) override;
    // Empty for index 0, an index beyond the count and an empty slot.
    virtual TRef<VBlob*> GetBlob(uint32_t index);

    uint32_t GetBlobCount() const { return blobCount; }
    uint32_t GetLoadedBit() const { return loadedBit; }

protected:
    uint32_t blobCount;
    uint32_t loadedBit;
    std::vector<TRef<VBlob*>> blobs;
};

// Fixture layouts are requested with the patch but kept elsewhere: this store
// takes nothing and so never reports its class loaded.
class VFixtureLayouts : public VShowDataClient {
public:
    explicit VFixtureLayouts(VShowData* hub);

    bool LoadBlob(TRef<VBlob*> blob) override;
};
