// The fixture parameter panel on the program's own composition: the demo
// show loaded by start-up, its fixtures and their profiles, the value editor
// rows the program's factory makes, and the play thread's frames (run here,
// on the test's clock). What reaches the network is read off the wire.
#include "app/NetDmxTestSupport.h"
#include "app/PlaythreadTestSupport.h"
#include "app/PxFixtureDisplayTick.h"
#include "app/PxProgram.h"
#include "app/netdmx/NetworkLocation.h"
#include "app/netdmx/PassthroughArtnet.h"
#include "app/StartupTestSupport.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "editors/fixturepanel/ValueEditorPanelRows.h"
#include "editors/geometry/GeometryArea.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueGroup.h"
#include "editors/values/ValueTab.h"
#include "fixtures/CueValueController.h"
#include "ui/fixturemenu/FixtureContextMenu.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueData.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "servers/status/PxOStatWire.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/cells/CellControls.h"
#include "ui/kit/LayoutCheck.h"
#include "ui/kit/UiTestKit.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "views/cells/PexaRemoteCell.h"
#include "views/fixtures/FixtureController.h"
#include "fixtures/DChannelBits.h"
#include "fixtures/DSelection.h"
#include "views/fixtures/FixtureControllerView.h"
#include "views/fixtures/FixtureGeometryArea.h"
#include "views/fixtures/FixtureTabView.h"
#include "views/fixtures/FixtureViewsHost.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>

namespace {

using platform::PlDictionary;
using platform::PlString;

constexpr int kOpacity = 3;

PlDictionary DemoShowData(int extraLayers) {
    const char* build = std::getenv("PX_BUILD_DIR");
    const std::string path = build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(plist.isDictionary()) << path;
    PlDictionary data = plist.asDictionary().dictionaryForKey("Data");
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
    return data;
}

class FixturePanelProgram : public startuptest::StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        FixtureController::resetLayoutForTests();
        // A large screen: the normal layout, asked no question.
        FixtureController::screenSizeCheck(QSize(1920, 1200));
        area = std::make_unique<QWidget>();
        area->resize(1400, 900);
        InstallFixturePanelMemberFactory(&rows);
        FixtureControllerHost host;
        host.panelArea = [this] { return area.get(); };
        host.selectedFixtureCells = [this] { return selected; };
        host.dragCopyOfCue = [this](FixtureCell*, const PlDictionary& dict, QWidget*) {
            dragged = dict;
            if (duringDrag) duringDrag();
            return true;
        };
        host.modifierFlags = [this] { return modifiers; };
        FixtureController::setHost(host);
    }
    void TearDown() override {
        // The status side's own window again, while the program still holds it.
        if (views && InstalledFixtureEditServices().statusWindow == views.get()) {
            FixtureEditServices edit = InstalledFixtureEditServices();
            edit.statusWindow = previousStatusWindow;
            InstallFixtureEditServices(edit);
        }
        if (program) {
            for (const auto& f : program->controller().fixtureCells())
                if (FixtureControllerInterface* panel = f->fixtureController()) panel->cleanup();
            program->controller().playthreadCanRun.store(false);
            program->controller().playthreadRunning.store(false);
            program.reset();
        }
        FixtureServices services = InstalledFixtureServices();
        services.views = nullptr;
        InstallFixtureServices(services);
        views.reset();
        InstallFixturePanelMemberFactory(nullptr);
        FixtureController::setHost({});
        FixtureController::resetLayoutForTests();
        area.reset();
        OscPrefs::resetForTests();
        OscPlaythreadMgr::instance().resetForTests();
        editors::ValueEditor::resetForTests();
        StartupFixture::TearDown();
    }
    // `editShow` changes the demo show's data before the program reads it.
    PxOController& Start(int extraLayers = 0, const std::function<void(PlDictionary&)>& editShow = {}) {
        gFPS = gFPS_Types[0];
        PlDictionary data = DemoShowData(extraLayers);
        if (editShow) editShow(data);
        defaults->setObject(data, "Data");
        defaults->synchronize();
        program = std::make_unique<PxProgram>(Environment());
        program->install();
        // As the program's window does: one host makes the panels and hears
        // the status side (serial devices' reports among it).
        previousStatusWindow = InstalledFixtureEditServices().statusWindow;
        views = std::make_unique<FixtureViewsHost>(previousStatusWindow);
        FixtureServices services = InstalledFixtureServices();
        services.views = views.get();
        InstallFixtureServices(services);
        FixtureEditServices edit = InstalledFixtureEditServices();
        edit.statusWindow = views.get();
        InstallFixtureEditServices(edit);
        program->wake(false);
        PxOController& c = program->controller();
        c.applicationWillUpdate();
        for (int i = 0; i < 3; ++i) c.update();
        return c;
    }
    // The frames stop, for a test that sets a value by hand: the show's
    // first frame recalls its first keyframe, and on a loaded machine that
    // frame may come after the test's own value and replace it.
    void StopFrames() {
        program->timecode().stopGeneratorThread();
        program->controller().stopPlaythread();
    }
    FixtureCell* Fixture(const std::string& name) {
        for (const auto& f : program->controller().fixtureCells())
            if (f->fixtureName().str() == name) return f.get();
        return nullptr;
    }
    FixtureCell* FirstOfType(int type) {
        for (const auto& f : program->controller().fixtureCells())
            if (f->pxFixId() == type) return f.get();
        return nullptr;
    }
    FixtureController* Panel(FixtureCell* fixture) {
        fixture->showFixtureController(false);
        return dynamic_cast<FixtureController*>(fixture->fixtureController());
    }
    // The Opacity row of a layer's panel, null if the panel or row is missing.
    static editors::ValueEditor* OpacityRow(FixtureController* panel) {
        FixturePanelMember* member = panel ? panel->findValueEditorByName("Opacity") : nullptr;
        return member ? dynamic_cast<editors::ValueEditor*>(member->view()) : nullptr;
    }

    ValueEditorPanelRows rows;
    std::unique_ptr<FixtureViewsHost> views;
    FixtureStatusWindowInterface* previousStatusWindow = nullptr;
    std::unique_ptr<QWidget> area;
    std::unique_ptr<PxProgram> program;
    std::vector<FixtureCell*> selected;
    PlDictionary dragged;
    // Runs while a drag-out is under way.
    std::function<void()> duringDrag;
    uint32_t modifiers = 0;
};

TEST_F(FixturePanelProgram, ALayerPanelHasTheLayoutsFramesAndItsRows) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->initDone());
    FixtureControllerView* header = panel->header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->size(), QSize(792, 572));
    const struct {
        const char* what;
        QRectF frame, expected;
    } frames[] = {
        {"image", header->imageRect(), {6, 0, 272, 160}},
        {"cell", header->layerProgRect(), {6, 0, 274, 180}},
        {"gear", header->actionMenuButtonRect(), {256, 164, 24, 16}},
        {"playhead strip", header->playheadRect(), {6, 159, 274, 10}},
        {"solo", header->soloRect(), {437, 2, 45, 23}},
        {"hide", header->tempHideRect(), {384, 2, 45, 23}},
        {"blind", header->blindRect(), {331, 2, 45, 23}},
        {"layer information", header->layerInfoRect(), {288, 100, 100, 80}},
        {"clear button", QRectF(panel->clearButton()->geometry()), {486, 2, 25, 23}},
    };
    for (const auto& f : frames) EXPECT_EQ(f.frame, f.expected) << f.what;
    ASSERT_NE(panel->editModeControl(), nullptr);
    EXPECT_EQ(panel->editModeControl()->geometry().right() + 1, 2 * 376 + 2 * 6 + 20)
        << "the edit-mode control's right edge lies 8 points inside the panel";
    EXPECT_EQ(panel->editModeControl()->y(), 0);
    EXPECT_TRUE(header->soloButton()->isEnabled());

    ASSERT_FALSE(panel->members().empty());
    ASSERT_NE(panel->tabView(), nullptr);
    EXPECT_EQ(panel->tabView()->geometry(), QRect(0, 248, 2 * 376 + 3 * 6 + 22, 572 - 248))
        << "no left colour group: the tabs start at 248 and reach the header's bottom";
    // The demo layer's profile puts every group in a tab.
    ASSERT_EQ(panel->tabView()->numberOfTabViewItems(), static_cast<int>(panel->members().size()));
    EXPECT_EQ(panel->tabView()->items()[0].label, "Media____");
    EXPECT_EQ(panel->tabView()->items()[1].label, "Geometry____");
    {
        // The underscores only keep room: past the title nothing is drawn.
        FixtureTabView* tabs = panel->tabView();
        tabs->resize(tabs->size());
        const QImage strip = tabs->grab().toImage();
        const QRectF label = tabs->labelRect(0);
        const int titleEnd = int(label.center().x() + QFontMetrics(tabs->font()).horizontalAdvance("Media") / 2.0) + 2;
        int lit = 0;
        for (int x = titleEnd; x < int(label.right()) - 1; ++x)
            for (int y = int(label.top()); y < int(label.bottom()); ++y)
                if (strip.pixelColor(x, y).lightness() > 150) ++lit;
        EXPECT_EQ(lit, 0) << "no underscores drawn after the tab's title";
    }
    EXPECT_NE(panel->findValueEditorByName("Opacity"), nullptr);
    EXPECT_EQ(panel->findValueEditorByName("No Such Row"), nullptr);
    // Rows in tab pages are found but left out of the header's key loop.
    for (FixturePanelMember* row : panel->calculateKeyViewLoop()) EXPECT_EQ(row->kind(), FixturePanelMember::Kind::Row);

    area->show();
    uitest::GrabAndSave(*header, "fixture-panel-layer");
    panel->tabView()->selectTabViewItem(1);
    uitest::GrabAndSave(*header, "fixture-panel-layer-second-tab");
    // A row inside a group of a tab page shows its label and slider.
    FixturePanelMember* xPosition = panel->findValueEditorByName("X Position");
    ASSERT_NE(xPosition, nullptr);
    auto* xRow = dynamic_cast<editors::ValueEditor*>(xPosition->view());
    ASSERT_NE(xRow, nullptr);
    ASSERT_NE(xPosition->labelView(), nullptr);
    EXPECT_FALSE(xPosition->labelView()->isHidden());
    ASSERT_NE(xRow->toSlider, nullptr);
    EXPECT_FALSE(xRow->toSlider->isHidden());
    panel->tabView()->selectTabViewItem(0);
    const QImage picture = header->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(792, 572));
}

