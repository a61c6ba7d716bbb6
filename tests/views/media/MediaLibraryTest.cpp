// The media catalogue against a server on a loopback address: a whole
// fetch into the server's cache folder, a list that lacks a subject, hostile
// thumbnail paths, oversized, unparsable and silent answers, the thumbnail
// fall-back folder, and what the cache folder's name and the temporary
// folders may touch. The fetch thread runs for real; its hand-over to the
// main thread is a queue the test works off.

#include "views/media/MediaLibrary.h"

#include "MediaTestServer.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

using mediatest::Answer;
using mediatest::MediaTestServer;
using mediatest::Reply;
using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// Stands in for the program around the library: it answers with settable values and records what
// it is told. The fields carry no lock, so tests set them before a fetch starts and read them only
// after the fetch thread has been joined.
class RecordingHost final : public MediaLibraryHost {
public:
    // Says no for the loopback server as well, so the host never makes the test server pass for
    // this computer.
    bool isLocalIPAddr(std::uint32_t) override { return false; }
    bool isRoutable(std::uint32_t) override { return routable; }
    // Kept as command first, address second; the rebuild test reads the pairs in that order.
    void forceSendPexaRemoteCommand(std::uint32_t command, std::uint32_t address) override {
        commands.emplace_back(command, address);
    }
    void postRefreshCompleted() override { ++completed; }
    int runAlert(const std::string& title, const std::string&, const std::vector<std::string>&, bool) override {
        alerts.push_back(title);
        return alertAnswer;
    }
    // Only the first text is kept, so every check on an overlay's wording searches that argument.
    void showOverlay(const std::string& text, const std::string&) override { overlays.push_back(text); }
    std::string patchedServerName(std::uint32_t, bool) override { return patchedName; }

    bool routable = true;
    int alertAnswer = 0;
    int completed = 0;
    std::string patchedName;
    std::vector<std::string> alerts;
    std::vector<std::string> overlays;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> commands;
};

// The string is built from pointer and length, so the XML bytes need no terminating null.
std::string Xml(const PlObject& o) {
    const PlData d = platform::PlPropertyList::dataWithPropertyList(o, platform::PlPropertyListFormat::XML);
    return std::string(reinterpret_cast<const char*>(d.bytes()), d.length());
}

PlDictionary Entry(std::initializer_list<std::pair<platform::PlTextRef, PlObject>> fields) {
    return PlDictionary::dictionaryWith(fields);
}

// Folder 1 of the textures with two files, folder 0 of the effects with
// one, the transitions and objects with a file each.
PlDictionary Catalogue() {
    // The rows differ in form: file numbers come as integers and as the string "004", a height
    // comes as text, and some rows have no folder. A row with file 999 carries a folder's name and
    // stands for no file. There is no subject for object transitions, yet a fetch of this list
    // must raise no overlay.
    return PlDictionary::dictionaryWith({
        {"Media", PlArray::arrayWithObjects({
                      Entry({{"file", PlNumber::numberWithInt(999)}, {"folder", PlNumber::numberWithInt(1)},
                             {"name", PlString("001.Clouds")}}),
                      Entry({{"file", PlNumber::numberWithInt(3)}, {"folder", PlNumber::numberWithInt(1)},
                             {"name", PlString("003.Sky.mov")}, {"thumb", PlString("media_thumbs/001/003.png")},
                             {"width", PlNumber::numberWithInt(1920)}, {"height", PlString("1080")},
                             {"codec", PlString("ProRes")}, {"time", PlNumber::numberWithDouble(12.5)}}),
                      Entry({{"file", PlString("004")}, {"folder", PlNumber::numberWithInt(1)},
                             {"name", PlString("Rain.mov")}, {"thumb", PlString("media_thumbs/001/004 rain.jpg")}}),
                  })},
        {"TexEffects", PlArray::arrayWithObjects({
                           Entry({{"file", PlNumber::numberWithInt(999)}, {"folder", PlNumber::numberWithInt(0)},
                                  {"name", PlString("Effects")}}),
                           Entry({{"file", PlNumber::numberWithInt(1)}, {"name", PlString("Blur")}}),
                       })},
        {"TexTransitions", PlArray::arrayWithObjects({Entry({{"file", PlNumber::numberWithInt(1)},
                                                             {"name", PlString("Wipe")}})})},
        {"Objects", PlArray::arrayWithObjects({Entry({{"file", PlNumber::numberWithInt(1)}, {"folder",
                                                      PlNumber::numberWithInt(0)}, {"name", PlString("Cube")}})})},
    });
}

