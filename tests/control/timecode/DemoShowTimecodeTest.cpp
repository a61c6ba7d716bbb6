// The shipped demo show played by the timecode generator: the show is loaded
// as start-up loads it, the real timecode input drives the play thread, and
// the layer's DMX slots in its universe buffer take the values of the
// keyframes the playhead has passed. The keyframes are read from the show
// file itself, so the test follows the file when the demo changes.

#include "TimecodeTestSupport.h"

#include "app/netdmx/NetworkController.h"
#include "app/PlaythreadTestSupport.h"
#include "app/StartupTestSupport.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "luminaire/DmxFixture.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace startuptest;

namespace {

// One value of one keyframe of the show file.
struct Keyframe {
    double time = 0; // seconds
    int ident = 0;   // the control the record sets
    int value = 0;
};

std::string DemoShowPath() {
    const char* build = std::getenv("PX_BUILD_DIR");
    return build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
}

class DemoShowTimecodeTest : public StartupFixture {
protected:
    void TearDown() override {
        // The frames ran on this thread: nothing is left for a stop to wait on.
        if (controller) {
            controller->playthreadCanRun.store(false);
            controller->playthreadRunning.store(false);
        }
        StartupFixture::TearDown();
    }

    // The show's top dictionary, as the file holds it.
    PlDictionary ReadShow() {
        const std::string bytes = ReadFile(DemoShowPath());
        platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
            bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
        EXPECT_TRUE(plist.isDictionary()) << DemoShowPath();
        return plist.isDictionary() ? PlDictionary::cast(plist) : PlDictionary();
    }

    // The values (8-bit, 16-bit, library and file) the named fixture's current
    // cue list sets, in time order.
    static std::vector<Keyframe> Keyframes(const PlDictionary& data, const std::string& fixture) {
        std::vector<Keyframe> out;
        const PlDictionary list = data.dictionaryForKey("DataByFixtureName")
                                      .dictionaryForKey(PlString(fixture))
                                      .dictionaryForKey("CueLists")
                                      .dictionaryForKey(data.stringForKey("CurrentShow"));
        if (list.isNil()) return out;
        list.enumerateKeysAndObjectsUsingBlock([&](const PlString& key, const platform::PlObject& value, bool&) {
            const double time = TCValWithInt(static_cast<std::int32_t>(std::stoul(key.str(), nullptr, 16))).tcDouble;
            const platform::PlData cue = value.asData();
            CueRecordWalker walk(cue.bytes(), cue.length());
            EXPECT_TRUE(walk.valid()) << key.str();
            while (const std::uint8_t* r = walk.next())
                if (const int type = CueRecordValueType(r);
                    type == kCueValue8Bit || type == kCueValue16Bit || type == kCueValueLibFile)
                    out.push_back({time, CueRecordControlIdent(r), CueRecordValueWord(r)});
        });
        std::sort(out.begin(), out.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
        return out;
    }

    // The fixture of the show whose entry holds keyframes.
    static std::string KeyframedFixture(const PlDictionary& data) {
        std::string name;
        data.dictionaryForKey("DataByFixtureName")
            .enumerateKeysAndObjectsUsingBlock([&](const PlString& key, const platform::PlObject& value, bool&) {
                if (value.asDictionary().containsKey("CueLists")) name = key.str();
            });
        return name;
    }

    // Start-up on the demo show's mirror, with the real DMX output and the
    // real timecode input as the controller's neighbours.
    PxOController& StartOnDemoShow(const PlDictionary& data) {
        defaults->setObject(data, "Data");
        defaults->synchronize();
        controller = std::make_unique<PxOController>();
        network = std::make_unique<NetworkController>(controller->playthreadQueue);
        input = PexaTimeCodeInput::create();
        input->setTimeCodeDelegate(&delegate);
        input->setPlaythreadQueue(controller->playthreadQueue);
        PxOServices services;
        services.tcInput = input.get();
        services.NetControl = network.get();
        controller->installServices(services);
        controller->setEnvironment(Environment());
        controller->awakeFromNib(false);
        controller->applicationWillFinishLaunching();
        controller->applicationWillUpdate();
        for (int i = 0; i < 3; ++i) controller->update();
        return *controller;
    }

    // From here the play thread's frames run on the test's thread, on the
    // test's clock, and the generator runs on the same clock.
    void DriveFramesHere() {
        controller->stopPlaythread();
        clockScope.emplace(clock);
        controller->preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
        input->setTimeCodeSource(kTimeCodeSourceGenerator, false);
        input->start();
        input->allowChasing(true, false, tctest::At(0, 0, 0), tctest::At(23, 59, 59));
    }

    double Playhead() { return controller->playHeadTimeOnPlaythread().tcDouble; }

    pttest::TestClock clock;
    std::optional<platform::ScopedClock> clockScope;
    tctest::TestDelegate delegate;
    std::unique_ptr<NetworkController> network;
    platform::PlRef<PexaTimeCodeInput> input;
};

} // namespace

TEST_F(DemoShowTimecodeTest, TheGeneratorPlaysTheDemoShowsKeyframesIntoTheLayersSlots) {
    gFPS = gFPS_Types[0];
    const PlDictionary show = ReadShow();
    ASSERT_FALSE(show.isNil());
    const PlDictionary data = show.dictionaryForKey("Data");
    const std::string layerName = KeyframedFixture(data);
    ASSERT_FALSE(layerName.empty()) << "the demo show has keyframes";
    const std::vector<Keyframe> keys = Keyframes(data, layerName);
    ASSERT_GE(keys.size(), 2u) << "the demo show keyframes a value more than once";

    PxOController& c = StartOnDemoShow(data);
    ASSERT_TRUE(c.playthreadCanRun.load()) << (AlertTitles().empty() ? "" : AlertTitles().front());
    ASSERT_FALSE(c.isInSceneMode.load()) << "the demo show plays its sequence";
    const FixtureCell* layer = nullptr;
    for (const auto& f : c.fixtureCells())
        if (f->fixtureName().str() == layerName) layer = f.get();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->dmxBufferPtr(), nullptr) << "the layer has its slots in a universe";
    // An engine parameter's slot in the universe, as the layer's profile
    // lays it out: the parameter's offset from the base slot of the engine
    // fixture that owns it.
    auto slotOfParam = [&](const vlum::LParam* param) -> const std::uint8_t* {
        for (const vlum::DmxFixture* f : layer->vFixtures) {
            if (!f || !param) break;
            for (unsigned id = 0; id < static_cast<unsigned>(vlum::kParamCount); ++id) {
                const auto* record = f->Param(id) == param ? f->RecordOf(id) : nullptr;
                if (record && record->mDmxChannelOffset >= 0)
                    return layer->netLocation()->buffer() + f->mBaseSlot + record->mDmxChannelOffset;
            }
        }
        return nullptr;
    };
    // What a control puts out, read back from its slots: a control over two
    // parameters (a library and its file) is the first times 256 plus the
    // second, as the control computes it.
    auto outputOf = [&](int ident) -> std::optional<int> {
        for (const CueValueController* v : layer->controlList()) {
            if (!v || v->controlIdent != ident) continue;
            const std::uint8_t* first = slotOfParam(v->lParam);
            if (!first) return std::nullopt;
            if (!v->lParam2) return *first;
            const std::uint8_t* second = slotOfParam(v->lParam2);
            if (!second) return std::nullopt;
            return *first * 256 + *second;
        }
        return std::nullopt;
    };
    // From here on the frames run in this thread alone: the slots are read
    // between them, never beside the program's play thread.
    DriveFramesHere();
    for (const Keyframe& k : keys) ASSERT_TRUE(outputOf(k.ident)) << "control " << k.ident << " has its slots";

