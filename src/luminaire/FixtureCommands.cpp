/*
 * Carries out commands that set a fixture's parameters by hand, recall them from a preset, copy
 * them, load their defaults or report their status. A manual command finds its parameter by
 * identifier, lets that parameter's ProcessGenericMsg take the message, and uses the returned code
 * to decide what becomes of a running dynamic. Presets come in through mPresetStream, whose
 * contents mRecallFilter describes, and are read strictly in identifier order. Status goes the
 * other way, into the caller's stream, behind a header that is completed once the parameters have
 * written.
 */
#include "foundation/VFuncFilter.h"
#include "luminaire/Advisory.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/Focus3D.h"
#include "luminaire/Generic.h"
#include "luminaire/Intensity.h"
#include "luminaire/LParam.h"
#include "luminaire/MsgReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vlum {

namespace {

// A status record stays within this many bytes.
constexpr std::uint16_t kStatusRecordLimit = 220;
// Bytes one entry of a defaults download takes in the message: the ID word and 14 bytes behind it.
constexpr std::size_t kDefaultsEntry = 16;

} // namespace

// Command IDs are one higher than identifiers, so ID 1 addresses parameter 0. ID 0, or an ID with
// no parameter behind it, does nothing beyond the wake-up.
void Fixture::DoParamCommand(ZKHeader* header, std::uint8_t id) {
    WakeLeadingParams();
    if (id >= 1)
        if (LParam* p = Param(id - 1u)) p->ProcessGenericMsg(header);
}

void Fixture::DoColor(ZKHeader* header, std::uint8_t id) {
    WakeLeadingParams();
    LParam* p = id >= 1 ? Param(id - 1u) : nullptr;
    if (p == nullptr) return;
    // Both references are read before the command runs, because ProcessGenericMsg may clear them.
    // The tests at the end compare these old values with what the slot holds afterwards.
    const std::uint16_t palette = p->Hot().mCurSlot->mPalette;
    const std::uint16_t preset = p->Hot().mCurSlot->mPreset;
    if (p->ProcessGenericMsg(header) == 1) p->StopDynamic(1);
    if (GetConfigFlags(p->mParamId) & 0x04) p->ClearTime();
    // Colour parameters recalled together from a preset or palette let go of
    // it together once one of them is set by hand.
    auto release = [this](bool (*matches)(const LParamSubmasterState&, std::uint16_t), std::uint16_t ref) {
        // The walk starts at 4, past intensity, pan, tilt and focus. The parameter just set needs
        // no exception: its own reference is 0 by now and cannot equal the non-zero one searched
        // for.
        for (unsigned other = 4; other < kParamCount; ++other) {
            LParam* q = mParams[other];
            if (q == nullptr) continue;
            // HasParam takes the ID, hence other + 1. Identifiers 24 to 26 also count as colour
            // when their config flags carry 0x40, even if the colour group leaves them out.
            const bool colour = other <= 30 && kParamColorGroup.HasParam(other + 1);
            const bool shared = (other >= 24 && other <= 26) && (GetConfigFlags(other) & 0x40);
            if (!(colour || shared) || !matches(*q->Hot().mCurSlot, ref)) continue;
            // The references change between StackSubmStart and StackSubmFinish, and both are
            // dropped together: a parameter released for its preset loses its palette as well, so
            // the palette round that follows no longer matches it.
            q->StackSubmStart(0);
            q->Hot().mCurSlot->mPreset = 0;
            q->Hot().mCurSlot->mPalette = 0;
            q->StackSubmFinish(0);
        }
    };
    // Runs when the command itself broke the link, that is, a preset was referenced before and
    // none is now. A command that leaves the reference standing leaves the other colours alone.
    if (preset != 0 && p->Hot().mCurSlot->mPreset == 0)
        release([](const LParamSubmasterState& s, std::uint16_t ref) { return s.mPreset == ref; }, preset);
    if (palette != 0 && p->Hot().mCurSlot->mPalette == 0)
        release([](const LParamSubmasterState& s, std::uint16_t ref) { return s.mPalette == ref; }, palette);
}

