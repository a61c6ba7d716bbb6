#include "FileEvents.h"
#include "PlTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

using test::Signature;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlUserDefaults, RegisteredDefaultsAnswerUntilAValueIsStored) {
    auto d = PlUserDefaults::defaultsWithFolder("test.registered", test::TempFolder("prefs"));
    d->registerDefaults(PlDictionary::dictionaryWith(
        {{"ThrottlePercentage", PlNumber::of(50)}, {"CITP_Port", "Automatically Detect"}}));
    EXPECT_EQ(d->integerForKey("ThrottlePercentage"), 50);
    d->setInteger(80, "ThrottlePercentage");
    EXPECT_EQ(d->integerForKey("ThrottlePercentage"), 80);
    d->removeObjectForKey("ThrottlePercentage");
    EXPECT_EQ(d->integerForKey("ThrottlePercentage"), 50);
    EXPECT_EQ(d->stringForKey("CITP_Port").str(), "Automatically Detect");
    EXPECT_TRUE(d->persistentDomain().count() == 0);
    EXPECT_EQ(d->dictionaryRepresentation().count(), 2u);
}

TEST(PlUserDefaults, ValuesPersistWithTheirKindsAndAnotherInstanceReadsThem) {
    const std::string folder = test::TempFolder("prefs");
    auto writer = PlUserDefaults::defaultsWithFolder("test.shared", folder);
    auto reader = PlUserDefaults::defaultsWithFolder("test.shared", folder);
    EXPECT_TRUE(reader->objectForKey("FPS_Setting").isNil());

    const PlDictionary show = PlDictionary::dictionaryWith(
        {{"kPxShowMode", "kPxShowSceneMode"}, {"kPxProfilesVersion", PlNumber::of(4028)}});
    writer->setObject(show, "Data");
    writer->setDouble(29.97, "FPS_Setting");
    writer->setBool(true, "isDocumentEdited");
    writer->setObject(PlString("1"), "flipped");
    writer->setObject(PlData::dataWithBytes("\x01\x02", 2), "LastSaveBookmark");
    std::string error;
    ASSERT_TRUE(writer->synchronize(&error)) << error;

    // The other instance notices the new file at its next lookup.
    EXPECT_EQ(Signature(reader->dictionaryForKey("Data")), Signature(show));
    EXPECT_DOUBLE_EQ(reader->doubleForKey("FPS_Setting"), 29.97);
    EXPECT_TRUE(reader->objectForKey("isDocumentEdited").asNumber().isBoolean());
    EXPECT_TRUE(reader->objectForKey("flipped").isString());
    EXPECT_EQ(reader->dataForKey("LastSaveBookmark").length(), 2u);

    // Both change different keys; synchronising in turn keeps both changes.
    writer->setInteger(7, "tc_source");
    reader->setObject(PlString("en0"), "CITP_Port");
    ASSERT_TRUE(reader->synchronize(&error)) << error;
    ASSERT_TRUE(writer->synchronize(&error)) << error;
    auto third = PlUserDefaults::defaultsWithFolder("test.shared", folder);
    EXPECT_EQ(third->integerForKey("tc_source"), 7);
    EXPECT_EQ(third->stringForKey("CITP_Port").str(), "en0");
    EXPECT_TRUE(third->boolForKey("isDocumentEdited"));
}

TEST(PlUserDefaults, StoredValuesAreImmutableCopies) {
    auto d = PlUserDefaults::defaultsWithFolder("test.copies", test::TempFolder("prefs"));
    PlDictionary data = PlDictionary::mutableDictionaryWith({{"CurrentShow", "A"}});
    d->setObject(data, "Data");
    data.setObject("B", "CurrentShow");
    const PlDictionary stored = d->dictionaryForKey("Data");
    EXPECT_EQ(stored.stringForKey("CurrentShow").str(), "A");
    EXPECT_FALSE(stored.isMutable());
    // The show data is edited through a deep mutable copy of the mirror.
    PlDictionary editable = stored.deepMutableCopy().asDictionary();
    editable.setObject("C", "CurrentShow");
    EXPECT_EQ(d->dictionaryForKey("Data").stringForKey("CurrentShow").str(), "A");
}

