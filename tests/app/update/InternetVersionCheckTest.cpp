// The update check: versions read from text and from the links of a page,
// the rules of the 48-hour wait, the installed copy and the ignored update,
// the notice's buttons, and the fetch itself against a small HTTP server on
// loopback (found, nothing linked, an error page, no answer in time). No
// test reaches beyond this computer.

#include "app/update/InternetVersionCheck.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Answers GET requests on 127.0.0.1 from a table of paths; "/silent" never
// answers. One connection at a time.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::map<std::string, std::pair<int, std::string>> pages) : pages_(std::move(pages)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_.load(); }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++requests_;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 1000) <= 0) break;
                const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            if (path == "/silent") {
                // Holds the connection until the client gives up.
                pollfd q{c, POLLIN, 0};
                while (!stop_ && poll(&q, 1, 20) == 0) {}
                close(c);
                continue;
            }
            auto it = pages_.find(path);
            const int status = it == pages_.end() ? 404 : it->second.first;
            const std::string body = it == pages_.end() ? "missing" : it->second.second;
            const std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    std::map<std::string, std::pair<int, std::string>> pages_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

const char* kPage =
    "<html><body>\n"
    "<a href=\"/files/Pexa-Helmar-v4.2.1.dmg\">4.2.1</a>\n"
    "<a href=\"/files/Pexa-Helmar-4.3.zip\">4.3</a>\n"
    "<a href=\"/files/Pexa-Helmar-v4.2.9.dmg\">4.2.9</a>\n"
    "<p>Pexa-Helmar- notes.txt</p>\n"
    "</body></html>\n";

TEST(PxVersion, IsReadWithItsPrefixItsVAndItsRevision) {
    struct Row {
        const char* text;
        const char* prefix;
        int valid, major, minor, sub, rev;
    };
    const Row rows[] = {
        {"4.2.1", "", 1, 4, 2, 1, 0},
        {"v4.2", "v", 1, 4, 2, 0, 0},
        {"Helmar v4.2.1 r77", "v", 1, 4, 2, 1, 77},
        {"4", "v", 1, 4, 0, 0, 0},
        {"Version 3.1", "Version ", 1, 3, 1, 0, 0},
        {"3.1", "Version ", 0, 0, 0, 0, 0},
        {"beta", "", 0, 0, 0, 0, 0},
        {"4.x.1", "", 1, 4, 0, 0, 0},
        {"99999999999.1", "", 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const PxVersion v = pxVersionWithString(r.text, r.prefix);
        EXPECT_EQ(v.valid, r.valid) << r.text;
        EXPECT_EQ(v.major, r.major) << r.text;
        EXPECT_EQ(v.minor, r.minor) << r.text;
        EXPECT_EQ(v.sub, r.sub) << r.text;
        EXPECT_EQ(v.rev, r.rev) << r.text;
    }
    EXPECT_TRUE(PxVersionIsGreater(pxVersionWithString("4.2.2", ""), pxVersionWithString("4.2.1", "")));
    EXPECT_FALSE(PxVersionIsGreater(pxVersionWithString("4.2.1 r9", ""), pxVersionWithString("4.2.1 r1", "")));
}

TEST(InternetVersionCheckPage, TheGreatestLinkedVersionWins) {
    std::string text;
    const PxVersion v = InternetVersionCheck::newestOnPage(kPage, &text);
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(text, "4.3");
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 3);
    EXPECT_EQ(v.sub, 0);
    EXPECT_FALSE(InternetVersionCheck::newestOnPage("<p>nothing</p>\nPexa-Helmar-.txt\n", &text).valid);
    // A name after the extension does not count.
    EXPECT_FALSE(InternetVersionCheck::newestOnPage("x.dmg Pexa-Helmar-5.0\n", &text).valid);
}

TEST(InternetVersionCheckPage, OnlyHttpsLeavesThisComputer) {
    EXPECT_TRUE(InternetVersionCheck::urlAllowed("https://www.example.org/download/"));
    EXPECT_TRUE(InternetVersionCheck::urlAllowed("http://127.0.0.1:8080/page"));
    EXPECT_TRUE(InternetVersionCheck::urlAllowed("http://localhost/page"));
    EXPECT_FALSE(InternetVersionCheck::urlAllowed("http://www.example.org/download/"));
    EXPECT_FALSE(InternetVersionCheck::urlAllowed("http://127.0.0.1@www.example.org/"));
    EXPECT_FALSE(InternetVersionCheck::urlAllowed("ftp://127.0.0.1/"));
    EXPECT_FALSE(InternetVersionCheck::urlAllowed("file:///etc/passwd"));
    std::string error;
    EXPECT_FALSE(InternetVersionCheck::fetch("http://www.example.org/", 100, &error).has_value());
    EXPECT_NE(error.find("HTTPS only"), std::string::npos);
}

