// What the media picker is shown of a cached catalogue: a subject's pages
// (one per folder entry), a page's cells and when they are rebuilt, a cell's
// description, and the media window's title in each state.

#include "views/media/MediaLibrary.h"
#include "views/media/MediaLibView.h"

#include "platform/foundation/PlPropertyList.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// Supplies server names by address and ignores everything else, as these tests need no fetch and
// no messages.
class NamingHost final : public MediaLibraryHost {
public:
    bool isLocalIPAddr(std::uint32_t) override { return false; }
    bool isRoutable(std::uint32_t) override { return true; }
    void forceSendPexaRemoteCommand(std::uint32_t, std::uint32_t) override {}
    void postRefreshCompleted() override {}
    int runAlert(const std::string&, const std::string&, const std::vector<std::string>&, bool) override { return 1; }
    void showOverlay(const std::string&, const std::string&) override {}
    std::string patchedServerName(std::uint32_t address, bool) override {
        auto it = names.find(address);
        // An address without an entry gives an empty name, which the library takes to mean an
        // unpatched server.
        return it == names.end() ? std::string() : it->second;
    }
    std::map<std::uint32_t, std::string> names;
};

PlDictionary E(std::initializer_list<std::pair<platform::PlTextRef, PlObject>> fields) {
    return PlDictionary::dictionaryWith(fields);
}
PlNumber N(int n) { return PlNumber::numberWithInt(n); }

// Works without a server: the tests write cache folders to disk and let the library select them,
// so everything shown comes from these files.
class MediaPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        root = fs::path(tmp ? tmp : "/tmp") / ("pages-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        MediaLibrary::Environment env;
        env.serversListRoot = (root / "Servers").string();
        // Runs the work at once on the calling thread, so there is no queue to empty.
        env.performOnMainThread = [](std::function<void()> work) { work(); };
        library = std::make_unique<MediaLibrary>(env, &host);
    }
    void TearDown() override {
        // The library is ended before the folder it reads from is removed.
        library.reset();
        fs::remove_all(root);
    }
    // A cache folder as a fetch leaves it, then the server selected.
    void cache(const std::string& key, const PlDictionary& list, const std::string& date = "2026-12-20 10:11:12 +0000") {
        const fs::path folder = root / "Servers" / key;
        fs::create_directories(folder);
        // The ASSERT leaves only this helper, not the calling test, which then goes on without a
        // selected server.
        ASSERT_TRUE(platform::PlPropertyList::writeToFile(list, PlString((folder / "Index.plist").string()),
                                                          platform::PlPropertyListFormat::Binary));
        // The date has to be on disk before the server is selected, because a cache without it is
        // not shown. An empty argument leaves the file out.
        if (!date.empty()) std::ofstream(folder / "ModificationDate.txt") << date;
        library->attemptURLwithIPaddress(PlString(key), false, false);
    }
    // May be called after the server is selected: the picture is looked for when a cell is built.
    void thumb(const std::string& key, const std::string& path, const std::string& bytes) {
        const fs::path file = root / "Servers" / key / path;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path root;
    NamingHost host;
    std::unique_ptr<MediaLibrary> library;
};

PlDictionary List() {
    // Folder numbers and positions differ on purpose: Media has the folders 0 and 2, so the page
    // at position 1 has the number 2. "Loose" and "Blur" have no folder, and Objects has a file
    // but no row that names a folder.
    return PlDictionary::dictionaryWith({
        {"Media", PlArray::arrayWithObjects({E({{"file", N(999)}, {"folder", N(0)}, {"name", PlString("000.Stock")}}),
                                             E({{"file", N(999)}, {"folder", N(2)}, {"name", PlString("002.Clouds")}}),
                                             E({{"file", N(1)}, {"folder", N(2)}, {"name", PlString("Sky")},
                                                {"thumb", PlString("media_thumbs/002/001.png")}}),
                                             E({{"file", N(2)}, {"folder", N(2)}, {"name", PlString("Rain")},
                                                {"thumb", PlString("media_thumbs/002/002.png")}}),
                                             E({{"file", N(5)}, {"name", PlString("Loose")}})})},
        {"TexEffects", PlArray::arrayWithObjects({E({{"file", N(999)}, {"folder", N(0)}, {"name", PlString("A")}}),
                                                  E({{"file", N(999)}, {"folder", N(1)}, {"name", PlString("B")}}),
                                                  E({{"file", N(1)}, {"name", PlString("Blur")}}),
                                                  E({{"file", N(2)}, {"folder", N(1)}, {"name", PlString("Glow")}})})},
        {"Objects", PlArray::arrayWithObjects({E({{"file", N(1)}, {"folder", N(0)}, {"name", PlString("Cube")}})})},
    });
}

