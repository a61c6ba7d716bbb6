// The live pictures of a server: the holders of its layers, outputs and
// mixes, how a request word names one, the request word of a fixture view,
// and the scheduler that picks the picture each status request asks for.

#include "servers/status/PexaObject.h"

#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/Clock.h"
#include "servers/mixes/MixRectangle.h"

#include <algorithm>

namespace {

// One set serves all servers of the process. The full-size request is tied to its server only by
// the address, which request() compares with its own.
struct LiveImageSwitches {
    bool feedbackEnabled = true;
    bool speedup = false;
    double speedupEnd = 0;
    bool speedupAlertShown = false;
    uint32_t fullSizeAddress = 0;
    PxReqV4 fullSizeRequest;
};

// Built on first use, so it does not depend on the order in which other static objects are set up.
LiveImageSwitches& Switches() {
    static LiveImageSwitches switches;
    return switches;
}

double Now() {
    return platform::CurrentAbsoluteTime();
}

} // namespace

void PexaObject::setLiveImageFeedbackEnabled(bool enabled) {
    Switches().feedbackEnabled = enabled;
}

bool PexaObject::isLiveImageFeedbackEnabled() {
    return Switches().feedbackEnabled;
}

// Only a change from off to on shows the alert and starts the hour; a repeated "on" does not
// extend it. The alert appears once until resetLiveImageSwitches, and not at all when the default
// reads 2.
void PexaObject::setFeedbackSpeedup(bool on) {
    LiveImageSwitches& s = Switches();
    if (on && !s.speedup) {
        const bool quiet =
            platform::PlUserDefaults::standardUserDefaults()->integerForKey("sBetaFeatureSyphon") == 2;
        if (!s.speedupAlertShown && !quiet) {
            s.speedupAlertShown = true;
            platform::PlAlertRequest alert;
            alert.title = "Live Image Feedback";
            alert.text = "Requesting 30 FPS feedback rate.  Actual rate may be lower.  In rare circumstances, speeding "
                         "up live image feedback can have a very small impact on Pexa performance.  For this reason, "
                         "feedback rate will automatically revert to normal rate after 1 hour.";
            alert.buttons = {"OK"};
            platform::PlAlertService::shared().runModal(alert);
        }
        s.speedup = true;
        // 3600 seconds are the hour the alert promises. No timer runs: the end is noticed in
        // request(), so it takes effect with the next status request that gets that far.
        s.speedupEnd = Now() + 3600.0;
    } else if (!on && s.speedup) {
        s.speedup = false;
    }
}

bool PexaObject::isFeedbackSpeedup() {
    return Switches().speedup;
}

void PexaObject::setFullSizeRequest(uint32_t address, const PxReqV4& request) {
    Switches().fullSizeAddress = address;
    Switches().fullSizeRequest = request;
}

void PexaObject::resetLiveImageSwitches() {
    Switches() = LiveImageSwitches{};
}

// ---- Holders --------------------------------------------------------------------

PexaImage* PexaObject::layerImageAtIndex(int index) {
    // Set before the checks, so a call that returns no holder still marks the server as active.
    // The output and mix lookups do the same, and so do the request functions that go through
    // them.
    active_ = true;
    if (index < 0 || index >= kPexaLayerImages || !isRunning_ || !Switches().feedbackEnabled) return nullptr;
    return layerImages_[static_cast<size_t>(index)].get();
}

PexaImage* PexaObject::DMX_MasterImageAtIndex(int index) {
    active_ = true;
    if (index < 0 || index >= kPexaOutputImages || !isRunning_ || !Switches().feedbackEnabled) return nullptr;
    return DMX_MasterImages_[static_cast<size_t>(index)].get();
}

