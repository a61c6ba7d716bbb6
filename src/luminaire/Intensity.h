#pragma once

#include "luminaire/Fixture.h"
#include "luminaire/HtpCtrl.h"
#include "luminaire/LParam.h"

#include <cstdint>

namespace vlum {

// The intensity of one luminaire: a parameter with identifier 0 and range
// 255 that adds a dimmer curve on output, separate down times, the code of a
// zero level, and three ways of being owned: by hand, by several submasters
// under highest-takes-precedence (through its controller), or by one
// submaster at a time.
class Intensity : public LParam {
public:
    // mSubMode.
    static constexpr std::uint8_t kManual = 0;
    static constexpr std::uint8_t kHtp = 1;
    static constexpr std::uint8_t kLtp = 2;
    // The dark count the controller sets when its last submaster lets go.
    static constexpr std::uint8_t kDarkStart = 20;

    Intensity(Fixture* fixture, std::uint8_t blind);
    ~Intensity() override;

    void InitDimmerCurve();
    void ChangeDimmerCurve(const std::uint8_t* table);
    void InitBlindIntensity(Intensity* live, Fixture* blind);

    // The per-frame step, run by the fixture's tick instead of the plain one.
    void ExecuteIntenMove(std::uint8_t& darkCount, std::uint8_t output);
    // Whether that step, with its output, would change nothing and write
    // nothing (darkCount as the fixture keeps it).
    bool IntenMoveSettled(std::uint8_t darkCount) const;
    // What the output managers write: the level through the fixture's grand
    // master, the master of a latest-takes-precedence submaster and the curve.
    std::uint8_t GetCurvedVal();
    std::uint16_t GetCurvedVal16();
    std::uint8_t GetCurvedOutput(std::uint16_t percent);

    void SwitchToManual();
    void UpdateCurStateWithHighSub(std::uint8_t takeTimes);
    void RecallInactiveCue(std::uint8_t submaster, std::uint16_t time, std::uint8_t& released);
    void DoLtpSubmasterMove(TimeStruct down, TimeStruct up);
    void ChangeIndependent(std::uint8_t console, SubInfo info) override;
    void ManualAssign(std::uint8_t console, SubInfo info) override;
    void FreezeSubmaster(std::uint8_t submaster, std::uint8_t freeze) override;
    void SetupEffectParamMove(std::uint16_t level, std::uint16_t time) override;
    void ClearSourceInfo() override;
    void AdjustSubFader(std::uint8_t submaster);
    void AdjustGrandmaster(std::uint16_t console);
    void DoEmergencyAction(std::uint16_t time);
    void StopIntenDynamic();
    void EmergencySwitchToManual(std::uint8_t level);
    std::uint16_t GetValueWithoutDynamic() override;
    virtual void ClearIntenTime();

    // Console commands, cue and preset records, status and copy channel.
    void ProcessMsg(ZKHeader* header, std::uint8_t flag) override;
    void DoSneakParm(MoveSubCmd* cmd) override;
    void RecallUpTime(LumStream& stream, std::uint8_t flags) override;
    std::uint8_t RecallIntensCue(LumStream& stream, std::uint16_t cue, std::uint8_t& ignored);
    void RecallPreset(LumStream& stream, std::uint16_t preset, std::uint16_t palette,
                      std::uint8_t highlight) override;
    void SkipCue(LumStream& stream) override;
    std::int8_t ComputeStoreValue(std::uint16_t resetCode);
    void StoreIntenCueOrPreset(LumStream& stream, std::uint8_t cue, std::int8_t value);
    void UpdateIntenCueOrPreset(LumStream& out, LumStream& in, std::uint8_t fromLive, std::uint8_t keepPreset,
                                std::uint8_t cue, std::int8_t value);
    std::uint8_t TrackFillIntensity(LumStream& in, LumStream& out, std::uint8_t keepPreset, std::int8_t value);
    std::uint8_t StreamStatusVal(LumStream& stream) override;
    void GetExtraStatus(LumStream& stream) override;
    void CopyChannel(std::uint8_t paramNumber, std::uint8_t flag1, std::uint8_t flag2, const VFuncFilter& filter,
                     std::uint8_t toConsole) override;

    // A percentage as a level and a level as a percentage.
    static std::uint16_t PercentToLevel(int percent) {
        return percent >= 100 ? 255 : static_cast<std::uint16_t>((percent * 51 + 10) / 20);
    }
    static int LevelToPercent(int level) { return (level * 100 + 127) / 255; }

    // Whether latest-takes-precedence intensity is the console setting.
    static bool LtpSetting();

    // Asks for the lines a frame's step reads beyond the parameter's first
    // two (see PrefetchStep): the intensity's own step fields, and the line
    // of the motor flag and the fixture that its move and output read.
    void PrefetchIntenStep() const {
        PrefetchStep();
        __builtin_prefetch(&mMotorFeedback);
        __builtin_prefetch(&mHtp);
    }

    // The highest-takes-precedence controller, made when a submaster first
    // claims the intensity (most never are, and each is some 3.5 KB): null
    // until then. Whoever changes it goes through Htp(); a reader may take
    // an unmade one for a fresh one, which answers no submaster, level 0
    // and nothing fading.
    HtpCtrl* Htp() {
        if (mHtp == nullptr && mMakesHtp) mHtp = new HtpCtrl(mFixture);
        return mHtp;
    }
    // Whether the intensity has one, made or still to be made.
    bool HasHtp() const { return mHtp != nullptr || mMakesHtp; }

    // What a frame's step and output read of the intensity's own fields
    // comes first, together in one line; the down times and the console
    // are for commands and records.
    HtpCtrl* mHtp;
    std::uint8_t* mDimmerCurve;
    std::int32_t mLastOutput;
    std::uint8_t mSubMode;
    std::int8_t mLevelCode;
    std::uint8_t mHoldOff;
    std::uint8_t mCurveReceived;
    std::uint16_t mDownDelay;
    std::uint16_t mDownTime;
    std::uint8_t mDownTimeFlag;
    std::uint16_t mGrandmasterConsole;
    // Set for a live intensity, which makes its own controller on first
    // use; a blind copy takes the live one's instead.
    std::uint8_t mMakesHtp;

protected:
    bool HtpMarksSubmasterActive(std::uint8_t submaster) const override;
    void SpecialLevel(std::int8_t code) override;
    void SneakDownTimes(std::uint16_t delay, std::uint16_t time) override;

private:
    bool IsBlindFixture() const;
    std::uint8_t GrandmasterLevel() const { return mFixture ? mFixture->mGrandmasterLevel : 255; }
    std::uint8_t Curve(unsigned level) const {
        level = level < 255 ? level : 255;
        return mDimmerCurve ? mDimmerCurve[level] : static_cast<std::uint8_t>(level);
    }
    // Level of the slot's value submaster: its effect fade, its owner's
    // fader, or full.
    std::uint8_t ValueSubmasterLevel() const;
    // The winner's dynamic and, with takeTimes, its times into the slot.
    void TakeWinnerState(const HtpSlot& winner, std::uint8_t takeTimes);
    void CommandHighest();
    // The manual move of a recalled level: immediate under a timing state,
    // else with the up times rising and the down times falling.
    void ManualRecallMove(std::uint16_t goal);
    void ReadDownTimes(LumStream& stream, std::uint8_t flags);
    void SkipDownTimes(LumStream& stream, std::uint8_t flags);
    void ClearAfterCommand();
};

} // namespace vlum
