#include "app/patchops/ShowController.h"

#include "fixtures/CueRecord.h"
#include "fixtures/TCVal.h"
#include "foundation/OvLog.h"

#include <cstring>
#include <mutex>
#include <string>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

constexpr int32_t kLastValidPacked = 0x175959FF;

// A text typed as a timecode, or none when it is not one of this day.
bool ReadTimecode(const std::string& text, TCVal& out) {
    const TCVal tc = TCValFromUserString(text);
    if (tc.tcInt > kLastValidPacked || tc.tcDouble < 0 || tc.tcDouble >= 86400) return false;
    out = tc;
    return true;
}

// The engine reads the text object under the object's own lock; the
// process-wide text lock stands for it, as a string handle has none.
std::string TextOf(const PlString& text) {
    std::lock_guard guard(FixtureSupport::CustomValueLock());
    return text.str();
}

int Validate(perThreadSupportRec* half) {
    if (half->customString.isNil()) return 0;
    const PlString text = half->customString;
    const std::string value = TextOf(text);
    switch (half->supportVal) {
    case ShowController::kSequenceSupportValue:
        return value.empty() ? 0 : 1;
    case ShowController::kTimecodeSupportValue: {
        if (value.empty()) return 0;
        TCVal tc;
        return ReadTimecode(value, tc) ? 1 : -1;
    }
    default:
        OvPrintf("kFixtureSupportValidateValue %d, %s\n", half->supportVal, value.c_str());
        return -1;
    }
}

int Store(perThreadSupportRec* half) {
    if (half->customString.isNil() || !half->qdata) return 0;
    std::string value = TextOf(half->customString);
    switch (half->supportVal) {
    case ShowController::kSequenceSupportValue:
        break;
    case ShowController::kTimecodeSupportValue:
        if (!value.empty()) {
            TCVal tc;
            if (!ReadTimecode(value, tc)) return 0;
            char key[16];
            std::snprintf(key, sizeof key, "%08x", static_cast<unsigned>(tc.tcInt));
            value = key;
        }
        break;
    default:
        return 0;
    }
    const size_t n = value.size();
    const size_t length = n + 10 + (n & 1);
    const uint16_t room = CueGetWord(half->qdata, kCueLengthOffset);
    if (length > room) return 0;
    std::memcpy(half->qdata + kCueTextOffset, value.c_str(), n + 1);
    CueSetWord(half->qdata, kCueLengthOffset, static_cast<uint16_t>(length));
    CueSetWord(half->qdata, kCueFadeTimeOffset, 0);
    return static_cast<int>(length);
}

void ValueChanged(perThreadSupportRec* half) {
    if (!half->qdata) return;
    const int ident = CueRecordControlIdent(half->qdata);
    if (ident != 1 && ident != 3) return;
    // The text at byte 8, up to its zero inside the record.
    const size_t length = CueRecordLength(half->qdata);
    if (length <= kCueTextOffset) return;
    const char* text = reinterpret_cast<const char*>(half->qdata + kCueTextOffset);
    const void* zero = std::memchr(text, 0, length - kCueTextOffset);
    if (!zero) return;
    const size_t n = static_cast<size_t>(static_cast<const char*>(zero) - text);
    const PlString value = PlString::stringWithBytes(text, n, platform::PlStringEncoding::UTF8);
    if (value.isNil()) return;
    const PlDictionary info = PlDictionary::dictionaryWith({{"ControlIdent", PlNumber::of(ident)},
                                                            {"ControlValue", value},
                                                            {"NotificationType", PlNumber::of(4)}});
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kFixtureControllerNotification, nullptr,
                                                                        info);
}

} // namespace

int ShowController::performAction(int action, const fixtureSupportRec*, perThreadSupportRec* half) {
    if (!half) return 0;
    switch (action) {
    case kFixtureSupportValidateValue:
        return Validate(half);
    case kFixtureSupportStoreValue:
        return Store(half);
    case kFixtureSupportValueChanged:
        ValueChanged(half);
        return 0;
    default:
        return 0;
    }
}
