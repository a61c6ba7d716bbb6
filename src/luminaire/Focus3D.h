#pragma once

#include "luminaire/LParam.h"
#include "luminaire/VFuncFilterInfo.h"

#include <cstdint>

namespace vlum {

struct Vector3D {
    float x = 0, y = 0, z = 0;

    float Mag() const;
    Vector3D Scale(float s) const { return {x * s, y * s, z * s}; }
    static float Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3D Cross(const Vector3D& a, const Vector3D& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
};

// A luminaire's 3D patch as the console sends it: its position, the vector
// t and the vector p×t, each × 32767.
struct MsgPatch3D {
    std::int16_t mLx, mLy, mLz;
    std::int16_t mT[3];
    std::int16_t mPcrossT[3];
};

struct Patch3DInfo {
    // mState.
    static constexpr std::uint8_t kNone = 0;
    static constexpr std::uint8_t kValid = 1;
    static constexpr std::uint8_t kInvalid = 2;

    std::uint8_t mState = kNone;
    std::int16_t mLx = 0, mLy = 0, mLz = 0;
    Vector3D mT, mP, mPcrossT;
    Vector3D mUT, mUP, mUPcrossT;
    float mTMag = 0;
    std::int32_t mUPFix[3] = {};
    std::int32_t mUTFix[3] = {};
    std::int32_t mUPcrossTFix[3] = {};
};

// One coordinate of the target point; -32767 means not given.
struct LParam3D {
    static constexpr std::int16_t kNotGiven = -32767;
    std::int16_t mValue = kNotGiven;
    ParamDefaults* mDefaults = nullptr;
};

// Aims a luminaire's pan and tilt at a point in the room from its 3D patch,
// for a moving head or a moving mirror, and works back from pan and tilt to
// a point. A parameter with identifier 3 that owns no output: it drives the
// fixture's pan and tilt. The forward computations are integer only: 16.16
// unit vectors, a table square root and table arc functions.
class Focus3D : public LParam {
public:
    static constexpr std::uint8_t kMirror = 1;
    static constexpr std::uint8_t kMovingHead = 2;
    // 180 degrees in degrees × 65536.
    static constexpr std::int32_t kDeg180 = 180 * 65536;

    Focus3D(Fixture* fixture, LParam* pan, LParam* tilt, std::uint16_t type, std::uint16_t panOrth,
            std::uint16_t tiltOrth, std::uint16_t panTravel, std::uint16_t tiltTravel, std::uint8_t panInvert,
            std::uint8_t tiltInvert);
    ~Focus3D() override;

    void InitDefaults() override;

    // Console commands, streams, status and copy channel.
    void ProcessMsg(ZKHeader* header, std::uint8_t paramNumber) override;
    void Process3dCmd(ZKHeader* header, LParam3D& coordinate, std::uint16_t paramNumber);
    void GetFocusStatus(LumStream& stream, LFuncFilter& filter);
    void RecallCueFocus(LumStream& stream, VFuncFilter& filter, std::uint16_t cue, std::uint8_t remember);
    std::uint8_t RecallPresetFocus(LumStream& stream, std::uint16_t preset, const LFuncFilter& inStream,
                                   const LFuncFilter& wanted, std::uint8_t highlight);
    std::uint8_t StoreCueOrPresetFocus(LumStream& stream, VFuncFilter& filter, std::uint8_t cue);
    std::uint8_t UpdateCueOrPresetFocus(LumStream& out, LumStream& in, VFuncFilter keep, VFuncFilter& present,
                                        std::uint8_t keepPreset, std::uint8_t cue);
    void ReadFromStreamFocus(LumStream& stream);
    std::uint8_t StartTrackFocus();
    std::uint8_t CheckTrackFillFocus();
    std::uint8_t TrackFillFocus(LumStream& in, LumStream& out, std::uint8_t keepPreset, std::uint8_t* pointWritten,
                                std::uint8_t withPoint);
    void CopyChannel(std::uint8_t paramNumber, std::uint8_t flag1, std::uint8_t flag2, const VFuncFilter& filter,
                     std::uint8_t toConsole) override;
    int DownloadDefaults(std::uint8_t* record, std::uint8_t check) override;
    void ForceStatusChange() override;
    std::uint8_t PatchState() const { return mPatch ? mPatch->mState : Patch3DInfo::kNone; }

    void DoPatch3D(MsgPatch3D* patch);
    void FastComputeMovingHead3DPos(std::uint16_t pan, std::uint16_t tilt);
    void FastComputeMirror3DPos();
    void Compute3dFromRadius();
    float SetupDynamicTriangle(std::uint16_t paramId);
    void ExecuteDynamic();
    void UpdateDynamSyncInfo(std::uint8_t paramId);
    void InitBlindFocus(Focus3D* live, Fixture* blind);
    void Reconfigure(std::uint8_t panInvert, std::uint8_t tiltInvert);

    // The fixed-point tables.
    static const std::uint16_t* SqrtTable();
    static const std::int32_t* ArcCosTable();
    static const std::int32_t* ArcTan0to45Table();
    static const std::int32_t* ArcTan90to45Table();
    static const std::int32_t* ArcSinTable();
    // The table square root of A > 0: about √A, or 16 × √A for small A (then
    // times16 is set and a quotient by it must be shifted left by 4).
    static std::uint32_t TableSqrt(std::uint32_t a, bool& times16);
    // Table lookup at a 16.16 argument, interpolated with its 7-bit
    // remainder; the argument is capped at the end of the table.
    static std::int32_t Lookup(const std::int32_t* table, std::uint32_t r, bool interpolate);

    Patch3DInfo* mPatch;
    std::int32_t mPanOut;
    std::int32_t mTiltOut;
    std::uint8_t mType;
    std::uint16_t mPanTravel;
    std::uint16_t mTiltTravel;
    std::uint8_t mPanInvert;
    std::uint8_t mTiltInvert;
    std::uint8_t mSwapPanTilt;
    std::uint16_t mPanOrth;
    std::uint16_t mTiltOrth;
    float mUnitsPer180;
    std::int32_t mUnitsPer180x256;
    std::int32_t mUnitsPerTurn;
    std::int32_t mRangeTimes360;
    std::int32_t mOvertravel;
    std::uint16_t mMargin;
    float mPanScale;
    float mTiltScale;
    std::uint16_t mXYZValid;
    std::uint16_t mXYZGiven;
    float mRadius;
    std::uint8_t mRadiusStale;
    LParam3D mX, mY, mZ;
    LParam* mPan;
    LParam* mTilt;
    std::int16_t mLastX, mLastY, mLastZ;
    std::int16_t mTriVertex[4];
    std::int16_t mTriStep[6];
    std::uint8_t mTriLeg;
    std::uint16_t mTriCount;
    std::uint16_t mTriLegLength;
    std::uint8_t mSyncMsgNum;

    // Frames since the last forward computation, for status.
    static std::int32_t sTimeSinceLast3dComp;

private:
    bool IsBlindFixture() const;
    void FreeOwned();
    void LogFocus(const char* text, std::uint8_t level) const;
};

} // namespace vlum
