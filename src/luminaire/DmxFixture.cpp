#include "luminaire/DmxFixture.h"

#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "luminaire/Advisory.h"
#include "luminaire/DmxOutputMgr.h"
#include "luminaire/DmxPort.h"
#include "luminaire/Focus3D.h"
#include "luminaire/GenParam.h"
#include "luminaire/Intensity.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <typeinfo>
#include <new>

namespace vlum {

namespace {

constexpr std::int8_t kNoSlot = -1;
// How much of a fixture's lanes is asked for ahead of where its tick reads:
// a plain lane's step takes a few nanoseconds, and on a machine whose
// caches others share a lane comes from memory, which takes as long as a
// few dozen of those steps.
constexpr std::size_t kLanePrefetchBytes = 2048;
const char* const kScriptNames[3] = {"Start", "Douse", "Reset"};

} // namespace

void DmxFixture::AskFullLane(std::size_t k) const {
    const FullLaneAsk& ask = mFullLaneAsks[k];
    ask.param->PrefetchStep();
    if (ask.manager) __builtin_prefetch(ask.manager);
}

bool DmxFixture::IsWritable(const GenericProfile* profile, int r) {
    if (profile == nullptr || r < 0 || r >= GenericProfile::kMaxParams) return false;
    const std::int8_t offset = profile->mParams[r].mDmxChannelOffset;
    if (offset == kNoSlot) return false;
    const int count =
        static_cast<int>(std::min<std::uint32_t>(profile->mParamCount, GenericProfile::kMaxParams));
    for (int later = r + 1; later < count; ++later) {
        const ParamInfo& other = profile->mParams[later];
        if (other.mDmxChannelOffset == offset && !(other.mParamFlags & kParamFlagPriority)) return false;
    }
    return true;
}

DmxFixture::DmxFixture(const SGenFixtureInfo& info, std::uint16_t logChannel)
    : Generic(info.mBlind, info.mFixtureNumber, logChannel, info.mProfile), mPort(info.mPort),
      mBaseSlot(info.mBaseSlot), mFootprint(info.mProfile ? info.mProfile->mChannelCount : 0),
      mScriptId(kNoScript), mScriptStep(0), mScriptLength(0), mScriptWait(0), mRefused(0) {
    Build(info);
}

// The parameters outlive the lanes (the base class deletes them), so they
// take their fields back first.
DmxFixture::~DmxFixture() {
    ReleaseLanes();
}

void DmxFixture::Build(const SGenFixtureInfo& info) {
    GenericProfile* profile = mProfile;
    if (profile == nullptr) return;
    const int number = profile->mProfileNumber;

    // A fixture whose slots would run past the universe is refused whole:
    // writing part of it would light the wrong slots, writing all of it
    // would reach past the frame.
    // The application log shows these lines as they are, markers and all:
    // they name the fixture themselves.
    char who[128];
    if (info.mName && *info.mName)
        std::snprintf(who, sizeof who, "'%.100s'", info.mName);
    else
        std::snprintf(who, sizeof who, "of profile %d", number);
    const unsigned end = static_cast<unsigned>(mBaseSlot) + mFootprint;
    if (end > dmxPort::kSlots) {
        mRefused = 1;
        MarkLogChannel();
        VLog::LogFmt(2, "generic fixture %s at DMX slot %u with %u channels does not fit the universe", who,
                     mBaseSlot + 1u, static_cast<unsigned>(mFootprint));
        return;
    }
    if (info.mSeparateIntensity && info.mIntensitySlot >= dmxPort::kSlots) {
        mRefused = 1;
        MarkLogChannel();
        VLog::LogFmt(2, "generic fixture %s has its intensity at DMX slot %u, outside the universe", who,
                     info.mIntensitySlot + 1u);
        return;
    }

    const int count =
        static_cast<int>(std::min<std::uint32_t>(profile->mParamCount, GenericProfile::kMaxParams));
    const ParamInfo& first = profile->mParams[0];
    if (first.mParamID != 1) {
        MarkLogChannel();
        VLog::LogFmt(2, "Invalid fixture \\P%d.  Intensity MUST be first parameter.", number);
    }

    auto describe = [&](const ParamInfo& r, std::uint8_t id) {
        SGenParamInfo d;
        d.mParamNumber = id;
        d.mCoarseSlot = static_cast<std::uint16_t>(mBaseSlot + r.mDmxChannelOffset);
        d.mUpperLimit = r.mEncoderMaxVal;
        d.mLowerLimit = r.mEncoderMinVal;
        d.mHome = r.mHomeVal;
        d.mExtraCode = r.mExtraCode;
        d.mExtraValue = r.mExtraValue;
        d.mParamFlags = r.mParamFlags;
        d.mMoreDataFlags = r.mMoreDataFlags;
        d.mPort = info.mPort;
        d.mBaseSlot = mBaseSlot;
        d.mFixture = this;
        d.mBlind = info.mBlind;
        d.mSensitivity = r.mEncoderSensitivity;
        d.mDynamicsAllowed = 1;
        return d;
    };

    try {
        SGenParamInfo d = describe(first, 1);
        std::uint8_t enabled;
        if (info.mSeparateIntensity) {
            d.mCoarseSlot = info.mIntensitySlot;
            d.mPort = info.mIntensityPort;
            enabled = 1;
        } else {
            enabled = IsWritable(profile, 0) ? 1 : 0;
        }
        // The record is named before the parameter is built: its manager
        // reads the intensity record's flags while it is handed the fixture,
        // and without them a colour-mixing fixture would drive an intensity
        // slot it does not have and never scale its colours.
        mParamRecord[0] = 0;
        d.mOutputMgr = new DmxOutputMgrInten(d, enabled);
        auto* intensity = new GenParamInten(d);
        mParams[0] = intensity;
        mIntensity = intensity;

        for (int r = 1; r < count; ++r) {
            const ParamInfo& record = profile->mParams[r];
            if (record.mParamID == 0 || record.mParamID > kParamCount) {
                MarkLogChannel();
                VLog::LogFmt(2, "generic fixture \\P%d has invalid param id %d", number, record.mParamID);
                break;
            }
            if (record.mParamID == 4) {
                MarkLogChannel();
                VLog::LogFmt(2, "generic fixture \\P%d has 3D param id %d", number, record.mParamID);
                VLog::Log(2, "The 3D parameter should not be in the generic profile.");
                continue;
            }
            if (record.mDmxChannelOffset >= static_cast<int>(profile->mChannelCount)) {
                MarkLogChannel();
                VLog::LogFmt(2, "BAD! fixture \\P%d, param id %d", number, record.mParamID);
                VLog::LogFmt(2, "has DMX chan offset %d greater than total # of chans %d",
                             record.mDmxChannelOffset, profile->mChannelCount);
                break;
            }
            const std::uint8_t n = static_cast<std::uint8_t>(record.mParamID - 1);
            if (mParams[n] != nullptr) {
                // A second record for one identifier would leak the first.
                MarkLogChannel();
                VLog::LogFmt(2, "generic fixture \\P%d has param id %d twice", number, record.mParamID);
                continue;
            }
            mHighestParamId = std::max(mHighestParamId, n);
            mParamRecord[n] = static_cast<std::uint16_t>(r);

            SGenParamInfo p = describe(record, n);
            const std::uint8_t id = record.mParamID;
            p.mDynamicsAllowed = (id == 19 || (id >= 25 && id <= 30)) ? 0 : 1;
            if (record.mDmxChannelOffset > 0 && record.mExtraDMXAddressOffset >= 0)
                p.mFineSlot = static_cast<std::uint16_t>(mBaseSlot + record.mExtraDMXAddressOffset);
            if (record.mDmxChannelOffset != kNoSlot && record.mDmxChannelOffset < 0) {
                MarkLogChannel();
                VLog::LogFmt(2, "generic fixture \\P%d, param id %d lies before the fixture's first slot",
                             number, id);
            }
            const std::uint8_t writable = IsWritable(profile, r) ? 1 : 0;

            if (id == 3) {
                profile->m3DType = 2;
                p.mOutputMgr = new DmxOutputMgrTilt(p, writable, mParams[1], info.mSwap);
            } else if (id == 2) {
                profile->m3DType = 2;
                p.mOutputMgr = new DmxOutputMgrPan(p, writable, mParams[2], info.mSwap);
            } else if (record.mParamFlags & kParamFlagTwoChannels) {
                p.mOutputMgr = new DmxOutputMgr16bit(p, writable);
            } else {
                const std::uint8_t shares = record.mDmxChannelOffset == first.mDmxChannelOffset ? 1 : 0;
                p.mOutputMgr = new DmxOutputMgr8bit(p, writable, shares, mIntensity);
            }
            mParams[n] = new GenParam(p);
            if (n == 12 && record.mDmxChannelOffset == first.mDmxChannelOffset)
                intensity->mOutputMgr->SetSharedDmxParam(mParams[n]);
        }

        LParam* pan = mParams[1];
        LParam* tilt = mParams[2];
        if (pan && tilt) {
            const std::uint16_t* g = profile->m3DGeometry;
            mFocus = new Focus3D(this, pan, tilt, profile->m3DType, g[0], g[1], g[2], g[3],
                                 pan->mParamFlags & kParamFlagReverse, tilt->mParamFlags & kParamFlagReverse);
            mFocus->mSwapPanTilt = info.mSwap;
            mParams[3] = mFocus;
            mHighestParamId = std::max<std::uint8_t>(mHighestParamId, 3);
        }
    } catch (const std::bad_alloc&) {
        MarkLogChannel();
        Advisory::SendError("out of memory", 2);
        return;
    }

    if (LParam* pan = mParams[1]) pan->mParamFlags ^= info.mPanInvert ? kParamFlagReverse : 0;
    if (LParam* tilt = mParams[2]) tilt->mParamFlags ^= info.mTiltInvert ? kParamFlagReverse : 0;
    mSwap = info.mSwap;

    LinkSpeedRings();

    int k = 0;
    for (unsigned id = 4; id <= mHighestParamId && id < kParamCount; ++id)
        if (mParams[id]) mOtherParams[k++] = mParams[id];
    mOtherParams[k] = nullptr;
    BuildLanes();

    if (!mBlind) {
        InitDefaults(info.mDefaultsArg);
        DefaultPosn();
        for (unsigned id = 0; id < kParamCount; ++id) {
            LParam* p = mParams[id];
            const ParamInfo* record = RecordOf(id);
            if (p && p->mDefaults && record) {
                p->mDefaults->mValue[0] = record->mDefaultOne;
                p->mDefaults->mValue[1] = record->mDefaultTwo;
            }
        }
    }
}

void DmxFixture::LinkSpeedRings() {
    for (unsigned i = 0; i < kParamCount; ++i) {
        if (i == 3 || mParams[i] == nullptr) continue;
        GenOutputMgr* mgr = mParams[i]->mOutputMgr;
        if (mgr == nullptr || !mgr->mHasSpeedSlot) continue;
        GenOutputMgr* next = nullptr;
        auto sameSlot = [&](unsigned j) -> GenOutputMgr* {
            if (j == 3 || mParams[j] == nullptr) return nullptr;
            GenOutputMgr* other = mParams[j]->mOutputMgr;
            return other && other->mHasSpeedSlot && other->mSpeedSlot == mgr->mSpeedSlot ? other : nullptr;
        };
        for (unsigned j = i + 1; j < kParamCount && !next; ++j) next = sameSlot(j);
        for (unsigned j = 0; j <= i && !next; ++j) next = sameSlot(j);
        mgr->mNextShared = next;
    }
}

void DmxFixture::BuildLanes() {
    ReleaseLanes();
    std::size_t count = 0;
    while (mOtherParams[count] != nullptr) ++count;
    if (count == 0) return;
    mLanes.reset(new (std::nothrow) ParamLane[count]);
    if (!mLanes) return;
    mLaneCount = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        ParamLane& lane = mLanes[i];
        LParam* const p = mOtherParams[i];
        lane = ParamLane{};
        p->HotHome().MoveTo(lane.mHot);
        // Only a generic parameter's step is the one the lane repeats, and
        // only the two plain kinds' output.
        if (typeid(*p) != typeid(GenParam) || p->mOutputMgr == nullptr) continue;
        const GenOutputMgr& mgr = *p->mOutputMgr;
        if (typeid(mgr) == typeid(DmxOutputMgr8bit)) {
            const auto& m = static_cast<const DmxOutputMgr8bit&>(mgr);
            // A yielding one gives the slot up at its lower limit.
            if (!m.WritesValueAsItIs() || m.mPort != mPort ||
                (m.mYield && !(m.mMoreDataFlags & DmxOutputMgr::kMoreIgnoreDynamic)))
                continue;
            if (m.mCoarseSlot >= dmxPort::kSlots) continue;
            lane.mCoarseSlot = m.mCoarseSlot;
            // The step writes its low byte to the fine slot too, which for a
            // narrow lane is the coarse one.
            lane.mFineSlot = m.mCoarseSlot;
            lane.mPlain = 1;
        } else if (typeid(mgr) == typeid(DmxOutputMgr16bit)) {
            const auto& m = static_cast<const DmxOutputMgr16bit&>(mgr);
            if (!m.WritesValueAsItIs() || m.mPort != mPort) continue;
            const unsigned fine = m.mFineSlot != 0 ? m.mFineSlot : m.mCoarseSlot + 1u;
            // A slot outside the frame is dropped and counted, as the
            // manager's own write does it.
            if (m.mCoarseSlot >= dmxPort::kSlots || fine >= dmxPort::kSlots) continue;
            lane.mCoarseSlot = m.mCoarseSlot;
            lane.mFineSlot = static_cast<std::uint16_t>(fine);
            lane.mWide = 8;
            lane.mPlain = 1;
        }
    }
    // The full-lane count and the kept indices are bytes.
    static_assert(kOtherParams <= 255, "a fixture's lanes must be countable in a byte");
    for (std::size_t i = 0; i < count; ++i) {
        if (mLanes[i].mPlain) continue;
        if (mFullLaneCount < kKeptFullLanes) {
            mFullLanes[mFullLaneCount] = static_cast<std::uint8_t>(i);
            mFullLaneAsks[mFullLaneCount] = FullLaneAsk{mOtherParams[i], mOtherParams[i]->mOutputMgr};
        }
        ++mFullLaneCount;
    }
}

