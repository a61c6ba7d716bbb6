#include "scenes/EditorTestSupport.h"

#include "scenes/window/DScenesClipboard.h"
#include "ui/kit/UiTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace scenetest {
namespace {

using platform::PlData;

class MemoryPasteboard final : public DScenesPasteboard {
public:
    PlData dataForType(const std::string& type) override { return contents.count(type) ? contents[type] : PlData(); }
    void setData(const std::string& type, const PlData& data) override { contents = {{type, data}}; }
    std::map<std::string, PlData> contents;
};

// Cue bytes: the length word, the fixture type, nothing, the terminator.
PlData Cue(std::uint16_t fixtureType, std::uint16_t lengthWord = 8) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(lengthWord), static_cast<std::uint8_t>(lengthWord >> 8),
                                  static_cast<std::uint8_t>(fixtureType), 0, 0, 0, 0, 0};
    return PlData::dataWithBytes(bytes, sizeof bytes);
}

// Two patched fixtures, "Server 1" and "Server 2", each holding cue data of
// every scene.
class Fixtures final : public DScenesClipboardHost {
public:
    PlDictionary copyScene(const PlString&) override {
        if (!hasData) return PlDictionary();
        return PlDictionary::mutableDictionaryWith({{"Server 1", Cue(1)}, {"Server 2", Cue(2)}});
    }
    PlData filterForFixture(const PlString& name, const PlData& cue) override {
        if (name.str() != "Server 1" && name.str() != "Server 2") return PlData();
        filtered.push_back(name.str());
        return cue;
    }
    bool hasData = true;
    std::vector<std::string> filtered;
};

class ClipboardTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        DScenesClipboard::resetCutAlertForTesting();
        uitest::Alerts().clear();
        clipboard.setTableHasFocus([this] { return focused; });
    }
    void TearDown() override {
        EXPECT_TRUE(uitest::Alerts().unexpected().empty());
        uitest::Alerts().clear();
    }
    void Select(std::set<std::int64_t> rows) {
        editor.setSceneSelectedRows(rows, false);
        table.selectRowAlone(*rows.begin());
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& s : editor.scenes().sortedScenes()) names.push_back(s->name().str());
        return names;
    }
    DScenesClipboardContents Pasteboard() {
        DScenesClipboardContents contents;
        std::string why;
        EXPECT_TRUE(DScenesClipboardPayload::decode(pasteboard.contents[kDScenesViewPasteboardType], contents, &why))
            << why;
        return contents;
    }
    void SixScenes() {
        LoadRows({{1, "1) a", At(1, 0, 0)},
                  {2, "2) b", At(1, 0, 10), nullptr, 0, 0, "GO 7"},
                  {3, "3) c"},
                  {4, "4) d"},
                  {5, "5) e", At(1, 0, 20)},
                  {6, "6) f"}});
    }

    MemoryPasteboard pasteboard;
    Fixtures fixtures;
    bool focused = true;
    DScenesClipboard clipboard{editor, &host, &fixtures, pasteboard, defaults.get()};
};

TEST_F(ClipboardTest, CopyWritesTheSelectedScenesInRowOrderAsABinaryPlist) {
    SixScenes();
    Select({5, 2});
    clipboard.copy();
    const DScenesClipboardContents contents = Pasteboard();
    ASSERT_EQ(contents.scenes.size(), 2u);
    EXPECT_EQ(contents.scenes[0].scene.stringForKey("name").str(), "3) c");
    EXPECT_EQ(contents.scenes[1].scene.stringForKey("name").str(), "6) f");
    EXPECT_EQ(contents.version, 4028);
    EXPECT_EQ(host.status.back(), "Scene(s) copied to pasteboard");
    EXPECT_EQ(table.flashRow, 2);

    // An independent reader agrees on the format and the keys.
    const std::string folder = testing::TempDir();
    const std::string in = folder + "/scenes-clip.bplist", out = folder + "/scenes-clip.xml";
    const PlData payload = pasteboard.contents[kDScenesViewPasteboardType];
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(payload.bytes()),
                                              static_cast<std::streamsize>(payload.length()));
    if (std::system("command -v plistutil >/dev/null") != 0) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "plistutil is not installed";
        GTEST_SKIP() << "plistutil is not installed";
    }
    ASSERT_EQ(std::system(("plistutil -i " + in + " -o " + out + " -f xml").c_str()), 0);
    std::stringstream xml;
    xml << std::ifstream(out).rdbuf();
    EXPECT_NE(xml.str().find("<key>kPxProfilesVersion</key>\n\t<integer>4028</integer>"), std::string::npos);
    EXPECT_NE(xml.str().find("<key>Serializable_CueDataByFixName</key>"), std::string::npos);
    EXPECT_NE(xml.str().find("<string>6) f</string>"), std::string::npos);
}

