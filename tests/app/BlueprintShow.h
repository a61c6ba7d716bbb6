#pragma once

// Shows laid out as an operator lays them out: media servers added through
// the main controller's own patch operations and the servers' blueprints
// (one server per two universes: its global master and four outputs in the
// first, six layers in the second), every parameter of every master, output
// and layer given keyframes, then opened as a show is opened at start-up.
// The frames run on the caller's thread with an instant clock, the playhead
// moving one frame each, as the timecode input moves it. Used by the frame
// benchmark and by the test that holds the frames' bytes; no test framework
// here.

#include "app/netdmx/NetworkController.h"
#include "app/patchops/PxO_support.h"
#include "app/patchops/PxPatchOperations.h"
#include "app/PxOController.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureSupport.h"
#include "fixtures/PxCueDataWriter.h"
#include "fixtures/PxCueType.h"
#include "fixtures/PxCueValuePacker.h"
#include "fixtures/TCVal.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "servers/PxPatchCommon.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace blueprintshow {

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

inline constexpr const char* kCollection = ".Pexa with Layers";
inline constexpr double kShowStart = 3600.0; // the first keyframe, 01:00:00:00
inline constexpr int kCurrentServerType = 16;

// A clock whose sleeps end at once: a frame costs what its work costs.
class InstantClock final : public platform::Clock {
public:
    // Time stands still but for the sleeps, so that a frame sees the same
    // times however often it asks.
    platform::AbsoluteTime UpTimeNanos() override {
        std::lock_guard lk(mu_);
        return now_;
    }
    std::int64_t WallNanos() override {
        std::lock_guard lk(mu_);
        return 1'700'000'000'000'000'000LL + static_cast<std::int64_t>(now_);
    }
    void SleepUntil(platform::AbsoluteTime deadline) override {
        std::lock_guard lk(mu_);
        if (deadline > now_) now_ = deadline;
    }
    WaitStyle Style() const override { return WaitStyle::kInstant; }

private:
    std::mutex mu_;
    std::uint64_t now_ = 10'000'000'000ULL;
};

class PlayingTimecode final : public PexaTimeCodeInputService {
public:
    const std::atomic<bool>* getPlayPtr() override { return &playing; }
    bool pausedWhileMouseDragging() override { return false; }
    void setPausedWhileMouseDragging(bool) override {}
    void incrementScrubbed() override {}
    bool goToTime(TCVal, bool, int) override { return true; }
    void playPause() override {}
    std::atomic<bool> playing{true};
};

// The cue values' timeline time, handed over by the play thread each frame.
class CueValueTime final : public CueValueControllerService {
public:
    void setCurrentTimeValue(double seconds, bool sceneMode) override {
        CueValueController::setCurrentTimeValue(seconds, sceneMode);
    }
};

class EngineEnvironment final : public PxOSupportEnvironment {
public:
    explicit EngineEnvironment(const std::atomic<bool>& sceneMode) : sceneMode_(sceneMode) {}
    bool isInSceneMode() override { return sceneMode_.load(); }
    bool pausedWhileMouseDragging() override { return false; }
    bool globalTimeLock() override { return true; }
    int globalTimeLockIncrement() override { return 1; }

private:
    const std::atomic<bool>& sceneMode_;
};

enum class Motion {
    Static, // one keyframe at the start: nothing moves after it
    Ramp,   // every parameter ramps between its ends, 4 s each way
};

struct ShowSpec {
    int universes = 2;
    Motion motion = Motion::Ramp;
    // Keyframes cover this much of the show from its start.
    double seconds = 20;
    double rampSeconds = 4;
    // Every n-th fixture's ramps are S-shaped (0: none).
    int curvedEvery = 0;
    // Every n-th fixture holds its keyframes instead of ramping (0: none).
    int heldEvery = 0;
    // Every n-th server is the backup of the server before it (0: none).
    int backupEvery = 0;
    // Where every server's Art-Net goes.
    std::string serverAddress = "127.0.0.1";
};

