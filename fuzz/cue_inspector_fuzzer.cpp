// Cue data as the cue inspector shows it from the palette store: whatever
// the bytes, the table's lines come from whole records, a text value never
// reaches past its record, and a parameter commit keeps every record it
// read within the data's length.
#include "editors/keyframes/CueInspector.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    CueInspector::Environment env;
    env.profileEntry = [](int ident, int) {
        const int type = ident % 4 == 0 ? 15 : ident % 4 == 1 ? 10 : 1;
        return platform::PlDictionary::dictionaryWith({{"ID", platform::PlNumber::numberWithInt(ident)},
                                                       {"Name", platform::PlString("P")},
                                                       {"Type", platform::PlNumber::numberWithInt(type)}});
    };
    std::size_t storedLength = 0;
    env.store = [&](const platform::PlDictionary& item, int, int) {
        const platform::PlData cue = item.dataForKey("SingleCueData");
        storedLength = cue.isNil() ? 0 : cue.length();
    };
    env.storedItem = [](int, int) { return platform::PlDictionary(); };
    CueInspector inspector(env);
    const platform::PlData cue = platform::PlData::dataWithBytes(data, size);
    inspector.handleNotification(platform::PlDictionary::dictionaryWith(
        {{"CueInfo", platform::PlDictionary::dictionaryWith({{"SingleCueData", cue}})},
         {"paletteClass", platform::PlNumber::numberWithInt(CueInspector::kPalette)},
         {"paletteItemID", platform::PlNumber::numberWithInt(1)},
         {"Force", platform::PlNumber::numberWithInt(1)}}));
    for (int i = 0; i < inspector.numberOfRows(); ++i)
        if (inspector.row(i).stringForKey("Value").length() > size) __builtin_trap();
    if (inspector.numberOfRows() > 0) {
        inspector.setObjectValue("Value", 0, "1,2");
        // The records the commit wrote back: the table's plus those kept,
        // each at most 255 + 10 bytes longer than what was read.
        if (storedLength > 4 + 8 + size + static_cast<std::size_t>(inspector.numberOfRows()) * 266) __builtin_trap();
    }
    return 0;
}
