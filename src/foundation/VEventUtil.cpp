#include "foundation/VEventUtil.h"

#include "foundation/VChannelBits.h"
#include "foundation/VCueNumber.h"
#include "foundation/VDescMsg.h"
#include "foundation/VEventMsg.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VLog.h"
#include "foundation/VMsgGlue.h"
#include "foundation/VQueueGlue.h"
#include "foundation/VTextInput.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

#include "foundation/VEventTables.inc"

struct Table {
    const char* const* rows;
    uint16_t firstID;
};

const Table kEvents{kVEEventStrings, 1};
const Table kGeneric{kVEGenericStrings, 0};
const Table kConstants{kVEConstantStrings, 20};
const Table kClasses{kVEClassStrings, 100};
const Table kProperties{kVEPropertyStrings, 200};
const Table kNouns{kVENounStrings, 500};
const Table kParams{kVEParamStrings, 1};

size_t RowCount(const Table& t) {
    size_t n = 0;
    while (t.rows[n][0]) ++n;
    return n;
}

const char* Row(const Table& t, int id) {
    if (id < t.firstID) return nullptr;
    size_t index = static_cast<size_t>(id - t.firstID);
    return index < RowCount(t) ? t.rows[index] : nullptr;
}

std::string Upper(const char* text, size_t max = 255) {
    std::string s;
    for (size_t i = 0; text[i] && i < max; ++i)
        s += static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
    return s;
}

// The process-wide tables, built once.
struct Tables {
    std::map<std::string, uint16_t> eventNames;
    std::map<std::string, uint16_t> classNames;
    std::map<std::string, uint16_t> names;
    std::map<std::string, uint16_t> paramNames;
};

Tables& TheTables() {
    static Tables tables;
    return tables;
}

void Insert(std::map<std::string, uint16_t>& map, const Table& t) {
    size_t n = RowCount(t);
    for (size_t i = 0; i < n; ++i) {
        if (std::strcmp(t.rows[i], " ") == 0) continue;
        // A later table overrides an earlier one for a name they share.
        map[Upper(t.rows[i])] = static_cast<uint16_t>(t.firstID + i);
    }
}

std::once_flag sTablesOnce;

struct ParamGroup {
    const char* fullName;
    const char* shortName;
    const char* letter;
    const VFuncFilter* mask;
};

// A generic word, class or property: the words that take a value.
bool TakesValue(uint16_t id) {
    return (id >= 1 && id <= 19) || (id >= 100 && id <= 180) || (id >= 182 && id <= 499);
}

const char* CommName() {
    VMsgGlue* glue = GetMsgGlue();
    const char* name = glue ? glue->GetCommDebugName() : nullptr;
    return name ? name : "";
}

std::string EventText(ZKHeader* msg) {
    std::ostringstream text;
    VEventUtil::Instance()->EventToText(msg, text, true);
    return text.str();
}

// The burst window of the event log.
std::mutex sLogMutex;
uint64_t sLogWindowStart = 0;
int sLogWindowCount = 0;
bool sLogWindowOpen = false;

} // namespace

bool VEventUtil::sInitDone = false;

void VEventUtil::BuildTables() {
    std::call_once(sTablesOnce, [] {
        Tables& t = TheTables();
        Insert(t.eventNames, kEvents);
        Insert(t.classNames, kClasses);
        t.classNames["+"] = kKeywordPlus;
        t.classNames["-"] = kKeywordMinus;
        Insert(t.names, kClasses);
        Insert(t.names, kGeneric);
        Insert(t.names, kConstants);
        Insert(t.names, kProperties);
        Insert(t.names, kNouns);
        Insert(t.paramNames, kParams);
        sInitDone = true;
    });
}

VEventUtil::VEventUtil() {
    BuildTables();
}

VEventUtil* VEventUtil::Instance() {
    static VEventUtil instance;
    return &instance;
}

VCueList* VEventUtil::GetCueList() {
    return nullptr;
}

