/*
 * Checks the arithmetic that turns a stage point into pan and tilt, the way back from pan and tilt
 * to a point, and a triangle movement run by the same object. A test makes pan and tilt, builds
 * the Focus3D on them, runs InitDefaults and then gives a patch that places the head; aiming needs
 * that patch to be valid. Positions are encoder units, table angles are degrees times 65536 and
 * 32767 is the length of a unit vector, so rounding gives many expected values a tolerance. The
 * moving head remembers the last point it aimed at, which affects repeated calls.
 */
#include "EngineTestSupport.h"

#include "luminaire/Focus3D.h"

#include <cmath>

namespace vlum::test {
namespace {

// Middle of the 16-bit encoder range, used as the reference position of both pan and tilt.
constexpr std::uint16_t kOrth = 32768;

class Focus3DTest : public EngineTest {
protected:
    // A moving head hung at (0, 0, 1000) pointing straight down, with p
    // along +x and p×t along -y.
    std::unique_ptr<Focus3D> MakeHead(std::uint16_t range = 65535, std::uint16_t panTravel = 540,
                                      std::uint16_t tiltTravel = 270) {
        // The focus points to these two, which belong to the test class. A second call replaces
        // them, so a head from an earlier call must not be used afterwards.
        pan = std::make_unique<LParam>(1, 1, 0, range, fixture.get(), 1);
        tilt = std::make_unique<LParam>(2, 1, 0, range, fixture.get(), 1);
        auto focus = std::make_unique<Focus3D>(fixture.get(), pan.get(), tilt.get(), Focus3D::kMovingHead,
                                               kOrth, kOrth, panTravel, tiltTravel, 0, 0);
        focus->InitDefaults();
        return focus;
    }
    static MsgPatch3D Patch(std::int16_t lz, std::array<std::int16_t, 3> t, std::array<std::int16_t, 3> pt) {
        MsgPatch3D m{};
        m.mLz = lz;
        for (int i = 0; i < 3; ++i) {
            m.mT[i] = t[i];
            m.mPcrossT[i] = pt[i];
        }
        return m;
    }
    // curPan and curTilt say where the head is now. They decide between two solutions, and they
    // are the answer when the point gives no direction.
    static void Aim(Focus3D& f, std::int16_t x, std::int16_t y, std::int16_t z, std::uint16_t curPan,
                    std::uint16_t curTilt) {
        f.mX.mValue = x;
        f.mY.mValue = y;
        f.mZ.mValue = z;
        f.FastComputeMovingHead3DPos(curPan, curTilt);
    }

