// Rows on the program's own composition: the demo show loaded by start-up,
// its fixtures, the document's undo manager and the play thread's frames
// (run here, on the test's clock). What reaches the network is read off the
// wire: the Art-Net datagrams the program sends to this computer.

#include "app/NetDmxTestSupport.h"
#include "app/PlaythreadTestSupport.h"
#include "app/PxProgram.h"
#include "app/StartupTestSupport.h"
#include "app/playback/PxUndoManager.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "editors/palettes/DPresetUtilization.h"
#include "editors/palettes/PxPaletteShowData.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValueGroup.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueTextField.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/cells/CellControls.h"
#include "ui/kit/UiTestKit.h"
#include "ui/text/DkHUDTextField.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DSelection.h"
#include "fixtures/ValueEditEvent.h"
#include "fixtures/FixtureCell.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "ui/text/VNumericTextField.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

using editors::ValueEditor;
using platform::PlDictionary;
using platform::PlString;

// The demo layer's first parameter (its file) sits at slot 47 of universe 1.
constexpr int kLayerSlot = 47;

std::string DemoShowPath() {
    const char* build = std::getenv("PX_BUILD_DIR");
    return build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
}

// The demo show, its layer copied `extraLayers` times beside it; in scene
// mode the operator's edits are manual changes of the live state, named for
// the row that made them.
PlDictionary DemoShowData(int extraLayers, bool sceneMode) {
    std::ifstream in(DemoShowPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(plist.isDictionary()) << DemoShowPath();
    const PlDictionary data = plist.asDictionary().dictionaryForKey("Data");
    const PlDictionary fixtures = data.dictionaryForKey("DataByFixtureName");
    const PlDictionary layer = fixtures.dictionaryForKey("Demo Layer 1");
    for (int i = 0; i < extraLayers; ++i) {
        const std::string name = "Demo Layer " + std::to_string(i + 2);
        PlDictionary copy = layer.deepMutableCopy().asDictionary();
        copy.removeObjectForKey("CueLists");
        copy.setObject(PlString(name), "Name");
        copy.setObject(platform::PlNumber::numberWithInt(3 + i), "Sibling");
        copy.dictionaryForKey("Location").setObject(platform::PlNumber::numberWithInt(244 + 100 * i), "DmxAddressOneBased");
        fixtures.setObject(copy, name);
    }
    if (sceneMode) {
        layer.removeObjectForKey("CueLists");
        data.setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
    }
    return data;
}

// The browser's selection: these fixtures.
class Selection : public editors::ValueEditorSelection {
public:
    std::vector<FixtureCell*> selectedFixtureCells(FixtureCell* f, bool) override {
        std::vector<FixtureCell*> out;
        bool holds = false;
        for (FixtureCell* s : selected) {
            holds = holds || s == f;
            if (s->pxFixId() == f->pxFixId()) out.push_back(s);
        }
        return holds ? out : std::vector<FixtureCell*>{f};
    }
    std::vector<FixtureCell*> selected;
};

class ValueEditorProgram : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        ValueEditor::installSelection(nullptr);
        if (program) {
            program->controller().playthreadCanRun.store(false);
            program->controller().playthreadRunning.store(false);
            program.reset();
        }
        OscPrefs::resetForTests();
        OscPlaythreadMgr::instance().resetForTests();
        ValueEditor::resetForTests();
        StartupFixture::TearDown();
    }
    PxOController& Start(int extraLayers, bool sceneMode = false) {
        gFPS = gFPS_Types[0];
        defaults->setObject(DemoShowData(extraLayers, sceneMode), "Data");
        defaults->synchronize();
        program = std::make_unique<PxProgram>(Environment());
        program->install();
        program->wake(false);
        PxOController& c = program->controller();
        c.applicationWillUpdate();
        for (int i = 0; i < 3; ++i) c.update();
        return c;
    }
    FixtureCell* Fixture(const std::string& name) {
        for (const auto& f : program->controller().fixtureCells())
            if (f->fixtureName().str() == name) return f.get();
        return nullptr;
    }
    std::unique_ptr<PxProgram> program;
};

// A row of a layer, titled as the operator sees it.
struct LayerRow {
    LayerRow(FixtureCell* layer, int ident, const char* title, bool onTimeline = false) : owner(layer) {
        owner.timeline = onTimeline;
        row = std::make_unique<ValueEditor>(QRectF(0, 0, 376, 25));
        row->connectToValue(ValueEditorProgramParam(ident, title), layer, &owner);
    }
    static PlDictionary ValueEditorProgramParam(int ident, const char* name) {
        PlDictionary d = PlDictionary::mutableDictionary();
        d.setObject(platform::PlNumber::numberWithInt(ident), "ID");
        d.setObject(PlString(name), "Name");
        return d;
    }
    struct Owner : editors::FixtureProtocol {
        explicit Owner(FixtureCell* f) : fixture(f) {}
        FixtureCell* getFixtureCell() override { return fixture; }
        bool isOnTimeline() override { return timeline; }
        FixtureCell* fixture;
        bool timeline = false;
    } owner;
    std::unique_ptr<ValueEditor> row;
};

constexpr int kOpacity = 3;

int ValuePresetFieldNumber(CueValueController& model) {
    return model.valueStatus().presetPaletteNumber & 0x7FFF;
}