void DmxFixture::ReleaseLanes() {
    for (std::size_t i = 0; i < mLaneCount; ++i) mOtherParams[i]->HotHome().MoveHome();
    mLanes.reset();
    mLaneCount = 0;
    mFullLaneCount = 0;
    for (FullLaneAsk& ask : mFullLaneAsks) ask = FullLaneAsk{};
    mMovedLane = 0;
    mLanesKeepCopies = 0;
}

namespace {

// What a plain step did: nothing (the full step must answer), or stepped the
// parameter, its value staying or moving, and whether the lane keeps its
// copy of the goal after it.
struct PlainStep {
    static constexpr unsigned kFull = 4;
    static constexpr unsigned kMoved = 1;
    static constexpr unsigned kCopyKept = 2;
    // The frame written, the value standing.
    static constexpr unsigned kWrote = 8;
};

// GenericExecuteMove(1) and the output of a plain lane's parameter on a
// linear move or at rest, without the branches such a step never takes:
// nothing held, braking, delayed or curved, no dynamic, offset, crossfade or
// highlight; or held by a stopped playhead alone, which only writes the
// value. Every field it leaves is the one the full step would leave.
// kFull, with nothing touched, for a parameter in any other state. A
// crossfade between submasters rules the step out for every parameter, so
// the tick asks that once, before its walk. The frame's clock comes in read
// once for the whole tick: each read of the thread's own clock costs a check
// and a load per parameter. `frame` is the port's output frame, which holds
// both of the lane's slots (checked when the lanes were built).

inline unsigned StepPlainLane(DmxFixture::ParamLane& lane, const LParam* const& param, std::uint8_t* frame,
                              std::int32_t tics, std::int32_t ticMillisecs) {
    LParamHot& h = lane.mHot;
    const std::uint32_t flags = h.mMoveFlags;
    if ((flags & (LParam::kMoveHolds | LParam::kMoveBraking | LParam::kMoveSCurve)) ||
        h.mDelayRemaining != 0 || h.mIfcbActive || h.mHighlightActive) {
        if ((flags & LParam::kMoveHolds) != LParam::kMoveScrubHold) return PlainStep::kFull;
        // A stopped playhead's hold alone: the full step only writes the
        // value as it stands, which the manager writes as it is. Nothing of
        // the lane changes, its copy included.
        frame[lane.mCoarseSlot] = static_cast<std::uint8_t>(h.mCurrentValue >> lane.mWide);
        frame[lane.mFineSlot] = static_cast<std::uint8_t>(h.mCurrentValue);
        return lane.mQuietSlot == h.mCurSlot ? PlainStep::kWrote | PlainStep::kCopyKept : PlainStep::kWrote;
    }
    std::uint16_t goal;
    unsigned copy = PlainStep::kCopyKept;
    // A parameter always has a slot in use, so no copy matches null.
    if (lane.mQuietSlot == h.mCurSlot) {
        goal = lane.mGoal;
    } else {
        const LParamSubmasterState& slot = *h.mCurSlot;
        const DynamicState& live = param->mLiveDynamic;
        if (slot.mDynamic.mKind != DynamicState::kNone || live.mOffset != 0) return PlainStep::kFull;
        const bool swings = live.mKind == DynamicState::kRock || live.mKind == DynamicState::kRandom;
        if (swings && !h.mIgnoreDynamic) return PlainStep::kFull;
        goal = slot.mGoal;
        // A swing the parameter ignores today may count tomorrow, so such a
        // parameter is read afresh.
        if (!swings) {
            lane.mQuietSlot = &slot;
            lane.mGoal = goal;
        } else {
            copy = 0;
        }
    }

    const std::uint16_t before = h.mCurrentValue;
    const std::int32_t fade = std::max<std::int32_t>(0, h.mFadeRemaining - ticMillisecs);
    h.mFadeRemaining = fade;
    h.mIfcbLevel = -1;
    // At rest is judged on the target the last step left.
    if ((flags & LParam::kMoveTimed) && before != h.mTarget)
        h.mMoveFlags = flags & ~LParam::kMoveAtRest;
    else
        h.mMoveFlags = flags | LParam::kMoveAtRest;
    h.mTarget = goal;
    std::uint32_t position = h.mPosition;
    const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(tics) * h.mStep, std::numeric_limits<std::uint32_t>::max()));
    const std::uint16_t value = PlainRampStep(position, before, goal, h.mDirectionUp != 0, fade == 0, step);
    h.mPosition = position;
    h.mCurrentValue = value;
    h.mOutputDelta = value - before;
    if (value == before) return copy;
    h.mStatusFlags |= LParam::kStatusRemaining;
    // A narrow lane's fine slot is its coarse one, written last with the
    // same byte; 8- and 16-bit lanes lie side by side, so the coarse byte is
    // shifted by the lane's width rather than chosen by it.
    frame[lane.mCoarseSlot] = static_cast<std::uint8_t>(value >> lane.mWide);
    frame[lane.mFineSlot] = static_cast<std::uint8_t>(value);
    return copy | PlainStep::kMoved;
}

