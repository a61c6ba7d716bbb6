#include "control/midi/MidiPort.h"

#include "foundation/LineBudget.h"
#include "foundation/LogDropCounter.h"
#include "foundation/VLog.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

std::atomic<std::uint16_t> gMidiChannelMask{0xFFFF};

namespace zub {

LogDropCounter& MidiDrops() {
    static LogDropCounter* drops = new LogDropCounter("MIDI input"); // lives for the run
    return *drops;
}

namespace {

constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kEndOfExclusive = 0xF7;
constexpr std::uint8_t kSystemReset = 0xFF;
constexpr std::uint8_t kOpenExclusive = 255;

// Real-time bytes can arrive at clock rate; their lines are flood-checked so a
// clock source cannot fill the log.
constexpr unsigned char kDebugFlood = 0x80;
constexpr unsigned char kInfo = 4;

bool IsDigit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

} // namespace

MidiPort& MidiPort::Instance() {
    static MidiPort sThis([](int status, std::uint64_t data2, std::uint64_t data3) {
        notifyPlaythread(status, data2, data3);
    });
    return sThis;
}

MidiPort::MidiPort(MidiSink sink) : sink_(std::move(sink)) {}

int MidiPort::ExpectedBytes(std::uint8_t status, std::uint8_t* runningStatus) {
    if (status >= 0x80 && status <= 0xEF) {
        *runningStatus = status;
        return (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
    }
    switch (status) {
    case 0xF0:
        *runningStatus = 0;
        return kOpenExclusive;
    case 0xF1:
    case 0xF3:
        *runningStatus = 0;
        return 2;
    case 0xF2:
        *runningStatus = 0;
        return 3;
    case 0xF6:
        return 1;
    default:
        *runningStatus = 0;
        return 0;
    }
}

int MidiPort::BuildMessage(std::uint8_t b, int port, std::uint64_t timeStamp) {
    MidiStreamState& s = ports_[port & 1];
    if (b >= 0xF8) {
        if (b == kSystemReset) {
            s.expectedLength = 0;
            s.byteCount = 0;
            VLog::LogFmt(kDebugFlood, "MIDI reset received %d", b);
        } else {
            VLog::LogFmt(kDebugFlood, "MIDI ignore real-time message 0x%x", b);
        }
        return 0;
    }
    if (s.byteCount < 128) s.bytes[s.byteCount] = b;

    auto open = [&](std::uint8_t status) {
        s.bytes[0] = status;
        s.expectedLength = static_cast<std::uint8_t>(ExpectedBytes(status, &s.runningStatus));
        s.byteCount = s.expectedLength == 0 ? 0 : 1;
        if (s.expectedLength == 1) {
            Deliver(s, port & 1, timeStamp);
            return 1;
        }
        return 0;
    };

    if (b == kEndOfExclusive) {
        if (s.expectedLength == kOpenExclusive && s.byteCount >= 1 && s.byteCount <= 127) {
            ++s.byteCount;
            Deliver(s, port & 1, timeStamp);
            return 1;
        }
        s.byteCount = 0;
        s.expectedLength = 0;
        return 0;
    }
    if (b & 0x80) {
        if (s.byteCount > 0 && s.expectedLength == kOpenExclusive) {
            if (s.byteCount < 129) ++s.byteCount;
            Deliver(s, port & 1, timeStamp);
            return 1;
        }
        // A new status in the middle of an unfinished message starts afresh.
        return open(b);
    }
    if (s.byteCount > 0) {
        if (s.byteCount < 129) ++s.byteCount;
        if (s.expectedLength != kOpenExclusive && s.byteCount == s.expectedLength) {
            Deliver(s, port & 1, timeStamp);
            return 1;
        }
        return 0;
    }
    if (s.runningStatus != 0) {
        s.bytes[1] = b;
        s.bytes[0] = s.runningStatus;
        s.expectedLength = static_cast<std::uint8_t>(ExpectedBytes(s.runningStatus, &s.runningStatus));
        s.byteCount = 2;
        if (s.expectedLength == 2) {
            Deliver(s, port & 1, timeStamp);
            return 1;
        }
    }
    return 0;
}

void MidiPort::Deliver(MidiStreamState& s, int port, std::uint64_t timeStamp) {
    const int count = s.byteCount;
    const int expected = s.expectedLength;
    const int index = messageIndex_;
    s.byteCount = 0;
    s.expectedLength = 0;
    messageIndex_ = (messageIndex_ + 1) % kRingSlots;
    if (count >= 127) {
        if (MidiDrops().drop("port " + std::to_string(port), "overlong message"))
            std::printf("MIDI invalid msg size count %d datalength %d iData %d\n", count, expected,
                        s.bytes[std::min(count, 128) - 1]);
        return;
    }
    std::uint8_t* slot = sMessage[index];
    std::memset(slot, 0, kSlotBytes);
    std::memcpy(slot, s.bytes, static_cast<std::size_t>(count));
    slot[127] = static_cast<std::uint8_t>(port);
    lengths_[index] = static_cast<std::uint8_t>(count);
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | slot[i];
    const std::uint8_t status = slot[0];
    if (status >= 0x80 && status <= 0xEF) {
        if (gMidiChannelMask.load(std::memory_order_relaxed) & (1u << (status & 0x0F)))
            sink_(status & 0xF0, word, timeStamp);
    } else if (status == 0xF1) {
        sink_(0xF1, word, timeStamp);
    } else if (status == kSysEx) {
        ShowControl(index);
    }
}

// ---- MIDI Show Control ---------------------------------------------------------

namespace {

// A slot byte inside the message; past its end a byte that is neither a
// digit, a separator nor a terminator, so every reader stops there.
struct SlotReader {
    const std::uint8_t* bytes;
    std::size_t length;
    std::uint8_t operator[](int pos) const {
        return pos >= 0 && static_cast<std::size_t>(pos) < length ? bytes[pos] : 0xFF;
    }
};

constexpr const char* kBadByte = "MIDISC - Bad byte in MSC data stream.";
constexpr const char* kBadData = "MIDISC - Bad data received or no data.";
constexpr const char* kBadMacro = "MIDISC - Bad macro number received or no data.";

// A refused show-control message: a few a second are said, with the count
// of those held back, however many come.
void SayRefused(const char* text) {
    static LineBudget budget(10);
    std::uint32_t unsaid = 0;
    if (!budget.Take(SbPGlue::UpTime(), unsaid)) return;
    if (unsaid != 0) VLog::LogFmt(kInfo, "MIDISC - %u more refused messages were not said.", unsaid);
    VLog::Log(kInfo, text);
}

} // namespace

void MidiPort::Post(int command, std::uint32_t value) {
    sink_(kSysEx, static_cast<std::uint64_t>(command), value);
}

void MidiPort::ShowControl(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    if (m[1] != 0x7F || m[3] != 0x02 || (m[4] != 0x01 && m[4] != 0x7F)) return;
    switch (m[5]) {
    case kMSCcmd_Go: SCDoGo(slot); break;
    case kMSCcmd_Stop: SCDoStop(slot); break;
    case kMSCcmd_Resume: SCDoResume(slot); break;
    case kMSCcmd_Load: SCDoLoad(slot); break;
    case kMSCcmd_Set: SCDoSet(slot); break;
    case kMSCcmd_Fire: SCDoFire(slot); break;
    case kMSCcmd_AllOff: SCDoSimple(slot, kMSCcmd_AllOff, "midi blackout"); break;
    case kMSCcmd_Restore: SCDoSimple(slot, kMSCcmd_Restore, "midi restore (blackout)"); break;
    case kMSCcmd_Reset: SCDoSimple(slot, kMSCcmd_Reset, "midi reset"); break;
    case kMSCcmd_GoOff: SCDoGoOff(slot); break;
    case kMSCcmd_OpenCueList: SCDoCueListNumber(slot, kMSCcmd_OpenCueList, "midi kMSCcmd_OpenCueList"); break;
    case kMSCcmd_CloseCueList: SCDoCueListNumber(slot, kMSCcmd_CloseCueList, "midi kMSCcmd_CloseCueList"); break;
    default: break;
    }
}

int MidiPort::ParseNumber(int slot, int pos, std::uint32_t* value) const {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    std::uint64_t part[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int leadingZeros[3] = {0, 0, 0};
    int stops = 0;
    for (;; ++pos) {
        const std::uint8_t b = m[pos];
        if (b == 0x00 || b == kEndOfExclusive) break;
        if (b == '.') {
            ++stops;
            continue;
        }
        if (!IsDigit(b)) {
            // The rest of the field is skipped up to its separator or end.
            while (m[pos] != 0x00 && m[pos] != kEndOfExclusive && static_cast<std::size_t>(pos) < SlotLength(slot))
                ++pos;
            break;
        }
        if (stops > 2) continue;
        const int d = b - '0';
        if (d == 0 && part[stops] == 0) ++leadingZeros[stops];
        ++digits[stops];
        // Cue numbers are small; an absurd run of digits is held at a ceiling
        // rather than wrapping.
        part[stops] = std::min<std::uint64_t>(part[stops] * 10 + static_cast<std::uint64_t>(d), 0xFFFFFFFFull);
    }
    auto twoDigitFraction = [&](int i) -> std::uint64_t {
        if (digits[i] == 0) return 0;
        if (digits[i] == 1) return leadingZeros[i] == 0 ? part[i] * 10 : 0;
        if (digits[i] == 2) return part[i];
        std::uint64_t f = part[i];
        for (int n = digits[i]; n > 2; --n) f /= 10;
        return f;
    };
    std::uint64_t v = 0;
    if (stops == 0)
        v = part[0] * 100;
    else if (stops == 1)
        v = part[0] * 100 + twoDigitFraction(1);
    else if (stops == 2)
        v = (part[0] << 20) | (part[1] * 100 + twoDigitFraction(2));
    *value = static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFull));
    return pos;
}

int MidiPort::ParseSCQData(int slot, std::uint32_t* qNum, bool* hasQNum, std::uint32_t* qList, bool* hasQList,
                           std::uint32_t* qPath, bool* hasQPath) const {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    *qNum = *qList = *qPath = 0;
    *hasQNum = *hasQList = *hasQPath = false;
    int pos = 6;
    // Cue number.
    if (m[pos] == 0x00) {
        // empty
    } else if (IsDigit(m[pos]) || m[pos] == '.') {
        pos = ParseNumber(slot, pos, qNum);
        *hasQNum = true;
        if (m[pos] == kEndOfExclusive) return 1;
        if (m[pos] != 0x00) return 0;
    } else {
        return 0;
    }
    // Cue list.
    ++pos;
    if (m[pos] == kEndOfExclusive) return 1;
    if (m[pos] != 0x00) {
        std::uint32_t v = 0;
        pos = ParseNumber(slot, pos, &v);
        *qList = v / 100;
        *hasQList = true;
        if (m[pos] == kEndOfExclusive) return 2;
        if (m[pos] != 0x00) return 0;
    }
    // Cue path.
    ++pos;
    if (m[pos] == kEndOfExclusive) return 2;
    if (m[pos] == 0x00) return 0;
    std::uint32_t v = 0;
    pos = ParseNumber(slot, pos, &v);
    *qPath = v / 100;
    *hasQPath = true;
    return m[pos] == kEndOfExclusive ? 3 : 0;
}

void MidiPort::SCDoGo(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    const std::uint8_t first = m[6];
    if (first == kEndOfExclusive) {
        VLog::Log(kInfo, "midi go");
        Post(kMSCcmd_Go, 0);
        return;
    }
    if (!IsDigit(first) && first != '.' && first != 0x00) {
        SayRefused(kBadByte);
        return;
    }
    std::uint32_t q = 0, l = 0, p = 0;
    bool hq = false, hl = false, hp = false;
    const int count = ParseSCQData(slot, &q, &hq, &l, &hl, &p, &hp);
    if (count < 1) {
        SayRefused(kBadData);
        return;
    }
    VLog::LogFmt(kInfo, "midi go raw count %d QNum %d, QList %d (ignored), QPath %d (ignored)", count,
                 static_cast<int>(q), static_cast<int>(l), static_cast<int>(p));
    Post(kMSCcmd_Go, q);
}

void MidiPort::SCDoStop(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    const std::uint8_t first = m[6];
    if (first == kEndOfExclusive) {
        VLog::Log(kInfo, "midi stop");
        Post(kMSCcmd_Stop, 0);
        return;
    }
    if (!IsDigit(first) && first != '.' && first != 0x00) {
        SayRefused(kBadByte);
        return;
    }
    std::uint32_t q = 0, l = 0, p = 0;
    bool hq = false, hl = false, hp = false;
    if (ParseSCQData(slot, &q, &hq, &l, &hl, &p, &hp) < 1 || !hl) {
        SayRefused(kBadData);
        return;
    }
    VLog::LogFmt(kInfo, "midi stop %d", static_cast<int>(l));
    Post(kMSCcmd_Stop, l);
}

void MidiPort::SCDoResume(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    const std::uint8_t first = m[6];
    if (!IsDigit(first) && first != '.' && first != 0x00 && first != kEndOfExclusive) {
        SayRefused(kBadByte);
        return;
    }
    std::uint32_t q = 0, l = 0, p = 0;
    bool hq = false, hl = false, hp = false;
    if (ParseSCQData(slot, &q, &hq, &l, &hl, &p, &hp) < 1 || !hl) {
        SayRefused(kBadData);
        return;
    }
    VLog::LogFmt(kInfo, "midi resume %d", static_cast<int>(l));
    Post(kMSCcmd_Resume, l);
}

void MidiPort::SCDoLoad(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    const std::uint8_t first = m[6];
    if (!IsDigit(first) && first != '.') {
        SayRefused(kBadByte);
        return;
    }
    std::uint32_t q = 0, l = 0, p = 0;
    bool hq = false, hl = false, hp = false;
    if (ParseSCQData(slot, &q, &hq, &l, &hl, &p, &hp) < 2 || !hq || !hl) {
        SayRefused(kBadData);
        return;
    }
    VLog::LogFmt(kInfo, "midi Load %d", static_cast<int>(q));
    Post(kMSCcmd_Load, q);
}

void MidiPort::SCDoSet(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    if (m[10] != kEndOfExclusive && m[15] != kEndOfExclusive) {
        SayRefused(kBadData);
        return;
    }
    const std::uint32_t control = (m[6] & 0x7Fu) | ((m[7] & 0x7Fu) << 7);
    const std::uint32_t value = (m[8] & 0x7Fu) | ((m[9] & 0x7Fu) << 7);
    VLog::LogFmt(kInfo, "midi set CNum %d CValue %d", static_cast<int>(control), static_cast<int>(value));
    Post(kMSCcmd_Set, control * 65536 + std::min<std::uint32_t>(value, 255));
}

void MidiPort::SCDoFire(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    const std::uint8_t macro = m[6];
    if (macro == 0 || macro > 127) {
        SayRefused(kBadMacro);
        return;
    }
    if (m[7] != kEndOfExclusive) {
        SayRefused(kBadData);
        return;
    }
    VLog::LogFmt(kInfo, "midi fire %d", macro);
    Post(kMSCcmd_Fire, macro);
}

void MidiPort::SCDoSimple(int slot, int command, const char* line) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    if (m[6] != kEndOfExclusive) {
        SayRefused(kBadData);
        return;
    }
    VLog::Log(kInfo, line);
    Post(command, 0);
}

