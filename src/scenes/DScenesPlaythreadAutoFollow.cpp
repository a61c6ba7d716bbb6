// Auto-follow, links and loops of the scene engine: a recalled scene with an
// auto-follow time hands over to the next row (or its linked scene, or back
// to the start of its loop) once the time has passed, counting on the
// playhead while timecode plays and on a clock of 1/60 s a frame while it is
// stopped.

#include "scenes/DScenesPlaythread.h"

#include "foundation/LogDropCounter.h"

#include <cmath>
#include <mutex>
#include <string>

namespace {

bool Valid(TCVal t) {
    return DSceneTimeIsValid(t);
}

// The most scenes (and rows searched back for a chain start) one frame's
// countdown passes. Every show a person builds needs far fewer, even for a
// day's jump over a loop of one-second scenes; a show whose times are
// fractions of a microsecond would otherwise hold the play thread for hours.
constexpr std::int64_t kMaxCountdownWorkPerFrame = std::int64_t{1} << 17;

// A show that trips either guard does so on every frame it plays: said once,
// then as a summary at most once a second.
LogDropCounter& Cut() {
    static LogDropCounter* cut = new LogDropCounter("Auto-follow"); // lives for the run
    return *cut;
}

// What decides where the countdown goes next from a scene: with the elapsed
// time unchanged, meeting the same state twice means the chain goes round
// without time passing.
struct CountdownState {
    std::int64_t row = -1;
    std::uint32_t loopCounter = 0;
    std::int64_t loopRow = -1;
    bool operator==(const CountdownState&) const = default;
};

} // namespace

bool DScenesPlaythread::isAutoFollowEnabled() const {
    DScenesHost* host = host_.load();
    if (host && host->isTimecodePlaying()) return true;
    return autofollowCheckboxEnabled_.load();
}

void DScenesPlaythread::resetAutoFollow() {
    std::lock_guard guard(playthreadLock());
    autoFollowSortIdx_.store(kSceneNotFound);
    autoFollowUniqueID_ = kNoSceneID;
    autoFollowTimeLeft_.store(0);
    autoFollowCueTime_ = kTCValInvalid;
    mayNeedAutofollowKickstart_.store(false);
}

void DScenesPlaythread::setMayNeedAutofollowKickstart() {
    std::lock_guard guard(playthreadLock());
    mayNeedAutofollowKickstart_.store(true);
}

void DScenesPlaythread::StartAutoFollowFrom(const DSceneMapEntry& e, TCVal cueTime) {
    autoFollowSortIdx_.store(e.sortIndex);
    autoFollowUniqueID_ = e.uniqueID;
    autoFollowTimeLeft_.store(e.autoFollowSeconds);
    autoFollowCueTime_ = cueTime;
}

void DScenesPlaythread::setupAutoFollow(const DSceneMapEntry* e) {
    std::lock_guard guard(playthreadLock());
    if (!e || !map_ || e->sortIndex >= map_->count()) return;
    if (autoFollowUniqueID_ == e->uniqueID && autoFollowTimeLeft_.load() > 0 &&
        autoFollowSortIdx_.load() == e->sortIndex)
        return;
    TCVal cue = kTCValInvalid;
    if (Valid(e->tcVal))
        cue = e->tcVal;
    else if (Valid(autoFollowCueTime_))
        cue = autoFollowCueTime_;
    else if (DScenesHost* host = host_.load())
        cue = host->safeReadPlayHeadTime();
    if (!Valid(cue)) cue = TCValWithDouble(0);
    StartAutoFollowFrom(*e, cue);
}

void DScenesPlaythread::resetLoopCounter() {
    std::lock_guard guard(playthreadLock());
    loopCounter_.store(0);
    currentLoopIdx_.store(-1);
}

bool DScenesPlaythread::isLoopStillActive(DSceneID id, std::uint32_t loopCount) const {
    if (loopCount == 0) return true;
    return id == lastRecalledSceneKey_.load() && loopCounter_.load() < loopCount;
}

void DScenesPlaythread::LoopTracking(DSceneID id) {
    if (loopCounter_.load() == 0 || !map_) return;
    const std::int64_t i = currentLoopIdx_.load();
    const DSceneMapEntry* here = map_->atRow(i);
    if (here && here->uniqueID == id) return;
    const DSceneMapEntry* after = i >= 0 ? map_->atRow(i + 1) : nullptr;
    if (after && after->uniqueID == id) {
        currentLoopIdx_.store(i + 1);
        return;
    }
    resetLoopCounter();
}