uint16_t VEventUtil::LookupEvent(const char* upperName) const {
    auto& m = TheTables().eventNames;
    auto it = m.find(upperName);
    return it == m.end() ? 0 : it->second;
}

uint16_t VEventUtil::LookupClass(const char* upperName) const {
    auto& m = TheTables().classNames;
    auto it = m.find(upperName);
    return it == m.end() ? 0 : it->second;
}

uint16_t VEventUtil::LookupName(const char* upperName) const {
    auto& m = TheTables().names;
    auto it = m.find(upperName);
    return it == m.end() ? 0 : it->second;
}

const char* VEventUtil::KeywordName(uint16_t keyword) {
    if (keyword >= 1 && keyword <= 19) return Row(kGeneric, keyword);
    if (keyword >= 20 && keyword <= 99) return Row(kConstants, keyword);
    if (keyword >= 100 && keyword <= 199) return Row(kClasses, keyword);
    if (keyword >= 200 && keyword <= 349) return Row(kProperties, keyword);
    if (keyword >= 500 && keyword <= 599) return Row(kNouns, keyword);
    return nullptr;
}

const char* VEventUtil::EventName(uint16_t eventID) {
    return Row(kEvents, eventID);
}

uint16_t VEventUtil::KeywordIDToKeywordType(uint16_t keyword) {
    if (keyword == 0) return kKeywordNone;
    if (keyword < 20) return kKeywordGeneric;
    if (keyword < 100) return kKeywordConstant;
    if (keyword < 200) return kKeywordClass;
    if (keyword < 500) return kKeywordProperty;
    return kKeywordNoun;
}

void VEventUtil::EventIDToText(int16_t eventID, std::ostream& out) {
    if (const char* name = eventID >= 1 ? EventName(static_cast<uint16_t>(eventID)) : nullptr) out << name;
}

void VEventUtil::KeywordIDText(int16_t keyword, std::ostream& out) {
    if (const char* name = keyword >= 1 ? KeywordName(static_cast<uint16_t>(keyword)) : nullptr) out << name;
}

VStr255 VEventUtil::GetParamText(uint16_t paramID) {
    const char* name = Row(kParams, paramID);
    return VStr255(name ? name : "");
}

uint16_t VEventUtil::TextToParamID(const char* text) {
    if (!text) return 0;
    auto& m = TheTables().paramNames;
    auto it = m.find(Upper(text));
    return it == m.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------
// Text to event

TRef<VEventMsg*> VEventUtil::TextToEvent(const char* text) {
    if (!text) return nullptr;
    std::string upper = Upper(text, 255);
    std::vector<std::string> words;
    for (size_t i = 0; i < upper.size();) {
        while (i < upper.size() && upper[i] == ' ') ++i;
        size_t start = i;
        while (i < upper.size() && upper[i] != ' ') ++i;
        if (i > start) words.push_back(upper.substr(start, i - start));
    }
    if (words.empty()) return nullptr;
    uint16_t eventID = LookupEvent(words[0].c_str());
    if (!eventID) return nullptr;
    TRef<VEventMsg*> event(new VEventMsg(eventID));
    event->SetMsgSubID(kEventNoRecord);
    event->SetMsgDest(10007);
    if (words.size() == 1) return nullptr;

    uint16_t pending = 0;
    bool havePending = false;
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string& word = words[w];
        bool last = w + 1 == words.size();
        uint16_t id = w == 1 ? LookupClass(word.c_str()) : LookupName(word.c_str());
        if (havePending && TakesValue(id)) {
            // A keyword where a value was due: the pending key stands alone.
            event->WriteKeyword(pending);
            havePending = false;
        }
        if (!havePending) {
            if (TakesValue(id)) {
                if (last) {
                    event->WriteKeyword(id);
                } else {
                    pending = id;
                    havePending = true;
                }
                continue;
            }
        }
        uint16_t key = havePending ? pending : 0;
        havePending = false;
        if (id >= 20 && id <= 99) {
            event->WriteConstant(key, id);
        } else if (id >= 500) {
            event->WriteSInt16(key, static_cast<int16_t>(id));
        } else if (key == kKeywordLabel || word[0] == '\'') {
            std::string s = word;
            if (!s.empty() && s.front() == '\'') s.erase(0, 1);
            if (!s.empty() && s.back() == '\'') s.pop_back();
            event->WriteCString(key, s.c_str());
        } else {
            bool negative = word[0] == '-';
            std::string digits = negative ? word.substr(1) : word;
            bool allDigits = !digits.empty(), digitsAndPoints = !digits.empty();
            for (char c : digits) {
                if (!isdigit(static_cast<unsigned char>(c))) allDigits = false;
                if (!isdigit(static_cast<unsigned char>(c)) && c != '.') digitsAndPoints = false;
            }
            if (allDigits) {
                long long v = strtoll(digits.c_str(), nullptr, 10);
                if (negative) v = -v;
                if (v >= INT32_MIN && v <= INT32_MAX && digits.size() <= 10)
                    event->WriteSInt32(key, static_cast<int32_t>(v));
            } else if (digitsAndPoints) {
                double v = strtod(digits.c_str(), nullptr);
                event->WriteFloat64(key, negative ? -v : v);
            }
        }
    }
    return event;
}