TEST(PlUserDefaults, TypedGettersAnswerLikeThePlatform) {
    auto d = PlUserDefaults::defaultsWithFolder("test.getters", test::TempFolder("prefs"));
    d->setObject(PlNumber::of(12), "number");
    d->setObject(PlString("YES"), "yes");
    d->setObject(PlString("3.5"), "text");
    d->setObject(PlArray::arrayWithObjects({"a", PlNumber::of(1)}), "mixed");
    d->setObject(PlArray::arrayWithObjects({"a", "b"}), "names");
    EXPECT_EQ(d->stringForKey("number").str(), "12");
    EXPECT_TRUE(d->boolForKey("yes"));
    EXPECT_DOUBLE_EQ(d->doubleForKey("text"), 3.5);
    EXPECT_EQ(d->integerForKey("text"), 3);
    EXPECT_TRUE(d->stringArrayForKey("mixed").isNil());
    EXPECT_EQ(d->stringArrayForKey("names").count(), 2u);
    EXPECT_TRUE(d->dictionaryForKey("number").isNil());
    d->setObject(PlObject(), "number"); // nil removes
    EXPECT_TRUE(d->objectForKey("number").isNil());
}

TEST(PlUserDefaults, ValuesThatAreNotPropertyListsAreRefused) {
    struct Colour : PlBase {};
    test::LogCapture log;
    auto d = PlUserDefaults::defaultsWithFolder("test.refused", test::TempFolder("prefs"));
    d->setObject(PlDictionary::dictionaryWith({{"c", PlObject(PlMake<Colour>())}}), "Contrast");
    EXPECT_TRUE(d->objectForKey("Contrast").isNil());
    EXPECT_TRUE(log.contains("not a property list"));
    EXPECT_TRUE(PlUserDefaults::userDefaultsForDomain("../escape").get() == nullptr);
    EXPECT_TRUE(PlUserDefaults::userDefaultsForDomain("").get() == nullptr);
}

TEST(PlUserDefaults, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    const std::string folder = test::TempFolder("prefs-damaged");
    const std::string path = folder + "/test.damaged.plist";
    const std::string junk = "bplist00 this is not a property list";
    std::ofstream(path, std::ios::binary) << junk;
    test::LogCapture log;
    auto d = PlUserDefaults::defaultsWithFolder("test.damaged", folder);
    EXPECT_TRUE(d->objectForKey("Data").isNil());
    EXPECT_TRUE(log.contains("cannot be read"));
    d->setObject(PlString("x"), "key");
    ASSERT_TRUE(d->synchronize());
    const auto files = FilesIn(folder);
    ASSERT_EQ(files.size(), 3u); // the aside copy, the lock file, the new file
    EXPECT_EQ(files[0], "test.damaged.plist");
    EXPECT_EQ(files[1].rfind("test.damaged.plist.damaged-", 0), 0u);
    EXPECT_EQ(files[2], "test.damaged.plist.lock");
    EXPECT_EQ(Slurp(folder + "/" + files[1]), junk);
    EXPECT_EQ(PlUserDefaults::defaultsWithFolder("test.damaged", folder)->stringForKey("key").str(), "x");
}

// A well-formed settings file that this reader refuses (nested deeper than
// it follows) is kept aside like a damaged one, and whoever must tell the
// operator learns which file it was, where it went and why.
TEST(PlUserDefaults, ASetAsideFileIsReportedWithItsPlaceAndReason) {
    const std::string folder = test::TempFolder("prefs-deep");
    const std::string path = folder + "/test.deep.plist";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Data</key>";
    for (int i = 0; i < 600; ++i) xml += "<array>";
    for (int i = 0; i < 600; ++i) xml += "</array>";
    xml += "</dict></plist>\n";
    std::ofstream(path, std::ios::binary) << xml;
    auto d = PlUserDefaults::defaultsWithFolder("test.deep", folder);
    int posts = 0;
    const PlObserverToken token = PlNotificationCenter::defaultCenter().addObserverForName(
        kPlUserDefaultsFileSetAsideNotification, PlObject(d), [&](const PlNotification&) { ++posts; });
    {
        test::LogCapture log;
        EXPECT_TRUE(d->objectForKey("Data").isNil());
    }
    EXPECT_TRUE(d->takeSetAsideReports().empty()) << "nothing is set aside before the file is replaced";
    d->setObject(PlString("x"), "key");
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(posts, 1);
    const auto reports = d->takeSetAsideReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, path);
    EXPECT_EQ(reports[0].keptAs.rfind(path + ".damaged-", 0), 0u);
    EXPECT_NE(reports[0].reason.find("depth"), std::string::npos) << reports[0].reason;
    EXPECT_EQ(Slurp(reports[0].keptAs), xml);
    EXPECT_TRUE(d->takeSetAsideReports().empty()) << "each report is handed out once";
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(posts, 1);
    PlNotificationCenter::defaultCenter().removeObserver(token);
}

