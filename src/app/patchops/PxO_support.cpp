/*
 * Keeps the playback state of up to 16 layers and works out in evaluateLock whether each is locked
 * to timecode. Value changes come in through performAction; they mark layers as pending and raise
 * dirty_. The global master's frame step then starts streams, writes the sync channels and builds
 * the release datagram. It relies on the layers having handed over their current buffers first,
 * through the kFixtureSupportSyncChanged action. activeStreams_ repeats the active flags of
 * streams_ as bits, so the two must change together.
 */
#include "app/patchops/PxO_support.h"

#include "app/netdmx/NetworkLocation.h"
#include "app/patchops/ShowController.h"
#include "fixtures/CueRecord.h"
#include "foundation/OvLog.h"
#include "luminaire/Fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr double kDay = 86400;
constexpr double kLastSecond = 86399;
constexpr uint8_t kStreamIdBase = 0xC0;
constexpr int kNotPlayingBit = 0x10;

// The result needs 64 bits: 86400 s gives 5662310400. The cast drops anything below 1/65536 s.
int64_t Fixed(double seconds) {
    return static_cast<int64_t>(seconds * 65536);
}

void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

} // namespace

void NetTC::SafeAdd(double x) {
    if (seconds == kMissing || x >= kDay || seconds < 0 || seconds >= kDay) return;
    double s = seconds + x;
    if (s < 0) s = 0;
    if (s > kLastSecond) s = kLastSecond;
    set(s);
}

// 86398.5 plus 1 gives 86399.5, which goes round to 0.5. Only one round is taken off; a sum still
// past 86399, or below 0, becomes 0.
void NetTC::SafeAddWithWrap(double x) {
    if (seconds == kMissing || x > kDay || seconds < 0 || seconds >= kDay) return;
    double s = seconds + x;
    if (s > kLastSecond) s -= kLastSecond;
    if (s > kLastSecond || s < 0) s = 0;
    set(s);
}

PxO_support::PxO_support(PxOSupportEnvironment* environment) : environment_(environment) {
    // The offsets need -1 because their default of 0 is a valid offset. reset() leaves offsets and
    // buffers alone, so a later reset keeps the layers' channel layout.
    for (layerControlRec& layer : layers_) {
        layer.startTime = 0;
        layer.startTime16 = 0;
        layer.dmxOffset.fill(-1);
        layer.buffer = nullptr;
    }
    for (stream_rec& stream : streams_) stream = stream_rec{};
    globalTimeLock_ = 0;
    seenTimeLockIncrement_ = 0;
    reset();
}

bool PxO_support::sceneModeNow() {
    return environment_ && environment_->isInSceneMode();
}

void PxO_support::reset() {
    sceneMode_ = sceneModeNow() ? 1 : 0;
    dirty_ = 0;
    seenTimeLockIncrement_ = 0;
    noteStateChange();
    for (layerControlRec& layer : layers_) {
        layer.newStream = 0;
        layer.updatePending = 1;
        layer.locked = 0;
        layer.timeLock = 0;
        layer.useGlobalTimeLock = 1;
        layer.stateChanged = 1;
        layer.streamId = 0;
        layer.hasStream = 0;
        layer.streamSlot = 0;
        // With -1 the next "Library" value counts as a change, 0 included, and starts a new
        // stream.
        layer.library = -1;
    }
    for (stream_rec& stream : streams_) {
        stream.active = 0;
        stream.end = NetTC{};
        stream.pbmode = 0;
    }
    activeStreams_ = 0;
}

// The bit number is the stream's place in streams_, so the argument must be an element of that
// array and not a copy.
void PxO_support::setStreamActive(stream_rec& stream, bool active) {
    stream.active = active ? 1 : 0;
    const uint64_t bit = uint64_t{1} << static_cast<size_t>(&stream - streams_.data());
    activeStreams_ = active ? activeStreams_ | bit : activeStreams_ & ~bit;
}

