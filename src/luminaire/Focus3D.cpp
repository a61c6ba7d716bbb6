/*
 * Converts a target point in the room into pan and tilt positions for a moving head or a mirror
 * fixture, and converts a pan and tilt goal back into a room point. DoPatch3D stores where the
 * fixture hangs and its three axes; both FastCompute solvers project the target onto those axes in
 * fixed point, read angles from lookup tables and leave the result in mPanOut and mTiltOut. They
 * return at once without a patch or when the target equals the last one solved.
 * Compute3dFromRadius goes the other way in floating point. The rest steps a triangle movement,
 * keeps pan and tilt dynamics in step, and copies a live object into a blind one that shares its
 * patch.
 */
#include "luminaire/Focus3D.h"

#include "foundation/VLog.h"
#include "luminaire/Advisory.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vlum {

std::int32_t Focus3D::sTimeSinceLast3dComp = 5;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int64_t kNotGiven = LParam3D::kNotGiven;

// Angles are held as degrees times 65536, so 45 degrees is 2949120. The four angle tables cover
// ratios 0 to 1 in steps of 1/512, and sqrtT covers mantissas 1 to 2, scaled by 32768.
struct Tables {
    std::uint16_t sqrtT[520] = {};
    std::int32_t arcCos[516] = {};
    std::int32_t arcTan0to45[516] = {};
    std::int32_t arcTan90to45[516] = {};
    std::int32_t arcSin[516] = {};

    Tables() {
        auto degrees = [](double radians) {
            return static_cast<std::int32_t>(std::llround(radians * 180.0 / kPi * 65536.0));
        };
        // Runs past index 511 because TableSqrt interpolates towards entry i + 1, which is 512 for
        // the largest mantissas.
        for (int i = 0; i <= 513; ++i)
            sqrtT[i] = static_cast<std::uint16_t>(std::sqrt(1.0 + i / 512.0) * 32768.0);
        for (int i = 0; i <= 512; ++i) {
            const double x = i / 512.0;
            arcCos[i] = degrees(std::acos(x));
            arcTan0to45[i] = degrees(std::atan(x));
            // Indexed by the inverse ratio, so the values fall from 90 degrees at 0 to 45 degrees
            // at 512. Entry 0 stands for an infinite ratio and is written directly instead of
            // dividing by zero.
            arcTan90to45[i] = i == 0 ? 90 * 65536 : degrees(std::atan(512.0 / i));
            arcSin[i] = degrees(std::asin(x));
        }
    }
};

const Tables& GetTables() {
    // Built on the first call and once only, even if several threads arrive together, as the
    // language guarantees for a local static.
    static const Tables tables;
    return tables;
}

std::int64_t Abs64(std::int64_t v) {
    return v < 0 ? -v : v;
}

std::int64_t Clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return std::clamp(v, lo, hi);
}

// Saturates instead of wrapping, so a point or offset that is too large stays at the edge of the
// range and does not jump to the opposite sign.
std::int16_t ToI16(std::int64_t v) {
    return static_cast<std::int16_t>(Clamp64(v, -32768, 32767));
}

// Dot products of a room difference (±32767) with a 16.16 unit vector reach
// beyond 32 bits, so they are taken in 64.
std::int64_t DotFix(const std::int64_t d[3], const std::int32_t u[3]) {
    return d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
}

// An angle in degrees × 65536 as a 16.16 fraction of a travel in degrees; a
// travel of 0 leaves the angle undivided.
std::int64_t PerTravel(std::int64_t angle, std::int64_t travel) {
    // Half the travel is added to round to nearest. 90 degrees in a travel of 540 is (5898240 +
    // 270) / 540 = 10923, one sixth of 65536.
    return travel != 0 ? (angle + travel / 2) / travel : angle;
}

// A 16.16 fraction in units of a range (the full 16-bit range takes the
// fraction as it is).
std::int64_t InRange(std::int64_t fraction, std::int64_t range) {
    // A fraction of 10923 in a range of 255 gives (2785365 + 128) / 65536 = 42.
    return range != 65535 ? (fraction * range + range / 2 + 1) / 65536 : fraction;
}

// The smaller-over-larger ratio in 16.16 for the table arctangent: 1 when
// the larger is below one room unit across.
std::uint32_t Ratio(std::int64_t smaller, std::int64_t larger) {
    // Both inputs are 16.16. Dropping the fraction of the larger one makes the quotient 16.16
    // again: 3.0 over 4.0 is 196608 / 4 = 49152, or 0.75. The lost fraction can push the quotient
    // above one, as with 1.5 over 1.5, which gives 98304, hence the cap at 65536.
    const std::int64_t divisor = larger >> 16;
    if (divisor == 0) return 1;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(smaller / divisor, 65536));
}

} // namespace

float Vector3D::Mag() const {
    return std::sqrt(x * x + y * y + z * z);
}

const std::uint16_t* Focus3D::SqrtTable() {
    return GetTables().sqrtT;
}
const std::int32_t* Focus3D::ArcCosTable() {
    return GetTables().arcCos;
}
const std::int32_t* Focus3D::ArcTan0to45Table() {
    return GetTables().arcTan0to45;
}
const std::int32_t* Focus3D::ArcTan90to45Table() {
    return GetTables().arcTan90to45;
}
const std::int32_t* Focus3D::ArcSinTable() {
    return GetTables().arcSin;
}