TEST_F(ValueEditorProgram, AnEditOfThreeSelectedLayersIsOneUndoStepNamedForTheRow) {
    PxOController& c = Start(2, true);
    ASSERT_TRUE(c.isInSceneMode.load());
    FixtureCell* layers[] = {Fixture("Demo Layer 1"), Fixture("Demo Layer 2"), Fixture("Demo Layer 3")};
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    Selection selection;
    selection.selected = {layers[0], layers[1], layers[2], Fixture("Demo Output 1")};
    ValueEditor::installSelection(&selection);
    ASSERT_NE(c.undoManager(), nullptr);
    const std::size_t stepsBefore = c.undoManager()->undoCount();

    LayerRow dimmer(layers[0], kOpacity, "Dimmer");
    ASSERT_NE(dimmer.row->toNumericValue, nullptr);
    dimmer.row->toNumericValue->setText("100");
    dimmer.row->actionProc(dimmer.row->toNumericValue);
    for (FixtureCell* l : layers)
        EXPECT_EQ(l->getController(kOpacity)->currentVal(), 100) << l->fixtureName().str();
    c.undoManager()->processEndOfEvent();
    EXPECT_EQ(c.undoManager()->undoCount(), stepsBefore + 1) << "one step for the three fixtures";
    EXPECT_EQ(c.undoManager()->undoActionName(), "Manual Change 'Dimmer'");
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);
    EXPECT_EQ(c.isPreparedForApplyEdits(), 0) << "the play-thread lock is let go after the edit";

    // The same edit from a timeline row reaches only its own fixture.
    LayerRow timeline(layers[1], kOpacity, "Dimmer", true);
    ASSERT_NE(timeline.row->toNumericValue, nullptr);
    timeline.row->toNumericValue->setText("30");
    timeline.row->actionProc(timeline.row->toNumericValue);
    EXPECT_EQ(layers[0]->getController(kOpacity)->currentVal(), 100);
    EXPECT_EQ(layers[1]->getController(kOpacity)->currentVal(), 30);
    EXPECT_EQ(layers[2]->getController(kOpacity)->currentVal(), 100);

    // A row whose fixture is not selected edits its fixture alone.
    selection.selected = {layers[1], layers[2]};
    dimmer.row->toNumericValue->setText("7");
    dimmer.row->actionProc(dimmer.row->toNumericValue);
    EXPECT_EQ(layers[0]->getController(kOpacity)->currentVal(), 7);
    EXPECT_EQ(layers[1]->getController(kOpacity)->currentVal(), 30);
    EXPECT_EQ(layers[2]->getController(kOpacity)->currentVal(), 100);
}

// Pass-through switched from a row's menu reaches every selected layer and
// is kept in each one's stored settings, as the fixture menu's does.
TEST_F(ValueEditorProgram, PassthroughFromARowSwitchesEverySelectedLayerAndIsStored) {
    Start(1);
    FixtureCell* layers[] = {Fixture("Demo Layer 1"), Fixture("Demo Layer 2")};
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    Selection selection;
    selection.selected = {layers[0], layers[1]};
    ValueEditor::installSelection(&selection);
    LayerRow row(layers[0], kOpacity, "Opacity");
    QAction* toggle = nullptr;
    for (QAction* a : row.row->toRightClickMenu->actions())
        if (ValueEditor::tagOf(a) == 126) toggle = a;
    ASSERT_NE(toggle, nullptr);
    const PlString name = layers[0]->getController(kOpacity)->name;
    auto stored = [&](FixtureCell* f) {
        return f->fixdataDictionary().dictionaryForKey("passthroughArtnet").stringForKey(name).str();
    };
    row.row->actionProc(toggle);
    for (FixtureCell* l : layers) {
        EXPECT_EQ(stored(l), "YES") << l->fixtureName().str();
        EXPECT_TRUE(l->getController(kOpacity)->passthroughArtnet) << l->fixtureName().str();
    }
    row.row->actionProc(toggle);
    for (FixtureCell* l : layers) {
        EXPECT_EQ(stored(l), "") << l->fixtureName().str();
        EXPECT_FALSE(l->getController(kOpacity)->passthroughArtnet) << l->fixtureName().str();
    }
}