// What the value fields edit, chosen while the panel is built: its rows
// change at once, each showing the field of the new kind only; a held
// relative key keeps the kind.
TEST_F(FixturePanelProgram, TheEditKindReachesTheRowsAlreadyBuilt) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->initDone());
    FixturePanelMember* member = panel->findValueEditorByName("Opacity");
    ASSERT_NE(member, nullptr);
    auto* row = dynamic_cast<editors::ValueEditor*>(member->view());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->toNumericValue, nullptr);
    ASSERT_NE(row->toTimeOrDelay, nullptr);
    ASSERT_NE(row->toValuePresetField, nullptr);
    std::vector<FixtureCell*> fixtures;
    for (const auto& f : program->controller().fixtureCells()) fixtures.push_back(f.get());
    const struct {
        const char* what;
        uint8_t type, mod;
        bool value, time, preset;
    } kinds[] = {
        {"fade times", 1, 0, false, true, false},
        {"delays", 2, 0, false, true, false},
        {"presets", 3, 0, false, false, true},
        {"values", 0, 0, true, false, false},
        {"values, relative held", 0, 1, true, false, false},
        {"fade times again", 1, 0, false, true, false},
    };
    for (const auto& k : kinds) {
        FixtureViewsHost::setEditingFadeMode(fixtures, k.type, k.mod);
        EXPECT_EQ(row->editingFadeMode().type, k.type) << k.what;
        EXPECT_EQ(!row->toNumericValue->isHidden(), k.value) << k.what;
        EXPECT_EQ(!row->toTimeOrDelay->isHidden(), k.time) << k.what;
        EXPECT_EQ(!row->toValuePresetField->isHidden(), k.preset) << k.what;
    }
}

TEST_F(FixturePanelProgram, AnEditInTheLayerPanelReachesTheDmxOutput) {
    PX_NEED_PRIVATE_NETWORK();
    netdmxtest::UdpReceiver wire(0x7F000001, 6454);
    ASSERT_TRUE(wire.ok()) << "port 6454 on loopback";
    PxOController& c = Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    CueValueController* opacity = layer->getController(kOpacity);
    ASSERT_NE(opacity, nullptr);
    const int slot = layer->dmxOffset() + 1 + opacity->dmxAddress;
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    FixturePanelMember* row = panel->findValueEditorByName("Opacity");
    ASSERT_NE(row, nullptr);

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

    // The layer menu's "Full" command sets the panel's own opacity row.
    panel->layerMenuAction("Full Intensity or Opacity");
    EXPECT_EQ(opacity->currentVal(), 255);
    std::optional<int> after;
    for (int i = 0; i < 60 && after != 255; ++i) {
        c.playthreadFrame();
        clock.Advance(std::chrono::milliseconds(34));
        if (const std::optional<int> v = slotValue()) after = v;
    }
    EXPECT_EQ(after, 255) << "the panel's edit is on the wire at the layer's opacity slot " << slot;
}

// On the first start on the demo the layer's library row shows what its
// two slots carry once the show's first keyframe has played.
TEST_F(FixturePanelProgram, TheLibraryRowShowsWhatTheLayersSlotsCarry) {
    PX_NEED_PRIVATE_NETWORK();
    netdmxtest::UdpReceiver wire(0x7F000001, 6454);
    ASSERT_TRUE(wire.ok()) << "port 6454 on loopback";
    PxOController& c = Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    CueValueController* library = layer->getController(1);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->controlType, kCueValueLibFile);
    const int folderSlot = layer->dmxOffset() + 1 + library->dmxAddress;
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    FixturePanelMember* member = panel->findValueEditorByName("Library");
    ASSERT_NE(member, nullptr);
    auto* row = dynamic_cast<editors::ValueEditor*>(member->view());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->toLibraryValue, nullptr);
    ASSERT_NE(row->toFileValue, nullptr);

    program->timecode().stopGeneratorThread();
    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock scope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    std::optional<std::pair<int, int>> sent;
    for (int i = 0; i < 60 && (!sent || sent->second == 0); ++i) {
        c.playthreadFrame();
        clock.Advance(std::chrono::milliseconds(34));
        c.update();
        for (const auto& d : wire.Drain())
            if (d.size() >= 18 + 512 && std::memcmp(d.data(), "Art-Net", 8) == 0 && d[8] == 0x00 && d[9] == 0x50)
                sent = std::pair{int(d[18 + folderSlot - 1]), int(d[18 + folderSlot])};
    }
    ASSERT_TRUE(sent.has_value()) << "Art-Net reached this computer";
    EXPECT_EQ(sent->second, 200) << "the demo's first keyframe";
    // The panel, made while the show loaded, follows on every eighth count
    // of the window's display tick once in sight. This composition has no
    // window: the test ticks the fixtures as the window does. (Whether the
    // show's first keyframe had played when the panel was made is a race
    // between start-up and the play thread.)
    area->show();
    for (std::uint32_t count = 1; count <= 8; ++count)
        for (const auto& f : c.fixtureCells()) f->updateDisplay(count, nullptr);
    EXPECT_EQ(row->toLibraryValue->text().toInt(), sent->first);
    EXPECT_EQ(row->toFileValue->text().toInt(), sent->second) << "the file row shows what its slot carries";
}

// The window's display tick hands every fixture the tick's count: each
// panel's values follow on every eighth count (the count an applied edit
// restarts from), a panel made after the first ticks like the one before.
TEST_F(FixturePanelProgram, ThePanelsValuesFollowOnEveryEighthTick) {
    Start(1);
    StopFrames();
    PxOController& c = program->controller();
    area->show();
    std::uint32_t count = 0;
    const auto tick = [&] {
        for (const auto& f : c.fixtureCells()) f->updateDisplay(count, nullptr);
        ++count;
    };
    tick();
    float value = 40;
    for (const char* name : {"Demo Layer 1", "Demo Layer 2"}) {
        SCOPED_TRACE(name);
        FixtureCell* layer = Fixture(name);
        ASSERT_NE(layer, nullptr);
        FixtureController* panel = Panel(layer);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        editors::ValueEditor* row = OpacityRow(panel);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->toNumericValue, nullptr);
        CueValueController* model = row->cueValueController();
        ASSERT_NE(model, nullptr);
        for (int round = 0; round < 2; ++round) {
            while (count % 8 != 1) tick();
            const double before = row->toNumericValue->text().toDouble();
            value += 7;
            model->setCurrentVal(value);
            ++model->counts().changeCount;
            for (int i = 1; i < 8; ++i) tick();
            EXPECT_EQ(row->toNumericValue->text().toDouble(), before) << "between the eighth ticks, round " << round;
            tick();
            EXPECT_EQ(row->toNumericValue->text().toDouble(), value) << "on the eighth tick, round " << round;
        }
    }
    area->hide();
}

