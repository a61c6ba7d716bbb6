// Fixture libraries as shows and resources hand them to the matchers: the
// bytes are read as a property list and matched against the installed
// server profiles and identifier tables the build assembles; a dictionary is
// also indexed as a control-identifier table.
#include "profiles/PXProfiles.h"
#include "profiles/VConsoleProfiles.h"

#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlPropertyList.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Installed {
    Installed() {
        platform::PlBundle::setResourcePathForTesting(PX_FUZZ_RESOURCES);
        library = TRef<VConsoleProfiles*>(new VConsoleProfiles(nullptr));
        PXProfiles loader;
        loader.updateControlIdents();
        master = loader.masterControlIdents();
        layer = loader.layerControlIdents();
    }
    TRef<VConsoleProfiles*> library;
    platform::PlDictionary master, layer;
};

platform::PlDictionary Copy(const platform::PlDictionary& table) {
    return table.isNil() ? platform::PlDictionary() : table.deepMutableCopy().asDictionary();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    static Installed* installed = new Installed();
    const platform::PlDictionary input =
        platform::PlPropertyList::propertyListWithBytes(data, size, platform::PlMutability::MutableContainers)
            .asDictionary();
    if (input.isNil()) return 0;

    PXProfiles profiles;
    profiles.setConsoleProfiles(installed->library);
    profiles.setControlIdentTables(Copy(installed->master), Copy(installed->layer));
    try {
        profiles.setupTempProfiles(input);
        profiles.setupTempProfiles(profiles.tempUpdatedProfiles());
    } catch (const PXProfilesNotSerializable&) {
    }

    PXProfiles tables;
    tables.setControlIdentTables(input.deepMutableCopy().asDictionary(), Copy(installed->layer));
    tables.updateControlIdents();
    for (int ident : {1, 33, 2047})
        (void)tables.pxProfileDictForControlIdent(ident, PXProfiles::kOutputMasterFixId);
    return 0;
}
