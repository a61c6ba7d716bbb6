#include "foundation/VEventMsg.h"

#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VMsgGlue.h"
#include "platform/probes/StaticProbes.h"

#include <sstream>

namespace {

constexpr uint16_t kEventDestination = 10001;
constexpr uint16_t kOpenEvent = 53;
constexpr uint16_t kWindowNameKey = 176;

struct WindowName {
    uint16_t id;
    const char* name;
};

// Searched in this order; the first match wins.
const WindowName kWindows[] = {
    {5600, "Show File Manager"},
    {8000, "Log"},
    {5700, "Progress"},
    {30000, "3D Graphic"},
    {3200, "Snapshot Filter"},
    {3250, "Snapshot Data"},
    {4200, "Board Cue"},
    {4300, "Timecode"},
    {4350, "Timecode Data"},
    {9100, "Preset Data"},
    {9300, "Color Palette Data"},
    {9400, "Beam Palette Data"},
    {4800, "Color Prefs Window"},
    {9600, "Intensity Status"},
    {25000, "Cue Sheet"},
    {24100, "3D Location"},
    {24000, "Patch"},
    {19000, "Plan View"},
    {24200, "DMX Setup"},
    {27000, "Effect"},
    {27100, "Set"},
    {27200, "Sequence"},
    {3500, "Macro"},
    {29000, "Kx15 Color"},
    {14900, "Media Setup"},
    {14000, "Media"},
    {9250, "Cue Data"},
    {3000, "Versions"},
    {10000, "Configuration"},
    {7000, "Channel Select"},
    {17500, "Wendal Palette"},
    {31000, "Dynamics"},
    {6000, "Manual Control"},
    {4100, "Settings"},
    {4900, "Calibrate Screen"},
    {4950, "Ethernet & Front Panel"},
    {26000, "Submaster"},
    {4600, "Keypad"},
    {9050, "Luminaire Status"},
    {5641, "Dimmer Curve"},
    {18100, "Timing-Filter"},
    {12530, "Update Profiles"},
};

} // namespace

VEventMsgStorage::VEventMsgStorage()
    : mDescArea(mEventBuffer + kMsgHeaderSize + kEventDescOffset, kEventDescCapacity) {
    std::memset(mEventBuffer, 0, sizeof(mEventBuffer));
}

VEventMsg::VEventMsg(uint16_t eventID) : VCDescStream(&mDescArea, false) {
    *GetMsgPtr() = ZKHeader{kConsoleHIEvent, 0, gConsoleID, kEventDestination, kEventDescOffset};
    uint8_t* d = RawData();
    std::memcpy(d + kEventIDOffset, &eventID, 2);
    d[kEventVersionOffset] = kEventEncodingVersion;
    d[kEventCountOffset] = 0;
}

VEventMsg::VEventMsg(uint16_t eventID, uint16_t keyword) : VEventMsg(eventID) {
    WriteKeyword(keyword);
}

VEventMsg::VEventMsg(uint16_t eventID, uint16_t key, uint32_t value) : VEventMsg(eventID) {
    WriteUInt(key, value, false);
}

VEventMsg::VEventMsg(uint16_t eventID, uint16_t key, uint32_t value, uint16_t keyword) : VEventMsg(eventID) {
    WriteUInt(key, value, false);
    WriteKeyword(keyword);
}

VEventMsg::VEventMsg(uint16_t eventID, uint16_t key1, uint32_t value1, uint16_t key2, uint32_t value2)
    : VEventMsg(eventID) {
    WriteUInt(key1, value1, false);
    WriteUInt(key2, value2, false);
}

VEventMsg::~VEventMsg() = default;

uint16_t VEventMsg::GetEventID() {
    uint16_t id;
    std::memcpy(&id, RawData() + kEventIDOffset, 2);
    return id;
}

uint8_t VEventMsg::GetDescCount() {
    return RawData()[kEventCountOffset];
}

void VEventMsg::DescDone(uint32_t level) {
    if (level != 0) return;
    uint8_t* d = RawData();
    ++d[kEventCountOffset];
    SetMsgDataLength(static_cast<uint16_t>(mDescArea.GetPosition() + kEventDescOffset));
    // Kept behind the last descriptor; the next one overwrites it.
    static const uint8_t kTerminator[2] = {0, 0};
    Write(kTerminator, 2);
}

void VEventMsg::Send() {
    ZKHeader* h = GetMsgPtr();
    uint32_t check = VEventUtil::SanityCheckEvent(h, false);
    // A full area dropped a descriptor whole; the count still names it, and
    // one missing descriptor passes the check as the terminator.
    if (check >= 0x10000 || mDescArea.IsFull()) {
        uint16_t w0, w1;
        std::memcpy(&w0, RawData() + kEventDescOffset, 2);
        std::memcpy(&w1, RawData() + kEventDescOffset + 2, 2);
        VLog::LogFmt(130, "Error: Discarding bad event with ID %d, count %d (0x%x 0x%x).", GetEventID(),
                     GetDescCount(), w0, w1);
        return;
    }
    if (platform::ProbeEventSentEnabled()) {
        std::ostringstream text;
        VEventUtil::Instance()->EventToText(h, text, true);
        platform::FireProbeEventSent(text.str().c_str());
    }
    if (platform::ProbeMsgEnabled()) {
        char dump[101];
        Dump(dump, sizeof(dump));
        platform::FireProbeMsg(h->msgID, dump);
    }
    TRef<VMsg*> ref(this);
    if (VMsgGlue* glue = GetMsgGlue()) glue->SendMsg(ref);
}

const char* VEventMsg::GetWindowName(uint16_t windowID) {
    for (const WindowName& w : kWindows)
        if (w.id == windowID) return w.name;
    return nullptr;
}

VEventMsg* VEventMsg::NewOpenWindowEvent(uint16_t windowID) {
    const char* name = GetWindowName(windowID);
    if (!name) return nullptr;
    VEventMsg* msg = new VEventMsg(kOpenEvent);
    msg->WriteCString(kWindowNameKey, name);
    return msg;
}