// The display tick's walk over the fixtures: a show controller's status
// follows on every count, also between the eighth counts on which the
// panels' values follow, and still does after the list changed between
// them (its place in the list with it).
TEST_F(FixturePanelProgram, TheDisplayTickRefreshesAShowControllerOnEveryCountAndThePanelsOnTheEighth) {
    PxOController& c = Start(1, [](PlDictionary& data) {
        data.dictionaryForKey("DataByFixtureName")
            .setObject(PlDictionary::mutableDictionaryWith(
                           {{"FixtureLibraryWithVProfilesRef", platform::PlString("Show Controller")},
                            {"Name", platform::PlString("Show Control")},
                            {"Location", PlDictionary::mutableDictionaryWith(
                                             {{"Protocol", platform::PlString("ShowControl")},
                                              {"IP_addr", platform::PlString("0.0.0.0")},
                                              {"Universe", platform::PlString("255")},
                                              {"DmxAddressOneBased", platform::PlString("1")}})}}),
                       "Show Control");
    });
    StopFrames();
    area->show();
    FixtureCell* controller = Fixture("Show Control");
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->pxFixId(), kPxFixIdShowController);
    FixtureCell* layer = Fixture("Demo Layer 2");
    ASSERT_NE(layer, nullptr);
    editors::ValueEditor* row = OpacityRow(Panel(layer));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->toNumericValue, nullptr);
    CueValueController* model = row->cueValueController();
    ASSERT_NE(model, nullptr);

    // A list of the test's own, which it changes as the controller's owners
    // do: the fixtures, and the count of changes to the roots.
    std::vector<platform::PlRef<FixtureCell>> list = c.fixtureCells();
    ASSERT_GE(list.size(), 3u);
    ASSERT_NE(list.front().get(), controller);
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"the list as it was", [] {}},
        {"a fixture before it left", [&] {
             list.erase(list.begin());
             FixtureCell::rootsChanged();
         }},
        {"the list turned round", [&] {
             std::reverse(list.begin(), list.end());
             FixtureCell::rootsChanged();
         }},
    };
    PxFixtureDisplayTick walk;
    std::uint32_t count = 0;
    walk.refresh(list, count++);
    float value = 40;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        while (count % 8 != 1) walk.refresh(list, count++);
        const double before = row->toNumericValue->text().toDouble();
        value += 7;
        model->setCurrentVal(value);
        ++model->counts().changeCount;
        for (int i = 1; i <= 8; ++i) {
            if (i == 4) change.change();
            const int status = controller->statusIncrement();
            const std::uint32_t now = count++;
            walk.refresh(list, now);
            EXPECT_GT(controller->statusIncrement(), status) << "count " << now;
            EXPECT_EQ(row->toNumericValue->text().toDouble(), now % 8 == 0 ? value : before) << "count " << now;
        }
    }
    area->hide();
}

// A layer's rows tell what differs across the selection only from the
// other layers: the global master and an output master selected with it,
// and the layer itself, are left out before its rows compare.
TEST_F(FixturePanelProgram, ALayersRowsCompareOnlyWithTheOtherSelectedLayers) {
    Start(1);
    FixtureCell* layer1 = Fixture("Demo Layer 1");
    FixtureCell* layer2 = Fixture("Demo Layer 2");
    FixtureCell* global = FirstOfType(kPxFixIdGlobalMaster);
    FixtureCell* output = FirstOfType(kPxFixIdOutputMaster);
    ASSERT_TRUE(layer1 && layer2 && global && output);
    DSelection selection;
    for (FixtureCell* f : {layer1, layer2, global, output})
        selection.channels.Set(DChannelBits::ChannelForSpec(f->channelSpec()));
    FixtureControllerHost host = FixtureController::host();
    host.selection = [&selection] { return selection; };
    FixtureController::setHost(host);
    FixtureController* panel = Panel(layer1);
    ASSERT_NE(panel, nullptr);
    const DSelection compared = panel->selectionToCompare();
    std::vector<int> channels;
    for (DChannelSpec c = compared.firstChannelSpec(); c.parentID != 0; c = compared.nextChannelSpec(c))
        channels.push_back(DChannelBits::ChannelForSpec(c));
    EXPECT_EQ(channels, std::vector<int>{DChannelBits::ChannelForSpec(layer2->channelSpec())});
    // The global master's panel keeps no layer either.
    const DSelection forMaster = Panel(global)->selectionToCompare();
    EXPECT_EQ(forMaster.firstChannelSpec().parentID, 0u);
}

TEST_F(FixturePanelProgram, HideAndSoloReachTheFixtures) {
    Start(2);
    FixtureCell* layers[] = {Fixture("Demo Layer 1"), Fixture("Demo Layer 2"), Fixture("Demo Layer 3")};
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    FixtureController* panel = Panel(layers[0]);
    ASSERT_NE(panel, nullptr);
    auto bits = [](FixtureCell* f) {
        const DValueStatus s = f->valueStatus();
        return std::string(s.tempHide ? "h" : "-") + (s.tempHideByOtherSolo ? "o" : "-") + (s.solo ? "s" : "-");
    };
    // Hidden by another's solo: hide clears both hide bits.
    DValueStatus byOther = layers[0]->valueStatus();
    byOther.tempHideByOtherSolo = 1;
    byOther.tempHide = 1;
    layers[0]->setValueStatus(byOther);
    panel->actionProc(FixtureController::kTagHide);
    EXPECT_EQ(bits(layers[0]), "---");
    // Soloed: hide clears the solo and hides.
    panel->actionProc(FixtureController::kTagSolo);
    EXPECT_EQ(bits(layers[0]), "--s");
    panel->actionProc(FixtureController::kTagHide);
    EXPECT_EQ(bits(layers[0]), "h--");
    // Solo clears the hide; solo again ends it.
    panel->actionProc(FixtureController::kTagSolo);
    EXPECT_EQ(bits(layers[0]), "--s");
    panel->actionProc(FixtureController::kTagSolo);
    EXPECT_EQ(bits(layers[0]), "---");
    // With this layer among the selected, hide goes to every selected layer;
    // solo stays with this one.
    selected = {layers[0], layers[2]};
    panel->actionProc(FixtureController::kTagHide);
    EXPECT_EQ(bits(layers[0]), "h--");
    EXPECT_EQ(bits(layers[1]), "---");
    EXPECT_EQ(bits(layers[2]), "h--");
    // Not among them: only this one.
    selected = {layers[1]};
    panel->actionProc(FixtureController::kTagHide);
    EXPECT_EQ(bits(layers[0]), "---");
    EXPECT_EQ(bits(layers[1]), "---");
}