TEST_F(ClipboardTest, PasteInsertsNewScenesAfterTheSelectionOrAtTheEnd) {
    SixScenes();
    Select({1, 4});
    clipboard.copy();
    Select({3});
    clipboard.paste();
    EXPECT_EQ(Names(), (std::vector<std::string>{"1) a", "2) b", "3) c", "4) d", "2) b", "5) e", "5) e", "6) f"}));
    EXPECT_EQ(table.sceneSelectedRows(), (std::set<std::int64_t>{4, 5}));
    EXPECT_EQ(table.selectedRow(), 4);
    DScene* copy = editor.sceneAtRow(4);
    EXPECT_NE(copy->uniqueID(), 2u);
    EXPECT_EQ(copy->storedTimecode().str(), editor.sceneAtRow(1)->storedTimecode().str());
    EXPECT_EQ(copy->trigger().str(), "GO 7");
    EXPECT_EQ(host.CountOf("update", 1), 2);
    EXPECT_EQ(fixtures.filtered.size(), 4u);
    EXPECT_EQ(host.status.back(), "Pasted 2 scene(s)");

    // Again, with nothing selected: to the end, with ids of their own.
    editor.deselectRow();
    editor.setSceneSelectedRows({}, false);
    clipboard.paste();
    ASSERT_EQ(editor.scenes().count(), 10u);
    std::set<DSceneID> ids;
    for (const auto& s : editor.scenes().sortedScenes()) ids.insert(s->uniqueID());
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(editor.sceneAtRow(8)->name().str(), "2) b");
}

TEST_F(ClipboardTest, PastesThatNeedTheOperator) {
    SixScenes();
    Select({0});
    // Another program version: asked first.
    DScenesClipboardContents older;
    older.version = 4027;
    older.scenes.push_back({PlDictionary::mutableDictionaryWith({{"name", PlString("old")}}), PlDictionary()});
    pasteboard.setData(kDScenesViewPasteboardType, DScenesClipboardPayload::encode(older));
    uitest::Alerts().answer("Cancel");
    clipboard.paste();
    EXPECT_EQ(editor.scenes().count(), 6u);
    uitest::Alerts().answer("Paste Anyway!");
    uitest::Alerts().answer("OK"); // no fixture data in it
    clipboard.paste();
    EXPECT_EQ(editor.sceneAtRow(1)->name().str(), "old");
    EXPECT_EQ(uitest::Alerts().shown().back().title, "Paste Warning");

    // A fixture this show lacks is listed; the others get their data.
    uitest::Alerts().clear();
    DScenesClipboardContents other;
    other.version = 4028;
    other.scenes.push_back({PlDictionary::mutableDictionaryWith({{"name", PlString("moved")}}),
                            PlDictionary::mutableDictionaryWith({{"Server 1", Cue(1)}, {"Spare", Cue(9)}})});
    pasteboard.setData(kDScenesViewPasteboardType, DScenesClipboardPayload::encode(other));
    uitest::Alerts().answer("OK");
    clipboard.paste();
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_NE(uitest::Alerts().shown()[0].text.find("\tSpare\n"), std::string::npos);
    EXPECT_EQ(fixtures.filtered.back(), "Server 1");
    EXPECT_EQ(editor.scenes().count(), 8u);
}