TEST_F(ValueEditorProgram, AFanEditSpreadsTheChangeAcrossTheSelectionInOrder) {
    PxOController& c = Start(3, true);
    std::vector<FixtureCell*> layers;
    for (int i = 1; i <= 4; ++i) layers.push_back(Fixture("Demo Layer " + std::to_string(i)));
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    Selection selection;
    selection.selected = {layers[2], layers[0], layers[3], layers[1]};
    ValueEditor::installSelection(&selection);
    const std::size_t stepsBefore = c.undoManager()->undoCount();

    LayerRow row(layers[0], kOpacity, "Opacity");
    row.row->setEditingFadeMode({0, 2});
    row.row->bumpDelta(30, false);
    // Fan factors 0, 1/3, 2/3 and 1 in selection order.
    const float expected[] = {0, 10, 20, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(selection.selected[static_cast<std::size_t>(i)]->getController(kOpacity)->currentVal(),
                    expected[i], 0.5)
            << "entry " << i;
    c.undoManager()->processEndOfEvent();
    EXPECT_EQ(c.undoManager()->undoCount(), stepsBefore + 1);
    EXPECT_EQ(c.undoManager()->undoActionName(), "Manual Change 'Opacity'");

    // Relative without fan: each from its own value.
    row.row->setEditingFadeMode({0, 1});
    row.row->bumpDelta(5, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(selection.selected[static_cast<std::size_t>(i)]->getController(kOpacity)->currentVal(),
                    expected[i] + 5, 0.5);
}

TEST_F(ValueEditorProgram, LibraryFileEditsStepWholeNumbersAndNameTheFile) {
    PxOController& c = Start(3, true);
    std::vector<FixtureCell*> layers;
    for (int i = 1; i <= 4; ++i) layers.push_back(Fixture("Demo Layer " + std::to_string(i)));
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    constexpr int kLibrary = 1;
    Selection selection;
    selection.selected = layers;
    ValueEditor::installSelection(&selection);

    LayerRow row(layers[0], kLibrary, "Library");
    ASSERT_NE(row.row->toLibraryValue, nullptr);
    ASSERT_NE(row.row->toFileValue, nullptr);
    // Each field sends the pair; the fixture takes the half that was edited.
    row.row->toLibraryValue->setText("3");
    row.row->actionProc(row.row->toLibraryValue);
    row.row->toFileValue->setText("12");
    row.row->actionProc(row.row->toFileValue);
    for (FixtureCell* l : layers)
        EXPECT_EQ(l->getController(kLibrary)->currentVal(), 780) << l->fixtureName().str();
    c.undoManager()->processEndOfEvent();
    EXPECT_EQ(c.undoManager()->undoActionName(), "Manual Change 'File'");
    // A number typed past what an int holds (the field reads past its
    // limits) is the nearest one, no overflow.
    row.row->toLibraryValue->setText("99999999999");
    row.row->actionProc(row.row->toLibraryValue);
    EXPECT_EQ(layers[0]->getController(kLibrary)->currentVal(), 0xFF0C)
        << "the highest library, the file kept";
    row.row->toLibraryValue->setText("3");
    row.row->actionProc(row.row->toLibraryValue);
    c.undoManager()->processEndOfEvent();

    // A fanned library change over four layers steps 0, 1, 2 and 3 libraries.
    row.row->setEditingFadeMode({0, 2});
    row.row->numericFieldApplyDelta(*row.row->toLibraryValue, 1, 3, kEditModeRelativeStart);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            static_cast<int>(layers[static_cast<std::size_t>(i)]->getController(kLibrary)->currentVal()) >> 8,
            3 + i)
            << "entry " << i;
    // The library buttons step one library whatever the keys.
    row.row->setEditingFadeMode({0, 0});
    selection.selected = {layers[0]};
    row.row->update(DSelection());
    row.row->actionProc(row.row->toBumpRightLibrary);
    EXPECT_EQ(static_cast<int>(layers[0]->getController(kLibrary)->currentVal()) >> 8, 4);
}

TEST_F(ValueEditorProgram, SeveralSelectedValuesAreListedInTheInfoBarAndTheSendSaysWhenToRenewIt) {
    Start(2, true);
    FixtureCell* layers[] = {Fixture("Demo Layer 1"), Fixture("Demo Layer 2"), Fixture("Demo Layer 3")};
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    Selection selection;
    selection.selected = {layers[0]};
    ValueEditor::installSelection(&selection);
    LayerRow row(layers[0], kOpacity, "Opacity");
    const int values[] = {10, 10, 20};
    for (int i = 0; i < 3; ++i) {
        LayerRow each(layers[i], kOpacity, "Opacity");
        each.row->toNumericValue->setText(QString::number(values[i]));
        each.row->actionProc(each.row->toNumericValue);
    }
    QColor colour;
    EXPECT_TRUE(row.row->customInfobarToolTip(*row.row->toNumericValue, &colour).isEmpty())
        << "one fixture selected: the field's own text";

    selection.selected = {layers[0], layers[1], layers[2]};
    const QString text = row.row->customInfobarToolTip(*row.row->toNumericValue, &colour);
    EXPECT_TRUE(text.startsWith("3 value(s): 10, 10, 20\nItalics: differing values.")) << text.toStdString();
    EXPECT_TRUE(colour.isValid()) << "values that differ take the relative colour";

    // The browser's selection of the three layers: the row's value differs
    // across it, so its value field and clear button turn italic.
    DSelection browser;
    for (FixtureCell* l : layers) {
        const DChannelSpec spec = l->channelSpec();
        browser.channels.Set(static_cast<int>(spec.parentID - 1) * kChannelsPerRoot + kLayerChannelOffset + spec.layerIdx);
    }
    row.row->update(DSelection());
    EXPECT_FALSE(row.row->toNumericValue->font().italic());
    EXPECT_TRUE(row.row->update(browser));
    EXPECT_TRUE(row.row->toNumericValue->font().italic());
    EXPECT_TRUE(row.row->toClearButton->cell().font().italic());
    EXPECT_FALSE(row.row->update(browser)) << "and nothing more changes";

    // The send's answer: several fixtures, or a relative edit of one.
    auto send = [&](bool relative) {
        platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
        e->setEditValue(true);
        e->setAbsoluteValue(50);
        e->setDelta(1);
        return ValueEditor::buildAndSendEditEvent(*e, relative ? 0x2006 : 6, layers[0], kOpacity, false);
    };
    PxUndoManager::safePrepareForApplyEdits();
    EXPECT_TRUE(send(false)) << "an absolute edit of three fixtures";
    selection.selected = {layers[0]};
    EXPECT_FALSE(send(false)) << "an absolute edit of one fixture";
    EXPECT_TRUE(send(true)) << "a relative edit of one fixture";
    PxUndoManager::safeApplyEdits(PlString("test"));
}

TEST_F(ValueEditorProgram, EffectPopUpsSortAlphabeticallyOnRequestAndASlotSendsItsValue) {
    Start(0, true);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    constexpr int kEffect = 41;
    LayerRow effect(layer, kEffect, "Effect 1");
    ASSERT_NE(effect.row->toPopUp, nullptr) << "the effect's slotted values";
    ui::DkHUDPopUpButtonCell& cell = effect.row->toPopUp->cell();
    ASSERT_GT(cell.numberOfItems(), 4);
    EXPECT_EQ(cell.itemTitleAtIndex(1), "<sort alphabetically>");
    auto titles = [&] {
        std::vector<std::string> t;
        for (int i = 0; i < cell.numberOfItems(); ++i) t.push_back(cell.itemTitleAtIndex(i).toStdString());
        return t;
    };
    const std::vector<std::string> byTag = titles();
    LayerRow other(layer, 44, "Effect 2");
    other.row->update(DSelection());
    ui::DkHUDPopUpButtonCell& otherCell = other.row->toPopUp->cell();

    cell.selectItemAtIndex(1);
    effect.row->actionProc(effect.row->toPopUp);
    EXPECT_TRUE(platform::PlUserDefaults::standardUserDefaults()->boolForKey("SortEffectsAlphabetically"));
    const std::vector<std::string> sorted = titles();
    ASSERT_EQ(sorted.size(), byTag.size());
    EXPECT_EQ(sorted[0], byTag[0]) << "the first two items stay on top";
    EXPECT_EQ(sorted[1], "\u2713 <sort alphabetically>");
    EXPECT_TRUE(std::is_sorted(sorted.begin() + 2, sorted.end()));
    // Every other effect row re-sorts at its next poll.
    EXPECT_EQ(otherCell.itemTitleAtIndex(1), "<sort alphabetically>");
    other.row->update(DSelection());
    EXPECT_EQ(otherCell.itemTitleAtIndex(1), "\u2713 <sort alphabetically>");

    // Choosing a slot sends the slot's value.
    cell.selectItemAtIndex(3);
    const QString chosen = cell.itemTitleAtIndex(3);
    effect.row->actionProc(effect.row->toPopUp);
    const QString shown = QString::fromStdString(layer->getController(kEffect)->updateValueRangeAndSummaryString().str());
    EXPECT_EQ(shown, chosen);

    // Switching the order off restores the order by slot.
    cell.selectItemAtIndex(1);
    effect.row->actionProc(effect.row->toPopUp);
    EXPECT_EQ(titles(), byTag);
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("SortEffectsAlphabetically");
}

TEST_F(ValueEditorProgram, TheClearButtonClearsEverySelectedFixtureAndItsModifiersClearHalf) {
    Start(2, true);
    FixtureCell* layers[] = {Fixture("Demo Layer 1"), Fixture("Demo Layer 2"), Fixture("Demo Layer 3")};
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    Selection selection;
    selection.selected = {layers[0], layers[1], layers[2]};
    ValueEditor::installSelection(&selection);
    LayerRow row(layers[0], kOpacity, "Opacity");
    auto setAll = [&](const char* value, const char* time) {
        row.row->toNumericValue->setText(value);
        row.row->actionProc(row.row->toNumericValue);
        row.row->toTimeOrDelay->setText(time);
        row.row->actionProc(row.row->toTimeOrDelay);
    };
    setAll("90", "2");
    for (FixtureCell* l : layers) {
        EXPECT_EQ(l->getController(kOpacity)->currentVal(), 90);
        EXPECT_DOUBLE_EQ(l->getController(kOpacity)->fadeTimeToStore.time, 2);
    }
    {
        uitest::ScopedModifiers shift(platform::kShiftKeyModifier);
        row.row->actionProc(row.row->toClearButton);
    }
    for (FixtureCell* l : layers) {
        EXPECT_EQ(l->getController(kOpacity)->currentVal(), 0) << "shift clears the value only";
        EXPECT_DOUBLE_EQ(l->getController(kOpacity)->fadeTimeToStore.time, 2);
    }
    setAll("90", "2");
    {
        uitest::ScopedModifiers command(platform::kCmdKeyModifier);
        row.row->actionProc(row.row->toClearButton);
    }
    for (FixtureCell* l : layers) {
        EXPECT_EQ(l->getController(kOpacity)->currentVal(), 90) << "command clears the timing only";
        EXPECT_DOUBLE_EQ(l->getController(kOpacity)->fadeTimeToStore.time, 0);
    }
    setAll("90", "2");
    row.row->actionProc(row.row->toClearButton);
    for (FixtureCell* l : layers) {
        EXPECT_EQ(l->getController(kOpacity)->currentVal(), 0);
        EXPECT_DOUBLE_EQ(l->getController(kOpacity)->fadeTimeToStore.time, 0);
    }
    program->controller().undoManager()->processEndOfEvent();
    EXPECT_EQ(program->controller().undoManager()->undoActionName(), "Manual Change 'Opacity' clear");
}

TEST_F(ValueEditorProgram, TheCreateKeyframeCommandDeletesAtAKeyframeAndStoresWithAModifier) {
    PxOController& c = Start(0, false);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    struct TimelineOwner : editors::FixtureProtocol {
        explicit TimelineOwner(FixtureCell* f) : fixture(f) {}
        FixtureCell* getFixtureCell() override { return fixture; }
        bool isOnTimeline() override { return true; }
        bool isTimelineRow() override { return true; }
        void timelineAction(int tag, ValueEditor*) override { actions.push_back(tag); }
        FixtureCell* fixture;
        std::vector<int> actions;
    } owner(layer);
    // The demo layer's keyframe at the show's start holds its library.
    constexpr int kLibrary = 1;
    ValueEditor library(QRectF(0, 0, 376, 25)), row(QRectF(0, 0, 376, 25));
    library.connectToValue(LayerRow::ValueEditorProgramParam(kLibrary, "Library"), layer, &owner);
    row.connectToValue(LayerRow::ValueEditorProgramParam(kOpacity, "Opacity"), layer, &owner);
    // The frames stop, so that the keyframe state below stays as set.
    program->timecode().stopGeneratorThread();
    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock scope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    for (int i = 0; i < 3; ++i) c.playthreadFrame();
    const TCVal head = c.safeReadPlayHeadTime();
    ASSERT_TRUE(TCValIsValid(head)) << "the playhead is at the show's start";
    QObject create;
    ValueEditor::setTag(&create, 350);

    UnpackedCue* current = layer->getController(kLibrary)->getCurrKeyframe();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->atKeyframe) << "the demo layer has a keyframe at the show's start";
    library.actionProc(&create);
    EXPECT_EQ(owner.actions, std::vector<int>{202}) << "at a keyframe: delete it";
    c.undoManager()->processEndOfEvent();

    owner.actions.clear();
    {
        uitest::ScopedModifiers option(platform::kOptionKeyModifier);
        row.actionProc(&create);
    }
    EXPECT_TRUE(owner.actions.empty()) << "not at a keyframe of its own: store";
    EXPECT_EQ(row.fadeTimeToStore().curve, 1u) << "an eased keyframe";
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);
}

