#include "foundation/VDescMsg.h"

#include "foundation/VEventMsg.h"
#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VMsgGlue.h"

namespace {

const char* CommName() {
    VMsgGlue* glue = GetMsgGlue();
    const char* name = glue ? glue->GetCommDebugName() : nullptr;
    return name ? name : "";
}

} // namespace

VDescMsg::VDescMsg(ZKHeader* eventMsg) : mMsg(eventMsg) {
    if (!mMsg) return;
    if ((mMsg->msgDataLength & kMsgLengthMask) > kEventVersionOffset) {
        uint8_t* version = reinterpret_cast<uint8_t*>(mMsg) + kMsgHeaderSize + kEventVersionOffset;
        if (*version <= 7) {
            VCDesc::ConvertFromVDesc(mMsg);
            *version = kEventEncodingVersion;
        }
    }
    mCheck = VEventUtil::SanityCheckEvent(mMsg, false);
    if (mCheck > 0xFFFF) VLog::LogFmt(130, "%s Error: Received bad event.", CommName());
}

const uint8_t* VDescMsg::Data() const {
    return reinterpret_cast<const uint8_t*>(mMsg) + kMsgHeaderSize;
}

const uint8_t* VDescMsg::DataEnd() const {
    uint32_t length = mMsg->msgDataLength & kMsgLengthMask;
    if (length > kMaxMsgDataLength) length = kMaxMsgDataLength;
    return Data() + length;
}

uint16_t VDescMsg::GetEventID() const {
    if (!mMsg || (mMsg->msgDataLength & kMsgLengthMask) < 2) return 0;
    uint16_t id;
    std::memcpy(&id, Data() + kEventIDOffset, 2);
    return id;
}

uint8_t VDescMsg::GetCount() const {
    if (!mMsg || (mMsg->msgDataLength & kMsgLengthMask) <= kEventCountOffset) return 0;
    return Data()[kEventCountOffset];
}

VCDesc VDescMsg::First() const {
    if (!mMsg || DataEnd() < Data() + kEventDescOffset) return VCDesc::sNullDescriptor;
    return VCDesc::CreateVCDesc(Data() + kEventDescOffset,
                                static_cast<uint32_t>(DataEnd() - Data() - kEventDescOffset));
}

VCDesc VDescMsg::NthItem(int16_t n, int16_t* key) const {
    VCDesc d = VCDesc::sNullDescriptor;
    if (n <= GetCount()) {
        d = First();
        for (int i = 1; i < n && !d.IsTerminator(); ++i) d = d.SafeNextDesc(0, DataEnd());
        if (d.IsTerminator()) d = VCDesc::sNullDescriptor;
    }
    if (key) *key = static_cast<int16_t>(d.GetKey());
    return d;
}

uint32_t VDescMsg::KeyIndex(uint16_t key) const {
    VCDesc d = First();
    for (uint32_t i = 1; i <= GetCount() && !d.IsTerminator(); ++i, d = d.SafeNextDesc(0, DataEnd()))
        if (d.GetKey() == key) return i;
    return 0;
}

VCDesc VDescMsg::KeyItem(uint16_t key) const {
    uint32_t index = KeyIndex(key);
    return index ? NthItem(static_cast<int16_t>(index)) : VCDesc::sNullDescriptor;
}
