// The real program keeps a show's palettes: an older store is upgraded, not
// replaced, and a save writes the palettes, presets and groups back.

#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace netdmxtest;
using namespace programtest;

namespace {

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

PlDictionary ClassWithItem(const PlDictionary& item) {
    PlDictionary bank = PlDictionary::mutableDictionary();
    bank.setObject(PlArray::mutableArrayWithObjects({PlDictionary::mutableDictionary(), item}), "Contents");
    PlDictionary c = PlDictionary::mutableDictionary();
    c.setObject(PlArray::mutableArrayWithObjects({bank}), "Banks");
    return c;
}

TEST(PalettesProgram, AShowsPalettesSurviveLoadAndSaveAndAnOlderStoreIsUpgraded) {
    Home home;
    PlDictionary show = DemoShow();
    PlDictionary palette = PlDictionary::mutableDictionary();
    palette.setObject(PlString("2\rWarm\r\r"), "Title");
    PlDictionary group = PlDictionary::mutableDictionary();
    group.setObject(PlString("Stage left"), "Title");
    group.setObject(PlArray::mutableArrayWithObjects({PlString("Demo Layer 1")}), "FixtureNames");
    // A store written before the current version, without a version number
    // at its top and without a preset class.
    PlDictionary store = PlDictionary::mutableDictionary();
    store.setObject(ClassWithItem(palette), "Palettes");
    store.setObject(ClassWithItem(group), "Groups");
    show.dictionaryForKey("Data").setObject(store, "Palettes");
    const std::string path = WriteShow(home, show, "Palettes.pexashow");

    auto program = home.Run({path});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();

    std::string error;
    const PlDictionary saved = ReadShowFile(path, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const PlDictionary out = saved.dictionaryForKey("Palettes");
    ASSERT_FALSE(out.isNil()) << "the palettes were not saved";
    EXPECT_EQ(out.intForKey("kPxPaletteShowDataVersion"), 2);
    EXPECT_EQ(out.dictionaryForKey("Palettes").intForKey("kPxPaletteShowDataVersion"), 2);
    auto item = [&](const char* cls) {
        const PlArray banks = out.dictionaryForKey(cls).arrayForKey("Banks");
        if (banks.isNil() || banks.count() == 0) return PlDictionary();
        const PlArray contents = banks.objectAtIndex(0).asDictionary().arrayForKey("Contents");
        return contents.isNil() || contents.count() < 2 ? PlDictionary() : contents.objectAtIndex(1).asDictionary();
    };
    EXPECT_EQ(item("Palettes").stringForKey("Title").str(), "2\rWarm\r\r");
    EXPECT_EQ(item("Groups").arrayForKey("FixtureNames").componentsJoinedByString(",").str(), "Demo Layer 1");
    EXPECT_TRUE(out.dictionaryForKey("Presets").objectForKey("Banks").isArray());
}

} // namespace
