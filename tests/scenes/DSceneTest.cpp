// The scene record and the scene list: the dictionary form written through to
// the show data, the coder form, timecodes and sun anchors, the scene
// number of a name, and the ids of a loaded show.

#include "SceneTestSupport.h"

#include "platform/archive/KeyedArchive.h"
#include "scenes/DSceneList.h"
#include "scenes/DSceneMap.h"

#include <algorithm>
#include <set>
#include <vector>

using namespace scenetest;
using platform::PlData;
using platform::PlRef;

namespace {

TEST(DScene, NumbersStoredAsNumbersOrAsTextLoadTheSameRecord) {
    const PlDictionary asText = SceneDict(42, 3, "Intro", Key(At(1, 0, 10)));
    asText.setObject(PlString("7"), "linkUniqueID");
    asText.setObject(PlString("2"), "loopCount");
    const PlDictionary asNumbers =
        PlDictionary::mutableDictionaryWith({{"uniqueID", PlNumber::numberWithInt(42)},
                                             {"sortIndex", PlNumber::numberWithInt(3)},
                                             {"name", PlString("Intro")},
                                             {"timecode", Key(At(1, 0, 10))},
                                             {"linkUniqueID", PlNumber::numberWithInt(7)},
                                             {"loopCount", PlNumber::numberWithInt(2)}});
    for (const PlDictionary& d : {asText, asNumbers}) {
        const PlRef<DScene> s = DScene::initWithDictionary(d);
        EXPECT_EQ(s->uniqueID(), 42u);
        EXPECT_EQ(s->key().str(), "42");
        EXPECT_EQ(s->sortIndex(), 3);
        EXPECT_EQ(s->linkUniqueID(), 7u);
        EXPECT_EQ(s->loopCount(), 2u);
        EXPECT_EQ(s->tcVal().tcInt, At(1, 0, 10).tcInt);
        // Reading wrote nothing back: the numbers are still numbers.
        EXPECT_EQ(d.objectForKey("uniqueID").isNumber(), d.isIdenticalTo(asNumbers));
        EXPECT_TRUE(s->showData().isIdenticalTo(d));
    }
}

TEST(DScene, SettersWriteThroughAndNilRemovesTheKey) {
    const PlDictionary d = SceneDict(5, 0, "A");
    const PlRef<DScene> s = DScene::initWithDictionary(d);
    s->setName("B");
    s->setTrigger("CC 7");
    s->setSortIndex(4);
    s->setLinkUniqueID(9);
    EXPECT_EQ(d.stringForKey("name").str(), "B");
    EXPECT_EQ(d.stringForKey("trigger").str(), "CC 7");
    EXPECT_EQ(d.stringForKey("sortIndex").str(), "4");
    EXPECT_EQ(d.stringForKey("linkUniqueID").str(), "9");
    s->setTrigger(PlString());
    EXPECT_FALSE(d.containsKey("trigger"));
    // Run-time state stays out of the show data.
    s->setTriggerError("? <0-127>");
    EXPECT_FALSE(d.containsKey("triggerError"));
}

TEST(DScene, SetTimecodeKeepsOnlyEightCharacterKeysAndNilClearsTheAnchor) {
    FixedSunTimes sun(20.0, 6.0);
    const PlDictionary d = SceneDict(5, 0, "A", Key(At(1, 0, 10)));
    const PlRef<DScene> s = DScene::initWithDictionary(d);
    testing::internal::CaptureStdout();
    s->setTimecode("0100000");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s->timecode().str(), Key(At(1, 0, 10)).str()) << "a 7-character key is refused";
    EXPECT_NE(log.find("Scene timecode 0100000 invalid."), std::string::npos) << log;

