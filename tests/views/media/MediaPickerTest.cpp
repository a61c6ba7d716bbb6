// The media picker over a cached catalogue and a scripted browser: the tab
// table that follows the server's profile type, the clear button's title,
// the folder titles, "Follow Updates" and its three states, showing what a
// layer plays, the recall rules for masters and layers, the remote content
// number and the fetch button's cases. A picture of the window with a
// folder of 200 files.

#include "views/media/MediaPicker.h"

#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUserDefaults.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/VSeparableController.h"
#include "ui/windows/WindowServices.h"
#include "views/media/MatrixView.h"
#include "views/media/MediaLibView.h"
#include "views/media/MediaLibrary.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// The helper below derives a fixture's flags from these numbers: only 9187 makes a layer, and
// everything but 9185 gets a parent that is a server. Both masters therefore have neither layer
// flag nor server role of their own and differ only in pxFixId.
constexpr int kServer = 9185, kOutputMaster = 9186, kLayer = 9187, kGlobalMaster = 9188;

// One entry for each recallPaletteItem call, in the order the picker made them. Of the recalled
// item only its "LibFile" text is kept, which is enough to tell which file went out.
struct Recall {
    std::string fixture;
    std::string cueValName;
    std::string libFile;
    int pbmode;
};

// Plays the browser for the picker: questions are answered from the public fields, and requests
// are counted or recorded. A test changes the fields between two picker calls to change what the
// picker finds, and it resets the counters itself where it compares them with fixed numbers.
class ScriptedBrowser final : public MediaPickerHost {
public:
    std::optional<MediaPickerFixture> currentShownFixtureCell() override { return shown; }
    std::vector<MediaPickerFixture> selectedFixtureCells() override { return selected; }
    // The first fixture in `all` with that name wins and a copy goes out, so changing the test's
    // own `layer` or `master` after SetUp does not change what this returns.
    std::optional<MediaPickerFixture> fixtureWithName(const std::string& name) override {
        for (const MediaPickerFixture& f : all)
            if (f.name == name) return f;
        return std::nullopt;
    }
    // The key is the fixture's name together with the control's name; the id, number and address
    // of the fixture play no part. A test can thus pass a fixture it built itself and still reach
    // the controls SetUp filed under the layer's name.
    std::optional<MediaPickerControl> controlByName(const MediaPickerFixture& f, const std::string& name) override {
        auto it = controls.find({f.name, name});
        if (it == controls.end()) return std::nullopt;
        return it->second;
    }
    // A scan over all controls of the named fixture. It relies on idents being distinct within one
    // fixture, as 41, 42 and 43 are in SetUp; with duplicates the one whose name sorts first would
    // be returned.
    std::optional<MediaPickerControl> controlByIdent(const MediaPickerFixture& f, int ident) override {
        for (const auto& [key, c] : controls)
            if (key.first == f.name && c.ident == ident) return c;
        return std::nullopt;
    }
    std::optional<QPoint> floatingWindowOrigin(const MediaPickerFixture& f) override {
        // Counted before the name is compared, so a request for a fixture without a panel counts
        // as well. An expected count of 0 therefore means the picker did not even ask.
        ++placements;
        if (f.name != panelOf) return std::nullopt;
        return panelOrigin;
    }
    std::string panelOf;
    QPoint panelOrigin;
    int placements = 0;
    void prepareForApplyEdits() override { ++prepared; }
    void applyEdits() override { ++applied; }
    void recallPaletteItem(const MediaPickerFixture& f, const PlDictionary& item, const PlString& cueValName,
                           int pbmode) override {
        recalls.push_back({f.name, cueValName.str(), item.stringForKey("LibFile").str(), pbmode});
    }
    PlString mediaLibraryAddr() override { return PlString(libraryAddr); }
    bool mediaAutoFollowWhenBrowsing() override { return followWhileBrowsing; }
    bool isEventTracking() override { return tracking; }
    void showPaletteController() override {
        // Besides counting, the call moves the state to Shown, so that a later paletteWindow()
        // agrees with it. hidePaletteWindow() does the same with Hidden, and the menu test
        // compares the state as well as the counts.
        ++palettesShown;
        palettes = PaletteWindow::Shown;
    }
    PaletteWindow paletteWindow() override { return palettes; }
    void hidePaletteWindow() override {
        ++palettesHidden;
        palettes = PaletteWindow::Hidden;
    }
    // Absent means that no palette window was made yet, which the picker treats differently from
    // one that was made and put away: see the first two cases of the window menu's test.
    PaletteWindow palettes = PaletteWindow::Absent;
    int palettesHidden = 0;
    void revealPaletteClass(int paletteClass) override { revealed.push_back(paletteClass); }
    int editingFadeModeType() override { return fadeModeType; }
    void setEditingFadeModeType(int type) override { fadeModeType = type; }

    std::optional<MediaPickerFixture> shown;
    std::vector<MediaPickerFixture> selected;
    std::vector<MediaPickerFixture> all;
    std::map<std::pair<std::string, std::string>, MediaPickerControl> controls;
    std::vector<Recall> recalls;
    // Empty unless a test sets it, which stands for a show without a configured media server
    // address.
    std::string libraryAddr;
    bool followWhileBrowsing = true;
    bool tracking = false;
    int prepared = 0;
    int applied = 0;
    int palettesShown = 0;
    std::vector<int> revealed;
    int fadeModeType = 0;
};

MediaPickerFixture Fixture(const std::string& name, int fixId, int profileType = 8, std::uint32_t ip = 0x0a000005) {
    MediaPickerFixture f;
    // The handle is a hash of the name, so two fixtures built with the same name carry the same id
    // within a run. It is an identity only and points at nothing, so it must not be dereferenced.
    f.id = reinterpret_cast<const void*>(std::hash<std::string>{}(name));
    f.name = name;
    f.namePrefix = "Halvor";
    f.pxFixId = fixId;
    f.isLayer = fixId == kLayer;
    f.hasParent = fixId != kServer;
    // Follows hasParent here; a test that needs a parent which is no server has to clear this
    // field afterwards, as the placing test does with its row.
    f.parentIsServer = f.hasParent;
    f.profileType = profileType;
    f.ipAddr = ip;
    return f;
}

PlDictionary E(std::initializer_list<std::pair<platform::PlTextRef, PlObject>> fields) {
    return PlDictionary::dictionaryWith(fields);
}
PlNumber N(int n) { return PlNumber::numberWithInt(n); }