// Shifts the input until its top bit is bit 30, takes the root of that mantissa from the table and
// shifts back by half the exponent. Inputs below 2^24 return sixteen times the root and set
// times16, which saves four fraction bits; the caller has to undo this. An input of 10000 returns
// 1599 with times16 set, about 99.9.
std::uint32_t Focus3D::TableSqrt(std::uint32_t a, bool& times16) {
    times16 = false;
    if (a == 0) return 0;
    const int n = 31 - __builtin_clz(a);
    const std::uint32_t norm = n <= 30 ? a << (30 - n) : a >> (n - 30);
    const std::uint32_t frac = norm - (1u << 30);
    // The top nine fraction bits choose the table entry and the lower 21 bits weigh it against the
    // next one.
    const std::uint32_t i = frac >> 21;
    const std::uint32_t r = frac & ((1u << 21) - 1);
    const std::uint16_t* t = SqrtTable();
    std::uint32_t s =
        t[i] + static_cast<std::uint32_t>((static_cast<std::uint64_t>(t[i + 1] - t[i]) * r) >> 21);
    // An odd exponent leaves a factor of the square root of two after halving; 46341 / 32768
    // supplies it.
    if (n & 1) s = static_cast<std::uint32_t>((static_cast<std::uint64_t>(s) * 46341) >> 15);
    const int k = (31 - n) >> 1;
    if (n >= 30) return s;
    if (k >= 4) {
        times16 = true;
        return s >> (k - 4);
    }
    return s >> k;
}

// Reads an angle table with a 16.16 argument. Each entry spans 128 steps, so 65536 lands on entry
// 512, the last one filled, and is returned without looking at the next.
std::int32_t Focus3D::Lookup(const std::int32_t* table, std::uint32_t r, bool interpolate) {
    // A cosine, sine or ratio that came out a little above one reads the
    // last entry rather than memory behind the table.
    r = std::min<std::uint32_t>(r, 65536);
    const std::uint32_t i = r / 128;
    const std::int32_t e = table[i];
    if (!interpolate || i >= 512) return e;
    const std::int32_t next = table[i + 1];
    return e + ((next - e) * static_cast<std::int32_t>(r % 128) + 64) / 128;
}

Focus3D::Focus3D(Fixture* fixture, LParam* pan, LParam* tilt, std::uint16_t type, std::uint16_t panOrth,
                 std::uint16_t tiltOrth, std::uint16_t panTravel, std::uint16_t tiltTravel,
                 std::uint8_t panInvert, std::uint8_t tiltInvert)
    : LParam(3, 1, 0, 65535, fixture, 0), mPatch(nullptr), mPanOut(0), mTiltOut(0),
      mType(static_cast<std::uint8_t>(type)), mPanTravel(panTravel), mTiltTravel(tiltTravel),
      mPanInvert(panInvert), mTiltInvert(tiltInvert), mSwapPanTilt(0), mPanOrth(panOrth), mTiltOrth(tiltOrth),
      mUnitsPer180(0), mUnitsPer180x256(0), mUnitsPerTurn(0), mRangeTimes360(0), mOvertravel(0), mMargin(0),
      mPanScale(0), mTiltScale(0), mXYZValid(0), mXYZGiven(0), mRadius(65535.0f), mRadiusStale(0), mX(), mY(),
      mZ(), mPan(pan), mTilt(tilt), mLastX(0x7FFF), mLastY(0x7FFF), mLastZ(0x7FFF), mTriVertex(), mTriStep(),
      mTriLeg(0), mTriCount(0), mTriLegLength(0), mSyncMsgNum(0) {
    // Each construction installs the same captureless functions, which receive the object as an
    // argument, so installing them again changes nothing.
    gFocusDynamicLink.setupDynamicTriangle = [](Focus3D* f, std::uint16_t id) {
        return f->SetupDynamicTriangle(id);
    };
    gFocusDynamicLink.updateDynamSyncInfo = [](Focus3D* f, std::uint8_t id) { f->UpdateDynamSyncInfo(id); };

    const std::int64_t range = pan ? pan->mRange : 0;
    const std::int64_t tiltRange = tilt ? tilt->mRange : 0;
    const std::int64_t p = panTravel;
    const std::int64_t t = tiltTravel;
    mMargin = range < 1025 ? 2 : 10;
    // Pan constants in output units. For a range of 65535 and a travel of 540 degrees, half a turn
    // is 21845 units, a full turn 43690, and mOvertravel is 10 + 10922 = 10932, a quarter turn
    // plus the margin. With a travel of 0 they stay 0, which avoids the divisions.
    if (p != 0) {
        mUnitsPer180 = static_cast<float>(static_cast<double>(range) * 0.5 * 360.0 / static_cast<double>(p));
        mUnitsPer180x256 = static_cast<std::int32_t>(mUnitsPer180 * 256.0f);
        mOvertravel = static_cast<std::int32_t>(mMargin + ((p - 360) / 2) * range / p);
        mRangeTimes360 = static_cast<std::int32_t>(range * 360);
        mUnitsPerTurn = static_cast<std::int32_t>((range * 360 + p / 2) / p);
        // Units per radian, the scale Compute3dFromRadius needs for its sines and cosines.
        mPanScale = static_cast<float>(range + 1) / static_cast<float>(p) * 57.29578f;
        // Whole units per degree, and at least 1: 65536 / 540 gives 121, while an 8-bit range
        // gives 256 / 540 = 0, which is raised to 1 so that it can serve as a divisor.
        if (pan) pan->mRateDivisor = static_cast<std::uint16_t>(std::max<std::int64_t>(1, (range + 1) / p));
    }
    if (t != 0) {
        mTiltScale = static_cast<float>(tiltRange + 1) / static_cast<float>(t) * 57.29578f;
        if (tilt)
            tilt->mRateDivisor = static_cast<std::uint16_t>(std::max<std::int64_t>(1, (tiltRange + 1) / t));
    }
    Hot().mStatusFlags = 0;
}