std::int64_t DScenesPlaythread::searchBackForLoopStart(std::int64_t r, double* afDelta) {
    std::lock_guard guard(playthreadLock());
    double sum = 0;
    std::int64_t answer = r;
    while (true) {
        if (r <= 0) {
            answer = r;
            break;
        }
        const DSceneMapEntry* e = map_ ? map_->atRow(r - 1) : nullptr;
        if (!e || !e->hasAutoFollow) {
            answer = r;
            break;
        }
        sum += e->autoFollowSeconds;
        if (r - 1 == 0 || Valid(e->tcVal)) {
            answer = r - 1;
            break;
        }
        --r;
    }
    if (afDelta) *afDelta = sum;
    return answer;
}

std::int64_t DScenesPlaythread::advance(bool forward, std::int64_t r, bool optionKey) {
    std::lock_guard guard(playthreadLock());
    const std::int64_t count = map_ ? map_->count() : 0;
    if (r < 0 || r >= count) return kSceneNotFound;
    std::int64_t result = kSceneNotFound;
    const DSceneMapEntry& S = *map_->atRow(r);
    if (forward) {
        sPrevLinkedSceneUniqueID_ = kNoSceneID;
        if (S.linkUniqueID != kNoSceneID) {
            result = RowOfID(S.linkUniqueID);
            if (result != kSceneNotFound && S.loopCount > 0) {
                if (S.sortIndex != currentLoopIdx_.load()) loopCounter_.store(0);
                currentLoopIdx_.store(result);
                const std::uint32_t taken = loopCounter_.fetch_add(1) + 1;
                if (taken > S.loopCount)
                    result = kSceneNotFound;
                else
                    sPrevLinkedSceneUniqueID_ = S.uniqueID;
            }
        }
        if (optionKey) {
            // Skips ahead to just past the next scene that starts something of
            // its own (a link or a timecode), across scenes that follow on.
            sPrevLinkedSceneUniqueID_ = kNoSceneID;
            std::int64_t k = r + 1;
            const DSceneMapEntry* s = &S;
            while (true) {
                if (s->linkUniqueID != kNoSceneID || Valid(s->tcVal)) {
                    result = k;
                    break;
                }
                if (k >= count) {
                    result = r + 1;
                    break;
                }
                s = map_->atRow(k);
                if (!s || s->autoFollowSeconds == 0) {
                    result = r + 1;
                    break;
                }
                ++k;
            }
        }
    } else if (sPrevLinkedSceneUniqueID_ != kNoSceneID) {
        result = RowOfID(sPrevLinkedSceneUniqueID_);
        sPrevLinkedSceneUniqueID_ = kNoSceneID;
    }
    if (result == kSceneNotFound) result = forward ? r + 1 : r - 1;
    return result;
}

