#include "showdata/VShowDataClient.h"

#include "showdata/VShowData.h"

VShowDataClient::VShowDataClient(uint16_t classID, uint32_t blobCount, uint32_t loadedBit, VShowData*)
    : VShowDataBase(classID), blobCount(blobCount), loadedBit(loadedBit), blobs(blobCount) {}

VShowDataClient::~VShowDataClient() = default;

TRef<VBlob*> VShowDataClient::GetBlob(uint32_t index) {
    if (index == 0 || index > blobCount) return nullptr;
    return blobs[index - 1];
}

void VShowDataClient::RequestBlobs() {
    for (auto& b : blobs) b = nullptr;
    VShowDataBase::RequestBlobs();
}

bool VShowDataClient::LoadBlob(TRef<VBlob*> blob) {
    if (!blob || blob->GetClassID() != classID) return false;
    // The end of a batch counts before its own index is looked at: the end
    // blob of a listing carries index 0.
    if (blob->flag) SetLoaded();
    const uint32_t index = blob->GetIndex();
    if (index == 0 || index > blobCount) return false;
    TRef<VBlob*>& slot = blobs[index - 1];
    if (blob->GetLength() > kBlobHeaderSize) {
        slot = blob;
        NotifyChange(kShowDataChangeStored, blob);
    } else if (slot) {
        slot = nullptr;
        NotifyChange(kShowDataChangeEmptied, index);
    }
    return true;
}

VFixtureLayouts::VFixtureLayouts(VShowData* hub) : VShowDataClient(172, 100, 0x4000, hub) {}

bool VFixtureLayouts::LoadBlob(TRef<VBlob*>) {
    return false;
}