// ---------------------------------------------------------------------------
// Event to text

bool VEventUtil::EventToText(ZKHeader* msg, std::ostream& out, bool withFlags) {
    if (!msg) return false;
    uint8_t flags = msg->msgSubID;
    if (withFlags) {
        if (flags & kEventIntermediate) out << "(Intermediate Event) ";
    } else {
        if (flags & kEventNeedsConfirmation) out << "(Needs Confirmation) ";
        if (flags & kEventConfirmed) out << "(Confirmed) ";
        if (flags & kEventNoExecute) out << "(No Execute) ";
        if (flags & kEventNoRecord) out << "(No Record) ";
        if (flags & kEventPartiallyExecuted) out << "(Partially Executed!) ";
    }
    VDescMsg view(msg);
    uint16_t eventID = view.GetEventID();
    EventIDToText(static_cast<int16_t>(eventID), out);
    out << ' ';
    bool change = false;
    for (int i = 1; i <= view.GetCount(); ++i) {
        VCDesc d = view.NthItem(static_cast<int16_t>(i));
        if (d.IsTerminator()) break;
        if (i == 1 && d.GetKey() == kKeywordParamID && eventID == 50) change = true;
        if (d.GetKey() == kKeywordFader) change = true;
        DescToText(d, out);
        out << ' ';
    }
    return change;
}