constexpr int kTimeLock = 28;

TEST_F(ValueEditorProgram, TimeLockRowsAreReservedInSceneModeAndShowTheGlobalSettingWhenManaged) {
    Start(0, true);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->getController(kTimeLock)->syncStreamManageable);
    LayerRow panel(layer, kTimeLock, "TimeLock");
    ASSERT_NE(panel.row->toPopUp, nullptr);
    EXPECT_TRUE(panel.row->isTimeLock());
    EXPECT_TRUE(panel.row->toPopUp->isHidden()) << "hidden in the fixture panel";
    EXPECT_FALSE(panel.row->toPopUp->isEnabled());
    LayerRow timeline(layer, kTimeLock, "TimeLock", true);
    EXPECT_EQ(timeline.row->toLabel->text(), "(Reserved for future use)");
    EXPECT_FALSE(timeline.row->toLabel->isHidden());
}

TEST_F(ValueEditorProgram, AManagedTimeLockRowShowsTheGlobalSetting) {
    PxOController& c = Start(0, false);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    // The frames stop: a frame sets the value's management from the show's
    // own stream value whenever the layer's state has changed, and on a
    // loaded machine the first such frame may come in the middle of the
    // test, after the flag was set by hand.
    program->timecode().stopGeneratorThread();
    c.stopPlaythread();
    CueValueController* lock = layer->getController(kTimeLock);
    lock->setSyncStreamManaged(true);
    LayerRow row(layer, kTimeLock, "TimeLock");
    row.row->update(DSelection());
    ASSERT_NE(row.row->toSyncStreamGlobal, nullptr);
    const bool global = program->timecode().globalTimeLock();
    EXPECT_EQ(row.row->toSyncStreamGlobal->text(), global ? "Yes (globally)" : "No (globally)");
    EXPECT_FALSE(row.row->toSyncStreamGlobal->isHidden());
    EXPECT_TRUE(row.row->toPopUp->isHidden());
    EXPECT_TRUE(row.row->syncStreamManaged());
    EXPECT_TRUE(row.row->toClearButton->isHidden()) << "the stream drives the value: nothing to clear";
    EXPECT_FALSE(row.row->toPopUp->isEnabled());
    lock->setSyncStreamManaged(false);
    EXPECT_TRUE(row.row->update(DSelection()));
    EXPECT_TRUE(row.row->toSyncStreamGlobal->isHidden());
    EXPECT_FALSE(row.row->toPopUp->isHidden());
    EXPECT_FALSE(row.row->toClearButton->isHidden()) << "let go by the stream, the row takes edits again";
    EXPECT_TRUE(row.row->toPopUp->isEnabled());
}