TEST_F(FixturePanelProgram, DragsOutCarryTheRowsCueDataAndTheSelectedSiblings) {
    Start(2);
    FixtureCell* layers[] = {Fixture("Demo Layer 1"), Fixture("Demo Layer 2"), Fixture("Demo Layer 3")};
    for (FixtureCell* l : layers) ASSERT_NE(l, nullptr);
    FixtureController* panel = Panel(layers[0]);
    ASSERT_NE(panel, nullptr);
    FixtureTabView* tabs = panel->tabView();
    ASSERT_NE(tabs, nullptr);

    // One tab's rows, dragged by its label.
    QString description;
    PlDictionary one = panel->dragDictionaryFromView(tabs, tabs->labelRect(0).center(), &description);
    ASSERT_FALSE(one.isNil());
    EXPECT_EQ(description, "Media____");
    const platform::PlRef<PxCueData> data = one.objectForKey("SingleCueData").as<PxCueData>();
    ASSERT_TRUE(data);
    EXPECT_GT(data->length(), 8u) << "a header, at least one record and the terminator";
    uint16_t type = 0;
    std::memcpy(&type, data->bytes() + 2, 2);
    EXPECT_EQ(type, kPxFixIdLayer);
    uint16_t length = 0;
    std::memcpy(&length, data->bytes(), 2);
    EXPECT_EQ(length, data->length()) << "the length word holds the whole cue";
    EXPECT_FALSE(one.containsKey("PxDragDataType")) << "one fixture: the fixture adds its own kind";
    // The empty strip beside the labels drags nothing.
    EXPECT_TRUE(panel->dragDictionaryFromView(tabs, QPointF(tabs->width() - 3, 10), nullptr).isNil());

    // The whole panel, with three layers selected, this one among them.
    selected = {layers[0], layers[1], layers[2]};
    PlDictionary all = panel->dragDictionaryFromView(panel->header(), QPointF(700, 100), &description);
    ASSERT_FALSE(all.isNil());
    EXPECT_GT(all.objectForKey("SingleCueData").as<PxCueData>()->length(), data->length());
    EXPECT_EQ(all.objectForKey("PxDragDataType").intValue(), 30);
    const platform::PlArray siblings = all.objectForKey("dragSourceFixtureIndexes").asArray();
    ASSERT_EQ(siblings.count(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(siblings.objectAtIndex(i).intValue(), layers[i]->sibling());

    // A press on the header that moves 3 points starts nothing; 4 points drag.
    dragged = nullptr;
    FixtureControllerView* header = panel->header();
    const QPoint at(700, 100);
    QTest::mousePress(header, Qt::LeftButton, {}, at);
    QTest::mouseMove(header, at + QPoint(2, 1));
    EXPECT_TRUE(dragged.isNil());
    QTest::mouseMove(header, at + QPoint(3, 1));
    EXPECT_FALSE(dragged.isNil());
    QTest::mouseRelease(header, Qt::LeftButton, {}, at + QPoint(3, 1));
    EXPECT_EQ(panel->lastDragImage(), FixtureController::DragImage("Demo Layer 1", false))
        << "the drag shows the panel's name";
}

TEST(FixturePanelDrag, TheDragPictureIsTheDescriptionInWhiteOnThePresetColourForPresetValues) {
    EXPECT_TRUE(FixtureController::DragImage("", false).isNull()) << "no description, no picture";
    const QImage plain = FixtureController::DragImage("Media____", false);
    ASSERT_FALSE(plain.isNull());
    const QImage preset = FixtureController::DragImage("Media____", true);
    ASSERT_EQ(preset.size(), plain.size());
    bool white = false;
    for (int y = 0; y < plain.height() && !white; ++y)
        for (int x = 0; x < plain.width() && !white; ++x) {
            const QColor c = plain.pixelColor(x, y);
            white = c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    EXPECT_TRUE(white) << "the text is white";
    EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0) << "flat: nothing behind the text";
    const QColor corner = preset.pixelColor(0, 0);
    EXPECT_TRUE(uitest::ColorsNear(corner, ui::ToQColor(PexaHelmarColorCategory::presetColor())))
        << corner.name().toStdString();
}

TEST_F(FixturePanelProgram, TheLeftColourGroupAndTheMediaGroupShapeTheTabs) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    auto row = [](int ident, const char* name) {
        return PlDictionary::dictionaryWith({{"ID", platform::PlNumber::numberWithInt(ident)}, {"Name", PlString(name)}});
    };
    const platform::PlArray layout = platform::PlArray::mutableArrayWithObjects({
        platform::PlArray::mutableArrayWithObjects({PlString("Media"), row(kOpacity, "Opacity")}),
        platform::PlArray::mutableArrayWithObjects({PlString("Colour"), row(4, "Red"), row(5, "Green")}),
        platform::PlArray::mutableArrayWithObjects({PlString(".Tab"), PlString("Geometry"), row(6, "Blue")}),
    });
    const PlDictionary profile = PlDictionary::dictionaryWith({{"Parameters", layout}});
    const PlDictionary entry = PlDictionary::dictionaryWith({{"Name", PlString("Demo Layer 1")}});
    auto panel = platform::PlMake<FixtureController>();
    panel->show(false);
    panel->finishInitWithControlsFromDictionary(entry, profile, layer);
    FixturePanelMember* colour = panel->layoutColorGroupOnLeft();
    FixturePanelMember* media = panel->mediaGroup();
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(colour->view()->x(), 6) << "a layer's colour group goes to the left column";
    EXPECT_EQ(media->view()->x(), 2 * 6 + 376) << "the media group stays in the right column";
    // Each group's rows lie inside it, where the operator can reach them.
    for (FixturePanelMember* group : {colour, media})
        for (FixturePanelMember* member : group->members()) {
            const QRect inside = group->view()->rect();
            const QRect frame = member->view()->geometry();
            EXPECT_TRUE(inside.contains(frame)) << member->rawTitle().toStdString() << " at " << frame.x() << ","
                                                << frame.y() << " " << frame.width() << "x" << frame.height()
                                                << " in a group of " << inside.width() << "x" << inside.height();
        }
    ASSERT_NE(panel->tabView(), nullptr);
    EXPECT_EQ(panel->tabViewOriginY(), 356) << "under a left colour group of a current server";
    EXPECT_EQ(panel->tabView()->y(), 356);
    EXPECT_EQ(panel->tabView()->y() + panel->tabView()->height(), 572) << "the tabs reach the header's bottom";
    panel->cleanup();
}

TEST_F(FixturePanelProgram, GroupsAndTabsAreValueGroupsAndValueTabsHoldingTheirRows) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    auto row = [](int ident, const char* name) {
        return PlDictionary::dictionaryWith({{"ID", platform::PlNumber::numberWithInt(ident)}, {"Name", PlString(name)}});
    };
    const platform::PlArray layout = platform::PlArray::mutableArrayWithObjects({
        platform::PlArray::mutableArrayWithObjects({PlString("Media"), row(kOpacity, "Opacity"), row(4, "Red")}),
        platform::PlArray::mutableArrayWithObjects({PlString(".Tab"), PlString("Geometry"), row(6, "Blue")}),
    });
    const PlDictionary profile = PlDictionary::dictionaryWith({{"Parameters", layout}});
    const PlDictionary entry = PlDictionary::dictionaryWith({{"Name", PlString("Demo Layer 1")}});
    auto panel = platform::PlMake<FixtureController>();
    panel->show(false);
    panel->finishInitWithControlsFromDictionary(entry, profile, layer);

    FixturePanelMember* media = panel->mediaGroup();
    ASSERT_NE(media, nullptr);
    auto* group = dynamic_cast<editors::ValueGroup*>(media->view());
    ASSERT_NE(group, nullptr) << "a layout group is a value group";
    EXPECT_EQ(group->groupTitle(), "Media");
    ASSERT_EQ(group->groupArray().size(), 2u);
    ASSERT_EQ(media->members().size(), 2u);
    for (FixturePanelMember* m : media->members()) EXPECT_EQ(m->view()->parentWidget(), group) << "rows live in their group";
    EXPECT_EQ(media->memberHeight(), 33 + 2 * (25 + 1)) << "the group's header, its box and one point under each row";
    EXPECT_EQ(media->members()[1]->view()->y(), 25 + 25 + 1) << "rows stack under the group's header";

    // The group's header line offers the group's own menu.
    QPoint onHeader = group->mapTo(panel->header(), QPoint(200, 10));
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(onHeader), QPointF(onHeader), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMenu* menu = panel->menuForEvent(&right, panel->header());
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), "Clear All in 'Media' group");

    // The tab page is a value tab in its own scrolling view.
    ASSERT_NE(panel->tabView(), nullptr);
    ASSERT_EQ(panel->tabView()->numberOfTabViewItems(), 1);
    const FixtureTabView::Item& item = panel->tabView()->items()[0];
    auto* tab = dynamic_cast<editors::ValueTab*>(item.page->view());
    ASSERT_NE(tab, nullptr) << "a layout tab is a value tab";
    EXPECT_EQ(item.view, tab->scrollView());
    EXPECT_EQ(tab->rawTitle(), "Geometry");
    ASSERT_EQ(tab->groupArray().size(), 1u);
    EXPECT_EQ(panel->findValueEditorByName("Blue"), item.page->members()[0]);
    // The keyboard walks a page's rows from a row on it, the header's from one there.
    auto* blue = dynamic_cast<editors::ValueEditor*>(item.page->members()[0]->view());
    auto* opacityRow = dynamic_cast<editors::ValueEditor*>(media->members()[0]->view());
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(opacityRow, nullptr);
    ASSERT_NE(blue->fixtureController(), nullptr);
    EXPECT_EQ(blue->fixtureController()->calculateKeyViewLoopForView(blue), std::vector<editors::ValueEditor*>{blue});
    const std::vector<editors::ValueEditor*> headerLoop = opacityRow->fixtureController()->calculateKeyViewLoopForView(opacityRow);
    ASSERT_EQ(headerLoop.size(), 2u);
    EXPECT_EQ(headerLoop[0], opacityRow);
    // Rows draw their modifier-key hints while the pointer is in a panel and
    // no preset field's editor has the keyboard.
    const struct {
        bool inside, presetKey, draws;
    } hints[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& h : hints) {
        panel->mouseInsideChanged(h.inside);
        opacityRow->fixtureController()->setValuePresetTextViewIsKey(h.presetKey);
        EXPECT_EQ(opacityRow->fixtureController()->shouldDrawKeyModActions(), h.draws) << h.inside << h.presetKey;
    }
    opacityRow->fixtureController()->setValuePresetTextViewIsKey(false);
    panel->mouseInsideChanged(false);

    // While a row or a tab is dragged out its label shows black, and only then.
    FixturePanelMember* opacity = media->members()[0];
    auto* label = dynamic_cast<ui::DkHUDTextField*>(opacity->labelView());
    ASSERT_NE(label, nullptr);
    const bool drewBefore = label->drawsBackground();
    bool black = false;
    int highlighted = -2;
    duringDrag = [&] {
        black = label->drawsBackground() && label->backgroundColor() == QColor(Qt::black);
        highlighted = panel->tabView()->highlightedItem();
    };
    const QPoint onRow = opacity->view()->mapTo(panel->header(), QPoint(20, 12));
    panel->dragFromView(panel->header(), QPointF(onRow));
    ASSERT_FALSE(dragged.isNil());
    EXPECT_TRUE(black) << "the row's label during its drag";
    EXPECT_EQ(label->drawsBackground(), drewBefore) << "and as it was after";
    EXPECT_EQ(highlighted, -1);
    panel->dragFromView(panel->tabView(), panel->tabView()->labelRect(0).center());
    EXPECT_EQ(highlighted, 0) << "the tab's label during its drag";
    EXPECT_EQ(panel->tabView()->highlightedItem(), -1);
    duringDrag = nullptr;

    // A tab page on screen drags out the row under the press, or itself.
    area->show();
    panel->tabView()->selectTabViewItem(0);
    QWidget* page = item.page->view();
    const QPointF onBlue = QRectF(blue->geometry()).center();
    QString description;
    EXPECT_FALSE(panel->dragDictionaryFromView(page, onBlue, &description).isNil());
    EXPECT_EQ(description, "Blue");
    EXPECT_FALSE(panel->dragDictionaryFromView(page, QPointF(600, page->height() - 5), &description).isNil());
    EXPECT_EQ(description, "Geometry");
    const QPoint onLabel = blue->geometry().topLeft() + QPoint(30, 12);
    dragged = nullptr;
    QTest::mousePress(page, Qt::LeftButton, {}, onLabel);
    QTest::mouseMove(page, onLabel + QPoint(2, 1));
    EXPECT_TRUE(dragged.isNil()) << "3 points are no drag";
    QTest::mouseMove(page, onLabel + QPoint(3, 1));
    QTest::mouseRelease(page, Qt::LeftButton, {}, onLabel + QPoint(3, 1));
    ASSERT_FALSE(dragged.isNil()) << "4 points from the row's label drag it out";
    EXPECT_EQ(dragged.stringForKey("CueDescription").str(), "Blue");
    // A press on the row's slider moves the slider, whatever the distance.
    ASSERT_NE(blue->toSlider, nullptr);
    const QPoint onSlider = blue->geometry().topLeft() + blue->toSlider->geometry().center();
    dragged = nullptr;
    QTest::mousePress(page, Qt::LeftButton, {}, onSlider);
    QTest::mouseMove(page, onSlider + QPoint(12, 0));
    QTest::mouseRelease(page, Qt::LeftButton, {}, onSlider + QPoint(12, 0));
    EXPECT_TRUE(dragged.isNil()) << "the slider took the drag";
    panel->cleanup();
}

