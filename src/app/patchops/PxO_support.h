#pragma once

// The media server's support engine ("PxO_support"). One engine serves a
// server fixture and all its children: the global master, the output masters
// and up to 16 layers. Per layer it follows "Library", "TimeLock" and "Use
// Global TimeLock" and the timecode input's global time lock, keeps two
// alternating playback streams, owns the layer's "Sync Stream" channel while
// the layer is time-locked, and tells the server by a "TLCS" datagram on UDP
// 6438 when a stream is released. In scene mode no layer is locked and
// nothing is sent.
//
// The play thread calls the frame step under the play-thread lock; edits
// reach the engine under the same lock. The frame step allocates nothing:
// the datagram is built in the engine's own buffer.

#include "fixtures/FixtureSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>

// What the engine asks of the timecode input and of the main controller.
class PxOSupportEnvironment {
public:
    virtual ~PxOSupportEnvironment() = default;
    virtual bool isInSceneMode() = 0;
    virtual bool pausedWhileMouseDragging() = 0;
    virtual bool globalTimeLock() = 0;
    virtual int globalTimeLockIncrement() = 0;
};

// A time of day in seconds and in 16.16 fixed point; 5e9 s marks none.
struct NetTC {
    static constexpr double kMissing = 5e9;
    double seconds = 0;
    int64_t fixed = 0;

    void set(double s) {
        seconds = s;
        fixed = static_cast<int64_t>(s * 65536);
    }
    bool IsValid() const { return seconds != kMissing && seconds >= 0 && seconds < 86400; }
    void SafeAdd(double x);
    // Past 86399 s the sum goes round by 86399 s (not 86400), as the server
    // counts it.
    void SafeAddWithWrap(double x);
};

inline constexpr int kPxOSupportLayers = 16;
inline constexpr int kPxOSupportStreams = 64;
inline constexpr int kPxOSupportValues = 11; // support values 0 to 10
inline constexpr int kPxOSyncStreamSupportValue = 9;
inline constexpr int kTLCSPort = 6438;
inline constexpr size_t kTLCSHeaderSize = 8;
inline constexpr size_t kTLCSRecordSize = 40;

struct layerControlRec {
    uint8_t newStream = 0;
    uint8_t updatePending = 0;
    uint8_t locked = 0;
    uint8_t timeLock = 0;
    uint8_t useGlobalTimeLock = 0;
    uint8_t stateChanged = 0;
    uint8_t streamId = 0;
    // Whether streamSlot names a stream yet: slot 0 is layer 1's first slot
    // and cannot double as "none".
    uint8_t hasStream = 0;
    std::array<int32_t, kPxOSupportValues> dmxOffset{};
    int32_t streamSlot = 0;
    int32_t library = -1;
    double startTime = 0;
    int64_t startTime16 = 0;
    uint8_t* buffer = nullptr;
    // The location frame the buffer lies in, so that no offset writes past it.
    NetworkLocationInterface* location = nullptr;
};

struct stream_rec {
    uint8_t active = 0;
    double start = 0;
    int64_t start16 = 0;
    double current = 0;
    int64_t current16 = 0;
    NetTC end;
    uint16_t id = 0;
    int32_t pbmode = 0;
};

class PxO_support final : public FixtureSupport {
public:
    // A null environment reads as: not in scene mode, no global time lock.
    explicit PxO_support(PxOSupportEnvironment* environment);

    int performAction(int action, const fixtureSupportRec* rec, perThreadSupportRec* half) override;
    // The layers' steps only hand over their buffers and read the layers'
    // state, which stateChanges() counts.
    bool runsFramesOnlyForGlobalMaster() const override { return true; }
    // Nothing dirty, no stream active (an active one follows the time), and
    // the time lock and scene mode as the last step saw them.
    bool frameStands() override;
    void setLayerDmxOffset(int8_t isGlobalMaster, int layerNumOneBased, int supportValue, int dmxAddress) override;
    int* layerDmx(int layerIndex) override;

    // For inspection.
    const layerControlRec& layer(int index) const { return layers_[static_cast<size_t>(index)]; }
    const stream_rec& stream(int slot) const { return streams_[static_cast<size_t>(slot)]; }
    bool dirty() const { return dirty_ != 0; }

private:
    void reset();
    void evaluateLock(layerControlRec& layer);
    int layerValue(const fixtureSupportRec* rec, perThreadSupportRec* half);
    void frame(const fixtureSupportRec* rec, const perThreadSupportRec* half);
    void writeSyncStream(layerControlRec& layer, uint8_t value);
    bool sceneModeNow();

    PxOSupportEnvironment* environment_;
    std::array<layerControlRec, kPxOSupportLayers> layers_{};
    std::array<stream_rec, kPxOSupportStreams> streams_{};
    // Which streams are active, a bit for each: a frame goes over those
    // alone, where a walk over every stream read a line for each of them,
    // for every server, every frame.
    uint64_t activeStreams_ = 0;
    static_assert(kPxOSupportStreams <= 64, "a bit for each stream");
    void setStreamActive(stream_rec& stream, bool active);
    uint8_t dirty_ = 0;
    uint8_t globalTimeLock_ = 0;
    uint8_t sceneMode_ = 0;
    int32_t seenTimeLockIncrement_ = 0;
    // tc_console_pkt: "TLCS", count, universe, then the records.
    std::array<uint8_t, kTLCSHeaderSize + kTLCSRecordSize * kPxOSupportStreams> packet_{};
};

// Installs the makers of the media-server and show-controller engines (the
// serial-device engine comes with its subsystem); start-up calls it once.
void InstallFixtureSupportEngines(PxOSupportEnvironment* environment);
