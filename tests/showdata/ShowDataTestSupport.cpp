#include "ShowDataTestSupport.h"

#include "foundation/VStr255.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "showdata/SbBlobQueue.h"

#include <cstdlib>
#include <cstring>

TRef<VBlob*> MakeBlob(uint16_t classID, uint16_t subClassID, uint32_t index,
                      const std::vector<uint8_t>& payload, int16_t tag, bool flag) {
    return new VBlob(payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()),
                     classID, subClassID, index, 1, tag, flag);
}

TRef<VBlob*> EndBlob(uint16_t classID, uint16_t subClassID, int16_t tag) {
    return MakeBlob(classID, subClassID, 0, {}, tag, true);
}

std::ostream& operator<<(std::ostream& os, const FakeFileMgr::Request& r) {
    return os << r.classID << "/" << r.subClassID << "/" << r.index;
}

bool FakePatch::LoadBlob(TRef<VBlob*> blob) {
    loaded.push_back(blob);
    if (blob->flag) {
        if (blob->GetClassID() == 127) mapLoaded = true;
        if (blob->GetClassID() == 174) itemsLoaded = true;
        if (VShowData* sd = VShowData::Instance()) sd->SendLoadedNotify(blob->GetClassID());
    }
    return true;
}

TRef<VHubPatch*> FakePatch::Clone() {
    auto* copy = new FakePatch();
    copy->loaded = loaded;
    copy->channelTypes = channelTypes;
    copy->mapLoaded = mapLoaded;
    copy->itemsLoaded = itemsLoaded;
    return copy;
}

uint32_t FakePatch::Compare(TRef<VHubPatch*> other) {
    auto* p = dynamic_cast<FakePatch*>(other.Get());
    return p ? p->difference : 0;
}

std::set<uint8_t> FakePatch::GetUsedDeviceTypes() {
    std::set<uint8_t> out;
    for (const auto& [channel, type] : channelTypes) out.insert(type);
    return out;
}

void RecordingShowData::NotifyCue(TRef<VCue*> cue, int16_t code) {
    cueNotes.push_back({cue ? cue->GetCueNumber() : 0, code});
    SbShowData::NotifyCue(cue, code);
}

std::ostream& operator<<(std::ostream& os, const RecordingShowData::Change& c) {
    return os << "{" << c.reason << ", " << c.classID << ", " << c.first << ", " << c.last << ", " << c.detail
              << "}";
}

std::ostream& operator<<(std::ostream& os, const RecordingShowData::CueNote& c) {
    return os << "{" << c.number << ", " << c.code << "}";
}

std::vector<uint32_t> ModelPosts::LoadedBits() const {
    std::vector<uint32_t> out;
    for (const auto& n : notes)
        if (n.tag == 196 && n.value1 == 12) out.push_back(static_cast<uint32_t>(n.value2) & 0x00FFFFFF);
    return out;
}

void ShowDataFixture::SetUp() {
    scopedClock = std::make_unique<platform::ScopedClock>(clock);
    SbPGlue::CreateQueueRecord();
    for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID})
        SbPGlue::SetQueue(id, SbTaskQueue::Create());
    gHIDispatcherReady = true;
    gModelDispatcherReady = true;
    savedConsole = gConsoleID;
    savedPrimary = gPrimaryConsoleID;
    gConsoleID = gPrimaryConsoleID = 9001;
    VBlob::InstallHooks();
    InstallShowFileMgrHooks(&files);
    VShowDataMakers makers;
    makers.makeShowData = []() -> VShowData* { return new RecordingShowData(); };
    makers.makePatch = [this]() -> TRef<VHubPatch*> {
        auto* p = new FakePatch();
        patchesMade.push_back(p);
        return p;
    };
    makers.makeProfileSet = [this](VShowData*) -> TRef<VHubProfileSet*> {
        auto* p = new FakeProfileSet();
        profileSetsMade.push_back(p);
        return p;
    };
    makers.makeProfileLibrary = [this](VShowData*) -> TRef<VHubProfileLibrary*> {
        library = new FakeProfileLibrary();
        return library;
    };
    VShowData::InstallMakers(makers);
    hub = dynamic_cast<RecordingShowData*>(SbShowData::Instance());
    ASSERT_NE(hub, nullptr);
    Drain();
}

