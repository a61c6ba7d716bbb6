#pragma once

#include "showdata/VBlob.h"
#include "showdata/VShowDataBase.h"

#include <array>
#include <cstdint>
#include <set>

// A counted holder of one luminaire-defaults item.
class VLumDefaultsInfo : public RefCount {
public:
    explicit VLumDefaultsInfo(TRef<VBlob*> blob) : blob(std::move(blob)) {}

    TRef<VBlob*> GetBlob() const { return blob; }

private:
    TRef<VBlob*> blob;
};

// Luminaire defaults, class 203, items 1 to 59: runs of channel records
// (u16 channel, u8 device type, u8 length, the bytes) that this store keeps
// and reports without decoding them.
class VLumDefaultsData : public VShowDataBase {
public:
    static constexpr uint32_t kItemCount = 59;

    VLumDefaultsData();
    ~VLumDefaultsData() override;

    void RequestBlobs() override;
    bool LoadBlob(TRef<VBlob*> blob) override;
    std::set<uint8_t> GetUsedDeviceTypes() override;
    virtual TRef<VLumDefaultsInfo*> GetLumDefaultsInfo(unsigned int index);
    virtual TRef<VBlob*> GetBlob(unsigned int index);

private:
    std::array<TRef<VBlob*>, kItemCount> slots;
};
