#include "foundation/SbLog.h"

#include "foundation/VCueNumber.h"
#include "foundation/VMsg.h"
#include "foundation/VQueueGlue.h"
#include "foundation/VUtilities.h"
#include "platform/text/AbsoluteTime.h"

#include <cstring>
#include <string>

SbLog* SbLog::sLogThread = nullptr;
std::atomic<uint32_t> SbLog::sFilter{0x1C};

namespace {
std::atomic<SbLogShowDataLookup*> sLookup{nullptr};

std::string Str(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

VStr255 FromStr(const std::string& s) {
    return VStr255(s.data(), static_cast<unsigned char>(std::min<size_t>(s.size(), 255)));
}

// Replaces every "\<letter><digits>" with what replace answers (nothing
// answered leaves the marker), scanning on behind each replacement.
template <class Replace>
void ReplaceMarkers(VStr255& text, char letter, Replace replace) {
    std::string s = Str(text);
    size_t at = 0;
    while ((at = s.find(std::string("\\") + letter, at)) != std::string::npos) {
        size_t digits = at + 2;
        size_t end = digits;
        uint64_t n = 0;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
            if (n < 100000000) n = n * 10 + (s[end] - '0');
            ++end;
        }
        if (end == digits) {
            at = digits;
            continue;
        }
        std::string replacement;
        if (!replace(n, replacement)) {
            at = end;
            continue;
        }
        s.replace(at, end - at, replacement);
        at += replacement.size();
    }
    text = FromStr(s);
}
} // namespace

void SbLog::InstallShowDataLookup(SbLogShowDataLookup* lookup) {
    sLookup = lookup;
}

SbLogShowDataLookup* SbLog::InstalledShowDataLookup() {
    return sLookup.load();
}

SbLog::SbLog() {
    sLogThread = this;
    try {
        mFile = std::make_unique<SbLogFile>();
    } catch (...) {
        mDisabled = true;
    }
}

SbLog::~SbLog() {
    if (sLogThread == this) sLogThread = nullptr;
}

void SbLog::CueIndexToNumber(VStr255& text) {
    ReplaceMarkers(text, 'I', [](uint64_t n, std::string& out) {
        if (n < 1 || n > 10000) return false;
        SbLogShowDataLookup* lookup = sLookup.load();
        uint32_t cue = lookup ? lookup->CueNumberAtIndex(static_cast<uint16_t>(n)) : 0;
        out = cue ? "Cue " + Str(VCueNumberText(cue, false, false)) : "Cue Index " + std::to_string(n);
        return true;
    });
}

void SbLog::ProfileTypeToName(VStr255& text) {
    ReplaceMarkers(text, 'P', [](uint64_t n, std::string& out) {
        VStr255 name;
        SbLogShowDataLookup* lookup = sLookup.load();
        if (n >= 1 && n <= 255 && lookup && lookup->ProfileName(static_cast<uint8_t>(n), name))
            out = "Profile " + (name.Length() ? Str(name) : std::to_string(n));
        else
            out = "Profile *Unknown*";
        return true;
    });
}

void SbLog::HandleMsg(uint8_t id, uint8_t subID, uint16_t source, const void* data, uint16_t length) {
    if (id == 0 && subID == 1) {
        if (!mDisabled && mFile) mFile->Clear();
        return;
    }
    if (mDisabled || !mFile || (id != kMsgLog && id != kMsgError)) return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (!bytes) length = 0;
    SLogEntry entry{};
    VStr255 text;
    if (id == kMsgLog) {
        std::string raw(reinterpret_cast<const char*>(bytes), std::min<uint16_t>(length, 256));
        for (size_t at; (at = raw.find("\xE2\x80\xA2")) != std::string::npos;) raw.replace(at, 3, "\xA5");
        text = FromStr(raw);
        CueIndexToNumber(text);
        ProfileTypeToName(text);
        std::string s = Str(text);
        for (size_t at; (at = s.find("\n\r")) != std::string::npos;) s.erase(at, 2);
        if (size_t at = s.find("\\F"); at != std::string::npos) s.erase(at, 2);
        text = FromStr(s);
        entry.flags = subID;
    } else {
        int16_t first = 0, second = 0;
        if (length >= 2) std::memcpy(&first, bytes, 2);
        if (length >= 4) std::memcpy(&second, bytes + 2, 2);
        VStr255 device = subID < 90 ? VGetResourceString(2002, subID) : VStr255();
        std::string s = "Error " + std::to_string(first) + " (" + std::to_string(second) + ") from " +
                        Str(device) + " address " + std::to_string(source);
        text = FromStr(s);
        entry.flags = static_cast<uint8_t>(2 | (subID & 0xE0));
    }
    entry.source = source;
    entry.time = static_cast<int32_t>(platform::AbsoluteTimeGetCurrent());
    entry.text[0] = text.Length();
    std::memcpy(entry.text + 1, text.PStr() + 1, text.Length());
    mFile->AddLogEntry(entry);
}

void SbLog::HandleMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    const ZKHeader* h = msg->GetMsgPtr();
    // The data length as far as the message's buffer holds data.
    const int room = std::max(0, msg->GetBufferSize() - kMsgHeaderSize);
    const uint16_t length = static_cast<uint16_t>(std::min<int>(h->msgDataLength & kMsgLengthMask, room));
    HandleMsg(h->msgID, h->msgSubID, h->msgSource, reinterpret_cast<const uint8_t*>(h) + kMsgHeaderSize,
              length);
}

void SbLog::HandleNotify(uint16_t, uint32_t command, uint32_t argument) {
    switch (command) {
    case 1:
        ClearLog();
        break;
    case 2:
        DeleteLog();
        break;
    case 3:
        if (!mDisabled && mFile) mFile->ReadEntries(nullptr);
        break;
    case 10:
        sFilter = argument;
        break;
    default:
        break;
    }
}

void SbLog::PostCleared() {
    VQueueGlue* glue = GetQueueGlue();
    if (!glue || !glue->HasQueueRecord()) return;
    glue->SendNotification(kGlueMainThreadQueue, kTag, 1, 0, false);
    glue->SendNotification(kGlueConsoleSystemQueue, kTag, 1, 0, true);
}

void SbLog::ClearLog() {
    if (mFile) mFile->Clear();
    PostCleared();
}

void SbLog::DeleteLog() {
    mFile.reset();
    SbLogFile::DeleteFile();
    try {
        mFile = std::make_unique<SbLogFile>();
    } catch (...) {
        mDisabled = true;
    }
    PostCleared();
}

void SbLog::DisableRecovery() {
    mFile.reset();
    SbLogFile::DeleteFile();
    try {
        mFile = std::make_unique<SbLogFile>();
        mDisabled = false;
    } catch (...) {
        mDisabled = true;
    }
}

void SbLog::SetFilter(uint8_t level) {
    sFilter |= 1u << (level & 0x1F);
}

void SbLog::ClearFilter(uint8_t level) {
    sFilter &= ~(1u << (level & 0x1F));
}

bool SbLog::IsAllowable(uint8_t flags) {
    if (flags & 0x40) return true;
    const uint32_t filter = sFilter.load();
    const uint8_t level = flags & 0x1F;
    if (level == 8) return (filter & 0x1) && (filter & 0x10);
    return (filter >> level) & 1;
}

void SbLog::ProduceCrashLog(std::string& text) {
    if (!sLogThread || !sLogThread->mFile) return;
    std::string produced;
    sLogThread->mFile->ReadEntries(&produced);
    text = produced;
}