// Served as the date file and compared byte for byte with the cached copy, so it carries no line
// break.
const char* kDate = "2026-12-20 10:11:12 +0000";

// Gives each test its own server, root folder, clock and library. The library runs its real fetch
// thread, but its main-thread work, its waiting and its sense of time go through the fixture,
// which makes the outcome repeatable.
class MediaLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes the framework skip the test body, so no test goes on with
        // a library that was never built.
        ASSERT_TRUE(server.ok()) << "no loopback address 127.0.0.2 to listen on";
        const char* tmp = std::getenv("TMPDIR");
        // Process number and test name together keep parallel runs, and the tests within one run,
        // out of each other's folders.
        root = fs::path(tmp ? tmp : "/tmp") / ("media-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
        MediaLibrary::Environment env;
        env.serversListRoot = (root / "Servers").string();
        // Neither folder is ever created, so a media list kept on the machine that runs the tests
        // cannot take the place of the server's.
        env.localWebFolder = (root / "nolocal/").string();
        env.legacyWebFolder = (root / "nolegacy/").string();
        // The fetch thread calls this, so the queue is locked. The work is only stored here;
        // nothing of it runs until the test's own thread takes it out.
        env.performOnMainThread = [this](std::function<void()> work) {
            std::lock_guard lock(queueLock);
            queue.push_back(std::move(work));
        };
        // Counts the calls and not the seconds asked for, and returns at once.
        env.sleepSeconds = [this](double) { ++sleeps; };
        // The clock stands at 100 seconds and moves only when a test adds to it, so elapsed time
        // does not depend on how fast the machine is.
        env.nowMicros = [this] { return now.load(); };
        // A silent answer holds its request until the time-out, so these 300 ms decide how long
        // the tests with silent answers take.
        env.transferTimeoutMillis = 300;
        env.probeTimeoutMillis = 300;
        library = std::make_unique<MediaLibrary>(env, &host);
    }
    void TearDown() override {
        // The library goes first. The queue, its lock, the counter and the clock are declared
        // after it and would be destroyed before it, although the environment's functions still
        // reach them through this. Its folder is removed only when nobody can write there any
        // more.
        library.reset();
        fs::remove_all(root);
    }

    void serveCatalogue(const PlDictionary& list) {
        server.page("/Pexa/PxO_Media_List.txt", Xml(list));
        server.page("/Pexa/ModificationDate.txt", kDate);
        server.page("/Pexa/media_thumbs/001/003.png", "PNG-003");
        // The list names this file with a plain space. The request has to carry it as %20, while
        // the cached file gets the space back.
        server.page("/Pexa/media_thumbs/001/004%20rain.jpg", "JPG-004");
    }

    // A forced fetch from the server, run to its end on the main thread.
    void fetch(bool genThumbs = false) {
        // The second argument forces the fetch; with false the call only selects what is already
        // cached.
        library->attemptURLwithIPaddress(PlString(server.address()), true, genThumbs);
        // Joining first means that everything the thread handed over is in the queue before it is
        // emptied.
        library->joinFetchThread();
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(queueLock);
            // The work is swapped out and run without the lock. A piece of work that hands over
            // more would otherwise lock the same mutex twice on one thread. Such an addition stays
            // in the queue until the next fetch.
            work.swap(queue);
        }
        for (auto& w : work) w();
    }

    std::string cacheFolder() const { return (root / "Servers" / server.address()).string(); }
    // Gives an empty string for a file that does not exist, so a check against "" holds for a
    // missing file too.
    std::string readFile(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    MediaTestServer server;
    RecordingHost host;
    fs::path root;
    std::unique_ptr<MediaLibrary> library;
    std::mutex queueLock;
    std::vector<std::function<void()>> queue;
    std::atomic<int> sleeps{0};
    std::atomic<std::int64_t> now{100'000'000};
};

