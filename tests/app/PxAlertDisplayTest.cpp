// The program's alerts reach the operator: an alert the console code posts
// to the main-thread queue is shown (in UTF-8, whatever the console text's
// encoding), one raised where no queue takes it is shown too, a damaged
// record is dropped and counted, and without a window the alert is logged as
// an error with the answer the program took said on the standard error.

#include "app/PxAlertDisplay.h"

#include "foundation/VAlert.h"
#include "foundation/VData.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/text/MacRoman.h"
#include "profiles/VPxHIQueueHandler.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class AlertDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        SbPGlue::CreateQueueRecord();
        SbPGlue::SetQueue(kMainThreadQueueID, SbTaskQueue::Create());
        dispatcher = std::make_unique<VMsgNSDispatcher>(nullptr, nullptr);
        gHIDispatcher = dispatcher.get();
        dispatcher->registerEventHandler(&display, VAlert::kAlertDataTag);
        previous = VAlert::InstallDisplay(&display);
        previousPanels = &platform::PlAlertService::shared();
        platform::PlAlertService::setShared(&panels);
    }
    void TearDown() override {
        platform::PlAlertService::setShared(previousPanels);
        VAlert::InstallDisplay(previous);
        gHIDispatcher = nullptr;
        dispatcher.reset();
        if (SbPQueueRecord* record = gQs.load())
            for (auto& slot : record->slot) {
                SbTaskQueue::Delete(slot.load());
                slot = nullptr;
            }
    }
    // The main thread's pass over its queue.
    void Drain() {
        while (VPxHIQueueHandler::Instance()->HandleQueue(SbPGlue::IDToQ(kMainThreadQueueID), 0) !=
               SbPQueueHandler::kQueueEmpty) {
        }
    }

    PxAlertDisplay display;
    VAlertDisplay* previous = nullptr;
    std::unique_ptr<VMsgNSDispatcher> dispatcher;
    platform::PlScriptedAlertService panels;
    platform::PlAlertService* previousPanels = nullptr;
};

TEST_F(AlertDisplayTest, AnAlertPostedToTheMainThreadReachesTheOperatorInUTF8) {
    // "Café" as the console keeps it: Mac Roman, 0x8E for the e acute.
    VAlert::VAlertAsync(0, VStr255("THE SHOW FILE DID NOT SAVE"), VStr255("Caf\x8E show: disk full"), false, 0, 0,
                        0, 0, 0);
    EXPECT_TRUE(panels.shown().empty()) << "shown before the main thread took it";
    Drain();
    ASSERT_EQ(panels.shown().size(), 1u);
    const platform::PlAlertRequest shown = panels.shown().front();
    EXPECT_EQ(shown.title, "THE SHOW FILE DID NOT SAVE");
    EXPECT_EQ(shown.text, "Caf\xC3\xA9 show: disk full");
    EXPECT_TRUE(platform::IsValidUTF8(shown.text));
    EXPECT_EQ(shown.buttons, std::vector<std::string>{"OK"});
}

TEST_F(AlertDisplayTest, AnAlertNoQueueTakesIsShownWithItsButtons) {
    // The console system's own queue never exists here.
    VAlert::VAlertWithReply("Overwrite the backup?", 0, 7);
    ASSERT_EQ(panels.shown().size(), 1u);
    EXPECT_EQ(panels.shown().front().text, "Overwrite the backup?");
    EXPECT_EQ(panels.shown().front().buttons, (std::vector<std::string>{"Yes", "No"}));
}

TEST_F(AlertDisplayTest, ADamagedRecordIsDroppedAndCounted) {
    const char shortRecord[12] = "short";
    SbPGlue::SendData(kMainThreadQueueID, VAlert::kAlertDataTag, 1, shortRecord, sizeof shortRecord, true);
    NSAlertSpec spec(0, "unknown kind");
    SbPGlue::SendData(kMainThreadQueueID, VAlert::kAlertDataTag, 9, &spec, sizeof spec, true);
    Drain();
    EXPECT_TRUE(panels.shown().empty());
    EXPECT_EQ(display.droppedRecords(), 2u);
}

TEST(HeadlessAlerts, AnAlertWithoutAWindowIsAnErrorInTheLogAndItsAnswerIsSaidOnStandardError) {
    std::vector<std::pair<platform::PlLogLevel, std::string>> lines;
    platform::PlSetLogHandler(
        [&](platform::PlLogLevel level, std::string_view text) { lines.emplace_back(level, std::string(text)); });
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), STDERR_FILENO);
    platform::PlAlertRequest request;
    request.title = "Relaunch Required";
    request.text = "The patch changed.";
    request.buttons = {"Finish (Relaunch)", "Cancel"};
    request.style = platform::PlAlertStyle::Warning;
    const int answer = platform::PlLoggingAlertService().runModal(request).button;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    platform::PlSetLogHandler(nullptr);
    std::rewind(capture);
    char buffer[512] = {};
    const std::string said(buffer, std::fread(buffer, 1, sizeof buffer - 1, capture));
    std::fclose(capture);

    EXPECT_EQ(answer, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().first, platform::PlLogLevel::Error);
    EXPECT_NE(lines.front().second.find("Relaunch Required"), std::string::npos);
    EXPECT_NE(said.find("\"Relaunch Required\" answered \"Finish (Relaunch)\""), std::string::npos) << said;
}

} // namespace