TEST_F(FixturePanelProgram, TabLabelsSelectOnAClickAndDragAfterFourPoints) {
    Start(1);
    FixtureController* panel = Panel(Fixture("Demo Layer 1"));
    ASSERT_NE(panel, nullptr);
    FixtureTabView* tabs = panel->tabView();
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->numberOfTabViewItems(), 2);
    tabs->selectTabViewItem(0);
    const QPoint colour = tabs->labelRect(0).center().toPoint();
    const QPoint sync = tabs->labelRect(1).center().toPoint();
    struct {
        const char* what;
        QPoint press, move, release;
        int selected;
        bool drags;
    } cases[] = {
        {"a click selects", sync, sync, sync, 1, false},
        {"3 points of movement still select", colour, colour + QPoint(2, 1), colour + QPoint(2, 1), 0, false},
        {"4 points drag and select nothing", sync, sync + QPoint(3, 1), sync + QPoint(3, 1), 0, true},
        {"a release on another label selects nothing", sync, sync, colour, 0, false},
        {"the empty strip records no page", QPoint(tabs->width() - 5, 10), QPoint(tabs->width() - 30, 10),
         QPoint(tabs->width() - 30, 10), 0, false},
    };
    for (const auto& c : cases) {
        dragged = nullptr;
        QTest::mousePress(tabs, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(tabs, c.move);
        QTest::mouseRelease(tabs, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), c.selected) << c.what;
        EXPECT_EQ(!dragged.isNil(), c.drags) << c.what;
    }
    // The tab chosen last is chosen again in the next layer's panel.
    tabs->selectTabViewItem(1);
    EXPECT_EQ(FixtureController::sLastSelectedTab, "Geometry");
    EXPECT_EQ(FixtureController::sLastSelectedLayerTab, "Geometry");
    FixtureController* second = Panel(Fixture("Demo Layer 2"));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->tabView(), nullptr);
    EXPECT_EQ(second->tabView()->indexOfSelectedTabViewItem(), 1);
}

// A running server with `layers` layers at full level, their playheads at
// `posn`, as its status records would report them.
void FeedServer(PexaObject& server, int layers, uint32_t posn) {
    pxostat::GeneralStatus s;
    s.bytes[28] = 4;
    s.bytes[25] = static_cast<uint8_t>(layers);
    s.bytes[4] = 16;
    s.bytes[2] = 1;
    for (int i = 0; i < layers && i < pxostat::kFlexLayerStats; ++i) {
        const size_t at = 40 + static_cast<size_t>(i) * 24;
        s.bytes[at] = 255;
        s.bytes[at + 8 + 3] = 100;
        for (int b = 0; b < 4; ++b) s.bytes[at + 12 + b] = static_cast<uint8_t>(posn >> (24 - 8 * b));
    }
    server.setGeneralStatus(s);
    server.setGeneralStatusArrived(1);
    server.setIsRunning(true);
}

TEST_F(FixturePanelProgram, TheHeaderShowsTheFixturesServerOrLayerCell) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    FixtureCell* master = FirstOfType(kPxFixIdOutputMaster);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(master, nullptr);
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    FixtureControllerView* header = panel->header();
    auto* cell = dynamic_cast<PexaLayerBreakoutCell*>(header->breakoutCell());
    ASSERT_NE(cell, nullptr) << "a layer's header shows a layer cell";
    EXPECT_EQ(cell->imageNumber, 1) << "layers count from 1 on their server";
    EXPECT_EQ(cell->tag(), FixtureController::kTagBreakoutCell);
    EXPECT_EQ(cell->frame(), QRectF(6, 0, 274, 160)) << "the picture at the top of the cell rectangle";
    EXPECT_EQ(cell->thumbWidth, 272);
    EXPECT_EQ(cell->thumbHeight, 160);
    EXPECT_EQ(cell->pexaObject(), nullptr) << "no server seen yet: an empty cell";

    // The layer's server appears: the next tick hands it to the cell, which
    // follows the layer's record and names itself after the layer.
    PxO_Control_Status* status = PxO_Control_Status::current();
    ASSERT_NE(status, nullptr);
    PexaObject* server = status->addPexaForName(PlString("Panel Test Server"));
    ASSERT_NE(server, nullptr);
    // The status controller outlives the program: at the end the server
    // counts as never heard, so that no later show finds it at its address.
    struct Unheard {
        PxO_Control_Status* status;
        PexaObject* server;
        ~Unheard() {
            server->resetForDaemonRestart();
            status->updateAddresses();
        }
    } unheard{status, server};
    FeedServer(*server, 2, 42);
    server->setAddress(layer->ipAddr());
    status->updateAddresses();
    ASSERT_EQ(layer->pexaObject().as<PexaObject>().get(), server);
    area->show();
    panel->updateValues();
    EXPECT_EQ(cell->pexaObject(), server);
    header->grab();
    panel->updateValues();
    const QImage picture = uitest::GrabAndSave(*header, "fixture-panel-layer-live");
    EXPECT_TRUE(cell->active);
    EXPECT_EQ(cell->layerRec()->playHead, 42u);
    EXPECT_TRUE(cell->labelText.endsWith(" - Layer 1")) << cell->labelText.toStdString();
    const QString tip = header->toolTipAtPoint(QPointF(100, 80));
    EXPECT_TRUE(tip.startsWith(cell->labelText)) << tip.toStdString();
    EXPECT_FALSE(tip.contains('\n')) << "the cell's lines are joined by tabs";
    EXPECT_EQ(header->toolTipAtPoint(QPointF(600, 200)), FixtureControllerView::kRootToolTip);

    // An output master's header shows a server cell numbered by its output.
    FixtureController* masterPanel = Panel(master);
    ASSERT_NE(masterPanel, nullptr);
    auto* serverCell = dynamic_cast<PexaBreakoutCell*>(masterPanel->header()->breakoutCell());
    ASSERT_NE(serverCell, nullptr);
    EXPECT_EQ(serverCell->imageNumber, master->sibling());
}

TEST_F(FixturePanelProgram, ADoubleClickOnTheHeadersPictureOpensWhatThePictureShows) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    FixtureCell* master = FirstOfType(kPxFixIdOutputMaster);
    FixtureCell* server = FirstOfType(kPxFixIdServer);
    ASSERT_TRUE(layer && master && server);
    ASSERT_EQ(master->parentCell(), server);
    std::vector<std::string> opened;
    FixtureControllerHost host = FixtureController::host();
    host.showMediaPicker = [&](FixtureCell* f) { opened.push_back("picker " + f->fixtureName().str()); };
    FixtureController::setHost(host);
    const FixtureMenuServices before = InstalledFixtureMenuServices();
    FixtureMenuServices menus = before;
    menus.showUpdateWindow = [&](FixtureCell& f, const PlDictionary&, int, int, uint8_t, const PlString&) {
        opened.push_back("configure " + f.fixtureName().str());
    };
    InstallFixtureMenuServices(menus);
    struct Case {
        const char* what;
        FixtureCell* fixture;
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        std::string opens; // empty: nothing
    };
    const std::string serverName = server->fixtureName().str();
    const Case cases[] = {
        {"a layer's picture", layer, QPoint(100, 80), {}, "picker Demo Layer 1"},
        {"an output master's picture", master, QPoint(100, 80), {}, "configure " + serverName},
        {"beside the picture", layer, QPoint(600, 200), {}, ""},
        {"the playhead strip under it", layer, QPoint(100, 164), {}, ""},
        {"a command double click", layer, QPoint(100, 80), Qt::ControlModifier, ""},
    };
    for (const Case& k : cases) {
        opened.clear();
        FixtureController* panel = Panel(k.fixture);
        ASSERT_NE(panel, nullptr) << k.what;
        FixtureControllerView* header = panel->header();
        area->show();
        header->grab(); // the cell lays its pictures out when first drawn
        ASSERT_GE(header->breakoutPartAtPoint(QPointF(100, 80)), 0) << k.what;
        QTest::mouseDClick(header, Qt::LeftButton, k.modifiers, k.at);
        EXPECT_EQ(opened, k.opens.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.opens})
            << k.what;
        EXPECT_TRUE(dragged.isNil()) << k.what << ": a double click drags nothing out";
    }
    InstallFixtureMenuServices(before);
}