// What a lane's step will read beyond the lane, asked for a few steps
// ahead: the parameter's second line (its live dynamic and the head of its
// slot) for a lane without a copy, the whole parameter's first lines for a
// full step; a plain lane with its copy needs neither, and its parameter is
// not even looked up. Forced inline: GCC 12 at -O3 takes a function that
// does nothing but ask for lines for a pure one and drops its calls.
[[gnu::always_inline]] inline void AskParamAhead(const DmxFixture::ParamLane& lane, const LParam* const& param) {
    if (lane.mPlain && lane.mQuietSlot == lane.mHot.mCurSlot) return;
    const char* const at = reinterpret_cast<const char*>(param);
    __builtin_prefetch(at + 64);
    if (!lane.mPlain) __builtin_prefetch(at);
}

// A full step's manager, once the parameter line that points at it has
// arrived.
[[gnu::always_inline]] inline void AskManagerAhead(const DmxFixture::ParamLane& lane, const LParam* const& param) {
    if (!lane.mPlain) __builtin_prefetch(param->mOutputMgr);
}

} // namespace

void DmxFixture::TicService() {
    // Without a port of its own no lane is plain: every step is the full one.
    if (mLaneCount == 0 || mPort == nullptr) {
        Generic::TicService();
        return;
    }
    // Resting leading parameters are passed over here already, without the
    // call (see TicLeadingParams).
    if ((mState & kStateProfileChanging) || !LeadingParamsRest())
        if (!TicLeadingParams(true)) return;
    ParamLane* const lanes = mLanes.get();
    LParam* const* const params = mOtherParams;
    const std::size_t count = mLaneCount;
    // The leading steps, and any full step below, may have moved a
    // parameter (a dynamic stopped at dark, say).
    // Whether every plain lane is left with its copy, for the next tick's
    // choice of walk below: a dropped copy, or a plain lane's full step,
    // says no.
    bool copies = true;
    const auto dropStaleCopies = [&] {
        if (mStirs == mLaneStirs) return;
        mLaneStirs = mStirs;
        copies = false;
        for (std::size_t k = 0; k < count; ++k) lanes[k].mQuietSlot = nullptr;
    };
    dropStaleCopies();
    const bool keptCopies = copies && mLanesKeepCopies;
    copies = true;
    const std::int32_t tics = MoveTics();
    const std::int32_t ticMillisecs = MoveTicMillisecs();
    // No step of a parameter starts or ends a crossfade, so the tick asks
    // once.
    const bool crossfading = Submaster::sIFCBsubs != 0;
    dmxPort::Batch universe(*mPort);
    // Without an output frame every write is a dropped one, which the full
    // step counts.
    std::uint8_t* const frame = universe.Frame();
    const bool plainSteps = !crossfading && frame != nullptr;
    // The last lane whose value moved: IsSettled asks it first.
    std::size_t moved = count;
    // The plain steps' answers, each taken with kCopyKept turned over: kMoved
    // says a plain step moved a value (and so wrote the frame), kWrote that
    // one wrote the frame with its value standing, kCopyKept that one lost
    // its lane's copy. One word that every step adds its
    // answer to costs the walk less than a flag for each.
    unsigned tally = 0;
    // A lane's plain step where it answers, else its full step.
    const auto stepLane = [&](std::size_t i, bool plain) __attribute__((always_inline)) {
        ParamLane& lane = lanes[i];
        if (plain) {
            const unsigned step = StepPlainLane(lane, params[i], frame, tics, ticMillisecs);
            if (step != PlainStep::kFull) {
                if (step & PlainStep::kMoved) moved = i;
                tally |= step ^ PlainStep::kCopyKept;
                return;
            }
        }
        if (lane.mPlain) copies = false;
        // The full step may change what the copy says.
        lane.mQuietSlot = nullptr;
        params[i]->GenericExecuteMove(1);
        dropStaleCopies();
    };
    // The lanes lie in a row, asked for kLaneAhead on.
    constexpr std::size_t kLaneAhead = kLanePrefetchBytes / sizeof(ParamLane);
    if (keptCopies && mFullLaneCount <= kKeptFullLanes && plainSteps) {
        // The ordinary frame of a ramping fixture: every plain lane, as the
        // last tick left it, with its copy, so its step reads the lane and
        // the universe alone. Only the few lanes that are not plain read
        // their parameters and managers, asked for a fixture's turn ahead
        // (PrefetchTicSteps) and again here, for a tick that came without
        // that stage. A copy lost since (the parameter's slot changed) only
        // makes that step read its parameter unasked.
        const std::size_t full = mFullLaneCount;
        for (std::size_t k = 0; k < full; ++k) AskFullLane(k);
        std::size_t i = 0;
        // Away from the end every lane asked for is one of the row.
        for (; i + kLaneAhead < count; ++i) {
            __builtin_prefetch(&lanes[i + kLaneAhead]);
            stepLane(i, lanes[i].mPlain);
        }
        for (; i < count; ++i) stepLane(i, lanes[i].mPlain);
    } else {
        // A lane without a copy reads its parameter's second line (its live
        // dynamic and the head of its slot), asked for kStepAhead on; a full
        // step reads the whole parameter and its manager, the manager asked
        // for kManagerAhead on once the parameter's line that points at it
        // has arrived.
        constexpr std::size_t kStepAhead = 8;
        constexpr std::size_t kManagerAhead = 4;
        static_assert(kLaneAhead > kStepAhead && kStepAhead > kManagerAhead);
        // Most fixtures have no lane that is not plain: they ask for no
        // manager.
        const bool anyFull = mFullLaneCount != 0;
        for (std::size_t i = 0; i < kStepAhead && i < count; ++i) AskParamAhead(lanes[i], params[i]);
        if (anyFull)
            for (std::size_t i = 0; i < kManagerAhead && i < count; ++i) AskManagerAhead(lanes[i], params[i]);
        for (std::size_t i = 0; i < count; ++i) {
            // Away from the end every lane ahead is there.
            if (i + kLaneAhead < count) {
                __builtin_prefetch(&lanes[i + kLaneAhead]);
                AskParamAhead(lanes[i + kStepAhead], params[i + kStepAhead]);
                if (anyFull) AskManagerAhead(lanes[i + kManagerAhead], params[i + kManagerAhead]);
            } else {
                if (i + kStepAhead < count) AskParamAhead(lanes[i + kStepAhead], params[i + kStepAhead]);
                if (anyFull && i + kManagerAhead < count)
                    AskManagerAhead(lanes[i + kManagerAhead], params[i + kManagerAhead]);
            }
            stepLane(i, lanes[i].mPlain && plainSteps);
        }
    }
    universe.Wrote((tally & (PlainStep::kMoved | PlainStep::kWrote)) != 0);
    mLanesKeepCopies = copies && !(tally & PlainStep::kCopyKept) ? 1 : 0;
    mMovedLane = static_cast<std::uint32_t>(moved);
    NoteLeadingRest();
}