// Encodes a plain 100 by 75 picture in memory. The hue is taken modulo 360 because QColor::fromHsv
// accepts no larger one and the callers pass sums well above that: page 259 with file 0 gives
// 1813, which becomes 13.
std::string Png(int hue) {
    QImage image(100, 75, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue % 360, 150, 210));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Each test gets its own cache folder, library, scripted browser and picker, with one server's
// catalogue in place. The picker is built but not shown, and no layer is shown in the browser
// until a test sets `browser.shown`.
class MediaPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The process number and the test's name both go into the folder's name, so tests running
        // at the same time in several processes do not write into, or delete, each other's cache.
        root = fs::path(tmp ? tmp : "/tmp") / ("picker-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        MediaLibrary::Environment env;
        env.serversListRoot = (root / "Servers").string();
        // Runs the work at once in the calling thread instead of queueing it, so what the library
        // hands over this way needs no event loop to take effect.
        env.performOnMainThread = [](std::function<void()> work) { work(); };
        library = std::make_unique<MediaLibrary>(env, nullptr);
        writeCache();
        library->attemptURLwithIPaddress(PlString("10.0.0.5"), false, false);
        uitest::Alerts().clear();
        // This setting outlives a single test, and the following tests store "YES" or "NO" in it.
        // It is removed before the picker is made, so that each test starts from the same state
        // whatever ran before.
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("MediaPickerLiveUpdate");
        MediaPicker::installHost(&browser);
        layer = Fixture("Halvor Layer 1", kLayer);
        master = Fixture("Halvor Output 1", kOutputMaster);
        browser.all = {layer, master, Fixture("Halvor", kServer), Fixture("Halvor Master", kGlobalMaster)};
        // Ident 41, with the folder in the high byte of the value and the file in the low one:
        // 0x0305 is folder byte 3 and file 5. The two controls after it split this differently,
        // with folder 5 in "Object Library" and file 9 in "Object".
        browser.controls[{layer.name, "Library"}] = MediaPickerControl{41, 10, "Library", 0x0305};
        browser.controls[{layer.name, "Object Library"}] = MediaPickerControl{42, 0, "Object Library", 0x0005};
        browser.controls[{layer.name, "Object"}] = MediaPickerControl{43, 0, "Object", 9};
        picker = std::make_unique<MediaPicker>(library.get());
    }
    // The picker goes first because it was given the library as a plain pointer and calls the
    // installed host. Only then are the host taken out and the library destroyed, and the folder
    // is deleted once the library that reads it is gone.
    void TearDown() override {
        picker.reset();
        MediaPicker::installHost(nullptr);
        library.reset();
        fs::remove_all(root);
        // An alert for which the test queued no answer fails it here, so tests that expect silence
        // need no check of their own.
        EXPECT_TRUE(uitest::Alerts().unexpected().empty());
    }

    // Folders 3 (as page 259), 5 and 7 of the textures; files 5 and 9 in
    // each; 200 files in folder 7; effects in folder 0.
    void writeCache() {
        // The folder is named after the server's address, the same text SetUp hands to the
        // library.
        const fs::path folder = root / "Servers" / "10.0.0.5";
        fs::create_directories(folder / "media_thumbs");
        PlArray media = PlArray::mutableArray();
        // Page 259 is 0x103. Its low byte is 3, so it is titled "003.Folder 259" and a layer's
        // folder byte 3 has to find it, although no page with the number 3 exists.
        for (int page : {259, 5, 7}) {
            char title[32];
            std::snprintf(title, sizeof title, "%03d.Folder %d", page & 255, page);
            // The entry with file number 999 carries the folder's title and is not shown as a
            // file: folder 7 has this entry and 200 others, and the picture test counts exactly
            // 200 cells.
            media.addObject(E({{"file", N(999)}, {"folder", N(page)}, {"name", PlString(title)}}));
            const int files = page == 7 ? 200 : 10;
            for (int file = 0; file < files; ++file) {
                const std::string thumb = "media_thumbs/" + std::to_string(page) + "_" + std::to_string(file) + ".png";
                media.addObject(E({{"file", N(file)}, {"folder", N(page)},
                                   {"name", PlString("Clip " + std::to_string(file) + ".mov")},
                                   {"thumb", PlString(thumb)}, {"time", N(10 + file)}}));
                // Files 8, 17, 26 and so on are listed with a thumbnail path but get no picture on
                // disk, which makes 22 of the 200 in folder 7. The picker thus also has to cope
                // with a thumbnail that is missing from the cache.
                if (file % 9 != 8) std::ofstream(folder / thumb, std::ios::binary) << Png(page * 7 + file * 23);
            }
        }
        // The effects use the same scheme with a 999 entry for the title, but the single effect
        // file has no "folder" key at all.
        const PlDictionary list = PlDictionary::dictionaryWith({
            {"Media", media},
            {"TexEffects", PlArray::arrayWithObjects({E({{"file", N(999)}, {"folder", N(0)}, {"name", PlString("FX")}}),
                                                      E({{"file", N(1)}, {"name", PlString("Blur")}})})},
        });
        ASSERT_TRUE(platform::PlPropertyList::writeToFile(list, PlString((folder / "Index.plist").string()),
                                                          platform::PlPropertyListFormat::Binary));
        std::ofstream(folder / "ModificationDate.txt") << "2026-12-20 10:11:12 +0000";
    }

    int tabCount() const { return picker->mediaTabs()->count(); }
    QString tabTitle(int i) const { return picker->mediaTabs()->cellAtIndex(i)->title; }
    // Marking the tab does not stand for the operator's click by itself, so the tab's action is
    // called by hand after it. Tests that read the clear button, the cue value name or the folder
    // table go through both steps.
    void chooseTab(const QString& title) {
        picker->selectTabWithTitle(title);
        picker->mediaTabSelected();
    }

    fs::path root;
    std::unique_ptr<MediaLibrary> library;
    // Declared before the picker, and so destroyed after it, should the picker still exist when
    // the members go.
    ScriptedBrowser browser;
    std::unique_ptr<MediaPicker> picker;
    MediaPickerFixture layer;
    MediaPickerFixture master;
};