// The value a keyframe k gives parameter p of fixture f: the ends of its
// range in turn, each parameter starting from its own place so that slots
// differ.
inline float KeyframeValue(int valueType, int f, int p, int k, Motion motion) {
    const float top = valueType == 2 ? 65535.0f : 255.0f;
    const int phase = (f * 7 + p * 3) % 5;
    if (motion == Motion::Static) return top * static_cast<float>(phase + 1) / 6.0f;
    const bool high = ((k + f + p) & 1) != 0;
    const float low = top * static_cast<float>(phase) / 10.0f;
    return high ? top - low / 2 : low;
}

// One run of the program's controller in a home of its own.
class Rig {
public:
    Rig() {
        dir_ = std::filesystem::temp_directory_path() /
               ("helmar-blueprint-show-" + std::to_string(::getpid()) + "-" + std::to_string(sRuns_++));
        std::filesystem::remove_all(dir_);
        for (const char* sub : {"support", "shows", "Show Files"}) std::filesystem::create_directories(dir_ / sub);
        defaults_ = platform::PlUserDefaults::defaultsWithFolder("bench.helmar", (dir_ / "prefs").string());
        previousAlerts_ = &platform::PlAlertService::shared();
        previousChooser_ = &platform::PlFileChooser::shared();
        platform::PlAlertService::setShared(&alerts_);
        platform::PlFileChooser::setShared(&chooser_);
        gWantsToQuit = 0;
        gRelaunchRequiredForPatchChg = false;
        gForceUpdateProfiles = false;
        // The profile records the build made beside the program.
        platform::PlBundle::setResourcePathForTesting(BuildResources());
        PxPatchCommon::installInApplication();
    }
    ~Rig() {
        controller_.reset();
        scope_.reset();
        network_.reset();
        environment_.reset();
        FixtureSupport::RemoveAllMakers();
        InstallPatchBlueprintMaker(nullptr);
        platform::PlAlertService::setShared(previousAlerts_);
        platform::PlFileChooser::setShared(previousChooser_);
        gWantsToQuit = 0;
        gRelaunchRequiredForPatchChg = false;
        platform::PlBundle::setResourcePathForTesting("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Start-up as the program makes it, to the end of loading the show the
    // defaults hold (none: an empty show), with the frames left to the
    // caller.
    PxOController& Start() {
        controller_.reset();
        network_.reset();
        scope_.reset();
        framesReady_ = false;
        controller_ = std::make_unique<PxOController>();
        network_ = std::make_unique<NetworkController>(controller_->playthreadQueue);
        PxOServices services;
        services.tcInput = &timecode_;
        services.NetControl = network_.get();
        services.cueValues = &cueValueTime_;
        controller_->installServices(services);
        PxAppEnvironment env;
        env.bundlePath = "/opt/helmar/bin/helmar";
        env.applicationSupportPath = (dir_ / "support").string();
        env.showFileRootPath = (dir_ / "Show Files").string();
        env.defaults = defaults_;
        env.exitProcess = [](int) {};
        env.relaunch = [] {};
        env.launchApplication = [](const std::vector<std::string>&) { return true; };
        env.consoleReady = [] { return true; };
        env.modelRound = [] { return false; };
        env.sendNewShowRequest = [](const std::string&) {};
        controller_->setEnvironment(env);
        environment_ = std::make_unique<EngineEnvironment>(controller_->isInSceneMode);
        InstallFixtureSupportEngines(environment_.get());
        controller_->awakeFromNib(false);
        // The frames are the caller's from here on: a play thread of its own
        // would run some of them, as many as its clock happens to allow.
        controller_->stopPlaythread();
        controller_->applicationWillFinishLaunching();
        controller_->applicationWillUpdate();
        for (int i = 0; i < 3; ++i) controller_->update();
        return *controller_;
    }

    // The show of spec, patched through the controller's patch operations
    // and the servers' blueprints, with its keyframes: the "Data" of a show
    // file.
    PlDictionary Compose(const ShowSpec& spec) {
        PxOController& c = Start();
        const int servers = (spec.universes + 1) / 2;
        for (int s = 0; s < servers; ++s) {
            const int first = 1 + 2 * s;
            const int layers = first + 1 <= spec.universes ? 6 : 0;
            const PlString name = PlString::stringWithFormat("Server %d", s + 1);
            PlDictionary location =
                PlDictionary::mutableDictionaryWith({{"Protocol", PlString("ArtNet")},
                                                     {"IP_addr", PlString(spec.serverAddress)},
                                                     {"Universe", PlNumber::numberWithInt(first)},
                                                     {"DmxAddressOneBased", PlNumber::numberWithInt(1)}});
            c.patchOperations().addFixtureFromDialog(name, location, PlString(std::to_string(layers)), 4,
                                                     PlDictionary(), kCurrentServerType, PlString(kCollection),
                                                     PlString());
        }
        PlDictionary fixtures = c.fixtureList.deepMutableCopy().asDictionary();
        // The profiles as the fixtures were built from them, with their
        // parameters matched.
        std::map<std::string, PlDictionary> profiles;
        for (const auto& cell : c.fixtureCells()) profiles[cell->fixtureName().str()] = cell->profile();
        controller_.reset();
        network_.reset();

        if (spec.backupEvery > 0)
            for (int s = spec.backupEvery; s < servers; s += spec.backupEvery) {
                const PlDictionary server = fixtures.dictionaryForKey(PlString::stringWithFormat("Server %d", s + 1));
                if (!server.isNil()) server.setObject(PlString::stringWithFormat("Server %d", s), "primaryServerName");
            }

        int f = 0;
        for (const std::string& key : fixtures.keys()) {
            const PlDictionary entry = fixtures.dictionaryForKey(key);
            if (entry.stringForKey("Parent").isNil()) continue;
            const PlDictionary profile = profiles[key];
            PlDictionary cues = KeyframesOf(profile, spec, f++);
            if (cues.count() == 0) continue;
            entry.setObject(PlDictionary::mutableDictionaryWith({{"Main", cues}}), "CueLists");
        }

        const double end = kShowStart + spec.seconds + 60;
        PlDictionary times = PlDictionary::mutableDictionaryWith(
            {{"Active", PlString("1")},
             {"Begins", TCvalToKey(TCValWithDouble(kShowStart))},
             {"Chase", PlString("0")},
             {"Ends", TCvalToKey(TCValWithDouble(end))}});
        return PlDictionary::mutableDictionaryWith(
            {{"CurrentShow", PlString("Main")},
             {"StartupShow", PlString("Main")},
             {"DataByFixtureName", fixtures},
             {"ShowTimes", PlDictionary::mutableDictionaryWith({{"Main", times}})},
             {"kPxProfilesVersion", PlNumber::numberWithInt(kPxProfilesVersion)},
             {"kPxShowMode", PlString("kPxShowSequenceMode")}});
    }

    // Opens the show as start-up opens the one it was left with.
    PxOController& Open(const PlDictionary& show) {
        defaults_->setObject(show, "Data");
        defaults_->synchronize();
        return Start();
    }

    // One frame of the play thread at the show time t (seconds from the
    // show's start), the playhead moved there as the timecode input moves it
    // (a time message goes on at once to the frame that runs the fixtures);
    // a jump goes there as the operator's go-to does.
    void Frame(double t, bool jump = false) {
        if (!framesReady_) {
            scope_.emplace(clock_);
            controller_->preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock_));
            framesReady_ = true;
        }
        const PlaythreadTimeWords words = PlaythreadTimeToWords(kShowStart + t);
        controller_->playthreadQueue->Notify(jump ? kPlayThreadGoToTime : kPlayThreadTimeCodeTime, words.data2,
                                             words.data3);
        // The frame that takes the time runs the fixtures; the one after it
        // sleeps to the schedule, which makes the next one due.
        controller_->playthreadFrame();
        controller_->playthreadFrame();
    }