// Scene mode overrides both locks; outside it the layer takes either the global lock or its own. A
// layer with no library yet reports the change but asks for no frame update.
void PxO_support::evaluateLock(layerControlRec& layer) {
    uint8_t wanted = 0;
    if (!sceneMode_) wanted = layer.useGlobalTimeLock ? globalTimeLock_ : layer.timeLock;
    wanted = wanted ? 1 : 0;
    if (wanted == layer.locked) return;
    layer.locked = wanted;
    layer.stateChanged = 1;
    noteStateChange();
    if (layer.library >= 0) {
        layer.updatePending = 1;
        dirty_ = 1;
    }
}

// Takes in one changed value and returns 1 while the layer waits for the frame step. Support
// values 4 to 10 pass the range test but change nothing here.
int PxO_support::layerValue(const fixtureSupportRec* rec, perThreadSupportRec* half) {
    const int number = rec->layerNumOneBased;
    if (number < 1 || number > kPxOSupportLayers || !half->qdata) return 0;
    if (half->supportVal < 1 || half->supportVal > 10) return 0;
    layerControlRec& layer = layers_[static_cast<size_t>(number - 1)];
    const uint16_t value = CueRecordValueWord(half->qdata);
    switch (half->supportVal) {
    case 3: {
        const uint8_t use = value != 0 ? 1 : 0;
        if (use != layer.useGlobalTimeLock) {
            layer.useGlobalTimeLock = use;
            layer.stateChanged = 1;
            noteStateChange();
        }
        if (layer.library >= 0) {
            evaluateLock(layer);
            layer.updatePending = 1;
            // The global master's step takes the update: while it stands
            // the frame passes it over until something stirs.
            if (!dirty_) vlum::Fixture::NoteStir();
            dirty_ = 1;
        }
        break;
    }
    case 2:
        layer.timeLock = value != 0 ? 1 : 0;
        evaluateLock(layer);
        break;
    case 1:
        if (static_cast<int32_t>(value) != layer.library) {
            layer.library = value;
            layer.buffer = rec->buffer;
            layer.location = rec->location;
            layer.startTime = half->tcVal_double;
            layer.startTime16 = Fixed(half->tcVal_double);
            layer.newStream = 1;
            layer.stateChanged = 1;
            noteStateChange();
            dirty_ = 1;
            evaluateLock(layer);
        }
        break;
    default:
        break;
    }
    return (layer.newStream || layer.updatePending) ? 1 : 0;
}

// The offset counts from the layer's own buffer, and -1 means there is none. An equal value
// returns early so that an unchanged slot does not count as a state change.
void PxO_support::writeSyncStream(layerControlRec& layer, uint8_t value) {
    const int offset = layer.dmxOffset[kPxOSyncStreamSupportValue];
    if (offset < 0 || !layer.buffer) return;
    uint8_t* slot = layer.buffer + offset;
    if (layer.location) {
        uint8_t* frame = layer.location->buffer();
        const int length = layer.location->bufferLength();
        if (!frame || slot < frame || slot >= frame + length) return;
    }
    if (*slot == value) return;
    *slot = value;
    // The layer's own sync-stream value reads the slot.
    noteStateChange();
}

