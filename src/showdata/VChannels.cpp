#include "showdata/VChannels.h"

#include "showdata/VBlob.h"
#include "showdata/VShowData.h"

#include <cstring>

namespace {

constexpr uint16_t kGroupVersion = 3;
constexpr uint16_t kPartitionVersion = 4;
constexpr uint32_t kPartitionRecordLength = 280;

const VChannelBits& AllChannels() {
    static const VChannelBits all = [] {
        VChannelBits bits;
        bits.Set(0, VChannelBits::kNumChannels - 1, true);
        return bits;
    }();
    return all;
}

} // namespace

VChannels::VChannels() = default;

VChannels::~VChannels() = default;

VOrderedGroup& VChannels::GetNextPrevSelection() {
    return group.CountChannels() != 0 ? group : selection;
}

void VChannels::GetGroup(VOrderedGroup& out, uint16_t number) {
    out.Clear();
    if (number < 1 || number > 1000) return;
    VShowData* hub = VShowData::Instance();
    TRef<VBlob*> blob = hub ? hub->GetBlobForClass(kGroupClass, number) : TRef<VBlob*>();
    if (!blob || blob->GetVersion() != kGroupVersion || blob->GetLength() <= kBlobHeaderSize) return;
    // Bounded by the record: a stored stream that lacks its end must not be
    // read past it.
    out.AddBounded(blob->GetDataPtr(), blob->GetDataLength());
}

VChannelBits VChannels::GetPartitionBits(uint16_t consoleID) {
    if (consoleID < kFirstPartitionConsole || consoleID > kLastPartitionConsole) return AllChannels();
    VShowData* hub = VShowData::Instance();
    TRef<VBlob*> blob = hub ? hub->GetBlobForClass(kGroupClass, consoleID - 8000u) : TRef<VBlob*>();
    if (!blob || blob->GetVersion() != kPartitionVersion || blob->GetLength() < kPartitionRecordLength)
        return AllChannels();
    VChannelBits bits;
    std::memcpy(bits.GetBits(), blob->GetDataPtr(), VChannelBits::kImageBytes);
    return bits.IsClear() ? AllChannels() : bits;
}