void DScenesPlaythread::executeAutoFollow(TCVal T, int, bool p) {
    TCVal W = T;
    if (!p || mayNeedAutofollowKickstart_.load()) {
        std::lock_guard guard(playthreadLock());
        if (mayNeedAutofollowKickstart_.exchange(false)) {
            if (p && autoFollowUniqueID_ == kNoSceneID) {
                const std::int64_t row = findSortIdxByUniqueID(lastRecalledSceneKey_.load());
                const DSceneMapEntry* e = row != kSceneNotFound ? map_->atRow(row) : nullptr;
                if (e && e->hasAutoFollow) setupAutoFollow(e);
            }
        }
        if (!p && autoFollowUniqueID_ != kNoSceneID && autoFollowSortIdx_.load() != kSceneNotFound) {
            if (!Valid(autoFollowCueTime_))
                autoFollowCueTime_ = Valid(prevTCVal_) ? prevTCVal_ : TCValWithDouble(0);
            W = autoFollowCueTime_;
            W.SafeAddWithWrap(1.0 / 60.0);
        }
    }
    if (autoFollowSortIdx_.load() == kSceneNotFound || !Valid(W)) return;

    std::lock_guard guard(playthreadLock());
    if (!map_ || autoFollowUniqueID_ == kNoSceneID || autoFollowSortIdx_.load() == kSceneNotFound) return;
    const DSceneMap& m = *map_;
    const std::int64_t count = m.count();
    const DSceneMapEntry* E = m.atRow(autoFollowSortIdx_.load());
    if (!E || E->uniqueID != autoFollowUniqueID_) {
        const std::int64_t row = RowOfID(autoFollowUniqueID_);
        if (row == kSceneNotFound) {
            resetAutoFollow();
            return;
        }
        autoFollowSortIdx_.store(row);
        E = m.atRow(row);
        if (!E) {
            resetAutoFollow();
            return;
        }
    }
    TCVal& C = autoFollowCueTime_;
    std::int64_t R = E->sortIndex;

    if (W.tcInt < C.tcInt && C.tcInt != kTCValInvalidPacked) {
        if (!Valid(prevTCVal_)) {
            C = W;
        } else if (W.tcInt >= prevTCVal_.tcInt && p && W.tcInt < nextTCVal_.tcInt) {
            // Timecode went back inside the span of the chain's timed start:
            // the chain starts again from it.
            const DSceneMapEntry* Q = m.atRow(searchBackForLoopStart(E->sortIndex, nullptr));
            if (Q && Valid(Q->tcVal) && Q->tcVal.tcInt == prevTCVal_.tcInt) {
                C = Q->tcVal;
                R = Q->sortIndex;
                autoFollowUniqueID_ = Q->uniqueID;
                autoFollowTimeLeft_.store(Q->autoFollowSeconds);
                E = Q;
            }
        }
    }

    // Set when the chain goes round scenes that take no time: it can never
    // end, so auto-follow stops on the scene it reached.
    bool endless = false;
    if (W.tcInt > C.tcInt) {
        double e = W.tcDouble - C.tcDouble;
        C = W;
        // Brent's cycle search over the states met while e stands still:
        // constant memory, and it finds a cycle within twice its length.
        CountdownState mark;
        std::int64_t power = 1, sinceMark = 0, work = 0;
        while (e > 0) {
            if (++work > kMaxCountdownWorkPerFrame) {
                // What is left of the frame's time is dropped: the chain goes
                // on from the scene reached, with its whole time.
                Cut().drop("scene " + std::to_string(E->uniqueID),
                           "the rest of a frame's time (too many scenes in one frame)");
                break;
            }
            const double before = e;
            const double L = autoFollowTimeLeft_.load();
            if (L > e) {
                autoFollowTimeLeft_.store(L - e);
                break;
            }
            autoFollowTimeLeft_.store(0);
            const std::int64_t n = advance(true, E->sortIndex);
            if (n < 0 || n >= count) {
                R = kSceneNotFound;
                break;
            }
            e -= L;
            const DSceneMapEntry* N = m.atRow(n);
            if (!N) {
                R = kSceneNotFound;
                break;
            }
            const DSceneMapEntry* next = N;
            const bool plainOrLooping =
                E->linkUniqueID == kNoSceneID || (E->loopCount > 0 && loopCounter_.load() <= E->loopCount);
            if (plainOrLooping && Valid(N->tcVal)) {
                // The chain would run into a timed scene: while timecode plays
                // that scene is left to the timecode and the chain goes round.
                double total = 0;
                const std::int64_t s = searchBackForLoopStart(n, &total);
                if (total <= 0) {
                    resetAutoFollow();
                    R = kSceneNotFound;
                    break;
                }
                if (s >= n - 1) {
                    if (p) {
                        resetAutoFollow();
                        R = kSceneNotFound;
                    } else {
                        R = n;
                        if (N->hasAutoFollow) {
                            autoFollowTimeLeft_.store(N->autoFollowSeconds);
                            autoFollowUniqueID_ = N->uniqueID;
                        }
                    }
                    break;
                }
                if (e > total) e -= total * std::floor(e / total);
                work += n - s;
                R = s;
                next = m.atRow(s);
                if (!next) break;
            } else {
                R = n;
            }
            if (!next->hasAutoFollow) break;
            // The scenes a long step passes are not recalled, but a loop
            // counts them as it counts played ones: without that, every lap
            // of the step looks like the loop's first and it never ends.
            LoopTracking(next->uniqueID);
            autoFollowTimeLeft_.store(next->autoFollowSeconds);
            autoFollowUniqueID_ = next->uniqueID;
            E = next;
            if (e != before) {
                sinceMark = 0;
                power = 1;
                mark = CountdownState{};
                continue;
            }
            const CountdownState now{E->sortIndex, loopCounter_.load(), currentLoopIdx_.load()};
            if (now == mark) {
                Cut().drop("scene " + std::to_string(E->uniqueID), "a chain round scenes that take no time");
                endless = true;
                break;
            }
            if (++sinceMark == power) {
                mark = now;
                power *= 2;
                sinceMark = 0;
            }
        }
    }

    if (endless) {
        const std::int64_t stored = autoFollowSortIdx_.load();
        resetAutoFollow();
        if (R == stored || R == kSceneNotFound || R < 0 || R >= count) return;
        const DSceneMapEntry& X = *m.atRow(R);
        Recall(X, nullptr);
        PostSceneTriggered(X);
        return;
    }
    if (R == autoFollowSortIdx_.load()) return;
    autoFollowSortIdx_.store(R);
    if (R == kSceneNotFound || R < 0 || R >= count) {
        resetAutoFollow();
        return;
    }
    const DSceneMapEntry& X = *m.atRow(R);
    if (X.hasAutoFollow) {
        autoFollowSortIdx_.store(X.sortIndex);
        autoFollowUniqueID_ = X.uniqueID;
        C = W;
    } else {
        resetAutoFollow();
    }
    Recall(X, nullptr);
    PostSceneTriggered(X);
}
