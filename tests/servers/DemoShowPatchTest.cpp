// The shipped demo show is a show the program itself writes: its media
// server is what the patch dialog adds (the server's type, the names, the
// places its blueprint gives), so that a later change of its configuration
// finds every fixture where it expects it.

#include "app/BlueprintShow.h"

#include "app/netdmx/NetworkLocation.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <vector>

namespace {

using blueprintshow::PlDictionary;
using blueprintshow::PlNumber;
using blueprintshow::PlString;

// The demo's show data, as the program reads it.
PlDictionary DemoShowData() {
    const char* build = std::getenv("PX_BUILD_DIR");
    const std::string path = build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::PlObject top = platform::PlPropertyList::propertyListWithBytes(
        bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(top.isDictionary()) << path;
    return top.isDictionary() ? top.asDictionary().dictionaryForKey("Data") : PlDictionary();
}

PlDictionary DemoLocation() {
    return PlDictionary::mutableDictionaryWith({{"Protocol", PlString("ArtNet")},
                                                {"IP_addr", PlString("127.0.0.1")},
                                                {"Universe", PlNumber::numberWithInt(1)},
                                                {"DmxAddressOneBased", PlNumber::numberWithInt(1)}});
}

std::string Text(const platform::PlObject& o) {
    return platform::PlPropertyList::oldStyleText(o);
}

std::vector<std::string> Titles(platform::PlScriptedAlertService& alerts) {
    std::vector<std::string> out;
    for (const auto& a : alerts.shown()) out.push_back(a.title + ": " + a.text);
    return out;
}

TEST(DemoShowPatch, TheDemosServerIsWhatThePatchDialogAddsForIt) {
    const PlDictionary demo = DemoShowData();
    const PlDictionary shipped = demo.dictionaryForKey("DataByFixtureName");
    ASSERT_FALSE(shipped.isNil());
    const PlDictionary server = shipped.dictionaryForKey("Demo");
    ASSERT_FALSE(server.isNil());

    blueprintshow::Rig rig;
    PxOController& c = rig.Start();
    c.patchOperations().addFixtureFromDialog(PlString("Demo"), DemoLocation(), PlString("1"), 1, PlDictionary(),
                                             server.intForKey("PexaProfileType"),
                                             PlString(blueprintshow::kCollection), PlString());
    EXPECT_TRUE(rig.alerts().shown().empty()) << testing::PrintToString(Titles(rig.alerts()));
    ASSERT_EQ(c.fixtureList.count(), shipped.count()) << Text(c.fixtureList);
    // What each fixture holds of its own (cue lists, scenes and presets,
    // empty when it was just patched) is left out of the comparison.
    auto patch = [](const platform::PlObject& entry) {
        PlDictionary d = entry.deepMutableCopy().asDictionary();
        for (const char* own : {"CueLists", "ScenesMain", "Presets"}) d.removeObjectForKey(own);
        return Text(d);
    };
    for (const std::string& name : shipped.keys())
        EXPECT_EQ(patch(c.fixtureList.objectForKey(name)), patch(shipped.objectForKey(name))) << name;
}

// The dialog's request when the operator changes the server's channel and
// nothing else.
platform::PlNotification ChannelChange(const PlDictionary& server, int channel) {
    PlDictionary location = server.dictionaryForKey("Location").deepMutableCopy().asDictionary();
    location.setObject(PlNumber::numberWithInt(channel), "DmxAddressOneBased");
    return platform::PlNotification(
        PlString(kConsoleNotification), platform::PlObject(),
        PlDictionary::mutableDictionaryWith({{"NotificationType", PlNumber::numberWithInt(2)},
                                             {"FixtureName", PlString("Demo")},
                                             {"Location", location},
                                             {"PexaProfileType", PlNumber::numberWithInt(server.intForKey("PexaProfileType"))},
                                             {"NewLayerCount", PlNumber::numberWithInt(1)},
                                             {"NewOutputCount", PlNumber::numberWithInt(1)},
                                             {"NewChildCount", PlNumber::numberWithInt(3)}}));
}

TEST(DemoShowPatch, ChangingOnlyTheDemoServersChannelIsNoConflictAndNeedsNoRelaunch) {
    const PlDictionary demo = DemoShowData();
    ASSERT_FALSE(demo.isNil());
    blueprintshow::Rig rig;
    PxOController& c = rig.Open(demo);
    ASSERT_EQ(c.fixtureCells().size(), 4u);
    const PlDictionary before = c.fixtureList.deepMutableCopy().asDictionary();
    std::map<std::string, std::pair<int, int>> places;
    for (const auto& f : c.fixtureCells()) places[f->fixtureName().str()] = {f->universe(), f->dmxOffset()};

    c.installPatchConsoleHandlers();
    c.handleNotification(ChannelChange(before.dictionaryForKey("Demo"), 101));
    c.handleConsoleEvents();
    EXPECT_TRUE(rig.alerts().shown().empty()) << testing::PrintToString(Titles(rig.alerts()));
    EXPECT_FALSE(gRelaunchRequiredForPatchChg.load()) << "nothing changed that needs the fixtures made again";
    ASSERT_EQ(c.fixtureCells().size(), 4u);
    EXPECT_EQ(c.fixtureList.dictionaryForKey("Demo").dictionaryForKey("Location").intForKey("DmxAddressOneBased"), 101);
    // The blueprint places the server's masters and layers from the start of
    // its universe, whatever the server's own channel: they stay.
    for (const auto& f : c.fixtureCells()) {
        if (f->fixtureName().str() == "Demo") continue;
        EXPECT_EQ(places[f->fixtureName().str()], std::pair(f->universe(), f->dmxOffset())) << f->fixtureName().str();
    }

    // The layer's keyframe still leaves at its slot.
    FixtureCell* layer = nullptr;
    for (const auto& f : c.fixtureCells())
        if (f->fixtureName().str() == "Demo Layer 1") layer = f.get();
    ASSERT_NE(layer, nullptr);
    rig.Frame(0.1, true);
    rig.Frame(0.2);
    int file = -1;
    rig.ForEachUniverse([&](NetworkLocation& l) {
        if (l.universe() == layer->universe()) file = l.buffer()[layer->dmxOffset() + 1];
    });
    EXPECT_EQ(file, 200);
}

} // namespace
