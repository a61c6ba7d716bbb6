// The preset utilisation over fake fixtures: which scenes refer to a preset,
// the deletion guard's texts and choices, the preset state of the selection,
// the completions and whether pending edits can update presets.

#include "editors/palettes/DPresetUtilization.h"
#include "editors/palettes/PxPaletteShowData.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValueEditorProgramServices.h"
#include "editors/values/ValuePresetField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "platform/foundation/PlNotificationCenter.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

using platform::PlArray;
using platform::PlString;
using editors::ValueEditor;

namespace {

// A fixture whose scenes refer to presets parameter by parameter:
// links[scene][ident] = preset.
struct UtilFixture : PxPresetUtilFixture {
    UtilFixture(uint16_t type, int index) : type(type), spec{static_cast<uint32_t>(index + 1), -1, -1} {}
    uint16_t type;
    DChannelSpec spec;
    int counter = 1;
    std::map<int, std::map<int, uint16_t>> links;
    std::map<uint16_t, DFuncFilter> presets;
    std::set<int> pending; // parameters with pending edits
    int fills = 0;
    std::vector<std::string> calls;
    bool unlinkWorks = true;

    void changed() { ++counter; }
    const void* identity() const override { return this; }
    DChannelSpec channelSpec() override { return spec; }
    uint16_t pxFixId() override { return type; }
    bool updatePresetUtilization(DUtilizationMap* map, DPresetUtilSpecific* q) override {
        if (map) {
            if (map->increment == counter) return false;
            map->increment = counter;
            ++fills;
            for (DUtilizationEntry& e : map->entries) e.scenes.clear();
            map->sceneFilters.clear();
            map->sceneRows.clear();
            map->rowCount = 0;
            std::vector<uint16_t> defined;
            for (const auto& [p, f] : presets) defined.push_back(p);
            if (defined.empty())
                map->definedPresets.reset();
            else
                map->definedPresets = defined;
        }
        for (const auto& [scene, params] : links) {
            for (const auto& [ident, p] : params) {
                if (map) {
                    map->entries[p].scenes.insert(scene);
                    const std::string key = std::to_string(scene);
                    auto it = map->sceneRows.find(key);
                    if (it == map->sceneRows.end()) {
                        it = map->sceneRows.emplace(key, map->rowCount++).first;
                        map->sceneFilters.resize(map->rowCount);
                    }
                    map->sceneFilters[it->second].SetParam(ident);
                }
                if (q && q->preset == p && (!q->filter || q->filter->HasParam(ident))) {
                    if (!q->scenes) q->scenes.emplace();
                    q->scenes->insert(scene);
                }
            }
        }
        return map != nullptr;
    }
    bool hasPreset(uint16_t p) override { return presets.count(p) != 0; }
    DFuncFilter filterForPreset(uint16_t p) override { return presets.count(p) ? presets[p] : DFuncFilter(); }
    PlString nameForControl(int ident) override { return "Param" + std::to_string(ident); }
    void autoUnlinkFromPreset(int preset, const PlArray& keys) override {
        calls.push_back("autoUnlink " + std::to_string(preset) + " " + std::to_string(keys.count()));
        if (!unlinkWorks) return;
        for (auto& [scene, params] : links)
            for (auto it = params.begin(); it != params.end();)
                it = it->second == preset ? params.erase(it) : std::next(it);
        changed();
    }
    void unlinkLiveFromPreset(int preset) override { calls.push_back("unlinkLive " + std::to_string(preset)); }
    bool canUpdateWithPresets(const DFuncFilter& filter) override {
        for (int p : pending)
            if (filter.HasParam(p)) return true;
        return false;
    }
};

struct UtilHost : DPresetUtilizationHost {
    std::vector<std::shared_ptr<UtilFixture>> fixtures;
    std::vector<std::shared_ptr<UtilFixture>> selection;
    uint16_t shown = 0;
    std::set<uint32_t> selectedScenes;
    bool presetMode = false;
    int unlocks = 0;
    std::vector<std::string> log;
    std::deque<int> answers;
    std::string lastTitle, lastText;
    std::vector<std::string> lastButtons;