    // Half a second before the first keyframe, then the generator runs.
    const double from = keys.front().time - 0.5;
    const double to = keys.back().time + 0.5;
    ASSERT_TRUE(input->goToTime(TCValWithDouble(from), true, kPlayThreadGoToTime));
    c.playthreadFrame();
    EXPECT_NEAR(Playhead(), from, 1e-6);
    input->play(true);

    // The value each control should hold at a time: that of the last
    // keyframe at or before it. A keyframe is taken in the timecode frame
    // that holds its time, so the last frame before it is left unchecked.
    constexpr double kLongestFrame = 1.0 / 24;
    auto expected = [&](int ident, double time) -> std::optional<int> {
        std::optional<int> v;
        for (const Keyframe& k : keys) {
            if (k.ident != ident) continue;
            if (k.time <= time) v = k.value;
            else if (k.time - kLongestFrame < time) return std::nullopt;
        }
        return v;
    };
    std::vector<bool> seen(keys.size(), false);
    double last = Playhead();
    for (int pass = 0; pass < 600 && Playhead() < to; ++pass) {
        input->generatorPass();
        c.playthreadFrame();
        const double head = Playhead();
        ASSERT_GE(head, last) << "the playhead runs forward";
        last = head;
        c.playthreadFrame();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::optional<int> want = expected(keys[i].ident, head);
            if (!want) continue;
            EXPECT_EQ(outputOf(keys[i].ident), want) << "control " << keys[i].ident << " at " << head;
            if (head >= keys[i].time && *want == keys[i].value) seen[i] = true;
        }
    }
    EXPECT_GE(Playhead(), to) << "the generator carried the playhead past the last keyframe";
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(seen[i]) << "keyframe at " << keys[i].time;
}
