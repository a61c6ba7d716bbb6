#pragma once

// Fixtures of the show-file tests: a data folder of the test's own with its
// "Show Files" folder and preference record, the runtime with the show-file
// manager made by the model task's set-up, and small record and message
// builders.

#include "runtime/RuntimeTestSupport.h"

#include "foundation/CPreferences.h"
#include "foundation/VData.h"
#include "foundation/VFSSpec.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbIdler.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "showdata/VBlob.h"
#include "showdata/VBlobFile.h"
#include "showdata/VFindFolder.h"
#include "showfiles/SbShowFileMgr.h"
#include "showfiles/VShowFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A stamped record whose payload derives from the seed alone.
inline Bytes MakeRecord(uint16_t cls, uint16_t sub, uint32_t index, uint32_t payloadLength, uint32_t seed) {
    Bytes payload(payloadLength);
    for (uint32_t i = 0; i < payloadLength; ++i)
        payload[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (seed >> 8));
    VBlob blob(payload.data(), payloadLength, cls, sub, index, 1);
    BlobHeader* h = blob.GetHeader();
    h->stampSeconds = 700000000 + seed;
    h->stampSequence = static_cast<uint16_t>(seed);
    h->consoleID = 9011;
    h->checkSum = VBlob::ComputeCheckSum(h);
    const auto* p = reinterpret_cast<const uint8_t*>(h);
    return Bytes(p, p + blob.GetLength());
}

inline TRef<VBlob*> BlobOf(const Bytes& record) {
    auto* copy = static_cast<BlobHeader*>(std::malloc(record.size()));
    std::memcpy(copy, record.data(), record.size());
    return TRef<VBlob*>(new VBlob(copy, 0, false));
}

inline BlobHeader HeaderOf(const Bytes& record) {
    BlobHeader h;
    std::memcpy(&h, record.data(), sizeof h);
    return h;
}

// The record stored at an index of a class file (empty when none), read
// straight from the file on disk.
inline Bytes StoredRecord(const VFSSpec& classFile, int count, int index) {
    VBlobFile file(classFile, count, false);
    void* area = file.ReadBlob(index);
    if (!area) return {};
    uint32_t length;
    std::memcpy(&length, static_cast<uint8_t*>(area) + 20, 4);
    Bytes b(static_cast<uint8_t*>(area), static_cast<uint8_t*>(area) + length);
    std::free(area);
    return b;
}

inline uint8_t CleanMark(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char c = 0x7F;
    in.read(&c, 1);
    return static_cast<uint8_t>(c);
}

// One state item the manager published to the main-thread queue.
struct StateItem {
    uint32_t item = 0;
    bool isData = false;
    uint32_t value = 0;
    std::string text;
};

inline std::vector<StateItem> StateItems(const std::vector<TakenEntry>& entries) {
    std::vector<StateItem> items;
    for (const TakenEntry& e : entries) {
        if (e.tag() != SbShowFileMgr::kDataClass) continue;
        StateItem s;
        s.item = static_cast<uint32_t>(e.word2);
        if (e.kind == kQEntryData) {
            s.isData = true;
            s.text.assign(e.data.begin(), e.data.end());
        } else if (e.kind == kQEntryNotification) {
            s.value = static_cast<uint32_t>(e.word3);
        } else {
            continue;
        }
        items.push_back(s);
    }
    return items;
}

inline std::vector<uint32_t> ItemNumbers(const std::vector<StateItem>& items) {
    std::vector<uint32_t> out;
    for (const StateItem& s : items) out.push_back(s.item);
    return out;
}

class ShowFilesFixture : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        root = createTemporaryDirectory();
        ASSERT_FALSE(root.empty());
        data = root + "/K415 Data";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(root + "/support");
        gShowFileRootURL = VFSSpec(data + "/Show Files");
        gK415DataURL = VFSSpec(data);
        gApplicationSupportURL = VFSSpec(root + "/support/app");
        gOpenShowFolderURL = VFSSpec();
        gPrefs = new CPreferences();
        gPrefs->LoadPreferences();
        VLog::ResetFlood();
    }

    // The preference record as a new start reads it from its file.
    void ReloadPreferences() {
        delete gPrefs;
        gPrefs = new CPreferences();
        gPrefs->LoadPreferences();
    }

    void TearDown() override {
        StopRuntime();
        delete gPrefs;
        gPrefs = nullptr;
        gShowFileRootURL = VFSSpec();
        gK415DataURL = VFSSpec();
        gApplicationSupportURL = VFSSpec();
        gOpenShowFolderURL = VFSSpec();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        RuntimeFixture::TearDown();
    }

    // The model task with the manager, as start-up builds them.
    void StartRuntime() {
        SetReady(false);
        gHIDispatcherReady = true;
        SbPModelSetupHooks hooks;
        hooks.makeShowFileMgr = &SbShowFileMgr::MakeForModelTask;
        SbPModelTask::InstallSetupHooks(hooks);
        SbPModelInit();
        task = SbPModelTask::sSbPModelTask;
        mgr = SbShowFileMgr::sCurrentShowFile;
    }

    void StopRuntime() {
        delete SbShowFileMgr::sCurrentShowFile;
        mgr = nullptr;
        delete task;
        task = nullptr;
        SbPModelTask::InstallSetupHooks({});
    }

    // The request start-up sends once: a new show named after a free "New
    // Show".
    void SendNewShowRequest(const std::string& text = ":Show Files:New Show") {
        SbPGlue::SendData(kModelQueueID, SbShowFileMgr::kDataClass, SbShowFileMgr::kNewShowFile, text.data(),
                          static_cast<uint32_t>(text.size()), false);
        task->DoMainLoop();
    }

    // What the show data reports once every class has loaded.
    void ReportShowDataLoaded() {
        SbPGlue::SendNotification(kModelQueueID, 196, 12, kRequiredShowDataClasses | kLoadedModuleShowData,
                                  false);
    }

    // Runs the model loop until the console state is the one asked for. A
    // millisecond passes between passes: while the console is loading its
    // state idles at once, and the test clock moves only when time passes.
    bool PumpUntilState(uint8_t state, int passes = 50) {
        for (int i = 0; i < passes && SbConsoleState::sConsoleState != state; ++i) {
            task->DoMainLoop();
            AdvanceMs(1);
        }
        return SbConsoleState::sConsoleState == state;
    }

    void StartToReady() {
        StartRuntime();
        SendNewShowRequest();
        ReportShowDataLoaded();
        ASSERT_TRUE(PumpUntilState(5));
    }

    std::string ShowFolder(const std::string& name) const { return data + "/Show Files/" + name; }
    VFSSpec ClassFile(const std::string& show, int row) const {
        return VFSSpec(ShowFolder(show) + "/" + VShowFile::sFiles[row].fileName);
    }

    std::string root;
    std::string data;
    SbPModelTask* task = nullptr;
    SbShowFileMgr* mgr = nullptr;
};