void DmxFixture::WriteFootprint(std::uint8_t value, bool passthroughOff) {
    if (mPort == nullptr) return;
    for (unsigned i = 0; i < mFootprint; ++i) {
        const unsigned slot = mBaseSlot + i;
        mPort->WriteSlot(slot, value);
        if (passthroughOff && slot < dmxPort::kSlots)
            mPort->passthroughChannel(static_cast<std::uint16_t>(slot), 0);
    }
}

void DmxFixture::DefaultPosn() {
    WakeLeadingParams();
    if (mBlind || mRefused) return;
    ResetEffectAndDynamInfo();
    WriteFootprint(0, false);
    for (unsigned id = 0; id <= mHighestParamId && id < kParamCount; ++id) {
        LParam* p = mParams[id];
        const ParamInfo* record = RecordOf(id);
        if (p == nullptr) continue;
        if (record) {
            DynamicState& d = p->Hot().mCurSlot->mDynamic;
            if (!(record->mMoreDataFlags & kMoreDataDynamic)) {
                d.mKind = DynamicState::kNone;
            } else {
                d.mBaseRate = d.mRate = static_cast<std::int16_t>(record->mDynamicHomeVal);
                if (record->mDynamicFlags & 0x04) {
                    if (id == 4 && mParams[21]) {
                        MarkLogChannel();
                        VLog::LogFmt(2, "Ludicrous \\P%d has both CTO and Blue TCntl", mProfileNumber);
                    }
                    const std::int32_t effective = d.mEffectiveRate & 0xFFFF;
                    d.Clear();
                    d.mEffectiveRate = effective;
                    d.mKind = DynamicState::kTimingControl;
                    d.mBaseRate = d.mRate = record->mDynamicHomeVal;
                } else {
                    d.mKind = DynamicState::kNone;
                }
            }
            if (id != 3) {
                p->ClearSourceInfo();
                p->SetupImmediateMove(record->mHomeVal);
                p->DoOutput();
            }
        }
        p->mStatusChanged = 0;
    }
}

