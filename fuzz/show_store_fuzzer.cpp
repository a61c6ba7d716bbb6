// Show blobs as a show folder might hand them to the show data, damaged in
// any way: the input is a run of records (u8 class choice, u8 subclass
// choice, u16 index, u16 length, the payload), each delivered to the hub as
// one blob. Every store that took one is then read and edited: labels, cue
// information and annotations, cue stacks, dynamic palettes, luminaire
// defaults and the parameter stores.
#include "foundation/VMsg.h"
#include "foundation/VStr255.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "showdata/SbShowData.h"
#include "showdata/VShowData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Damaged blobs are logged; the lines stay out of the fuzzer's output.
class SilentLog {
public:
    SilentLog() {
        std::fflush(nullptr);
        savedOut = dup(1);
        savedErr = dup(2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
            close(null);
        }
    }
    ~SilentLog() {
        std::fflush(nullptr);
        if (savedOut >= 0) dup2(savedOut, 1), close(savedOut);
        if (savedErr >= 0) dup2(savedErr, 2), close(savedErr);
    }

private:
    int savedOut = -1;
    int savedErr = -1;
};

constexpr uint16_t kClasses[] = {104, 105, 123, 163, 124, 125, 126, 198,
                                 203, 137, 199, 141, 197, 148, 133, 189};

void DrainModelQueue() {
    SbTaskQueue* q = SbPGlue::IDToQ(kModelQueueID);
    SbQueueEntry e;
    while (q != nullptr && q->Wait(e, 0)) SbFreeQueueEntry(e);
}

SbShowData* Hub() {
    static SbShowData* hub = [] {
        SbPGlue::CreateQueueRecord();
        SbPGlue::SetQueue(kModelQueueID, SbTaskQueue::Create());
        gHIDispatcherReady = true;
        gModelDispatcherReady = true;
        VBlob::InstallHooks();
        return SbShowData::Instance();
    }();
    return hub;
}

uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Exercise(SbShowData* hub, uint16_t cls, uint16_t sub, uint32_t index) {
    if (sub == 220) {
        VConsoleLabel& labels = *hub->GetLabels();
        const uint32_t first = index <= 1 ? 1 : (index - 2) * 20 + 1;
        for (uint32_t i = first; i < first + 20; ++i) {
            VStr255 text = labels.GetLabel(cls, 220, i);
            labels.IsDefaultLabel(text, cls, 220, i);
            labels.GetNumberFromDefaultLabel(text);
            VStr255 a, b, c;
            VLabel::StringToMultiLine(text, a, b, c);
        }
        for (uint32_t p = 1; p <= 101; ++p) labels.GetPageLabel(cls, p);
        for (uint32_t b = 1; b <= 21; ++b) labels.GetBankLabel(cls, b);
        if (TRef<VConsoleLabelServer*> server = hub->GetLabelServer()) {
            server->SetLabel(VStr255("fuzz label text that is long"), cls, first);
            server->SetBankLabel(VStr255("bank"), cls, 2);
            server->SetPageLabel(VStr255("page"), cls, 7);
            uint8_t data[12] = {};
            std::memcpy(data, &cls, 2);
            const uint32_t target = first + 1;
            std::memcpy(data + 4, &target, 4);
            std::memcpy(data + 8, &first, 4);
            TRef<VMsg*> msg = new VMsgMax(186, 0x38, 10007);
            msg->Write(data, sizeof data);
            server->CopyMoveLabel(msg, true);
        }
        labels.SanityCheckClass(cls);
        return;
    }
    switch (cls) {
    case 104: {
        DynamicPaletteInfo info;
        hub->GetDynamicPalettes()->GetPaletteFilter(index);
        for (unsigned id = 1; id <= 60; id += 7) hub->GetDynamicPalettes()->GetPaletteInfo(index, id, info);
        info.dynType = 3;
        hub->GetDynamicPalettes()->SetPaletteInfo(info, index, 5);
        break;
    }
    case 105: {
        TRef<VCueStackInfo*> info = hub->GetCueStacks()->GetCueStackInfo(index);
        info->GetRate();
        info->GetFF();
        info->SetRate(0);
        info->SetPriority(200);
        hub->GetCueStacks()->NextStackID(0);
        break;
    }
    case 123:
    case 163: {
        VCueList& list = *hub->GetCueList();
        for (TRef<VCue*> cue = list.GetCueByNumber(1, true); cue; cue = list.Next(cue)) {
            cue->GetFollowString(true);
            cue->GetLabelString();
            cue->GetNoteString();
            cue->SanityCheck();
            list.BlockStackStart(cue, true);
            list.GetCuePosition(cue);
        }
        for (int32_t s = -1; s < 4; ++s) list.GetStackAtPosition(s);
        list.GetStackCueCount(1);
        list.GetCueByPositionInStack(1, 2);
        break;
    }
    case 124:
    case 125:
    case 126:
    case 198: {
        TRef<VLumParamData*> store = hub->GetParamStore(cls);
        store->GetDataChannels(index);
        store->GetUsedDeviceTypes();
        store->ComputeBadChannels({{1, 3}, {2000, 4}});
        if (const auto* item = store->GetItem(index)) store->GetChangedChannels(item->blob, TRef<VBlob*>());
        break;
    }
    case 203:
        hub->GetLumDefaults()->GetUsedDeviceTypes();
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilentLog silent;
    SbShowData* hub = Hub();
    hub->HandleNotify(196, 11, 18);
    hub->HandleNotify(196, 11, 14);
    hub->HandleShowBlob(new VBlob(nullptr, 0, 189, 0, 0, 1, 1, true));
    std::set<std::pair<uint16_t, uint32_t>> touched;
    size_t at = 0;
    while (at + 6 <= size) {
        const uint16_t cls = kClasses[data[at] % std::size(kClasses)];
        const uint16_t sub = data[at + 1] & 1 ? 220 : 0;
        const uint16_t index = Read16(data + at + 2);
        const size_t length = std::min<size_t>(Read16(data + at + 4), size - at - 6);
        const bool flag = data[at + 1] & 2;
        TRef<VBlob*> blob = new VBlob(data + at + 6, static_cast<uint32_t>(length), cls, sub, index, 1,
                                      static_cast<int16_t>(data[at + 1] >> 2), flag);
        hub->HandleShowBlob(blob);
        touched.insert({static_cast<uint16_t>(cls | (sub == 220 ? 0x8000 : 0)), index});
        at += 6 + length;
    }
    for (const auto& [key, index] : touched) Exercise(hub, key & 0x7FFF, key & 0x8000 ? 220 : 0, index);
    hub->Idle();
    DrainModelQueue();
    return 0;
}