Focus3D::~Focus3D() {
    // After InitBlindFocus a blind object points at the live object's patch, so freeing it here
    // would delete it twice. The test reads mFixture, so the fixture must still exist when this
    // object is destroyed.
    if (!IsBlindFixture()) FreeOwned();
}

bool Focus3D::IsBlindFixture() const {
    // An object without a fixture counts as not blind and therefore frees what it holds.
    return mFixture != nullptr && mFixture->mBlind != 0;
}

// Pointers are cleared after deletion, so InitDefaults can allocate anew and a later destructor
// call finds either new objects or null.
void Focus3D::FreeOwned() {
    delete mPatch;
    mPatch = nullptr;
    for (LParam3D* c : {&mX, &mY, &mZ}) {
        delete c->mDefaults;
        c->mDefaults = nullptr;
    }
}

void Focus3D::InitDefaults() {
    if (!IsBlindFixture()) FreeOwned();
    mPatch = new Patch3DInfo;
    mX.mDefaults = new ParamDefaults{};
    mY.mDefaults = new ParamDefaults{};
    mZ.mDefaults = new ParamDefaults{};
    mZ.mDefaults->mValue[1] = 72;
}

void Focus3D::ForceStatusChange() {
    // Assigns the flags, which clears other bits, whereas DoPatch3D adds the same bit to those
    // already set.
    if (PatchState() == Patch3DInfo::kValid) Hot().mStatusFlags = kStatusValue;
}

void Focus3D::LogFocus(const char* text, std::uint8_t level) const {
    if (mFixture) mFixture->MarkLogChannel();
    VLog::Log(level, text);
}

// Accepts the fixture position and two axis vectors in which 32767 stands for 1.0, and derives the
// third axis as their cross product. A refused message changes only mState in the patch; the
// position and axes stored earlier stay as they were.
void Focus3D::DoPatch3D(MsgPatch3D* patch) {
    if (patch == nullptr) return;
    if (mPatch == nullptr) mPatch = new Patch3DInfo;
    Patch3DInfo& info = *mPatch;
    const bool tZero = patch->mT[0] == 0 && patch->mT[1] == 0 && patch->mT[2] == 0;
    const bool ptZero = patch->mPcrossT[0] == 0 && patch->mPcrossT[1] == 0 && patch->mPcrossT[2] == 0;

    Vector3D t, pt, p;
    float pMag = 0;
    if (!tZero && !ptZero) {
        t = {patch->mT[0] / 32767.0f, patch->mT[1] / 32767.0f, patch->mT[2] / 32767.0f};
        pt = {-patch->mPcrossT[0] / 32767.0f, -patch->mPcrossT[1] / 32767.0f, -patch->mPcrossT[2] / 32767.0f};
        p = Vector3D::Cross(t, pt);
        pMag = p.Mag();
    }
    // Two parallel vectors give no p to aim by: refused like a zero vector.
    if (tZero || ptZero || !(pMag > 0)) {
        info.mState = Patch3DInfo::kInvalid;
        LogFocus("console sent invalid 3D patch information to luminaire", 130);
        // The refused message itself is altered too: a zero vector gets one full-scale component,
        // -32767 in the third place of mT or 32767 in the first place of mPcrossT. The patch
        // remains invalid all the same.
        if (tZero) patch->mT[2] = static_cast<std::int16_t>(0x8001);
        if (ptZero) patch->mPcrossT[0] = 0x7FFF;
    } else {
        info.mLx = patch->mLx;
        info.mLy = patch->mLy;
        info.mLz = patch->mLz;
        info.mT = t;
        info.mTMag = t.Mag();
        info.mPcrossT = pt;
        // The moving head stores this axis reversed while the other two keep their direction, so
        // the handedness of the axes differs between the types. The signs in the solvers depend on
        // it.
        info.mP = mType == kMovingHead ? p.Scale(-1.0f) : p;
        info.mUT = t.Scale(1.0f / t.Mag());
        info.mUP = info.mP.Scale(1.0f / info.mP.Mag());
        info.mUPcrossT = pt.Scale(1.0f / pt.Mag());
        // Converts to 16.16 for DotFix, cutting towards zero. A component of 1.0 becomes 65536,
        // which is why the result needs 32 bits.
        auto fix = [](const Vector3D& v, std::int32_t out[3]) {
            out[0] = static_cast<std::int32_t>(v.x * 65536.0f);
            out[1] = static_cast<std::int32_t>(v.y * 65536.0f);
            out[2] = static_cast<std::int32_t>(v.z * 65536.0f);
        };
        fix(info.mUT, info.mUTFix);
        fix(info.mUP, info.mUPFix);
        fix(info.mUPcrossT, info.mUPcrossTFix);
        info.mState = Patch3DInfo::kValid;
        Hot().mStatusFlags |= kStatusValue;
    }
    // Moves the remembered target away so that the solvers work the same point out again with the
    // new axes.
    mLastX = mLastY = mLastZ = 0x7FFF;
}