// Adds to the plain command what the profile's record says about dynamics and snapping. Without a
// record the flags count as 0, so a dynamic is still stopped but no home rate is set.
void Generic::DoParamCommand(ZKHeader* header, std::uint8_t id) {
    WakeLeadingParams();
    LParam* p = id >= 1 ? Param(id - 1u) : nullptr;
    if (p == nullptr) return;
    const std::uint8_t r = p->ProcessGenericMsg(header);
    const ParamInfo* record = RecordOf(id - 1u);
    const std::uint8_t more = record ? record->mMoreDataFlags : 0;
    // Taken after ProcessGenericMsg, so it refers to the slot that is current once the command has
    // been carried out.
    DynamicState& d = p->Hot().mCurSlot->mDynamic;
    if (r == 1) {
        // A rock or random dynamic survives a new value, and so does a parameter flagged
        // kMoreDataDoNotBreak. Anything else is stopped, and a parameter with a dynamic range then
        // gets its home rate back.
        if (d.mKind != DynamicState::kRock && d.mKind != DynamicState::kRandom && !(more & kMoreDataDoNotBreak)) {
            p->StopDynamic(1);
            if ((more & kMoreDataDynamic) && record) d.mBaseRate = d.mRate = record->mDynamicHomeVal;
        }
    } else if ((r == 2 || r == 3) && (more & kMoreDataDynamic) && record && MsgReader(header).SubId() == 32) {
        // Clear() wipes the dynamic, so both rates are saved first. The base rate comes back
        // limited to the record's encoder range: with a range of 10 to 200, a base of 250 becomes
        // 200 and one of 5 becomes 10. The effective rate returns unchanged.
        const std::int32_t base = d.mBaseRate;
        const std::int32_t effective = d.mEffectiveRate;
        d.Clear();
        d.mKind = DynamicState::kSpeed;
        std::int32_t rate = base;
        if (rate > record->mDynamicEncoderMaxVal)
            rate = record->mDynamicEncoderMaxVal;
        else if (rate <= record->mDynamicEncoderMinVal)
            rate = record->mDynamicEncoderMinVal;
        d.mBaseRate = d.mRate = rate;
        d.mEffectiveRate = effective;
        // The move goes to the goal the slot already has, with its stored delay and time, so the
        // value's target does not change while the rebuilt dynamic is taken up.
        p->DoManualMove(p->Hot().mCurSlot->mGoal, p->Hot().mCurSlot->mDelay, p->Hot().mCurSlot->mTime, 0);
    }
    // Comes last so that it also covers a time set by the command or by the move above.
    if (record && (record->mParamFlags & kParamFlagSnap)) p->ClearTime();
}

void Generic::DoShutter(ZKHeader* header) {
    WakeLeadingParams();
    LParam* p = Param(12);
    if (p == nullptr) return;
    const std::uint8_t type = MsgReader(header).SubId();
    // Sub-IDs 51 and 52 pick the profile's shutter levels 0 and 1. They jump there at once and
    // skip the generic handling; without a profile they fall through to it like other sub-IDs.
    if ((type == 51 || type == 52) && mProfile) {
        p->ManualCmdClear();
        p->SetupImmediateMove(mProfile->mShutterLevels[type - 51]);
        return;
    }
    const std::uint8_t r = p->ProcessGenericMsg(header);
    const ParamInfo* record = RecordOf(12);
    const std::uint8_t more = record ? record->mMoreDataFlags : 0;
    DynamicState& d = p->Hot().mCurSlot->mDynamic;
    if (r == 1 && d.mKind != DynamicState::kRock && d.mKind != DynamicState::kRandom &&
        !(more & kMoreDataDoNotBreak)) {
        p->StopDynamic(1);
        // Unlike in DoParamCommand, the home rate is restored whether or not the record carries
        // kMoreDataDynamic.
        if (record) d.mBaseRate = d.mRate = record->mDynamicHomeVal;
    }
}

// Rearranges the values of the eight parameters 39 to 46 among themselves. It needs the full set:
// if one is missing, nothing moves.
void Fixture::DoFramingGeneric(ZKHeader* header) {
    WakeLeadingParams();
    LParam* b[8];
    for (int i = 0; i < 8; ++i)
        if ((b[i] = Param(39u + i)) == nullptr) return;
    std::uint16_t v[8];
    // A snapshot of the present values, not of the goals. The targets are worked out completely
    // before the first move starts, so no move can feed into another parameter's target.
    for (int i = 0; i < 8; ++i) v[i] = b[i]->Hot().mCurrentValue;
    std::uint16_t n[8];
    std::copy(std::begin(v), std::end(v), n);
    switch (MsgReader(header).SubId()) {
    // Each pair takes the values of the pair before it, and the first pair those of the last. 10
    // 20 30 40 50 60 70 80 becomes 70 80 10 20 30 40 50 60; four such commands, each completed,
    // lead back to the start.
    case 55:
        for (int k = 0; k < 4; ++k) {
            n[2 * k] = v[(2 * k + 6) % 8];
            n[2 * k + 1] = v[(2 * k + 7) % 8];
        }
        break;
    // A mirror: 10 20 30 40 50 60 70 80 becomes 60 50 40 30 20 10 80 70. Applied again to the
    // finished result it restores the first arrangement.
    case 52:
        std::swap(n[2], n[3]);
        std::swap(n[6], n[7]);
        std::swap(n[0], n[5]);
        std::swap(n[1], n[4]);
        break;
    // The mirror along the other axis: 10 20 30 40 50 60 70 80 becomes 20 10 80 70 60 50 40 30.
    case 51:
        std::swap(n[0], n[1]);
        std::swap(n[4], n[5]);
        std::swap(n[2], n[7]);
        std::swap(n[3], n[6]);
        break;
    default:
        return;
    }
    for (int i = 0; i < 8; ++i) {
        b[i]->DoManualMove(n[i], b[i]->Hot().mCurSlot->mDelay, b[i]->Hot().mCurSlot->mTime, 0);
        b[i]->PostProcessGenericMsg(1);
    }
}