// Gives the titles in cell order, so comparing the result checks the order as well as the choice
// of entries.
std::vector<std::string> Titles(const PlDictionary& page) {
    std::vector<std::string> out;
    for (const PlObject& c : page.arrayForKey("Contents")) out.push_back(c.asDictionary().stringForKey("Title").str());
    return out;
}

TEST_F(MediaPagesTest, ASubjectGivesOnePagePerFolderEntryAndNoneWithoutThem) {
    cache("10.0.0.5", List());
    const PlDictionary media = library->palettesForSubject(PlString("Media"));
    ASSERT_FALSE(media.isNil());
    // A position in Pages kept as text, not a folder number.
    EXPECT_EQ(media.stringForKey("CurrentPage").str(), "0");
    const PlArray pages = media.arrayForKey("Pages");
    // Media has five rows, and two of them name a folder. The three files give no page of their
    // own.
    ASSERT_EQ(pages.count(), 2u);
    const PlDictionary page = pages[1].asDictionary();
    EXPECT_EQ(page.stringForKey("Title").str(), "002.Clouds");
    EXPECT_EQ(page.intForKey("PageNumber"), 2);
    EXPECT_EQ(page.stringForKey("LibraryType").str(), "1");
    EXPECT_EQ(page.stringForKey("LibrarySubject").str(), "Media");
    EXPECT_EQ(page.stringForKey("CellSize").str(), "{100, 95}");
    EXPECT_EQ(page.stringForKey("CellImageSize").str(), "{100, 75}");
    // A page starts without cells; checkPageForUpdates fills them in when the page is to be shown.
    EXPECT_EQ(page.arrayForKey("Contents").count(), 0u);
    // Files but no folder entry; no subject at all.
    EXPECT_TRUE(library->palettesForSubject(PlString("Objects")).isNil());
    EXPECT_TRUE(library->palettesForSubject(PlString("TexTransitions")).isNil());
}

TEST_F(MediaPagesTest, EntriesWithoutAFolderShowOnEveryEffectsPageButOnlyOnTheFirstTexturePage) {
    cache("10.0.0.5", List());
    struct Row {
        const char* subject;
        int page;
        std::vector<std::string> titles;
    };
    // The page is a position in Pages, not a folder number. For Media, position 1 is folder 2 with
    // Sky and Rain, while Loose stays on position 0. For TexEffects, Blur has no folder and shows
    // on both pages, ahead of Glow, which belongs to folder 1.
    const Row rows[] = {
        {"Media", 0, {"Loose"}},
        {"Media", 1, {"Sky", "Rain"}},
        {"TexEffects", 0, {"Blur"}},
        {"TexEffects", 1, {"Blur", "Glow"}},
    };
    for (const Row& r : rows) {
        const PlDictionary page =
            library->palettesForSubject(PlString(r.subject)).arrayForKey("Pages")[static_cast<std::size_t>(r.page)].asDictionary();
        // Changes the page in place although it is passed as const: a dictionary object is a
        // handle to shared contents, so the cells are visible through the caller's own variable.
        library->checkPageForUpdates(page, PlString(r.subject));
        EXPECT_EQ(Titles(page), r.titles) << r.subject << " " << r.page;
        EXPECT_EQ(page.stringForKey("GridSize").str(), "{5, 1}");
        EXPECT_EQ(page.stringForKey("ModificationDate").str(), "2026-12-20 10:11:12 +0000");
    }
}

