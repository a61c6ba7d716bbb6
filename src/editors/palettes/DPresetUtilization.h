#pragma once

// Which fixtures hold which preset and which scenes refer to it, kept as one
// map per fixture that the fixture refills only when its cue data changed.
// It guards preset deletions (with the operator's choice of selecting the
// scenes or unlinking them automatically), gives the palette window's preset
// cells their state, the preset field its completions and the scene editor
// its answer whether pending edits can update presets. Main thread only.

#include "fixtures/DChannelBits.h"
#include "fixtures/DFuncFilter.h"
#include "fixtures/DUtilizationMap.h"
#include "fixtures/PresetNumbers.h"
#include "platform/foundation/Foundation.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One fixture as the utilisation asks it (FixtureCell).
class PxPresetUtilFixture {
public:
    virtual ~PxPresetUtilFixture() = default;
    // The same for every wrapper of one fixture.
    virtual const void* identity() const = 0;
    virtual DChannelSpec channelSpec() = 0;
    virtual uint16_t pxFixId() = 0;
    // Refills the map when the fixture's cue data changed (true then), and
    // answers the question, when one is given.
    virtual bool updatePresetUtilization(DUtilizationMap* map, DPresetUtilSpecific* specific) = 0;
    virtual bool hasPreset(uint16_t preset) = 0;
    virtual DFuncFilter filterForPreset(uint16_t preset) = 0;
    virtual platform::PlString nameForControl(int ident) = 0;
    // Resolves the preset's links in those scenes into the preset's values.
    virtual void autoUnlinkFromPreset(int preset, const platform::PlArray& sceneKeys) = 0;
    // Unlinks every parameter of the live state from the preset.
    virtual void unlinkLiveFromPreset(int preset) = 0;
    virtual bool canUpdateWithPresets(const DFuncFilter& filter) = 0;
};
using PxPresetUtilFixtureRef = std::shared_ptr<PxPresetUtilFixture>;

// What the utilisation asks of the program: the fixtures, the scene editor,
// the preset editing mode, the edit lock and the operator's alerts.
class DPresetUtilizationHost {
public:
    virtual ~DPresetUtilizationHost() = default;
    // The fixtures presets apply to, in the server browser's order: each
    // child of a server that has children, else the server itself; no
    // backups.
    virtual std::vector<PxPresetUtilFixtureRef> utilizationFixtures() = 0;
    // The server browser's selection, backups replaced by their primary.
    virtual std::vector<PxPresetUtilFixtureRef> utilizationSelection() = 0;
    // The fixture type of the tile shown in the layer strip; 0 when none.
    virtual uint16_t shownTilePxFixId() = 0;

    virtual platform::PlString nameOfScene(const platform::PlString& key) = 0;
    // -1 when the scene is not in the list.
    virtual int64_t rowOfScene(const platform::PlString& key) = 0;
    virtual std::set<uint32_t> selectedSceneIDs() = 0;
    virtual void selectSceneWithKey(const platform::PlString& key, bool recall) = 0;
    virtual void setSceneSelectedRows(const std::set<int64_t>& rows, bool warn) = 0;
    virtual bool isInPresetEditingMode() = 0;
    virtual void enterPresetEditingMode() = 0;

    virtual void unlockPlaythreadApplyEdits() = 0;
    // A modal alert; answers the index of the button chosen.
    virtual int runUtilizationAlert(const platform::PlString& title, const platform::PlString& text,
                                    const std::vector<platform::PlString>& buttons) = 0;
};

class DPresetUtilization {
public:
    // Main thread, at start-up or in tests; null leaves it idle (nothing is
    // used, nothing warns). Installing forgets every map.
    static void installHost(DPresetUtilizationHost* host);
    static DPresetUtilizationHost* host();

    static std::vector<PxPresetUtilFixtureRef> fixtures();
    static std::vector<PxPresetUtilFixtureRef> update();
    static void setDirty();
    static bool isDirty();
    static int globalIncrement();

    // Fixtures are given by identity; null means every fixture.
    static std::set<uint32_t> usedScenes(uint16_t preset, const std::vector<const void*>* fixtures,
                                         const DFuncFilter* filter, bool* isConsistent);
    // True when the deletion must not go on.
    static bool warnIfUsed(uint16_t preset, const std::vector<const void*>* fixtures, const DFuncFilter* filter);
    static bool anyDataLeft(uint16_t preset);

    static std::set<int> selectedFixtureBits(uint16_t* shownPxFixId);
    static void updatePresetFuncFilterCache(const std::set<int>& selection, uint16_t pxFixId);
    static bool preset(uint16_t preset, const std::set<int>& selection, uint16_t pxFixId, int controlIdent);
    // 0: no selected fixture holds it; 1: one does (and holds the parameter,
    // when one is asked); 2: one holds it, but not the asked parameter.
    static int stateForPresetID(uint16_t preset, const std::set<int>& selection, uint16_t pxFixId,
                                int controlIdent);
    static QImage bulletImageForPresetID(uint16_t preset, int state, QRectF* rect);
    static std::vector<std::string> completionsForControlIdent(int controlIdent, uint16_t pxFixId);
    static bool canUpdateWithPresets(const std::set<uint32_t>& sceneIDs);

    // The maps and caches, emptied (tests, and a host change).
    static void reset();
};
