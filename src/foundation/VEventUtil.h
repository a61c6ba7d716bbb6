#pragma once

#include "foundation/TRef.h"
#include "foundation/VCDesc.h"
#include "foundation/VStr255.h"

#include <cstdint>
#include <iosfwd>

class VChannelBits;
class VCDescStream;
class VCueList;
class VDescMsg;
class VEventMsg;
class VFuncFilter;
struct ZKHeader;

// Kinds of keyword numbers, by range.
enum VKeywordType : uint16_t {
    kKeywordNone = 0,
    kKeywordGeneric = 1,  // 1-19
    kKeywordConstant = 2, // 20-99
    kKeywordClass = 3,    // 100-199
    kKeywordProperty = 4, // 200-499
    kKeywordNoun = 5,     // 500 and up
};

// Keywords the language itself gives a meaning.
enum : uint16_t {
    kKeywordPlus = 6,
    kKeywordMinus = 7,
    kKeywordThru = 8,
    kKeywordChannel = 122,
    kKeywordWindowName = 176,
    kKeywordParamID = 181,
    kKeywordLabel = 220,
    kKeywordBank = 227,
    kKeywordPage = 228,
    kKeywordFader = 242,
};

// The event language of the console code: keyword tables, the conversion of
// command text to events and back, channel-range expressions and simple-event
// parsing. One process-wide object; the tables are built on first use.
class VEventUtil {
public:
    static VEventUtil* Instance();
    VEventUtil();

    virtual VCueList* GetCueList();
    // A new event (not yet sent) from a typed command, or null.
    virtual TRef<VEventMsg*> TextToEvent(const char* text);
    // Writes the event as text; true for a fader or parameter change. An
    // older encoding is upgraded in place.
    virtual bool EventToText(ZKHeader* msg, std::ostream& out, bool withFlags);
    virtual void EventIDToText(int16_t eventID, std::ostream& out);
    virtual void KeywordIDText(int16_t keyword, std::ostream& out);
    virtual void DescToText(const VCDesc& desc, std::ostream& out);

    static uint16_t KeywordIDToKeywordType(uint16_t keyword);
    VStr255 GetParamText(uint16_t paramID);
    uint16_t TextToParamID(const char* text);
    // The buffer holds at least 16 bytes.
    static char* SummarizeFilter(char* buffer, const VFuncFilter& filter);

    static void BuildThruExpression(VCDescStream& stream, const VChannelBits& channels);
    // 0 when well formed, 1 when malformed.
    static int ParseThruExpression(VCDesc desc, uint16_t requiredKey, VChannelBits& channels,
                                   uint16_t& counter, uint16_t largestChannel);

    static bool FindNextNonZeroItem(const VDescMsg& msg, uint32_t& position, uint16_t& key, int32_t& value,
                                    bool log);
    static bool ParseSimpleEvent(const VDescMsg& msg, int32_t& item, int32_t& target, uint16_t& cls);
    static int32_t GetMax(uint16_t cls);
    static bool IsValidClassItem(uint16_t cls, int32_t item);

    static void Log(ZKHeader* msg, bool suppressBursts, const char* prefix = nullptr);
    static uint32_t SanityCheckEvent(const ZKHeader* msg, bool dump);
    const char* ClassToString(uint16_t cls);

    // Name lookups of the command parser (upper-case text); 0 when unknown.
    uint16_t LookupEvent(const char* upperName) const;
    uint16_t LookupClass(const char* upperName) const;
    uint16_t LookupName(const char* upperName) const;
    // The table row of a keyword or event, or null.
    static const char* KeywordName(uint16_t keyword);
    static const char* EventName(uint16_t eventID);

private:
    static void BuildTables();
    static bool sInitDone;
};

// The text of a packed cue number: "list-cue", the list left out when it is 0
// or omitted; trimmed forms drop trailing zero decimals.
void VEventUtilGetCueNumberText(VStr255& out, uint32_t cueSpec, bool trim, bool omitList);