// Finds the two pan and tilt pairs that aim at the target, adds versions a full pan turn away
// where the travel allows, and picks the one nearest to curPan and curTilt.
void Focus3D::FastComputeMovingHead3DPos(std::uint16_t curPan, std::uint16_t curTilt) {
    if (mPatch == nullptr) return;
    // While the target is unchanged the chosen solution stands, even if curPan and curTilt have
    // moved on, so the head does not switch solutions halfway through a move.
    if (mX.mValue == mLastX && mY.mValue == mLastY && mZ.mValue == mLastZ) return;
    mLastX = mX.mValue;
    mLastY = mY.mValue;
    mLastZ = mZ.mValue;

    const Patch3DInfo& info = *mPatch;
    // The clamp keeps the sum of three squares at or below 3221028867, which still fits the
    // unsigned 32-bit input of TableSqrt.
    const std::int64_t d[3] = {Clamp64(mX.mValue - info.mLx, -32767, 32767),
                               Clamp64(mY.mValue - info.mLy, -32767, 32767),
                               Clamp64(mZ.mValue - info.mLz, -32767, 32767)};
    // Set first because the returns below, taken when the target lies on the fixture itself, must
    // leave the head where it is.
    mPanOut = curPan;
    mTiltOut = curTilt;
    const std::uint32_t a = static_cast<std::uint32_t>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (a == 0) return;
    bool times16;
    const std::uint32_t b = TableSqrt(a, times16);
    if (b == 0) return;

    const std::int64_t panRange = mPan ? mPan->mRange : 65535;
    const std::int64_t tiltRange = mTilt ? mTilt->mRange : 65535;

    // Tilt: the angle between the beam and t.
    const std::int64_t c = DotFix(d, info.mUTFix);
    // The projection divided by the distance is the cosine in 16.16. If the root came back sixteen
    // times too large, the shift by four restores the scale: 50 units along t at distance 100
    // gives 3276800 / 1599 = 2049, then 32784, about 0.5.
    std::uint64_t cosine = static_cast<std::uint64_t>(Abs64(c)) / b;
    if (times16) cosine <<= 4;
    const std::uint32_t cosArg = static_cast<std::uint32_t>(std::min<std::uint64_t>(cosine, 65536));
    std::int64_t tiltDelta = Lookup(ArcCosTable(), cosArg, cosArg <= 65535);
    // The table knows only positive cosines; a target on the far side of t uses the supplement,
    // 180 degrees minus the angle.
    tiltDelta = c >= 0 ? PerTravel(tiltDelta, mTiltTravel) : PerTravel(kDeg180 - tiltDelta, mTiltTravel);
    tiltDelta = InRange(tiltDelta, tiltRange);
    if (mTiltInvert) tiltDelta = -tiltDelta;

    if (tiltDelta == 0) {
        // Straight along t: any pan will do, so the pan stays.
        mTiltOut = mTiltOrth;
        return;
    }
    const std::int64_t tiltTemp = mTiltOrth + tiltDelta;
    const std::int64_t tiltFlip = Clamp64(mTiltOrth - tiltDelta, 0, tiltRange);
    mTiltOut = static_cast<std::int32_t>(Clamp64(tiltTemp, 0, tiltRange));

    // Pan: the angle from p towards p×t.
    const std::int64_t h = DotFix(d, info.mUPFix);
    const std::int64_t j = DotFix(d, info.mUPcrossTFix);
    std::int64_t phi;
    // The smaller projection is divided by the larger so that the ratio stays within the tables.
    // With h = 1 and j = 2 the ratio is 0.5 and the first table gives the arctangent of 2, about
    // 63.4 degrees.
    if (Abs64(h) < Abs64(j)) {
        phi = Lookup(ArcTan90to45Table(), Ratio(Abs64(h), Abs64(j)), true);
    } else {
        const std::uint32_t ratio = Ratio(Abs64(j), Abs64(h));
        phi = Lookup(ArcTan0to45Table(), ratio, ratio <= 65535);
    }
    // The table angle lies in the first quadrant. A negative h mirrors it to between 90 and 180
    // degrees, and a negative j then turns its sign, which covers the full circle.
    std::int64_t panDelta = h < 0 ? PerTravel(kDeg180 - phi, mPanTravel) : PerTravel(phi, mPanTravel);
    panDelta = InRange(panDelta, panRange);
    if (j < 0) panDelta = -panDelta;
    if (mPanInvert) panDelta = -panDelta;

    mPanOut = static_cast<std::int32_t>(Clamp64(mPanOrth - panDelta, 0, panRange));

    // The other solution: half a turn of pan away, tilt mirrored.
    std::int64_t panFlip;
    // The half turn goes back across mPanOrth, away from the side the first solution lies on.
    // Working in 1/256 units keeps the fraction of the half turn: with mPanOrth 32768 and panDelta
    // 10923, pan is 21845 and its twin 43690.
    if (panDelta >= 0)
        panFlip = std::min(panRange, ((mPanOrth - panDelta) * 256 + mUnitsPer180x256 + 128) / 256);
    else
        panFlip = std::max<std::int64_t>(0, ((mPanOrth - panDelta) * 256 - mUnitsPer180x256 + 128) / 256);

    const std::int64_t cp = curPan, ct = curTilt;
    // Pan and tilt steps are summed in output units, not degrees.
    auto distance = [&](std::int64_t pan, std::int64_t tilt) { return Abs64(cp - pan) + Abs64(ct - tilt); };
    std::int64_t dist1 = distance(mPanOut, mTiltOut);
    std::int64_t dist2 = distance(panFlip, tiltFlip);
    const std::int64_t margin = mMargin;
    const std::int64_t turn = mUnitsPerTurn;

    // With at most one turn of travel, a full turn can fit only from one end stop to the other, so
    // only positions within 100 units of a stop are tried.
    if (mPanTravel <= 360) {
        // When mPanOrth is mid-range, a pan close to it has its half-turn twin near a stop. That
        // is why a small panDelta tries the full turn on panFlip, and a larger one tries it on
        // mPanOut.
        if (Abs64(panDelta) > 99) {
            if (mPanOut <= 99) {
                // With a travel of 360 and a range of 65535 a turn is 65535 units, so pan 5
                // becomes 65540. That passes thanks to the margin of 10 and is then cut to 65535.
                const std::int64_t flip2 = mPanOut + turn;
                if (flip2 <= panRange + margin && distance(flip2, mTiltOut) < dist1) {
                    dist1 = distance(flip2, mTiltOut);
                    mPanOut = static_cast<std::int32_t>(std::min(flip2, panRange));
                }
            } else if (mPanOut > panRange - 100) {
                const std::int64_t flip2 = mPanOut - turn;
                if (flip2 >= -margin && distance(flip2, mTiltOut) < dist1) {
                    dist1 = distance(flip2, mTiltOut);
                    mPanOut = static_cast<std::int32_t>(std::max<std::int64_t>(flip2, 0));
                }
            }
        } else if (panFlip <= 99) {
            const std::int64_t flip2 = panFlip + turn;
            if (flip2 <= panRange + margin && distance(flip2, tiltFlip) < dist2) {
                dist2 = distance(flip2, tiltFlip);
                panFlip = std::min(flip2, panRange);
            }
        } else if (panFlip > panRange - 100) {
            const std::int64_t flip2 = panFlip - turn;
            if (flip2 >= -margin && distance(flip2, tiltFlip) < dist2) {
                dist2 = distance(flip2, tiltFlip);
                panFlip = std::max<std::int64_t>(flip2, 0);
            }
        }
        // Both solutions must be further away than the margin before the head moves, since being
        // close to either one means it already points at the target.
        if (dist1 > margin && dist2 > margin) {
            if (dist2 < dist1) {
                mPanOut = static_cast<std::int32_t>(panFlip);
                mTiltOut = static_cast<std::int32_t>(tiltFlip);
            }
        } else {
            // Already there, or as good as: the head stays where it is.
            mPanOut = curPan;
            mTiltOut = curTilt;
        }
    } else {
        // With more than one turn of travel, some directions can be reached twice by the same
        // solution. This value is the width of the band at each end of the range that decides
        // which full turns are offered.
        const std::int64_t y = mOvertravel;
        const std::int64_t p = mPanTravel;
        // Adds the turn while the position is still multiplied by the travel, so rounding happens
        // once, and cuts the result at the range end. turnDown mirrors this at zero.
        auto turnUp = [&](std::int64_t w) {
            return std::min(panRange, (p * w + mRangeTimes360 + p / 2) / p);
        };
        auto turnDown = [&](std::int64_t w) {
            return std::max<std::int64_t>(0, (p * w - mRangeTimes360 + p / 2) / p);
        };
        std::int64_t bestPan, bestTilt, bestDist;
        if (dist1 <= dist2) {
            bestPan = mPanOut;
            bestTilt = mTiltOut;
            bestDist = dist1;
        } else {
            bestPan = panFlip;
            bestTilt = tiltFlip;
            bestDist = dist2;
        }
        auto offer = [&](std::int64_t pan, std::int64_t tilt) {
            const std::int64_t dist = distance(pan, tilt);
            // Strictly shorter, so on a tie the candidate offered earlier wins.
            if (dist < bestDist) {
                bestDist = dist;
                bestPan = pan;
                bestTilt = tilt;
            }
        };
        // Offers a full turn only if it lands in one of the end bands, with the margin allowed
        // beyond the stop. For range 65535 and travel 540, pan 15000 plus 43690 is 58690, which
        // lies between 54603 and 65545 and is offered.
        auto oneTurn = [&](std::int64_t w, std::int64_t tilt) {
            if (w + turn >= panRange - y && w + turn <= panRange + margin)
                offer(turnUp(w), tilt);
            else if (w - turn >= -margin && w - turn <= y)
                offer(turnDown(w), tilt);
        };
        oneTurn(mPanOut, mTiltOut);
        // The flipped solution is also tried the other way, from an end band inwards, which
        // oneTurn alone would not offer.
        if (panFlip < panRange - y && panFlip <= y) offer(turnUp(panFlip), tiltFlip);
        if (panFlip >= panRange - y) offer(turnDown(panFlip), tiltFlip);
        oneTurn(panFlip, tiltFlip);
        // The dead zone is twice the margin here, 20 units for a fine range; a smaller move is
        // dropped.
        if (bestDist > 2 * margin) {
            mPanOut = static_cast<std::int32_t>(bestPan);
            mTiltOut = static_cast<std::int32_t>(bestTilt);
        } else {
            mPanOut = curPan;
            mTiltOut = curTilt;
        }
    }

    // Near the pole a small pan change means nothing: keep the pan.
    if (std::abs(mTiltOut - mTiltOrth) <= 19 && std::abs(mPanOut - static_cast<std::int32_t>(curPan)) <= 19)
        mPanOut = curPan;
}