    s->setAnchorTime("sunset-");
    s->setAnchorRelativeTime(Key(At(0, 30, 0)));
    s->setTimecode(Key(At(3, 0, 0)));
    EXPECT_EQ(d.stringForKey("timecode").str(), Key(At(19, 30, 0)).str())
        << "an anchored scene stores its sun time";
    s->setTimecode(PlString());
    for (const char* key : {"timecode", "anchorTime", "anchorRelativeTime"})
        EXPECT_FALSE(d.containsKey(key)) << key;
    EXPECT_FALSE(DSceneTimeIsValid(s->tcVal()));
}

TEST(DScene, AnchoredTimecodeFollowsTheSunTimes) {
    struct Case {
        const char* anchor;
        TCVal offset;
        TCVal expected;
    } cases[] = {
        {"sunset-", At(0, 30, 0), At(19, 30, 0)},
        {"sunset+", At(1, 15, 0), At(21, 15, 0)},
        {"sunrise-", At(0, 30, 0), At(5, 30, 0)},
        {"sunrise+", At(0, 0, 0), At(6, 0, 0)},
        // Past midnight the time goes round to the early hours (less 86399 s,
        // as stored shows have always wrapped).
        {"sunset+", At(5, 0, 0), At(1, 0, 1)},
        // Any other anchor is plain sunset.
        {"dusk", At(1, 0, 0), At(20, 0, 0)},
    };
    FixedSunTimes sun(20.0, 6.0);
    for (const Case& c : cases) {
        const PlRef<DScene> s = platform::PlMake<DScene>();
        s->setAnchorTime(c.anchor);
        s->setAnchorRelativeTime(Key(c.offset));
        EXPECT_EQ(s->timecode().str(), Key(c.expected).str()) << c.anchor << " " << Key(c.offset).str();
    }
    sun.set_ = 21.0;
    const PlRef<DScene> s = platform::PlMake<DScene>();
    s->setAnchorTime("sunset-");
    s->setAnchorRelativeTime(Key(At(0, 30, 0)));
    EXPECT_EQ(s->timecode().str(), Key(At(20, 30, 0)).str()) << "a new sunset moves the scene";
}

TEST(DScene, SceneNumberIsTheCueNumberAtTheFrontOfTheName) {
    struct Case {
        const char* name;
        std::uint32_t cue;
    } cases[] = {{"12.5 Intro", 1250}, {"Intro", 0}, {"**", 0}, {"Act 2", 0}, {"", 0}, {"3", 300}};
    for (const Case& c : cases) {
        const PlRef<DScene> s = platform::PlMake<DScene>();
        s->setName(c.name);
        EXPECT_EQ(s->cueNumFromSceneName(), c.cue) << c.name;
    }
}

TEST(DScene, CoderFormKeepsEveryFieldAndTheFullIdWidth) {
    FixedSunTimes sun(20.0, 6.0);
    const PlRef<DScene> s = platform::PlMake<DScene>();
    s->setUniqueID(4000000000u);
    s->setSortIndex(2);
    s->setName("Finale");
    s->setMaxtime("12.5");
    s->setAnchorTime("sunrise+");
    s->setAnchorRelativeTime(Key(At(0, 10, 0)));
    s->setTimecode(Key(At(6, 10, 0)));
    s->setTrigger("NT 60");
    s->setAutoFollowTime("3");
    s->setLinkUniqueID(3999999999u);
    s->setLoopCount(2);
    s->setSeparator("Act 2");
    s->setMarker("m");
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    s->setImageData(PlData::dataWithBytes(jpeg, sizeof jpeg));

    const PlRef<DScene> back = DScene::unarchive(s->archivedData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uniqueID(), 4000000000u);
    EXPECT_EQ(back->key().str(), "4000000000");
    EXPECT_EQ(back->linkUniqueID(), 3999999999u);
    EXPECT_EQ(back->description(), s->description());
    EXPECT_TRUE(back->imageData().isEqualToData(s->imageData()));
    EXPECT_TRUE(back->showData().isNil()) << "a decoded record has no dictionary yet";
    const PlDictionary d = back->becomeShowData();
    EXPECT_EQ(d.stringForKey("uniqueID").str(), "4000000000");
    EXPECT_EQ(d.stringForKey("anchorTime").str(), "sunrise+");
    EXPECT_EQ(d.stringForKey("anchorRelativeTime").str(), Key(At(0, 10, 0)).str());
    EXPECT_EQ(d.stringForKey("timecode").str(), Key(At(6, 10, 0)).str());
    EXPECT_TRUE(d.isIdenticalTo(back->becomeShowData()));
}

