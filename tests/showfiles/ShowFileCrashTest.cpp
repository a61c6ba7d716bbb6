// A show being written when its process dies opens again at the next start.

#include "showfiles/SbShowFileMgr.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"
#include "showdata/SbBlobQueue.h"
#include "showfiles/ShowFileMsg.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kCueData = 198;
constexpr int kCueDataRow = 5;
constexpr uint32_t kSlots = 40;

// Step s of the writer: one record of the cue data, to one of a few slots,
// so that slots are written over again and again.
Bytes StepRecord(uint32_t s) {
    uint32_t index = (s * 7) % kSlots + 1;
    return MakeRecord(kCueData, 0, index, 10 + (s * 53) % 700, s);
}

class ShowFileCrashTest : public ShowFilesFixture {
protected:
    // The writer: brings the console to ready, then saves record after
    // record as the show data would, each read back by a request, and tells
    // the parent after each one is in the file.
    [[noreturn]] void RunWriter(int ack) {
        StartRuntime();
        SendNewShowRequest();
        ReportShowDataLoaded();
        if (!PumpUntilState(5)) _exit(2);
        SbBlobQueue answers;
        for (uint32_t s = 1; s < 100000; ++s) {
            Bytes r = StepRecord(s);
            SbShowFileMgr::SaveFileBlob(BlobOf(r), true);
            if (s % 5 == 0) {
                mgr->Idle();
            } else {
                TRef<VMsg*> req = ShowFileMsg(kReqShowFileData, 2, gConsoleID, gConsoleID);
                req->AppendWord(kCueData);
                req->AppendWord(0);
                req->AppendLong(HeaderOf(r).index);
                req->AppendLong(answers.GetQueueID());
                mgr->HandleMsg(req);
                answers.blobs.clear();
            }
            if (!mgr->writeQueue.empty()) _exit(4);
            if (write(ack, &s, sizeof s) != sizeof s) _exit(3);
        }
        _exit(5);
    }

    std::map<uint32_t, Bytes> StateAfter(uint32_t steps) {
        std::map<uint32_t, Bytes> state;
        for (uint32_t s = 1; s <= steps; ++s) {
            Bytes r = StepRecord(s);
            state[HeaderOf(r).index] = r;
        }
        return state;
    }
};

TEST_F(ShowFileCrashTest, AShowKilledWhileBeingWrittenOpensAtTheNextStartWithEveryFlushedBlob) {
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(acks[0]);
        RunWriter(acks[1]);
    }
    close(acks[1]);
    uint32_t last = 0, s = 0;
    while (last < 120 && read(acks[0], &s, sizeof s) == sizeof s) last = s;
    ASSERT_EQ(last, 120u) << "the writer stopped early";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    while (read(acks[0], &s, sizeof s) == sizeof s) last = s;
    close(acks[0]);

    const std::string cueData = ClassFile("Untitled", kCueDataRow).itemPath();
    ASSERT_EQ(CleanMark(cueData), 0) << "the writer died with the file open";

    ReloadPreferences();
    std::vector<std::string> log;
    log = CapturedLogLines([&] { StartToReady(); });
    EXPECT_TRUE(SbShowFileMgr::ShowFileIsOpen());
    EXPECT_GE(CountContaining(log, "CueData repaired"), 1);

    // Every blob acknowledged is there; a slot written when the writer died
    // holds its old record or the new one.
    SbBlobQueue answers;
    SbShowFileMgr::RequestFileBlob(kCueData, 0, 0, &answers);
    task->DoMainLoop();
    std::map<uint32_t, Bytes> got;
    bool ended = false;
    while (!answers.IsEmpty()) {
        TRef<VBlob*> b = answers.PopFront();
        if (b->GetIndex() == 0) {
            ended = b->flag;
            continue;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(b->GetHeader());
        got[b->GetIndex()] = Bytes(p, p + b->GetLength());
    }
    EXPECT_TRUE(ended);
    std::map<uint32_t, Bytes> acked = StateAfter(last), inFlight = StateAfter(last + 1);
    ASSERT_EQ(acked.size(), kSlots);
    for (const auto& [index, record] : acked)
        EXPECT_TRUE(got[index] == record || got[index] == inFlight[index])
            << "slot " << index << " after " << last;

    for (const auto& e : fs::directory_iterator(ShowFolder("Untitled")))
        EXPECT_EQ(e.path().filename().string().find("Bak"), std::string::npos) << e.path();
    StopRuntime();
    EXPECT_EQ(CleanMark(cueData), 1);
    VBlobFile reader(VFSSpec(cueData), 10000, false);
    EXPECT_EQ(reader.Sanity(kCueData, 0, 10000), 0u);
}

TEST_F(ShowFileCrashTest, AClassFileThatCannotBeRepairedLeavesTheRestOfTheShowWorking) {
    StartToReady();
    const std::string path = ClassFile("Untitled", kCueDataRow).itemPath();
    StopRuntime();
    // The class file's name is taken by a folder: nothing can be made there.
    fs::remove(path);
    fs::create_directories(path + "/inside");
    std::vector<std::string> log = CapturedLogLines([&] { StartToReady(); });
    EXPECT_GE(CountContaining(log, "Opening File: Cue Data"), 1);
    EXPECT_EQ(VShowFile::sFiles[kCueDataRow].file, nullptr);
    EXPECT_NE(VShowFile::sFiles[kCueDataRow + 1].file, nullptr);
    // Whoever loads the show is answered as for an empty file, not kept
    // waiting.
    SbBlobQueue answers;
    SbShowFileMgr::RequestFileBlob(kCueData, 0, 0, &answers);
    log = CapturedLogLines([&] { task->DoMainLoop(); });
    EXPECT_EQ(CountContaining(log, " Read Error in File: Cue Data  Index: 0"), 1);
    EXPECT_EQ(SbShowFileMgr::sShowFileErrorDialogID, 12703);
    ASSERT_EQ(answers.Count(), 1u);
    TRef<VBlob*> end = answers.PopFront();
    EXPECT_EQ(end->GetIndex(), 0u);
    EXPECT_TRUE(end->flag);
    EXPECT_EQ(end->tag, 1);
    log = CapturedLogLines([&] {
        SbShowFileMgr::SaveFileBlob(BlobOf(MakeRecord(kCueData, 0, 4, 8, 4)), false);
        mgr->Idle();
    });
    EXPECT_EQ(CountContaining(log, " Write Error in File: Cue Data  Index: 4"), 1)
        << "a save that did not write";
    Bytes presets = MakeRecord(124, 0, 2, 8, 2);
    SbShowFileMgr::SaveFileBlob(BlobOf(presets), false);
    mgr->Idle();
    EXPECT_EQ(StoredRecord(ClassFile("Untitled", 20), 1000, 2), presets);
}

} // namespace
