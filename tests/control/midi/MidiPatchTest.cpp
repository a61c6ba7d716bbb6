// Loading MIDI patches over the authored media server (one server, two
// layers): which items get tasks and land in the MIDI input's tables, which
// are listed, refused, ignored or left out, and what the table and the info
// field show.

#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPatch.h"
#include "fixtures/FixtureEditTestSupport.h"
#include "fixtures/MidiProtocol.h"
#include "foundation/CapturedLog.h"
#include "foundation/VSystemLog.h"
#include "platform/midi/FakeMidiHardware.h"
#include "platform/runloop/RecursiveLock.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace fixturetest;

namespace {

// The timecode input and the hot-key manager as the loader sees them: a task
// for every name they know.
class NamedTarget final : public platform::PlBase, public MidiProtocol {
public:
    explicit NamedTarget(std::vector<std::string> names) : names(std::move(names)) {}
    void midiControlParam(const PlObject&, const PlDictionary&) override {}
    PlDictionary midiTaskForControlName(const PlString& name, const PlDictionary& item) override {
        for (const std::string& n : names)
            if (n == name.str()) {
                PlDictionary t = PlDictionary::mutableDictionaryWithDictionary(item);
                t.setObject(PlObject(platform::PlRef<NamedTarget>(this)), "Target");
                return t;
            }
        return nullptr;
    }
    std::vector<std::string> names;
};

class Host : public MidiPatchHost {
public:
    MidiProtocol* midiTargetForObject(const std::string& object) override {
        if (object == "PexaTimeCodeInput" || object == "TimeController") return timecode.get();
        if (object == "PxHotkeyMgr") return hotkeys.get();
        return nullptr;
    }
    FixtureCell* fixtureWithIndexOneBased(int index) override {
        for (FixtureCell* f : roots)
            if (f->fixIndex() == index) return f;
        return nullptr;
    }
    FixtureCell* fixtureWithName(const PlString& name) override {
        for (FixtureCell* f : roots)
            if (f->fixtureName().isEqualToString(name)) return f;
        return nullptr;
    }
    void showStatusText(const PlString& text, FixtureStatusColor c) override {
        status.push_back(text.str());
        colours.push_back(c);
    }
    std::vector<FixtureCell*> roots;
    platform::PlRef<NamedTarget> timecode = platform::PlMake<NamedTarget>(std::vector<std::string>{
        "Timecode Hour", "Timecode Minute", "Timecode Second", "Timecode Frame", "Timecode Enable"});
    platform::PlRef<NamedTarget> hotkeys =
        platform::PlMake<NamedTarget>(std::vector<std::string>{"Resend ALL MIDI & OSC Feedback"});
    std::vector<std::string> status;
    std::vector<FixtureStatusColor> colours;
};

PlDictionary PatchFile(std::vector<PlDictionary> items, bool loadable = true) {
    PlArray data = PlArray::mutableArray();
    for (const PlDictionary& i : items) data.addObject(i);
    PlDictionary patch = PlDictionary::mutableDictionaryWith({{"PatchData", data}});
    if (loadable) patch.setObject(PlString("1"), "MIDI_Patch");
    return PlDictionary::dictionaryWith({{"Default", patch}});
}

PlDictionary Item(std::initializer_list<std::pair<platform::PlTextRef, PlObject>> entries) {
    return PlDictionary::mutableDictionaryWith(entries);
}

class MidiPatchTest : public FixtureTest {
protected:
    void SetUp() override {
        FixtureTest::SetUp();
        rig.emplace();
        host.roots = {rig->rig["Halvor"]};
        input = MIDI_Input::create(&hw, [](std::function<void()> fn) { fn(); }, [] { return MIDIConfig{}; });
        registrar = [this](const PlDictionary& task) {
            EXPECT_TRUE(lock.IsHeldByCurrentThread());
            return input->addMidiTask(task);
        };
    }
    void TearDown() override {
        MIDI_Input::destroyInstance();
        rig.reset();
        FixtureTest::TearDown();
    }