void VEventUtil::DescToText(const VCDesc& desc, std::ostream& out) {
    if (desc.IsTerminator()) return;
    uint16_t key = desc.GetKey();
    if (key) {
        KeywordIDText(static_cast<int16_t>(key), out);
        out << ' ';
    }
    uint16_t type = desc.GetType();
    if (key == kKeywordParamID && desc.IsIntegral()) {
        int32_t id = desc.ToSInt32();
        if (id >= 1 && id <= 59) {
            out << Row(kParams, id);
            return;
        }
    }
    switch (type) {
    case kDescSInt8:
    case kDescSInt16:
    case kDescSInt32:
        out << desc.ToSInt32();
        break;
    case kDescByte:
    case kDescUInt16:
    case kDescUInt32:
        out << desc.ToUInt32();
        break;
    case kDescPackedTime:
    case kDesc3DecimalFixed: {
        VStr255 text;
        TimeValToVString(desc.ToPackedTime(), text);
        out << text.cstr();
        break;
    }
    case kDescString: {
        char text[256];
        desc.ToCString(text, sizeof(text));
        for (char* p = text; *p; ++p)
            if (*p == '\t' || *p == '\r') *p = ' ';
        out << '\'' << text << '\'';
        break;
    }
    case kDescFloat32:
    case kDescFloat64:
        out << desc.ToDouble();
        break;
    case kDesc2DecimalFixed: {
        int32_t v = desc.To2DecFixed();
        if (v == 0) {
            out << "Selected";
        } else {
            out << static_cast<float>(v) / 100.0f;
        }
        break;
    }
    case kDescFunctionFilter: {
        char summary[32];
        out << "filter" << SummarizeFilter(summary, desc.ToFuncFilter());
        break;
    }
    case kDescFourBytes: {
        uint8_t b[4];
        desc.ToByteQuad(b);
        out << static_cast<char>(b[0]) << ':' << static_cast<char>(b[1]) << ':' << static_cast<char>(b[2])
            << ':' << static_cast<char>(b[3]);
        break;
    }
    case kDescCueSpec: {
        uint32_t cueSpec = desc.ToCueSpec();
        if (cueSpec == 0) {
            out << "Selected";
            break;
        }
        if (cueSpec >> 20) out << (cueSpec >> 20) << '-';
        uint32_t cue = cueSpec & 0xFFFFF;
        if (cue % 100 == 0) {
            out << cue / 100;
        } else {
            VStr255 text;
            VEventUtilGetCueNumberText(text, cue, true, true);
            out << text.cstr();
        }
        break;
    }
    case kDescConstant:
        KeywordIDText(static_cast<int16_t>(desc.ToConstant()), out);
        break;
    default:
        break;
    }
}

void VEventUtilGetCueNumberText(VStr255& out, uint32_t cueSpec, bool trim, bool omitList) {
    out = VCueNumberText(cueSpec, trim, omitList);
}

// ---------------------------------------------------------------------------
// Mask summary

char* VEventUtil::SummarizeFilter(char* buffer, const VFuncFilter& filter) {
    static const ParamGroup kGroups[6] = {
        {"Inten", "Int", "I", &kParamIntensityGroup}, {"Focus", "Foc", "F", &kParamFocusGroup},
        {"Color", "Col", "C", &kParamColorGroup},     {"Beam", "Beam", "B", &kParamBeam1Group},
        {"Edge", "Edge", "E", &kParamBeam2Group},     {"Gobo", "Gobo", "G", &kParamGoboGroup},
    };
    VFuncFilter empty;
    if (filter == empty) {
        strcpy(buffer, "(empty)");
        return buffer;
    }
    if ((filter & kParamAllUsed) == kParamAllUsed) {
        strcpy(buffer, "All params");
        return buffer;
    }
    int touched = 0, partial = 0, touchedIndex = -1;
    char letters[7] = {};
    for (int g = 0; g < 6; ++g) {
        VFuncFilter common = filter & *kGroups[g].mask;
        if (common == empty) {
            letters[g] = '_';
        } else if (common == *kGroups[g].mask) {
            letters[g] = kGroups[g].letter[0];
            ++touched;
            touchedIndex = g;
        } else {
            letters[g] = static_cast<char>(tolower(static_cast<unsigned char>(kGroups[g].letter[0])));
            ++touched;
            ++partial;
        }
    }
    if (touched <= 1 && partial == 0) {
        strcpy(buffer, touchedIndex >= 0 ? kGroups[touchedIndex].fullName : "");
    } else {
        strcpy(buffer, letters);
    }
    return buffer;
}

// ---------------------------------------------------------------------------
// Thru expressions

void VEventUtil::BuildThruExpression(VCDescStream& stream, const VChannelBits& channels) {
    int first = channels.FirstBit();
    if (first < 0) return;
    VLog::LogChannelBits("Building Thru Expression ", channels, 7);
    stream.WriteUInt(kKeywordChannel, static_cast<uint64_t>(first + 1));
    int runEnd = first;
    for (int c = channels.NextBit(first);; c = channels.NextBit(c)) {
        if (c >= 0 && c == runEnd + 1) {
            runEnd = c;
            continue;
        }
        // The run ends at runEnd.
        if (runEnd != first) stream.WriteUInt(kKeywordThru, static_cast<uint64_t>(runEnd + 1));
        if (c < 0) break;
        stream.WriteUInt(kKeywordPlus, static_cast<uint64_t>(c + 1));
        first = runEnd = c;
    }
}