bool DmxFixture::IsSettled() const {
    // A fixture whose profile is changing neither ticks nor outputs.
    if (mState & kStateProfileChanging) return true;
    if (mEffectSubs != 0 || mScriptId != kNoScript) return false;
    // A parameter the last tick moved most likely still moves: asking it
    // first spares the walk over those that rest before it. The answer is
    // the same whoever is asked first.
    if (mMovedLane < mLaneCount && !LaneSettled(mMovedLane)) return false;
    // Resting leading parameters answer without their lines.
    if (!LeadingParamsRest()) {
        if (mIntensity && !mIntensity->IntenMoveSettled(mIntenMoveResult)) return false;
        const LParam* pan = mParams[1];
        const LParam* tilt = mParams[2];
        if (pan && !pan->IsSettled()) return false;
        if (tilt && !tilt->IsSettled()) return false;
        if (mFocus && pan && pan->mLiveDynamic.mKind == DynamicState::kTriangle) return false;
    }
    if (mLaneCount != 0) {
        for (std::size_t i = 0; i < mLaneCount; ++i)
            if (!LaneSettled(i)) return false;
        return true;
    }
    for (LParam* const* p = mOtherParams; *p != nullptr; ++p)
        if (!(*p)->IsSettled()) return false;
    return true;
}