    void Load(std::vector<PlDictionary> items, const std::string& option = "", PlObject custom = nullptr) {
        table.loadMidiPatch("Default", option, PatchFile(std::move(items)), custom, host, registrar, &lock);
    }
    // The rows as "status|trigger|reset|parameter" lines, separators as "--".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (std::size_t r = 0; r < table.rows().size(); ++r) {
            if (table.isSeparator(r)) {
                lines.push_back("--");
                continue;
            }
            std::string line;
            for (int c = 0; c < 4; ++c) line += (c ? "|" : "") + table.cell(r, c).text;
            lines.push_back(line);
        }
        return lines;
    }
    std::size_t TaskCount(int control, int channel) {
        MidiTriggerRecord* rec = input->midi_CC_rec(control, channel);
        return rec && !rec->tasks.isNil() ? rec->tasks.count() : 0;
    }

    std::optional<EditRig> rig;
    Host host;
    platform::FakeMidiHardware hw;
    MIDI_Input* input = nullptr;
    platform::RecursiveLock lock;
    MidiPatchTable::Registrar registrar;
    MidiPatchTable table;
};

TEST_F(MidiPatchTest, BuiltInSetsHaveTheirShape) {
    const PlArray byIndex = MidiFixtureWithIndexPatch();
    ASSERT_EQ(byIndex.count(), 1710u);
    std::set<std::pair<int, int>> triggers;
    for (const PlObject& o : byIndex.objects()) {
        const PlDictionary i = o.asDictionary();
        EXPECT_EQ(i.intForKey("ProgramChangeReset"), i.intForKey("Control"));
        EXPECT_EQ(i.intForKey("MidiChannelIdx"), i.intForKey("Index"));
        EXPECT_TRUE(triggers.insert({i.intForKey("MidiChannelIdx"), i.intForKey("Control")}).second)
            << "two items on one controller";
    }
    // Layer 12's last parameter is the top controller.
    EXPECT_EQ(byIndex.objectAtIndex(113).asDictionary().intForKey("Control"), 118);
    EXPECT_EQ(MidiSelectedFixturesPatch().count(), 21u);
    EXPECT_EQ(MidiTimecodePatch().count(), 6u);
}

TEST_F(MidiPatchTest, FixtureSpecificReachesEveryLayerOfPresentServersOnly) {
    Load({}, "FixtureSpecific");
    // Server 1 is on channel index 1; its second layer is its last one and
    // still gets its tasks, a third layer does not exist.
    EXPECT_EQ(TaskCount(11, 1), 1u);  // layer 1 opacity
    EXPECT_EQ(TaskCount(12, 1), 1u);  // layer 2 opacity
    EXPECT_EQ(TaskCount(13, 1), 0u);  // layer 3
    EXPECT_EQ(TaskCount(11, 2), 0u);  // server 2 is absent
    EXPECT_EQ(TaskCount(107, 0), 1u); // the timecode items
    EXPECT_EQ(TaskCount(117, 0), 1u);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "|CC 12, Chan 2|PC 12, Chan 2|Opacity, Halvor Layer 2"),
              lines.end());
    // The absent servers leave one separator at the end, not one per item.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "--");
    EXPECT_NE(lines[lines.size() - 2], "--");
    for (const PlDictionary& row : table.rows()) EXPECT_NE(row.stringForKey("Object").str(), "SelectedFixtures");
}