// A mirror has one solution per target, so no current position is needed: pan comes from the
// arctangent in the plane of t and P×T, tilt from the arcsine of the part along p.
void Focus3D::FastComputeMirror3DPos() {
    if (mPatch == nullptr) return;
    if (mX.mValue == mLastX && mY.mValue == mLastY && mZ.mValue == mLastZ) return;
    mLastX = mX.mValue;
    mLastY = mY.mValue;
    mLastZ = mZ.mValue;

    const Patch3DInfo& info = *mPatch;
    const std::int64_t d[3] = {Clamp64(mX.mValue - info.mLx, -32767, 32767),
                               Clamp64(mY.mValue - info.mLy, -32767, 32767),
                               Clamp64(mZ.mValue - info.mLz, -32767, 32767)};
    const std::int64_t panRange = mPan ? mPan->mRange : 65535;
    const std::int64_t tiltRange = mTilt ? mTilt->mRange : 65535;

    const std::int64_t b = DotFix(d, info.mUTFix);
    const std::int64_t c = DotFix(d, info.mUPcrossTFix);
    std::int64_t pan;
    // A target level with or behind the mirror has no usable angle, so pan goes to the stop on the
    // target's side.
    if (b <= 0) {
        pan = c < 0 ? 0 : panRange;
    } else {
        std::int64_t alpha;
        if (b < Abs64(c)) {
            alpha = Lookup(ArcTan90to45Table(), Ratio(b, Abs64(c)), true);
        } else {
            const std::uint32_t ratio = Ratio(Abs64(c), b);
            alpha = Lookup(ArcTan0to45Table(), ratio, ratio <= 65535);
        }
        if (mPanTravel != 0) alpha = (alpha + mPanTravel / 2) / mPanTravel;
        // The fraction of travel already counts in units of a 16-bit range; for an 8-bit range it
        // is rounded down to scale, for example 10923 to 43.
        if (panRange == 255) alpha = (alpha + 128) / 256;
        pan = c < 0 ? mPanOrth + alpha : mPanOrth - alpha;
    }
    // Inversion reflects the position about mPanOrth, and it must precede the clamp: with mPanOrth
    // 32768, a pan of 0 becomes 65536, one past the range.
    if (mPanInvert) pan = 2 * static_cast<std::int64_t>(mPanOrth) - pan;
    pan = Clamp64(pan, 0, panRange);

    std::int64_t tilt = mTiltOut;
    const std::uint32_t a = static_cast<std::uint32_t>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    bool times16 = false;
    const std::uint32_t root = a != 0 ? TableSqrt(a, times16) : 0;
    if (a != 0 && root != 0) {
        const std::int64_t v = DotFix(d, info.mUPFix);
        std::uint64_t sine = static_cast<std::uint64_t>(Abs64(v)) / root;
        if (times16) sine <<= 4;
        const std::uint32_t sinArg = static_cast<std::uint32_t>(std::min<std::uint64_t>(sine, 65536));
        std::int64_t beta = Lookup(ArcSinTable(), sinArg, sinArg <= 65535);
        if (mTiltTravel != 0) beta = (beta + mTiltTravel / 2) / mTiltTravel;
        if (tiltRange == 255) beta = (beta + 128) / 256;
        tilt = v < 0 ? mTiltOrth + beta : mTiltOrth - beta;
        if (mTiltInvert) tilt = 2 * static_cast<std::int64_t>(mTiltOrth) - tilt;
        tilt = Clamp64(tilt, 0, tiltRange);
    }

    mPanOut = static_cast<std::int32_t>(pan);
    mTiltOut = static_cast<std::int32_t>(tilt);
    if (mSwapPanTilt) std::swap(mPanOut, mTiltOut);
}