bool DmxFixture::LaneSettled(std::size_t i) const {
    const ParamLane& lane = mLanes[i];
    const LParamHot& h = lane.mHot;
    // The copy says the slot has no dynamic and the live dynamic neither
    // swings nor offsets: what LParam::IsSettled reads beyond these fields
    // comes to the goal alone.
    if (lane.mQuietSlot != h.mCurSlot || mStirs != mLaneStirs) return mOtherParams[i]->IsSettled();
    if (h.mMoveFlags & (LParam::kMoveHolds | LParam::kMoveBraking)) return false;
    if (!(h.mMoveFlags & LParam::kMoveAtRest)) return false;
    if (h.mDelayRemaining != 0 || h.mFadeRemaining != 0 || h.mOutputDelta != 0) return false;
    if (h.mIfcbLevel != -1 || Submaster::sIFCBsubs != 0 || h.mIfcbActive || h.mHighlightActive) return false;
    return lane.mGoal == h.mTarget && h.mCurrentValue == h.mTarget &&
           h.mPosition == static_cast<std::uint32_t>(h.mTarget) << 16;
}

void DmxFixture::PrefetchTicFields() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&mParams[1]);
    // The effects, the state, the intensity's move result and the stirs lie
    // beside the intensity; the lanes' own fields beside the script's, and
    // what the kept full lanes read first after them. The other parameters'
    // addresses are asked for by the second stage, which knows whether the
    // tick reads them.
    __builtin_prefetch(&mIntensity);
    __builtin_prefetch(&mScriptId);
    __builtin_prefetch(&mFullLaneAsks[0]);
    __builtin_prefetch(reinterpret_cast<const char*>(mFullLaneAsks + kKeptFullLanes) - 1);
}