TEST_F(MediaLibraryTest, AWholeFetchFillsTheServersCacheFolderAndShowsIt) {
    serveCatalogue(Catalogue());
    fetch();
    // The streamed front() is evaluated only when the check fails, that is when there is an
    // overlay to show, so an empty vector is not read.
    EXPECT_TRUE(host.overlays.empty()) << host.overlays.front();
    EXPECT_EQ(host.completed, 1);
    // The first fetch that fills the cache brings the count to 2, and a second one to 3. Later
    // tests rely on this: a count still at 2 means that the cache was left as it was.
    EXPECT_EQ(library->updateCount(), 2);
    EXPECT_FALSE(library->isLocked());
    EXPECT_FALSE(library->isLoadingLibrary());
    EXPECT_EQ(library->progress(), 0);
    EXPECT_EQ(readFile(cacheFolder() + "/media_thumbs/001/003.png"), "PNG-003");
    EXPECT_EQ(readFile(cacheFolder() + "/media_thumbs/001/004 rain.jpg"), "JPG-004");
    EXPECT_EQ(readFile(cacheFolder() + "/ModificationDate.txt"), kDate);
    const PlObject index = platform::PlPropertyList::readFromFile(PlString(cacheFolder() + "/Index.plist"),
                                                                  platform::PlMutability::Immutable);
    // Compares the contents and not the file's bytes, so the format in which the index is stored
    // does not matter here.
    EXPECT_TRUE(index.isEqual(Catalogue()));
    ASSERT_NE(library->shownServer(), nullptr);
    EXPECT_EQ(library->shownServerIpAddrStr().str(), server.address());
    EXPECT_EQ(library->shownURL().str(), "http://" + server.address() + "/");
    // Nothing of the fetch's own folders is left beside the cache folders.
    for (const auto& e : fs::directory_iterator(root / "Servers"))
        EXPECT_EQ(e.path().filename().string(), server.address());
}

TEST_F(MediaLibraryTest, ARefreshThatLacksASubjectKeepsWhatArrivedAndSaysWhatFailed) {
    PlDictionary list = PlDictionary::mutableDictionaryWithDictionary(Catalogue());
    // Works on a mutable copy. The missing subject must cost only itself: the fetch still
    // completes, raises the count and stores the thumbnails of the others.
    list.removeObjectForKey("TexTransitions");
    serveCatalogue(list);
    fetch();
    ASSERT_EQ(host.overlays.size(), 1u);
    EXPECT_NE(host.overlays[0].find("MediaLibrary subject TexTransitions not found."), std::string::npos);
    // The general failure text must be absent, because the list itself did arrive and was usable.
    EXPECT_EQ(host.overlays[0].find("Could not retrieve Media Library"), std::string::npos);
    EXPECT_EQ(host.completed, 1);
    EXPECT_EQ(library->updateCount(), 2);
    EXPECT_EQ(readFile(cacheFolder() + "/media_thumbs/001/003.png"), "PNG-003");
    EXPECT_FALSE(library->palettesForSubject(PlString("Media")).isNil());

    // Only the object transitions may be missing without a word.
    list = PlDictionary::mutableDictionaryWithDictionary(Catalogue());
    serveCatalogue(list);
    fetch();
    // The overlays are not cleared between the two fetches, so a size of 1 is the message of the
    // first one, and the second, with its complete list, added none.
    EXPECT_EQ(host.overlays.size(), 1u);
    EXPECT_EQ(library->updateCount(), 3);
}