TEST_F(MediaPickerTest, TheTabsFollowTheServersProfileType) {
    struct Row {
        int type;
        int tabs;
        const char* last;
    };
    // Three tables cover the seven types: five tabs for 12 and 17, four for 15 and 18, eight for
    // 8, 19 and 255. The last tab's title is compared too, because "Objects" ends both shorter
    // tables and only the count tells those apart.
    const Row rows[] = {{12, 5, "Objects"}, {17, 5, "Objects"}, {15, 4, "Objects"}, {18, 4, "Objects"},
                        {8, 8, "Obj\nTransitions"}, {19, 8, "Obj\nTransitions"}, {255, 8, "Obj\nTransitions"}};
    for (const Row& r : rows) {
        // One picker runs through all rows, so every step also checks that the tabs of the
        // previous type were replaced and not added to: the count goes 5, 5, 4, 4, 8, 8, 8.
        picker->updateRefControlIdent(Fixture("L", kLayer, r.type));
        EXPECT_EQ(tabCount(), r.tabs) << r.type;
        EXPECT_EQ(tabTitle(tabCount() - 1).toStdString(), r.last) << r.type;
    }
    // Until a layer is known the default table stands.
    MediaPicker fresh(library.get());
    EXPECT_EQ(fresh.mediaTabs()->count(), 8);
    // The addresses are compared, not the contents: the picker has to refer to the shared table
    // itself and not to a copy of it.
    EXPECT_EQ(fresh.mediaTabsArray(), &MediaPicker::mediaTabs_3_5());
}

TEST_F(MediaPickerTest, TheGroupStripShowsThePaletteWindowOnItsClassAndPresetIsPresetMode) {
    picker->show();
    const std::vector<QPushButton*>& strip = picker->groupStripButtons();
    // The rows below index the strip with 0 to 2, so a different number of buttons must stop the
    // test here.
    ASSERT_EQ(strip.size(), 3u);
    struct Row {
        int button; // -1: a call without a sender
        const char* label;
        int modeBefore;
        int revealed;
        int modeAfter;
    };
    // Mode 3 is the preset mode. Clicking "Preset" goes from 0 to 3, and clicking another class
    // takes 3 back to 0 but leaves 1 alone. In the call without a click "Preset" leaves 1 as it
    // is, while "Group" still ends mode 3. In "Group\n12" only the text before the line break is
    // matched, which gives class 137.
    const Row rows[] = {
        {0, nullptr, 0, 124, 3},         // Preset enters preset mode
        {1, nullptr, 3, 125, 0},         // another class leaves it
        {2, nullptr, 1, 137, 1},         // and keeps any other mode
        {-1, "Preset", 1, 124, 1},       // only a click enters it
        {-1, "Group\n12", 3, 137, 0},    // the first line names the class
    };
    for (const Row& r : rows) {
        browser.fadeModeType = r.modeBefore;
        browser.revealed.clear();
        // The browser's counter runs on through the whole test, so each row compares with the
        // value just before its own click. The list of revealed classes is emptied instead, which
        // lets it be compared as a whole.
        const int shownBefore = browser.palettesShown;
        if (r.button >= 0) strip[r.button]->click();
        else MediaPicker::groupStripClicked(QString::fromUtf8(r.label), false);
        EXPECT_EQ(browser.palettesShown, shownBefore + 1) << r.revealed;
        EXPECT_EQ(browser.revealed, std::vector<int>{r.revealed});
        EXPECT_EQ(browser.fadeModeType, r.modeAfter) << r.revealed;
    }
    // A label naming no class shows the window but reveals nothing.
    browser.revealed.clear();
    // The second argument says it is a click, yet an unknown label must not fall back to any
    // class.
    MediaPicker::groupStripClicked(QStringLiteral("Cues"), true);
    EXPECT_TRUE(browser.revealed.empty());
    // The palettes button only shows the window.
    const int shown = browser.palettesShown;
    picker->palettesButton()->click();
    EXPECT_EQ(browser.palettesShown, shown + 1);
    EXPECT_TRUE(browser.revealed.empty());
}

TEST_F(MediaPickerTest, TheFolderTablePassesKeysToTheWindowAndFramesTheFlashedRowInWhite) {
    std::vector<int> offered;
    DkWindowServices services = WindowServices();
    // The services are shared by the whole process, and the replacement refers to `offered` on
    // this function's stack. The saved copy has to go back before the function ends, or a later
    // key press would call into a variable that no longer exists.
    const DkWindowServices saved = services;
    services.handleKeyDown = [&](QKeyEvent& e, QWidget*) {
        // Only Space is reported as taken. Down is declined, which leaves the table free to act on
        // it, and the selection still has to stay on row 0.
        offered.push_back(e.key());
        return e.key() == Qt::Key_Space;
    };
    InstallWindowServices(services);
    picker->show();
    QTableView* table = picker->folderTable();
    picker->selectRow(0, false);
    // Arrow keys do not move the selection: they reach the window's
    // hot-key stop like every other key.
    for (int key : {int(Qt::Key_Down), int(Qt::Key_Space)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(table, &press);
    }
    EXPECT_EQ(offered, (std::vector<int>{Qt::Key_Down, Qt::Key_Space}));
    EXPECT_EQ(picker->selectedRow(), 0);
    InstallWindowServices(saved);

    // Decides whether a row has its white frame by looking at the frame's upper edge: it grabs the
    // table and counts pure white pixels along the top line of the row. More than half the width
    // has to be white, so a few light pixels from text or grid do not count. Grabbing paints the
    // table anew, so no events have to be processed first.
    const auto whiteAlongRow = [&](int row) {
        const QImage shot = table->viewport()->grab().toImage();
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        int white = 0;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, cell.top()) == QColor(Qt::white)) ++white;
        return white > shot.width() / 2;
    };
    // The flash frames one row only, which is why row 0 is checked along with row 1. Ending the
    // flash removes the frame but not the selection: row 1 is still selected at the end of the
    // test.
    picker->selectRow(1, true);
    EXPECT_EQ(picker->flashRow(), 1);
    EXPECT_EQ(picker->selectedRow(), 1);
    EXPECT_TRUE(whiteAlongRow(1));
    EXPECT_FALSE(whiteAlongRow(0));
    picker->endFlash();
    EXPECT_FALSE(whiteAlongRow(1));
    // A row past the end neither flashes nor selects.
    picker->selectRow(99, true);
    EXPECT_EQ(picker->flashRow(), -1);
    EXPECT_EQ(picker->selectedRow(), 1);
}

TEST_F(MediaPickerTest, TheSettingsButtonShowsTheGearInTheTextColour) {
    QPushButton* settings = picker->settingsButton();
    ASSERT_FALSE(settings->icon().isNull()) << "the Gear resource did not load";
    EXPECT_TRUE(settings->text().isEmpty());
    // The icon is 20 smaller than the button in each direction, so it follows the button's size.
    EXPECT_EQ(settings->iconSize(), settings->size() - QSize(20, 20));
    const QImage gear = settings->icon().pixmap(settings->iconSize()).toImage();
    const QColor text = ui::ToQColor(VNSColorCategory::defaultTextColor());
    int inked = 0, other = 0;
    for (int y = 0; y < gear.height(); ++y)
        for (int x = 0; x < gear.width(); ++x) {
            const QColor c = gear.pixelColor(x, y);
            // Pixels along the smoothed edges are partly transparent and their colour is not
            // reliable, so only nearly opaque ones are counted. The comparison uses rgb(), which
            // leaves the alpha out, so a pixel with alpha 252 still matches the text colour.
            if (c.alpha() < 250) continue;
            (c.rgb() == text.rgb() ? inked : other)++;
        }
    // At least a fifth of the picture has to be solid, which an empty or hairline picture would
    // not reach, and none of the solid pixels may have another colour.
    EXPECT_GT(inked, gear.width() * gear.height() / 5);
    EXPECT_EQ(other, 0);
    // The teeth leave the corners clear.
    EXPECT_LT(gear.pixelColor(0, 0).alpha(), 10);
}

