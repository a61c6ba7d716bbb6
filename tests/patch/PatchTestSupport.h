#pragma once

#include "foundation/VMsg.h"
#include "foundation/VMsgGlue.h"
#include "patch/VPatchItem.h"
#include "patch/VPatchProfileSource.h"
#include "patch/VPatchShowDataHooks.h"
#include "profiles/VProfile.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "showdata/VBlob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Every field a profile can allow.
constexpr uint32_t kAllPatchBits = 0x3F1FF6;
// A dimmer: type, channel, intensity bus and address, preheat, dimmer curve.
constexpr uint32_t kDimmerBits = 0x1006D0;
// A moving light: everything but the intensity part.
constexpr uint32_t kMoverBits = 0x2F1FF6 & ~0x100000u;

// A profile set of the test's own: patch bits, footprint and identifier by
// device type.
class FakeProfiles : public VPatchProfileSource {
public:
    struct Profile {
        uint32_t bits = 0;
        uint16_t footprint = 0;
        std::string id;
        TRef<VProfile*> profile;
    };
    std::map<int, Profile> profiles;

    FakeProfiles& Add(int type, uint32_t bits, uint16_t footprint = 1, std::string id = "Maker/Fixture/Opt") {
        profiles[type] = Profile{bits, footprint, std::move(id), TRef<VProfile*>(new VProfile())};
        return *this;
    }
    uint32_t GetPatchBits(unsigned char t) override { return Has(t) ? profiles[t].bits : 0; }
    uint16_t GetNumDMXAddresses(unsigned char t) override { return Has(t) ? profiles[t].footprint : 0; }
    TRef<VProfile*> GetPatchProfile(unsigned char t) override {
        return Has(t) ? profiles[t].profile : nullptr;
    }
    std::string GetDeviceID(unsigned char t) override { return Has(t) ? profiles[t].id : std::string(); }

private:
    bool Has(int t) const { return profiles.count(t) != 0; }
};

// The blobs handed over for storage: they arrive on the model queue, which
// this makes for as long as it lives.
class StoredBlobs {
public:
    StoredBlobs() {
        SbPGlue::CreateQueueRecord();
        model = SbTaskQueue::Create();
        SbPGlue::SetQueue(kModelQueueID, model);
    }
    ~StoredBlobs() {
        Take();
        SbPGlue::SetQueue(kModelQueueID, nullptr);
        SbTaskQueue::Delete(model);
    }
    // Everything stored so far, in order.
    std::vector<TRef<VBlob*>>& Take() {
        SbQueueEntry e;
        while (model->Wait(e, 0)) {
            if (SbQueueEntryKind(e.w1) == kQEntryBlob)
                blobs.push_back(
                    TRef<VBlob*>(new VBlob(reinterpret_cast<BlobHeader*>(e.w2),
                                           static_cast<int16_t>(e.w1 & 0xFFFF), (e.w1 >> 16) & 1)));
            else
                SbFreeQueueEntry(e);
        }
        return blobs;
    }

private:
    SbTaskQueue* model = nullptr;
    std::vector<TRef<VBlob*>> blobs;
};

// Records what the patch hands the show data hub.
class RecordingHub : public VPatchShowDataHooks {
public:
    struct Notice {
        uint16_t kind, classID;
        uint32_t index;
    };
    struct EditNotice {
        unsigned int index;
        uint16_t channel;
        uint32_t code;
    };
    std::vector<uint16_t> loaded;
    std::vector<Notice> changes;
    std::vector<EditNotice> edits;
    TRef<VPatchProfileSource*> profiles;

    RecordingHub() { previous = InstallPatchShowDataHooks(this); }
    ~RecordingHub() override { InstallPatchShowDataHooks(previous); }

    void SendLoadedNotify(uint16_t c) override { loaded.push_back(c); }
    void NotifyPatchEditItem(TRef<VPatchItem*> item, uint32_t code) override {
        edits.push_back({item->GetIndex(), item->GetChannel(), code});
    }
    void NotifyDataChange(uint16_t kind, uint16_t c, uint32_t index) override {
        changes.push_back({kind, c, index});
    }
    TRef<VPatchProfileSource*> GetPatchProfiles() override { return profiles; }
    std::vector<TRef<VBlob*>>& Saved() { return stored.Take(); }

private:
    StoredBlobs stored;
    VPatchShowDataHooks* previous;
};

// Records the messages sent.
class RecordingMsgGlue : public VMsgGlue {
public:
    struct Sent {
        uint8_t id, subID;
        uint16_t source, dest;
        std::vector<uint8_t> data;
    };
    std::vector<Sent> sent;

    RecordingMsgGlue() { previous = InstallMsgGlue(this); }
    ~RecordingMsgGlue() override { InstallMsgGlue(previous); }
    void SendMsg(TRef<VMsg*> msg) override {
        ZKHeader* h = msg->GetMsgPtr();
        uint8_t* d = msg->GetDataPtr();
        sent.push_back({h->msgID, h->msgSubID, h->msgSource, h->msgDest,
                        std::vector<uint8_t>(d, d + (h->msgDataLength & kMsgLengthMask))});
    }
    const char* GetCommDebugName() override { return ""; }

private:
    VMsgGlue* previous;
};

// A blob over the given payload bytes.
inline TRef<VBlob*> MakeBlob(uint16_t c, uint16_t subclass, uint32_t index,
                             std::vector<uint8_t> const& payload, uint16_t version = 1, int16_t tag = 0,
                             bool flag = false) {
    return TRef<VBlob*>(new VBlob(payload.empty() ? nullptr : payload.data(),
                                  static_cast<uint32_t>(payload.size()), c, subclass, index, version, tag,
                                  flag));
}

inline std::vector<uint8_t> Payload(TRef<VBlob*> const& blob) {
    auto const* p = static_cast<uint8_t const*>(blob->GetDataPtr());
    return p ? std::vector<uint8_t>(p, p + blob->GetDataLength()) : std::vector<uint8_t>();
}

// A record of a dimmer-like item on a channel, intensity bus and slots.
inline VPatchItemInfo DimmerInfo(uint16_t type, uint16_t channel, uint16_t bus, uint16_t first,
                                 uint16_t count) {
    VPatchItemInfo info;
    info.mDeviceType = type;
    info.mChannel = channel;
    info.mIntensityBus = bus;
    info.mIntensityAddress = first;
    if (first >= 1 && count) info.mIntensityFootprint.Set(first - 1, first + count - 2, true);
    return info;
}