TEST(DScene, ArchivesThatHoldNoSceneAreRefused) {
    const PlData array = platform::KeyedArchiver::archivedDataWithRootObject(
        platform::PlArray::arrayWithObjects({PlString("1234")}));
    EXPECT_FALSE(DScene::unarchive(array));
    EXPECT_FALSE(DScene::unarchive(PlData::dataWithBytes("junk", 4)));
    EXPECT_FALSE(DScene::unarchive(PlData()));
}

TEST(DSceneList, RowsFollowSortIndexesAndEndAtTheCount) {
    DSceneList list;
    for (auto [id, row] : {std::pair{7u, 2L}, {3u, 0L}, {9u, 1L}}) {
        const PlRef<DScene> s = DScene::initWithDictionary(SceneDict(id, row, "x"));
        list.setValue(s, s->key());
    }
    list.reinitScenes();
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.sortedKeys()[0].str(), "3");
    EXPECT_EQ(list.sceneAtRow(1)->uniqueID(), 9u);
    EXPECT_EQ(list.sceneAtRow(2)->uniqueID(), 7u);
    EXPECT_EQ(list.sceneAtRow(3), nullptr);
    EXPECT_EQ(list.sceneAtRow(-1), nullptr);
}

// ---- Ids of a loaded show ----

PlDictionary ShowWithScenes(PlDictionary scenesMain) {
    PlDictionary fixture =
        PlDictionary::mutableDictionaryWith({{"ScenesMain", PlDictionary::mutableDictionary()}});
    return PlDictionary::mutableDictionaryWith(
        {{"ScenesMain", scenesMain},
         {"DataByFixtureName", PlDictionary::mutableDictionaryWith({{"Layer 1", fixture}})}});
}

PlDictionary FixtureScenes(const PlDictionary& show) {
    return show.dictionaryForKey("DataByFixtureName")
        .dictionaryForKey("Layer 1")
        .dictionaryForKey("ScenesMain");
}

TEST(DSceneList, LoadedIdsThatCannotStayAreRenumberedWithTheirFixtureDataAndLinks) {
    PlDictionary main = PlDictionary::mutableDictionary();
    main.setObject(SceneDict(5, 0, "kept"), "5");
    main.setObject(SceneDict(5, 1, "twin"), "6"); // a second scene claiming 5
    main.setObject(SceneDict(4294967290u, 2, "huge"), "4294967290");
    main.setObject(SceneDict(1234567891u, 3, "reserved"), "1234567891");
    PlDictionary linker = SceneDict(8, 4, "linker");
    linker.setObject(PlString("4294967290"), "linkUniqueID");
    main.setObject(linker, "8");
    PlDictionary noId = SceneDict(3, 5, "no id");
    noId.removeObjectForKey("uniqueID");
    main.setObject(noId, "3"); // known by its key
    main.setObject(SceneDict(4, 6, "moved"), "four");
    const PlDictionary show = ShowWithScenes(main);
    const PlDictionary fixScenes = FixtureScenes(show);
    fixScenes.setObject(PlData::dataWithBytes("five", 4), "5");
    fixScenes.setObject(PlData::dataWithBytes("huge", 4), "4294967290");

    testing::internal::CaptureStdout();
    const std::vector<DSceneList::Renumbering> done = DSceneList::validateSceneIDs(show);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(done.size(), 3u) << log;
    std::map<std::string, DSceneID> byName;
    for (const auto& [key, value] : main.entries()) {
        const PlDictionary d = value.asDictionary();
        EXPECT_EQ(key.str(), d.stringForKey("uniqueID").str()) << "every scene under its own id";
        byName[d.stringForKey("name").str()] = static_cast<DSceneID>(DScene::integerValueOf(key));
    }
    EXPECT_EQ(byName["kept"], 5u);
    EXPECT_EQ(byName["linker"], 8u);
    EXPECT_EQ(byName["no id"], 3u);
    EXPECT_EQ(byName["moved"], 4u) << "a record under another key goes to its own";
    for (const char* renamed : {"twin", "huge", "reserved"}) {
        EXPECT_GT(byName[renamed], 8u) << renamed;
        EXPECT_LE(byName[renamed], 11u) << renamed;
        EXPECT_NE(log.find(std::string("Scene '") + renamed + "'"), std::string::npos) << log;
    }
    // The twin keeps recalling what it recalled (a copy); the huge scene's
    // data and the link to it moved with it.
    EXPECT_TRUE(fixScenes.dataForKey("5").isEqualToData(PlData::dataWithBytes("five", 4)));
    EXPECT_TRUE(
        fixScenes.dataForKey(std::to_string(byName["twin"])).isEqualToData(PlData::dataWithBytes("five", 4)));
    EXPECT_FALSE(fixScenes.containsKey("4294967290"));
    EXPECT_TRUE(
        fixScenes.dataForKey(std::to_string(byName["huge"])).isEqualToData(PlData::dataWithBytes("huge", 4)));
    EXPECT_EQ(main.dictionaryForKey("8").stringForKey("linkUniqueID").str(), std::to_string(byName["huge"]));

    EXPECT_TRUE(DSceneList::validateSceneIDs(show).empty()) << "a second pass finds nothing to change";
}