    // Every output universe's frame, in the order of the universes' numbers.
    void ForEachUniverse(const std::function<void(NetworkLocation&)>& visit) const {
        std::vector<NetworkLocation*> locations;
        for (NetworkLocation* l = network_ ? network_->firstLocation() : nullptr; l; l = l->next)
            locations.push_back(l);
        std::stable_sort(locations.begin(), locations.end(),
                         [](const NetworkLocation* a, const NetworkLocation* b) { return a->universe() < b->universe(); });
        for (NetworkLocation* l : locations) visit(*l);
    }

    PxOController& controller() { return *controller_; }
    // The transport's state as the timecode input reports it: stopped, the
    // frames hold the playhead where they find it and every value waits.
    void SetPlaying(bool playing) { timecode_.playing.store(playing); }
    platform::PlScriptedAlertService& alerts() { return alerts_; }

private:
    static std::string BuildResources() {
        if (const char* build = std::getenv("PX_BUILD_DIR")) return std::string(build) + "/resources";
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return (exe.parent_path().parent_path() / "resources").string();
    }

    // The parameter entries of a profile, out of their groups.
    static std::vector<PlDictionary> ParametersOf(const PlDictionary& profile) {
        std::vector<PlDictionary> out;
        std::function<void(const PlObject&)> walk = [&](const PlObject& o) {
            if (o.isDictionary()) {
                const PlDictionary d = o.asDictionary();
                if (d.containsKey("ID") && d.containsKey("Type")) out.push_back(d);
            } else if (o.isArray()) {
                for (const PlObject& inner : o.asArray().objects()) walk(inner);
            }
        };
        walk(profile.arrayForKey("Parameters"));
        return out;
    }