void DmxFixture::PrefetchMoveTargets(int stage) const {
    switch (stage) {
    case 0:
        // A move marks the fixture moved and stirs its owner; a plain lane's
        // start writes the value through the port.
        __builtin_prefetch(&mMoved, 1);
        __builtin_prefetch(&mPort);
        break;
    case 1:
        if (mPort) __builtin_prefetch(mPort);
        break;
    default: {
        std::uint8_t* const frame = mPort ? mPort->OutputFrame() : nullptr;
        if (!frame || mBaseSlot >= dmxPort::kSlots) return;
        const unsigned end =
            std::min<unsigned>(static_cast<unsigned>(mBaseSlot) + mFootprint, dmxPort::kSlots);
        for (unsigned at = mBaseSlot; at < end; at += 64) __builtin_prefetch(frame + at, 1);
        if (end > mBaseSlot) __builtin_prefetch(frame + end - 1, 1);
        break;
    }
    }
}

void DmxFixture::PrefetchTicSteps() const {
    // What Generic::TicService steps first, unless it passes them over.
    if (!LeadingParamsRest()) {
        if (mIntensity) mIntensity->PrefetchIntenStep();
        const LParam* const first[] = {mParams[1], mParams[2]};
        for (const LParam* p : first)
            if (p) p->PrefetchStep();
    }
    // A fixture with lanes steps those, which hold what a step of theirs
    // reads first; without, the parameters themselves.
    if (mLaneCount == 0) {
        for (LParam* const* p = mOtherParams; *p != nullptr && p < mOtherParams + 4; ++p) (*p)->PrefetchStep();
        return;
    }
    // A tick whose plain lanes all keep their copies and that has no full
    // lane steps from the lanes alone; any other reads the parameters'
    // addresses, the first of them here.
    if (!mLanesKeepCopies || mFullLaneCount != 0) __builtin_prefetch(&mOtherParams[0]);
    // A kept full lane's step reads its parameter and manager, and finds the
    // parameter through mOtherParams.
    for (std::size_t k = 0; k < mFullLaneCount && k < kKeptFullLanes; ++k) {
        AskFullLane(k);
        __builtin_prefetch(&mOtherParams[mFullLanes[k]]);
    }
    const char* const lanes = reinterpret_cast<const char*>(mLanes.get());
    const std::size_t bytes = mLaneCount * sizeof(ParamLane);
    for (std::size_t at = 0; at < bytes && at < kLanePrefetchBytes; at += 64) __builtin_prefetch(lanes + at);
}

void DmxFixture::DoOutputs() {
    if (mScriptId != kNoScript && !(mState & kStateProfileChanging)) DoResetTicService();
}

void DmxFixture::ClearChannels() {
    WakeLeadingParams();
    if (mBlind || mRefused) return;
    mState &= static_cast<std::uint8_t>(~kStateProfileChanging);
    WriteFootprint(0, true);
    if (mIntensity) mIntensity->SetupImmediateMove(0);
}

void DmxFixture::ProfileIsChanging() {
    WakeLeadingParams();
    StopScript();
    mState |= kStateProfileChanging;
}

void DmxFixture::DoResetCmd(std::uint8_t kind) {
    WakeLeadingParams();
    DefaultPosn();
    if (kind == 1 && mProfile && mProfile->mScripts[GenericProfile::kReset].mStepCount != 0)
        StartScript(kResetScript);
}

void DmxFixture::DoArcBulbCtrl(ZKHeader* header) {
    WakeLeadingParams();
    if (header == nullptr) return;
    StartScript(header->msgSubID == 1 ? kStartScript : kDouseScript);
}

