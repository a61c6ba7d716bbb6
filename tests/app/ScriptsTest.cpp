// The scripts a new user starts with, run against stand-ins for the system's
// package tools (and, for scripts/run, for the build and the program): the
// set-up script installs the package of every tool the tests and scripts
// use and, in a process-id namespace of its own, stops no process it did not
// start; scripts/run hands a named file
// to the program instead of the demo show.

#include "NetDmxTestSupport.h"

#include "platform/process/Subprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteTool(const fs::path& folder, const std::string& name, const std::string& body) {
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::set<std::string> Words(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

class Scripts : public testing::Test {
protected:
    void SetUp() override {
        dir = netdmxtest::MakeTempDir();
        ASSERT_FALSE(dir.empty());
        tools = dir / "tools";
        fs::create_directories(tools);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs a script with the stand-ins first on the search path.
    platform::CommandResult Run(const std::vector<std::string>& script, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {"/usr/bin/env", "PATH=" + tools.string() + ":/usr/bin:/bin:/usr/sbin:/sbin",
                                         "HOME=" + (dir / "home").string(),
                                         "XDG_CONFIG_HOME=" + (dir / "home" / "config").string()};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.push_back("/bin/bash");
        argv.insert(argv.end(), script.begin(), script.end());
        platform::CommandOptions options;
        options.timeout = std::chrono::seconds(60);
        return platform::RunCommand(argv, options);
    }
    fs::path dir, tools;
};

// Nothing installed yet: the script asks the package tool (a stand-in that
// writes down what it was asked) for everything. It runs in a process-id
// namespace of its own beside an OLA daemon someone else started (this
// test's copy of sleep under that name): the real process tools there see
// only that one, so the script could stop nothing outside, and the daemon
// must still be running when the script is done.
TEST_F(Scripts, TheSetUpInstallsEveryToolsPackageAndStopsNoProcessItDidNotStart) {
    const fs::path asked = dir / "apt-get.txt", alive = dir / "alive.txt";
    WriteTool(tools, "dpkg-query", "exit 1");
    WriteTool(tools, "apt-get", "echo \"$@\" >> '" + asked.string() + "'");
    WriteTool(tools, "sudo", "exec \"$@\"");
    WriteTool(tools, "debconf-set-selections", "cat >/dev/null");
    // The policy file and its removal stay away from the real system.
    WriteTool(tools, "tee", "cat >/dev/null");
    WriteTool(tools, "chmod", "true");
    WriteTool(tools, "rm", "true");
    const fs::path daemons = dir / "daemons";
    fs::create_directories(daemons);
    fs::copy_file("/bin/sleep", daemons / "olad");
    const platform::CommandResult probe = platform::RunCommand({"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "true"});
    if (!probe.exited || probe.exitStatus != 0) GTEST_SKIP() << "needs a process-id namespace of its own (root)";

    const std::string inside = "'" + (daemons / "olad").string() + "' 120 & other=$!; bash '" PX_SOURCE_DIR
                               "/scripts/setup.sh'; status=$?; kill -0 $other && echo alive > '" +
                               alive.string() + "'; kill $other; exit $status";
    const platform::CommandResult r = Run({"-c", "exec unshare --pid --fork --mount-proc bash -c \"$0\"", inside});
    ASSERT_TRUE(r.exited && r.exitStatus == 0) << r.output << r.error;
    EXPECT_TRUE(fs::exists(alive)) << "a process the script did not start was stopped\n" << r.error;

    const std::set<std::string> installed = Words(ReadAll(asked));
    // Each tool a test or script starts, and the package that brings it.
    const struct {
        const char* tool;
        const char* package;
    } needed[] = {
        {"xwininfo", "x11-utils"},      {"xdotool", "xdotool"},         {"xclip", "xclip"},
        {"Xvfb", "xvfb"},               {"xauth", "xauth"},             {"tshark", "tshark"},
        {"olad", "ola"},                {"oscsend", "liblo-tools"},     {"socat", "socat"},
        {"plistutil", "libplist-utils"}, {"xmllint", "libxml2-utils"},  {"pdftotext", "poppler-utils"},
        {"rsvg-convert", "librsvg2-bin"}, {"aseqdump", "alsa-utils"},   {"ip", "iproute2"},
        {"ping", "iputils-ping"},       {"unshare", "util-linux"},      {"readelf", "binutils"},
        {"eu-readelf", "elfutils"},     {"zip", "zip"},                 {"unzip", "unzip"},
        {"curl", "curl"},               {"file", "file"},               {"ccache", "ccache"},
        {"ninja", "ninja-build"},       {"cmake", "cmake"},
    };
    for (const auto& n : needed) EXPECT_TRUE(installed.count(n.package)) << n.tool << " needs " << n.package;
}

// scripts/run with the build and the program stood in for: the program
// writes down the arguments it was given.
TEST_F(Scripts, ScriptsRunHandsANamedFileToTheProgramAndTheDemoOnlyToAFirstRunWithoutOne) {
    const fs::path root = dir / "checkout", said = dir / "program.txt";
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "build" / "run" / "src" / "app");
    fs::copy_file(PX_SOURCE_DIR "/scripts/run", root / "scripts" / "run");
    WriteTool(root / "scripts", "setup.sh", "exit 0");
    WriteTool(tools, "cmake", "exit 0");
    WriteTool(root / "build" / "run" / "src" / "app", "helmar", "echo \"$@\" > '" + said.string() + "'");
    const std::string demo = (root / "resources" / "DemoShow.pexashow").string();
    struct Row {
        std::vector<std::string> arguments;
        bool settingsExist;
        std::string given;
    } rows[] = {
        {{}, false, demo},
        {{"-x"}, false, "-x " + demo},
        {{"notes.txt"}, false, "notes.txt"},
        {{"-x", "Concert.pexashow"}, false, "-x Concert.pexashow"},
        {{"-noprompt", "shows/Other"}, false, "-noprompt shows/Other"},
        {{}, true, ""},
    };
    for (const Row& row : rows) {
        fs::remove_all(dir / "home");
        if (row.settingsExist) fs::create_directories(dir / "home" / "config" / "Helmar");
        std::vector<std::string> script = {(root / "scripts" / "run").string()};
        script.insert(script.end(), row.arguments.begin(), row.arguments.end());
        const platform::CommandResult r = Run(script, {"DISPLAY="});
        ASSERT_TRUE(r.exited && r.exitStatus == 0) << r.output << r.error;
        std::string given = ReadAll(said);
        if (!given.empty() && given.back() == '\n') given.pop_back();
        EXPECT_EQ(given, row.given);
    }
}

} // namespace