TEST_F(FixturePanelProgram, ALayersGeometryPageHostsTheGeometryEditor) {
    GeometryAreaFactory geometry;
    InstallFixtureGeometryAreaFactory(&geometry);
    GeometryEditor::resetShared();
    platform::PlUserDefaults::standardUserDefaults()->setBool(true, "sBetaFeatureGeometry");
    Start();
    FixtureController* panel = Panel(Fixture("Demo Layer 1"));
    ASSERT_NE(panel, nullptr);
    FixtureTabView* tabs = panel->tabView();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->items()[1].identifier, "Geometry");
    auto* geometryArea = dynamic_cast<GeometryArea*>(panel->geometryTab());
    ASSERT_NE(geometryArea, nullptr) << "the layer's Geometry page has the editor's area";
    EXPECT_EQ(geometryArea->parentWidget(), tabs->items()[1].page->view());
    EXPECT_EQ(geometryArea->geometry(), QRect(0, 105, 376 + 6, 125));
    EXPECT_EQ(geometryArea->getFixtureCell(), Fixture("Demo Layer 1"));
    EXPECT_NE(geometryArea->findValueEditorByName("X Position"), nullptr);
    // Other pages and other kinds of panel have none.
    FixtureController* master = Panel(FirstOfType(kPxFixIdOutputMaster));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->geometryTab(), nullptr);

    tabs->selectTabViewItem(1);
    area->show();
    geometryArea->grab();
    ui::DkHUDButton* button = geometryArea->editor().enabledButton();
    ASSERT_NE(button, nullptr) << "the page offers the Show 2D Surface button";
    EXPECT_EQ(button->parentWidget(), geometryArea);
    uitest::SaveScreenshot(panel->header()->grab().toImage(), "fixture-panel-layer-geometry-button");
    QTest::mouseClick(button, Qt::LeftButton, {}, QRect(QPoint(0, 0), button->size()).center());
    EXPECT_TRUE(GeometryEditor::enabled());
    geometryArea->grab();
    // No server answers in this program: the area says so instead of a plan.
    EXPECT_EQ(geometryArea->editor().explanation(), "Pexa state unavailable");
    uitest::SaveScreenshot(panel->header()->grab().toImage(), "fixture-panel-layer-geometry");
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("sBetaFeatureGeometry");
    GeometryEditor::resetShared();
    InstallFixtureGeometryAreaFactory(nullptr);
}

// The rows of a page's tree, depth first.
void RowsOf(FixturePanelMember* member, std::vector<editors::ValueEditor*>& rows) {
    for (FixturePanelMember* m : member->members()) {
        if (auto* row = m->kind() == FixturePanelMember::Kind::Row ? dynamic_cast<editors::ValueEditor*>(m->view())
                                                                    : nullptr)
            rows.push_back(row);
        RowsOf(m, rows);
    }
}

// A playing show moves the panel's values on every tick: the tab strip,
// which shows the pages' status marks and no value, is not repainted for
// them, and the rows of the page not selected are left alone until the
// page is selected, when they show the model at once.
TEST_F(FixturePanelProgram, APlayingShowLeavesTheTabStripAndThePagesOutOfSightAlone) {
    Start();
    StopFrames();
    FixtureController* panel = Panel(Fixture("Demo Layer 1"));
    ASSERT_NE(panel, nullptr);
    FixtureTabView* tabs = panel->tabView();
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->numberOfTabViewItems(), 2);
    tabs->selectTabViewItem(0);
    ASSERT_TRUE(uitest::ShowExposed(*area));
    ASSERT_TRUE(panel->isVisible());
    std::vector<editors::ValueEditor*> shown, outOfSight;
    RowsOf(tabs->items()[0].page, shown);
    RowsOf(tabs->items()[1].page, outOfSight);
    const auto numeric = [](const std::vector<editors::ValueEditor*>& rows) -> editors::ValueEditor* {
        for (editors::ValueEditor* r : rows)
            if (r->toTextValue && r->toSlider && r->cueValueController()) return r;
        return nullptr;
    };
    editors::ValueEditor* moving = numeric(shown);
    editors::ValueEditor* hidden = numeric(outOfSight);
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(hidden, nullptr);
    CueValueController* model = moving->cueValueController();
    CueValueController* hiddenModel = hidden->cueValueController();
    // Both away from home before the ticks, so that these change no status
    // mark: the page out of sight takes its status, not its value.
    const QString hiddenBefore = hidden->toTextValue->text();
    const float hiddenTarget = hiddenBefore.toDouble() == 1 ? 2 : 1;
    model->setCurrentVal(100);
    hiddenModel->setCurrentVal(hiddenTarget);
    panel->updateValues();
    EXPECT_EQ(hidden->toTextValue->text(), hiddenBefore);
    uitest::PaintLog log({tabs});
    log.Flush();
    const QRegion strip(0, 0, tabs->width(), FixtureTabView::kTabStripHeight);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        log.Clear();
        model->setCurrentVal(static_cast<float>(101 + i));
        ++model->counts().changeCount;
        ++hiddenModel->counts().changeCount;
        panel->updateValues();
        log.Flush();
        EXPECT_EQ(moving->toTextValue->text().toDouble(), 101 + i);
        EXPECT_TRUE(log.Painted(tabs).intersected(strip).isEmpty()) << "the strip shows no value";
        EXPECT_EQ(hidden->toTextValue->text(), hiddenBefore) << "out of sight";
    }
    tabs->selectTabViewItem(1);
    EXPECT_EQ(hidden->toTextValue->text().toDouble(), hiddenTarget) << "shown as the page is selected";
    area->hide();
}

TEST_F(FixturePanelProgram, AMasterPanelsSoloIsDisabledAndItsPictureIsKept) {
    Start();
    FixtureCell* master = FirstOfType(kPxFixIdOutputMaster);
    ASSERT_NE(master, nullptr);
    FixtureController* panel = Panel(master);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->header()->soloButton(), nullptr);
    EXPECT_FALSE(panel->header()->soloButton()->isEnabled()) << "present but disabled for output masters";
    EXPECT_TRUE(panel->header()->tempHideButton()->isEnabled());
    EXPECT_TRUE(panel->header()->layerInfoRect().isEmpty()) << "the media information box is a layer's";
    area->show();
    const QImage picture = uitest::GrabAndSave(*panel->header(), "fixture-panel-master");
    EXPECT_EQ(picture.size(), QSize(792, 572));
}

// The rows of a tab page show their labels whole, from the page's left
// edge: in the master's and the layer's panels, in the normal layout and in
// the narrow one a small screen chooses (which also moved the tab view off
// the panel's edge).
class TabPageLabels : public FixturePanelProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(TabPageLabels, ShowWhole) {
    const bool narrow = GetParam();
    if (narrow) {
        FixtureController::resetLayoutForTests();
        platform::PlUserDefaults::standardUserDefaults()->setBool(true, FixtureController::kSquashDefault);
        ASSERT_TRUE(FixtureController::screenSizeCheck(QSize(1024, 768)));
    }
    Start();
    for (FixtureCell* fixture : {FirstOfType(kPxFixIdOutputMaster), Fixture("Demo Layer 1")}) {
        ASSERT_NE(fixture, nullptr);
        FixtureController* panel = Panel(fixture);
        ASSERT_NE(panel, nullptr);
        area->show();
        FixtureControllerView& header = *panel->header();
        std::vector<ui::PaintedText> painted;
        {
            uitest::PaintedTextCapture capture;
            header.grab();
            painted = capture.take();
        }
        int labels = 0;
        for (const ui::PaintedText& t : painted)
            if (t.control && dynamic_cast<ui::DkHUDTextField*>(t.control.data()) && t.rect.height() == 19) ++labels;
        EXPECT_GT(labels, 3) << "the page's row labels are drawn";
        for (const uitest::LayoutFinding& f : uitest::CheckLayout(header, painted))
            EXPECT_EQ(f.measure.find("cut by"), std::string::npos) << f.control << " | " << f.measure;
        ASSERT_NE(panel->tabView(), nullptr);
        EXPECT_GE(panel->tabView()->x(), 0);
    }
    if (narrow) platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey(FixtureController::kSquashDefault);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TabPageLabels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Narrow" : "Normal"; });

TEST_F(FixturePanelProgram, TheContextMenuAndTheTitle) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(700, 100), QPointF(700, 100), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMenu* menu = panel->menuForEvent(&right, panel->header());
    ASSERT_NE(menu, nullptr);
    std::map<int, QAction*> byTag;
    for (QAction* a : menu->actions())
        if (a->data().isValid()) byTag[a->data().toInt()] = a;
    for (int tag : {2, 107, 108, 109, 133, 135, 136}) EXPECT_TRUE(byTag.count(tag)) << "tag " << tag;
    ASSERT_TRUE(byTag.count(107));
    EXPECT_EQ(byTag[107]->text(), "Clear All in 'Demo Layer 1'");
    ASSERT_TRUE(byTag.count(135));
    const bool frames = byTag[135]->isChecked();
    byTag[135]->trigger();
    menu = panel->menuForEvent(&right, panel->header());
    for (QAction* a : menu->actions()) {
        if (a->data().toInt() == 135) {
            EXPECT_NE(a->isChecked(), frames) << "the tick follows the switch";
        }
    }
    panel->actionProc(FixtureController::kTagMovieFileFrames); // back as it was

