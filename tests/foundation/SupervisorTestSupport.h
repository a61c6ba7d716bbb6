#pragma once

#include "FakeQueueGlue.h"
#include "foundation/VAlert.h"
#include "foundation/VTaskManager.h"
#include "platform/foundation/Foundation.h"
#include "platform/process/ProcessTestSupport.h"
#include "platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

// Answers the supervisor's questions from a script and keeps what was asked.
class ScriptedDisplay : public VAlertDisplay {
public:
    explicit ScriptedDisplay(std::deque<int> answers = {}) : answers_(std::move(answers)) {
        VAlert::InstallDisplay(this);
    }
    ~ScriptedDisplay() override { VAlert::InstallDisplay(nullptr); }
    void ShowAlert(const NSAlertSpec&) override {}
    void ShowAsyncAlert(const VAlertAsyncRecord&) override {}
    int RunCriticalAlert(const VCriticalAlert& alert) override {
        asked.push_back(alert);
        if (answers_.empty()) return -1;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::vector<VCriticalAlert> asked;

private:
    std::deque<int> answers_;
};

// Keeps what the supervisor would have done to the process and the desktop.
struct RecordedApplication {
    RecordedApplication() {
        VTaskManagerApplication app;
        app.exitProcess = [this](int status) { exits.push_back(status); };
        app.abortProcess = [this] { ++aborts; };
        app.openLocation = [this](const std::string& location) {
            opened.push_back(location);
            return openSucceeds;
        };
        app.savePreferencesAndState = [this] { ++saves; };
        app.hasFinishedLaunching = [this] { return launched; };
        VTaskManager::InstallApplication(app);
    }
    ~RecordedApplication() { VTaskManager::InstallApplication({}); }
    std::vector<int> exits;
    int aborts = 0;
    int saves = 0;
    bool launched = false;
    bool openSucceeds = true;
    std::vector<std::string> opened;
};

// The runtime's millisecond clock read from the installed platform clock, as
// the runtime's own glue does.
class ClockGlue : public FakeQueueGlue {
public:
    uint64_t GetMilliS() override { return platform::UpTime() / 1'000'000; }
};

inline std::string Home() {
    return std::getenv("HOME");
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

inline bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The folder crash folders go in while no log file is open.
inline std::string RootLogs() {
    return platform::PlFolders::pathForFolder(platform::PlFolder::Logs, true).str();
}

// An empty log folder and no crash record made yet in this run, as at a
// start after no crash.
inline void FreshLogFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(RootLogs(), ignored);
    RootLogs();
    gCrashLogAlreadyAttempted = false;
}

// A stand-in for a system tool: runs `script` (in which $last is its last
// argument) after recording its arguments, one a line, in "<tool>.args".
inline std::string FakeTool(const std::string& name, const std::string& script) {
    const std::string path = Home() + "/" + name;
    WriteText(path, "#!/bin/sh\nfor a; do last=$a; done\nprintf '%s\\n' \"$@\" > '" + path +
                        ".args.tmp'\nmv '" + path + ".args.tmp' '" + path + ".args'\n" + script + "\n");
    ::chmod(path.c_str(), 0700);
    return path;
}

// The tools as at a real start, with the journal and the crash-report tool
// replaced by stand-ins (this machine may have neither).
inline VTaskManagerTools TestTools() {
    VTaskManagerTools tools = VTaskManagerTools::Defaults();
    tools.relaunch = PX_RELAUNCH_TOOL;
    tools.journal = FakeTool("journalctl", "printf 'x helmar[7]: started\\nx kernel: unrelated\\n'");
    tools.crashReport =
        FakeTool("coredumpctl", "printf '           PID: %s (probe)\\n        Signal: 11\\n' \"$last\"");
    return tools;
}

inline int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
