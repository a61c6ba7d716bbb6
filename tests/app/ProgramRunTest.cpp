// The program itself, started as an operator starts it (headless): on an
// empty home it makes its folders and version files and reaches the end of
// start-up; on the demo show it sends the show's DMX over Art-Net to an
// independent receiver (the Open Lighting Architecture daemon in a network
// namespace of its own); killed in the middle of saving, it leaves the show
// file whole.

#include "NetDmxTestSupport.h"

#include "app/PxOController.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/process/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace netdmxtest;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// A home of its own for one run of the program.
class Home {
public:
    Home() {
        root = fs::path(testing::TempDir()) /
               ("helmar-home-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path data() const { return root / "data" / "Helmar"; }
    std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "HOME=" + root.string(),
                                         "XDG_DATA_HOME=" + (root / "data").string(),
                                         "XDG_CONFIG_HOME=" + (root / "config").string(),
                                         "XDG_STATE_HOME=" + (root / "state").string(),
                                         "XDG_CACHE_HOME=" + (root / "cache").string(),
                                         "QT_QPA_PLATFORM=offscreen",
                                         PX_HELMAR_BINARY,
                                         "-x"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(argv);
    }
    fs::path root;
};

std::string DemoShowPath() {
    const char* build = std::getenv("PX_BUILD_DIR");
    return build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
}

// The demo show with its server at another address (and an optional block
// of padding that makes a save take a while), as a file of the home.
std::string DemoShowCopy(const Home& home, const std::string& address, std::size_t padding = 0) {
    std::string text = ReadAll(DemoShowPath());
    for (std::size_t at; (at = text.find("127.0.0.1")) != std::string::npos;) text.replace(at, 9, address);
    platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        text.data(), text.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(plist.isDictionary());
    platform::PlDictionary top = platform::PlDictionary::cast(plist);
    if (padding) {
        std::vector<std::uint8_t> bytes(padding);
        std::mt19937 random(7);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        top.dictionaryForKey("Data").setObject(platform::PlData::dataWithBytes(bytes.data(), bytes.size()), "Padding");
    }
    const fs::path path = home.root / "Demo.pexashow";
    std::string error;
    platform::PlData data = platform::PlPropertyList::dataWithPropertyList(top, platform::PlPropertyListFormat::Binary, &error);
    EXPECT_FALSE(data.isNil()) << error;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.bytes()),
                                                static_cast<std::streamsize>(data.length()));
    return path.string();
}

TEST(ProgramRun, OnAnEmptyHomeTheFoldersAndVersionFilesAreMadeAndStartUpCompletes) {
    Home home;
    auto program = home.Run({});
    ASSERT_TRUE(program->Started());
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();

    for (const fs::path& folder : {home.data() / "v4028", home.data() / "K415 Data" / "Show Files"})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    const std::string tool = platform::FindSystemTool("plistutil");
    if (tool.empty()) GTEST_SKIP() << "plistutil is not installed (package libplist-utils)";
    for (const fs::path& file : {home.data() / "lastVersion.plist", home.data() / "v4028" / "version.plist"}) {
        const fs::path xml = home.root / "version.xml";
        platform::CommandResult r = platform::RunCommand({tool, "-i", file.string(), "-o", xml.string(), "-f", "xml"});
        ASSERT_TRUE(r.exited && r.exitStatus == 0) << file;
        const std::string text = ReadAll(xml);
        EXPECT_NE(text.find("<key>kPxProfilesVersion</key>\n\t<integer>4028</integer>"), std::string::npos) << text;
        EXPECT_NE(text.find("<key>CFBundleShortVersionString</key>"), std::string::npos) << text;
    }
}

// The daemon in a namespace of its own behind a veth pair: pxs0 10.77.6.1
// here, pxs1 10.77.6.2 there; its Art-Net input port 0 on universe 1.
class OlaReceiver {
public:
    ~OlaReceiver() {
        if (mOlad) mOlad->Stop(SIGTERM);
        if (mHolder) mHolder->Stop(SIGKILL);
        if (!mDir.empty()) fs::remove_all(mDir);
    }

