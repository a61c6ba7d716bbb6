#pragma once

#include "foundation/VChannelBits.h"
#include "foundation/VOrderedGroup.h"

#include <cstdint>
#include <set>

// The operator's current channel selection: the ordered selection, the group
// that next and previous step through, the device types selected and a
// channel set. The class operations read channel groups and console
// partitions from the show data's group store (class 137).
class VChannels {
public:
    static constexpr uint16_t kGroupClass = 137;
    static constexpr uint16_t kFirstPartitionConsole = 9001;
    static constexpr uint16_t kLastPartitionConsole = 9032;

    VChannels();
    virtual ~VChannels();
    // What a concrete selection does when its channels change.
    virtual void SelectionChanged() = 0;

    VOrderedGroup& GetSelection() { return selection; }
    const VChannelBits& GetSelectionBits() const { return selection.GetBits(); }
    std::set<uint8_t>& GetSelectedDevices() { return selectedDevices; }
    // The group when it names a channel, else the selection.
    VOrderedGroup& GetNextPrevSelection();

    // Empties the group and fills it from stored group 1 to 1000 when that
    // group exists in its current form.
    static void GetGroup(VOrderedGroup& group, uint16_t number);
    // The channels console 9001 to 9032 is given; all 2000 channels for any
    // other console and whenever no usable partition is stored.
    static VChannelBits GetPartitionBits(uint16_t consoleID);

protected:
    uint32_t value = 0;
    VOrderedGroup selection;
    VOrderedGroup group;
    std::set<uint8_t> selectedDevices;
    VChannelBits channels;
};