TEST(PlUserDefaults, ChangesPostTheChangeNotification) {
    const std::string folder = test::TempFolder("prefs");
    auto d = PlUserDefaults::defaultsWithFolder("test.notify", folder);
    int posts = 0;
    const PlObserverToken token = PlNotificationCenter::defaultCenter().addObserverForName(
        kPlUserDefaultsDidChangeNotification, PlObject(d), [&](const PlNotification& n) {
            EXPECT_TRUE(n.object().isIdenticalTo(PlObject(d)));
            ++posts;
        });
    d->setBool(true, "tc_global_timelock");
    d->setBool(true, "tc_global_timelock");              // the same value: no change
    d->setObject(PlNumber::of(1), "tc_global_timelock"); // another kind: a change
    d->removeObjectForKey("absent");
    EXPECT_EQ(posts, 2);
    ASSERT_TRUE(d->synchronize());

    auto other = PlUserDefaults::defaultsWithFolder("test.notify", folder);
    other->setInteger(5, "FPS_Type");
    ASSERT_TRUE(other->synchronize());
    ASSERT_TRUE(d->synchronize()); // picks up the other process's change
    EXPECT_EQ(posts, 3);
    PlNotificationCenter::defaultCenter().removeObserver(token);
}

TEST(PlUserDefaults, StandardDefaultsLiveInTheApplicationsPreferencesFolder) {
    auto standard = PlUserDefaults::standardUserDefaults();
    EXPECT_TRUE(standard.get() == PlUserDefaults::userDefaultsForDomain("com.pexa.Helmar").get());
    const std::string expected =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/Helmar/com.pexa.Helmar.plist";
    EXPECT_EQ(standard->filePath(), expected);
    standard->registerDefaults(PlDictionary::dictionaryWith({{"Contrast", PlNumber::of(0.5)}}));
    standard->setObject(PlString("/shows"), "AutosaveDirectory");
    ASSERT_TRUE(standard->synchronize());
    EXPECT_EQ(PlPropertyList::readFromFile(expected, PlMutability::Immutable)
                  .asDictionary()
                  .stringForKey("AutosaveDirectory")
                  .str(),
              "/shows");
    PlUserDefaults::resetStandardUserDefaults();
    auto fresh = PlUserDefaults::standardUserDefaults();
    EXPECT_NE(fresh.get(), standard.get());
    EXPECT_EQ(fresh->stringForKey("AutosaveDirectory").str(), "/shows");
    EXPECT_TRUE(fresh->objectForKey("Contrast").isNil()); // registered defaults went with the old object
}

TEST(PlUserDefaults, ReplacingTheWholeDomain) {
    auto d = PlUserDefaults::defaultsWithFolder("test.reset", test::TempFolder("prefs"));
    d->setObject(PlString("a"), "one");
    d->setObject(PlString("b"), "two");
    ASSERT_TRUE(d->synchronize());
    d->setObject(PlString("c"), "three");
    d->setPersistentDomain(PlDictionary::dictionaryWith({{"two", "B"}}));
    EXPECT_EQ(Signature(d->persistentDomain()), "{two=str:B,}");
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(
        Signature(
            PlUserDefaults::defaultsWithFolder("test.reset", test::TempFolder("prefs"))->persistentDomain()),
        "{two=str:B,}");
}