TEST_F(MediaPagesTest, APageIsRebuiltOnlyAfterARefreshOrWhileItIsEmpty) {
    cache("10.0.0.5", List());
    const PlDictionary page = library->palettesForSubject(PlString("Media")).arrayForKey("Pages")[1].asDictionary();
    library->checkPageForUpdates(page, PlString("Media"));
    // Keeping the old array alive makes the later comparison meaningful: a new array cannot be
    // created in its place and pass for the same one.
    const PlArray first = page.arrayForKey("Contents");
    library->checkPageForUpdates(page, PlString("Media"));
    // Identity is compared here, not content. A rebuilt page would hold an equal but different
    // array.
    EXPECT_TRUE(page.arrayForKey("Contents").isIdenticalTo(first));
    // Raising the count is what a refresh does, so this marks the page as out of date without a
    // fetch.
    library->setUpdateCount(library->updateCount() + 1);
    library->checkPageForUpdates(page, PlString("Media"));
    EXPECT_FALSE(page.arrayForKey("Contents").isIdenticalTo(first));
    // The page remembers the count it was built at, and a difference from the library's count
    // leads to the next rebuild.
    EXPECT_EQ(page.intForKey("Updated"), library->updateCount());

    // A page whose folder is empty is rebuilt every time it is shown.
    const PlDictionary empty = PlDictionary::mutableDictionaryWith({{"PageNumber", N(7)}, {"Contents", PlArray::mutableArray()}});
    library->checkPageForUpdates(empty, PlString("Media"));
    // No row names folder 7, so the title is made from the three-digit page number and the
    // subject.
    EXPECT_EQ(empty.stringForKey("Title").str(), "007.Media");
    const PlObject before = empty.objectForKey("Contents");
    library->checkPageForUpdates(empty, PlString("Media"));
    EXPECT_FALSE(empty.objectForKey("Contents").isIdenticalTo(before));
}

TEST_F(MediaPagesTest, ACellDescribesItsFile) {
    cache("10.0.0.5", List());
    thumb("10.0.0.5", "media_thumbs/002/001.png", "PNG");
    struct Row {
        PlDictionary entry;
        const char* tip;
        const char* libFile;
        bool thumb;
    };
    // A file number given as text is put before the name unless the name already begins with it,
    // so "003" and "Sky.mov" give "003 Sky.mov"; the number 3 is not put there. LibFile is folder
    // and file with three digits each: folder 2 and file 3 give "002.003". A width of 0 leaves the
    // size out. Only the picture of file 1 is on disk, so file 2 names one but gets no thumb.
    const Row rows[] = {
        {E({{"file", PlString("003")}, {"name", PlString("003.Sky.mov")}}), "003.Sky.mov", "002.003", false},
        {E({{"file", PlString("003")}, {"name", PlString("Sky.mov")}}), "003 Sky.mov", "002.003", false},
        {E({{"file", N(3)}, {"name", PlString("Sky.mov")}, {"width", N(1920)}, {"height", PlString("1080")},
            {"codec", PlString("ProRes")}}),
         "Sky.mov\n1920 x 1080, ProRes", "002.003", false},
        {E({{"file", N(3)}, {"name", PlString("w0")}, {"width", N(0)}, {"height", N(10)}, {"codec", PlString("")}}),
         "w0", "002.003", false},
        {E({{"file", N(1)}, {"name", PlString("Sky")}, {"thumb", PlString("media_thumbs/002/001.png")}}), "Sky",
         "002.001", true},
        {E({{"file", N(2)}, {"name", PlString("Gone")}, {"thumb", PlString("media_thumbs/002/002.png")}}), "Gone",
         "002.002", false},
    };
    for (const Row& r : rows) {
        const PlDictionary cell = library->uiDictForRawMediaLibItem(r.entry, 2);
        EXPECT_EQ(cell.stringForKey("ToolTip").str(), r.tip);
        EXPECT_EQ(cell.stringForKey("LibFile").str(), r.libFile);
        EXPECT_EQ(cell.containsKey("thumb"), r.thumb) << r.tip;
        EXPECT_EQ(cell.containsKey("thumbPath"), r.thumb) << r.tip;
        // The cell carries its catalogue entry along unchanged, so all fields remain available,
        // also those it does not show.
        EXPECT_TRUE(cell.dictionaryForKey("RawMediaLibItem").isEqual(r.entry));
        EXPECT_FALSE(cell.containsKey("Duration"));
    }
    const PlDictionary timed =
        library->uiDictForRawMediaLibItem(E({{"file", N(1)}, {"name", PlString("T")}, {"time", N(75)}}), 0);
    EXPECT_FALSE(timed.stringForKey("Duration").isNil());
    // The tip is compared with the cell's own duration text, so the test does not fix how 75 is
    // written.
    EXPECT_EQ(timed.stringForKey("ToolTip").str(), "T\nDur: " + timed.stringForKey("Duration").str());
}