class InternetVersionCheckTest : public ::testing::Test {
protected:
    InternetVersionCheckTest()
        : server({{"/found", {200, kPage}},
                  {"/same", {200, "<a href=Pexa-Helmar-4.2.1.dmg>"}},
                  {"/none", {200, "<html>no downloads today</html>"}},
                  {"/broken", {500, "<a href=Pexa-Helmar-9.0.dmg>"}}}) {
        dir = fs::path(testing::TempDir()) / ("versioncheck-" + std::to_string(getpid()));
        fs::remove_all(dir);
        defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
    }
    ~InternetVersionCheckTest() override {
        InternetVersionCheck::instance().setEnvironment({});
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Use(const std::string& path, long timeoutMillis = 5000) {
        InternetVersionCheck::Environment env;
        env.defaults = defaults;
        env.programPath = "/opt/helmar/bin/helmar";
        env.installPrefix = "/opt/helmar";
        env.ownVersion = "4.2.1";
        env.pageURL = server.url(path);
        env.timeoutMillis = timeoutMillis;
        env.now = [this] { return now; };
        env.performOnMainThread = [this](std::function<void()> work) { mainThread.push_back(std::move(work)); };
        env.showNotice = [this](const std::string& message, const std::string&,
                                std::vector<std::pair<std::string, std::function<void()>>> b) {
            notice = message;
            buttons = std::move(b);
        };
        env.openLink = [this](const std::string& link) { opened = link; };
        InternetVersionCheck::instance().setEnvironment(std::move(env));
    }
    bool Check() {
        const bool notified = InternetVersionCheck::instance().runCheck();
        for (auto& work : mainThread) work();
        mainThread.clear();
        return notified;
    }
    void Press(const std::string& title) {
        for (auto& [t, action] : buttons)
            if (t == title) return action();
        ADD_FAILURE() << "no button " << title;
    }

    LoopbackHttpServer server;
    fs::path dir;
    platform::PlRef<platform::PlUserDefaults> defaults;
    double now = 800000000;
    std::vector<std::function<void()>> mainThread;
    std::string notice, opened;
    std::vector<std::pair<std::string, std::function<void()>>> buttons;
};

TEST_F(InternetVersionCheckTest, ANewerVersionIsAnnouncedWithItsButtonsAndTheWaitStartsAgain) {
    Use("/found");
    EXPECT_TRUE(Check());
    EXPECT_EQ(notice, "Newer version 4.3 available here:\n" + server.url("/found"));
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].first, "Show Web Page");
    EXPECT_EQ(buttons[1].first, "Disable Check");
    EXPECT_EQ(buttons[2].first, "Ignore This Update");
    EXPECT_EQ(buttons[3].first, "Later");
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("notifyNewVersionLater"), now);
    Press("Show Web Page");
    EXPECT_EQ(opened, server.url("/found"));

    // Within 48 hours the page is not even fetched.
    const int fetched = server.requests();
    now += InternetVersionCheck::kWaitSeconds - 1;
    EXPECT_FALSE(Check());
    EXPECT_EQ(server.requests(), fetched);

    // Ignored: the same version later only logs; a newer one shows again.
    now += 2;
    Press("Ignore This Update");
    EXPECT_EQ(defaults->stringForKey("ignoreThisUpdate").str(), "4.3");
    now += InternetVersionCheck::kWaitSeconds + 1;
    notice.clear();
    EXPECT_FALSE(Check());
    EXPECT_TRUE(notice.empty());
    defaults->setObject(platform::PlString("4.2.5"), "ignoreThisUpdate");
    EXPECT_TRUE(Check());

    // Disabled: a hundred years of quiet.
    Press("Disable Check");
    now += 10 * InternetVersionCheck::kWaitSeconds;
    const int before = server.requests();
    EXPECT_FALSE(Check());
    EXPECT_EQ(server.requests(), before);
}

TEST_F(InternetVersionCheckTest, NoNoticeForTheSameVersionNothingLinkedAnErrorPageOrNoAnswer) {
    struct Row {
        const char* path;
        const char* newest;
    };
    const Row rows[] = {{"/same", "4.2.1"}, {"/none", ""}, {"/broken", ""}, {"/missing", ""}};
    for (const Row& r : rows) {
        Use(r.path);
        EXPECT_FALSE(Check()) << r.path;
        EXPECT_EQ(InternetVersionCheck::instance().newestVersionStr(), r.newest) << r.path;
        EXPECT_TRUE(notice.empty()) << r.path;
    }
    // A page that never answers ends at the time-out.
    Use("/silent", 300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Check());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(notice.empty());
}

TEST_F(InternetVersionCheckTest, ACopyOutsideTheInstallFolderNeverChecks) {
    InternetVersionCheck::Environment env;
    env.defaults = defaults;
    env.programPath = "/home/someone/build/helmar";
    env.installPrefix = "/opt/helmar";
    env.ownVersion = "4.2.1";
    env.pageURL = server.url("/found");
    env.now = [this] { return now; };
    InternetVersionCheck::instance().setEnvironment(env);
    EXPECT_FALSE(InternetVersionCheck::instance().runCheck());
    env.programPath = "/opt/helmarx/bin/helmar";
    InternetVersionCheck::instance().setEnvironment(env);
    EXPECT_FALSE(InternetVersionCheck::instance().runCheck());
    EXPECT_EQ(server.requests(), 0);

    // The program's own environment: the test binary is no installed copy.
    InternetVersionCheck::Environment program = InternetVersionCheck::programEnvironment();
    program.pageURL = server.url("/found");
    InternetVersionCheck::instance().setEnvironment(program);
    EXPECT_FALSE(InternetVersionCheck::instance().runCheck());
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(InternetVersionCheckTest, TheCheckRunsOnAThreadOfItsOwnOncePerRun) {
    Use("/found");
    InternetVersionCheck::instance().internetVersionCheck();
    InternetVersionCheck::instance().join();
    EXPECT_EQ(server.requests(), 1);
    ASSERT_EQ(mainThread.size(), 1u) << "the notice waits for the main thread";
    InternetVersionCheck::instance().internetVersionCheck();
    InternetVersionCheck::instance().join();
    EXPECT_EQ(server.requests(), 1);
}

} // namespace