// Recalls through a filter with a single bit. The stream is still read from its beginning, and
// stored parameters ahead of this one are skipped; passing id as the last identifier ends the walk
// there.
void Fixture::RecallPresetForParam(std::uint16_t preset, unsigned id, std::uint8_t highlight) {
    WakeLeadingParams();
    LFuncFilter filter;
    filter.Set(mFilterInfo.CodeOf(id));
    RecallPreset(preset, filter, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id), highlight);
}

// Cues are kept by the show data in this application, not by the engine:
// there is nothing here to recall them from.
void Fixture::RecallCueForParam(std::uint16_t, unsigned) {}
void Fixture::RecallPaletteEntry(std::uint16_t, std::uint8_t, std::uint16_t, unsigned) {}
void Fixture::RecallPresetHeader(std::uint16_t) {}

// Walks the stored preset in step with the parameters. Stream data has no index here, so a stored
// parameter must be either recalled or skipped; leaving one out would make the next read its
// neighbour's data. A parameter that is wanted but not stored is marked missing instead. The first
// identifier is not used: the walk starts at the intensity.
void Fixture::RecallPreset(std::uint16_t preset, const LFuncFilter& filter, std::uint8_t, std::uint8_t last,
                           std::uint8_t highlight) {
    WakeLeadingParams();
    if (mRecallPreset == 0) return;
    const bool cueMsg = CurrentMsg::mMsgType == 1;
    auto report = [this](const char* text) {
        // One report per message number: a cue lacking several parameters names the first one and
        // stays quiet about the rest.
        if (mLastMissingReportMsg == CurrentMsg::mMsgNum) return;
        mLastMissingReportMsg = CurrentMsg::mMsgNum;
        MarkLogChannel();
        Advisory::SendInfo(text, 4);
    };
    auto markMissing = [preset](LParam* p) {
        p->StackSubmStart(0);
        // The top bit marks a reference the preset could not satisfy: preset 12 is kept as 0x800C,
        // which no longer compares equal to 12.
        p->Hot().mCurSlot->mPreset = static_cast<std::uint16_t>(preset | 0x8000);
        p->Hot().mCurSlot->mPalette = 0;
        p->StackSubmFinish(0);
    };
    LumStream& stream = mPresetStream;
    // Recalls share this stream, so each starts from the beginning with fresh running times,
    // whatever the one before left behind.
    stream.Rewind();
    stream.ResetRunningTimes();

    if (mIntensity) {
        const std::uint16_t code = mFilterInfo.CodeOf(0);
        if (mRecallFilter.Has(code)) {
            if (filter.Has(code))
                mIntensity->RecallPreset(stream, preset, 0, highlight);
            else
                mIntensity->SkipPreset(stream);
        } else if (filter.Has(code)) {
            if (cueMsg) {
                std::snprintf(gLogString, sizeof gLogString,
                              "\\I%d: Intensity not stored in referenced Preset %d", mRecallChannel, preset);
                report(gLogString);
            }
            markMissing(mIntensity);
        }
    }
    unsigned from = 1;
    if (mFocus) {
        LFuncFilter inStream, wanted;
        for (unsigned id = 1; id <= 2; ++id) {
            if (mRecallFilter.Has(mFilterInfo.CodeOf(id))) inStream.Set(mFilterInfo.CodeOf(id));
            if (filter.Has(mFilterInfo.CodeOf(id))) wanted.Set(mFilterInfo.CodeOf(id));
        }
        if (mRecallFilter.Has(mFilterInfo.CodeOf(3))) inStream.Set(mFilterInfo.CodeOf(3));
        // The focus is also called when nothing is wanted but the stream holds data for
        // identifiers 1 to 3, since that data lies ahead of parameter 4. Identifier 3 counts as
        // stored content but is not asked for by itself.
        if (!wanted.IsEmpty() || !inStream.IsEmpty()) {
            const std::uint8_t lacks =
                mFocus->RecallPresetFocus(stream, mRecallPreset, inStream, wanted, highlight);
            if (lacks && cueMsg) {
                std::snprintf(gLogString, sizeof gLogString,
                              "\\I%d: Pan/Tilt not available from referenced Preset %d", mRecallChannel, preset);
                report(gLogString);
                if (LParam* pan = Param(1)) markMissing(pan);
            }
        }
        // The focus has dealt with 1 to 3, so the general loop must not read them again. Without a
        // focus, pan and tilt go through that loop as ordinary parameters.
        from = 4;
    }
    mRecallNext = 4;
    for (unsigned id = from; id <= last && id < kParamCount; ++id) {
        LParam* p = mParams[id];
        if (p == nullptr || p == mFocus) continue;
        const std::uint16_t code = mFilterInfo.CodeOf(id);
        if (mRecallFilter.Has(code)) {
            if (filter.Has(code))
                p->RecallPreset(stream, preset, 0, highlight);
            else
                p->SkipPreset(stream);
        } else if (filter.Has(code)) {
            if (cueMsg) {
                std::snprintf(gLogString, sizeof gLogString, "\\I%d: %s not available from referenced Preset %d",
                              mRecallChannel, gParamLabels[id], preset);
                report(gLogString);
            }
            markMissing(p);
        }
        // Remembers the identifier behind the last parameter dealt with; gaps in the table do not
        // advance it.
        mRecallNext = static_cast<std::uint8_t>(id + 1);
    }
}

