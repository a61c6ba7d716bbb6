// The show file and its user-default mirror: the binary property list
// {"Data": show data} written atomically, the older form read too, and every
// damaged file refused with an alert while the running show stays as it was.

#include "FileEvents.h"
#include "PxToolCheck.h"
#include "app/StartupTestSupport.h"
#include "app/document/ShowFileReadAhead.h"

#include "platform/process/Subprocess.h"

#include <functional>
#include <memory>

using namespace startuptest;

namespace {

class ShowFileTest : public StartupFixture {
protected:
    PlDictionary SampleShow() {
        PlDictionary show = PlDictionary::mutableDictionary();
        show.setObject(PlNumber::numberWithInt(kPxProfilesVersion), "kPxProfilesVersion");
        show.setObject(PlString("kPxShowSequenceMode"), "kPxShowMode");
        show.setObject(PlDictionary::mutableDictionaryWith(
                           {{"Main", PlDictionary::mutableDictionaryWith({{"Begins", PlString("01000000")},
                                                                          {"Ends", PlString("01010000")}})}}),
                       "ShowTimes");
        show.setObject(platform::PlArray::mutableArrayWithObjects({PlNumber::numberWithDouble(0.5), PlString("x")}),
                       "Palettes");
        const std::uint8_t bytes[] = {0, 1, 2, 250};
        show.setObject(platform::PlData::dataWithBytes(bytes, sizeof bytes), "Blob");
        return show;
    }
    // A show file of the sample show with its own marker, and the marker of
    // the show the settings' mirror holds.
    std::string ShowWithMarker(const std::string& name, const std::string& marker) {
        PlDictionary show = SampleShow();
        show.setObject(PlString(marker), "Marker");
        return WriteShowFile(name, PlDictionary::dictionaryWith({{"Data", show}}));
    }
    std::string MirrorMarker() { return defaults->dictionaryForKey("Data").stringForKey("Marker").str(); }
};

TEST_F(ShowFileTest, ASavedShowReadsBackWholeAndTheMirrorHoldsItToo) {
    PxOController& c = Start();
    c.showData = SampleShow();
    const std::string path = (dir / "shows" / "Round.pexashow").string();
    ASSERT_TRUE(c.saveShowData(PlString(path)));
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    PlDictionary back = c.dictFromShowData(platform::PlData::dataWithBytes(bytes.data(), bytes.size()));
    ASSERT_FALSE(back.isNil());
    EXPECT_TRUE(back.isEqual(c.showData));
    EXPECT_TRUE(defaults->dictionaryForKey("Data").isEqual(c.showData));
    EXPECT_FALSE(defaults->boolForKey("isDocumentEdited"));
    EXPECT_TRUE(alerts.shown().empty());

    // An independent reader sees the wrapper and its one key.
    const std::string tool = platform::FindSystemTool("plistutil");
    if (tool.empty()) PX_MISSING_INSTALL("plistutil is not installed (package libplist-utils)");
    const std::string xml = (dir / "shows" / "Round.xml").string();
    platform::CommandResult r = platform::RunCommand({tool, "-i", path, "-o", xml, "-f", "xml"});
    ASSERT_TRUE(r.exited && r.exitStatus == 0) << r.error;
    const std::string text = ReadFile(xml);
    EXPECT_NE(text.find("<key>Data</key>"), std::string::npos);
    EXPECT_NE(text.find("<string>kPxShowSequenceMode</string>"), std::string::npos);
}

TEST_F(ShowFileTest, TheOlderFormWithoutTheWrapperIsTheShowItself) {
    PxOController& c = Start();
    PlDictionary legacy = PlDictionary::mutableDictionaryWith(
        {{"DataByFixtureName", PlDictionary::dictionary()}, {"kPxShowMode", PlString("kPxShowSceneMode")}});
    const std::string path = WriteShowFile("Old.pexashow", legacy);
    const std::string bytes = ReadFile(path);
    PlDictionary back = c.dictFromShowData(platform::PlData::dataWithBytes(bytes.data(), bytes.size()));
    ASSERT_FALSE(back.isNil());
    EXPECT_TRUE(back.isEqual(legacy));
}

TEST_F(ShowFileTest, DamagedShowFilesAreRefusedAndTheRunningShowStays) {
    PxOController& c = Start();
    c.showData = SampleShow();
    const PlDictionary before = PlDictionary::cast(c.showData.deepCopy());
    PxDocument* document = c.toDocument;

    std::string good;
    {
        const std::string path = WriteShowFile("Good.pexashow", PlDictionary::dictionaryWith({{"Data", SampleShow()}}));
        good = ReadFile(path);
    }
    auto plist = [this](const PlDictionary& top) { return ReadFile(WriteShowFile("t.pexashow", top)); };
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"not a property list", "this is no show file at all"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut before its trailer", good.substr(0, good.size() - 10)},
        {"a top-level array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
        {"no Data key", plist(PlDictionary::dictionaryWith({{"Other", PlNumber::numberWithInt(1)}}))},
        {"Data not a dictionary", plist(PlDictionary::dictionaryWith({{"Data", PlString("oops")}}))},
        {"fixtures not a dictionary",
         plist(PlDictionary::dictionaryWith({{"DataByFixtureName", PlNumber::numberWithInt(5)}}))},
    };
    for (const Row& row : rows) {
        alerts.clear();
        const std::string path = (dir / "shows" / "Damaged.pexashow").string();
        std::ofstream(path, std::ios::binary).write(row.bytes.data(), static_cast<std::streamsize>(row.bytes.size()));
        c.openShowFile(PlString(path));
        EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Unreadable Show File"}) << row.what;
        EXPECT_EQ(c.toDocument, document) << row.what;
        EXPECT_TRUE(c.showData.isEqual(before)) << row.what;
        EXPECT_EQ(relaunches, 0) << row.what;
        EXPECT_EQ(gWantsToQuit.load(), 0u) << row.what;
    }
}

TEST_F(ShowFileTest, AFailedSaveIsReportedAsAFailureAndOffersSaveAs) {
    PxOController& c = Start();
    c.showData = SampleShow();
    c.toDocument->updateChangeCount(NSChangeDone);
    chooser.answer(std::nullopt);
    const PlString path((dir / "no such folder" / "Show.pexashow").string());
    EXPECT_FALSE(c.toDocument->writeToURL(path, PlString("pexashow")));
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Error Saving Show"});
    EXPECT_TRUE(alerts.shown().front().suppressionBox);
    EXPECT_EQ(chooser.shown().size(), 1u) << "Save As follows";
    EXPECT_TRUE(c.toDocument->isDocumentEdited()) << "the file is still behind the show";
    EXPECT_TRUE(defaults->dictionaryForKey("Data").isEqual(c.showData)) << "the mirror was written first";
}

TEST_F(ShowFileTest, SaveWithoutAPathWritesOnlyTheMirrorAndNewerDataIsMarkedAsWrittenBack) {
    PxOController& c = Start();
    c.showData = SampleShow();
    c.showData.setObject(PlNumber::numberWithInt(4100), "kPxProfilesVersion");
    const auto filesBefore = std::distance(fs::directory_iterator(dir / "shows"), fs::directory_iterator());
    EXPECT_TRUE(c.saveShowData(PlString()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shows"), fs::directory_iterator()), filesBefore);
    EXPECT_EQ(c.showData.integerForKey("kPxProfilesVersionReverted"), kPxProfilesVersion);
    EXPECT_EQ(defaults->dictionaryForKey("Data").integerForKey("kPxProfilesVersionReverted"), kPxProfilesVersion);
}

TEST_F(ShowFileTest, SaveAsNamesTheFileAndTheNextStartReopensIt) {
    PxOController& c = Start();
    c.showData = SampleShow();
    const std::string chosen = (dir / "shows" / "Chosen").string();
    chooser.answer(chosen);
    c.performSave(8);
    const std::string path = chosen + ".pexashow";
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(c.toDocument->filePath().str(), path);
    EXPECT_EQ(c.lastSaveURL().str(), path);

    controller.reset();
    PxDocument::resetClassState();
    PxOController& again = Start();
    ASSERT_NE(again.toDocument, nullptr);
    EXPECT_EQ(again.toDocument->filePath().str(), path) << "the mirror reopens under the last file's name";
    EXPECT_EQ(again.showData.stringForKey("kPxShowMode").str(), "kPxShowSequenceMode");
    EXPECT_TRUE(fs::is_regular_file(dir / "support" / "UserPrefs.pexashow"));
}

// A neighbour that keeps settings of its own beside the show and
// synchronises them as each show comes in, as the network controls do.
class SettingsKeepingControl final : public ExternalControlService {
public:
    explicit SettingsKeepingControl(platform::PlUserDefaults& d) : defaults(d) {}
    void showDataLoaded() override {
        defaults.setObject(PlDictionary::dictionaryWith({{"InputPort", PlNumber::numberWithInt(9000 + ++loads)}}),
                           "ControlSettings");
        defaults.synchronize();
    }
    void updateTick() override {}
    platform::PlUserDefaults& defaults;
    int loads = 0;
};

// The timecode input, which stores its output and how often its source was
// set (so that every set is a change of the settings).
class SettingsKeepingTimecode final : public PexaTimeCodeInputService {
public:
    explicit SettingsKeepingTimecode(platform::PlUserDefaults& d) : defaults(d) {}
    const std::atomic<bool>* getPlayPtr() override { return &playing; }
    bool pausedWhileMouseDragging() override { return false; }
    void setPausedWhileMouseDragging(bool) override {}
    void incrementScrubbed() override {}
    bool goToTime(TCVal, bool, int) override { return true; }
    void playPause() override {}
    void setTimeCodeSource(int, bool) override {
        defaults.setObject(PlString("Local"), "tc_interface");
        defaults.setInteger(++sets, "source_sets");
        defaults.synchronize();
    }
    std::atomic<bool> playing{false};
    int sets = 0;
    platform::PlUserDefaults& defaults;
};

// The settings hold the whole show: an open, whose steps each change them
// and synchronise, writes their file once (beside the rest of the start, so
// the open may return before it is done), and what every step stored is
// there. The running show is a copy of its own, which the mirror does not
// follow until a save.
TEST_F(ShowFileTest, OpeningAShowWritesTheSettingsOnceWithEveryStepsChange) {
    SettingsKeepingControl control(*defaults);
    SettingsKeepingTimecode tc(*defaults);
    PxOController& c = Wake([&](PxOServices& services) {
        services.externalControl.push_back(&control);
        services.tcInput = &tc;
    });
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_EQ(control.loads, 1) << "the untitled show of the start";
    ASSERT_TRUE(defaults->synchronize());
    pxtest::FileEvents writes((dir / "prefs").string(), "test.helmar.plist");
    if (!writes.watching()) GTEST_SKIP() << "no inotify here to see the settings' writes";

    const PlDictionary show = SampleShow();
    const std::string path = WriteShowFile("Open.pexashow", PlDictionary::dictionaryWith({{"Data", show}}));
    ASSERT_TRUE(c.openShowFile(PlString(path)));
    EXPECT_EQ(writes.takeOnceOneCame(60), 1);
    EXPECT_EQ(control.loads, 2);
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(relaunches, 0);
    ASSERT_NE(c.toDocument, nullptr);
    EXPECT_EQ(c.toDocument->filePath().str(), path);
    EXPECT_FALSE(c.toDocument->isDocumentEdited()) << "the untitled show's upgrade is not this show's";

    const auto stored = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
    EXPECT_TRUE(stored->dictionaryForKey("Data").isEqual(show)) << "the mirror is the file's show";
    EXPECT_FALSE(stored->boolForKey("isDocumentEdited"));
    EXPECT_TRUE(stored->objectForKey("isDocumentEdited").isNumber());
    const platform::PlData bookmark = stored->dataForKey("LastSaveBookmark");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bookmark.bytes()), bookmark.length()), path);
    EXPECT_EQ(stored->dictionaryForKey("ControlSettings").integerForKey("InputPort"), 9002);
    EXPECT_EQ(stored->stringForKey("tc_interface").str(), "Local");
    EXPECT_EQ(stored->integerForKey("source_sets"), 2);
    EXPECT_EQ(stored->stringForKey("lastLaunchPath").str(), "/opt/helmar/bin/helmar");