TEST_F(ValueEditorProgram, AnEditFromARowReachesTheDmxOutput) {
    PX_NEED_PRIVATE_NETWORK();
    netdmxtest::UdpReceiver wire(0x7F000001, 6454);
    ASSERT_TRUE(wire.ok()) << "port 6454 on loopback";
    PxOController& c = Start(0);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    CueValueController* opacity = layer->getController(kOpacity);
    ASSERT_NE(opacity, nullptr);
    const int slot = 46 + opacity->dmxAddress; // the layer starts at slot 46

    // From here the frames run on this thread, on the test's clock.
    program->timecode().stopGeneratorThread();
    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock scope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    auto slotValue = [&]() -> std::optional<int> {
        std::optional<int> last;
        for (const auto& d : wire.Drain())
            if (d.size() >= 18 + 512 && std::memcmp(d.data(), "Art-Net", 8) == 0 && d[8] == 0x00 && d[9] == 0x50)
                last = d[18 + slot - 1];
        return last;
    };
    std::optional<int> before;
    for (int i = 0; i < 30 && !before; ++i) {
        c.playthreadFrame();
        clock.Advance(std::chrono::milliseconds(34));
        before = slotValue();
    }
    ASSERT_TRUE(before.has_value()) << "Art-Net reached this computer";
    EXPECT_EQ(*before, 0);

    LayerRow row(layer, kOpacity, "Opacity");
    ASSERT_NE(row.row->toSlider, nullptr);
    row.row->toSlider->setDoubleValue(200);
    row.row->actionProc(row.row->toSlider);
    EXPECT_EQ(opacity->currentVal(), 200);
    std::optional<int> after;
    for (int i = 0; i < 60 && after != 200; ++i) {
        c.playthreadFrame();
        clock.Advance(std::chrono::milliseconds(34));
        if (const std::optional<int> v = slotValue()) after = v;
    }
    EXPECT_EQ(after, 200) << "the slider's value is on the wire at the layer's opacity slot " << slot;
}