void ShowDataFixture::TearDown() {
    delete hub;
    hub = nullptr;
    VShowData::InstallMakers({});
    InstallShowFileMgrHooks(nullptr);
    Drain();
    gHIDispatcherReady = false;
    gModelDispatcherReady = false;
    if (SbPQueueRecord* record = gQs.load()) {
        for (auto& slot : record->slot) {
            SbTaskQueue::Delete(slot.load());
            slot = nullptr;
        }
    }
    gConsoleID = savedConsole;
    gPrimaryConsoleID = savedPrimary;
    SbConsoleState::sConsoleState = 0;
    scopedClock.reset();
}

ModelPosts ShowDataFixture::Drain() {
    return DrainQueue(kModelQueueID);
}

ModelPosts ShowDataFixture::DrainQueue(uint8_t queueID) {
    ModelPosts out;
    SbTaskQueue* queue = SbPGlue::IDToQ(queueID);
    if (queue == nullptr) return out;
    SbQueueEntry e;
    while (queue->Wait(e, 0)) {
        switch (SbQueueEntryKind(e.w1)) {
        case kQEntryNotification:
            out.notes.push_back({static_cast<uint32_t>(e.w1 & 0xFFFF), e.w2, e.w3});
            break;
        case kQEntryBlob:
            out.blobs.push_back(new VBlob(reinterpret_cast<BlobHeader*>(e.w2),
                                          static_cast<int16_t>(e.w1 & 0xFFFF), ((e.w1 >> 16) & 0xFF) != 0));
            break;
        case kQEntryMsg: {
            auto* bytes = reinterpret_cast<uint8_t*>(e.w2);
            const auto* h = reinterpret_cast<const ZKHeader*>(bytes);
            TRef<VMsg*> msg = new VMsgMax(bytes, (h->msgDataLength & kMsgLengthMask) + kMsgHeaderSize);
            std::free(bytes);
            if (msg->GetMsgID() != kMsgLog) out.msgs.push_back(msg);
            break;
        }
        default:
            SbFreeQueueEntry(e);
            break;
        }
    }
    return out;
}

FakePatch* ShowDataFixture::LoadedPatch() const {
    return hub ? dynamic_cast<FakePatch*>(hub->GetPatch(0).Get()) : nullptr;
}

void ShowDataFixture::StartLoad() {
    hub->HandleNotify(196, 11, 14);
}

void ShowDataFixture::AnswerAll(const std::map<uint16_t, std::vector<TRef<VBlob*>>>& stored) {
    // Each request is answered in full before the next, through the blob
    // queue, as the manager does.
    for (size_t i = 0; i < files.requests.size(); ++i) {
        const FakeFileMgr::Request r = files.requests[i];
        int16_t tag = 1;
        auto it = stored.find(r.classID);
        if (it != stored.end() && r.index == 0)
            for (const TRef<VBlob*>& b : it->second) {
                if (b->GetSubClassID() != r.subClassID) continue;
                TRef<VBlob*> copy = b->Clone();
                copy->tag = tag++;
                SbBlobQueue::PushOntoQueue(SbShowData::GetBlobQueueID(), copy);
            }
        SbBlobQueue::PushOntoQueue(SbShowData::GetBlobQueueID(), EndBlob(r.classID, r.subClassID, tag));
        hub->Idle();
    }
}

namespace {
std::string NameText(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}
} // namespace

VProfile* FakeProfileSet::GetPatchProfile(const VStr255& name) {
    auto it = byName.find(NameText(name));
    return it == byName.end() ? nullptr : it->second;
}

uint8_t FakeProfileSet::Add(const VStr255& fixtureID, bool) {
    added.push_back(NameText(fixtureID));
    auto it = addAnswers.find(NameText(fixtureID));
    return it == addAnswers.end() ? 0 : it->second;
}

void FakeProfileSet::MarkProfileAsDeprecated(const VStr255& fixtureID) {
    markedDeprecated.push_back(NameText(fixtureID));
}

VProfile* FakeProfileLibrary::GetConsoleProfile(const VStr255& name, int option) {
    options.push_back(option);
    auto it = byName.find(NameText(name));
    return it == byName.end() ? nullptr : it->second;
}