    // The server's name prefix of the fixture's name is drawn dim.
    layer->setFixtureNamePrefix(PlString("Demo "));
    panel->updateTitle();
    const QString title = panel->separableController()->headerTitle()->text();
    EXPECT_TRUE(title.contains(QStringLiteral("\">Demo </span>Layer 1"))) << title.toStdString();
}

TEST_F(FixturePanelProgram, TheTitleTellsWhetherThePassThroughInputArrivesAndFollowsItsChanges) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    auto* location = dynamic_cast<NetworkLocation*>(layer->netLocation());
    ASSERT_NE(location, nullptr);
    if (!location->passthrough) location->passthrough = std::make_unique<PassthroughArtnet>();
    PassthroughArtnet& input = *location->passthrough;
    input.setEnableArtNet(true);
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    area->show();
    const QString universe = QString::number(layer->universe());
    const struct {
        const char* what;
        double lastReceive;
        bool stale;
        QString suffix;
    } cases[] = {
        {"nothing ever arrived", 0, true, " passthrough univ " + universe + " NOT received!"},
        {"input arrived, then stopped", 100, true, " passthrough univ " + universe + " stale!"},
        {"input arrives, no row passes it through", 200, false, " right-click parameter(s) for passthrough"},
        {"input stopped again", 200, true, " passthrough univ " + universe + " stale!"},
    };
    for (const auto& c : cases) {
        input.setLastReceiveTime(c.lastReceive);
        input.setStale(c.stale);
        input.incrementStatus();
        // The refresh tick sees the input's counter move and retitles.
        panel->updateValues();
        EXPECT_EQ(panel->attributedTitleText(), c.suffix) << c.what;
    }
    input.setEnableArtNet(false);
    input.incrementStatus();
    panel->updateValues();
    EXPECT_EQ(panel->attributedTitleText(), "") << "no pass-through, nothing added";
}

TEST_F(FixturePanelProgram, APanelInItsOwnWindowKeepsItsFrameUnderTheFixturesName) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    const std::string key = "NSWindow Frame FixControl:-Demo Layer 1";
    auto prefs = platform::PlUserDefaults::standardUserDefaults();
    prefs->setObject(PlString("40 60 792 500"), key);
    layer->showFixtureController(true);
    auto* panel = dynamic_cast<FixtureController*>(layer->fixtureController());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->initDone());
    EXPECT_EQ(panel->frameAutosaveName(), "FixControl:-Demo Layer 1");
    DkThemePexaWindow* window = panel->separableController()->separateWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Demo Layer 1") << "the plain name, whatever the pane title shows";
    EXPECT_EQ(window->geometry(), QRect(40, 60, 792, 500)) << "the frame saved under the fixture's name";
    EXPECT_EQ(window->minimumWidth(), 792);
    EXPECT_EQ(window->maximumWidth(), 792);
    // A new frame is saved there at once.
    window->setGeometry(100, 120, 792, 480);
    QCoreApplication::processEvents();
    EXPECT_EQ(prefs->stringForKey(key).str(), "100 120 792 480");

    // A floating window of the panel is placed under the header, by the
    // cell rectangle's height below its foot: the header stays in view.
    FixtureControllerView* header = panel->header();
    const QRect floating = panel->getFrameForFloatingWindow(window);
    EXPECT_EQ(floating.topLeft(), header->mapToGlobal(QPoint(0, header->height() + 180)));
    EXPECT_GT(floating.top(), header->mapToGlobal(QPoint(0, header->height())).y()) << "under the header";
    EXPECT_EQ(floating.size(), QSize(792, header->height() + 180));
    // A row opening a floating window asks its owner, the panel, where:
    // a row in the header and one on a tab page alike.
    for (const char* title : {"Opacity", "Blue"}) {
        FixturePanelMember* member = panel->findValueEditorByName(title);
        ASSERT_NE(member, nullptr) << title;
        auto* row = dynamic_cast<editors::ValueEditor*>(member->view());
        ASSERT_TRUE(row && row->fixtureController()) << title;
        EXPECT_EQ(row->fixtureController()->getFrameForFloatingWindow(window), floating) << title;
    }
    panel->cleanup();
    prefs->removeObjectForKey(key);
}

TEST_F(FixturePanelProgram, ASerialDevicesPanelShowsTheDevicesStatusOverItsFeedback) {
    PxOController& c = Start();
    using platform::PlNumber;
    const PlDictionary profile = PlDictionary::mutableDictionaryWith(
        {{"Type", PlString("Projector")},
         {"FixID", PlNumber::numberWithInt(kPxFixIdSerialDevice)},
         {"Parameters", platform::PlArray::mutableArrayWithObjects({PlDictionary::mutableDictionaryWith(
                            {{"ID", PlNumber::numberWithInt(1)},
                             {"Name", PlString("Command")},
                             {"Type", PlNumber::numberWithInt(15)}})})}});
    const PlDictionary entry = PlDictionary::mutableDictionaryWith(
        {{"Name", PlString("Projector")},
         {"Location", PlDictionary::mutableDictionaryWith({{"Protocol", PlString("SerialOverEthernet TCP")},
                                                           {"IP_addr", PlString("127.0.0.1")},
                                                           {"IP_port", PlNumber::numberWithInt(7201)}})}});
    const platform::PlRef<FixtureCell> device =
        FixtureCell::initUsingDictionary(entry, profile, nullptr, &c.playthreadLock, PlString());
    ASSERT_TRUE(device);
    ASSERT_EQ(device->pxFixId(), kPxFixIdSerialDevice);
    FixtureController* panel = Panel(device.get());
    ASSERT_NE(panel, nullptr);
    FixtureControllerView* header = panel->header();
    EXPECT_EQ(header->imageRect(), QRectF(6, 0, 376 + 6, 572 - 5)) << "the area takes the header's left column";
    EXPECT_EQ(header->tempHideButton(), nullptr) << "no hide, solo, blind or gear for a serial device";
    EXPECT_EQ(header->actionMenuButton(), nullptr);
    EXPECT_TRUE(panel->editModeControl()->isHidden());
    ASSERT_NE(panel->serialFeedbackView(), nullptr);
    EXPECT_EQ(QRectF(panel->serialFeedbackView()->geometry()), header->imageRect());

    // The device's reports, as the program hands them to the fixture.
    auto report = [&](std::initializer_list<std::pair<std::string, platform::PlObject>> extra) {
        PlDictionary r = PlDictionary::mutableDictionaryWith(
            {{"IP_Addr", PlString("127.0.0.1")}, {"IP_Port", PlNumber::numberWithInt(7201)}});
        for (const auto& [key, value] : extra) r.setObject(value, key);
        device->updateSerialDeviceFeedback(r);
    };
    area->show();
    // Whether the status is written in yellow, as it shows.
    auto yellow = [&] {
        const QImage shown = panel->serialStatusField()->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() < 80) return true;
            }
        return false;
    };
    report({{"shortStatus", PlString("connected")}});
    EXPECT_EQ(panel->serialStatusField()->text(), "connected to 127.0.0.1 port 7201");
    EXPECT_FALSE(yellow()) << "a good status in the ordinary colour";
    const char answer[] = "PWR=1";
    report({{"feedback", platform::PlData::dataWithBytes(answer, sizeof answer - 1)}});
    EXPECT_EQ(panel->serialFeedbackView()->toPlainText(), "\n\n\n\nPWR=1\n")
        << "the text starts under the status";
    report({{"shortStatus", PlString("disconnected")}});
    EXPECT_TRUE(panel->serialStatusField()->text().startsWith("disconnected from 127.0.0.1 port 7201"));
    EXPECT_TRUE(yellow()) << "a lost device in yellow";
    EXPECT_TRUE(panel->serialFeedbackView()->toPlainText().endsWith("PWR=1\n")) << "the feedback is kept";
    uitest::GrabAndSave(*header, "fixture-panel-serial-device");
    panel->cleanup();
    device->cleanup();
}