    std::shared_ptr<UtilFixture> add(uint16_t type) {
        fixtures.push_back(std::make_shared<UtilFixture>(type, static_cast<int>(fixtures.size())));
        return fixtures.back();
    }
    std::vector<PxPresetUtilFixtureRef> utilizationFixtures() override { return {fixtures.begin(), fixtures.end()}; }
    std::vector<PxPresetUtilFixtureRef> utilizationSelection() override {
        return {selection.begin(), selection.end()};
    }
    uint16_t shownTilePxFixId() override { return shown; }
    PlString nameOfScene(const PlString& key) override { return "Scene " + key.str(); }
    int64_t rowOfScene(const PlString& key) override { return std::stoll(key.str()) * 10; }
    std::set<uint32_t> selectedSceneIDs() override { return selectedScenes; }
    void selectSceneWithKey(const PlString& key, bool recall) override {
        log.push_back("select " + key.str() + (recall ? " recall" : ""));
    }
    void setSceneSelectedRows(const std::set<int64_t>& rows, bool warn) override {
        std::string line = "rows";
        for (int64_t r : rows) line += " " + std::to_string(r);
        log.push_back(line + (warn ? " warn" : ""));
    }
    bool isInPresetEditingMode() override { return presetMode; }
    void enterPresetEditingMode() override {
        presetMode = true;
        log.push_back("preset mode");
    }
    void unlockPlaythreadApplyEdits() override { ++unlocks; }
    int runUtilizationAlert(const PlString& title, const PlString& text,
                            const std::vector<PlString>& buttons) override {
        lastTitle = title.str();
        lastText = text.str();
        lastButtons.clear();
        for (const PlString& b : buttons) lastButtons.push_back(b.str());
        log.push_back("alert " + lastTitle);
        if (answers.empty()) return static_cast<int>(buttons.size()) - 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

DFuncFilter Params(std::initializer_list<int> idents) {
    DFuncFilter f;
    for (int i : idents) f.SetParam(i);
    return f;
}

class PresetUtilizationTest : public ::testing::Test {
protected:
    void SetUp() override { DPresetUtilization::installHost(&host); }
    void TearDown() override { DPresetUtilization::installHost(nullptr); }
    UtilHost host;
};

TEST_F(PresetUtilizationTest, APresetNoSceneUsesDeletesWithoutAnAlert) {
    auto a = host.add(7);
    a->presets[5] = Params({3});
    a->links[100][3] = 6;
    EXPECT_FALSE(DPresetUtilization::warnIfUsed(5, nullptr, nullptr));
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.unlocks, 0);
}

TEST_F(PresetUtilizationTest, TwelveScenesListNineNamesThenAnEllipsis) {
    auto a = host.add(7);
    for (int s = 1; s <= 12; ++s) a->links[s][3] = 5;
    // Cancel.
    host.answers = {2};
    EXPECT_TRUE(DPresetUtilization::warnIfUsed(5, nullptr, nullptr));
    EXPECT_EQ(host.unlocks, 1);
    EXPECT_EQ(host.lastTitle, "Cannot Delete Preset");
    EXPECT_EQ(host.lastButtons, (std::vector<std::string>{"Select Scenes", "Auto Delete", "Cancel"}));
    std::string list;
    for (int s = 1; s <= 9; ++s) list += "\u2022 Scene " + std::to_string(s) + "\n";
    list += "...\n";
    EXPECT_NE(host.lastText.find("Preset is referenced by 12 scene(s):\n" + list), std::string::npos) << host.lastText;
    EXPECT_EQ(host.lastText.find("Scene 10"), std::string::npos);
    EXPECT_EQ(host.lastText.rfind("Before deleting preset 5, you must unlink this preset parameter from scenes.\n\n"
                                  "Manual method:\n",
                                  0),
              0u);
    EXPECT_NE(host.lastText.find("Choosing 'Auto Delete' will:\n  1) unlink preset 5 from all scenes\n  2) update "
                                 "the scenes\n  3) delete preset 5\n"),
              std::string::npos);
    EXPECT_TRUE(a->calls.empty());
}

TEST_F(PresetUtilizationTest, SelectScenesRecallsTheFirstAndSelectsEveryRowInPresetMode) {
    auto a = host.add(7);
    a->links[4][3] = 5;
    a->links[2][9] = 5;
    host.answers = {0};
    EXPECT_TRUE(DPresetUtilization::warnIfUsed(5, nullptr, nullptr));
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"alert Cannot Delete Preset", "select 2 recall", "rows 20 40 warn",
                                        "preset mode"}));

    // A scene of the list already selected: nothing is recalled, and preset
    // mode is not entered twice.
    host.log.clear();
    host.selectedScenes = {4};
    host.answers = {0};
    EXPECT_TRUE(DPresetUtilization::warnIfUsed(5, nullptr, nullptr));
    EXPECT_EQ(host.log, (std::vector<std::string>{"alert Cannot Delete Preset", "rows 20 40 warn"}));
}

