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

    // Whether latest-takes-precedence intensity is the console setting.
    static bool LtpSetting();

    std::uint16_t mDownDelay;
    std::uint16_t mDownTime;
    std::uint8_t mDownTimeFlag;
    std::uint8_t* mDimmerCurve;
    std::int32_t mLastOutput;
    HtpCtrl* mHtp;
    std::uint8_t mSubMode;
    std::uint16_t mGrandmasterConsole;
    std::uint8_t mCurveReceived;
    std::int8_t mLevelCode;
    std::uint8_t mHoldOff;

protected:
    bool HtpMarksSubmasterActive(std::uint8_t submaster) const override;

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
};

} // namespace vlum