int VEventUtil::ParseThruExpression(VCDesc d, uint16_t requiredKey, VChannelBits& channels, uint16_t& counter,
                                    uint16_t largest) {
    for (;;) {
        uint16_t key = d.GetKey();
        bool clear = key == kKeywordMinus;
        if ((key == kKeywordPlus || key == kKeywordMinus) && !d.IsIntegral() && !d.IsFloatingPoint()) {
            VCDesc next = d.NextDesc();
            if (d.GetDataLength() == 0) {
                d = next;
                ++counter;
            } else if (requiredKey && next.GetKey() == requiredKey) {
                d = next;
                ++counter;
            } else {
                return 1;
            }
        }
        if (d.IsTerminator() || (!d.IsIntegral() && !d.IsFloatingPoint()) || d.ToUInt16() == 0) return 1;
        uint16_t start = d.ToUInt16(), end = start;
        ++counter;
        VCDesc next = d.NextDesc();
        if (!next.IsTerminator() && next.GetKey() == kKeywordThru) {
            end = next.ToUInt16();
            if (end < start) return 1;
            ++counter;
            next = next.NextDesc();
        }
        if (start > largest || end > largest || end > VChannelBits::kNumChannels) return 1;
        channels.Set(start - 1, end - 1, !clear);
        if (!next.IsTerminator() && (next.GetKey() == kKeywordPlus || next.GetKey() == kKeywordMinus)) {
            d = next;
            largest = VChannelBits::kNumChannels;
            continue;
        }
        break;
    }
    if (!requiredKey) VLog::LogChannelBits("Thru Expression Channel(s): ", channels, 7);
    return 0;
}

// ---------------------------------------------------------------------------
// Simple events

bool VEventUtil::FindNextNonZeroItem(const VDescMsg& msg, uint32_t& position, uint16_t& key, int32_t& value,
                                     bool log) {
    if (position == 0) position = 1;
    for (; position <= msg.GetCount();) {
        VCDesc d = msg.NthItem(static_cast<int16_t>(position));
        ++position;
        if (d.IsTerminator()) break;
        int32_t v = d.GetDataLength() ? d.ToSInt32() : 0;
        if (v != 0) {
            key = d.GetKey();
            value = v;
            return true;
        }
    }
    if (log) VLog::LogFmt(2, "Invalid event: %s", EventText(msg.GetMsgPtr()).c_str());
    key = 0;
    value = 0;
    return false;
}

int32_t VEventUtil::GetMax(uint16_t cls) {
    switch (cls) {
    case 5:
    case 122:
        return 2000;
    case 104:
    case 150:
        return 500;
    case 105:
    case 124:
    case 125:
    case 126:
    case 133:
    case 134:
    case 135:
    case 137:
    case 148:
        return 1000;
    case 123:
    case 179:
        return 10000;
    case 131:
        return 30;
    case 139:
        return 50;
    case 197:
        return 20;
    case 203:
        return 59;
    default:
        return 0;
    }
}

bool VEventUtil::IsValidClassItem(uint16_t cls, int32_t item) {
    return item >= 1 && item <= GetMax(cls);
}