    std::unique_ptr<LParam> pan, tilt;
};

TEST_F(Focus3DTest, GeometryFiguresOfSixteenAndEightBitHeads) {
    auto head = MakeHead();
    // Half a turn is 180/540 of 65535 units, 21845; times 256 that is 5592320, and a full turn is
    // 43690. The divisors are whole units per degree: 65535/540 = 121 for the pan and 65535/270 =
    // 242 for the tilt. The scales are units per radian, 65535 / (3 pi) = 6953.585 for the pan.
    EXPECT_EQ(head->mUnitsPer180, 21845.0f);
    EXPECT_EQ(head->mUnitsPer180x256, 5592320);
    EXPECT_EQ(head->mUnitsPerTurn, 43690);
    EXPECT_EQ(head->mMargin, 10);
    EXPECT_EQ(head->mOvertravel, 10932);
    EXPECT_EQ(pan->mRateDivisor, 121);
    EXPECT_EQ(tilt->mRateDivisor, 242);
    EXPECT_NEAR(head->mPanScale, 6953.585, 0.01);
    EXPECT_NEAR(head->mTiltScale, 13907.171, 0.01);
    EXPECT_EQ(head->Hot().mStatusFlags, 0);
    EXPECT_EQ(head->mX.mValue, LParam3D::kNotGiven);

    auto small = MakeHead(255);
    EXPECT_EQ(small->mMargin, 2);
    EXPECT_EQ(small->mUnitsPerTurn, 170);
    EXPECT_EQ(small->mUnitsPer180, 85.0f);

    // Without travels nothing is divided by them.
    auto none = MakeHead(65535, 0, 0);
    EXPECT_EQ(none->mUnitsPer180, 0.0f);
    EXPECT_EQ(none->mPanScale, 0.0f);
}

TEST_F(Focus3DTest, FixedPointTablesHoldTheirAnchors) {
    // The anchors fit 32768 times the root of 1 + i/512, truncated: entry 512 is the root of 2,
    // 46340.
    EXPECT_EQ(Focus3D::SqrtTable()[0], 32768);
    EXPECT_EQ(Focus3D::SqrtTable()[512], 46340);
    EXPECT_EQ(Focus3D::SqrtTable()[513], 46363);
    // Entry 512 stands for a ratio of 1. The arc cosine of 0 is 90 degrees, 90 * 65536 = 5898240,
    // and that of 256/512 is 60 degrees, 3932160.
    EXPECT_EQ(Focus3D::ArcCosTable()[0], 5898240);
    EXPECT_EQ(Focus3D::ArcCosTable()[256], 3932160);
    EXPECT_EQ(Focus3D::ArcCosTable()[512], 0);
    EXPECT_EQ(Focus3D::ArcTan0to45Table()[512], 2949120);
    EXPECT_EQ(Focus3D::ArcTan90to45Table()[512], 2949120);
    EXPECT_EQ(Focus3D::ArcTan90to45Table()[0], 5898240);
    EXPECT_EQ(Focus3D::ArcSinTable()[512], 5898240);
    // Interpolation between two entries, and a capped argument.
    const std::int32_t mid = Focus3D::Lookup(Focus3D::ArcCosTable(), 256 * 128 + 64, true);
    EXPECT_GT(mid, Focus3D::ArcCosTable()[257]);
    EXPECT_LT(mid, Focus3D::ArcCosTable()[256]);
    EXPECT_EQ(Focus3D::Lookup(Focus3D::ArcTan0to45Table(), 200000, true), 2949120);
}

TEST_F(Focus3DTest, TableSquareRootKeepsFifteenSignificantBits) {
    const std::uint32_t values[] = {1,        2,       3,         100,         1000,       65535,
                                    1u << 20, 1000001, 123456789, 0x80000000u, 3221028867u};
    for (std::uint32_t a : values) {
        bool times16 = false;
        const double root = Focus3D::TableSqrt(a, times16) / (times16 ? 16.0 : 1.0);
        // A root scaled by 16 has steps of 1/16 = 0.0625, which the fixed 0.07 allows for; the
        // other part of the tolerance grows with the root.
        EXPECT_NEAR(root, std::sqrt(static_cast<double>(a)), std::sqrt(static_cast<double>(a)) * 1e-3 + 0.07)
            << a;
        EXPECT_EQ(times16, a < (1u << 24)) << a;
    }
}

TEST_F(Focus3DTest, MovingHeadAimsAtPointsAndPrefersTheNearerSolution) {
    auto head = MakeHead();
    MsgPatch3D patch = Patch(1000, {0, 0, -32767}, {0, 32767, 0});
    head->DoPatch3D(&patch);
    ASSERT_EQ(head->PatchState(), Patch3DInfo::kValid);
    EXPECT_EQ(head->Hot().mStatusFlags & LParam::kStatusValue, LParam::kStatusValue);

    // Straight down, along t: the tilt goes to its reference, the pan stays.
    Aim(*head, 0, 0, 0, 1234, 40000);
    EXPECT_EQ(head->mTiltOut, kOrth);
    EXPECT_EQ(head->mPanOut, 1234);

    // 45 degrees towards p: a sixth of the tilt travel, pan on its reference.
    Aim(*head, 1000, 0, 0, kOrth, kOrth);
    EXPECT_EQ(head->mPanOut, kOrth);
    EXPECT_NEAR(head->mTiltOut, kOrth + 10923, 2);

    // 45 degrees towards p×t: two solutions; the one nearer the head wins.
    Aim(*head, 0, -1000, 0, 20000, 45000);
    EXPECT_NEAR(head->mPanOut, kOrth - 10923, 2);
    EXPECT_NEAR(head->mTiltOut, kOrth + 10923, 2);
    // The next point is the same one, which would be skipped, so a different remembered x forces a
    // new computation.
    head->mLastX = 0x7FFF;
    Aim(*head, 0, -1000, 0, 45000, 20000);
    EXPECT_NEAR(head->mPanOut, kOrth + 10922, 2);
    EXPECT_NEAR(head->mTiltOut, kOrth - 10923, 2);
}

TEST_F(Focus3DTest, SamePointOrThePositionItselfChangeNothing) {
    auto head = MakeHead();
    MsgPatch3D patch = Patch(1000, {0, 0, -32767}, {0, 32767, 0});
    head->DoPatch3D(&patch);
    Aim(*head, 1000, 0, 0, kOrth, kOrth);
    const std::int32_t panOut = head->mPanOut, tiltOut = head->mTiltOut;
    Aim(*head, 1000, 0, 0, 100, 100);
    EXPECT_EQ(head->mPanOut, panOut);
    EXPECT_EQ(head->mTiltOut, tiltOut);
    // This is where the head hangs, so there is no direction to aim in and the current values come
    // back.
    Aim(*head, 0, 0, 1000, 100, 200);
    EXPECT_EQ(head->mPanOut, 100);
    EXPECT_EQ(head->mTiltOut, 200);
}

TEST_F(Focus3DTest, AHeadAlreadyNearASolutionStaysWhereItIs) {
    auto head = MakeHead();
    MsgPatch3D patch = Patch(1000, {0, 0, -32767}, {0, 32767, 0});
    head->DoPatch3D(&patch);
    // The pan is 15 units off, about an eighth of a degree at 121 units per degree. The output is
    // the current position itself, not the computed solution.
    Aim(*head, 0, -1000, 0, kOrth - 10923 + 15, kOrth + 10923);
    EXPECT_EQ(head->mPanOut, kOrth - 10923 + 15);
    EXPECT_EQ(head->mTiltOut, kOrth + 10923);
}

TEST_F(Focus3DTest, ARatioTruncatedAboveOneReadsTheEndOfTheArcTangentTable) {
    // p and p×t turned 45 degrees about the vertical: a point straight
    // between them has equal pan dot products, whose ratio comes out a
    // little above one after the divisor is truncated.
    auto head = MakeHead();
    MsgPatch3D patch = Patch(1000, {0, 0, -32767}, {23170, -23170, 0});
    head->DoPatch3D(&patch);
    // The point is 200 to the side at a drop of 1000, which is 11.3 degrees or 2745 tilt units.
    // The current pan lies 100 units from one solution, so that one is chosen.
    Aim(*head, 0, 200, 0, 16384 + 100, kOrth + 2745);
    EXPECT_NEAR(head->mPanOut, 16384, 3);
    // Short distances lose the root's low bits: the tilt is good to a few
    // hundredths of a degree.
    EXPECT_NEAR(head->mTiltOut, kOrth + 2745, 20);
}

TEST_F(Focus3DTest, MirrorAimsAlongTAndSwapsItsOutputsWhenAsked) {
    pan = std::make_unique<LParam>(1, 1, 0, 65535, fixture.get(), 1);
    tilt = std::make_unique<LParam>(2, 1, 0, 65535, fixture.get(), 1);
    // With travels of 180 degrees, 45 degrees is a quarter of the range, 16384 units.
    Focus3D mirror(fixture.get(), pan.get(), tilt.get(), Focus3D::kMirror, kOrth, kOrth, 180, 180, 0, 0);
    mirror.InitDefaults();
    MsgPatch3D patch = Patch(0, {32767, 0, 0}, {0, 0, -32767});
    mirror.DoPatch3D(&patch);
    mirror.mX.mValue = 1000;
    mirror.mY.mValue = 0;
    mirror.mZ.mValue = 0;
    mirror.FastComputeMirror3DPos();
    EXPECT_EQ(mirror.mPanOut, kOrth);
    EXPECT_EQ(mirror.mTiltOut, kOrth);
    mirror.mZ.mValue = 1000;
    mirror.FastComputeMirror3DPos();
    EXPECT_EQ(mirror.mPanOut, kOrth - 16384);
    EXPECT_EQ(mirror.mTiltOut, kOrth);
    mirror.mSwapPanTilt = 1;
    // A height of 999 makes this a point not aimed at before. It turns the beam by about 0.03
    // degrees, some 10 units, which the tolerance covers.
    mirror.mZ.mValue = 999;
    mirror.FastComputeMirror3DPos();
    EXPECT_EQ(mirror.mPanOut, kOrth);
    EXPECT_NEAR(mirror.mTiltOut, kOrth - 16384, 20);
}

TEST_F(Focus3DTest, BackwardComputationPutsThePointAtTheRememberedDistance) {
    auto head = MakeHead();
    MsgPatch3D patch = Patch(1000, {0, 0, -32767}, {0, 32767, 0});
    head->DoPatch3D(&patch);
    pan->Hot().mCurSlot->mGoal = kOrth;
    tilt->Hot().mCurSlot->mGoal = kOrth;
    // Works from the slot goals, not from the last outputs. The distance starts at 480, so
    // straight down from 1000 gives z = 520.
    head->Compute3dFromRadius();
    EXPECT_EQ(head->mRadius, 480.0f);
    EXPECT_EQ(head->mX.mValue, 0);
    EXPECT_EQ(head->mY.mValue, 0);
    EXPECT_EQ(head->mZ.mValue, 520);
    EXPECT_EQ(head->mXYZValid, 1);

    // Tilted 45 degrees towards p, and back again through the forward road.
    tilt->Hot().mCurSlot->mGoal = kOrth + 10923;
    // 480 * 0.7071 is 339.4 both across and down, so x is 339 and z is 1000 - 339.4, rounded to
    // 661.
    head->Compute3dFromRadius();
    EXPECT_EQ(head->mX.mValue, 339);
    EXPECT_EQ(head->mY.mValue, 0);
    EXPECT_EQ(head->mZ.mValue, 661);
    head->FastComputeMovingHead3DPos(kOrth, kOrth);
    EXPECT_NEAR(head->mTiltOut, kOrth + 10923, 4);
}

TEST_F(Focus3DTest, InvalidPatchesAreRefusedAndMarked) {
    auto head = MakeHead();
    MsgPatch3D zeroT = Patch(0, {0, 0, 0}, {0, 32767, 0});
    head->DoPatch3D(&zeroT);
    EXPECT_EQ(head->PatchState(), Patch3DInfo::kInvalid);
    // A refused vector is also overwritten in the caller's message: 0x8001 is -32767, straight
    // down, and below a zero p×t gets 0x7FFF along x.
    EXPECT_EQ(static_cast<std::uint16_t>(zeroT.mT[2]), 0x8001);
    MsgPatch3D zeroPt = Patch(0, {0, 0, -32767}, {0, 0, 0});
    head->DoPatch3D(&zeroPt);
    EXPECT_EQ(zeroPt.mPcrossT[0], 0x7FFF);
    // Parallel vectors leave no direction to measure the pan from.
    MsgPatch3D parallel = Patch(0, {0, 0, -32767}, {0, 0, 32767});
    head->DoPatch3D(&parallel);
    EXPECT_EQ(head->PatchState(), Patch3DInfo::kInvalid);
    // Nothing is aimed without a valid patch's numbers.
    head->mX.mValue = 5;
    head->Compute3dFromRadius();
    EXPECT_EQ(head->mXYZValid, 0);
}

TEST_F(Focus3DTest, DefaultsOfTheThreeCoordinates) {
    auto head = MakeHead();
    ASSERT_NE(head->mZ.mDefaults, nullptr);
    EXPECT_EQ(head->mZ.mDefaults->mValue[0], 0);
    EXPECT_EQ(head->mZ.mDefaults->mValue[1], 72);
    EXPECT_EQ(head->mX.mDefaults->mValue[1], 0);
    EXPECT_EQ(head->mY.mDefaults->mValue[0], 0);
    EXPECT_EQ(head->PatchState(), Patch3DInfo::kNone);
}

TEST_F(Focus3DTest, TriangleDynamicWalksItsThreeLegs) {
    auto head = MakeHead(255);
    // The pan finds the focus through the fixture, so this has to be set before SetupDynamic.
    fixture->mFocus = head.get();
    DynamicState& d = pan->Hot().mCurSlot->mDynamic;
    d.mKind = DynamicState::kTriangle;
    // A rate of 0 must give a leg length and steps of 0. The size is not set here and comes out as
    // 50.
    d.mRate = 0;
    pan->SetupDynamic(); // the pan's set-up hands the triangle to the focus
    EXPECT_EQ(d.mSize, 50);
    EXPECT_EQ(head->mTriLegLength, 0);
    for (std::int16_t step : head->mTriStep) EXPECT_EQ(step, 0);
    EXPECT_EQ(head->mTriLeg, 1);

    d.mRate = 5;
    // With size 50 and rate 5 the first leg takes 50 / 5 = 10 calls of 5 units each.
    head->SetupDynamicTriangle(1);
    EXPECT_EQ(head->mTriLegLength, 10);
    EXPECT_EQ(head->mTriStep[0], 5);
    EXPECT_EQ(head->mTriStep[1], 0);
    // ExecuteDynamic moves the live state, not the slot's, so its kind is set by hand.
    pan->mLiveDynamic.mKind = DynamicState::kTriangle;
    for (int i = 0; i < 10; ++i) head->ExecuteDynamic();
    EXPECT_EQ(pan->mLiveDynamic.mOffset, 50);
    EXPECT_EQ(head->mTriLeg, 2);
    // Held parameters do not move.
    pan->Hot().mMoveFlags |= LParam::kMoveFrozen;
    head->ExecuteDynamic();
    EXPECT_EQ(head->mTriCount, 0);
    // The head belongs to this test and is destroyed with it, so the fixture must not keep a
    // pointer to it.
    fixture->mFocus = nullptr;
}

} // namespace
} // namespace vlum::test