PexaImage* PexaObject::mixImageAtIndex(int index) {
    active_ = true;
    if (!isRunning_ || !Switches().feedbackEnabled) return nullptr;
    const double now = Now();
    // The table is built on demand, once the server is at version 4 or later and its preferences
    // are present and not awaiting an update. While no usable mix is found mixImagesMax_ stays 0,
    // and the 5 seconds keep each call from reading the mixes again.
    if (mixImagesMax_ == 0 && generalStatus_.vMajor() >= 4 && !prefsDict_.isNil() && !needsPrefUpdate_ &&
        (mixImagesWanted_ == 0 || now - mixImagesWanted_ > 5.0)) {
        mixImagesWanted_ = now;
        // The table is sized by the highest mix number the server sent:
        // only numbers a mix can have count.
        std::vector<PexaMix> mixes = sortedMixes();
        std::erase_if(mixes, [](const PexaMix& m) { return m.mixIndex < 0 || m.mixIndex > kMixNumberMax; });
        if (!mixes.empty()) {
            const int highest = std::max_element(mixes.begin(), mixes.end(), [](const PexaMix& a, const PexaMix& b) {
                                    return a.mixIndex < b.mixIndex;
                                })->mixIndex;
            const int needed = highest + 1;
            // The table grows but does not shrink, so holders already made survive a rebuild. With
            // a highest mix of 5 the table gets 6 slots; if it already had 9, it keeps them and
            // mixImagesMax_ = 6 limits the lookup.
            if (highest >= mixImagesMaxPrevious_) {
                mixImages_.resize(static_cast<size_t>(needed));
                mixImagesMaxPrevious_ = needed;
            }
            mixImagesMax_ = needed;
            for (const PexaMix& m : mixes)
                if (m.mixIndex > 0 && !mixImages_[static_cast<size_t>(m.mixIndex)])
                    mixImages_[static_cast<size_t>(m.mixIndex)] = platform::PlMake<PexaImage>(m.mixIndex);
        }
    }
    // Slot 0 stays empty because mix pictures count from 1. The size check stands beside the count
    // because the two are kept separately.
    if (index <= 0 || index >= mixImagesMax_ || static_cast<size_t>(index) >= mixImages_.size()) return nullptr;
    return mixImages_[static_cast<size_t>(index)].get();
}