TEST_F(MediaLibraryTest, ThumbnailPathsThatLeaveTheCacheFolderAreNeitherAskedForNorWritten) {
    // Covers climbing with "..", an absolute path, a "." in the middle and backslashes used as
    // separators. The good entry is added after these, so it also shows that a refused path does
    // not end the subject.
    const std::vector<std::string> hostile = {"../../escape.png", "/etc/escape.png", "media_thumbs/../../escape.png",
                                              "media_thumbs/./x.png", "media_thumbs\\..\\escape.png", ""};
    PlArray media = PlArray::mutableArray();
    for (const std::string& thumb : hostile)
        media.addObject(Entry({{"file", PlNumber::numberWithInt(1)}, {"folder", PlNumber::numberWithInt(1)},
                               {"name", PlString("x")}, {"thumb", PlString(thumb)}}));
    media.addObject(Entry({{"file", PlNumber::numberWithInt(3)}, {"folder", PlNumber::numberWithInt(1)},
                           {"name", PlString("ok")}, {"thumb", PlString("media_thumbs/001/003.png")}}));
    PlDictionary list = PlDictionary::mutableDictionaryWithDictionary(Catalogue());
    list.setObject(media, "Media");
    serveCatalogue(list);
    // Both places are served on purpose, so an escaping request would be answered and would leave
    // a file behind. Seen from /Pexa/, "media_thumbs/../../escape.png" leads to /escape.png, and
    // the form with backslashes, read as slashes, to /Pexa/escape.png.
    server.page("/escape.png", "ESCAPED");
    server.page("/Pexa/escape.png", "ESCAPED");
    fetch();
    for (const std::string& path : server.requests()) EXPECT_EQ(path.find("escape"), std::string::npos) << path;
    // The whole test root is walked, not just the cache folder. Counted from Servers/<address>,
    // "../../escape.png" would land in the root itself and "media_thumbs/../../escape.png" in
    // Servers.
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos) << e.path();
    EXPECT_EQ(readFile(cacheFolder() + "/media_thumbs/001/003.png"), "PNG-003");

    // A cached index (or a link inside the cache) that points out of the
    // folder gives a cell without the outside file's bytes.
    fs::create_directories(root / "Servers" / "outside");
    std::ofstream(root / "Servers" / "outside" / "secret.png") << "SECRET";
    // "linked/secret.png" contains no ".." and looks harmless as text. Only following the link
    // shows that the file lies outside the cache folder.
    fs::create_directory_symlink(root / "Servers" / "outside", fs::path(cacheFolder()) / "linked");
    for (const char* thumb : {"../outside/secret.png", "linked/secret.png"}) {
        const PlDictionary cell = library->uiDictForRawMediaLibItem(
            Entry({{"file", PlNumber::numberWithInt(1)}, {"name", PlString("x")}, {"thumb", PlString(thumb)}}), 1);
        // The cell itself is still built; it just lacks both the picture and the path to it.
        EXPECT_FALSE(cell.containsKey("thumb")) << thumb;
        EXPECT_FALSE(cell.containsKey("thumbPath")) << thumb;
    }
}

