// What the palette window learns of a drag in the running program: the
// fixture it came from, and for a drag of several fixtures each selected
// fixture's values by name (the demo show's layers, loaded by start-up).

#include "app/PxProgram.h"
#include "app/StartupTestSupport.h"
#include "editors/palettes/PxPaletteWindowProgram.h"
#include "fixtures/CueRecord.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueDragData.h"
#include "views/fixtures/FixtureView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

constexpr int kOpacity = 3;

// The demo show with a second layer like the first.
PlDictionary DemoShowWithTwoLayers() {
    const char* build = std::getenv("PX_BUILD_DIR");
    const std::string path = build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(plist.isDictionary()) << path;
    PlDictionary data = plist.asDictionary().dictionaryForKey("Data");
    const PlDictionary fixtures = data.dictionaryForKey("DataByFixtureName");
    PlDictionary copy = fixtures.dictionaryForKey("Demo Layer 1").deepMutableCopy().asDictionary();
    copy.removeObjectForKey("CueLists");
    copy.setObject(PlString("Demo Layer 2"), "Name");
    copy.setObject(PlNumber::numberWithInt(3), "Sibling");
    copy.dictionaryForKey("Location").setObject(PlNumber::numberWithInt(244), "DmxAddressOneBased");
    fixtures.setObject(copy, "Demo Layer 2");
    return data;
}

std::vector<int> IdentsOf(const PlObject& cue) {
    std::vector<int> idents;
    const PlRef<PxCueData> data = cue.as<PxCueData>();
    if (!data) return idents;
    CueRecordWalker walk(data->bytes(), data->length());
    while (const uint8_t* r = walk.next()) idents.push_back(CueRecordControlIdent(r));
    return idents;
}

// A cue of one 8-bit opacity record.
PlRef<PxCueData> OpacityCue(uint16_t fixtureType, uint8_t value) {
    const int identType = kOpacity << 5 | kCueValue8Bit;
    std::vector<uint8_t> bytes = {0, 0, uint8_t(fixtureType), uint8_t(fixtureType >> 8),
                                  10, 0, uint8_t(identType), uint8_t(identType >> 8), 0, 0, 0, 0, value, 0,
                                  0, 0, 0, 0};
    bytes[0] = uint8_t(bytes.size());
    return PxCueData::cueWithCueData(platform::PlData::mutableDataWithBytes(bytes.data(), bytes.size()));
}

class PaletteDragSources : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        FixtureView::noteDragSource(nullptr);
        if (program) {
            program->controller().playthreadCanRun.store(false);
            program->controller().playthreadRunning.store(false);
            program.reset();
        }
        StartupFixture::TearDown();
    }
    void Start() {
        gFPS = gFPS_Types[0];
        defaults->setObject(DemoShowWithTwoLayers(), "Data");
        defaults->synchronize();
        program = std::make_unique<PxProgram>(Environment());
        program->install();
        program->wake(false);
        PxOController& c = program->controller();
        c.applicationWillUpdate();
        for (int i = 0; i < 3; ++i) c.update();
        for (const auto& f : c.fixtureCells()) {
            if (f->fixtureName().str() == "Demo Layer 1") first = f.get();
            if (f->fixtureName().str() == "Demo Layer 2") second = f.get();
        }
    }
    std::unique_ptr<PxProgram> program;
    FixtureCell* first = nullptr;
    FixtureCell* second = nullptr;
};

TEST_F(PaletteDragSources, AFixturesDragNamesItsSourceWhileItLasts) {
    Start();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PaletteDragSourceFixture(), nullptr) << "no drag under way";
    FixtureView::noteDragSource(second);
    EXPECT_EQ(PaletteDragSourceFixture(), second);
    FixtureView::noteDragSource(nullptr);
    EXPECT_EQ(PaletteDragSourceFixture(), nullptr);
}

TEST_F(PaletteDragSources, ADragOfSeveralFixturesGetsEachSelectedFixturesValuesInSelectionOrder) {
    Start();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<FixtureCell*> selection = {second, first};

    PlDictionary one = PlDictionary::mutableDictionary();
    one.setObject(PlNumber::numberWithInt(kCueDragOneFixture), "PxDragDataType");
    EXPECT_FALSE(PaletteDragWithCueDataByFixName(one, selection, first).containsKey("CueDataByFixName"))
        << "only a drag of several fixtures is filled in";

    // From the browser's strips: no values of its own.
    PlDictionary several = PlDictionary::mutableDictionary();
    several.setObject(PlNumber::numberWithInt(kCueDragSeveralFixtures), "PxDragDataType");
    const PlDictionary all = PaletteDragWithCueDataByFixName(several, selection, nullptr);
    const PlArray order = all.arrayForKey("CueDataByFixNameOrderedKeys");
    ASSERT_EQ(order.count(), 2u);
    EXPECT_EQ(order.objectAtIndex(0).asString().str(), "Demo Layer 2");
    EXPECT_EQ(order.objectAtIndex(1).asString().str(), "Demo Layer 1");
    const PlDictionary byName = all.dictionaryForKey("CueDataByFixName");
    const std::vector<int> stored = IdentsOf(byName.objectForKey("Demo Layer 2"));
    EXPECT_GT(stored.size(), 1u) << "a fixture gives all its stored values";
    EXPECT_FALSE(several.containsKey("CueDataByFixName")) << "the drag itself is left alone";

    // From a panel: the dragged parameter of each, the source's as dragged.
    const PlRef<PxCueData> opacityOnly = OpacityCue(first->pxFixId(), 40);
    ASSERT_TRUE(opacityOnly);
    ASSERT_EQ(IdentsOf(PlObject(opacityOnly)), std::vector<int>{kOpacity});
    several.setObject(PlObject(opacityOnly), "SingleCueData");
    const PlDictionary fromPanel = PaletteDragWithCueDataByFixName(several, selection, first);
    const PlDictionary values = fromPanel.dictionaryForKey("CueDataByFixName");
    EXPECT_EQ(values.objectForKey("Demo Layer 1").as<PxCueData>().get(), opacityOnly.get());
    EXPECT_EQ(IdentsOf(values.objectForKey("Demo Layer 2")), std::vector<int>{kOpacity});
}

} // namespace