TEST_F(MediaPickerTest, AFolderNameIsEditedInPlaceWithUndoAndCancelAndChangesNothing) {
    // The window's hot-key stop would take every key the table passes on.
    std::vector<int> offered;
    DkWindowServices services = WindowServices();
    const DkWindowServices saved = services;
    services.handleKeyDown = [&](QKeyEvent& e, QWidget*) {
        // A held modifier on its own goes on to the window.
        if (e.key() != Qt::Key_Control) offered.push_back(e.key());
        return true;
    };
    InstallWindowServices(services);
    picker->show();
    chooseTab("Textures");
    QTableView* table = picker->mediaLibTable();
    // Row 1 is page 5 and column 1 its name. Column 0 holds the folder's number and must not offer
    // an editor.
    const QModelIndex name = table->model()->index(1, 1);
    EXPECT_FALSE(table->model()->flags(table->model()->index(1, 0)) & Qt::ItemIsEditable);
    ASSERT_TRUE(table->model()->flags(name) & Qt::ItemIsEditable);

    // Both ways out must leave the title as it was: Escape drops the text, and Return ends the
    // edit without storing it. The second round also shows that the cell can be edited again after
    // a cancelled edit.
    for (int ending : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        SCOPED_TRACE(ending == Qt::Key_Escape ? "cancelled" : "ended");
        table->edit(name);
        auto* editor = table->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // The editor holds the whole title, number and all.
        EXPECT_EQ(editor->text(), QStringLiteral("005.Folder 5"));
        // End removes any selection and puts the caret last. Without it, typing could replace a
        // title that the editor had selected on opening.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, "ish");
        EXPECT_EQ(editor->text(), QStringLiteral("005.Folder 5ish"));
        // One undo has to take back all three typed letters together, not just the last one.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->text(), QStringLiteral("005.Folder 5"));
        QTest::keyClicks(editor, "!");
        QTest::keyClick(editor, static_cast<Qt::Key>(ending));
        // A closed editor is deleted later through a posted event. No event loop runs here, so the
        // event is delivered by hand; otherwise findChild would still find the old editor, now and
        // in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(table->findChild<QLineEdit*>(), nullptr);
        EXPECT_EQ(name.data().toString(), QStringLiteral("Folder 5"));
        EXPECT_EQ(picker->mediaLibAtRow(1).stringForKey("Title").str(), "005.Folder 5");
    }
    // None of the letters, End, Escape, Return or the undo may have reached the window's hot keys
    // while the editor was open, since the stop would have taken them away from it.
    EXPECT_TRUE(offered.empty()) << testing::PrintToString(offered);
    InstallWindowServices(saved);
}

TEST_F(MediaPickerTest, TheClearButtonNamesTheTabAndTheTableShowsTrimmedFolderTitles) {
    chooseTab("Textures");
    EXPECT_EQ(picker->clearButton()->text().toStdString(), "Clear Texture");
    chooseTab("FX 1");
    EXPECT_EQ(picker->clearButton()->text().toStdString(), "Clear FX 1");
    EXPECT_EQ(picker->mediaTabCueValName().str(), "Effect 1");
    struct Row {
        PlDictionary folder;
        const char* shown;
    };
    // The title is cut only where it starts with the folder's own number in three digits.
    // "003.Clouds" for page 3 loses number and full stop; "003 Clouds" loses just the number, so
    // its space stays; "003" and "003." become empty. "004.Clouds" does not match page 3, and a
    // folder without a page number has nothing to match, so both stay whole.
    const Row rows[] = {
        {E({{"PageNumber", N(3)}, {"Title", PlString("003.Clouds")}}), "Clouds"},
        {E({{"PageNumber", N(3)}, {"Title", PlString("003 Clouds")}}), " Clouds"},
        {E({{"PageNumber", N(3)}, {"Title", PlString("003")}}), ""},
        {E({{"PageNumber", N(3)}, {"Title", PlString("003.")}}), ""},
        {E({{"PageNumber", N(3)}, {"Title", PlString("004.Clouds")}}), "004.Clouds"},
        {E({{"Title", PlString("003.Clouds")}}), "003.Clouds"},
    };
    for (const Row& r : rows) EXPECT_EQ(MediaPicker::folderTitle(r.folder).str(), r.shown);

    chooseTab("Textures");
    QTableView* table = picker->mediaLibTable();
    // The rows stand as the catalogue lists the folders: 259, 5, 7. The first column shows the
    // full page number 259 and not the 003 of the title.
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->index(0, 0).data().toString().toStdString(), "259");
    EXPECT_EQ(table->model()->index(1, 1).data().toString().toStdString(), "Folder 5");
    EXPECT_FALSE(table->isColumnHidden(0));
    chooseTab("FX 2");
    EXPECT_TRUE(table->isColumnHidden(0));
    // A row beyond the table changes nothing.
    chooseTab("Textures");
    picker->selectRow(1, false);
    // With three folders, row 3 is the first one past the end. The call also asks for a flash,
    // which must not start either.
    picker->selectRow(3, true);
    EXPECT_EQ(picker->selectedRow(), 1);
    EXPECT_EQ(picker->flashRow(), -1);
}