TEST_F(ClipboardTest, DamagedOrForeignPayloadsAreRefusedWhole) {
    SixScenes();
    Select({0});
    auto withCue = [](const PlData& cue) {
        DScenesClipboardContents c;
        c.version = 4028;
        c.scenes.push_back({PlDictionary::mutableDictionaryWith({{"name", PlString("good")}}),
                            PlDictionary::mutableDictionaryWith({{"Server 1", Cue(1)}})});
        c.scenes.push_back({PlDictionary::mutableDictionaryWith({{"name", PlString("bad")}}),
                            PlDictionary::mutableDictionaryWith({{"Server 1", cue}})});
        return DScenesClipboardPayload::encode(c);
    };
    const std::string xmlPlist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>orderedSceneIDs</key>"
                                 "<array/></dict></plist>";
    const std::pair<const char*, PlData> payloads[] = {
        {"cue length word says 12, holds 8", withCue(Cue(1, 12))},
        {"cue shorter than its header", withCue(PlData::dataWithBytes("\x08", 1))},
        {"not a plist", PlData::dataWithBytes("hello world", 11)},
        {"text plist", PlData::dataWithBytes(xmlPlist.data(), xmlPlist.size())},
    };
    for (const auto& [what, payload] : payloads) {
        SCOPED_TRACE(what);
        pasteboard.setData(kDScenesViewPasteboardType, payload);
        clipboard.paste();
        EXPECT_EQ(editor.scenes().count(), 6u);
        EXPECT_EQ(host.status.back().rfind("Warning: the pasteboard holds no usable scenes", 0), 0u);
    }
    // A scene field of the wrong kind.
    DScenesClipboardContents wrongKind;
    wrongKind.version = 4028;
    wrongKind.scenes.push_back(
        {PlDictionary::mutableDictionaryWith({{"name", PlDictionary::mutableDictionary()}}), PlDictionary()});
    DScenesClipboardContents decoded;
    EXPECT_FALSE(DScenesClipboardPayload::decode(DScenesClipboardPayload::encode(wrongKind), decoded, nullptr));
}

TEST_F(ClipboardTest, CommandsNeedTheTableFocusedAndCutAsksOnce) {
    SixScenes();
    Select({2});
    focused = false;
    clipboard.copy();
    EXPECT_TRUE(pasteboard.contents.empty());
    EXPECT_TRUE(host.status.empty());
    EXPECT_FALSE(clipboard.menuItemsEnabled());
    defaults->setObject(PlString("YES"), "sBetaFeatureSceneCopy");
    EXPECT_TRUE(clipboard.menuItemsEnabled());
    clipboard.copy();
    EXPECT_EQ(host.status.back(),
              "cut/copy/paste is available only for scenes TABLE selection, not timeline selection");

    focused = true;
    uitest::Alerts().answer("Cut", true);
    clipboard.cut();
    EXPECT_EQ(editor.scenes().count(), 5u);
    EXPECT_EQ(Pasteboard().scenes.size(), 1u);
    Select({0});
    clipboard.cut(); // the ticked box: no second question
    EXPECT_EQ(editor.scenes().count(), 4u);
    EXPECT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"2) b", "4) d", "5) e", "6) f"}));
}

TEST_F(ClipboardTest, TheSystemClipboardCarriesThePayload) {
    DScenesQtPasteboard system;
    const PlData payload = Cue(3);
    system.setData(kDScenesViewPasteboardType, payload);
    const PlData back = system.dataForType(kDScenesViewPasteboardType);
    ASSERT_FALSE(back.isNil());
    EXPECT_TRUE(back.isEqualToData(payload));
    EXPECT_TRUE(system.dataForType("PxOConsoleCueData").isNil());
}

} // namespace
} // namespace scenetest