TEST_F(MediaLibraryTest, BrokenAndHostileListsLeaveThePreviousCacheInPlace) {
    // A good fetch comes first, so each row below has a filled cache, a count of 2 and one
    // completed refresh that it must not change.
    serveCatalogue(Catalogue());
    fetch();
    ASSERT_EQ(library->updateCount(), 2);
    struct Row {
        const char* what;
        Reply reply;
        bool routable;
        int listRequests; // how often the list is asked for
        const char* message;
    };
    // The number of requests depends on the kind of failure. An answer that arrives but cannot be
    // used is asked for again, up to 20 times. One declared too long is given up at the first
    // request. A server that gives no answer and is not routable is dropped after three. The
    // second row is a valid property list whose root is an array.
    const Row rows[] = {
        {"no property list", Reply{Answer::Page, 200, "<<<not a list"}, true, 20, "Could not retrieve Media Library"},
        {"no dictionary", Reply{Answer::Page, 200, Xml(PlArray::arrayWithObjects({PlString("x")}))}, true, 20,
         "no dictionary"},
        {"declared far too long", Reply{Answer::HugeLength, 200, ""}, true, 1, "larger than"},
        {"closed at once, unreachable", Reply{Answer::Close, 200, ""}, false, 3, "does not appear to be reachable"},
        {"silent, unreachable", Reply{Answer::Silent, 200, ""}, false, 3, "does not appear to be reachable"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host.overlays.clear();
        host.routable = r.routable;
        // Only the list's answer changes. The date and the thumbnails remain available, so a
        // failure comes from the list alone.
        server.set("/Pexa/PxO_Media_List.txt", r.reply);
        // The server counts requests over the whole test, so each row looks at the difference.
        const int before = server.countOf("/Pexa/PxO_Media_List.txt");
        fetch();
        EXPECT_EQ(server.countOf("/Pexa/PxO_Media_List.txt") - before, r.listRequests);
        ASSERT_EQ(host.overlays.size(), 1u);
        EXPECT_NE(host.overlays[0].find(r.message), std::string::npos) << host.overlays[0];
        EXPECT_EQ(library->updateCount(), 2);
        // Still the 1 of the first fetch: a failed fetch does not report a completed refresh.
        EXPECT_EQ(host.completed, 1);
        // The lock must be free after a failure too, or the next row's fetch would be refused and
        // its request count would stay at 0.
        EXPECT_FALSE(library->isLocked());
        EXPECT_EQ(readFile(cacheFolder() + "/media_thumbs/001/003.png"), "PNG-003");
    }
}

TEST_F(MediaLibraryTest, SilentThumbnailsSkipTheSubjectThenStopAndTheRestStillArrives) {
    PlArray media = PlArray::mutableArray();
    media.addObject(Entry({{"file", PlNumber::numberWithInt(999)}, {"folder", PlNumber::numberWithInt(1)},
                           {"name", PlString("one")}}));
    // Five slow files, although two are enough to end the subject: were slow/3 asked for, the sum
    // checked below would be 3.
    for (int i = 1; i <= 5; ++i)
        media.addObject(Entry({{"file", PlNumber::numberWithInt(i)}, {"folder", PlNumber::numberWithInt(1)},
                               {"name", PlString("m")}, {"thumb", PlString("slow/" + std::to_string(i) + ".png")}}));
    PlDictionary list = PlDictionary::mutableDictionaryWithDictionary(Catalogue());
    list.setObject(media, "Media");
    list.setObject(PlArray::arrayWithObjects({Entry({{"file", PlNumber::numberWithInt(1)}, {"name", PlString("e")},
                                                     {"thumb", PlString("fx/1.png")}}),
                                              Entry({{"file", PlNumber::numberWithInt(2)}, {"name", PlString("e")},
                                                     {"thumb", PlString("fx/2.png")}})}),
                   "TexEffects");
    serveCatalogue(list);
    for (int i = 1; i <= 5; ++i) server.set("/Pexa/slow/" + std::to_string(i) + ".png", Reply{Answer::Silent, 200, ""});
    server.set("/Pexa/fx/1.png", Reply{Answer::Silent, 200, ""});
    // This file would arrive if it were asked for, so its count of 0 shows that the later subject
    // was skipped and did not merely fail.
    server.page("/Pexa/fx/2.png", "FX2");
    fetch();
    // Two silent textures end the subject and every later one; the date
    // file is still asked for (once more after the probe before the fetch).
    EXPECT_EQ(server.countOf("/Pexa/slow/1.png") + server.countOf("/Pexa/slow/2.png") +
                  server.countOf("/Pexa/slow/3.png"),
              2);
    EXPECT_EQ(server.countOf("/Pexa/fx/2.png"), 0);
    EXPECT_EQ(server.countOf("/Pexa/ModificationDate.txt"), 2);
    // Two time-outs alone are not reported, and the catalogue still replaces the cache, with its
    // date.
    EXPECT_TRUE(host.overlays.empty());
    EXPECT_EQ(library->updateCount(), 2);
    EXPECT_EQ(readFile(cacheFolder() + "/ModificationDate.txt"), kDate);
    // The server offers this file, but the list no longer names it, and only thumbnails named by
    // the list are fetched.
    EXPECT_EQ(readFile(cacheFolder() + "/media_thumbs/001/003.png"), "");

    // A third silent transfer (the date file) is a time-out the operator is
    // told about; what arrived still replaced the cache.
    server.set("/Pexa/ModificationDate.txt", Reply{Answer::Silent, 200, ""});
    fetch();
    ASSERT_EQ(host.overlays.size(), 1u);
    EXPECT_NE(host.overlays[0].find("Timeout retrieving Media Library thumbnails from http://" + server.address() +
                                    "/Pexa/PxO_Media_List.txt"),
              std::string::npos);
    // Reporting the time-out and replacing the cache do not exclude each other: the overlay is
    // shown and the count still rises.
    EXPECT_EQ(library->updateCount(), 3);
    // The first fetch had stored a date here. Its absence shows that the cache folder is replaced
    // as a whole, not merged with the older one.
    EXPECT_FALSE(fs::exists(cacheFolder() + "/ModificationDate.txt"));
}

TEST_F(MediaLibraryTest, AThumbnailMissingFromAThumbsFolderIsTakenFromItsFolder000) {
    PlDictionary list = PlDictionary::mutableDictionaryWithDictionary(Catalogue());
    // The server has no page at media_thumbs/007.png, the path in the list, only at
    // media_thumbs/000/007.png. The bytes are stored under the path from the list, so a cell that
    // looks up its "thumb" value finds them.
    list.setObject(PlArray::arrayWithObjects({Entry({{"file", PlNumber::numberWithInt(7)},
                                                     {"folder", PlNumber::numberWithInt(0)},
                                                     {"name", PlString("seven")},
                                                     {"thumb", PlString("media_thumbs/007.png")}})}),
                   "Objects");
    serveCatalogue(list);
    server.page("/Pexa/media_thumbs/000/007.png", "FROM-000");
    fetch();
    EXPECT_EQ(readFile(cacheFolder() + "/media_thumbs/007.png"), "FROM-000");
}

TEST_F(MediaLibraryTest, AskingForThumbnailsSendsTheRebuildCommandAndWaitsTwoSecondsFirst) {
    serveCatalogue(Catalogue());
    fetch(true);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0].first, 243u);
    // The address is a number with its first part in the highest byte: 0x7f is 127, so 0x7f000002
    // is 127.0.0.2.
    EXPECT_EQ(host.commands[0].second, 0x7f000002u);
    // The clock has not moved since the command was sent, so the whole wait is due. It shows as
    // two calls of the sleep function.
    EXPECT_EQ(sleeps.load(), 2);
    // Five seconds later no wait is needed.
    now += 5'000'000;
    sleeps = 0;
    fetch(false);
    EXPECT_EQ(sleeps.load(), 0);
}