    // The running show takes edits; the mirror keeps the file's show.
    ASSERT_TRUE(c.showData.isMutable());
    c.showData.setObject(PlString("Edited"), "CurrentShow");
    EXPECT_TRUE(defaults->dictionaryForKey("Data").objectForKey("CurrentShow").isNil());
    EXPECT_FALSE(defaults->dictionaryForKey("Data").isMutable());
    ASSERT_TRUE(c.saveShowData(PlString()));
    EXPECT_EQ(writes.take(), 1);
    EXPECT_EQ(stored->dictionaryForKey("Data").stringForKey("CurrentShow").str(), "Edited");
}

// A show file handed to the program is checked before anything is asked,
// and then opened: it is read once for both, while it stays as it was. A
// file changed after its check, or another one, is read for its open.
TEST_F(ShowFileTest, AShowFileIsReadOnceForItsCheckAndItsOpenWhileItStaysAsItWas) {
    PxOController& c = Start();
    const std::string first = ShowWithMarker("First.pexashow", "first");
    pxtest::FileEvents reads((dir / "shows").string(), "First.pexashow", pxtest::FileEvents::kOpened);
    if (!reads.watching()) GTEST_SKIP() << "no inotify here to see the file's reads";
    ASSERT_TRUE(c.applicationOpenFile(PlString(first)));
    EXPECT_EQ(reads.take(), 3) << "one read, and two looks at its head (for the shipped show's mark)";
    ASSERT_NE(c.toDocument, nullptr);
    EXPECT_EQ(c.toDocument->filePath().str(), first);
    EXPECT_EQ(MirrorMarker(), "first");
    EXPECT_TRUE(alerts.shown().empty());

    const std::string changed = ShowWithMarker("Changed.pexashow", "as checked");
    ASSERT_FALSE(c.refusesShowFile(PlString(changed)));
    ShowWithMarker("Changed.pexashow", "as changed after its check");
    ASSERT_TRUE(c.openShowFile(PlString(changed)));
    EXPECT_EQ(MirrorMarker(), "as changed after its check");

    const std::string checked = ShowWithMarker("Checked.pexashow", "checked");
    const std::string other = ShowWithMarker("Other.pexashow", "other");
    ASSERT_FALSE(c.refusesShowFile(PlString(checked)));
    ASSERT_TRUE(c.openShowFile(PlString(other)));
    EXPECT_EQ(MirrorMarker(), "other");
    EXPECT_EQ(relaunches, 0);
}