// The preset field of a layer's row, on the program's own composition:
// "store 5" typed into it links the value to preset 5 as one undo step,
// and "recall 5" later brings the stored value back onto the wire.
TEST_F(ValueEditorProgram, APresetStoredAndRecalledThroughThePresetFieldReachesTheDmxOutput) {
    PX_NEED_PRIVATE_NETWORK();
    netdmxtest::UdpReceiver wire(0x7F000001, 6454);
    ASSERT_TRUE(wire.ok()) << "port 6454 on loopback";
    PxOController& c = Start(0);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    CueValueController* opacity = layer->getController(kOpacity);
    ASSERT_NE(opacity, nullptr);
    const int slot = 46 + opacity->dmxAddress;

    program->timecode().stopGeneratorThread();
    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock scope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    std::optional<int> seen;
    // Frames until the slot shows `value` (or the frames run out).
    auto runUntil = [&](int value) {
        for (int i = 0; i < 60 && seen != value; ++i) {
            c.playthreadFrame();
            clock.Advance(std::chrono::milliseconds(34));
            for (const auto& d : wire.Drain())
                if (d.size() >= 18 + 512 && std::memcmp(d.data(), "Art-Net", 8) == 0 && d[8] == 0x00 && d[9] == 0x50)
                    seen = d[18 + slot - 1];
        }
        return seen;
    };

    LayerRow row(layer, kOpacity, "Opacity");
    ValueEditor& r = *row.row;
    ASSERT_NE(r.toValuePresetField, nullptr);
    DSelection none;
    r.toNumericValue->setText("150");
    r.actionProc(r.toNumericValue);
    EXPECT_EQ(runUntil(150), 150);

    r.setEditingFadeMode({3, 0});
    ASSERT_FALSE(r.toValuePresetField->isHidden()) << "preset mode shows the field";
    const std::size_t stepsBefore = c.undoManager()->undoCount();
    r.toValuePresetField->setMouseDownActionTag(editors::kPresetActionStore);
    r.toValuePresetField->openForTyping();
    QTest::keyClicks(r.toValuePresetField, "5");
    EXPECT_EQ(r.toValuePresetField->text(), "store 5");
    QTest::keyClick(r.toValuePresetField, Qt::Key_Return);
    EXPECT_EQ(ValuePresetFieldNumber(*opacity), 5) << "the value is linked to preset 5";
    c.undoManager()->processEndOfEvent();
    EXPECT_EQ(c.undoManager()->undoCount(), stepsBefore + 1);
    EXPECT_TRUE(c.undoManager()->undoActionName().rfind("Preset 5", 0) == 0) << c.undoManager()->undoActionName();
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);
    EXPECT_EQ(c.isPreparedForApplyEdits(), 0);
    r.update(none);
    EXPECT_EQ(r.toValuePresetField->text(), "5") << "the idle field shows the link";

    r.setEditingFadeMode({0, 0});
    r.toNumericValue->setText("20");
    r.actionProc(r.toNumericValue);
    EXPECT_EQ(runUntil(20), 20);
    EXPECT_EQ(ValuePresetFieldNumber(*opacity), 0) << "a new value breaks the link";

    r.setEditingFadeMode({3, 0});
    r.update(none);
    r.toValuePresetField->setMouseDownActionTag(editors::kPresetActionRecall);
    r.toValuePresetField->openForTyping();
    QTest::keyClicks(r.toValuePresetField, "5");
    EXPECT_EQ(r.toValuePresetField->text(), "recall 5");
    QTest::keyClick(r.toValuePresetField, Qt::Key_Return);
    EXPECT_EQ(opacity->currentVal(), 150);
    EXPECT_EQ(runUntil(150), 150) << "the recalled value is on the wire at slot " << slot;
}

