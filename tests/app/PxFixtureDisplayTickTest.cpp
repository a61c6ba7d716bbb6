// The window's display tick over a server's fixtures: the ones that follow
// the server's live pictures between the panels' eighth counts.

#include "app/PxFixtureDisplayTick.h"

#include "fixtures/FixtureEditTestSupport.h"

#include <map>
#include <string>
#include <vector>

using namespace fixturetest;

namespace {

// A server's live model whose pictures arrive when the test says.
class LiveServer final : public platform::PlBase, public PexaObjectModel {
public:
    bool layerProgressInfo(LayerProgressInfo*, int) override { return false; }
    PlObject imageWithRequest(const PxReqV4&) override { return nullptr; }
    PlObject imageWithRequest2(const PxReqV4&) override { return nullptr; }
    double imageArrival(const PxReqV4&, bool second) override { return second ? 0 : arrival; }
    int generalStatusMajorChangeIncrement() override { return 1; }
    int layerCount() override { return 2; }
    int DMX_MasterCount() override { return 1; }
    uint8_t generalStatusProfile() override { return 8; }
    double generalStatusTime() override { return 100; }
    double now() override { return 102; }
    PlString name() override { return PlString("Halvor live"); }
    PlString ethIfName() override { return PlString(""); }
    int citpPlocChangeIncrement() override { return 0; }
    PlString profileName() override { return PlString("P8"); }
    void imageRequest_V4(PxReqV4*, int, int, int, int, int) override {}
    double arrival = 0;
};

// The main controller, which knows the server's live model at its address.
class LiveController final : public TestController {
public:
    PlObject pexaObjectForAddress(uint32_t, bool) override { return live; }
    PlObject live;
};

// Counts, per fixture, the ticks on which its picture was redrawn as new.
class StatusWindow final : public FixtureStatusWindowInterface {
public:
    bool isVisible(FixtureCell*) override { return false; }
    void updateLayerProgress(FixtureCell*, const LayerProgressInfo&, const LayerProgressInfo&) override {}
    void updateThumbnail(FixtureCell* fixture, bool changed) override {
        if (changed) ++newPictures[fixture];
    }
    void updateValues(FixtureCell*) override {}
    void setLargeImage(const PxReqV4&, PexaObjectModel*) override {}
    std::map<FixtureCell*, int> newPictures;
};

class PxFixtureDisplayTickTest : public FixtureTest {};

// A picture that arrives between two ticks is noted on the next one, be it
// an eighth count (when the walk visits every fixture) or any other.
TEST_F(PxFixtureDisplayTickTest, EachNewLivePictureIsNotedOnTheNextTick) {
    MediaServerRig rig;
    rig.build();
    const platform::PlRef<LiveServer> live = platform::PlMake<LiveServer>();
    LiveController controller;
    controller.live = PlObject(live);
    rig.services.controller = &controller;
    InstallFixtureServices(rig.services);
    StatusWindow window;
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.statusWindow = &window;
    InstallFixtureEditServices(edit);

    // The picture's arrival time before each tick: the first ticks walk in
    // from an eighth count, the later ones cross two more.
    struct Step {
        std::uint32_t tick;
        double arrival;
    } const steps[] = {
        {0, 0}, {1, 5},   {2, 5},   {3, 6},   {4, 7},   {5, 7},   {6, 7},   {7, 8},   {8, 9},
        {9, 9}, {10, 10}, {11, 10}, {13, 11}, {15, 12}, {16, 12}, {17, 13}, {23, 14}, {24, 15},
    };
    PxFixtureDisplayTick walk;
    int pictures = 0;
    double last = 0;
    for (const Step& s : steps) {
        live->arrival = s.arrival;
        if (s.arrival != last) ++pictures;
        last = s.arrival;
        walk.refresh(rig.fixtures, s.tick);
        for (const char* name : {"Halvor", "Halvor Master", "Halvor Layer 1"}) {
            FixtureCell* f = rig[name];
            EXPECT_EQ(f->thumbIncrementValue(), pictures) << name << " after tick " << s.tick;
            EXPECT_EQ(window.newPictures[f], pictures) << name << " after tick " << s.tick;
        }
    }
    InstallFixtureEditServices({});
}

} // namespace
