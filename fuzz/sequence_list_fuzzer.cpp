// The sequences of a show file ("ShowTimes") as the sequence list takes
// them: sorting by their begins, the table's cells and tooltips, the play
// thread's question which sequence holds a time, and the operator's edits
// (begin and end text, rename, alias, delete) on whatever the file held.
#include "editors/timeline/SequenceListController.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Target final : public SequenceListTarget {
public:
    void setCurrentSequenceAndScenes(const platform::PlString& name) override { current = name; }
    platform::PlString currentSequence() override { return current; }
    void renameSequence(const platform::PlString&, const platform::PlString& newName) override { current = newName; }
    void calculateTimingRange(bool) override {}
    bool isInSceneMode() override { return false; }
    platform::PlString current;
};

class Fixture final : public SequenceListFixture {
public:
    void renameSequence(const platform::PlString&, const platform::PlString&) override {}
    void deleteSequence(const platform::PlString&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    static PlScriptedAlertService alerts;
    PlAlertService::setShared(&alerts);
    alerts.clear();
    PlReadLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxObjects = 100000;
    limits.maxDepth = 64;
    const PlObject o =
        PlPropertyList::propertyListWithBytes(data, size, PlMutability::MutableContainersAndLeaves, nullptr, nullptr, limits);
    if (!o.isDictionary()) return 0;

    Target target;
    Fixture fixture;
    SequenceListController list;
    list.setTarget(&target);
    list.setFixtures({&fixture});
    list.setData(PlDictionary::cast(o.deepMutableCopy()));
    const int rows = list.numberOfSequences();
    if (rows > 0) list.setCurrentSequence(list.sequenceNameAtIndex(0));
    for (int row = -1; row <= rows; ++row)
        for (int column = 0; column < kSeqColumnCount; ++column) {
            (void)list.objectValue(column, row);
            (void)list.hasCell(column, row);
            (void)list.toolTip(column, row);
        }
    // Times from the input itself, and the day's edges.
    std::int32_t packed = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i) packed = (packed << 8) | data[i];
    for (std::int32_t t : {packed, 0, 0x01000000, 0x01005900, 0x175959FF, 0x7FFFFFFF, -1})
        (void)list.sequenceForTime(t);
    if (rows == 0) return 0;

    // Edits of the first row with the texts of its own cells and of the input.
    const std::string text(reinterpret_cast<const char*>(data), size < 32 ? size : 32);
    for (const char* answer : {"Also Adjust 'End'", "Leave 'End' the same", "Cancel", "OK"}) alerts.answer(answer);
    list.setObjectValue(PlString(text), kSeqColumnBegins, 0);
    list.setObjectValue(PlString("01:00:10:00"), kSeqColumnBegins, 0);
    list.setObjectValue(PlString(text), kSeqColumnEnds, 0);
    list.setObjectValue(PlString("23:59:59:29"), kSeqColumnEnds, 0);
    list.setObjectValue(PlNumber::numberWithInt(1), kSeqColumnChase, 0);
    list.setObjectValue(PlNumber::numberWithBool(false), kSeqColumnActive, 0);
    list.setObjectValue(PlString(text), kSeqColumnName, 0);
    const PlString first = list.sequenceNameAtIndex(0);
    list.makeAliasOfSequence(first);
    list.selectRow(0);
    list.menuAction(5);
    alerts.answer("Delete");
    list.deleteSequence();
    for (std::int32_t t : {packed, 0x01000000}) (void)list.sequenceForTime(t);
    PlAlertService::setShared(nullptr);
    return 0;
}
