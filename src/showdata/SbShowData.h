#pragma once

#include "runtime/SbIdler.h"
#include "runtime/VNotifier.h"
#include "showdata/VShowData.h"

#include <cstdint>

class SbBlobQueue;
class VConsoleLabelServer;
class VMsg;

// The show data as the model side hosts it: it asks the show-file manager
// for stored blobs and takes them from a blob queue of its own in its idle
// pass, follows the console state through the system notifier, owns the
// label server, and deletes a cue's cue data with the cue.
class SbShowData : public VShowData, public VListener<int, int, 8>, public SbIdler {
public:
    SbShowData();
    ~SbShowData() override;

    // The one show data object, made on first use (by the installed maker,
    // else as this class).
    static SbShowData* Instance();

    void NotifyCueData(uint32_t, int16_t) override {}
    void NotifyCue(TRef<VCue*> cue, int16_t code) override;
    uint8_t GetCurrentThreadID() override { return 1; }
    void RequestShowBlob(uint16_t classID, uint16_t subClassID, uint32_t index) override;
    void NotifyNewPatch() override;
    void StoreBlob(TRef<VBlob*> blob) override;
    void InitLabelServer() override;
    const char* GetSubName() override { return " Model "; }
    void HandleShowBlob(TRef<VBlob*> blob) override;
    // The idle pass; returns 0 while it finds blobs, so that it runs again at once.
    int Idle() override;
    using VShowData::Idle;
    void Notification(int code, int value, int kind) override { Listen(code, value, kind); }
    virtual void Listen(int code, int value, int);
    // Repairs cue-data preset links; needs the status data of the parameter
    // stores, which the show data does not carry: logged and refused.
    virtual void BrokenLinkHack();

    TRef<VConsoleLabelServer*> GetLabelServer() const { return labelServer; }
    uint32_t GetLabelSaveTick() const { return labelSaveTick; }

    static uint32_t GetBlobQueueID();
    static SbBlobQueue* GetBlobQueue() { return sBlobQueue; }
    static void SafelySaveShowLabels(bool onlyChanged);
    static void SafelySaveLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index,
                                bool save);
    static void SafelyCopyMoveLabel(TRef<VMsg*> msg, bool save);

    // The system tick count, sixtieths of a second of the runtime clock.
    static uint32_t TickCount();

private:
    uint32_t labelSaveTick = 0;
    TRef<VConsoleLabelServer*> labelServer;

    static SbShowData* sThis;
    static SbBlobQueue* sBlobQueue;
};
