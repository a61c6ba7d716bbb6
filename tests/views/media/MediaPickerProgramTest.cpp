// The media catalogue and picker in the program's own composition: the
// fixture menu's request to fetch the show's media server reaches the
// picker through the main controller, the catalogue arrives from a server
// on a loopback address into the program's own cache folder, the refresh
// notice comes back to the controller and the update count is kept in the
// settings; a remote content number then shows its texture. The main
// window hands the "RemoteContentID" notification of another process to the
// picker service.

#include "MediaTestServer.h"
#include "app/PxOController.h"
#include "app/PxProgram.h"
#include "app/StartupTestSupport.h"
#include "app/window/PxMainWindow.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "ui/kit/UiTestKit.h"
#include "views/media/MatrixView.h"
#include "views/media/MediaLibView.h"
#include "views/media/MediaLibrary.h"
#include "views/media/MediaPicker.h"
#include "views/media/MediaPickerProgram.h"

#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

std::string Xml(const platform::PlObject& o) {
    const platform::PlData d = platform::PlPropertyList::dataWithPropertyList(o, platform::PlPropertyListFormat::XML);
    return std::string(reinterpret_cast<const char*>(d.bytes()), d.length());
}

class MediaPickerProgram : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        if (program) {
            program->controller().playthreadCanRun.store(false);
            program->controller().playthreadRunning.store(false);
            program.reset();
        }
        StartupFixture::TearDown();
    }
    std::unique_ptr<PxProgram> program;
};

TEST_F(MediaPickerProgram, TheFixtureMenusFetchRequestFillsTheProgramsCacheAndThePickerShowsIt) {
    mediatest::MediaTestServer server;
    ASSERT_TRUE(server.ok());
    PlArray media = PlArray::mutableArray();
    media.addObject(PlDictionary::dictionaryWith(
        {{"file", PlNumber::numberWithInt(999)}, {"folder", PlNumber::numberWithInt(4)}, {"name", PlString("004.Sea")}}));
    for (int file = 1; file <= 3; ++file)
        media.addObject(PlDictionary::dictionaryWith({{"file", PlNumber::numberWithInt(file)},
                                                      {"folder", PlNumber::numberWithInt(4)},
                                                      {"name", PlString("Wave " + std::to_string(file))},
                                                      {"thumb", PlString("media_thumbs/004/" + std::to_string(file) + ".png")}}));
    server.page("/Pexa/PxO_Media_List.txt", Xml(PlDictionary::dictionaryWith({{"Media", media}})));
    server.page("/Pexa/ModificationDate.txt", "2026-12-24 08:00:00 +0000");
    for (int file = 1; file <= 3; ++file) server.page("/Pexa/media_thumbs/004/" + std::to_string(file) + ".png", "P");

    program = std::make_unique<PxProgram>(Environment());
    program->install();
    program->wake(false);
    PxOController& c = program->controller();
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_TRUE(pxmedia::MediaPickerInstalled());
    MediaLibrary& library = MediaLibrary::instance();
    const int before = library.updateCount();

    // The fixture menu's "Fetch thumbnails" for the show's media server,
    // which has no thumbnails in the cache yet.
    alerts.answer("Attempt to retrieve anyway");
    c.showData.setObject(PlString(server.address()), "LibraryAddr");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(
        kConsoleNotification, platform::PlObject(),
        PlDictionary::dictionaryWith({{"NotificationType", PlNumber::numberWithInt(11)},
                                      {"LibraryAddr", PlString(server.address())}}));
    for (int i = 0; i < 400 && (library.updateCount() == before || library.isLocked()); ++i) {
        c.update();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(library.updateCount(), before + 1) << "the refresh completed";
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Generating Thumbnails"});
    for (int i = 0; i < 3; ++i) c.update(); // the refresh notice (type 9)

    const fs::path cache = fs::path(c.environment().applicationSupportPath) / "Servers" / server.address();
    EXPECT_TRUE(fs::exists(cache / "Index.plist"));
    EXPECT_TRUE(fs::exists(cache / "media_thumbs/004/2.png"));
    EXPECT_EQ(server.countOf("/Pexa/media_thumbs/004/3.png"), 1);
    EXPECT_EQ(c.defaults().integerForKey("UpdateCount"), before + 1);
    EXPECT_EQ(c.showData.stringForKey("LibraryAddr").str(), "http://" + server.address() + "/");

    MediaPicker* picker = MediaPicker::existingInstance();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_NE(picker->window()->windowTitle().toStdString().find("Last updated"), std::string::npos)
        << picker->window()->windowTitle().toStdString();
    ASSERT_EQ(picker->mediaLibTable()->model()->rowCount(), 1);
    EXPECT_EQ(picker->mediaLibView()->matrix()->count(), 3);

    // Another program names texture folder 4, file 2.
    picker->handleRemoteContentID((2 << 24) | (4 << 16));
    ASSERT_NE(picker->mediaLibView()->matrix()->selectedCell(), nullptr);
    EXPECT_EQ(picker->mediaLibView()->matrix()->selectedCell()->dict.stringForKey("LibFile").str(), "004.002");
}

class RecordingPickerService final : public MediaPickerService {
public:
    void refreshThumbnailsClicked(const PlDictionary&) override {}
    void refreshMediaLibraryWindow() override {}
    void showMediaLibraryWindow() override {}
    void handleRemoteContentID(const PlString& object) override { objects.push_back(object.str()); }
    std::vector<std::string> objects;
};

TEST_F(MediaPickerProgram, TheMainWindowHandsAnotherProgramsRemoteContentNumberToThePicker) {
    RecordingPickerService picker;
    // The picker goes in before the play thread starts, as the program's
    // does: the play thread reads the services while it runs.
    PxOController& c = Wake([&](PxOServices& services) { services.mediaPicker = &picker; });
    auto window = std::make_unique<PxMainWindow>(c);
    auto& center = platform::PlDistributedNotificationCenter::defaultCenter();
    if (!center.isAvailable()) GTEST_SKIP() << "no folder for notifications between processes";
    ASSERT_TRUE(center.postNotificationName("RemoteContentID", PlString("33816576")));
    for (int i = 0; i < 400 && picker.objects.empty(); ++i)
        platform::RunLoop::Main().RunFor(std::chrono::milliseconds(5), true);
    EXPECT_EQ(picker.objects, std::vector<std::string>{"33816576"});
    window.reset();
    // The controller, and its play thread, go before the picker they hear.
    controller.reset();

    // What the program's service takes from such a text.
    std::int32_t value = 0;
    EXPECT_TRUE(pxmedia::ParseRemoteContentID(PlString("33816576"), &value));
    EXPECT_EQ(value, 33816576);
    for (const char* bad : {"", "0x10", "12abc", "99999999999", " 1"})
        EXPECT_FALSE(pxmedia::ParseRemoteContentID(PlString(bad), &value)) << bad;
}

} // namespace