// Places the target on the beam that the current pan and tilt goals describe, at the distance last
// known. mLastX, mLastY and mLastZ are left alone, so a solver called afterwards treats a moved
// point as a new target.
void Focus3D::Compute3dFromRadius() {
    if (PatchState() != Patch3DInfo::kValid || mPan == nullptr || mTilt == nullptr) return;
    const Patch3DInfo& info = *mPatch;
    double a =
        mPanScale > 0 ? (static_cast<double>(mPan->Hot().mCurSlot->mGoal) - mPanOrth) / mPanScale : 0.0;
    double b =
        mTiltScale > 0 ? (static_cast<double>(mTilt->Hot().mCurSlot->mGoal) - mTiltOrth) / mTiltScale : 0.0;
    if (mPanInvert) a = -a;
    if (mTiltInvert) b = -b;

    double r;
    if (mX.mValue == kNotGiven) {
        r = 480.0;
        mRadius = 480.0f;
    } else if (mRadiusStale) {
        mRadiusStale = 0;
        const double dx = mX.mValue - info.mLx, dy = mY.mValue - info.mLy, dz = mZ.mValue - info.mLz;
        r = std::sqrt(dx * dx + dy * dy + dz * dz);
        mRadius = static_cast<float>(r);
    } else {
        r = mRadius;
    }

    double alongT, alongP, alongPT;
    if (mType == kMovingHead) {
        alongT = r * std::cos(b);
        alongP = r * std::sin(b) * std::cos(a);
        // The minus sign matches the moving head solver, which subtracts its pan angle from
        // mPanOrth.
        alongPT = -r * std::sin(b) * std::sin(a);
    } else {
        alongT = r * std::cos(b) * std::cos(a);
        alongP = r * std::cos(b) * std::sin(a);
        alongPT = r * std::sin(b);
    }
    auto coordinate = [&](double l, float ut, float up, float upt) {
        return ToI16(std::llround(l + alongT * ut + alongP * up + alongPT * upt));
    };
    mX.mValue = coordinate(info.mLx, info.mUT.x, info.mUP.x, info.mUPcrossT.x);
    mY.mValue = coordinate(info.mLy, info.mUT.y, info.mUP.y, info.mUPcrossT.y);
    mZ.mValue = coordinate(info.mLz, info.mUT.z, info.mUP.z, info.mUPcrossT.z);
    mXYZValid = 1;

    // A result at the exact room origin is reported along with all its inputs. The four messages
    // share gLogString, so each is sent before the next is formatted.
    if (mX.mValue == 0 && mY.mValue == 0 && mZ.mValue == 0) {
        if (mFixture) mFixture->MarkLogChannel();
        std::snprintf(gLogString, sizeof gLogString, "Xut %f, Xup %f, Xupxt %f, Yut %f, Yup %f", info.mUT.x,
                      info.mUP.x, info.mUPcrossT.x, info.mUT.y, info.mUP.y);
        Advisory::SendError(gLogString, 0);
        std::snprintf(gLogString, sizeof gLogString, "Yupxt %f, Zut %f, Zup %f, Zupxt %f, Lx %d",
                      info.mUPcrossT.y, info.mUT.z, info.mUP.z, info.mUPcrossT.z, info.mLx);
        Advisory::SendError(gLogString, 0);
        std::snprintf(gLogString, sizeof gLogString, "Ly %d, Lz %d, rad %f, porth %d, torth %d", info.mLy,
                      info.mLz, mRadius, mPanOrth, mTiltOrth);
        Advisory::SendError(gLogString, 0);
        std::snprintf(gLogString, sizeof gLogString, "pscale %f, tscale %f", mPanScale, mTiltScale);
        Advisory::SendError(gLogString, 0);
    }
}