void MidiPort::SCDoGoOff(int slot) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    const std::uint8_t first = m[6];
    if (!IsDigit(first) && first != '.' && first != 0x00 && first != kEndOfExclusive) {
        SayRefused(kBadByte);
        return;
    }
    std::uint32_t q = 0, l = 0, p = 0;
    bool hq = false, hl = false, hp = false;
    if (ParseSCQData(slot, &q, &hq, &l, &hl, &p, &hp) < 1 || !hl) {
        SayRefused(kBadData);
        return;
    }
    VLog::Log(kInfo, "midi kMSCcmd_GoOff");
    Post(kMSCcmd_GoOff, 0);
}

void MidiPort::SCDoCueListNumber(int slot, int command, const char* line) {
    const SlotReader m{sMessage[slot], SlotLength(slot)};
    if (!IsDigit(m[6])) {
        SayRefused(kBadByte);
        return;
    }
    std::uint32_t v = 0;
    ParseNumber(slot, 6, &v);
    VLog::Log(kInfo, line);
    Post(command, v);
}

// ---- The idle transmitter --------------------------------------------------------

void MidiPort::SetType(int frameType) {
    mtcOut_.frameType = static_cast<std::uint8_t>(std::clamp(frameType, 0, 3));
    static constexpr std::uint8_t kRates[4] = {24, 25, 30, 30};
    mtcOut_.framesPerSecond = kRates[mtcOut_.frameType];
    mtcOut_.dropFrame = mtcOut_.frameType == 2 ? 1 : 0;
}

void MidiPort::SetFrame(std::uint32_t packedTime) {
    if (transmitterState_ == 2) return;
    mtcOut_.hours = static_cast<std::uint8_t>(std::min<std::uint32_t>(packedTime >> 24, 23));
    mtcOut_.minutes = static_cast<std::uint8_t>(std::min<std::uint32_t>((packedTime >> 16) & 0xFF, 59));
    mtcOut_.seconds = static_cast<std::uint8_t>(std::min<std::uint32_t>((packedTime >> 8) & 0xFF, 59));
    const std::uint32_t frames = packedTime & 0xFF;
    mtcOut_.frames = static_cast<std::uint8_t>(frames >= mtcOut_.framesPerSecond ? mtcOut_.framesPerSecond - 1 : frames);
}

const char* midiTypeStr(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0x80: return "kMidiNoteOff";
    case 0x90: return "kMidiNoteOn";
    case 0xA0: return "kMidiPolyphonic";
    case 0xB0: return "CC";
    case 0xC0: return "PC";
    case 0xD0: return "kMidiPressure";
    case 0xE0: return "kMidiPitch";
    case 0xF0: return "Sys";
    default: return "kMidiUnknownType";
    }
}

} // namespace zub
