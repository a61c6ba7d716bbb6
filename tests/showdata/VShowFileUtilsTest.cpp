#include "showdata/VShowFileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/VMacLog.h"
#include "foundation/VMsg.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "showdata/LogCapture.h"

namespace {

class SaveShowBlobTest : public testing::Test {
protected:
    void SetUp() override {
        SbPGlue::CreateQueueRecord();
        model = SbTaskQueue::Create();
        SbPGlue::SetQueue(kModelQueueID, model);
        savedConsole = gConsoleID;
        savedPrimary = gPrimaryConsoleID;
        gConsoleID = gPrimaryConsoleID = 9001;
    }
    void TearDown() override {
        SbPGlue::SetQueue(kModelQueueID, nullptr);
        SbTaskQueue::Delete(model);
        gConsoleID = savedConsole;
        gPrimaryConsoleID = savedPrimary;
    }
    std::vector<SbQueueEntry> Drain() {
        std::vector<SbQueueEntry> entries;
        SbQueueEntry e;
        while (model->Wait(e, 0)) entries.push_back(e);
        return entries;
    }
    SbTaskQueue* model = nullptr;
    uint16_t savedConsole = 0, savedPrimary = 0;
};

TRef<VBlob*> ChangedBlob() {
    const uint8_t payload[] = {1, 2, 3, 4, 5, 6};
    return TRef<VBlob*>(new VBlob(payload, sizeof payload, 124, 0, 12, 1, 7, true));
}

void ExpectBlobEntry(const SbQueueEntry& e, const TRef<VBlob*>& blob) {
    EXPECT_EQ(SbQueueEntryKind(e.w1), kQEntryBlob);
    EXPECT_EQ((e.w1 >> 16) & 0xFF, 1u) << "the blob's flag";
    EXPECT_EQ(e.w1 & 0xFFFF, 7u) << "the blob's tag";
    EXPECT_EQ(e.w3, 0u) << "no reply value";
    const auto* copy = reinterpret_cast<const uint8_t*>(e.w2);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(static_cast<const void*>(copy), blob->GetRecord()) << "a copy, not the blob's own record";
    EXPECT_EQ(std::memcmp(copy, blob->GetRecord(), blob->GetLength()), 0);
    SbFreeQueueEntry(e);
}

TEST_F(SaveShowBlobTest, ACopyGoesToTheModelQueueAfterTellingThePrimary) {
    TRef<VBlob*> blob = ChangedBlob();
    VShowFileUtils::SaveShowBlob(blob, true);
    std::vector<SbQueueEntry> entries = Drain();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(SbQueueEntryKind(entries[0].w1), kQEntryNotification);
    EXPECT_EQ(entries[0].w1 & 0xFFFF, 193u);
    EXPECT_EQ(entries[0].w2, 1010u);
    EXPECT_EQ(entries[0].w3, 12u) << "the changed index";
    ExpectBlobEntry(entries[1], blob);
}

TEST_F(SaveShowBlobTest, WithoutNoticeOrOnASecondaryOnlyTheCopyIsQueuedHere) {
    TRef<VBlob*> blob = ChangedBlob();
    VShowFileUtils::SaveShowBlob(blob, false);
    std::vector<SbQueueEntry> entries = Drain();
    ASSERT_EQ(entries.size(), 1u);
    ExpectBlobEntry(entries[0], blob);

    gPrimaryConsoleID = 9002; // the notice goes to that console as a message
    VShowFileUtils::SaveShowBlob(blob, true);
    entries = Drain();
    ASSERT_EQ(entries.size(), 1u);
    ExpectBlobEntry(entries[0], blob);
}

TEST_F(SaveShowBlobTest, WithoutAModelQueueTheRecordIsDroppedWithALine) {
    SbPGlue::SetQueue(kModelQueueID, nullptr);
    LogCapture log;
    VShowFileUtils::SaveShowBlob(ChangedBlob(), false);
    EXPECT_TRUE(log.HasLine(": SaveShowBlob Dumped (modelQ is 0).  Blob Class: 124")) << log.Text();
    SbPGlue::SetQueue(kModelQueueID, model);
    VShowFileUtils::SaveShowBlob(TRef<VBlob*>(), true);
    VShowFileUtils::SaveShowBlob(TRef<VBlob*>(new VBlob(static_cast<BlobHeader*>(nullptr), 0, false)), true);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(SaveShowBlobTest, TheHooksLetQueuesAndTheLoggerHandleBlobs) {
    VBlob::InstallHooks();
    TRef<VBlob*> blob = ChangedBlob();
    void* copy = std::malloc(blob->GetLength());
    std::memcpy(copy, blob->GetRecord(), blob->GetLength());
    TRef<SbQueueBlob*> queued = SbQueueBlob::MakeFromQueue(copy, 5, true);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->GetRecord(), copy) << "the blob owns the queued record";
    EXPECT_EQ(queued->GetQueueTag(), 5);
    EXPECT_TRUE(queued->GetFlag());

    LogCapture log;
    VMacLog::LogBlob("caption", blob->GetRecord(), 0, 4);
    EXPECT_TRUE(log.Contains("Blob for: ")) << log.Text();
    EXPECT_TRUE(log.HasLine("  000000 - 0201 0403 0605")) << "each line of the dump is a line of the log\n"
                                                          << log.Text();
}

} // namespace