TEST_F(MidiPatchTest, RowsShowWhatWasLoadedRefusedOrIgnored) {
    auto server = [](int control, int child, const char* parameter, int channel = 0) {
        return Item({{"Control", Int(control)},
                     {"MidiChannelIdx", Int(channel)},
                     {"Object", PlString("FixtureWithIndex")},
                     {"Index", Int(1)},
                     {"ChildIndex", Int(child)},
                     {"Parameter", PlString(parameter)}});
    };
    Load({
        server(20, 1, "Opacity"),
        server(128, 1, "Opacity"),      // out of range: refused, never shown as loaded
        server(129, 1, "Opacity"),      // likewise
        server(21, 1, "Opacity", 16),   // no such channel
        server(22, 1, "Audio Volume"),  // a volume the layer lacks: listed as N/A
        server(23, 1, "Red Nothing"),   // a missing control: left out
        server(24, 3, "Opacity"),       // beyond the last layer: left out
        server(25, 1, ""),              // a section break
        Item({{"Control", Int(26)}, {"Object", PlString("FixtureWithIndex")}}), // no parameter: skipped
        Item({{"Control", Int(27)}, {"Object", PlString("FixtureWithName")}, {"Name", PlString("Halvor")},
              {"ChildIndex", Int(2)}, {"Parameter", PlString("Opacity")}, {"ControlChangeReset", Int(28)}}),
    });
    const std::vector<std::string> expected = {
        "|CC 20, Chan 1||Opacity, Halvor Layer 1",
        "bad CC|CC 128, Chan 1||Opacity",
        "bad CC|CC 129, Chan 1||Opacity",
        "--",
        "bad channel|CC 21, Chan 17||Opacity, Halvor Layer 1",
        "N/A|CC 22, Chan 1||Audio Volume",
        "--",
        "|CC 27, Chan 1|CC 28, Chan 1|Opacity, Halvor Layer 2",
    };
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(table.cell(1, 0).colour, MidiPatchCell::Colour::Red);
    EXPECT_EQ(table.cell(5, 3).colour, MidiPatchCell::Colour::Dim);
    EXPECT_EQ(table.rows()[1].stringForKey("IsValid").str(), kMidiRowRefused);
    EXPECT_EQ(TaskCount(20, 0), 1u);
    EXPECT_EQ(TaskCount(27, 0), 1u);
    EXPECT_EQ(TaskCount(28, 0), 1u); // the reset copy
    EXPECT_EQ(TaskCount(24, 0), 0u);
}

TEST_F(MidiPatchTest, TheShippedDefaultPatchLoadsWithTheBuiltInItems) {
    table.loadMidiPatch("Default", "", host, registrar, &lock);
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "|CC 107, Chan 1||Timecode Hour");
    EXPECT_EQ(TaskCount(111, 0), 1u);
}

TEST_F(MidiPatchTest, APatchWithoutItsMarkKeepsTheRows) {
    Load({});
    const std::size_t rows = table.rows().size();
    ASSERT_GT(rows, 0u);
    table.loadMidiPatch("Default", "", PatchFile({}, false), nullptr, host, registrar, &lock);
    table.loadMidiPatch("Other", "", PatchFile({}), nullptr, host, registrar, &lock);
    EXPECT_EQ(table.rows().size(), rows);
    // A damaged patch file is no patch.
    table.loadMidiPatch("Default", "", PlArray::array(), nullptr, host, registrar, &lock);
    EXPECT_EQ(table.rows().size(), rows);
}