// Prepares an equilateral triangle with one corner at offset zero and the others 60 degrees apart
// as seen from it. Size 50, orientation 0 and an aspect of 1 put them at (50, 0) and (25, 43);
// rate 5 then gives legs of 10 ticks. Returns the rate, or 0 for a parameter other than 1.
float Focus3D::SetupDynamicTriangle(std::uint16_t paramId) {
    if (paramId != 1 || mPan == nullptr) return 0;
    DynamicState& d = mPan->Hot().mCurSlot->mDynamic;
    // Replacing a size of 0 also protects the divisions by s below.
    if (d.mSize == 0) {
        d.mBaseSize = 50;
        d.mSize = 50;
    }
    const double theta = d.mOrientation * kPi / 180.0;
    const double s = d.mSize;
    const float q = static_cast<float>(d.mRate);
    // Stretches the tilt part so that both axes cover similar degrees: with equal ranges and
    // travels of 540 and 270, tilt needs twice the units.
    const double aspect = mTiltTravel != 0 ? static_cast<double>(mPanTravel) / mTiltTravel : 1.0;
    const std::int32_t v1p = static_cast<std::int32_t>(std::cos(theta) * s);
    const std::int32_t v1t = static_cast<std::int32_t>(std::sin(theta) * s * aspect);
    const std::int32_t v2p = static_cast<std::int32_t>(std::cos(theta + kPi / 3) * s);
    const std::int32_t v2t = static_cast<std::int32_t>(std::sin(theta + kPi / 3) * s * aspect);
    mTriVertex[0] = ToI16(v1p);
    mTriVertex[1] = ToI16(v1t);
    mTriVertex[2] = ToI16(v2p);
    mTriVertex[3] = ToI16(v2t);
    auto step = [&](std::int32_t v) { return ToI16(static_cast<std::int64_t>(v * q / s)); };
    // Three pan and tilt pairs, one for each leg: out to the first corner, across to the second,
    // and back to zero.
    mTriStep[0] = step(v1p);
    mTriStep[1] = step(v1t);
    mTriStep[2] = step(v2p - v1p);
    mTriStep[3] = step(v2t - v1t);
    mTriStep[4] = step(-v2p);
    mTriStep[5] = step(-v2t);
    mTriLegLength = q != 0 ? static_cast<std::uint16_t>(std::clamp<double>(s / q, 0, 65535)) : 0;
    mTriCount = 0;
    mTriLeg = 1;
    mPan->Hot().mCurSlot->mDynamic.mOffset = 0;
    if (mTilt) mTilt->Hot().mCurSlot->mDynamic.mOffset = 0;
    return q;
}

// Advances both axes by one tick for each call. The kind and the hold flags are read from pan
// alone, so tilt follows whatever pan does.
void Focus3D::ExecuteDynamic() {
    if (mPan == nullptr || mTilt == nullptr) return;
    if (mPan->mLiveDynamic.mKind != DynamicState::kTriangle || mPan->Hot().mIgnoreDynamic) return;
    if (mPan->Hot().mMoveFlags & (kMoveFrozen | kMoveHeldBySub)) return;
    // Legs run in the order 1, 2, 0, and this maps them to the pairs at index 0, 2 and 4 of
    // mTriStep.
    const int base = mTriLeg == 1 ? 0 : mTriLeg == 2 ? 2 : 4;
    const std::int32_t scale = mPan->mUpperLimit > 1024 ? 64 : 1;
    mPan->mLiveDynamic.mOffset = ToI16(mPan->mLiveDynamic.mOffset + mTriStep[base] * scale);
    mTilt->mLiveDynamic.mOffset = ToI16(mTilt->mLiveDynamic.mOffset + mTriStep[base + 1] * scale);
    if (++mTriCount == mTriLegLength) {
        mTriCount = 0;
        mTriLeg = mTriLeg == 1 ? 2 : mTriLeg == 2 ? 0 : 1;
    }
}

