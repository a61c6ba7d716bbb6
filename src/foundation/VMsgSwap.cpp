#include "foundation/VMsgSwap.h"

#include "foundation/VCDesc.h"
#include "foundation/VLog.h"

namespace {

void SwapWord(uint8_t* p) {
    std::swap(p[0], p[1]);
}

void SwapLong(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

uint16_t PeekWord(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Walks the fields of one message, bounded by its data length.
class Fields {
public:
    explicit Fields(ZKHeader* h)
        : mHeader(h), mData(reinterpret_cast<uint8_t*>(h) + kMsgHeaderSize),
          mLength(h->msgDataLength & kMsgLengthMask) {}

    int Length() const { return mLength; }
    uint8_t Sub() const { return mHeader->msgSubID; }
    const uint8_t* Data() const { return mData; }
    // The first word as a number: received data are still big-endian.
    uint16_t FirstWord() const {
        if (mLength < 2) return 0;
        uint16_t w = PeekWord(mData);
        return VMsg::IsConvertingFromNetwork() ? static_cast<uint16_t>(w >> 8 | w << 8) : w;
    }
    bool IsSplit() const { return mHeader->msgDest == kSplitAddress; }

    // A field that does not fit is skipped with a log line; the walk goes on.
    void W(int offset) {
        if (offset + 2 <= mLength) {
            SwapWord(mData + offset);
        } else {
            BoundsError();
        }
    }
    void L(int offset) {
        if (offset + 4 <= mLength) {
            SwapLong(mData + offset);
        } else {
            BoundsError();
        }
    }
    void Words(int from, int count) {
        for (int i = 0; i < count; ++i) W(from + 2 * i);
    }

    // Record lists: a record that does not lie within the data ends the list
    // and marks the message invalid.
    bool Fits(int offset, int size) const { return offset >= 0 && size >= 0 && offset + size <= mLength; }
    void Invalid() {
        VLog::Log(6, "Invalid message data length ", mLength, ", message ID ", mHeader->msgID);
        mHeader->msgID = kMsgInvalid;
    }

private:
    void BoundsError() { VLog::Log(66, "Bounds errors swapping show data or message data"); }

    ZKHeader* mHeader;
    uint8_t* mData;
    int mLength;
};

void CheckNativeEnd(ZKHeader* h, int converted, uint16_t nativeWordEnd) {
    if (h->msgDest == kSplitAddress && converted < 4) converted = 4;
    if (nativeWordEnd > converted)
        VLog::LogFmt(128, "Possible unswapped offset %d, expected at least %d, message ID %d", converted,
                     nativeWordEnd, h->msgID);
}

// Records of `size` bytes from `from`, as many as the sub-ID counts.
template <class Fn>
void SubRecords(Fields& f, int from, int size, Fn convert) {
    for (int i = 0; i < f.Sub(); ++i) {
        int at = from + i * size;
        if (!f.Fits(at, size)) {
            f.Invalid();
            return;
        }
        convert(at);
    }
}

// Records of `words` 16-bit words followed by a byte string (a length byte
// and that many bytes), as many as the sub-ID counts.
void SubRecordsWithString(Fields& f, int from, int words) {
    int at = from;
    for (int i = 0; i < f.Sub(); ++i) {
        int head = 2 * words;
        if (!f.Fits(at, head + 1) || !f.Fits(at + head + 1, f.Data()[at + head])) {
            f.Invalid();
            return;
        }
        f.Words(at, words);
        at += head + 1 + f.Data()[at + head];
    }
}

void Swap_Configuration(ZKHeader* h, uint16_t) {
    Fields f(h);
    SubRecords(f, 0, 12, [&](int at) { f.Words(at, 4); });
}

void Swap_LoadModule(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.Words(0, 2);
}

void Swap_ConsoleRegistration(ZKHeader* h, uint16_t) {
    Fields f(h);
    if (f.Sub() != 0) {
        f.W(2);
        if (f.Length() == 40) {
            f.L(4);
            f.W(8);
            f.L(10);
            f.W(14);
            f.Words(34, 3);
            return;
        }
    } else if (f.Length() == 896) {
        for (int r = 0; r < 32; ++r) {
            f.W(r * 28 + 2);
            f.L(r * 28 + 4);
            f.W(r * 28 + 8);
        }
        return;
    }
    VLog::Log(130, "Console Ping received from console with different software version");
}

void Swap_Patch(ZKHeader* h, uint16_t) {
    Fields f(h);
    int from = f.IsSplit() ? 4 : 0;
    switch (f.Sub()) {
    case 3:
        f.Words(from, 3);
        break;
    case 4:
        f.Words(from, 11);
        break;
    case 7:
        f.Words(from, 2);
        break;
    case 11:
        f.Words(from, 1);
        break;
    default:
        break;
    }
}

void Swap_WordList(ZKHeader* h, uint16_t) {
    Fields f(h);
    SubRecords(f, 0, 2, [&](int at) { f.W(at); });
}

void Swap_Preset(ZKHeader* h, uint16_t) {
    Fields f(h);
    switch (f.Sub()) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 10:
        f.W(0);
        break;
    case 7:
    case 8:
    case 11:
        f.Words(0, 2);
        break;
    case 9:
        f.W(0);
        f.W(18);
        f.W(20);
        break;
    default:
        break;
    }
}

void Swap_Upload(ZKHeader* h, uint16_t) {
    Fields f(h);
    SubRecordsWithString(f, 0, 2);
}

void Swap_Download(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.W(4);
    f.W(6);
    SubRecordsWithString(f, 8, 1);
}

void Swap_UploadParameterDefaults(ZKHeader* h, uint16_t) {
    Fields f(h);
    if (f.Length() >= 18) f.Words(0, 9);
}

void Swap_DownloadDefaults(ZKHeader* h, uint16_t) {
    Fields f(h);
    int n = f.Length();
    if (n == 3 || n == 4 || n == 5) return;
    f.Words(4, (n - 4) / 2);
}

void Swap_Cue(ZKHeader* h, uint16_t) {
    Fields f(h);
    switch (f.Sub()) {
    case 1:
        f.W(0);
        f.Words(18, 4);
        break;
    case 2:
    case 3:
    case 5:
        f.W(0);
        break;
    case 4:
    case 6:
        f.Words(0, 2);
        break;
    case 7:
        f.W(0);
        f.W(18);
        f.W(20);
        break;
    default:
        break;
    }
}

void Swap_SubmasterCueRecall(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.Words(0, 4);
}

void Swap_SubmasterState(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.L(0);
    f.L(4);
    f.L(8);
}

void Swap_SubmasterRateUpdate(ZKHeader* h, uint16_t) {
    Fields f(h);
    int pairs = f.Length() / 4;
    if (pairs > 30) pairs = 30;
    f.Words(0, 2 * pairs);
}

void CopyChannelFields(Fields& f) {
    if (f.Sub() != 0 && f.Length() >= 36) f.Words(0, 18);
}

void Swap_CopyChannel(ZKHeader* h, uint16_t) {
    Fields f(h);
    CopyChannelFields(f);
}

void Swap_MaxCueTime(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.L(0);
    f.W(4);
}

void Swap_EffectState(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.Words(0, 9);
}

void Swap_EffectSequence(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.W(0);
    int records = (f.Length() - 2) / 26;
    for (int r = 0; r < records; ++r) {
        int at = 2 + 26 * r;
        if (f.Data()[at + 1] == 0x81) {
            f.W(at + 2);
        } else {
            f.Words(at + 4, 3);
        }
        f.Words(at + 20, 3);
    }
}

void Swap_EffectTriggerStep(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.Words(0, 2);
    f.Words(20, 2);
}

void Swap_LuminaireState(ZKHeader* h, uint16_t) {
    Fields f(h);
    SubRecords(f, 0, 6, [&](int at) {
        f.W(at);
        f.L(at + 2);
    });
}

void Swap_SetDMXAddresses(ZKHeader* h, uint16_t) {
    Fields f(h);
    if (f.Sub() == 1 || f.Sub() == 4 || f.Sub() == 6) f.W(0);
}

void Swap_Fan(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.Words(0, f.Length() / 2);
}

bool InRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

void Swap_ManualCommand(ZKHeader* h, uint16_t) {
    Fields f(h);
    // The layout is decided by the first word, read before it is converted.
    uint16_t first = f.FirstWord();
    int sub = f.Sub();
    if (sub == 8) {
        // The copy-channel fields start with the first word itself.
        if (f.Length() >= 36) {
            f.Words(0, 18);
        } else if (f.Length() >= 2) {
            f.W(0);
        }
        return;
    }
    if (f.Length() >= 2) f.W(0);
    if (first == 1 && sub == 54) return f.Words(2, 3);
    if (first == 1 && InRange(sub, 50, 53)) return f.W(2);
    if (first == 13 && InRange(sub, 51, 52)) return f.W(2);
    if ((first == 19 || first == 48) && (f.Length() == 8 || InRange(sub, 51, 55))) return f.Words(2, 3);

    int base = first == 0 ? 20 : 4;
    if (InRange(sub, 1, 3) || InRange(sub, 10, 13) || InRange(sub, 18, 20) || InRange(sub, 25, 27) ||
        InRange(sub, 32, 39) || sub == 41 || sub == 42) {
        f.W(2);
        f.W(base);
    } else if (InRange(sub, 4, 7) || InRange(sub, 14, 17) || InRange(sub, 21, 24) || InRange(sub, 28, 31) ||
               sub == 51) {
        f.W(2);
    } else if (sub == 9) {
        f.W(2);
        f.W(20);
        f.W(22);
    } else if (sub == 40) {
        f.W(2);
        f.Words(base, 5);
        f.L(base + 10);
        f.W(base + 14);
    } else if (sub == 43) {
        f.Words(2, 4);
    }
}

void Swap_ConsoleState(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.Words(18, 4);
    f.L(26);
    f.Words(46, 3);
    f.L(88);
}

void Swap_ConsoleSubmasterState(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.W(0);
    f.L(2);
    f.W(6);
    f.W(8);
    f.L(12);
    f.L(16);
    f.L(20);
    f.W(24);
    f.L(26);
    f.W(30);
    f.W(32);
    f.L(36);
}

void Swap_MultiConsoleNotificationData(ZKHeader* h, uint16_t) {
    Fields f(h);
    // A zero offset reads the same in either order.
    bool firstPiece =
        f.Length() >= 4 && f.Data()[0] == 0 && f.Data()[1] == 0 && f.Data()[2] == 0 && f.Data()[3] == 0;
    f.L(0);
    if (firstPiece) {
        f.W(4);
        f.W(6);
        f.L(8);
        f.L(12);
    }
}

void Swap_FrontPanelIO(ZKHeader* h, uint16_t) {
    Fields f(h);
    if (f.Sub() <= 6) f.Words(0, 3);
}

void Swap_FrontPanelLED(ZKHeader* h, uint16_t) {
    Fields f(h);
    if (InRange(f.Sub(), 2, 4)) f.Words(0, 2);
}

void Swap_BonjourConnection(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.L(0);
    f.L(4);
}

void Swap_ShowFileStamp(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.Words(0, 2);
    f.L(4);
    f.Words(8, 3);
}

void Swap_ConsoleHIEvent(ZKHeader* h, uint16_t) {
    Fields f(h);
    f.W(0);
    if (f.Length() < 3) return;
    uint8_t* version = reinterpret_cast<uint8_t*>(h) + kMsgHeaderSize + 2;
    if (*version <= 7) {
        bool converted = VCDesc::ConvertFromVDesc(h);
        *version = 8;
        if (!converted) h->msgID = kMsgInvalid;
    }
}

void SwapRecordWords(unsigned char* record, std::initializer_list<int> offsets) {
    for (int o : offsets) SwapWord(record + o);
}

} // namespace

void SWAP_No_Swap(ZKHeader* h, uint16_t nativeWordEnd) {
    CheckNativeEnd(h, 0, nativeWordEnd);
}

void SWAP_Payload_1_Word(ZKHeader* h, uint16_t nativeWordEnd) {
    Fields f(h);
    f.W(0);
    CheckNativeEnd(h, 2, nativeWordEnd);
}

void SWAP_Payload_1_Long(ZKHeader* h, uint16_t nativeWordEnd) {
    Fields f(h);
    f.L(0);
    CheckNativeEnd(h, 4, nativeWordEnd);
}

void SWAP_Payload_2_Words(ZKHeader* h, uint16_t nativeWordEnd) {
    Fields f(h);
    f.Words(0, 2);
    CheckNativeEnd(h, 4, nativeWordEnd);
}

void SWAP_Payload_2_Longs(ZKHeader* h, uint16_t nativeWordEnd) {
    Fields f(h);
    f.L(0);
    f.L(4);
    CheckNativeEnd(h, 8, nativeWordEnd);
}

void SWAP_ParamInfo(ParamInfo& info) {
    SwapRecordWords(reinterpret_cast<unsigned char*>(&info), {2, 4, 6, 8, 10, 20, 22, 24});
}

void SWAP_ParamInfo_FROM_BIG_ENDIAN_TO_NATIVE(ParamInfo& info) {
    SWAP_ParamInfo(info);
}

void SWAP_ParamInfo_Vers3_FROM_BIG_ENDIAN_TO_NATIVE(ParamInfo_Vers3& info) {
    SwapRecordWords(reinterpret_cast<unsigned char*>(&info), {2, 4, 6, 16, 18, 20});
}

void SWAP_AddCoreSwappers() {
    for (uint8_t id : {1,  5,  6,  7,  9,  14,  15,  17,  21,  27,  28, 29, 32,
                       36, 37, 44, 63, 65, 210, 234, 235, 236, 247, 18, 20, 23})
        VMsg::InstallMsgSwapper(id, SWAP_No_Swap);
    for (uint8_t id : {45, 48, 49, 52, 53, 60, 62, 221, 31}) VMsg::InstallMsgSwapper(id, SWAP_Payload_1_Word);
    VMsg::InstallMsgSwapper(kCmdSystemSettings, SWAP_Payload_1_Long);
    VMsg::InstallMsgSwapper(kMsgError, SWAP_Payload_2_Words);
    VMsg::InstallMsgSwapper(kMsgConfiguration, Swap_Configuration);
    VMsg::InstallMsgSwapper(kMsgLoadModuleDownload, Swap_LoadModule);
    VMsg::InstallMsgSwapper(kMsgConsoleRegistration, Swap_ConsoleRegistration);
    VMsg::InstallMsgSwapper(kCmdPatch, Swap_Patch);
    VMsg::InstallMsgSwapper(kReqPatchConfiguration, Swap_WordList);
    VMsg::InstallMsgSwapper(kCmdPreset, Swap_Preset);
    VMsg::InstallMsgSwapper(kMsgUploadPreset, Swap_Upload);
    VMsg::InstallMsgSwapper(kMsgUploadCueData, Swap_Upload);
    VMsg::InstallMsgSwapper(kMsgDownloadPresets, Swap_Download);
    VMsg::InstallMsgSwapper(kMsgDownloadCueData, Swap_Download);
    VMsg::InstallMsgSwapper(kMsgUploadParameterDefaults, Swap_UploadParameterDefaults);
    VMsg::InstallMsgSwapper(kMsgDownloadParameterDefaults, Swap_DownloadDefaults);
    VMsg::InstallMsgSwapper(kMsgEffectSetDownload, Swap_DownloadDefaults);
    VMsg::InstallMsgSwapper(kCmdCue, Swap_Cue);
    VMsg::InstallMsgSwapper(kMsgSubmasterCueRecall, Swap_SubmasterCueRecall);
    VMsg::InstallMsgSwapper(kMsgSubmasterState, Swap_SubmasterState);
    VMsg::InstallMsgSwapper(kCmdSubmasterRateUpdate, Swap_SubmasterRateUpdate);
    VMsg::InstallMsgSwapper(kCmdCopyChannel, Swap_CopyChannel);
    VMsg::InstallMsgSwapper(kMsgCopyChannelToMac, Swap_CopyChannel);
    VMsg::InstallMsgSwapper(kMsgMaxCueTime, Swap_MaxCueTime);
    VMsg::InstallMsgSwapper(kReqEffectSetDownload, Swap_WordList);
    VMsg::InstallMsgSwapper(kCmdEffectState, Swap_EffectState);
    VMsg::InstallMsgSwapper(kCmdEffectSet, Swap_LoadModule);
    VMsg::InstallMsgSwapper(kCmdEffectSequence, Swap_EffectSequence);
    VMsg::InstallMsgSwapper(kCmdEffectTriggerStep, Swap_EffectTriggerStep);
    VMsg::InstallMsgSwapper(kMsgLuminaireState, Swap_LuminaireState);
    VMsg::InstallMsgSwapper(kCmdSetDMXAddresses, Swap_SetDMXAddresses);
    VMsg::InstallMsgSwapper(kCmdFan, Swap_Fan);
    VMsg::InstallMsgSwapper(kCmdManualCommand, Swap_ManualCommand);
    VMsg::InstallMsgSwapper(kCmdConsoleState, Swap_ConsoleState);
    VMsg::InstallMsgSwapper(kCmdConsoleSubmasterState, Swap_ConsoleSubmasterState);
    VMsg::InstallMsgSwapper(kMsgMultiConsoleNotificationData, Swap_MultiConsoleNotificationData);
    VMsg::InstallMsgSwapper(kMsgFrontPanelIO, Swap_FrontPanelIO);
    VMsg::InstallMsgSwapper(kMsgFrontPanelLED, Swap_FrontPanelLED);
    VMsg::InstallMsgSwapper(kBonjourConnectionMsg, Swap_BonjourConnection);
    VMsg::InstallMsgSwapper(kMsgShowFileStamp, Swap_ShowFileStamp);
    VMsg::InstallMsgSwapper(kConsoleHIEvent, Swap_ConsoleHIEvent);
}
