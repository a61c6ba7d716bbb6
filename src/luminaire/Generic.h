#pragma once

#include "luminaire/Fixture.h"
#include "luminaire/Submaster.h"
#include "profiles/ParamInfo.h"

#include <cstdint>

namespace vlum {

// A start, douse or reset script: 16-bit steps run one per output call.
struct GenericScript {
    std::uint32_t mStepCount = 0;
    const std::uint16_t* mSteps = nullptr;
};

// What a generic DMX fixture is built from: the profile's parameter records
// with their DMX offsets, its footprint and scripts.
struct GenericProfile {
    static constexpr int kMaxParams = kParamCount;
    // mScripts, by script kind less one.
    static constexpr int kStart = 0, kDouse = 1, kReset = 2;

    std::uint16_t mProfileNumber = 0;
    std::uint16_t m3DType = 0;
    // Pan and tilt reference values, then pan and tilt travels in degrees.
    std::uint16_t m3DGeometry[4] = {};
    std::uint8_t mShutterLevels[2] = {};
    std::uint16_t mChannelCount = 0;
    GenericScript mScripts[3];
    std::uint32_t mParamCount = 0;
    // Sorted by mParamID; record 0 is the intensity.
    ParamInfo mParams[kMaxParams] = {};
};

// A fixture described entirely by a generic profile.
class Generic : public Fixture {
public:
    static constexpr std::uint16_t kNoRecord = 0xFFFF;
    // Room for identifiers 4 to 58 and the terminating null.
    static constexpr int kOtherParams = kParamCount - 4 + 1;

    Generic(std::uint8_t blind, std::uint16_t fixtureNumber, std::uint16_t logChannel,
            GenericProfile* profile);

    void Reconfigure(std::uint8_t tiltInvert, std::uint8_t panInvert, std::uint8_t swap,
                     std::uint16_t logChannel) override;
    void TicService() override;
    std::uint16_t GetConfigFlags(std::uint16_t paramId) override;
    void ForceOutput() override;
    std::uint8_t IsPatchReceived() override;
    void DoColor(ZKHeader* header, std::uint8_t id) override;
    void DoParamCommand(ZKHeader* header, std::uint8_t id) override;
    void DoShutter(ZKHeader* header) override;
    void DoGoboWheel(ZKHeader* header) override;
    void DoRotatingGobo(ZKHeader* header) override;
    void DoRotoGoboIndex(ZKHeader* header) override;
    void DoFraming(ZKHeader* header) override;
    void DoEffectsWheel(ZKHeader* header) override;
    void DoEffectsIndex(ZKHeader* header) override;
    const void* GetProfilePtr() override { return mProfile; }
    void SetProfilePtr(const void* profile) override;

    // The profile record of an identifier, or null.
    const ParamInfo* RecordOf(unsigned id) const;

    GenericProfile* mProfile;
    std::uint16_t mParamRecord[kParamCount];
    LParam* mOtherParams[kOtherParams];

    // Whether the intensity, pan and tilt rest: their steps in a tick would
    // change nothing and write nothing, and go on so until one of them is
    // moved or the fixture takes a command. Read off the steps as
    // IsSettled reads them, asking besides that no slot of theirs holds a
    // dynamic (whose submaster might start a crossfade without a move).
    bool LeadingParamsSettled() const;
    // Whether the last tick left them resting and nothing has stirred them
    // since (mLeadRests), with no crossfade under way now.
    bool LeadingParamsRest() const {
        return mLeadRests != 0 && mEffectSubs == 0 && Submaster::sIFCBsubs == 0;
    }
    // Tests only: with false every tick steps the intensity, pan and tilt,
    // resting or not, as a twin to compare against. The program leaves it on.
    static void PassOverRestingLeadingParams(bool on) { sPassOverResting = on; }

protected:
    // After a tick: whether its leading parameters now rest (mLeadRests).
    void NoteLeadingRest() {
        if (mLeadRests == 0 && sPassOverResting && LeadingParamsSettled()) mLeadRests = 1;
    }
    static inline bool sPassOverResting = true;

    // A tick up to the parameters from identifier 4 on: the effect, the
    // intensity, pan and tilt and the focus. False when the fixture does not
    // tick at all. It asks for the first of the other parameters' lines
    // unless told those steps read lanes of their own instead.
    bool TicLeadingParams(bool othersInLanes = false);
};

} // namespace vlum