bool VEventUtil::ParseSimpleEvent(const VDescMsg& msg, int32_t& item, int32_t& target, uint16_t& cls) {
    auto fail = [&] {
        item = target = 0;
        cls = 0;
        return false;
    };
    uint32_t position = 1;
    uint16_t key = 0;
    int32_t value = 0;
    if (!FindNextNonZeroItem(msg, position, key, value, true)) return fail();
    cls = key;
    item = value;
    if (!IsValidClassItem(cls, item)) {
        VLog::LogFmt(2, "Out of range item %d in event: %s", item, EventText(msg.GetMsgPtr()).c_str());
        return fail();
    }
    uint16_t eventID = msg.GetEventID();
    if (eventID != 64 && eventID != 65) return true;
    uint16_t targetKey = 0;
    int32_t targetValue = 0;
    if (!FindNextNonZeroItem(msg, position, targetKey, targetValue, true)) return fail();
    target = targetValue;
    if (!IsValidClassItem(cls, target)) {
        VLog::LogFmt(2, "Out of range item %d in event: %s", target, EventText(msg.GetMsgPtr()).c_str());
        return fail();
    }
    if (target == item) {
        VLog::LogFmt(4, "Identical Copy/Move source and target: %s", EventText(msg.GetMsgPtr()).c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The event log

void VEventUtil::Log(ZKHeader* msg, bool suppressBursts, const char* prefix) {
    if (!msg || msg->msgID != kConsoleHIEvent) return;
    std::ostringstream text;
    if (prefix) text << prefix;
    bool change = Instance()->EventToText(msg, text, true);
    if (suppressBursts) {
        if (change) return;
        uint64_t now = VGlueMilliS();
        std::lock_guard<std::mutex> lock(sLogMutex);
        if (!sLogWindowOpen || now - sLogWindowStart >= 1000) {
            sLogWindowOpen = true;
            sLogWindowStart = now;
            sLogWindowCount = 0;
        }
        ++sLogWindowCount;
        if (sLogWindowCount == 11) {
            VLog::LogFmt(135, "(suppressing Log window flooding) %s", text.str().c_str());
            return;
        }
        if (sLogWindowCount > 11) return;
    }
    VLog::Log(7, text.str().c_str());
}

// ---------------------------------------------------------------------------
// The event check

uint32_t VEventUtil::SanityCheckEvent(const ZKHeader* msg, bool dump) {
    if (!msg) {
        VLog::Log(130, "Error: Null Event");
        return kDescErrException;
    }
    if (msg->msgDataLength > kMaxMsgDataLength) {
        VLog::LogFmt(130, "Error: invalid event length %d", msg->msgDataLength);
        return kDescErrException;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(msg) + kMsgHeaderSize;
    uint32_t length = msg->msgDataLength;
    if (length <= kEventCountOffset) return 0;
    uint8_t count = data[kEventCountOffset];
    if (count == 0) return 0;
    uint32_t position = kEventDescOffset;
    for (uint8_t i = 0; i < count; ++i) {
        uint32_t result = 0;
        if (position >= length) {
            result = kDescErrBeyondEnd;
        } else {
            VCDesc d(data + position);
            result = d.SanityCheck(length - position, 0xFFFF, dump, 0);
            if (result && !dump) d.SanityCheck(length - position, 0xFFFF, true, 0);
            if (!result) {
                uint64_t step = d.GetDescLength();
                position = step > length ? length + 1 : static_cast<uint32_t>(position + step);
                continue;
            }
        }
        VLog::LogFmt(130, "%s Error: discarding bad event", CommName());
        return result;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Class names for logs

const char* VEventUtil::ClassToString(uint16_t cls) {
    auto name = [](uint16_t c) -> const char* {
        const char* row = Row(kClasses, c);
        if (!row || !isgraph(static_cast<unsigned char>(row[0])) || std::strlen(row) >= 30) return nullptr;
        return row;
    };
    uint16_t swapped = __builtin_bswap16(cls);
    if (cls >= 234 && swapped >= 101 && swapped <= 232) {
        const char* swappedName = name(swapped);
        VLog::LogFmt(130, "!!unswapped!! class %d %s (%x)", swapped,
                     swappedName ? swappedName : "Invalid Class", cls);
        return "Unswapped Class";
    }
    // Class 101 (intensity) is a class like the others.
    if (cls >= 101 && cls <= 232) {
        if (const char* n = name(cls)) return n;
    }
    VLog::LogFmt(130, "invalid class %d (%x)", cls, cls);
    return "Invalid Class";
}
