#include "scenes/window/DScenesControllerClipboardHost.h"

#include "app/PxOController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueData.h"

platform::PlDictionary DScenesControllerClipboardHost::copyScene(const platform::PlString& sceneKey) {
    platform::PlDictionary all = controller_.copyScene(sceneKey);
    return all.isNil() || all.count() == 0 ? platform::PlDictionary() : all;
}

platform::PlData DScenesControllerClipboardHost::filterForFixture(const platform::PlString& fixtureName,
                                                                  const platform::PlData& cueData) {
    for (const platform::PlRef<FixtureCell>& f : controller_.fixtureCells()) {
        if (!f->fixtureName().isEqualToString(fixtureName)) continue;
        const platform::PlRef<PxCueData> cue =
            PxCueData::cueWithCueData(platform::PlData::mutableDataWithData(cueData));
        if (!cue) return platform::PlData();
        const platform::PlRef<PxCueData> own = f->getCueStoreData(0);
        const platform::PlRef<PxCueData> kept = own ? f->filterCueUsingCueAsFilter(cue.get(), own.get(), 0) : nullptr;
        return kept ? kept->data() : platform::PlData();
    }
    return platform::PlData();
}