void PxO_support::frame(const fixtureSupportRec* rec, const perThreadSupportRec* half) {
    std::memcpy(packet_.data(), "TLCS", 4);
    const double tc = half->tcVal_double;
    const int64_t tc16 = Fixed(tc);
    const bool paused = environment_ && environment_->pausedWhileMouseDragging();

    const int increment = environment_ ? environment_->globalTimeLockIncrement() : 0;
    const uint8_t scene = sceneModeNow() ? 1 : 0;
    // The global lock is read again only when the increment or the scene mode has moved, so the
    // environment must change its increment along with the lock. The evaluation may raise dirty_
    // in time for the block below.
    if (increment != seenTimeLockIncrement_ || scene != sceneMode_) {
        seenTimeLockIncrement_ = increment;
        globalTimeLock_ = environment_ && environment_->globalTimeLock() ? 1 : 0;
        sceneMode_ = scene;
        for (layerControlRec& layer : layers_) evaluateLock(layer);
    }

    size_t count = 0;
    if (dirty_) {
        // Cleared before the loop because a release inside it raises the flag again for the next
        // frame.
        dirty_ = 0;
        for (int i = 0; i < kPxOSupportLayers; ++i) {
            layerControlRec& layer = layers_[static_cast<size_t>(i)];
            if (!(layer.newStream || layer.updatePending) || !layer.buffer) continue;
            if (layer.newStream) {
                if (layer.hasStream) streams_[static_cast<size_t>(layer.streamSlot)].end.SafeAddWithWrap(1.0);
                // Layer index i owns slots 2i and 2i + 1, and the last bit flips with each new
                // stream. For i = 3 the first stream gets slot 7 and id 0xC7, the next slot 6 and
                // id 0xC6, then 7 again.
                const int slot = ((2 * i) | (layer.hasStream ? (layer.streamSlot & 1) : 0)) ^ 1;
                const double since = tc - layer.startTime;
                // An unlocked stream starts at this frame's time. A locked one keeps the time of
                // its library value unless the frame is less than 1/60 s away: a value at 100.00 s
                // met at 100.01 s starts at 100.01.
                if (!layer.locked || (since != 0 && std::fabs(since) < 1.0 / 60)) {
                    layer.startTime = tc;
                    layer.startTime16 = tc16;
                }
                stream_rec& stream = streams_[static_cast<size_t>(slot)];
                stream.start = layer.startTime;
                stream.start16 = layer.startTime16;
                stream.end = NetTC{};
                stream.id = static_cast<uint16_t>(kStreamIdBase + slot);
                layer.streamId = static_cast<uint8_t>(stream.id);
                layer.streamSlot = slot;
                layer.hasStream = 1;
            }
            layer.newStream = 0;
            layer.updatePending = 0;
            stream_rec* stream = layer.hasStream ? &streams_[static_cast<size_t>(layer.streamSlot)] : nullptr;
            if (layer.locked) {
                if (stream) {
                    setStreamActive(*stream, true);
                    writeSyncStream(layer, layer.streamId);
                }
            } else if (stream && stream->active && ((stream->pbmode ^ half->pbmode) & kNotPlayingBit)) {
                // The stream still holds the pbmode of the previous frame here, because the loop
                // that refreshes it runs further down. That is how the flipped bit shows.
                stream->current = tc;
                stream->current16 = tc16;
                stream->pbmode = half->pbmode;
                // Records follow the 8-byte header one after another, the second at byte 48. A
                // layer adds at most one per frame, so the 64 places cannot run out.
                uint8_t* record = packet_.data() + kTLCSHeaderSize + kTLCSRecordSize * count;
                std::memset(record, 0, kTLCSRecordSize);
                record[0] = static_cast<uint8_t>(stream->id);
                record[1] = 0;
                ++count;
                const bool notPlaying = (half->pbmode & kNotPlayingBit) != 0;
                OvPrintf("stream %p inactivating %02x %0.2f %0.2f scrub %d\n", static_cast<void*>(stream),
                         stream->id, tc, notPlaying ? tc - stream->start : 1.0, 0);
                // The raised flags bring the layer back next frame. Its stream is inactive by
                // then, so an unlocked layer reaches the last branch, which can set the sync
                // channel to 0.
                layer.updatePending = 1;
                dirty_ = 1;
                setStreamActive(*stream, false);
            } else {
                if (layer.useGlobalTimeLock && !sceneMode_) writeSyncStream(layer, 0);
                if (stream) setStreamActive(*stream, false);
            }
        }
    }

    // Each turn takes the lowest set bit and clears it: 0b1010 visits slots 1 and 3. The walk uses
    // a copy, so setStreamActive may clear bits in activeStreams_ meanwhile.
    for (uint64_t left = activeStreams_; left != 0; left &= left - 1) {
        stream_rec& stream = streams_[static_cast<size_t>(std::countr_zero(left))];
        if (stream.end.seconds > 0 && tc > stream.end.seconds) setStreamActive(stream, false);
        if (stream.current16 != tc16 || paused || stream.pbmode != half->pbmode) {
            stream.current = tc;
            stream.current16 = tc16;
            stream.pbmode = half->pbmode;
        }
    }

    if (count == 0 || sceneMode_ || !rec->location) return;
    PutBE16(packet_.data() + 4, static_cast<uint16_t>(count));
    PutBE16(packet_.data() + 6, static_cast<uint16_t>(rec->location->universe()));
    const auto* location = dynamic_cast<const NetworkLocation*>(rec->location);
    if (!location || location->txSocket <= 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kTLCSPort);
    to.sin_addr.s_addr = htonl(rec->location->ipAddress());
    // Nothing is retried or reported: the next release sends again.
    (void)::sendto(location->txSocket, packet_.data(), kTLCSHeaderSize + kTLCSRecordSize * count, MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Mirrors the tests in frame(). If that step comes to depend on another input, test it here too,
// or the change waits until something else wakes the step.
bool PxO_support::frameStands() {
    if (dirty_) return false;
    if (activeStreams_ != 0) return false;
    const int increment = environment_ ? environment_->globalTimeLockIncrement() : 0;
    return increment == seenTimeLockIncrement_ && (sceneModeNow() ? 1 : 0) == sceneMode_;
}

int PxO_support::performAction(int action, const fixtureSupportRec* rec, perThreadSupportRec* half) {
    if (!rec || !half) return 0;
    switch (action) {
    case kFixtureSupportInit:
    case kFixtureSupportReset:
        if (rec->isGlobalMaster) reset();
        return 0;
    case kFixtureSupportValueChanged:
        return layerValue(rec, half);
    case kFixtureSupportRunFrame:
        if (rec->isGlobalMaster) frame(rec, half);
        return 0;
    case kFixtureSupportSyncChanged: {
        const int number = rec->layerNumOneBased;
        if (number < 1 || number > kPxOSupportLayers) return 0;
        layerControlRec& layer = layers_[static_cast<size_t>(number - 1)];
        // Every layer asks this each frame, before the global master's step:
        // a layer moved to another location since its last "Library" value
        // hands over its new buffer here, so that the step never writes into
        // a frame that may since have been freed.
        if (layer.buffer && (layer.buffer != rec->buffer || layer.location != rec->location)) {
            layer.buffer = rec->buffer;
            layer.location = rec->location;
            noteStateChange();
        }
        // Reading the flag clears it, so several changes between two calls are reported as one.
        if (!layer.stateChanged) return 0;
        layer.stateChanged = 0;
        return 1;
    }
    case kFixtureSupportReadValue: {
        const int number = rec->layerNumOneBased;
        if (number < 1 || number > kPxOSupportLayers) return 0;
        const layerControlRec& layer = layers_[static_cast<size_t>(number - 1)];
        switch (half->supportVal) {
        case 1: return layer.library;
        case 2: return layer.locked;
        case 3: return layer.useGlobalTimeLock;
        default: return 0;
        }
    }
    default:
        OvPrintf("PxO_support: unknown act %d\n", action);
        return 0;
    }
}

void PxO_support::setLayerDmxOffset(int8_t, int layerNumOneBased, int supportValue, int dmxAddress) {
    if (layerNumOneBased < 1 || layerNumOneBased > kPxOSupportLayers) return;
    if (supportValue < 0 || supportValue >= kPxOSupportValues) return;
    layers_[static_cast<size_t>(layerNumOneBased - 1)].dmxOffset[static_cast<size_t>(supportValue)] = dmxAddress;
}

// Hands out the layer's own array, writable and indexed by support value. The layer index counts
// from 0 here but from 1 in setLayerDmxOffset.
int* PxO_support::layerDmx(int layerIndex) {
    if (layerIndex < 0 || layerIndex >= kPxOSupportLayers) return nullptr;
    return layers_[static_cast<size_t>(layerIndex)].dmxOffset.data();
}

// Each PxO_support engine keeps the environment pointer, so a non-null environment must outlive
// them.
void InstallFixtureSupportEngines(PxOSupportEnvironment* environment) {
    FixtureSupport::InstallMaker("PxO_support", [environment] { return new PxO_support(environment); });
    FixtureSupport::InstallMaker("_ShowController", [] { return new ShowController(); });
}