void Focus3D::UpdateDynamSyncInfo(std::uint8_t paramId) {
    if (mPan == nullptr || mTilt == nullptr) return;
    DynamicState& panSlot = mPan->Hot().mCurSlot->mDynamic;
    DynamicState& tiltSlot = mTilt->Hot().mCurSlot->mDynamic;
    if (paramId == 2 && panSlot.mKind == DynamicState::kRock && tiltSlot.mKind == DynamicState::kRock &&
        panSlot.mEffectiveRate != 0 && tiltSlot.mEffectiveRate != 0 && CurrentMsg::mMsgNum == mSyncMsgNum &&
        CurrentMsg::mMsgId == kCmdManualCommand &&
        (CurrentMsg::mMsgSubId == 12 || CurrentMsg::mMsgSubId == 13)) {
        // The tilt runs at a whole multiple or fraction of the pan's rate.
        std::int64_t e = panSlot.mEffectiveRate;
        const std::int64_t b = tiltSlot.mEffectiveRate;
        if (e * 10 / b > 15)
            e = e / std::max<std::int64_t>(1, (e * 10 / b + 5) / 10);
        else if (b * 10 / e > 15)
            e = e * ((b * 10 / e + 5) / 10);
        e = std::max<std::int64_t>(e, 20);
        if (e != mPan->mLiveDynamic.mEffectiveRate) {
            mTilt->mLiveDynamic.mEffectiveRate = static_cast<std::int32_t>(e);
            tiltSlot.mEffectiveRate = static_cast<std::int32_t>(e);
        }
    }
    if (mFixture == nullptr) return;
    if (panSlot.mKind != tiltSlot.mKind) {
        // One less than the current number, so the fixture's sync number cannot match this message
        // while pan and tilt run different kinds.
        mFixture->mSyncMsgNum = static_cast<std::uint8_t>(CurrentMsg::mMsgNum - 1);
        return;
    }
    mFixture->mSyncMsgNum = CurrentMsg::mMsgNum;
    if (paramId == 2) {
        mFixture->mSyncRate = static_cast<std::uint16_t>(tiltSlot.mRate);
        // For parameter 2 the rate comes from tilt and the phase origin from pan; otherwise the
        // roles are exchanged.
        mFixture->mSyncPhaseOrigin = mPan->mLiveDynamic.mPhase - mPan->mLiveDynamic.mOrientation * 64;
    } else {
        mFixture->mSyncRate = static_cast<std::uint16_t>(panSlot.mRate);
        mFixture->mSyncPhaseOrigin = mTilt->mLiveDynamic.mPhase - mTilt->mLiveDynamic.mOrientation * 64;
    }
}

// Makes this object a blind copy of live. It keeps its own mPan and mTilt and initialises them
// from the live pair, because taking over the live pointers would make blind work act on the live
// parameters.
void Focus3D::InitBlindFocus(Focus3D* live, Fixture* blind) {
    if (live == nullptr) return;
    LParam* const pan = mPan;
    LParam* const tilt = mTilt;
    LParam::InitBlind(live, blind);
    // The patch is shared, not duplicated: a DoPatch3D through either object writes to the same
    // data, and the live object must outlast its use here.
    mPatch = live->mPatch;
    mPanOut = live->mPanOut;
    mTiltOut = live->mTiltOut;
    mType = live->mType;
    mPanTravel = live->mPanTravel;
    mTiltTravel = live->mTiltTravel;
    mPanInvert = live->mPanInvert;
    mTiltInvert = live->mTiltInvert;
    mSwapPanTilt = live->mSwapPanTilt;
    mPanOrth = live->mPanOrth;
    mTiltOrth = live->mTiltOrth;
    mUnitsPer180 = live->mUnitsPer180;
    mUnitsPer180x256 = live->mUnitsPer180x256;
    mUnitsPerTurn = live->mUnitsPerTurn;
    mRangeTimes360 = live->mRangeTimes360;
    mOvertravel = live->mOvertravel;
    mMargin = live->mMargin;
    mPanScale = live->mPanScale;
    mTiltScale = live->mTiltScale;
    mXYZValid = live->mXYZValid;
    mXYZGiven = live->mXYZGiven;
    mRadius = live->mRadius;
    mRadiusStale = live->mRadiusStale;
    mX = live->mX;
    mY = live->mY;
    mZ = live->mZ;
    mLastX = live->mLastX;
    mLastY = live->mLastY;
    mLastZ = live->mLastZ;
    std::copy(std::begin(live->mTriVertex), std::end(live->mTriVertex), mTriVertex);
    std::copy(std::begin(live->mTriStep), std::end(live->mTriStep), mTriStep);
    mTriLeg = live->mTriLeg;
    mTriCount = live->mTriCount;
    mTriLegLength = live->mTriLegLength;
    mSyncMsgNum = live->mSyncMsgNum;
    mPan = pan;
    mTilt = tilt;
    if (mPan && live->mPan) mPan->InitBlind(live->mPan, blind);
    if (mTilt && live->mTilt) mTilt->InitBlind(live->mTilt, blind);
    // IsBlindFixture looks at this pointer, so it must name a fixture marked blind; otherwise the
    // destructor would free the patch that live still uses.
    mFixture = blind;
}

// The remembered target is kept, so a solver applies the new inversion from the next changed
// target or the next DoPatch3D onwards.
void Focus3D::Reconfigure(std::uint8_t panInvert, std::uint8_t tiltInvert) {
    mPanInvert = panInvert;
    mTiltInvert = tiltInvert;
}

} // namespace vlum