TEST_F(MediaPickerTest, FollowingShowsTheFolderAndFileTheLayerPlays) {
    browser.shown = layer;
    picker->showMediaLibraryWindow();
    // Setting the state alone does not start following; the button's action after it reads the
    // state, looks up the shown layer and stores the setting. The two calls together do what a
    // click on the button does when following is off.
    picker->setLiveUpdateState(1);
    picker->liveUpdateClicked();
    EXPECT_EQ(picker->refFixtureName(), layer.name);
    EXPECT_EQ(picker->refControlIdent(), 41);
    EXPECT_EQ(picker->liveUpdateButton()->text().toStdString(), "Following 'Halvor Layer 1'");
    EXPECT_EQ(platform::PlUserDefaults::standardUserDefaults()->stringForKey("MediaPickerLiveUpdate").str(), "YES");
    // 0x0305 on the library and file pair: folder byte 3 is page 259, file 5.
    EXPECT_EQ(picker->selectedRow(), 0);
    EXPECT_EQ(picker->mediaLibView()->currDict().intForKey("PageNumber"), 259);
    ASSERT_NE(picker->mediaLibView()->matrix()->selectedCell(), nullptr);
    EXPECT_EQ(picker->mediaLibView()->matrix()->selectedCell()->dict.stringForKey("LibFile").str(), "259.005");

    // The object library of another type: folder from its low byte, the
    // file from the layer's "Object".
    picker->updateWithRawVal(0x0005, browser.controls[{layer.name, "Object Library"}], layer);
    EXPECT_EQ(picker->mediaLibView()->currDict().intForKey("PageNumber"), 5);
    EXPECT_EQ(picker->mediaLibView()->matrix()->selectedCell()->dict.stringForKey("LibFile").str(), "005.009");
    // A folder the library lacks clears the file selection.
    picker->showLib(9, 1);
    EXPECT_EQ(picker->mediaLibView()->matrix()->selectedCell(), nullptr);

    // The layer changes: the next fixture update follows it.
    browser.controls[{layer.name, "Library"}].value = 0x0703;
    MediaPicker::installHost(&browser);
    picker->updateRefFixtureNames({layer.name, master.name});
    EXPECT_EQ(picker->mediaLibView()->currDict().intForKey("PageNumber"), 7);
    EXPECT_EQ(picker->mediaLibView()->matrix()->selectedCell()->dict.stringForKey("LibFile").str(), "007.003");
    // Not while an event is tracked; and a layer no longer there is let go.
    browser.controls[{layer.name, "Library"}].value = 0x0509;
    // The value now says folder 5 and file 9, but while the operator is dragging or holding a
    // button the picker must not change under the mouse, so folder 7 stays.
    browser.tracking = true;
    picker->updateRefFixtureNames({layer.name});
    EXPECT_EQ(picker->mediaLibView()->currDict().intForKey("PageNumber"), 7);
    browser.tracking = false;
    // The list holds only the master, so the layer that was followed is dropped and its name
    // becomes empty.
    picker->updateRefFixtureNames({master.name});
    EXPECT_EQ(picker->refFixtureName(), "");
}

TEST_F(MediaPickerTest, BrowsingByHandPutsFollowingIntoItsMixedStateWhichCountsAsOff) {
    browser.shown = layer;
    picker->showMediaLibraryWindow();
    picker->setLiveUpdateState(1);
    picker->liveUpdateClicked();
    // The tab strip never counts as browsing.
    picker->smartLiveUpdateOrBrowsing(picker->mediaTabs());
    EXPECT_EQ(picker->liveUpdateState(), 1);
    picker->smartLiveUpdateOrBrowsing(picker->mediaLibTable());
    EXPECT_EQ(picker->liveUpdateState(), -1);
    EXPECT_FALSE(picker->isLiveUpdate());
    EXPECT_EQ(picker->liveUpdateButton()->text().toStdString(), "Browsing... (Follow Updates Off)");
    const int row = picker->selectedRow();
    // The layer moves to folder 7 while the state is mixed. The selected row must stay where the
    // operator put it, which shows that -1 is handled as off and not as a second kind of on.
    browser.controls[{layer.name, "Library"}].value = 0x0703;
    picker->updateRefFixtureNames({layer.name});
    EXPECT_EQ(picker->selectedRow(), row);
    // The clear button puts it back on.
    browser.selected = {layer};
    // Clearing acts on the selected fixtures, so one has to be selected first; it is a layer, for
    // which no alert comes up.
    picker->clearClicked();
    EXPECT_EQ(picker->liveUpdateState(), 1);
    // Without the preference browsing leaves it on; a click turns it off.
    browser.followWhileBrowsing = false;
    picker->smartLiveUpdateOrBrowsing(picker->mediaLibTable());
    EXPECT_EQ(picker->liveUpdateState(), 1);
    // From 1 a click goes to 0 and not to the mixed state, which only browsing can bring about.
    // "NO" is stored at once.
    picker->liveUpdateButton()->click();
    EXPECT_EQ(picker->liveUpdateState(), 0);
    EXPECT_EQ(picker->liveUpdateButton()->text().toStdString(), "Follow Updates");
    EXPECT_EQ(platform::PlUserDefaults::standardUserDefaults()->stringForKey("MediaPickerLiveUpdate").str(), "NO");
}

TEST_F(MediaPickerTest, OnlyTheOperatorsClickOnAFolderCountsAsBrowsingNotTheTableTakingTheKeyboard) {
    browser.shown = layer;
    picker->showMediaLibraryWindow();
    picker->setLiveUpdateState(1);
    picker->liveUpdateClicked();
    QTableView* table = picker->mediaLibTable();
    ASSERT_GE(table->model()->rowCount(), 2);
    const int shownFolder = picker->selectedRow();
    // The window coming to the front hands the table the keyboard, which
    // gives a table without a current row its first one: no browsing.
    table->selectionModel()->clearCurrentIndex();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    // The event is sent straight to the table, so the test does not depend on the window system
    // granting it focus.
    QApplication::sendEvent(table, &focusIn);
    EXPECT_EQ(picker->liveUpdateState(), 1);
    EXPECT_EQ(picker->liveUpdateButton()->text().toStdString(), "Following 'Halvor Layer 1'");
    EXPECT_EQ(picker->selectedRow(), shownFolder);
    // A click on another folder is browsing, and shows that folder's files.
    const int other = shownFolder == 0 ? 1 : 0;
    // The table needs a known size, so that the row about to be clicked lies inside its visible
    // part.
    table->resize(300, 300);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(other, 1)).center());
    EXPECT_EQ(picker->selectedRow(), other);
    EXPECT_EQ(picker->liveUpdateState(), -1);
    EXPECT_EQ(picker->mediaLibView()->currPane(), other);
}

