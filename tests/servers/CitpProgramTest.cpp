// The program itself finds a media server by its CITP presence: started as
// an operator starts it (headless, in a network namespace of the test's
// own), it logs the server when its presence arrives on the CITP group and
// logs it gone five seconds after the presence stops.

#include "CitpTestSupport.h"

#include "app/NetDmxTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <unistd.h>

using namespace citptest;
namespace fs = std::filesystem;

namespace {

class Home {
public:
    Home() {
        root = fs::path(testing::TempDir()) / ("helmar-citp-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::unique_ptr<netdmxtest::ChildProcess> Run() const {
        return std::make_unique<netdmxtest::ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "HOME=" + root.string(), "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_STATE_HOME=" + (root / "state").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(), "XDG_RUNTIME_DIR=" + (root / "run").string(),
            "QT_QPA_PLATFORM=offscreen", PX_HELMAR_BINARY, "-x"});
    }
    fs::path root;
};

} // namespace

TEST(CitpProgram, TheProgramLogsAServerWhenItsPresenceArrivesAndWhenItGoesQuiet) {
    const std::string why = EnterOwnNetwork();
    if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    Home home;
    fs::create_directories(home.root / "run");
    fs::permissions(home.root / "run", fs::perms::owner_all);
    auto program = home.Run();
    ASSERT_TRUE(program->Started());
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();

    LoopbackSender server;
    const Bytes presence = PLoc(6000, "MediaServer", "PexaStage", "Running");
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        ASSERT_TRUE(server.Send(presence, 0xE00000B4, 4809));
        seen = program->WaitForTextMs("MSEX: added type 2 - 'PexaStage'", 200);
    }
    ASSERT_TRUE(seen) << program->Output();
    // A relayed copy naming a machine elsewhere is not taken for this one's.
    ASSERT_TRUE(server.Send(Fwd(IPv4(10, 20, 30, 40), PLoc(6000, "MediaServer", "PexaForged", "Idle")),
                            0xE00000B4, 4809));

    EXPECT_TRUE(program->WaitForText("MSEX: 'PexaStage' disappeared", 15)) << program->Output();
    EXPECT_EQ(program->Count("PexaForged"), 0);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}