// With the highest loadable id taken there is no room above the others: the
// renumbered scenes must still get ids the next load keeps.
TEST(DSceneList, RenumberedIdsStayLoadableWhenNoRoomIsLeftAboveTheOthers) {
    const struct {
        const char* what;
        std::vector<DSceneID> kept;
        int toRenumber;
    } cases[] = {
        {"the highest loadable id is a scene's", {kHighestLoadableSceneID}, 3},
        {"one id is left above the others", {2, kHighestLoadableSceneID - 1}, 3},
        {"the lowest ids are taken as well", {1, 2, 3, 5, kHighestLoadableSceneID}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlDictionary main = PlDictionary::mutableDictionary();
        long row = 0;
        for (const DSceneID id : c.kept) main.setObject(SceneDict(id, row++, "kept"), std::to_string(id));
        for (int i = 0; i < c.toRenumber; ++i) {
            // A record without an id, one with a reserved id, one with a
            // second scene's id, one with an id too large for a load...
            const DSceneID bad[] = {0, kBlindHoldingSceneID, c.kept.front(), 4294967290u};
            main.setObject(SceneDict(bad[i % 4], row++, "moved"), "bad" + std::to_string(i));
        }
        const PlDictionary show = ShowWithScenes(main);
        testing::internal::CaptureStdout();
        const std::vector<DSceneList::Renumbering> done = DSceneList::validateSceneIDs(show);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(done.size(), static_cast<std::size_t>(c.toRenumber)) << log;
        std::set<DSceneID> ids;
        for (const auto& r : done) {
            EXPECT_GE(r.newID, 1u);
            EXPECT_LE(r.newID, kHighestLoadableSceneID);
            EXPECT_FALSE(DSceneIDIsReserved(r.newID)) << r.newID;
            EXPECT_TRUE(ids.insert(r.newID).second) << r.newID << " given twice";
            EXPECT_EQ(std::count(c.kept.begin(), c.kept.end(), r.newID), 0) << r.newID << " was a kept scene's";
        }
        EXPECT_EQ(main.count(), c.kept.size() + static_cast<std::size_t>(c.toRenumber)) << "no scene lost";
        testing::internal::CaptureStdout();
        EXPECT_TRUE(DSceneList::validateSceneIDs(show).empty()) << "the next load keeps every id";
        testing::internal::GetCapturedStdout();
    }
}

} // namespace