const GenericScript* DmxFixture::RunningScript() const {
    if (mProfile == nullptr || mScriptId < kStartScript || mScriptId > kResetScript) return nullptr;
    return &mProfile->mScripts[mScriptId - 1];
}

std::uint8_t DmxFixture::StartScript(std::uint8_t kind) {
    if (mProfile == nullptr) {
        VLog::Log(2, "NULL profile in start/douse/reset script");
        return 0;
    }
    if (mScriptId > kResetScript) {
        VLog::LogFmt(2, "Invalid start/douse/reset script ID %d", mScriptId);
        StopScript();
    }
    if (mScriptId != kNoScript) {
        SanityCheckScript();
        if (mScriptId != kNoScript) {
            if (mScriptWait < 12000) {
                VLog::LogFmt(4, "Waiting for current start/douse/reset to finish (%d of %d steps)",
                             mScriptStep, mScriptLength);
                return 0;
            }
            VLog::LogFmt(2, "Interrupting start/douse/reset wait time of %d seconds", mScriptWait / 100);
            StopScript();
        }
    }
    if (kind < kStartScript || kind > kResetScript) return 0;
    const GenericScript& script = mProfile->mScripts[kind - 1];
    if (script.mStepCount == 0) return 0;
    mScriptId = kind;
    mScriptLength = static_cast<std::uint8_t>(script.mStepCount);
    mScriptStep = 0;
    mScriptWait = 0;
    return SanityCheckScript();
}

std::uint8_t DmxFixture::SanityCheckScript() {
    if (mProfile == nullptr) {
        VLog::Log(2, "NULL profile in start/douse/reset script");
        StopScript();
        return 0;
    }
    const GenericScript* script = RunningScript();
    if (script == nullptr) return 0;
    // The length was noted in one byte, so a longer script never matches.
    if (script->mStepCount != mScriptLength || script->mSteps == nullptr) {
        StopScript();
        VLog::Log(2, "Unexpected change in reset/start/douse script.  Aborting.");
        return 0;
    }
    return 1;
}

void DmxFixture::DoResetTicService() {
    if (mScriptId == kResetScript && mScriptStep == 0 && mScriptWait == 0) DefaultPosn();
    if (mScriptWait > 0) {
        const std::int32_t was = mScriptWait--;
        if (was > 1) return;
    }
    if (!SanityCheckScript()) return;
    const GenericScript& script = *RunningScript();
    const std::uint16_t step = mScriptStep < mScriptLength ? script.mSteps[mScriptStep] : 0xFFFF;
    if (step == 0xFFFF) {
        if (mScriptId == kResetScript) DefaultPosn();
        StopScript();
        return;
    }
    if (step < 0x4000) {
        const unsigned channel = step >> 8;
        if (channel <= mProfile->mChannelCount && mPort)
            mPort->WriteSlot(mBaseSlot + channel, static_cast<std::uint8_t>(step & 0xFF));
    } else if (step < 0x8000) {
        mScriptWait = step & 0x3FFF;
    } else if (step < 0xC000) {
        mScriptWait = (step & 0x3FFF) * 1000;
    }
    if (mScriptStep < mScriptLength) ++mScriptStep;
}

void DmxFixture::SanityCheckScripts(const GenericProfile* profile) {
    if (profile == nullptr) return;
    const int number = profile->mProfileNumber;
    for (int k = 0; k < 3; ++k) {
        const GenericScript& script = profile->mScripts[k];
        const char* name = kScriptNames[k];
        if (script.mStepCount == 0) continue;
        if (script.mSteps == nullptr) {
            VLog::LogFmt(2, "Corrupt %s script. %d Max DMX Channels .", name, profile->mChannelCount);
            continue;
        }
        for (std::uint32_t i = 0; i < script.mStepCount; ++i) {
            const std::uint16_t step = script.mSteps[i];
            if (step < 0x4000) {
                if ((step >> 8) > profile->mChannelCount)
                    VLog::LogFmt(2, "Profile %s script step DMX chan %d > MAX %d.  \\P%d", name, step >> 8,
                                 profile->mChannelCount, number);
            } else if (step < 0xC000) {
                const std::int64_t ms = step < 0x8000 ? (step & 0x3FFF) * 10LL : (step & 0x3FFF) * 1000LL;
                if (ms >= 200001)
                    VLog::LogFmt(2, "Possible corrupt %s script time %d millisecs. \\P%d.", name,
                                 static_cast<int>(ms), number);
            } else if (step != 0xFFFF) {
                VLog::LogFmt(2, "Corrupt %s script step 0x%x. \\P%d.", name, step, number);
            } else {
                // The end mark closes a sound script; anywhere else it cuts
                // the script short.
                if (i + 1 != script.mStepCount) {
                    VLog::LogFmt(2, "Unexpected end of %s script, step 0x%d \\P%d.", name, step, number);
                    VLog::LogFmt(2, "Corrupt %s script step 0x%x. \\P%d.", name, step, number);
                }
                break;
            }
        }
    }
}

} // namespace vlum
