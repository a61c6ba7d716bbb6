// A small program the supervisor tests start as another copy of the
// application. Its first argument says what to do; the modes that relaunch
// begin with "-" so that the relaunched copy gets them again.
//
//   -hold                 take the single-instance lock, say "ready <pid> <warned>", hold it until stdin
//   closes -second               as a second copy: answer "Open New Instance?" with $PX_PROBE_ANSWER
//   -relaunch [args...]   relaunch once with its dash arguments
//   -crash=<how>          install the crash handling and crash: fault, thread, overflow, exception
//   set KEY VALUE         set a debugging switch and tell every copy
//
// What it saw goes, line by line, to the file $PX_PROBE_OUT.

#include "foundation/VAlert.h"
#include "foundation/VTaskManager.h"
#include "platform/process/ProcessInfo.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

class AnsweringDisplay : public VAlertDisplay {
public:
    explicit AnsweringDisplay(int answer) : answer_(answer) {}
    void ShowAlert(const NSAlertSpec&) override {}
    void ShowAsyncAlert(const VAlertAsyncRecord&) override {}
    int RunCriticalAlert(const VCriticalAlert& alert) override {
        Say("asked " + alert.title);
        return answer_;
    }
    static void Say(const std::string& line) {
        const char* out = std::getenv("PX_PROBE_OUT");
        if (out) std::ofstream(out, std::ios::app) << line << "\n";
    }

private:
    int answer_;
};

bool Exists(const char* path) {
    return path && ::access(path, F_OK) == 0;
}

[[gnu::noinline]] void CrashHereOnPurpose() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

volatile unsigned gDepthLimit = UINT_MAX;

[[gnu::noinline]] unsigned OverflowTheStack(unsigned depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == gDepthLimit) return 0;
    return OverflowTheStack(depth + 1) + static_cast<unsigned>(pad[0]);
}

[[gnu::noinline]] void ThrowOnPurpose() {
    throw std::runtime_error("probe failure on purpose");
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "|") + p;
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    VTaskManagerTools tools = VTaskManagerTools::Defaults();
    tools.relaunch = PX_RELAUNCH_TOOL;
    VTaskManager::SetTools(tools);

    if (mode == "set" && argc == 4) {
        return VSetGlobalPreferenceUInt32(static_cast<uint32_t>(std::atoi(argv[3])), argv[2]) ? 0 : 1;
    }
    if (mode == "-hold") {
        VTaskManager supervisor;
        std::printf("ready %d %d\n", static_cast<int>(::getpid()), supervisor.mWarnOtherApp);
        std::fflush(stdout);
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
        return 0;
    }
    if (mode == "-second") {
        const char* answer = std::getenv("PX_PROBE_ANSWER");
        AnsweringDisplay display(answer ? std::atoi(answer) : -1);
        VAlert::InstallDisplay(&display);
        VTaskManager supervisor;
        if (!supervisor.mWarnOtherApp) {
            AnsweringDisplay::Say("alone " +
                                  Joined(platform::DashArguments(platform::CurrentProcessArguments())));
            return 0;
        }
        AnsweringDisplay::Say("warned " + std::to_string(supervisor.otherCopyPid()));
        supervisor.warnOtherApp();
        AnsweringDisplay::Say("ended without relaunching");
        return 0;
    }
    if (mode == "-relaunch") {
        const char* out = std::getenv("PX_PROBE_OUT");
        if (!Exists(out)) {
            AnsweringDisplay::Say("first " + std::to_string(::getpid()));
            gWantsToQuit = kWantsToQuitRelaunch | kWantsToQuitAtOnce;
            RelaunchCategory::relaunch(nullptr);
            return 1; // not reached: relaunch ends the process
        }
        std::ifstream in(out);
        std::string word;
        int first = 0;
        in >> word >> first;
        // Gone, or a zombie its parent has not collected yet.
        std::ifstream stat("/proc/" + std::to_string(first) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        const bool firstGone = ::kill(first, 0) != 0 || (close != std::string::npos &&
                                                         close + 2 < text.size() && text[close + 2] == 'Z');
        AnsweringDisplay::Say(std::string("second ") + (firstGone ? "after-first " : "beside-first ") +
                              Joined(platform::DashArguments(platform::CurrentProcessArguments())));
        return 0;
    }
    if (mode.rfind("-crash=", 0) == 0) {
        const std::string how = mode.substr(7);
        VTaskManager supervisor;
        if (const char* key = std::getenv("PX_PROBE_SCENE")) gRecoveryLastRecalledSceneKey = std::atoll(key);
        supervisor.installCrashHandlers();
        if (how == "fault") CrashHereOnPurpose();
        if (how == "thread") std::thread(CrashHereOnPurpose).join();
        if (how == "overflow") std::printf("%u\n", OverflowTheStack(0));
        if (how == "exception") ThrowOnPurpose();
        return 3;
    }
    return 2;
}