// Appends one status record: channel word, blind byte, length byte, filter bytes, then the data of
// the parameters that had something to report. Returns 1 when a record was written. Otherwise it
// returns 0 with the stream back at its old position, so the caller never sees half a record.
int Fixture::GetStatus(LumStream& stream) {
    if (mState != 0 || mStatusOff) return 0;
    const std::uint16_t start = stream.Position();
    if (!stream.WriteWord(mLogChannel) || !stream.WriteByte(mBlind)) {
        stream.SetPosition(start);
        return 0;
    }
    const std::uint16_t lengthAt = stream.Position();
    // Length and filter are written as zeros to hold their place, because which parameters report
    // is known only after they have been asked.
    stream.WriteByte(0);
    const std::uint16_t size = std::min<std::uint16_t>(mFilterInfo.mStatusSize, LFuncFilter::kNumBytes);
    const std::uint16_t filterAt = stream.Position();
    for (std::uint16_t i = 0; i < size; ++i) stream.WriteByte(0);
    stream.ResetRunningTimes();
    LFuncFilter reported;
    bool any = false;
    if (mIntensity && mIntensity->GetStatus(stream)) {
        reported.Set(mFilterInfo.CodeOf(0));
        any = true;
    }
    if (mFocus) {
        LFuncFilter focusBits;
        mFocus->GetFocusStatus(stream, focusBits);
        if (!focusBits.IsEmpty()) {
            any = true;
            // The focus reports its parts as bits 1 to 3 of byte 15; they are translated into the
            // filter codes of this fixture's profile.
            for (unsigned id = 1; id <= 3; ++id)
                if (focusBits.mBytes[15] & (1u << id)) reported.Set(mFilterInfo.CodeOf(id));
        }
    } else {
        for (unsigned id = 1; id <= 2; ++id)
            if (LParam* p = mParams[id]; p && p->GetStatus(stream)) {
                reported.Set(mFilterInfo.CodeOf(id));
                any = true;
            }
    }
    for (unsigned id = 4; id < kParamCount; ++id) {
        LParam* p = mParams[id];
        if (p == nullptr) continue;
        // Tested before a parameter is asked. Those after the break are left out of this record,
        // and their filter bits stay clear.
        if (stream.Position() - start >= kStatusRecordLimit) break;
        if (p->GetStatus(stream)) {
            reported.Set(mFilterInfo.CodeOf(id));
            any = true;
        }
    }
    if (!any || stream.mOverflow) {
        stream.SetPosition(start);
        return 0;
    }
    // The length counts from the channel word, so it includes the header.
    stream.PutByteAt(lengthAt, static_cast<std::uint8_t>(stream.Position() - start));
    for (std::uint16_t i = 0; i < size; ++i)
        stream.PutByteAt(static_cast<std::uint16_t>(filterAt + i), reported.mBytes[LFuncFilter::kNumBytes - size + i]);
    return 1;
}