// A stretch of work that synchronises after each of its changes writes the
// file once, at its end; meanwhile other processes' changes still come in,
// and what must reach the file at once (a process about to end) still does.
// A write handed to a thread of its own writes what the settings held when
// it was asked for; what changes meanwhile is answered at once and reaches
// the file with the next synchronize.
TEST(PlUserDefaults, ABackgroundWriteTakesWhatThereIsAtTheCallAndLeavesLaterChangesToTheNext) {
    const std::string folder = test::TempFolder("prefs-background");
    auto d = PlUserDefaults::defaultsWithFolder("test.background", folder);
    // A show's size, so that the changes below come while the file is still being written.
    const std::string keyframes(32 << 20, 'k');
    const PlDictionary show =
        PlDictionary::dictionaryWith({{"keyframes", PlData::dataWithBytes(keyframes.data(), keyframes.size())}});
    d->setObject(show, "Data");
    d->setInteger(1, "tc_source");
    d->setBool(true, "isDocumentEdited");
    std::mutex m;
    std::condition_variable cv;
    bool finished = false, written = false;
    std::string why;
    d->synchronizeInBackground([&](bool ok, const std::string& error) {
        std::lock_guard lock(m);
        finished = true;
        written = ok;
        why = error;
        cv.notify_all();
    });
    d->setInteger(2, "tc_source");
    d->removeObjectForKey("isDocumentEdited");
    d->setObject(PlString("en0"), "CITP_Port");
    EXPECT_EQ(d->integerForKey("tc_source"), 2);
    EXPECT_FALSE(d->boolForKey("isDocumentEdited"));
    EXPECT_EQ(d->dictionaryForKey("Data").dataForKey("keyframes").length(), keyframes.size());
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return finished; });
    }
    ASSERT_TRUE(written) << why;
    auto reader = PlUserDefaults::defaultsWithFolder("test.background", folder);
    EXPECT_EQ(reader->integerForKey("tc_source"), 1);
    EXPECT_TRUE(reader->boolForKey("isDocumentEdited"));
    EXPECT_TRUE(reader->objectForKey("CITP_Port").isNil());
    EXPECT_TRUE(reader->dictionaryForKey("Data").isEqual(show));
    // The writer's own lookups still answer the later changes.
    EXPECT_EQ(d->integerForKey("tc_source"), 2);
    EXPECT_EQ(d->stringForKey("CITP_Port").str(), "en0");

    std::string error;
    ASSERT_TRUE(d->synchronize(&error)) << error;
    auto third = PlUserDefaults::defaultsWithFolder("test.background", folder);
    EXPECT_EQ(third->integerForKey("tc_source"), 2);
    EXPECT_TRUE(third->objectForKey("isDocumentEdited").isNil());
    EXPECT_EQ(third->stringForKey("CITP_Port").str(), "en0");
    EXPECT_TRUE(third->dictionaryForKey("Data").isEqual(show));
}

// Asked while the settings stand held, or with nothing to write, it answers
// as synchronize() does, before it returns; a synchronize() with changes of
// its own waits for a write under way, and both reach the file.
TEST(PlUserDefaults, ABackgroundWriteHeldOrWithNothingToWriteAnswersAtOnceAndAWriteAfterItWaitsForIt) {
    const std::string folder = test::TempFolder("prefs-background-held");
    auto d = PlUserDefaults::defaultsWithFolder("test.backgroundheld", folder);
    auto other = PlUserDefaults::defaultsWithFolder("test.backgroundheld", folder);
    int answers = 0;
    d->synchronizeInBackground([&](bool ok, const std::string&) { answers += ok ? 1 : 100; });
    EXPECT_EQ(answers, 1) << "nothing to write";
    d->setInteger(5, "tc_source");
    {
        PlUserDefaults::WriteHold hold(*d);
        d->synchronizeInBackground([&](bool ok, const std::string&) { answers += ok ? 1 : 100; });
        EXPECT_EQ(answers, 2) << "held";
        EXPECT_TRUE(other->objectForKey("tc_source").isNil()) << "a held write writes nothing";
        hold.end();
    }
    const std::string keyframes(16 << 20, 'k');
    d->setObject(PlData::dataWithBytes(keyframes.data(), keyframes.size()), "Data");
    std::mutex m;
    std::condition_variable cv;
    bool finished = false, written = false;
    d->synchronizeInBackground([&](bool ok, const std::string&) {
        std::lock_guard lock(m);
        finished = true;
        written = ok;
        cv.notify_all();
    });
    d->setObject(PlString("en0"), "CITP_Port");
    std::string error;
    ASSERT_TRUE(d->synchronize(&error)) << error;
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return finished; });
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(other->integerForKey("tc_source"), 5);
    EXPECT_EQ(other->dataForKey("Data").length(), keyframes.size());
    EXPECT_EQ(other->stringForKey("CITP_Port").str(), "en0");
}

