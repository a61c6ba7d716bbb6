// Palette files and the palettes of show files: the import's checks, then
// the store adopting what passed (the upgrade walk over every bank and item)
// and storing and finding items in it.
#include "editors/palettes/PxPaletteShowData.h"
#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    PlReadLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxObjects = 100000;
    limits.maxDepth = 128;
    const PlObject o =
        PlPropertyList::propertyListWithBytes(data, size, PlMutability::MutableContainersAndLeaves, nullptr, nullptr, limits);
    PlDictionary store;
    PlDictionary palettes;
    const PlString refusal = PxPaletteShowData::checkImport(o, &store, &palettes);
    PxPaletteShowData& s = PxPaletteShowData::instance();
    // What failed the import may still come in as a show's own palettes.
    s.loadPxPaletteShowData(refusal.isNil() ? store
                            : o.isDictionary() ? PlDictionary::cast(o.deepMutableCopy())
                                               : PlDictionary());
    for (int cls : {kPaletteClassPreset, kPaletteClassPalette, kPaletteClassGroup}) {
        for (int item : {1, 100, 101, 4094}) (void)s.titleForItemID(item, cls);
        s.storePaletteItem(PlDictionary(), 250, cls);
    }
    s.updateGroupsWithOldNames(PlArray::arrayWithObjects({PlString("a")}), PlArray::arrayWithObjects({PlString("b")}));
    return 0;
}
