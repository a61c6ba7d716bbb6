#pragma once

// The channel data mover: when channels are renumbered or cleared, the
// per-channel records of the stored luminaire defaults, presets and cue data
// follow them. A job is a list of (destination channel, source channel)
// pairs; the worker rewrites the stored blobs of one class after the other,
// one blob at a time in idle time, and saves each as an undoable change.
//
// It runs on the model task, which this application pumps on the main
// thread; nothing takes a lock.

#include "foundation/TRef.h"
#include "foundation/VChannelBits.h"
#include "runtime/SbIdler.h"
#include "showdata/VBlob.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class SbBlobQueue;
class VProfile;

// Converts one channel record between the profiles of two device types: the
// stream of `length` bytes, recorded for the old profile, is decoded and
// written again for the new one. The profiles install it; without it a
// record keeps its old type and stream.
class SbDataMgrRecordConverter {
public:
    virtual ~SbDataMgrRecordConverter() = default;
    // For class 124 (preset streams) and 198 (cue streams): appends the new
    // type byte, the new stream's length byte and the stream to `out`. False
    // when the record is to be copied as it is; a throw drops the blob's
    // rewrite.
    virtual bool ConvertRecord(uint16_t classID, VProfile* oldProfile, VProfile* newProfile, uint8_t newType,
                               const uint8_t* stream, uint8_t length, std::vector<uint8_t>& out) = 0;
};

// The work of one class.
class SbDataMgrHandler {
public:
    using Job = std::vector<std::pair<uint16_t, uint16_t>>;

    explicit SbDataMgrHandler(uint16_t classID) : classID(classID) {}
    virtual ~SbDataMgrHandler() = default;
    SbDataMgrHandler(const SbDataMgrHandler&) = delete;
    SbDataMgrHandler& operator=(const SbDataMgrHandler&) = delete;

    // Each answers whether work remains.
    virtual bool HandleBlob(TRef<VBlob*>) { return false; }
    virtual bool StartHandling(const Job&) { return false; }
    virtual bool ServiceHandling() { return false; }
    virtual uint16_t GetClass() { return classID; }

protected:
    uint16_t classID;
    uint32_t nextIndex = 0;
};

// The handler of the classes whose payloads are channel records: luminaire
// defaults (203), presets (124) and cue data (198).
class VPresetCueHandler : public SbDataMgrHandler {
public:
    VPresetCueHandler(uint16_t classID, uint32_t lastIndex);
    ~VPresetCueHandler() override;

    bool HandleBlob(TRef<VBlob*> blob) override;
    bool StartHandling(const Job& job) override;
    // False once ten seconds have passed without a blob.
    bool ServiceHandling() override;
    virtual void DumpSaveQueue();

    // Channel n's record comes from channel Source(n).
    uint16_t Source(uint16_t channel) const { return channel <= 2000 ? sources[channel] : 0; }

private:
    void Rewrite(const TRef<VBlob*>& blob);
    void EndProgress();

    uint64_t startTime = 0;
    uint8_t progressTask = 0;
    uint32_t progressTotal = 0;
    uint32_t progressCount = 0;
    uint32_t lastIndex;
    std::deque<TRef<VBlob*>> saveQueue; // nothing fills it in this application
    std::array<uint16_t, 2001> sources{};
};

class SbDataMgr : public SbIdler {
public:
    using Job = SbDataMgrHandler::Job;

    static constexpr uint64_t kHandlerTimeoutMs = 10000;

    SbDataMgr();
    ~SbDataMgr() override;
    SbDataMgr(const SbDataMgr&) = delete;
    SbDataMgr& operator=(const SbDataMgr&) = delete;

    // Made by the model task's set-up.
    static void MakeForModelTask();

    // Queues a job (the mover takes it over); nothing without a mover.
    static void MoveChannelData(std::unique_ptr<Job> job);
    // A job that clears every channel of the set.
    static void DeleteChannelData(const VChannelBits& channels);
    // A cycle is under way; jobs still waiting do not count.
    static bool IsWorking();

    int Idle() override;

    static void InstallRecordConverter(SbDataMgrRecordConverter* converter) { sConverter = converter; }
    static SbDataMgrRecordConverter* GetRecordConverter() { return sConverter; }

    static SbDataMgr* sDataThread;
    static bool sIsHandling;
    static SbBlobQueue* sBlobQueue;

private:
    class Service;

    VChannelBits channels; // not used in this application
    std::deque<std::unique_ptr<Job>> jobs;
    std::unique_ptr<Job> current;
    std::vector<std::unique_ptr<SbDataMgrHandler>> handlers;
    size_t handlerIndex = 0;
    uint32_t nextDelay = 2000;
    std::unique_ptr<SbBlobQueue> blobQueue;
    std::unique_ptr<Service> service;

    static SbDataMgrRecordConverter* sConverter;
};
