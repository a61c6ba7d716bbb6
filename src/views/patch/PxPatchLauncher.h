#pragma once

// The server application and its network daemon on this computer: which of
// them run, the panel that offers to launch, reveal or stop them, and the
// ending of daemons. What runs is read from the process table; a process
// counts as the server or the daemon application when its executable is
// the configured one. Only processes of this user whose executable is the
// configured daemon are ever signalled, and only after the operator agreed;
// programs are started only from configured paths that belong to this user
// (or the system) and that nobody else may change, with an argument vector
// and never through a shell.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class PxPatch;

class PxPatchLauncher {
public:
    struct Process {
        pid_t pid = 0;
        std::string name; // the process name (its command's name)
        std::string exe;  // where its executable is
        uid_t uid = 0;
    };

    // What the launcher reads and does of the system; tests give their own.
    class System {
    public:
        virtual ~System() = default;
        virtual std::vector<Process> processes() = 0;
        virtual bool exists(const std::string& path) = 0;
        // Whether the path may be run: a regular executable file owned by
        // this user or the system, neither it nor its folder writable by
        // group or others. The reason when not.
        virtual bool runnable(const std::string& path, std::string* why) = 0;
        virtual bool start(const std::vector<std::string>& argv) = 0;
        // Shows the file in the file manager.
        virtual void reveal(const std::string& path) = 0;
        virtual bool signal(pid_t pid, int sig) = 0;
        virtual void pauseMillis(int ms) = 0;
        virtual uid_t userID() = 0;
        // Hands a message to the system's mail command (argv, the body on its input).
        virtual bool mail(const std::string& command, const std::string& to, const std::string& subject,
                          const std::string& body) = 0;
        static System& Real();
    };

    // The settings (user defaults in the program).
    struct Settings {
        std::string serverApp = "/Applications/Pexa Halvor/Pexa Halvor.app";
        std::string daemonApp = "/Applications/Pexa Utilities/PexaDaemon.app";
        // The executables that identify the running applications.
        std::string serverExecutable = "/Applications/Pexa Halvor/Pexa Halvor.app/Pexa Halvor";
        std::string daemonExecutable = "/Applications/Pexa Utilities/PexaDaemon.app/PexaDaemon";
        std::string daemonProcessName = "PexaDaemon";
        std::string mailCommand = "/usr/bin/mail";
        std::string supportAddress; // empty: no bug report is sent
    };
    // The settings from the user defaults ("LocalServerApplication",
    // "LocalServerExecutable", "LocalDaemonApplication",
    // "LocalDaemonExecutable", "LocalDaemonProcessName", "BugReportMailCommand",
    // "BugReportAddress"), the standard ones where unset.
    static Settings SettingsFromDefaults();

    PxPatchLauncher(System& system, Settings settings);

    System& system() { return system_; }
    Settings& settings() { return settings_; }

    // The running server application, and (when asked) the running daemon application.
    std::optional<Process> findLocalPexaApp(std::optional<Process>* daemon = nullptr);
    // Both application files exist and at least one of them does not run.
    bool offersLaunch();

    // The launch panel over the dialog.
    void showLaunchDialog(PxPatch& dialog);

    void launchPexaHalvor();
    void launchPexaDaemon();
    void launchPexaHalvorAndDaemon(PxPatch& dialog);
    void revealPexaHalvorInFinder();
    void revealPexaDaemonInFinder();
    void forceQuitDaemon();
    // Interrupt, half a second, kill, for at most five rounds while one runs;
    // asks the operator once first.
    void killAllDaemons();
    void killIncompatibleDaemon(bool quiet);

    // The processes with the daemon's name, and those of them that may be signalled.
    std::vector<Process> daemonProcesses();
    std::vector<Process> stoppableDaemons();

private:
    bool launch(const std::string& executable);
    bool agreed_ = false; // the operator agreed to stop daemons in this round of asking
    System& system_;
    Settings settings_;
};