TEST_F(MediaLibraryTest, TheFetchsTemporaryFoldersAreItsOwnNotFixedNamesInASharedFolder) {
    // Links under the names a fetch used to take in the shared temporary
    // folder, and in the cache root, lead to a folder that must stay as it is.
    const fs::path victim = root / "victim";
    fs::create_directories(victim);
    std::ofstream(victim / "keep.txt") << "KEEP";
    const char* tmp = std::getenv("TMPDIR");
    for (const fs::path& dir : {fs::path(tmp ? tmp : "/tmp"), root / "Servers"}) {
        fs::create_directories(dir);
        for (const char* name : {"PexaHelmar", "PexaDeleted"}) {
            std::error_code ec;
            // With an error code, a name that is already taken in the shared folder does not
            // throw, and the test goes on with what is there.
            fs::create_directory_symlink(victim, dir / name, ec);
        }
    }
    serveCatalogue(Catalogue());
    fetch();
    // The fetch must also succeed while these names are taken, not just leave them alone.
    EXPECT_EQ(library->updateCount(), 2);
    EXPECT_EQ(readFile((victim / "keep.txt").string()), "KEEP");
    // Besides the untouched file, the folder must hold no new entry that came in through a link.
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
    // The shared temporary folder lies outside the test root, so TearDown would leave these links
    // there. Removing a link does not touch the folder it leads to.
    for (const fs::path& dir : {fs::path(tmp ? tmp : "/tmp"), root / "Servers"})
        for (const char* name : {"PexaHelmar", "PexaDeleted"}) fs::remove(dir / name);
}