TEST_F(PresetUtilizationTest, DeletingOneParameterExplainsBluntForceOnlyForDisagreeingFixtures) {
    auto a = host.add(7);
    auto b = host.add(7);
    a->links[1][3] = 5;
    b->links[2][3] = 5;
    const DFuncFilter one = Params({3});

    struct Case {
        std::vector<const void*> fixtures;
        bool blunt;
        std::string button;
        std::string count;
    };
    const std::vector<Case> cases = {
        {{a.get(), b.get()}, true, "(BLUNT FORCE) Select Scenes", "2 fixture(s)"},
        {{a.get()}, false, "Select Scenes", "1 fixture(s)"},
    };
    for (const Case& c : cases) {
        host.answers = {1};
        EXPECT_TRUE(DPresetUtilization::warnIfUsed(5, &c.fixtures, &one));
        EXPECT_EQ(host.lastTitle, "Cannot Delete Parameter from Preset");
        EXPECT_EQ(host.lastButtons, (std::vector<std::string>{c.button, "Cancel"}));
        EXPECT_EQ(host.lastText.find("BLUNT FORCE manual method") != std::string::npos, c.blunt) << host.lastText;
        EXPECT_EQ(host.lastText.rfind("Before deleting the 'Param3' parameter in " + c.count + " from preset 5", 0),
                  0u)
            << host.lastText;
        EXPECT_NE(host.lastText.find("'Param3' in preset 5 is referenced by"), std::string::npos);
    }

    // Two parameters: the general alert; its first button selects the scenes.
    host.log.clear();
    host.answers = {0};
    const DFuncFilter two = Params({3, 4});
    const std::vector<const void*> both = {a.get(), b.get()};
    EXPECT_TRUE(DPresetUtilization::warnIfUsed(5, &both, &two));
    EXPECT_EQ(host.lastTitle, "Cannot Delete Parameter(s) from Preset");
    EXPECT_EQ(host.lastButtons, (std::vector<std::string>{"Select Scenes", "Cancel"}));
    EXPECT_EQ(host.log.at(1), "select 1 recall");

    // The parameter no scene links: the deletion goes on.
    const DFuncFilter other = Params({4});
    EXPECT_FALSE(DPresetUtilization::warnIfUsed(5, &both, &other));
}

TEST_F(PresetUtilizationTest, AutoDeleteUnlinksEveryScene) {
    auto a = host.add(7);
    auto b = host.add(7);
    a->links[1][3] = 5;
    b->links[2][3] = 5;
    b->links[2][4] = 6;

    host.answers = {1};
    EXPECT_FALSE(DPresetUtilization::warnIfUsed(5, nullptr, nullptr));
    EXPECT_EQ(a->calls, (std::vector<std::string>{"autoUnlink 5 2", "unlinkLive 5"}));
    EXPECT_EQ(b->links[2].count(4), 1u) << "another preset's link stays";
    EXPECT_TRUE(DPresetUtilization::usedScenes(5, nullptr, nullptr, nullptr).empty());

    // With one scene selected, it is recalled instead of unlinking the live values.
    a->links[3][3] = 6;
    host.selectedScenes = {3};
    host.answers = {1};
    host.log.clear();
    EXPECT_FALSE(DPresetUtilization::warnIfUsed(6, nullptr, nullptr));
    EXPECT_EQ(host.log, (std::vector<std::string>{"alert Cannot Delete Preset", "select 3 recall"}));
}