// Layers count from 1 in a 0x8000 word, while outputs count from 0 in a 0x4000 word. In a type 2
// word bits 8 to 11 give a slot: 1 and 2 are the first two outputs, and layers start at 3. So
// 0x0505 is slot 5, layer index 2.
PexaImage* PexaObject::holderForRequest(const PxReqV4& r) {
    switch (r.type) {
    case 0x8000:
        return r.num > 0 ? layerImageAtIndex(r.num - 1) : nullptr;
    case 0x4000:
        return DMX_MasterImageAtIndex(r.num);
    case 0x2000:
        return mixImageAtIndex(r.num);
    case 2: {
        const int slot = (r.num >> 8) & 0x0F;
        if (slot == 1 || slot == 2) return DMX_MasterImageAtIndex(slot - 1);
        if (slot >= 3) return layerImageAtIndex(slot - 3);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// Names the picture one slot after the one holderForRequest finds for the same word: 0x0303 gives
// layer index 0 there and index 1 here. This is the second picture of a pair, so only type 2 words
// have one.
PexaImage* PexaObject::holderForRequest2(const PxReqV4& r) {
    if (r.type != 2) return nullptr;
    const int slot = (r.num >> 8) & 0x0F;
    if (slot == 0 || slot == 1) return DMX_MasterImageAtIndex(slot);
    return layerImageAtIndex(slot - 2);
}

platform::PlObject PexaObject::imageWithRequest(const PxReqV4& r) {
    return platform::PlObject(platform::PlRef<PexaImage>(holderForRequest(r)));
}

platform::PlObject PexaObject::imageWithRequest2(const PxReqV4& r) {
    return platform::PlObject(platform::PlRef<PexaImage>(holderForRequest2(r)));
}

// A picture counts as fresh for less than 5 seconds after its arrival, and only while the server
// runs.
platform::PlObject PexaObject::freshImageWithRequest(const PxReqV4& r) {
    PexaImage* holder = holderForRequest(r);
    if (!holder || !isRunning_ || Now() - holder->arrived() >= 5.0) return nullptr;
    return platform::PlObject(platform::PlRef<PexaImage>(holder));
}

double PexaObject::imageArrival(const PxReqV4& r, bool second) {
    PexaImage* holder = second ? holderForRequest2(r) : holderForRequest(r);
    return holder ? holder->arrived() : 0;
}

void PexaObject::imageRequest_V4(PxReqV4* out, int numOutputThumbs, int layer, int output, int mix, int univ) {
    (void)numOutputThumbs;
    // The typed null selects the overload that takes a pointer and leaves the count unwritten. A
    // plain 0 would call this function again without end.
    imageRequest_V4(out, static_cast<int*>(nullptr), layer, output, mix, univ);
}

void PexaObject::imageRequest_V4(PxReqV4* out, int* count, int layer, int output, int mix, int univ) {
    if (!out) return;
    if (count) *count = 1;
    out->type = 0x4000;
    out->num = 0;
    const int profile = generalStatus_.profile();
    // Outside profiles 1 to 15 the word names its picture directly: a layer goes before a mix, and
    // a mix before an output. Inside them the word carries a slot, and the mix argument has no
    // effect.
    if (profile == 0 || profile > 15) {
        if (layer > 0) {
            out->type = 0x8000;
            out->num = static_cast<uint16_t>(layer);
        } else if (mix > 0) {
            out->type = 0x2000;
            out->num = static_cast<uint16_t>(mix);
        } else {
            out->num = static_cast<uint16_t>(output);
        }
        return;
    }
    int s = 0;
    if (profile == 7) {
        // Slots alternate between the two sides in this profile. Layer 2 is slot 5 for the
        // server's own universe and slot 6 for another one; the outputs are slots 1 and 2. A
        // negative universe counts as the server's own, and before the first status slot 1 is
        // asked for.
        if (generalStatusArrived_ == 0)
            s = 1;
        else if (univ >= 0 && univ != generalStatus_.universe())
            s = layer == 0 ? 2 : 2 * layer + 2;
        else
            s = layer == 0 ? 1 : 2 * layer + 1;
    } else if (layer > 0) {
        // Here a layer has two pictures in neighbouring slots. Layer 2 gives slot 5, from which
        // holderForRequest takes layer index 2 and holderForRequest2 index 3, hence the count of
        // 2. In the other profiles layer 1 is simply slot 3.
        if (profile == 9) {
            s = 2 * layer + 1;
            if (count) *count = 2;
        } else {
            s = layer + 2;
        }
    } else {
        s = output == 0 ? 1 : 2;
    }
    out->type = 2;
    // The slot is written into both bytes, so slot 5 becomes 0x0505. The holder lookups read the
    // upper one.
    out->num = static_cast<uint16_t>(((s & 0xFF) << 8) | (s & 0xFF));
}

// ---- The scheduler -------------------------------------------------------------------

bool PexaObject::layerWanted(int layer) {
    const pxostat::LayerStats& s = layer_stats_[static_cast<size_t>(layer)];
    if (!layerdetail_[static_cast<size_t>(layer)].texname().empty()) return true;
    // The holder is asked last, so a layer at level 0 or with bit 0x80 set is turned down without
    // touching its wanted state. A layer with a texture name in its details never gets this far.
    return s.level() != 0 && (s.flags() & 0x80) == 0 && layerImages_[static_cast<size_t>(layer)]->wanted() != 0;
}

// Type 0 means this call was skipped to keep the pace, and type 1 that no picture is asked for.
// Other types name a picture. The cursors phase_, lnum_ and onum_ live in the object, so each call
// goes on where the last one stopped.
PxReqV4 PexaObject::request() {
    LiveImageSwitches& sw = Switches();
    const bool fast = sw.speedup;
    ++liveImageFeedbackIncrement_;
    // At normal rate every third call gets through, with speedup every call.
    if (liveImageFeedbackIncrement_ < (fast ? 1 : 3)) return PxReqV4{0, 0, 0};
    liveImageFeedbackIncrement_ = 0;
    if (sw.speedupEnd != 0 && Now() > sw.speedupEnd) {
        sw.speedupEnd = 0;
        sw.speedup = false;
    }
    // Read again because the hour may just have ended above; the phases below must follow the new
    // rate.
    const bool speed = sw.speedup;
    // Normal rate has a round of 8 phases with layers at 2 and 6; speedup has a round of 32 with
    // layers at 8 and 24. The full-size picture may take the 4 odd phases of 8, or the 28 of 32
    // that are not multiples of 8. The two sets do not overlap, so a full-size view cannot crowd
    // out the layer scan.
    phase_ = (phase_ + 1) % (speed ? 32 : 8);
    const bool layerPhase = speed ? (phase_ == 8 || phase_ == 24) : (phase_ == 2 || phase_ == 6);
    const bool oddPhase = (phase_ & (speed ? 7 : 1)) != 0;
    // Address 0 stands for no full-size request, so a server without an address does not match by
    // accident.
    const bool forMe = sw.fullSizeAddress != 0 && sw.fullSizeAddress == address_;
    const PxReqV4& full = sw.fullSizeRequest;
    const bool fullLayer = forMe && full.type == 0x8000;
    const bool fullOutput = forMe && full.type == 0x4000 && full.num != 0;
    const bool v4 = generalStatus_.vMajor() >= 4;

    if (!sw.feedbackEnabled) return PxReqV4{1, 0, 0};

    // An unforced scan tries each layer at most once, starting at the stored cursor, so the layers
    // take turns across requests. An empty result lets the caller go on to the outputs and mixes.
    auto layerScan = [&](bool forced) -> std::optional<PxReqV4> {
        const int count = generalStatus_.layercount();
        for (int attempt = 0; attempt < count; ++attempt) {
            int layer = 0;
            if (forced) {
                if (full.num > count || full.num == 0) return std::nullopt;
                layer = full.num - 1;
            } else {
                layer = lnum_;
                lnum_ = lnum_ + 1 >= count ? 0 : lnum_ + 1;
            }
            // A forced scan keeps to its one layer on every attempt; a look
            // that found the holder unwanted leaves it at no looks, so the
            // later attempts answer the same and cost nothing.
            if (layer > 23 || !layerWanted(layer)) continue;
            const bool fullSize = forMe && full.type == 0x8000 && full.num == layer + 1;
            // Newer servers get the layer counted from 1, with full size as option bit 0x400.
            // Older ones get a slot word: layer index 0 is slot 3, 0x0303, or 0x0343 at full size.
            if (v4) return PxReqV4{0x8000, static_cast<uint16_t>(layer + 1), static_cast<uint16_t>(fullSize ? 0x400 : 0)};
            const int slot = layer + 3;
            return PxReqV4{2, static_cast<uint16_t>((slot << 8) | (fullSize ? 0x40 : 0) | slot), 0};
        }
        return std::nullopt;
    };

    if (layerPhase) {
        if (auto r = layerScan(false)) return *r;
    } else if (oddPhase && fullLayer) {
        if (auto r = layerScan(true)) return *r;
    } else if (oddPhase && fullOutput) {
        return PxReqV4{0x4000, full.num, static_cast<uint16_t>(full.optionBits | 0x400)};
    }

    if (v4) {
        std::optional<PxReqV4> chosen;
        PexaImage* global = DMX_MasterImages_[0].get();
        const bool globalLooked = serviceGlobalSurface_ == 0;
        // Output 0 has first claim on one turn in seven. Its holder is asked here only on that
        // turn, and further down only if it was not asked here, so it is asked at most once per
        // request.
        bool globalWanted = globalLooked && global->wanted() != 0;
        if (globalWanted) chosen = PxReqV4{0x4000, 0, 0};
        if (!chosen) {
            const int outputs = std::min(DMX_MasterCount(), kPexaOutputImages - 1);
            const int mixes = std::max(0, mixImagesMax_ - 1);
            // One full round of outputs and mixes. Slot 0 of the mix table is unused, so 4 outputs
            // and a mixImagesMax_ of 6 make 4 + 5 = 9 steps.
            const int steps = outputs + mixes;
            // Countdowns only fall while a request is chosen, so once no mix
            // is wanted none will be in this request: the search is not run
            // again for every step.
            bool noMixWanted = false;
            for (int step = 0; step < steps && !chosen; ++step) {
                if (onum_ == 0) onum_ = 1;
                int value = onum_;
                // The cursor holds outputs as their number and mixes as 1000 plus theirs. With 4
                // outputs, a cursor of 5 moves to 1003 if mix 3 is the first one wanted, or back
                // to output 1 if none is.
                if (value <= 1000 && value > outputs) {
                    // Past the outputs: the mixes, from the first wanted one.
                    value = 0;
                    for (int m = 1; m < mixImagesMax_ && !noMixWanted; ++m)
                        if (static_cast<size_t>(m) < mixImages_.size() && mixImages_[static_cast<size_t>(m)] &&
                            mixImages_[static_cast<size_t>(m)]->wantedCountdown() != 0) {
                            value = 1000 + m;
                            break;
                        }
                    if (value == 0) {
                        value = 1;
                        noMixWanted = true;
                    }
                    onum_ = value;
                }
                if (value > 1000) {
                    const int m = value - 1000;
                    PexaImage* holder = m < mixImagesMax_ && static_cast<size_t>(m) < mixImages_.size()
                                            ? mixImages_[static_cast<size_t>(m)].get()
                                            : nullptr;
                    if (holder && holder->wanted() != 0) chosen = PxReqV4{0x2000, static_cast<uint16_t>(m), 0};
                    // After a mix the cursor moves on by one number, wanted or not, and after the
                    // last it returns to output 1.
                    onum_ = m + 1 < mixImagesMax_ ? value + 1 : 1;
                } else {
                    if (value < kPexaOutputImages && DMX_MasterImages_[static_cast<size_t>(value)]->wanted() != 0)
                        chosen = PxReqV4{0x4000, static_cast<uint16_t>(value), 0};
                    onum_ = value + 1;
                }
            }
        }
        serviceGlobalSurface_ = serviceGlobalSurface_ >= 6 ? 0 : serviceGlobalSurface_ + 1;
        if (chosen) return *chosen;
        if (!globalLooked) globalWanted = global->wanted() != 0;
        if (globalWanted) {
            // Output 0 has just filled a turn nobody else wanted, so the count restarts as if its
            // own turn had been served, and six more turns pass before it goes first again.
            serviceGlobalSurface_ = 1;
            return PxReqV4{0x4000, 0, 0};
        }
        return PxReqV4{1, 0, 0};
    }

    uint16_t code = 0;
    // Older servers are asked for an output only when the cursor is odd. The even turns answer
    // with no picture, which halves the rate.
    if (onum_ & 1) {
        // On a dual server output 1 is asked about first, and output 0 only when output 1 is not
        // wanted. The upper byte is the slot holderForRequest reads: 0x201 is slot 2, output 1,
        // and 0x101 is slot 1, output 0.
        if (isDual_V3() && DMX_MasterImages_[1]->wanted() != 0)
            code = 0x201;
        else if (DMX_MasterImages_[0]->wanted() != 0)
            code = 0x101;
        if (code != 0 && forMe && (full.type == 0x4000 || (full.type == 2 && (((full.num >> 8) & 0x0F) & 3) != 0)))
            code |= 0x40;
    }
    // Moves on whether or not a picture was chosen; otherwise the cursor would stay on an even
    // value and no output would be asked for again.
    ++onum_;
    if (code != 0) return PxReqV4{2, code, 0};
    return PxReqV4{1, 0, 0};
}