TEST_F(MediaPickerTest, TheWindowMenusItemShowsAndPutsAwayThePickerWithThePaletteWindow) {
    using Palettes = MediaPickerHost::PaletteWindow;
    struct Case {
        const char* what;
        bool made;       // the picker's window made by an earlier show
        bool shown;      // and on screen
        bool pinned;     // a floating panel
        bool key;        // the window in front
        Palettes palettes;
        bool shownAfter;
        int palettesShown;
        Palettes palettesAfter;
    } cases[] = {
        {"never shown, no palettes yet: only the picker", false, false, false, false, Palettes::Absent, true, 0, Palettes::Absent},
        {"never shown, palettes put away: both", false, false, false, false, Palettes::Hidden, true, 1, Palettes::Shown},
        {"in front: both go", true, true, false, true, Palettes::Shown, false, 0, Palettes::Hidden},
        {"in front, no palettes: it goes", true, true, false, true, Palettes::Absent, false, 0, Palettes::Absent},
        {"a pinned panel behind: both go", true, true, true, false, Palettes::Shown, false, 0, Palettes::Hidden},
        {"in front with the palettes put away: both come", true, true, false, true, Palettes::Hidden, true, 1, Palettes::Shown},
        {"behind others: both come forward", true, true, false, false, Palettes::Absent, true, 1, Palettes::Shown},
        {"put away: palettes first, then the picker", true, false, false, false, Palettes::Shown, true, 1, Palettes::Shown},
    };
    QWidget other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new picker for each case, since a window once made stays with its picker; only a fresh
        // one can stand for "never shown".
        picker = std::make_unique<MediaPicker>(library.get());
        if (c.made) {
            picker->showMediaLibraryWindow();
            picker->separableController()->setIsAlwaysOnTop(c.pinned);
            if (!c.shown) picker->window()->hide();
        }
        if (c.shown) {
            if (c.key) {
                picker->window()->activateWindow();
                QApplication::setActiveWindow(picker->window());
            } else {
                // A second window takes the front place, so the picker is on screen but not
                // active. The check after it makes sure the activation really worked before the
                // case is judged.
                other.show();
                other.activateWindow();
                QApplication::setActiveWindow(&other);
            }
            ASSERT_EQ(picker->window()->isActiveWindow(), c.key);
        }
        // Set after the preparations, because the earlier show may have asked the browser for
        // things itself. From here on the count belongs to the menu item alone.
        browser.palettes = c.palettes;
        browser.palettesShown = 0;
        picker->showOrHideMediaLibraryWindow();
        EXPECT_EQ(picker->isVisible(), c.shownAfter);
        EXPECT_EQ(browser.palettesShown, c.palettesShown);
        EXPECT_EQ(browser.palettes, c.palettesAfter);
        other.hide();
    }
    // Pinning and showing leave settings behind that outlive this test and would change where, and
    // as what kind of window, the next picker opens.
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("isAlwaysOnTop Media Picker");
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("NSWindow Frame Media Picker");
}

TEST_F(MediaPickerTest, TheTabsShareTheStripsWidthAsTheWindowIsResized) {
    picker->showMediaLibraryWindow();
    QWidget* window = picker->window();
    MatrixView* tabs = picker->mediaTabs();
    // Reads the last cell anew on every call, because a resize lays the tabs out again.
    const auto lastRight = [tabs] { return tabs->cellAtIndex(tabs->count() - 1)->frame.right(); };
    // The widths shrink first and then grow, so tabs that only ever stretch or only ever shrink
    // would be noticed.
    for (const int width : {1100, 700, 900}) {
        SCOPED_TRACE(width);
        window->resize(width, window->height());
        QApplication::processEvents();
        // The last tab ends near the strip's right edge, whatever the width.
        EXPECT_GT(lastRight(), tabs->width() - 60);
        EXPECT_LE(lastRight(), tabs->width());
    }
}

TEST_F(MediaPickerTest, DraggingOverTheFolderTableLeavesTheFolderThatWasPressed) {
    picker->showMediaLibraryWindow();
    QTableView* table = picker->mediaLibTable();
    table->resize(300, 300);
    ASSERT_GE(table->model()->rowCount(), 3);
    const auto centre = [table](int row) { return table->visualRect(table->model()->index(row, 1)).center(); };
    // The event reports no newly pressed button but the left one as held, which is what makes a
    // move a drag. By default a table moves its selection along with such a drag.
    const auto drag = [table](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, table->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
    };
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(picker->selectedRow(), 0);
    // Across the other folders, a few points at a time.
    for (int row = 1; row < 3; ++row) {
        drag(centre(row) - QPoint(0, 3));
        drag(centre(row));
    }
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, centre(2));
    // Neither the drag nor the release over row 2 may choose a folder; the press on row 0 has
    // decided, for the table and for the pane of files beside it.
    EXPECT_EQ(picker->selectedRow(), 0);
    EXPECT_EQ(picker->mediaLibView()->currPane(), 0);
}

TEST_F(MediaPickerTest, AChosenItemIsRecalledOnLayersAndOnOutputMastersOnlyForEffects) {
    const PlDictionary item = E({{"LibFile", PlString("005.009")}});
    const MediaPickerFixture server = Fixture("Halvor", kServer), global = Fixture("Halvor Master", kGlobalMaster);
    struct Row {
        const char* tab;
        std::vector<MediaPickerFixture> selected;
        std::vector<std::string> recalled;
        bool alert;
    };
    // An output master takes effects but no textures. Alone with a texture it gets nothing and an
    // alert explains why; next to a layer it is passed over without a word. The server and the
    // global master are passed over in the same way, so the last row recalls on the layer only.
    const Row rows[] = {
        {"Textures", {master}, {}, true},
        {"Textures", {master, layer}, {"Halvor Layer 1"}, false},
        {"FX 2", {master}, {"Halvor Output 1"}, false},
        {"Textures", {server, global, layer}, {"Halvor Layer 1"}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tab);
        chooseTab(r.tab);
        browser.selected = r.selected;
        browser.recalls.clear();
        browser.prepared = browser.applied = 0;
        uitest::Alerts().clear();
        // The answer has to be queued before the call, since the alert is answered while
        // executeMediaLibEntry runs. Only the row that expects an alert queues one, so a surprise
        // alert in another row also fails in TearDown.
        if (r.alert) uitest::Alerts().answer("OK");
        picker->executeMediaLibEntry(item);
        std::vector<std::string> recalled;
        for (const Recall& c : browser.recalls) {
            recalled.push_back(c.fixture);
            EXPECT_EQ(c.pbmode, 6);
            EXPECT_EQ(c.libFile, "005.009");
            EXPECT_EQ(c.cueValName, picker->mediaTabCueValName().str());
        }
        EXPECT_EQ(recalled, r.recalled);
        // Editing is prepared once per chosen item, however many fixtures take it, and even in the
        // row where no fixture does.
        EXPECT_EQ(browser.prepared, 1);
        EXPECT_GE(browser.applied, 1);
        // This must stop the test on a wrong count, because the next check reads the first alert.
        ASSERT_EQ(uitest::Alerts().shown().size(), r.alert ? 1u : 0u);
        if (r.alert) {
            EXPECT_EQ(uitest::Alerts().shown()[0].title, "Master Fixture");
        }
    }
}