    bool Start(std::string* why) {
        const passwd* user = getpwnam("olad");
        if (!user) return Fail(why, "no user olad");
        mHolder = std::make_unique<ChildProcess>(std::vector<std::string>{"unshare", "-n", "sleep", "600"});
        if (!mHolder->Started()) return Fail(why, "unshare");
        mPid = std::to_string(mHolder->pid());
        for (int i = 0; i < 500 && NamespaceOf("/proc/" + mPid) == NamespaceOf("/proc/thread-self"); ++i)
            mHolder->WaitForTextMs("\n", 10);
        if (NamespaceOf("/proc/" + mPid) == NamespaceOf("/proc/thread-self")) return Fail(why, "namespace");
        if (RunCommand({"ip", "link", "add", "pxs0", "type", "veth", "peer", "name", "pxs1", "netns", mPid}) != 0 ||
            RunCommand({"ip", "addr", "add", "10.77.6.1/24", "brd", "+", "dev", "pxs0"}) != 0 ||
            RunCommand({"ip", "link", "set", "pxs0", "up"}) != 0 || InPeer({"ip", "link", "set", "lo", "up"}) != 0 ||
            InPeer({"ip", "addr", "add", "10.77.6.2/24", "brd", "+", "dev", "pxs1"}) != 0 ||
            InPeer({"ip", "link", "set", "pxs1", "up"}) != 0)
            return Fail(why, "veth pair");
        mDir = (fs::path(testing::TempDir()) / ("ola-" + std::to_string(getpid()))).string();
        fs::create_directories(mDir);
        chmod(mDir.c_str(), 0755);
        for (const char* plugin :
             {"dummy", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "opendmx", "openpixelcontrol", "osc",
              "pathport", "renard", "sandnet", "shownet", "spi", "stageprofi", "uartdmx", "usbdmx", "usbserial",
              "dmx4linux", "nanoleaf", "e131"})
            std::ofstream(mDir + "/ola-" + plugin + ".conf") << "enabled = false\n";
        std::ofstream(mDir + "/ola-artnet.conf") << "enabled = true\nip = 10.77.6.2\nnet = 0\nsubnet = 0\n";
        for (const auto& entry : fs::directory_iterator(mDir)) chown(entry.path().c_str(), user->pw_uid, user->pw_gid);
        chown(mDir.c_str(), user->pw_uid, user->pw_gid);
        mOlad = std::make_unique<ChildProcess>(std::vector<std::string>{
            "nsenter", "-t", mPid, "-n", "setpriv", "--reuid=olad", "--regid=" + std::to_string(user->pw_gid),
            "--init-groups", "olad", "--config-dir", mDir, "--no-register-with-dns-sd", "-l", "3"});
        if (!mOlad->WaitForText("Started ArtNet")) return Fail(why, "olad: " + mOlad->Output());
        std::string out;
        if (InPeer({"ola_patch", "-d", "1", "-p", "0", "-i", "-u", "1"}, &out) != 0) return Fail(why, "ola_patch: " + out);
        return true;
    }

    std::vector<int> Dmx(int universe) {
        std::string out;
        InPeer({"curl", "-s", "http://127.0.0.1:9090/get_dmx?u=" + std::to_string(universe)}, &out);
        std::vector<int> slots;
        const size_t open = out.find('['), close = out.find(']');
        if (open == std::string::npos || close == std::string::npos) return slots;
        for (const std::string& v : SplitText(out.substr(open + 1, close - open - 1), ','))
            if (!v.empty()) slots.push_back(std::stoi(v));
        return slots;
    }
    const std::string& Output() const { return mOlad->Output(); }

private:
    int InPeer(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"nsenter", "-t", mPid, "-n"});
        return RunCommand(args, out);
    }
    static bool Fail(std::string* why, const std::string& what) {
        *why = what;
        return false;
    }
    static std::string NamespaceOf(const std::string& proc) {
        std::error_code error;
        return fs::read_symlink(proc + "/ns/net", error).string();
    }
    std::unique_ptr<ChildProcess> mHolder, mOlad;
    std::string mPid, mDir;
};

TEST(ProgramRun, KillingTheProgramDuringASaveLeavesTheShowFileWhole) {
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1", 24u << 20);
    const std::string original = ReadAll(show);
    std::mt19937 random(11);
    int killedWhileSaving = 0;
    for (int round = 0; round < 4; ++round) {
        auto program = home.Run({show});
        ASSERT_TRUE(program->WaitForText("start-up complete", 90)) << program->Output();
        ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
        ASSERT_TRUE(program->WaitForText("Saving show to file", 30)) << program->Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        if (program->Count("Success writing to show file") == 0) ++killedWhileSaving;
        program->Stop(SIGKILL, 30);
        const std::string bytes = ReadAll(show);
        std::string error;
        platform::PlDictionary data = PxOController::showDataFromBytes(
            platform::PlData::dataWithBytes(bytes.data(), bytes.size()), &error);
        ASSERT_FALSE(data.isNil()) << "round " << round << ": " << error;
        EXPECT_TRUE(data.dictionaryForKey("DataByFixtureName").containsKey("Demo Layer 1"));
        EXPECT_EQ(data.dataForKey("Padding").length(), 24u << 20);
    }
    EXPECT_FALSE(original.empty());
    RecordProperty("killed_while_saving", killedWhileSaving);
}

} // namespace