TEST_F(FixturePanelProgram, AScrubOnThePlayheadStripPlaysTheInFrameUntilShortlyAfterTheRelease) {
    Start();
    FixtureCell* layer = Fixture("Demo Layer 1");
    ASSERT_NE(layer, nullptr);
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    FixtureControllerView* header = panel->header();
    FixturePanelMember* inFrame = panel->findValueEditorByName("In Frame");
    FixturePanelMember* playMode = panel->findValueEditorByName("Play Mode");
    ASSERT_NE(inFrame, nullptr);
    ASSERT_NE(playMode, nullptr);
    CueValueController* in = inFrame->cueValueController();
    CueValueController* mode = playMode->cueValueController();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(mode, nullptr);
    const QRectF strip = header->playheadRect();
    const QPoint left(static_cast<int>(strip.x()), static_cast<int>(strip.center().y()));

    // Unknown in and out points: the strip does not scrub.
    QTest::mousePress(header, Qt::LeftButton, {}, left);
    EXPECT_FALSE(header->isScrubbing());
    QTest::mouseRelease(header, Qt::LeftButton, {}, left);

    PexaLayerProgress record;
    record.validProgTimes = true;
    record.inPoint = 10;
    record.outPoint = 500;
    record.fileFPS = 30;
    header->setLayerProgress(record);
    ASSERT_TRUE(header->validProgTimes());
    QTest::mousePress(header, Qt::LeftButton, {}, left);
    EXPECT_TRUE(header->isScrubbing());
    EXPECT_TRUE(in->valueStatus().tempHide);
    EXPECT_EQ(in->tempHideVal, 0) << "the strip's left end is frame value 0";
    EXPECT_TRUE(mode->valueStatus().tempHide);
    EXPECT_EQ(mode->tempHideVal, 84) << "the scrub plays in play mode 84";
    QTest::mouseMove(header, QPoint(static_cast<int>(strip.right()) + 30, left.y()), -1);
    EXPECT_EQ(in->tempHideVal, 65535) << "beyond the right end";
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(static_cast<int>(strip.right()) + 30, left.y()));
    EXPECT_TRUE(in->valueStatus().tempHide) << "the scrubbed frame stays a moment after the release";
    header->delayedResetPlayMode();
    EXPECT_FALSE(in->valueStatus().tempHide);
    EXPECT_FALSE(mode->valueStatus().tempHide);
    EXPECT_EQ(mode->tempHideVal, 0);
}

TEST(FixturePanelHeader, TheLayerInformationBoxHasThreeOrFourLines) {
    PexaLayerProgress r;
    r.media = 3 * 256 + 7;
    r.validProgTimes = true;
    std::memcpy(r.codec, "avc1", 4);
    r.fileFPS_float = 29.97f;
    r.width = 1920;
    r.height = 1080;
    EXPECT_EQ(FixtureControllerView::LayerInfoLines(r),
              (std::vector<QString>{"003.007", "1920 x 1080", "codec 'avc1'", "29.97 fps"}));
    r.width = 0;
    EXPECT_EQ(FixtureControllerView::LayerInfoLines(r), (std::vector<QString>{"003.007", "codec 'avc1'", "29.97 fps"}))
        << "without a picture size the size line is left out";
    r.validProgTimes = false;
    EXPECT_EQ(FixtureControllerView::LayerInfoLines(r), (std::vector<QString>{"", "", ""}))
        << "unknown times and no size: the lines are filled but not written";
}

TEST(FixturePanelScreen, TheScreenSizeCheckPicksTheLayout) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    struct Case {
        const char* what;
        QSize screen;
        bool squashBefore;
        const char* answer; // null: no question expected
        bool invalidAlert;
        int w, m, r, t;
        bool squashAfter;
    } cases[] = {
        {"1024 x 768, Size To Fit", {1024, 768}, false, "Size To Fit", false, 294, 2, 12, 54, false},
        {"1024 x 900, Always Size To Fit", {1024, 900}, false, "Always Size To Fit", false, 294, 2, 12, 81, true},
        {"1024 x 768, Not Now", {1024, 768}, false, "Not Now", false, 376, 6, 20, 162, false},
        {"900 x 700 warns first", {900, 700}, false, "Size To Fit", true, 294, 2, 12, 54, false},
        {"a small screen with the default set is not asked", {1050, 700}, true, nullptr, false, 294, 2, 12, 54, true},
        {"1280 x 1024 removes the default", {1280, 1024}, true, nullptr, false, 376, 6, 20, 162, false},
        {"1150 x 900 keeps the default", {1150, 900}, true, nullptr, false, 376, 6, 20, 162, true},
    };
    for (const Case& c : cases) {
        FixtureController::resetLayoutForTests();
        uitest::Alerts().clear();
        if (c.squashBefore)
            defaults->setBool(true, FixtureController::kSquashDefault);
        else
            defaults->removeObjectForKey(FixtureController::kSquashDefault);
        if (c.invalidAlert) uitest::Alerts().answer("OK");
        if (c.answer) uitest::Alerts().answer(c.answer);
        FixtureController::screenSizeCheck(c.screen);
        const auto shown = uitest::Alerts().shown();
        const size_t expectAlerts = (c.invalidAlert ? 1 : 0) + (c.answer ? 1 : 0);
        ASSERT_EQ(shown.size(), expectAlerts) << c.what;
        if (c.invalidAlert) {
            EXPECT_EQ(shown[0].title, "Invalid Screen Resolution") << c.what;
        }
        if (c.answer) {
            EXPECT_EQ(shown.back().title, "Screen Resolution") << c.what;
        }
        EXPECT_EQ(gValueEditorViewWidth, c.w) << c.what;
        EXPECT_EQ(gFixControlMargin, c.m) << c.what;
        EXPECT_EQ(gFixControlRightMargin, c.r) << c.what;
        EXPECT_EQ(gValueTabItemHeight, c.t) << c.what;
        EXPECT_EQ(defaults->boolForKey(FixtureController::kSquashDefault), c.squashAfter) << c.what;
        EXPECT_TRUE(uitest::Alerts().unexpected().empty()) << c.what;
    }
    // The compact panel of a 1024 x 768 screen.
    FixtureController::resetLayoutForTests();
    uitest::Alerts().answer("Size To Fit");
    FixtureController::screenSizeCheck({1024, 768});
    EXPECT_EQ(FixtureController::panelWidth(), 608);
    EXPECT_EQ(FixtureController::panelHeight(), 464);
    // Once per run.
    uitest::Alerts().clear();
    FixtureController::screenSizeCheck({800, 600});
    EXPECT_TRUE(uitest::Alerts().shown().empty());
    FixtureController::resetLayoutForTests();
    defaults->removeObjectForKey(FixtureController::kSquashDefault);
}

TEST(FixturePanelHeader, AScrubAcrossThePlayheadStripRunsFromZeroToFull) {
    const QRectF strip(6, 159, 274, 10);
    const struct {
        double x;
        int value;
    } cases[] = {{6, 0}, {0, 0}, {143, 32767}, {280, 65535}, {400, 65535}};
    for (const auto& c : cases) EXPECT_EQ(FixtureControllerView::ScrubValue(c.x, strip), c.value) << c.x;
}

} // namespace

namespace {

// A layer of the oldest servers (the v1.x device profile) beside the demo's
// own: its media group stands in the right column above the tabs, taller
// than the demo layer's. Every row of the group lies inside it, the group
// ends above the tabs, no two rows overlap, and the layout check over its
// panel finds nothing.
TEST_F(FixturePanelProgram, AnOlderLayersMediaGroupHoldsAllItsRowsAboveTheTabs) {
    Start(1, [](PlDictionary& data) {
        data.dictionaryForKey("DataByFixtureName")
            .dictionaryForKey("Demo Layer 2")
            .setObject(PlString("Pexa Layer"), "FixtureLibraryWithVProfilesRef");
    });
    FixtureCell* layer = Fixture("Demo Layer 2");
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->isLayer());
    FixtureController* panel = Panel(layer);
    ASSERT_NE(panel, nullptr);
    area->show();
    FixtureControllerView& header = *panel->header();
    ASSERT_NE(panel->mediaGroup(), nullptr);
    ASSERT_NE(panel->tabView(), nullptr);
    QWidget* media = panel->mediaGroup()->view();
    ASSERT_NE(media, nullptr);
    const QRect group(media->mapTo(&header, QPoint(0, 0)), media->size());
    EXPECT_LE(group.bottom(), panel->tabView()->y()) << "the media group runs under the tabs";
    std::vector<QRect> rows;
    for (QWidget* row : media->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (row->isHidden() || !dynamic_cast<editors::ValueEditor*>(row)) continue;
        const QRect frame(row->mapTo(&header, QPoint(0, 0)), row->size());
        EXPECT_TRUE(group.contains(frame)) << dynamic_cast<editors::ValueEditor*>(row)->rawTitle().toStdString()
                                           << " lies outside its group";
        for (const QRect& other : rows) EXPECT_FALSE(frame.intersects(other)) << "rows overlap";
        rows.push_back(frame);
    }
    EXPECT_GE(rows.size(), 8u) << "the v1.x media group's rows";
    uitest::GrabAndSave(header, "fixture-panel-v1-layer");
    std::vector<ui::PaintedText> painted;
    {
        uitest::PaintedTextCapture capture;
        header.grab();
        painted = capture.take();
    }
    const std::vector<uitest::LayoutFinding> found = uitest::CheckLayout(header, painted);
    EXPECT_TRUE(found.empty()) << uitest::LayoutReport(found);
}

} // namespace