TEST(PlUserDefaults, AWriteHoldWritesTheFileOnceWhenItsOwnerSynchronisesAtItsEnd) {
    const std::string folder = test::TempFolder("prefs-held");
    pxtest::FileEvents writes(folder, "test.held.plist");
    if (!writes.watching()) GTEST_SKIP() << "no inotify here to see the file's writes";
    auto d = PlUserDefaults::defaultsWithFolder("test.held", folder);
    auto other = PlUserDefaults::defaultsWithFolder("test.held", folder);
    const PlDictionary show = PlDictionary::dictionaryWith(
        {{"kPxShowMode", "kPxShowSequenceMode"}, {"DataByFixtureName", PlDictionary::dictionary()}});
    {
        PlUserDefaults::WriteHold hold(*d);
        EXPECT_TRUE(d->writesHeld());
        d->setObject(show, "Data");
        ASSERT_TRUE(d->synchronize());
        d->setObject(PlData::dataWithBytes("/shows/A.pexashow", 17), "LastSaveBookmark");
        ASSERT_TRUE(d->synchronize());
        {
            PlUserDefaults::WriteHold inner(*d);
            d->setInteger(2, "tc_source");
            ASSERT_TRUE(d->synchronize());
            inner.end();
        }
        EXPECT_TRUE(d->writesHeld()) << "the outer hold still stands";
        EXPECT_EQ(writes.take(), 0);
        EXPECT_TRUE(other->objectForKey("Data").isNil()) << "nothing reached the file yet";
        // Another process writes meanwhile: its change comes in.
        other->setObject(PlString("en0"), "CITP_Port");
        ASSERT_TRUE(other->synchronize());
        EXPECT_EQ(writes.take(), 1);
        ASSERT_TRUE(d->synchronize());
        EXPECT_EQ(d->stringForKey("CITP_Port").str(), "en0");
        EXPECT_EQ(writes.take(), 0);
        hold.end();
        EXPECT_FALSE(d->writesHeld());
        EXPECT_EQ(writes.take(), 0) << "the end leaves the write to its owner";
        std::string error;
        ASSERT_TRUE(d->synchronize(&error)) << error;
        EXPECT_EQ(writes.take(), 1);
    }
    EXPECT_EQ(writes.take(), 0) << "an ended hold writes nothing more when it goes";
    auto third = PlUserDefaults::defaultsWithFolder("test.held", folder);
    EXPECT_EQ(Signature(third->dictionaryForKey("Data")), Signature(show));
    EXPECT_EQ(third->dataForKey("LastSaveBookmark").length(), 17u);
    EXPECT_EQ(third->integerForKey("tc_source"), 2);
    EXPECT_EQ(third->stringForKey("CITP_Port").str(), "en0");

    // What must reach the file at once does, hold or not.
    {
        PlUserDefaults::WriteHold hold(*d);
        d->setBool(true, "isDocumentEdited");
        ASSERT_TRUE(d->synchronizeNow());
        EXPECT_EQ(writes.take(), 1);
        EXPECT_TRUE(third->boolForKey("isDocumentEdited"));
    }
    EXPECT_EQ(writes.take(), 0) << "nothing was left to write";

    // A hold that goes without its end (an early return) writes what is
    // pending once the last hold is gone.
    {
        PlUserDefaults::WriteHold outer(*d);
        {
            PlUserDefaults::WriteHold inner(*d);
            d->setInteger(3, "tc_source");
            ASSERT_TRUE(d->synchronize());
        }
        EXPECT_EQ(writes.take(), 0) << "the outer hold still stands";
    }
    EXPECT_EQ(writes.take(), 1);
    EXPECT_EQ(third->integerForKey("tc_source"), 3);
}

} // namespace
} // namespace platform
