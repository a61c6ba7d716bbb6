#pragma once

// What the main controller asks of the process it runs in. The program entry
// fills it from the real process (PxAppEnvironment::ForProcess); tests fill
// it with their own folders, defaults, model and a recorder of exits and
// relaunches, so that no test ends its own process.

#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlUserDefaults.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PxAppEnvironment {
    // The process arguments after the program name.
    std::vector<std::string> arguments;
    // The program's own path (the "bundle path" that "lastLaunchPath" records).
    std::string bundlePath;
    // The application-support folder (autosaves, "UserPrefs.pexashow").
    std::string applicationSupportPath;
    // The show root "<data folder>/Show Files".
    std::string showFileRootPath;
    platform::PlRef<platform::PlUserDefaults> defaults;

    // Ends the process with the status; a test records it. Code calling it
    // returns at once afterwards.
    std::function<void(int status)> exitProcess;
    // The application object's relaunch: terminates (the quit word says
    // whether through the termination sequence) and starts again.
    std::function<void()> relaunch;
    // Starts the relaunch tool when the quit word asks for a relaunch.
    std::function<void()> performRelaunchIfWanted;
    // Ends the event loop after the termination sequence.
    std::function<void()> quitEventLoop;
    // Starts another program from an argument vector (never a shell).
    std::function<bool(const std::vector<std::string>& argv)> launchApplication;
    // Modifier keys held at start (0x20000 shift, 0x100000 command).
    std::function<std::uint64_t()> modifierFlags;
    // One round of the model task and the console's readiness.
    std::function<bool()> modelRound;
    std::function<bool()> consoleReady;
    // The supervisor's once-per-run report of an exception that escaped.
    std::function<bool()> checkForFatalException;
    // Whether a modal window is open (the tick then waits).
    std::function<bool()> modalWindowOpen;
    // Asks the model to make a new show folder (the class-193 request).
    std::function<void(const std::string& relativePath)> sendNewShowRequest;

    bool hasArgument(const std::string& argument) const;
    // The real process: its arguments, paths and defaults, std::exit, the
    // supervisor's relaunch, the model task.
    static PxAppEnvironment ForProcess(int argc, char** argv);
    // Fills every empty hook with a harmless default (no exit, no relaunch,
    // a ready console).
    void fillDefaults();
};