void Fixture::CopyChannel(const VFuncFilter& filter, std::uint8_t toConsole) {
    if (mProfileNumber == 21 || mProfileNumber == 22) return;
    const std::uint8_t first = filter.GetBytes()[0];
    // Time or dynamic flags in the top two bits of the first byte concern parameters the filter
    // does not name, so with either set they are called as well. The focus is called in any case
    // and gets the filter to judge for itself.
    const bool timeOrDynamic = (first & 0xC0) != 0;
    const std::uint8_t flag1 = (first & 0x80) ? 1 : 0;
    const std::uint8_t flag2 = (first & 0x40) ? 1 : 0;
    if (mIntensity && (timeOrDynamic || filter.HasParam(1)))
        mIntensity->CopyChannel(1, flag1, flag2, filter, toConsole);
    if (mFocus) mFocus->CopyChannel(0, flag1, flag2, filter, toConsole);
    for (unsigned id = 4; id < kParamCount; ++id) {
        LParam* p = mParams[id];
        if (p && p != mFocus && (timeOrDynamic || filter.HasParam(id + 1)))
            p->CopyChannel(static_cast<std::uint8_t>(id + 1), flag1, flag2, filter, toConsole);
    }
}

void Fixture::DownloadParamDeflts(ZKHeader* header) {
    WakeLeadingParams();
    const MsgReader msg(header);
    mVerifyDefaults = 0;
    mNeedDefaults = 0;
    // A negative count means downloads are not being counted and is left as it is.
    if (gDefaultDownloadCount >= 0) ++gDefaultDownloadCount;
    if (mProfileNumber == 21 || mProfileNumber == 22) return;
    const unsigned count = msg.SubId();
    bool failed = false;
    std::size_t at = 12;
    // A count of entries that would run past the message's data is refused
    // before anything is taken.
    if (!msg.Holds(at, count * kDefaultsEntry)) {
        MarkLogChannel();
        std::snprintf(gLogString, sizeof gLogString, "defaults download of %u entries runs past its data", count);
        Advisory::SendError(gLogString, 2);
        ++mVerifyErrors;
        return;
    }
    for (unsigned entry = 0; entry < count; ++entry) {
        // The parameter reads eight words behind the ID; the buffer holds
        // them all, zero where the message ends.
        std::uint8_t record[kDefaultsEntry + 2] = {};
        msg.Copy(at, record, sizeof record);
        std::uint16_t id;
        std::memcpy(&id, record, sizeof id);
        if ((id == 57 || id == 58 || id == 59) && mFocus) {
            if (!mFocus->DownloadDefaults(record, mVerifyDefaults)) failed = true;
            entry += 2;
        } else if (id >= 1 && id <= mHighestParamId + 1u && mParams[id - 1] && mParams[id - 1] != mFocus) {
            // The focus takes its defaults by coordinate only (57 to 59),
            // whole records with their ID word.
            if (!mParams[id - 1]->DownloadDefaults(record + 2, mVerifyDefaults)) failed = true;
        } else {
            MarkLogChannel();
            std::snprintf(gLogString, sizeof gLogString, "invalid param %d in defaults download", id);
            Advisory::SendError(gLogString, 2);
            failed = true;
        }
        at += kDefaultsEntry;
    }
    // A message adds at most one error, however many of its entries failed. A bad entry does not
    // keep the later ones from being taken.
    if (failed) ++mVerifyErrors;
}

// Returns 1 after clearing the highlight, 0 when this fixture is selected by the sending console
// and is now highlighted, 3 when it is not selected but still highlighted, and 2 when neither
// holds.
std::uint8_t Fixture::ProcessCmdHighlight(ZKHeader* header) {
    WakeLeadingParams();
    const MsgReader msg(header);
    if (msg.SubId() == 1) {
        ClearHighlight();
        return 1;
    }
    const std::uint16_t id = msg.Source();
    // Sources 9001 to 9032 map to bits 0 to 31, so 9005 tests bit 4. The range test comes first
    // and keeps the shift within the word.
    const bool selected = id >= 9001 && id <= 9032 && (mSelectMask & (1u << (id - 9001)));
    if (selected) {
        mHighlight = 1;
        return 0;
    }
    return mHighlight ? 3 : 2;
}

} // namespace vlum
