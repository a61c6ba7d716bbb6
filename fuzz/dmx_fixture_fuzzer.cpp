// Generic DMX fixtures built from arbitrary profile records, base slots and
// scripts, then stepped, homed, reset and sent luminaire messages: whatever a
// profile or a message says, nothing may be written outside the fixture's
// 512-slot universe.
#include "foundation/VMsg.h"
#include "luminaire/DmxFixture.h"
#include "luminaire/DmxPort.h"
#include "luminaire/EngineClock.h"
#include "luminaire/GenOutputMgr.h"
#include "luminaire/Intensity.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    std::uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() << 8 | Byte()); }
    void Bytes(void* out, std::size_t n) {
        auto* p = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < n; ++i) p[i] = Byte();
    }
    std::size_t Left() const { return mSize - mPos; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    vlum::GenericProfile profile;
    const std::uint16_t base = in.Word() % 600;
    profile.mChannelCount = in.Word() % 600;
    profile.mParamCount = in.Byte() % 64;
    const std::uint8_t options = in.Byte();
    for (std::uint32_t r = 0; r < std::min<std::uint32_t>(profile.mParamCount, 59); ++r)
        in.Bytes(&profile.mParams[r], sizeof(ParamInfo));
    std::vector<std::uint16_t> steps[3];
    for (int k = 0; k < 3; ++k) {
        const std::uint8_t n = in.Byte() % 16;
        for (int i = 0; i < n; ++i) steps[k].push_back(in.Word());
        profile.mScripts[k] = {n, steps[k].empty() ? nullptr : steps[k].data()};
    }

    // Frames exactly one universe long: the address sanitizer sees any byte
    // written past them.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[512]()), input(new std::uint8_t[512]()),
        merged(new std::uint8_t[512]()), other(new std::uint8_t[512]());
    std::uint8_t changed = 0, otherChanged = 0;
    vlum::dmxPort port(out.get(), &changed);
    vlum::dmxPort intensityPort(other.get(), &otherChanged);
    port.setPorts(out.get(), input.get(), merged.get());

    vlum::SGenFixtureInfo info;
    info.mProfile = &profile;
    info.mBaseSlot = base;
    info.mPort = &port;
    info.mIntensityPort = &intensityPort;
    info.mSeparateIntensity = options & 1;
    info.mIntensitySlot = in.Word() % 600;
    info.mPanInvert = options & 2;
    info.mTiltInvert = options & 4;
    info.mSwap = options & 8;
    info.mBlind = (options & 0x70) == 0x70;

    {
        std::unique_ptr<vlum::DmxFixture> fixture(new vlum::DmxFixture(info, 1));
        vlum::FrameCadence cadence;
        for (int i = 0; i < 20 && in.Left() > 0; ++i) {
            const std::uint8_t id = in.Byte() % vlum::kParamCount;
            const std::uint16_t goal = in.Word();
            if (vlum::LParam* p = fixture->mParams[id]) {
                if (id != 3) p->DoManualMove(goal, in.Word(), in.Word(), 0);
                if (p->mOutputMgr) {
                    p->mOutputMgr->SetPassthroughArtnet(goal & 1);
                    p->mOutputMgr->SetPassthroughArtnetTiming(goal & 2);
                    p->mOutputMgr->CommandMotor(goal, in.Word());
                }
            }
        }
        ZKHeader arc{36, static_cast<std::uint8_t>(options >> 7), 9001, 0, 0};
        fixture->DoArcBulbCtrl(&arc);
        fixture->DoResetCmd(1);
        for (int frame = 0; frame < 40; ++frame) {
            cadence.Next();
            fixture->TicService();
            fixture->DoOutputs();
            port.merge();
        }
        // A message made of what is left.
        alignas(4) std::uint8_t message[1024] = {};
        in.Bytes(message, std::min<std::size_t>(in.Left(), sizeof message));
        fixture->ChangeSelect(1, 1);
        fixture->ProcessMsg(reinterpret_cast<ZKHeader*>(message));
        fixture->ForceOutput();
        fixture->ClearChannels();
        fixture->ProfileIsChanging();
        fixture->ClearChannels();
    }
    vlum::DmxFixture::SanityCheckScripts(&profile);
    return 0;
}