TEST_F(MediaPickerTest, ARemoteContentNumberSelectsATexture) {
    chooseTab("FX 1");
    // The top byte is the file, the next one the folder, and the low 16 bits must be 0 for a
    // texture. 0x09050001 has a 1 there, so even the tab stays. 0x09050000 is file 9 in folder 5:
    // the picker changes to "Textures" by itself and selects "005.009".
    picker->handleRemoteContentID(0x09050001); // not a texture
    EXPECT_EQ(picker->mediaTabs()->selectedCell()->title.toStdString(), "FX 1");
    picker->handleRemoteContentID(0x09050000);
    EXPECT_EQ(picker->mediaTabs()->selectedCell()->title.toStdString(), "Textures");
    EXPECT_EQ(picker->mediaLibView()->currDict().intForKey("PageNumber"), 5);
    ASSERT_NE(picker->mediaLibView()->matrix()->selectedCell(), nullptr);
    EXPECT_EQ(picker->mediaLibView()->matrix()->selectedCell()->dict.stringForKey("LibFile").str(), "005.009");
}

TEST_F(MediaPickerTest, TheFetchButtonAsksOnlyWhenThereIsAServerToAskAbout) {
    // No layer shown, an address configured: nothing without the flag; with
    // it a forced fetch from that address, unasked.
    browser.libraryAddr = "10.0.0.9";
    // Without the flag the library stays at the address SetUp gave it, although another one is
    // configured.
    picker->refreshThumbnails(false);
    EXPECT_EQ(library->attemptServer()->ipAddrStr.str(), "10.0.0.5");
    picker->refreshThumbnails(true);
    library->joinFetchThread();
    EXPECT_TRUE(uitest::Alerts().shown().empty());
    EXPECT_EQ(library->attemptServer()->ipAddrStr.str(), "10.0.0.9");
    // The fetch's end comes through the main loop.
    for (int i = 0; i < 100 && library->isLocked(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(library->isLocked());

    // A layer shown: the alert; "Clear" empties only that server's cache.
    browser.shown = layer;
    // The button's title contains the layer's name prefix "Halvor", not its full name "Halvor
    // Layer 1": the cache belongs to the server and not to one layer.
    uitest::Alerts().answer("Clear 'Halvor' Cache");
    picker->refreshThumbnails(true);
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    const platform::PlAlertRequest alert = uitest::Alerts().shown()[0];
    EXPECT_EQ(alert.title, "Fetch thumbnails");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Fetch", "Clear 'Halvor' Cache", "Cancel"}));
    EXPECT_NE(alert.text.find("'Fetch' will get thumbnails from 'Halvor' http://10.0.0.5."), std::string::npos);
    EXPECT_EQ(alert.checkBoxTitle, "Tell Pexa to rescan media first\n(temporarily affects Pexa performance)");
    // Clearing removes the server's folder from disk, and the window's title changes with it to
    // say that nothing is left to show.
    EXPECT_FALSE(fs::exists(root / "Servers" / "10.0.0.5"));
    EXPECT_EQ(library->windowTitle().str(), "No Media.  Hit the Fetch Thumbnails button");

    // "Cancel" does nothing; the rescan switch is remembered only by a fetch.
    uitest::Alerts().answer("Cancel", true);
    picker->refreshThumbnails(true);
    EXPECT_FALSE(MediaPicker::genThumbsChoice());
}

TEST_F(MediaPickerTest, ThePickerIsADetachablePanePlacedUnderTheLayersPanelOnce) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    // Something to hold Shift down on, as the operator would on any window.
    QWidget keyboard;
    // The widget must be shown first: it has no window handle before that, and the key is sent to
    // the handle.
    keyboard.show();
    struct Case {
        const char* what;
        bool savedFrame;
        bool shift;
        bool layerShown;
        int placements;
        QPoint at; // (0, 0): where the pane makes its window
        // Where the panel proposes the corner; the test's screen is small.
        QPoint panelOrigin = {0, 12};
    } cases[] = {
        {"no saved frame: under the panel", false, false, true, 1, {0, 12}},
        {"a saved frame stays", true, false, true, 0, {40, 40}},
        {"Shift places it all the same", true, true, true, 1, {0, 12}},
        {"no layer shown: nothing places it", false, false, false, 0, {}},
        {"a panel low on the screen: the window is lifted onto it", false, false, true, 1, {}, {0, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picker.reset();
        defaults->removeObjectForKey("NSWindow Frame Media Picker");
        // Left, top, width and height of the window as text. The case without Shift expects to
        // find its corner (40, 40) again.
        if (c.savedFrame) defaults->setObject(PlString("40 40 900 582"), "NSWindow Frame Media Picker");
        browser.shown = c.layerShown ? std::optional<MediaPickerFixture>(layer) : std::nullopt;
        browser.panelOf = layer.name;
        browser.panelOrigin = c.panelOrigin;
        browser.placements = 0;
        picker = std::make_unique<MediaPicker>(library.get());
        VSeparableController* pane = picker->separableController();
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->getBaseView()->isAncestorOf(picker->folderTable()));
        // Nothing is on screen until the picker is shown.
        EXPECT_EQ(picker->window(), nullptr);
        EXPECT_FALSE(picker->isVisible());
        // Sent to the window's handle and not to the widget, so that it passes through Qt's own
        // key handling, which keeps the record of the modifiers held down. The release right after
        // the show keeps Shift from leaking into the next case.
        if (c.shift) QTest::keyPress(keyboard.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        picker->showMediaLibraryWindow();
        if (c.shift) QTest::keyRelease(keyboard.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
        // The pane's window is the picker's.
        ASSERT_NE(picker->window(), nullptr);
        EXPECT_EQ(picker->window(), static_cast<QWidget*>(pane->separateWindow()));
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(browser.placements, c.placements);
        // Placing moves the window's corner; a saved or made frame is the
        // window's own rectangle, without the system's border.
        const QRect room = picker->window()->screen()->availableGeometry();
        // QPoint::isNull() is true only for (0, 0), so the expected corner (0, 12) does not end up
        // in this branch.
        if (c.placements && c.at.isNull()) {
            EXPECT_EQ(picker->window()->frameGeometry().bottom(), room.bottom());
            EXPECT_GE(picker->window()->frameGeometry().top(), room.top());
        } else if (c.placements)
            EXPECT_EQ(picker->window()->pos(), c.at);
        else if (!c.at.isNull())
            EXPECT_EQ(picker->window()->geometry().topLeft(), c.at);
        else
            EXPECT_EQ(picker->window()->geometry().topLeft(), QPoint(100, 100 - DkThemePexaWindow::kTitleBarHeight));
        // Only the first show places it.
        picker->window()->move(10, 10);
        picker->showMediaLibraryWindow();
        EXPECT_EQ(browser.placements, c.placements);
        EXPECT_EQ(picker->window()->pos(), QPoint(10, 10));
        // The window says what it shows, not the pane's name.
        EXPECT_NE(picker->window()->windowTitle(), QStringLiteral("Media Picker"));
        // Closing it and showing it again keeps the one window.
        QWidget* window = picker->window();
        picker->closeButton()->click();
        EXPECT_FALSE(picker->isVisible());
        picker->showMediaLibraryWindow();
        EXPECT_EQ(picker->window(), window);
        EXPECT_TRUE(picker->isVisible());
    }
    defaults->removeObjectForKey("NSWindow Frame Media Picker");
}

TEST_F(MediaPickerTest, ThePrefsFloatingSettingIsThePanesPin) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    for (const bool floating : {true, false}) {
        SCOPED_TRACE(floating);
        picker.reset();
        // Stored before the picker is made, since the pane takes its pin from this setting for its
        // first window.
        defaults->setBool(floating, "isAlwaysOnTop Media Picker");
        picker = std::make_unique<MediaPicker>(library.get());
        picker->showMediaLibraryWindow();
        auto* window = dynamic_cast<DkThemePexaWindow*>(picker->window());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->isPanel(), floating);
        EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), floating);
        // The preference changes while it is shown: the pin follows, the
        // window stays on screen.
        picker->setFloating(!floating);
        EXPECT_EQ(window->isPanel(), !floating);
        EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), !floating);
        ASSERT_NE(picker->separableController()->thumbTackButtonView(), nullptr);
        EXPECT_EQ(picker->separableController()->thumbTackButtonView()->isChecked(), !floating);
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(defaults->boolForKey("isAlwaysOnTop Media Picker"), !floating);
    }
    defaults->removeObjectForKey("isAlwaysOnTop Media Picker");
    defaults->removeObjectForKey("NSWindow Frame Media Picker");
}

