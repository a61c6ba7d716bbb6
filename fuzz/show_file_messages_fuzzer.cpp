// What other consoles and the model's own requests hand the show-file
// manager: blob requests, blob pieces, stamps, stamp lists, show names,
// channel shuffles and the folder synchroniser's file messages, the data
// requests of class 193 (names and blob records), and a stamp record read
// from the show itself. The manager runs on a show folder in a scratch data
// folder, as a ready primary or on the secondary path.
//
// Input: a sequence of records, each an operation byte, a sub-ID byte, a
// 16-bit source, a 16-bit length and that many bytes (cut at the end).
// Operations below 0xF0 pick a show-file message ID; 0xF0 is a data request
// (the sub-ID picks the item), 0xF1 a stamp record stored and read back,
// 0xF2 switches between primary and secondary, 0xF3 runs an idle pass.

#include "foundation/CPreferences.h"
#include "foundation/VData.h"
#include "foundation/VFSSpec.h"
#include "foundation/VMsg.h"
#include "platform/runloop/Clock.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbTaskQueue.h"
#include "showdata/VBlob.h"
#include "showdata/VBlobFile.h"
#include "showdata/VFindFolder.h"
#include "showfiles/SbFileSynchronizer.h"
#include "showfiles/SbShowFileMgr.h"
#include "showfiles/VShowFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr uint8_t kMessageIDs[] = {
    kMsgUpdateFile,         kReqFileInfo,     kMsgFileInfo,           kMsgFileData,      kReqFileData,
    kMsgShuffleChannelData, kMsgShowFileName, kReqShowFileStampCheck, kMsgShowFileStamp, kReqShowFileSyncInfo,
    kCmdShowFileSyncInfo,   kReqShowFileData, kCmdShowFileData};
// Data items that read what they are given; duplicating a show folder is
// left out, since every run would copy one, and so are archiving and
// unarchiving, which write and read files at the paths they are given (the
// archive reader has a target of its own).
constexpr uint32_t kItems[] = {1001, 1002, 1004, 1005, 1006, 1008, 1009, 1011, 1014, 1017, 1022};

void Drain(uint8_t queueID) {
    SbQueueEntry e;
    if (SbTaskQueue* q = SbPGlue::IDToQ(queueID))
        while (q->Wait(e, 0)) SbFreeQueueEntry(e);
}

void BecomePrimary() {
    SbConsoleState::sConsoleState = 5;
    SbShowFileMgr::sCurrentShowFile->consoleState = 5;
}

void BecomeSecondary() {
    SbConsoleState::sConsoleState = 15;
    SbConsoleState::sPrimaryConsoleID = 9001;
    SbShowFileMgr::sCurrentShowFile->consoleState = 15;
}

bool SetUp() {
    static platform::ManualClock clock;
    platform::InstallClock(&clock);
    std::string root = createTemporaryDirectory();
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/support/Console Profiles");
    gShowFileRootURL = VFSSpec(root + "/data/Show Files");
    gApplicationSupportURL = VFSSpec(root + "/support/app");
    gPrefs = new CPreferences();
    SbPGlue::CreateQueueRecord();
    for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID})
        SbPGlue::SetQueue(id, SbTaskQueue::Create());
    gHIDispatcherReady = true;
    VBlob::InstallHooks();
    SbPModelSetupHooks hooks;
    hooks.makeShowFileMgr = &SbShowFileMgr::MakeForModelTask;
    SbPModelTask::InstallSetupHooks(hooks);
    SbPModelInit();
    SbShowFileMgr* mgr = SbShowFileMgr::sCurrentShowFile;
    VStr255 name("New Show");
    mgr->NewShowFile(&name);
    SbConsoleState::SetShowDataLoaded(kRequiredShowDataClasses | kLoadedModuleShowData);
    SbConsoleState::sHasLoaded = true;
    BecomePrimary();
    mgr->folderSynchronizer = new SbFileSynchronizer();
    mgr->folderSynchronizer->blocked = false;
    Drain(kModelQueueID);
    Drain(kMainThreadQueueID);
    Drain(kCommQueueID);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = SetUp();
    (void)ready;
    SbShowFileMgr* mgr = SbShowFileMgr::sCurrentShowFile;
    size_t at = 0;
    while (at + 6 <= size) {
        uint8_t op = data[at];
        uint8_t subID = data[at + 1];
        uint16_t source, length;
        std::memcpy(&source, data + at + 2, 2);
        std::memcpy(&length, data + at + 4, 2);
        at += 6;
        size_t n = std::min<size_t>(length, size - at);
        const uint8_t* bytes = data + at;
        at += n;
        switch (op) {
        case 0xF0: {
            TRef<VData*> block = new VData(bytes, static_cast<unsigned>(n));
            mgr->HandleData(SbShowFileMgr::kDataClass, kItems[subID % std::size(kItems)], block);
            break;
        }
        case 0xF1:
            if (VBlobFile* file = VShowFile::sFiles[0].file.get()) {
                file->WriteBlob(2, n >= kBlobHeaderSize ? bytes : nullptr,
                                n >= kBlobHeaderSize ? static_cast<int>(n) : 0);
                mgr->ReadShowFileStamps();
            }
            break;
        case 0xF2:
            if (SbConsoleState::sConsoleState == 5)
                BecomeSecondary();
            else
                BecomePrimary();
            break;
        case 0xF3:
            mgr->Idle();
            break;
        default: {
            TRef<VMsg*> msg = new VMsgMax(kMessageIDs[op % std::size(kMessageIDs)], subID, gConsoleID);
            msg->SetMsgSource(source);
            msg->Write(bytes, static_cast<short>(std::min<size_t>(n, kMaxMsgDataLength)));
            mgr->HandleMsg(msg);
            if (mgr->folderSynchronizer) mgr->folderSynchronizer->StateService();
            break;
        }
        }
    }
    // Nothing carries over from one input to the next but the show itself.
    mgr->HandleSaveBlob(true);
    while (mgr->HandleBlobSendQ(0) > 0) Drain(kCommQueueID);
    mgr->requestQueue.clear();
    mgr->syncQueue.clear();
    if (SbFileSynchronizer* sync = mgr->folderSynchronizer) {
        sync->PrimaryService();
        sync->outgoing.clear();
        if (sync->specStack.size() > 16) sync->specStack.clear();
    }
    Drain(kModelQueueID);
    Drain(kMainThreadQueueID);
    Drain(kCommQueueID);
    return 0;
}