// A server on this computer keeps its media list under the user's XDG data
// folder, the one the program's own data lies in; no folder of another
// system is looked in or named.
TEST(MediaLocalServer, ItsListLiesInTheXdgDataFolder) {
    const char* was = std::getenv("XDG_DATA_HOME");
    // A copy is needed, because setenv may change the storage that getenv's pointer leads to.
    // Afterwards the pointer is only tested for null, to tell a variable that was unset from one
    // with a value.
    const std::string kept = was ? was : "";
    ::setenv("XDG_DATA_HOME", "/srv/operator/data", 1);
    // Built only now, after the variable is set, since the folders are derived from its value.
    const MediaLibrary::Environment env = MediaLibrary::programEnvironment();
    EXPECT_EQ(env.localWebFolder, "/srv/operator/data/Pexa/WebPages/");
    // The list of servers lies two levels below the data folder; the names of those levels are
    // left open.
    EXPECT_EQ(fs::path(env.serversListRoot).parent_path().parent_path(), "/srv/operator/data");
    for (const std::string& folder : {env.localWebFolder, env.legacyWebFolder})
        EXPECT_EQ(folder.find("/Library/"), std::string::npos) << folder;
    // The variable belongs to the whole process, so it is put back for the tests that follow. One
    // that was unset is removed again, not set to an empty value.
    if (was)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(MediaServerAddress, IsParsedIntoTheCacheFoldersNameOrRefused) {
    struct Row {
        const char* text;
        const char* key; // nullptr: refused
    };
    const Row rows[] = {
        {"10.0.0.5", "10.0.0.5"},
        {"http://10.0.0.5", "10.0.0.5"},
        {"http://http://10.0.0.5/", "10.0.0.5"},
        {"10.0.0.5:8080", "10.0.0.5:8080"},
        {"Media-Server.local", "media-server.local"},
        {"", nullptr},
        {"..", nullptr},
        {"../../home", nullptr},
        {"10.0.0.5/../..", nullptr},
        {"a/b", nullptr},
        {"user@host", nullptr},
        {"host name", nullptr},
        {"host:0", nullptr},
        {"host:99999", nullptr},
        {"host:", nullptr},
        {"-bad.host", nullptr},
        {"a..b", nullptr},
        {"1.2.3", nullptr},
        {"999.1.1.1", nullptr},
        {"https://10.0.0.5", nullptr},
        {"host?x=1", nullptr},
    };
    for (const Row& r : rows) {
        const std::optional<media::ServerAddress> a = media::ParseServerAddress(r.text);
        // A refused row ends here, since its key is null and must not be compared with a string.
        if (!r.key) {
            EXPECT_FALSE(a.has_value()) << r.text;
            continue;
        }
        ASSERT_TRUE(a.has_value()) << r.text;
        EXPECT_EQ(a->key, r.key) << r.text;
    }
}

TEST(MediaThumbPath, StaysInsideTheCacheFolder) {
    struct Row {
        const char* thumb;
        const char* path; // nullptr: refused
    };
    // A "./" at the very start is dropped, but the same step inside a path is refused. ".." is
    // refused wherever it stands, even in "a/..", which would not leave the folder. An absolute
    // path has to be refused because joining it to a folder with std::filesystem discards the
    // folder.
    const Row rows[] = {
        {"media_thumbs/001/003.png", "media_thumbs/001/003.png"},
        {"./media/1.jpg", "media/1.jpg"},
        {"a b/c.png", "a b/c.png"},
        {"../x.png", nullptr},
        {"a/../../x.png", nullptr},
        {"a/..", nullptr},
        {"/etc/passwd", nullptr},
        {"a//b.png", nullptr},
        {"a/./b.png", nullptr},
        {"a\\b.png", nullptr},
        {"a/b\n.png", nullptr},
        {".", nullptr},
        {"", nullptr},
    };
    for (const Row& r : rows) {
        const std::optional<std::string> p = media::SafeRelativePath(r.thumb);
        if (!r.path) {
            EXPECT_FALSE(p.has_value()) << r.thumb;
            continue;
        }
        ASSERT_TRUE(p.has_value()) << r.thumb;
        EXPECT_EQ(*p, r.path);
    }
}

TEST_F(MediaLibraryTest, ClearingACacheTouchesOnlyThatServersFolder) {
    const fs::path servers = root / "Servers";
    for (const char* name : {"10.0.0.5", "10.0.0.50", "keep"}) {
        fs::create_directories(servers / name);
        std::ofstream(servers / name / "Index.plist") << "x";
    }
    // None of these parses as a server address, so nothing may be removed. "../Servers", simply
    // joined to the root, would be the folder of all caches.
    for (const char* text : {"..", "../Servers", "10.0.0.5/..", "*", ""}) library->clearCache(PlString(text));
    for (const char* name : {"10.0.0.5", "10.0.0.50", "keep"}) EXPECT_TRUE(fs::exists(servers / name)) << name;
    library->clearCache(PlString("http://10.0.0.5"));
    EXPECT_FALSE(fs::exists(servers / "10.0.0.5"));
    EXPECT_TRUE(fs::exists(servers / "10.0.0.50"));
    EXPECT_TRUE(fs::exists(servers / "keep"));
}

TEST_F(MediaLibraryTest, ACacheWithoutItsDateFileIsNeverShown) {
    serveCatalogue(Catalogue());
    fetch();
    ASSERT_NE(library->shownServer(), nullptr);
    fs::remove(cacheFolder() + "/ModificationDate.txt");
    library->attemptURLwithIPaddress(PlString(server.address()), false, false);
    // The server was shown until now, so selecting it again has to take the display back, although
    // its index and thumbnails are still there.
    EXPECT_EQ(library->shownServer(), nullptr);
    EXPECT_EQ(library->windowTitle().str(), "No Media.  Hit the Fetch Thumbnails button");
    EXPECT_TRUE(library->palettesForSubject(PlString("Media")).isNil());
    // The date back, the cache shows again.
    std::ofstream(cacheFolder() + "/ModificationDate.txt") << kDate;
    library->attemptURLwithIPaddress(PlString(server.address()), false, false);
    EXPECT_NE(library->shownServer(), nullptr);
}

TEST_F(MediaLibraryTest, AFetchIsRefusedWhileAnotherHoldsTheLock) {
    // A silent list keeps the thread busy up to the time-out, so the checks below meet a running
    // fetch. With the host not routable it ends after a few tries.
    server.set("/Pexa/PxO_Media_List.txt", Reply{Answer::Silent, 200, ""});
    host.routable = false;
    library->attemptURLwithIPaddress(PlString(server.address()), true, false);
    EXPECT_TRUE(library->isLocked());
    EXPECT_TRUE(library->isLoadingLibrary());
    EXPECT_EQ(library->progString().str(), "Reloading");
    // Another address is not even taken while the fetch runs.
    library->attemptURLwithIPaddress(PlString("10.9.9.9"), true, false);
    EXPECT_EQ(library->attemptServer()->ipAddrStr.str(), server.address());
    // The steps of fetch() are written out here, because calling it would try to start another
    // fetch.
    library->joinFetchThread();
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(queueLock);
        work.swap(queue);
    }
    for (auto& w : work) w();
    // Lock, loading state and progress text must all be cleared after a failed fetch as well, or
    // no later fetch could start.
    EXPECT_FALSE(library->isLocked());
    EXPECT_FALSE(library->isLoadingLibrary());
    EXPECT_TRUE(library->progString().isNil());
}

} // namespace
