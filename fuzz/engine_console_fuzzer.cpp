// Console messages, cue and preset records and effect sequences as a console
// network could send them, fed to a luminaire with an intensity, pan, tilt,
// a 3D focus and further parameters: whatever the bytes say, every read stays
// inside the message or stream it was given and nothing is written outside
// the engine's own records.
#include "foundation/VMsg.h"
#include "luminaire/Console.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/Focus3D.h"
#include "luminaire/Intensity.h"
#include "luminaire/LParam.h"
#include "luminaire/LumStream.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct FuzzFixture : vlum::Fixture {};

std::unique_ptr<FuzzFixture> MakeFixture() {
    std::unique_ptr<FuzzFixture> f(new FuzzFixture);
    auto* inten = new vlum::Intensity(f.get(), 0);
    auto* pan = new vlum::LParam(1, 1, 0, 65535, f.get(), 1);
    auto* tilt = new vlum::LParam(2, 1, 0, 65535, f.get(), 1);
    f->mParams[0] = inten;
    f->mIntensity = inten;
    f->mParams[1] = pan;
    f->mParams[2] = tilt;
    auto* focus = new vlum::Focus3D(f.get(), pan, tilt, vlum::Focus3D::kMovingHead, 32768, 32768, 540, 270, 0, 0);
    f->mParams[3] = focus;
    f->mFocus = focus;
    f->mParams[7] = new vlum::LParam(7, 1, vlum::LParam::kParamWraps, 255, f.get(), 1);
    f->mParams[12] = new vlum::LParam(12, 1, 0, 255, f.get(), 1);
    f->mParams[39] = new vlum::LParam(39, 1, 0, 1023, f.get(), 0);
    f->mHighestParamId = 39;
    f->InitDefaults(0);
    f->mSelectMask = 0xFFFFFFFFu;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static vlum::Console console;
    vlum::CurrentMsg::ResetToInitialState();
    vlum::gError = 1;
    vlum::SetEngineTick(17);
    auto fixture = MakeFixture();

    // A received message always sits in a full-size record; its declared
    // length may say anything.
    alignas(8) std::uint8_t msg[kMaxMsgSize] = {};
    const std::uint8_t road = data[0];
    std::memcpy(msg, data + 1, std::min<std::size_t>(size - 1, sizeof msg));
    auto* header = reinterpret_cast<ZKHeader*>(msg);

    // The same bytes as a stream of exactly their own length.
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size - 1]);
    std::memcpy(bytes.get(), data + 1, size - 1);
    vlum::LumStream stream(bytes.get(), static_cast<std::uint16_t>(std::min<std::size_t>(size - 1, 65535)), road & 1);
    vlum::CurrentMsg::mMsgTimeIncluded = (road >> 1) & 1;
    vlum::CurrentMsg::mMsgDynIncluded = (road >> 2) & 1;
    vlum::gSubmaster[3].mStackPos = 2;
    vlum::CurrentMsg::mSubmasterInfo = {static_cast<std::uint8_t>((road >> 3) & 1 ? 3 : 0), 0};

    switch ((road >> 4) % 8) {
    case 0:
        vlum::CurrentMsg::PreProcess(header);
        fixture->ProcessMsg(header);
        break;
    case 1: {
        std::uint8_t ignored = 0;
        fixture->mIntensity->RecallIntensCue(stream, 1, ignored);
        fixture->mParams[7]->RecallCue(stream, 2, 1);
        VFuncFilter filter = kFFAllParms;
        fixture->mFocus->RecallCueFocus(stream, filter, 3, 1);
        fixture->mParams[39]->SkipCue(stream);
        fixture->mIntensity->SkipCue(stream);
        break;
    }
    case 2: {
        fixture->mIntensity->RecallPreset(stream, 4, 0, 0);
        fixture->mParams[12]->RecallPreset(stream, 4, 0, 1);
        vlum::LFuncFilter all = fixture->mFilterInfo.mAll;
        fixture->mFocus->RecallPresetFocus(stream, 4, all, all, 0);
        fixture->mParams[7]->ReadFromStream(stream);
        fixture->mFocus->ReadFromStreamFocus(stream);
        break;
    }
    case 3: {
        std::uint8_t out[256] = {};
        vlum::LumStream o(out, sizeof out, 1);
        fixture->mParams[7]->UpdateCueOrPreset(o, stream, road & 1, 1, 1);
        fixture->mIntensity->UpdateIntenCueOrPreset(o, stream, 0, 1, 1, 50);
        VFuncFilter keep = kFFAllParms, present = kFFAllParms;
        fixture->mFocus->UpdateCueOrPresetFocus(o, stream, keep, present, 1, 1);
        break;
    }
    case 4: {
        vlum::Submaster& sub = vlum::gSubmaster[3];
        sub.ChangeEffectState(header);
        sub.ChangeEffectSequence(header);
        sub.ChangeEffectStep(header);
        // The sets come with the console's download, which a fixture may
        // not have had: they are made as that download makes them.
        if (fixture->mEffectSets == nullptr)
            fixture->mEffectSets = new std::uint16_t[vlum::Fixture::kEffectSetEntries]();
        fixture->mEffectSets[0] = 1;
        fixture->TriggerEffect(3, header, static_cast<std::uint16_t>(road));
        for (int i = 0; i < 8; ++i) {
            fixture->DoEffectTicService();
            std::uint8_t changed = 0;
            sub.DoTicService(changed);
        }
        delete[] sub.mSteps;
        sub.mSteps = nullptr;
        sub.mLastStep = sub.mLoopEnd = 255;
        sub.mRatePercent = 100;
        sub.mHeld = 0;
        sub.mFadeState = 0;
        sub.mFadeLevel = 255;
        break;
    }
    case 5:
        vlum::Console::ChangeSession(msg[2], msg[3]);
        vlum::Console::SetConsoleState(msg[4] % 40, header);
        vlum::Console::ChangeManualTime(header);
        vlum::Console::UpdatePingTimes();
        break;
    case 6:
        fixture->DownloadParamDeflts(header);
        fixture->mParams[7]->DoSneakCmd(header);
        fixture->mIntensity->ProcessMsg(header, 1);
        fixture->mFocus->ProcessMsg(header, msg[9]);
        break;
    default: {
        std::uint8_t out[300] = {};
        vlum::LumStream o(out, sizeof out, road & 1);
        fixture->mParams[7]->ProcessGenericMsg(header);
        fixture->GetStatus(o);
        fixture->mParams[7]->StoreCueOrPreset(o, 1);
        fixture->mIntensity->StoreIntenCueOrPreset(o, 1, fixture->mIntensity->ComputeStoreValue(1));
        VFuncFilter all = kFFAllParms;
        fixture->mFocus->StoreCueOrPresetFocus(o, all, 1);
        break;
    }
    }
    for (int i = 0; i < 4; ++i) {
        std::uint8_t dark = 0;
        fixture->mIntensity->ExecuteIntenMove(dark, 1);
        for (unsigned id : {1u, 2u, 7u, 12u, 39u}) fixture->mParams[id]->GenericExecuteMove(1);
    }
    vlum::gCorruptStreamData = 0;
    for (vlum::Submaster& s : vlum::gSubmaster) s.mOwner = 0;
    return 0;
}