// Deleting a parameter from a preset's data asks first; declined, the
// parameter stays linked and nothing is recorded.
TEST_F(ValueEditorProgram, DeletingAParameterFromAPresetCanBeDeclined) {
    PxOController& c = Start(0);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    CueValueController* opacity = layer->getController(kOpacity);
    struct Confirm : editors::ValueEditorServices {
        bool confirmPresetDelete(int presetID, int ident) override {
            asked.emplace_back(presetID, ident);
            return answer;
        }
        std::vector<std::pair<int, int>> asked;
        bool answer = false;
    } confirm;
    ValueEditor::installServices(&confirm);
    LayerRow row(layer, kOpacity, "Opacity");
    ValueEditor& r = *row.row;
    r.setEditingFadeMode({3, 0});
    EXPECT_EQ(r.processPresetAction(editors::kPresetActionStoreFromRow, 7), "Preset 7 store Opacity");
    ASSERT_EQ(ValuePresetFieldNumber(*opacity), 7);
    c.undoManager()->processEndOfEvent();
    const std::size_t steps = c.undoManager()->undoCount();

    EXPECT_EQ(r.processPresetAction(editors::kPresetActionDelete, 7), "") << "declined";
    EXPECT_EQ(ValuePresetFieldNumber(*opacity), 7);
    ASSERT_EQ(confirm.asked.size(), 1u);
    EXPECT_EQ(confirm.asked[0], std::make_pair(7, kOpacity));
    c.undoManager()->processEndOfEvent();
    EXPECT_EQ(c.undoManager()->undoCount(), steps);
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);

    confirm.answer = true;
    EXPECT_EQ(r.processPresetAction(editors::kPresetActionDelete, 7), "Preset 7 DELETE Opacity");
    EXPECT_EQ(ValuePresetFieldNumber(*opacity), 0);
    ValueEditor::installServices(nullptr);
}

// A group of a layer's rows: in scene mode its "Clear values only" item
// brings every row back to its default in one undo step named for the
// group, and the wire follows.
TEST_F(ValueEditorProgram, AGroupsClearValuesReachesTheDmxOutputAsOneStep) {
    PX_NEED_PRIVATE_NETWORK();
    netdmxtest::UdpReceiver wire(0x7F000001, 6454);
    ASSERT_TRUE(wire.ok()) << "port 6454 on loopback";
    PxOController& c = Start(0, true);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    CueValueController* opacity = layer->getController(kOpacity);
    ASSERT_NE(opacity, nullptr);
    const int slot = 46 + opacity->dmxAddress;
    program->timecode().stopGeneratorThread();
    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock scope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    std::optional<int> seen;
    auto runUntil = [&](int value) {
        for (int i = 0; i < 60 && seen != value; ++i) {
            c.playthreadFrame();
            clock.Advance(std::chrono::milliseconds(34));
            for (const auto& d : wire.Drain())
                if (d.size() >= 18 + 512 && std::memcmp(d.data(), "Art-Net", 8) == 0 && d[8] == 0x00 && d[9] == 0x50)
                    seen = d[18 + slot - 1];
        }
        return seen;
    };

    LayerRow row(layer, kOpacity, "Opacity");
    editors::ValueGroup group(QRectF(0, 0, 376, 25));
    group.setFixtureController(&row.owner);
    group.setGroupTitle("Look");
    group.addMember(row.row.get());
    row.row->toNumericValue->setText("150");
    row.row->actionProc(row.row->toNumericValue);
    EXPECT_EQ(runUntil(150), 150);
    c.undoManager()->processEndOfEvent();
    const std::size_t steps = c.undoManager()->undoCount();

    QMenu* menu = group.menuForEvent();
    QAction* clearValues = nullptr;
    for (QAction* a : menu->actions())
        if (ValueEditor::tagOf(a) == 109) clearValues = a;
    ASSERT_NE(clearValues, nullptr);
    EXPECT_EQ(clearValues->text(), "Clear values only");
    clearValues->trigger();
    EXPECT_EQ(opacity->currentVal(), opacity->defaultVal);
    EXPECT_EQ(runUntil(static_cast<int>(opacity->defaultVal)), static_cast<int>(opacity->defaultVal));
    c.undoManager()->processEndOfEvent();
    EXPECT_EQ(c.undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(c.undoManager()->undoActionName(), "Manual Change 'Look' clear value only");
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);
    row.row->setParent(nullptr);
}

} // namespace

namespace {

// A preset number is checked where the operator enters it: one the palette
// store would refuse is refused with a message and nothing looks stored; a
// good one is stored by the layer, kept by the store, seen by the preset
// utilisation and deleted without a guard while no scene links it.
TEST_F(ValueEditorProgram, APresetNumberTheStoreRefusesIsRefusedWhereItIsEntered) {
    Start(0, true);
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    Selection selection;
    selection.selected = {layer};
    ValueEditor::installSelection(&selection);
    auto store = [&](int preset) {
        platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
        e->setPresetAddParam(true);
        e->setPresetID(static_cast<uint16_t>(preset));
        PxUndoManager::safePrepareForApplyEdits();
        const bool sent = ValueEditor::buildAndSendEditEvent(*e, 6, layer, kOpacity, false);
        PxUndoManager::safeApplyEdits(PlString("Store preset"));
        return sent;
    };
    alerts.clear();
    alerts.answer("OK");
    EXPECT_FALSE(store(kPresetNumberMax + 1));
    const auto shown = alerts.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Preset number out of range");
    EXPECT_EQ(shown[0].text, "Preset 4095 cannot be stored: presets are numbered 1 to 4094.");
    EXPECT_FALSE(layer->hasPreset(kPresetNumberMax + 1));
    EXPECT_EQ(layer->getController(kOpacity)->valueStatus().presetPaletteNumber, 0u);

    alerts.clear();
    store(kPresetNumberMax);
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_TRUE(layer->hasPreset(kPresetNumberMax));
    EXPECT_EQ(PxPaletteShowData::instance().showDataForItemID(kPresetNumberMax, kPaletteClassPreset)
                  .stringForKey("Title")
                  .str(),
              "4094\r\r\r");
    ASSERT_NE(DPresetUtilization::host(), nullptr);
    std::set<int> position;
    const auto list = DPresetUtilization::fixtures();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->identity() == layer) position.insert(static_cast<int>(i));
    ASSERT_EQ(position.size(), 1u);
    EXPECT_EQ(DPresetUtilization::stateForPresetID(kPresetNumberMax, position, layer->pxFixId(), 0), 1);