TEST_F(MidiPatchTest, CustomItemsComeLastAndBadOnesAreReported) {
    std::vector<std::string> system;
    VSystemLogInstallSink([&](const std::string& line) { system.push_back(line); });
    const PlArray custom = PlArray::arrayWithObjects(
        {Item({{"Control", Int(40)}, {"Object", PlString("PxHotkeyMgr")},
               {"Parameter", PlString("Resend ALL MIDI & OSC Feedback")}, {"MidiChannelIdx", Int(3)}}),
         PlString("not an item")});
    Load({}, "", custom);
    VSystemLogInstallSink(nullptr);
    EXPECT_EQ(CountContaining(system, "ERROR: ITEM in custom_MIDI_patches is not a Dictionary"), 1);
    EXPECT_EQ(Lines().back(), "|CC 40, Chan 4||Resend ALL MIDI & OSC Feedback");
    EXPECT_EQ(TaskCount(40, 3), 1u);
    ASSERT_EQ(host.status.size(), 1u);
    EXPECT_EQ(host.status[0], "Extras/custom_MIDI_patches.plist was loaded!  FOB items added to end of list");
    EXPECT_FLOAT_EQ(host.colours[0].blue, 251 / 255.0f);
    EXPECT_EQ(CountContaining(system, "custom MIDI patches items will appear at end of list"), 1);

    // A top level that is not an array adds nothing and says so.
    host.status.clear();
    const std::size_t before = table.rows().size();
    input->resetMidiTaskLists();
    system.clear();
    VSystemLogInstallSink([&](const std::string& line) { system.push_back(line); });
    Load({}, "", PlString("garbage"));
    VSystemLogInstallSink(nullptr);
    EXPECT_EQ(CountContaining(system, "ERROR: custom_MIDI_patches.plist top level is not an Array"), 1);
    EXPECT_EQ(table.rows().size(), before - 2); // the item and the separator of its channel
    EXPECT_TRUE(host.status.empty());
}

TEST_F(MidiPatchTest, BrowserItemsNameLayerMasterOrBoth) {
    struct Case {
        std::vector<std::pair<const char*, PlObject>> keys;
        const char* text;
    } cases[] = {
        {{{"ChildIndex", Int(3)}}, "Opacity, Layer 3"},
        {{{"ChildIndex", Int(0)}, {"MasterParameter", PlString("Intensity")}}, "Intensity, Master"},
        {{{"ChildIndex", Int(0)}}, "Opacity, Master"},
        {{{"MasterParameter", PlString("Intensity")}}, "layer Opacity OR master Intensity"},
        {{{"ParameterComment", PlString("Button")}}, "Button Opacity"},
    };
    for (const Case& c : cases) {
        PlDictionary item = Item({{"Control", Int(5)}, {"Object", PlString("SelectedFixtures")},
                                  {"Parameter", PlString("Opacity")}});
        for (const auto& [k, v] : c.keys) item.setObject(v, k);
        // A stand-in browser that knows the parameter.
        MidiPatchTable t;
        class BrowserHost : public Host {
        public:
            MidiProtocol* midiTargetForObject(const std::string&) override { return target; }
            MidiProtocol* target = nullptr;
        } h;
        auto owned = platform::PlMake<NamedTarget>(std::vector<std::string>{"Opacity"});
        h.target = owned.get();
        t.loadMidiPatch("Default", "", PatchFile({item}), nullptr, h, {}, nullptr);
        ASSERT_FALSE(t.rows().empty());
        EXPECT_EQ(t.cell(0, 3).text, c.text);
    }
}

TEST(MidiPatchInfoFieldTest, LearnsTheLastTwoControlChangesWhileNoHoverIsUp) {
    MidiPatchInfoField field;
    const std::string resting = field.text();
    const std::uint8_t none[3] = {0xFF, 0xFF, 0xFF};
    field.learn(none);
    EXPECT_EQ(field.text(), resting);
    const std::uint8_t first[3] = {0xB2, 7, 100};
    field.learn(first);
    EXPECT_EQ(field.text(), "Key:\tCC = MIDI Control Change\t\tlast recv CC 7 chan 3, val 100\n\tPC = MIDI Program "
                            "Change\n\tNT = Note On\n");
    field.showHover("A comment", false);
    const std::uint8_t second[3] = {0xB0, 8, 1};
    field.learn(second);
    EXPECT_EQ(field.text(), "A comment");
    field.resetHover();
    EXPECT_NE(field.text().find("last recv CC 8 chan 1, value 1\n\t\t\t\t\t\t\t\tprev recv CC 7 chan 3, value 100"),
              std::string::npos);
}

} // namespace