// The show file named on the command line is read while the program
// starts: its check takes that reading only while the file is still as it was
// read, and the reading of any other file, or of one that changed, went or
// was never a show, is the check's own, with its message as before.
TEST_F(ShowFileTest, AShowFileReadAheadServesItsCheckOnlyWhileTheFileIsAsItWasRead) {
    PxOController& c = Start();
    const std::string ahead = (dir / "shows" / "Ahead.pexashow").string();
    pxtest::FileEvents reads((dir / "shows").string(), "Ahead.pexashow", pxtest::FileEvents::kOpened);
    if (!reads.watching()) GTEST_SKIP() << "no inotify here to see the file's reads";
    const std::string damaged = "this is no show file at all";
    // What the check says of the damaged file when it reads it itself.
    std::ofstream(ahead, std::ios::binary) << damaged;
    std::ofstream((dir / "shows" / "NoShow.pexashow").string(), std::ios::binary) << damaged;
    alerts.clear();
    ASSERT_TRUE(c.refusesShowFile(PlString(ahead)));
    ASSERT_EQ(alerts.shown().size(), 1u);
    const std::string damagedText = alerts.shown()[0].text;

    struct Row {
        const char* what;
        std::function<void()> afterReading;
        std::string checked;  // the file the check is asked about
        int checkReads;       // its reads of Ahead.pexashow
        std::string opened;   // the marker the open leaves in the mirror ("" when refused)
    } rows[] = {
        {"unchanged", [] {}, ahead, 0, "as read ahead"},
        {"rewritten in place", [&] { std::ofstream(ahead, std::ios::binary | std::ios::trunc) << ReadFile(ShowWithMarker("Other.pexashow", "rewritten, longer")); },
         ahead, 1, "rewritten, longer"},
        {"replaced", [&] { ShowWithMarker("Ahead.pexashow", "replaced"); }, ahead, 1, "replaced"},
        {"removed", [&] { fs::remove(ahead); }, ahead, 0, ""},
        {"another file checked", [] {}, ShowWithMarker("Another.pexashow", "another"), 0, "another"},
        {"another file, no show, checked", [] {}, (dir / "shows" / "NoShow.pexashow").string(), 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ShowWithMarker("Ahead.pexashow", "as read ahead");
        auto readAhead = std::make_unique<ShowFileReadAhead>(ahead);
        readAhead->wait();
        row.afterReading();
        reads.take();
        alerts.clear();
        c.setShowFileReadAhead(std::move(readAhead));
        const bool refused = c.refusesShowFile(PlString(row.checked));
        EXPECT_EQ(reads.take(), row.checkReads);
        EXPECT_EQ(refused, row.opened.empty());
        if (refused) {
            EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Unreadable Show File"});
            continue;
        }
        ASSERT_TRUE(c.openShowFile(PlString(row.checked)));
        EXPECT_EQ(reads.take(), row.checked == ahead ? 1 : 0)
            << "the open takes what its check read, and only looks at the file's head for the shipped show's mark";
        EXPECT_EQ(MirrorMarker(), row.opened);
        EXPECT_TRUE(alerts.shown().empty());
    }

    // A damaged file read ahead is read again by its check, which says what
    // it says without a reading ahead.
    std::ofstream(ahead, std::ios::binary | std::ios::trunc) << damaged;
    c.setShowFileReadAhead(std::make_unique<ShowFileReadAhead>(ahead));
    alerts.clear();
    EXPECT_TRUE(c.refusesShowFile(PlString(ahead)));
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].text, damagedText);
    EXPECT_EQ(relaunches, 0);
}

} // namespace