TEST_F(PresetUtilizationTest, AutoDeleteThatLeavesALinkStopsTheDeletion) {
    auto a = host.add(7);
    a->links[1][3] = 5;
    a->unlinkWorks = false;
    host.answers = {1, 0};
    EXPECT_TRUE(DPresetUtilization::warnIfUsed(5, nullptr, nullptr));
    EXPECT_EQ(host.lastTitle, "Error");
    EXPECT_EQ(host.lastText, "Failed to automatically unlink scene(s).  Please retry.");
    EXPECT_EQ(host.lastButtons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(a->calls, (std::vector<std::string>{"autoUnlink 5 1"}));
}

TEST_F(PresetUtilizationTest, PresetStateOfTheSelection) {
    auto a = host.add(7);
    auto b = host.add(7);
    a->presets[5] = Params({3});
    const std::set<int> both = {0, 1};
    EXPECT_EQ(DPresetUtilization::stateForPresetID(5, both, 7, 0), 1);
    EXPECT_EQ(DPresetUtilization::stateForPresetID(5, both, 7, 3), 1);
    EXPECT_EQ(DPresetUtilization::stateForPresetID(5, both, 7, 9), 2);
    EXPECT_EQ(DPresetUtilization::stateForPresetID(5, {1}, 7, 0), 0);
    EXPECT_EQ(DPresetUtilization::stateForPresetID(6, both, 7, 0), 0);
    // Another fixture type: the preset is held, but not for the asked type.
    EXPECT_EQ(DPresetUtilization::stateForPresetID(5, both, 8, 3), 2);

    QRectF rect(1, 2, 3, 4);
    EXPECT_TRUE(DPresetUtilization::bulletImageForPresetID(5, 0, &rect).isNull());
    EXPECT_EQ(rect, QRectF(1, 2, 3, 4));
}

TEST_F(PresetUtilizationTest, MapsAreRefilledOnlyForChangedFixtures) {
    auto a = host.add(7);
    auto b = host.add(7);
    a->presets[5] = Params({3});
    const std::set<int> sel = {0, 1};
    EXPECT_EQ(DPresetUtilization::stateForPresetID(5, sel, 7, 0), 1);
    const int built = DPresetUtilization::globalIncrement();
    EXPECT_EQ(DPresetUtilization::stateForPresetID(5, sel, 7, 0), 1);
    EXPECT_EQ(a->fills, 1);
    EXPECT_EQ(b->fills, 1);

    // A change of b's cue data: the first setDirty posts once.
    int posted = 0;
    auto observer = platform::PlNotificationCenter::defaultCenter().addObserverForName(
        kPxPaletteChangedNotification, platform::PlObject(), [&](const platform::PlNotification&) { ++posted; });
    b->presets[6] = Params({4});
    b->changed();
    DPresetUtilization::setDirty();
    DPresetUtilization::setDirty();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(DPresetUtilization::stateForPresetID(6, sel, 7, 4), 1);
    EXPECT_EQ(a->fills, 1);
    EXPECT_EQ(b->fills, 2);
    EXPECT_GT(DPresetUtilization::globalIncrement(), built);
    platform::PlNotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(PresetUtilizationTest, CompletionsFollowTheSelectionTheParameterAndTheShownTile) {
    auto a = host.add(7);
    auto b = host.add(7);
    auto c = host.add(8);
    a->presets[12] = Params({3});
    a->presets[2] = Params({3, 4});
    b->presets[30] = Params({4});
    c->presets[7] = Params({3});
    host.selection = {a, b, c};
    host.shown = 7;
    EXPECT_EQ(DPresetUtilization::completionsForControlIdent(3, 7), (std::vector<std::string>{"2", "12"}));
    EXPECT_EQ(DPresetUtilization::completionsForControlIdent(4, 7), (std::vector<std::string>{"2", "30"}));
    EXPECT_TRUE(DPresetUtilization::completionsForControlIdent(300, 7).empty());
    // The editor's type is not the shown tile's.
    EXPECT_TRUE(DPresetUtilization::completionsForControlIdent(3, 8).empty());
    host.shown = 8;
    EXPECT_EQ(DPresetUtilization::completionsForControlIdent(3, 8), (std::vector<std::string>{"7"}));
}

// The program's rows ask the utilisation what to offer while a preset
// number is typed: a row without a fixture is of type 0.
TEST_F(PresetUtilizationTest, ThePresetFieldOffersWhatTheSelectedFixturesHoldForItsParameter) {
    auto a = host.add(0);
    a->presets[12] = Params({3});
    a->presets[5] = Params({4});
    host.selection = {a};
    host.shown = 0;
    editors::ValueEditorProgramServices services;
    ValueEditor::resetForTests();
    ValueEditor::installServices(&services);
    platform::PlDictionary p = platform::PlDictionary::mutableDictionary();
    p.setObject(platform::PlNumber::numberWithInt(3), "ID");
    p.setObject(PlString("Dimmer"), "Name");
    p.setObject(platform::PlNumber::numberWithInt(kCueValue8Bit), "Type");
    CueValueController model;
    model.initUsingDictionary(p, PlString("Dimmer"));
    {
        ValueEditor row(QRectF(0, 0, 206, 25));
        row.connectToModel(p, &model);
        row.setEditingFadeMode({3, 0});
        ASSERT_NE(row.toValuePresetField, nullptr);
        row.toValuePresetField->setMouseDownActionTag(124);
        int selected = -1;
        EXPECT_EQ(row.toValuePresetField->completionsForText("recall 12", &selected),
                  (QStringList{"12", editors::kPresetHintToggleList}));
        EXPECT_EQ(selected, 0);
        // A preset stored since is offered at the next question.
        a->presets[40] = Params({3, 4});
        a->changed();
        services.presetUtilizationChanged();
        EXPECT_EQ(row.completionsForPreset(), (QStringList{"12", "40"}));
    }
    ValueEditor::installServices(nullptr);
    ValueEditor::resetForTests();
}

TEST_F(PresetUtilizationTest, NumbersOutsideTheStoresRangeAreNeverOffered) {
    auto a = host.add(7);
    // Data a fixture kept from before the range was shared.
    a->presets[kPresetNumberMax + 1] = Params({3});
    a->presets[kPresetNumberMax] = Params({3});
    a->links[1][3] = static_cast<uint16_t>(kPresetNumberMax + 1);
    host.selection = {a};
    host.shown = 7;
    EXPECT_EQ(DPresetUtilization::completionsForControlIdent(3, 7),
              (std::vector<std::string>{std::to_string(kPresetNumberMax)}));
    EXPECT_TRUE(DPresetUtilization::usedScenes(kPresetNumberMax + 1, nullptr, nullptr, nullptr).empty());
    EXPECT_EQ(DPresetUtilization::stateForPresetID(kPresetNumberMax + 1, {0}, 7, 0), 0);
    EXPECT_FALSE(PxPaletteShowData::isValidItem(kPresetNumberMax + 1, kPaletteClassPreset));
    EXPECT_TRUE(PxPaletteShowData::isValidItem(kPresetNumberMax, kPaletteClassPreset));
    EXPECT_TRUE(PresetNumberRefusal(kPresetNumberMax).empty());
    EXPECT_EQ(PresetNumberRefusal(0), "Preset 0 cannot be stored: presets are numbered 1 to 4094.");
}

TEST_F(PresetUtilizationTest, PendingEditsCanUpdatePresetsOnlyWhereTheScenesLink) {
    auto a = host.add(7);
    auto b = host.add(7);
    a->links[1][3] = 5;
    b->links[2][4] = 5;
    a->pending = {4};
    b->pending = {4};
    EXPECT_FALSE(DPresetUtilization::canUpdateWithPresets({1}));
    EXPECT_TRUE(DPresetUtilization::canUpdateWithPresets({1, 2}));
    EXPECT_FALSE(DPresetUtilization::canUpdateWithPresets({3}));
    EXPECT_FALSE(DPresetUtilization::canUpdateWithPresets({}));
}

TEST(PresetUtilizationIdle, WithoutAHostNothingIsUsedAndNothingWarns) {
    DPresetUtilization::installHost(nullptr);
    EXPECT_FALSE(DPresetUtilization::warnIfUsed(5, nullptr, nullptr));
    EXPECT_TRUE(DPresetUtilization::usedScenes(5, nullptr, nullptr, nullptr).empty());
    EXPECT_TRUE(DPresetUtilization::completionsForControlIdent(3, 0).empty());
    EXPECT_FALSE(DPresetUtilization::canUpdateWithPresets({1}));
}

} // namespace
