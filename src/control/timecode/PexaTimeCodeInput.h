#pragma once

// The single object through which time enters playback. It keeps the choice
// of timecode source (internal generator, LTC from an audio input, MIDI
// timecode, time of day), takes each time from that source on whatever
// thread it arrives, keeps the current time and hands every time to the play
// thread as a notice on its queue. It owns the transport (play and pause,
// "Run & Lock", jumps, the hold of a playhead drag, the chase window), the
// generator thread that is the internal clock, and the 40-byte "TCRD" sync
// datagram that every dispatched time also produces.
//
// Each area lives in a source file of its own: PexaTimeCodeInput.cpp (source,
// transport, go-to, notices, LTC intake), PexaTimeCodeInputGenerator.cpp (the
// generator thread and the time of day), PexaTimeCodeInputSync.cpp (the sync
// datagram and its destination).

#include "app/PxOServices.h"
#include "control/timecode/PexaTimeCodeServices.h"
#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"
#include "platform/queues/TaskQueue.h"
#include "platform/runloop/Condition.h"
#include "platform/runloop/RecursiveLock.h"
#include "platform/runloop/Thread.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <netinet/in.h>

// ---- The sync datagram ---------------------------------------------------------

// Sent for every dispatched time, whatever the source, so that media servers
// (or a server program on this computer) follow the controller's timecode.
// Single bytes are unsigned; `vtime` goes out big-endian.
struct TimecodeSyncPacket {
    static constexpr std::size_t kSize = 40;
    using Bytes = std::array<std::uint8_t, kSize>;

    char pkt_chk[4] = {'T', 'C', 'R', 'D'};
    std::uint8_t pkt_type = 0;
    std::uint8_t mode = 0;
    std::uint8_t hours = 0; // plain numbers, not BCD
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    std::uint8_t fps = 0;  // 24, 25, 30, or 30 + 0x80 for 29.97 drop frame
    std::uint8_t bits = 0; // position in the frame, eightieths of a frame
    std::uint8_t layer = 0;
    std::uint8_t stream = 0;
    std::int64_t vtime = 0; // seconds since midnight in units of 512 ns
    std::uint32_t frameNum = 0;
    std::uint32_t rate = 0;
    std::uint32_t milli_secs = 0;
    std::uint8_t flags1 = 0;
    std::uint8_t flags2 = 0;
    std::uint8_t flags3 = 0;
    std::uint8_t flags4 = 0;

    // The datagram as it goes on the wire.
    Bytes bytes() const;
};

enum : std::uint8_t {
    kTimecodeRateDropFrame = 0x80, // in `fps`
    kTimecodeFlagError = 0x80,     // in `flags1`: MIDI timecode settling
    kTimecodeFlagPaused = 0x40,
    kTimecodeFlagDropFrame = 0x01,
};

// Where the datagrams go: the group on the chosen interface, else this computer.
inline constexpr std::uint32_t kTimecodeSyncGroup = 0xEFC05443; // 239.192.84.67
inline constexpr std::uint32_t kTimecodeSyncLocal = 0x7F000001; // 127.0.0.1
inline constexpr std::uint16_t kTimecodeSyncPort = 6438;

// ---- Sources ---------------------------------------------------------------------

enum : int {
    kTimeCodeSourceGenerator = 0,
    kTimeCodeSourceLTC = 1,
    kTimeCodeSourceMTC = 3,
    kTimeCodeSourceTimeOfDay = 4,
};

// The names of the first two choices of the sync interface.
inline constexpr const char* kTimecodeOutputDoNotSend = "Do not send";
inline constexpr const char* kTimecodeOutputLocal = "Local";

