#include "showdata/VSelectionLabels.h"

#include <cstring>
#include <vector>

namespace {

TRef<VData*>& Held() {
    static TRef<VData*> held;
    return held;
}

} // namespace

void VSelectionLabels::Update(const SelectionLabelNames (&records)[kRecordCount]) {
    std::vector<uint8_t> bytes;
    bytes.reserve(2 + kRecordCount * kRecordBytes);
    bytes.push_back(static_cast<uint8_t>(kRecordCount & 0xFF));
    bytes.push_back(static_cast<uint8_t>(kRecordCount >> 8));
    for (uint16_t i = 0; i < kRecordCount; ++i) {
        bytes.push_back(static_cast<uint8_t>(i + 1));
        const auto* names = reinterpret_cast<const uint8_t*>(&records[i]);
        bytes.insert(bytes.end(), names, names + sizeof(SelectionLabelNames));
    }
    TRef<VData*> data = new VData(bytes.data(), static_cast<unsigned int>(bytes.size()));
    if (data->GetBuffer() != nullptr) Held() = data;
}

const uint8_t* VSelectionLabels::GetData() {
    return Held() ? Held()->GetBytes() : nullptr;
}

std::string VSelectionLabels::GetLabel(uint16_t parameter, int selector) {
    const TRef<VData*>& held = Held();
    if (!held || held->GetBuffer() == nullptr) return std::string();
    const uint8_t* p = held->GetBytes();
    const uint32_t length = held->GetLength();
    if (length < 2) return "--";
    uint16_t count;
    std::memcpy(&count, p, 2);
    for (uint32_t i = 0; i < count && 2 + (i + 1) * kRecordBytes <= length; ++i) {
        const uint8_t* record = p + 2 + i * kRecordBytes;
        if (record[0] != parameter) continue;
        int name;
        if (selector == kSelectorName)
            name = 0;
        else if (selector == kSelectorDynamicName)
            name = 3;
        else
            return "--";
        const char* text = reinterpret_cast<const char*>(record + 1 + name * SelectionLabelNames::kNameBytes);
        return std::string(text, strnlen(text, SelectionLabelNames::kNameBytes));
    }
    return "--";
}

void VSelectionLabels::Clear() {
    Held() = nullptr;
}
