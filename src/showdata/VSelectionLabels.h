#pragma once

#include "foundation/TRef.h"
#include "foundation/VData.h"

#include <cstdint>
#include <string>

// One parameter's label record as a profile keeps it: six names of eight
// bytes, the first and fourth in upper case.
struct SelectionLabelNames {
    static constexpr size_t kNameBytes = 8;
    char names[6][kNameBytes];
};
static_assert(sizeof(SelectionLabelNames) == 48);

// The shared table of the 59 parameter labels used to name parameters in
// selections: one counted buffer of a u32 total length, a u16 record count
// and per parameter its number and its six names.
class VSelectionLabels {
public:
    static constexpr uint16_t kRecordCount = 59;
    static constexpr size_t kRecordBytes = 1 + sizeof(SelectionLabelNames);
    // The selectors of the two names a selection shows.
    static constexpr int kSelectorName = 296;
    static constexpr int kSelectorDynamicName = 323;

    VSelectionLabels() = delete;

    // Replaces the held table by one built from the records, parameters 1
    // to 59 in order.
    static void Update(const SelectionLabelNames (&records)[kRecordCount]);
    // From the count on; null when no table is held.
    static const uint8_t* GetData();
    // "--" for another selector or a parameter the table lacks; empty
    // without a table.
    static std::string GetLabel(uint16_t parameter, int selector);
    // Drops the held table.
    static void Clear();
};