class PexaTimeCodeInput final : public platform::PlBase,
                                public PexaTimeCodeInputService,
                                public PexaTimecodeClient {
public:
    // A new input (what the interface file makes). It travels as the object
    // of console notifications, so it only ever lives in counted references.
    static platform::PlRef<PexaTimeCodeInput> create();
    // The program's input, made on first use and kept for the run.
    static PexaTimeCodeInput* instance();
    ~PexaTimeCodeInput() override;

    // Starts the generator thread, once. The thread holds a reference to the
    // input until stopGeneratorThread; the program never stops it.
    void awakeFromNib();
    void stopGeneratorThread();

    // ---- Set-up and source (main thread) ----------------------------------------

    void installServices(const PexaTimeCodeInputServices& services);
    const PexaTimeCodeInputServices& services() const { return services_; }
    void setTimeCodeDelegate(TimeCodeDelegate* delegate);
    TimeCodeDelegate* timeCodeDelegate() const { return timeCodeDelegate_.load(); }
    // Nothing is posted while no queue is set.
    void setPlaythreadQueue(platform::MPQueueID queue) override;
    platform::MPQueueID playthreadQueue() const { return playthreadQueue_.load(); }

    // 0 generator, 1 LTC (a 2 is taken as 1), 3 MIDI timecode, 4 time of day;
    // anything else selects the generator. The same source again changes
    // nothing unless forced.
    void setTimeCodeSource(int source, bool forceUpdate) override;
    int timeCodeSource() const override { return timeCodeSource_.load(); }
    int timeCodeChannel() const { return timeCodeChannel_.load(); }
    bool isRunning() const { return running.load(); }
    void start() override;
    void stop();
    // Clears the intake flags; the transport stays as it is.
    void resetTC();
    // The operator chose an audio device (its unique identifier or "None") or
    // a channel (0 to 3) for LTC.
    void audioSourceSelected(const platform::PlString& uid);
    void audioChannelSelected(int index);

    // ---- Transport ----------------------------------------------------------------

    void play(bool flag);
    // Locks playback to timecode and plays, or unlocks and pauses.
    void engage(bool flag);
    // Refused while engaged.
    void playPause() override;
    bool isPlaying() const { return playing.load(); }
    bool engaged() const override { return engaged_.load(); }
    const std::atomic<bool>* getPlayPtr() override { return &playing; }

    // Moves the time and posts the code (2 a plain go-to, 7 a playhead drag, 9
    // a jump); NO when refused: while engaged (unless overriding with the
    // generator as the intake), a drag or jump while an outside source plays,
    // a time outside the day or another code.
    bool goToTime(TCVal time, bool override, int playthreadCmd) override;
    bool goToTime(TCVal time) { return goToTime(time, false, 2); }
    // Jump to the start or the end of the chase window.
    void rewind();
    void forward();
    void allowChasing(bool chase, bool freewheel, TCVal from, TCVal to) override;

    bool pausedWhileMouseDragging() override { return pausedWhileMouseDragging_.load(); }
    void setPausedWhileMouseDragging(bool paused) override;
    void notifyPlayThreadScrubEnded();
    void incrementScrubbed() override;
    void setGlobalTimeLock(bool flag) override;
    bool globalTimeLock() const { return allowTimeLock.load(); }
    int globalTimeLockIncrement() const { return globalTimeLockIncrement_.load(); }

    // ---- Intake -----------------------------------------------------------------------

    void newTimecodeValueSmpte(TCRecord* record) override;
    bool timecodeValid() const;
    // ---- MIDI timecode and other MIDI messages (MIDI read thread) -------------------
    // A parsed message: quarter frames (0xF1) are assembled here while MIDI
    // timecode is the source, every other status goes to the play-thread queue.
    void notifyPlaythread(int status, std::uint64_t data2, std::uint64_t data3);
    // Turns the assembled time into the frame count and frame duration; YES for
    // an unknown rate byte (both left as they were).
    bool midiFrameComplete();
    // Validates the assembled time and dispatches it once it runs steadily.
    void newTimecodeValueMidi(std::uint64_t data3);
    // The nominal rate of the last time taken: the rate byte without its drop
    // bit, times 1000/1001 with it.
    float fps() const;
    bool dropFrame() const;
    double trueFPS() const;
    // The sync datagram while the timecode is valid.
    std::optional<TimecodeSyncPacket> current();
    // The local time of day from the wall clock.
    static TCVal get24hourTCVal();

    // Sends the datagram and posts the notices for the time the caller has
    // just set (actual_time, lastRxTime and the packet's time bytes). With
    // timecodeSemaphore held.
    void dispatchTime();

    // ---- Generator ---------------------------------------------------------------------

    // The thread body: passes to absolute deadlines on the monotonic clock
    // until stopGeneratorThread.
    void generatorThread_Helmar();
    // One pass of the generator thread; answers how long to sleep to the next
    // (10 ms while the generator or the time of day is the source, else 100 ms).
    std::uint64_t generatorPass();
    std::uint64_t generatorPasses() const { return generatorPasses_.load(); }
    // Whether a pass would tick: the generator or the time of day is the
    // source and it plays, repeats a pause or owes a scrub step.
    bool generatorHasWork() const;
    // True while the thread waits for work instead of passing (nothing
    // wakes it but wakeGenerator).
    bool generatorWaiting() const { return generatorWaiting_.load(); }

    // ---- Sync output (main thread) ---------------------------------------------------

    // "Do not send", "Local" or an interface's display name; nil reloads the
    // stored choice.
    void updateTimeCodeOutputInterface(const platform::PlString& name);
    // An interface address (host order); 127.0.0.1 or 0 sends to this computer.
    void sendOnInterface(std::uint32_t address);
    bool transmit() const { return transmit_.load(); }
    void setTransmit(bool flag) { transmit_.store(flag); }
    platform::PlString timeCodeOutputInterface();
    // Sees every datagram as it is sent (measuring and tests).
    void setSyncPacketObserver(std::function<void(const TimecodeSyncPacket::Bytes&)> observer);

    // ---- State ---------------------------------------------------------------------------
    // Flags are written on the main thread (or the intake's thread) and read
    // everywhere without a lock; the times change only under timecodeSemaphore.

    std::atomic<bool> running{false};
    std::atomic<bool> useGenerator{false}; // sources 0 and 4
    std::atomic<bool> LTC{false};
    std::atomic<bool> MTC{false};
    std::atomic<bool> playing{false};
    // The play or lock state changed since the panel last looked.
    std::atomic<bool> playChanged{false};

    // Guards actual_time, absTime, currTime, the packet and every dispatch;
    // recursive because the menu steps take it and then go to a time.
    mutable platform::RecursiveLock timecodeSemaphore;
    double actual_time = 0;      // seconds since midnight
    std::uint64_t absTime = 0;   // up-time (ns) actual_time was last set or advanced
    std::int32_t lastRxTime = 0; // packed, the last time taken from the source
    std::int32_t currTime = 0;   // packed, the last time posted
    std::int32_t fromTcInt = 0;  // packed chase window
    std::int32_t toTcInt = 0;
    int ch_timer = 0; // time notices left before the window is tested again
    std::atomic<bool> can_chase{false};
    std::atomic<bool> canFreewheel{false};
    std::atomic<int> tc_bits{0}; // position in the frame, eightieths
    std::atomic<float> tc_bitsval{0};
    TimecodeSyncPacket tc_pkt;

    std::atomic<bool> generatorValid{false};
    std::atomic<bool> smpteValid{false};
    std::atomic<bool> smptePaused{false};
    std::atomic<double> smpteTrueFPS{0};

    // MIDI timecode assembly and settling (the MIDI read thread's).
    std::atomic<bool> MTC_alive{false};
    std::atomic<bool> inited{false};
    std::atomic<bool> midiPresent{false};
    std::atomic<bool> midiValid{false};
    std::atomic<int> midiStabilityCount{-1};
    std::atomic<int> last_error{0};
    int hh = 0, hl = 0, mh = 0, ml = 0, sh = 0, sl = 0, fh = 0, fl = 0;
    double midiTimePerFrame = 0;
    int midiCurrentFrame = 0;
    int midiLastFrame = 0;

    // Measured-rate log.
    int log_bits = 0;
    std::uint64_t log_start = 0;
    std::uint64_t log_last = 0;
    double log_timecode_start = 0;
    double log_timecode_last = 0;
    int last_frame = -1;

    std::atomic<int> scrubbed{0};
    std::atomic<int> scrubbedIncrement{0};
    std::atomic<int> userPauseRepeat{0};
    std::atomic<bool> allowTimeLock{false};
    // When a jump was last refused because an outside source runs (ms clock).
    std::atomic<std::uint64_t> externalTimecodeCannotJumpTimer{0};

    // Where the sun sets today (local hours) at the stored place.
    std::atomic<double> longitude{0};
    std::atomic<double> latitude{0};
    std::atomic<double> sunset{0};

    // Plain properties nothing reads.
    double generatorStart = 3600;
    double generatorEnd = 3610;
    bool generatorResume = false;
    int repeats = 0;

private:
    PexaTimeCodeInput();

    platform::PlObject Pref(platform::PlTextRef key);
    void SetPref(const platform::PlObject& value, platform::PlTextRef key);
    void RemovePref(platform::PlTextRef key);
    void ApplyAudioInputChoice();
    void Post(int code, std::uintptr_t data2 = 0, std::uintptr_t data3 = 0);
    void PostTime(int code, double seconds);
    void GeneratorTick();
    void SetGeneratorTimeBytes(double seconds);
    void CompleteAndSendPacket();
    bool PausedBitSet() const;

    PexaTimeCodeInputServices services_;
    std::atomic<TimeCodeDelegate*> timeCodeDelegate_{nullptr};
    std::atomic<platform::TaskQueue*> playthreadQueue_{nullptr};
    std::atomic<int> timeCodeSource_{kTimeCodeSourceGenerator};
    std::atomic<int> timeCodeChannel_{0};
    std::atomic<bool> engaged_{false};
    std::atomic<bool> pausedWhileMouseDragging_{false};
    std::atomic<int> globalTimeLockIncrement_{0};
    bool sourceSelectedOnce_ = false;
    std::uint64_t prevBitZeroTime_ = 0; // audio thread

    // Generator thread.
    platform::Thread generatorThread_;
    std::atomic<bool> generatorExit_{false};
    std::atomic<std::uint64_t> generatorPasses_{0};
    // With nothing to tick the thread waits here rather than waking a
    // hundred times a second; whatever gives it work signals.
    platform::Condition generatorWake_;
    std::atomic<bool> generatorWaiting_{false};
    void wakeGenerator();
    float prevSunset_ = 0; // generator thread

    // Sync output: the socket and destination change under timecodeSemaphore,
    // so a dispatch on another thread never sends on a closed descriptor.
    int tc_skt = -1;
    sockaddr_in tc_addr{};
    std::atomic<bool> transmit_{false};
    platform::PlString timeCodeOutputInterface_; // main thread
    std::function<void(const TimecodeSyncPacket::Bytes&)> packetObserver_;
};