    static PlDictionary KeyframesOf(const PlDictionary& profile, const ShowSpec& spec, int f) {
        PlDictionary cues = PlDictionary::mutableDictionary();
        const int fixId = profile.intForKey("FixID");
        const int keyframes = spec.motion == Motion::Static ? 1 : static_cast<int>(spec.seconds / spec.rampSeconds) + 2;
        const bool curved = spec.curvedEvery > 0 && f % spec.curvedEvery == 0;
        const bool held = spec.heldEvery > 0 && f % spec.heldEvery == 1 % spec.heldEvery;
        for (int k = 0; k < keyframes; ++k) {
            platform::PlRef<PxCueDataWriter> writer = PxCueDataWriter::writerWithPxFixId(fixId);
            int p = 0;
            for (const PlDictionary& param : ParametersOf(profile)) {
                const int type = param.intForKey("Type");
                if (type != 1 && type != 2) continue;
                platform::PlRef<PxCueValuePacker> packer = PxCueValuePacker::packerWithProfileDict(param);
                if (!packer) continue;
                const int store = spec.motion == Motion::Ramp && !held ? kCueStoreRamp : kCueStorePlain;
                FadeTiming timing;
                timing.curve = curved ? 1 : 0;
                writer->write(*packer, store, KeyframeValue(type, f, p++, k, spec.motion), timing, PlString(), 0);
            }
            platform::PlRef<PxCueData> cue = writer->terminate();
            if (!cue) break;
            cues.setObject(cue->data(), TCvalToKey(TCValWithDouble(kShowStart + k * spec.rampSeconds)));
        }
        return cues;
    }

    static inline int sRuns_ = 0;
    std::filesystem::path dir_;
    platform::PlRef<platform::PlUserDefaults> defaults_;
    platform::PlScriptedAlertService alerts_;
    platform::PlScriptedFileChooser chooser_;
    // What the process had before, given back at the end.
    platform::PlAlertService* previousAlerts_ = nullptr;
    platform::PlFileChooser* previousChooser_ = nullptr;
    PlayingTimecode timecode_;
    CueValueTime cueValueTime_;
    InstantClock clock_;
    std::optional<platform::ScopedClock> scope_;
    std::unique_ptr<EngineEnvironment> environment_;
    std::unique_ptr<PxOController> controller_;
    std::unique_ptr<NetworkController> network_;
    bool framesReady_ = false;
};

} // namespace blueprintshow