TEST_F(MediaPagesTest, TheWindowTitleNamesTheShownServerOrWhatIsLoading) {
    EXPECT_EQ(library->windowTitle().str(), "No Media.  Hit the Fetch Thumbnails button");
    host.names[0x0a000005] = "Halvor";
    cache("10.0.0.5", List());
    const std::string shown = library->windowTitle().str();
    // A search from the end limited to position 0 matches only at the start, so this asks whether
    // the title begins with the text.
    EXPECT_EQ(shown.rfind("'Halvor' http://10.0.0.5/Pexa\t\tLast updated ", 0), 0u) << shown;
    // Only the day is checked; how the time of day appears is left open.
    EXPECT_NE(shown.find(", Dec 20 "), std::string::npos) << shown;

    // Another server attempted, without a cache: patched or not.
    library->attemptURLwithIPaddress(PlString("10.0.0.6"), false, false);
    EXPECT_EQ(library->windowTitle().str(), "Showing 'Halvor'.  Try the Fetch Thumbnails button.");
    // The name is asked for each time the title is made, so the title changes without another
    // attempt.
    host.names[0x0a000006] = "Bexi";
    EXPECT_EQ(library->windowTitle().str(), "Showing 'Halvor'.  'Bexi' thumbs not available.  Try the Fetch Thumbnails button.");

    // An unpatched server with a cache that has an empty date text.
    fs::remove_all(root / "Servers");
    MediaLibrary::Environment env;
    env.serversListRoot = (root / "Servers").string();
    // A new library has no server on display yet, so the name from above cannot appear in the next
    // title.
    library = std::make_unique<MediaLibrary>(env, &host);
    cache("10.0.0.7", List());
    // Leaves a date file of length zero, which is not the same as a missing one: the server is
    // selected, but its title says that the thumbnails were not retrieved.
    std::ofstream(root / "Servers" / "10.0.0.7" / "ModificationDate.txt", std::ios::trunc).flush();
    library->attemptURLwithIPaddress(PlString("10.0.0.7"), false, false);
    EXPECT_EQ(library->windowTitle().str(),
              "'10.0.0.7 (unpatched server)' thumbnails not retrieved from http://10.0.0.7/Pexa.  Try the Fetch Thumbnails button.");
}

} // namespace

// The page settings accepted with another subject: the page is shown again,
// rebuilt from the catalogue for that subject.
TEST_F(MediaPagesTest, AcceptedPageSettingsShowThePageOfTheNewSubject) {
    cache("10.0.0.5", List());
    // A QWidget can only be built once a QApplication exists. The window is declared in the test
    // body, so it is gone before TearDown ends the library.
    QWidget window;
    window.resize(1000, 500);
    // The window is the parent and deletes the view, so the view does not outlive the library it
    // was given.
    auto* view = new MediaLibView(&window);
    view->setLibrary(library.get());
    view->resize(800, 400);
    const PlDictionary media = library->palettesForSubject(PlString("Media"));
    // Chooses the page by position: position 1 of Media is folder 2, with Sky and Rain.
    media.setObject(PlString("1"), "CurrentPage");
    view->initWith(media, nullptr);
    EXPECT_EQ(Titles(view->currDict()), (std::vector<std::string>{"Sky", "Rain"}));
    MediaLibView::PageSettings settings;
    settings.cellWidth = 100;
    settings.cellHeight = 95;
    settings.columns = 5;
    // Subject and page change together: position 1 of TexEffects is also its folder 1, so the
    // cells are Blur, which has no folder, and then Glow.
    settings.subjectTitle = QStringLiteral("TexEffects");
    settings.subjectIndex = 1;
    settings.pageNumber = 1;
    view->settingsDidEnd(1000, settings);
    EXPECT_EQ(Titles(view->currDict()), (std::vector<std::string>{"Blur", "Glow"}));
}
