#pragma once
// Starting other programs: always from an absolute path with an argument
// vector, never through a command shell and never by a search of PATH, so
// that no text handed to a tool can change which program runs or what it is
// told. The children get /dev/null as standard input, the default action for
// every signal and an empty signal mask, whatever this process has set up.

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// What a tool run to its end (or to its time-out) left behind.
struct CommandResult {
    bool started = false;  // false: the program could not be started (see error)
    bool timedOut = false; // ended by signals at the time-out; output is what came before
    bool exited = false;   // ended by itself with exitStatus
    int exitStatus = -1;
    int termSignal = 0;     // the signal that ended it, when it did not exit
    bool truncated = false; // more output came than maxOutputBytes; the rest was read and dropped
    std::string output;     // standard output, bytes as they came
    std::string error;      // why it did not start
};

struct CommandOptions {
    // Measured on the installed clock's up-time from the start of the tool.
    std::chrono::milliseconds timeout{1000};
    // Pauses between the interrupt, the termination request and the kill
    // that end a tool past its time-out.
    std::chrono::milliseconds signalPause{100};
    std::size_t maxOutputBytes = 16u << 20;
    // Standard error of the tool: this process's own (false) or /dev/null.
    bool discardStandardError = false;
};

// Runs argv[0] (an absolute path) with the arguments, collecting its standard
// output while it runs (so a talkative tool never stalls on a full pipe), and
// waits for its end, polling every millisecond of the installed clock. The
// tool leads a process group of its own; past the time-out the whole group
// gets SIGINT, then SIGTERM, then SIGKILL, each after the pause, and the tool
// is reaped, so nothing it started is left running and no zombie stays.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});

// Starts argv[0] (an absolute path) in a session of its own and does not wait
// for it; a thread of this process reaps it when it ends. False with the
// reason when it could not be started.
bool StartDetached(const std::vector<std::string>& argv, std::string* error = nullptr, pid_t* pid = nullptr);

// The first of the system's program folders (/usr/bin, /bin, /usr/sbin,
// /sbin) holding an executable of that name; empty when none does.
std::string FindSystemTool(const std::string& name);

} // namespace platform