    PxPaletteShowData::instance().deletePaletteItemID(kPresetNumberMax, kPaletteClassPreset, false);
    EXPECT_TRUE(alerts.shown().empty()) << "no scene links the preset";
    EXPECT_FALSE(layer->hasPreset(kPresetNumberMax));
    EXPECT_EQ(DPresetUtilization::stateForPresetID(kPresetNumberMax, position, layer->pxFixId(), 0), 0);
    EXPECT_TRUE(alerts.unexpected().empty());
}

} // namespace

namespace {

// A time typed into the opacity row of the demo layer with the editors in
// fade-time or delay mode, the play thread's frames run on after it.
class TypedTiming : public ValueEditorProgram {
protected:
    struct Seen {
        QString typed;    // the field right after the entry
        QString played;   // the field after the frames that follow it
        double modelTime; // the layer's stored time or delay then
        QString status;
    };
    // The program on the demo show, its frames on the test's clock.
    void StartStill(bool sceneMode) {
        PxOController& c = Start(0, sceneMode);
        layer = Fixture("Demo Layer 1");
        ASSERT_NE(layer, nullptr);
        row = std::make_unique<LayerRow>(layer, kOpacity, "Opacity");
        program->timecode().stopGeneratorThread();
        c.stopPlaythread();
        c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
        for (int i = 0; i < 3; ++i) c.playthreadFrame();
        ASSERT_NE(row->row->toTimeOrDelay, nullptr);
    }
    Seen Type(int fadeModeType, const char* text) {
        PxOController& c = program->controller();
        ValueEditor& r = *row->row;
        r.setEditingFadeMode({static_cast<uint8_t>(fadeModeType), 0});
        r.update(DSelection());
        ValueEditor::showStatus(QString());
        r.toTimeOrDelay->setText(text);
        r.actionProc(r.toTimeOrDelay);
        Seen seen;
        seen.typed = r.toTimeOrDelay->text();
        seen.status = ValueEditor::lastStatus();
        c.undoManager()->processEndOfEvent();
        for (int i = 0; i < 3; ++i) {
            c.playthreadFrame();
            c.update();
            r.update(DSelection());
        }
        seen.played = r.toTimeOrDelay->text();
        const FadeTiming model = layer->getController(kOpacity)->fadeTimeToStore;
        seen.modelTime = fadeModeType == 2 ? model.delay : model.time;
        return seen;
    }
    void TearDown() override {
        row.reset();
        ValueEditorProgram::TearDown();
    }
    pttest::TestClock clock;
    platform::ScopedClock scope{clock};
    FixtureCell* layer = nullptr;
    std::unique_ptr<LayerRow> row;
};

// On the timeline a value's keyframe jumps to its value or ramps to the next
// keyframe: a fade time or delay typed there goes back to the playing one
// (none, at the demo's first keyframe) at the next frame, and the status
// line says so as the time is entered, so that it is not taken for a lost
// entry.
TEST_F(TypedTiming, OnTheTimelineATypedFadeTimeGivesWayToThePlayingOneAndTheStatusLineSaysWhy) {
    StartStill(false);
    ASSERT_FALSE(HasFailure());
    const struct {
        int mode;
        const char* said;
    } cases[] = {{1, "Fade times play in scene mode: on the timeline a keyframe jumps to its value"},
                 {2, "Delays play in scene mode: on the timeline a keyframe jumps to its value"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode == 1 ? "fade time" : "delay");
        const Seen seen = Type(k.mode, "2.5");
        EXPECT_EQ(seen.typed.toStdString(), "2.50");
        EXPECT_TRUE(seen.status.startsWith(k.said)) << seen.status.toStdString();
        EXPECT_EQ(seen.played.toStdString(), "0.00") << "the keyframe under the playhead jumps";
        EXPECT_DOUBLE_EQ(seen.modelTime, 0);
    }
}

// In scene mode the typed time is the scene's: it stays, and nothing is said.
TEST_F(TypedTiming, InSceneModeATypedFadeTimeStays) {
    StartStill(true);
    ASSERT_FALSE(HasFailure());
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode == 1 ? "fade time" : "delay");
        const Seen seen = Type(mode, "2.5");
        EXPECT_EQ(seen.typed.toStdString(), "2.50");
        EXPECT_EQ(seen.played.toStdString(), "2.50");
        EXPECT_DOUBLE_EQ(seen.modelTime, 2.5);
        EXPECT_TRUE(seen.status.isEmpty()) << seen.status.toStdString();
    }
}

} // namespace