TEST_F(MediaPickerTest, APictureOfTheWindowWithAFolderOfTwoHundredFiles) {
    browser.shown = layer;
    browser.controls[{layer.name, "Library"}].value = 0x0703;
    picker->showMediaLibraryWindow();
    picker->window()->resize(1100, 700);
    picker->setLiveUpdateState(1);
    picker->liveUpdateClicked();
    // Lets the new size and the followed folder reach the layout before the cells are counted and
    // the picture is taken.
    QApplication::processEvents();
    // All 200 files get a cell, those without a picture on disk included.
    EXPECT_EQ(picker->mediaLibView()->matrix()->count(), 200);
    EXPECT_EQ(picker->mediaTabs()->count(), 8);
    const QImage shot = uitest::GrabAndSave(*picker->window(), "media_picker");
    EXPECT_EQ(shot.size(), picker->window()->size());
}

// The owner of the row that shows the picker proposes where its window goes:
// the first time a row of a server's fixture shows it, unless a frame was
// saved for the window; never again after that. A place near the screen's
// foot is taken only as far as the window stays on the screen.
TEST_F(MediaPickerTest, TheFirstPlacingRowPutsTheWindowAtItsOwnersFrameUnlessAFrameWasSaved) {
    const std::string key = "NSWindow Frame Media Picker";
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    struct Case {
        const char* what;
        bool saved;
        bool ofAServer;
        bool nearTheFoot;
        // Placing needs both a server's fixture and no saved frame; the last case meets both and
        // differs only in where the proposal lies.
        bool placed;
    } cases[] = {{"no saved frame", false, true, false, true},
                 {"a saved frame", true, true, false, false},
                 {"a fixture of no server", false, false, false, false},
                 {"a place near the screen's foot", false, true, true, true}};
    for (const Case& c : cases) {
        picker.reset();
        if (c.saved)
            defaults->setObject(PlString("40 50 300 200"), key);
        else
            defaults->removeObjectForKey(key);
        picker = std::make_unique<MediaPicker>(library.get());
        // Made by a show that nothing places (no layer is shown), then put
        // away, at a size that fits the test's small screen.
        browser.shown = std::nullopt;
        picker->showMediaLibraryWindow();
        ASSERT_NE(picker->window(), nullptr) << c.what;
        picker->window()->hide();
        picker->window()->resize(300, 200);
        ASSERT_NE(picker->window()->screen(), nullptr);
        const QRect room = picker->window()->screen()->availableGeometry();
        // The window is 300 by 200, so a corner 100 to the left of and 50 above the screen's lower
        // right one would let it hang over both edges, and it has to be moved back. The other
        // proposal, 21 and 12 from the upper left, fits as it is and differs from the saved corner
        // (40, 50).
        const QPoint proposed = c.nearTheFoot ? room.bottomRight() - QPoint(100, 50) : room.topLeft() + QPoint(21, 12);
        MediaPickerFixture row = layer;
        row.parentIsServer = c.ofAServer;
        int asked = 0;
        // The callback gets the picker's own window and answers with a frame in screen
        // coordinates. It is larger than the window was made above, but the checks look only at
        // where a corner ends up.
        picker->showMediaLibraryWindow(nullptr, "Library", row, [&](QWidget* window) {
            ++asked;
            EXPECT_EQ(window, picker->window());
            return QRect(proposed, QSize(800, 400));
        });
        // Where nothing is to be placed the owner is not even asked, instead of being asked and
        // ignored.
        EXPECT_EQ(asked, c.placed ? 1 : 0) << c.what;
        const QRect frame = picker->window()->frameGeometry();
        if (c.nearTheFoot) {
            EXPECT_EQ(frame.bottomRight(), room.bottomRight()) << c.what << ": the window left the screen";
        } else {
            // Compares two truths: in the placed case the corner must be the proposed one, and in
            // the others it must not be.
            EXPECT_EQ(frame.topLeft() == proposed, c.placed) << c.what;
        }
        picker->window()->move(room.topLeft() + QPoint(60, 70));
        // The same row and the same proposal again. The window has to stay where it was moved by
        // hand, also in the two cases in which the first row did not place it.
        picker->showMediaLibraryWindow(nullptr, "Library", row, [&](QWidget*) {
            ++asked;
            return QRect(proposed, QSize(800, 400));
        });
        EXPECT_EQ(picker->window()->pos(), room.topLeft() + QPoint(60, 70)) << c.what << ": a later show moved the window";
    }
    // The picker goes before its key is removed, so nothing it might still do with its window can
    // bring the setting back.
    picker.reset();
    defaults->removeObjectForKey(key);
}

} // namespace
