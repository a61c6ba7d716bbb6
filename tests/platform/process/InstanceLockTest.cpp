#include "ProcessTestSupport.h"

#include "platform/process/InstanceLock.h"
#include "platform/process/Subprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace platform {
namespace {

std::string LockPath() {
    return std::string(std::getenv("HOME")) + "/Helmar.lock";
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A process of this user that has nothing to do with the program.
struct Bystander {
    Bystander() : child({FindSystemTool("sleep"), "60"}) {}
    bool Alive() { return ::kill(child.Pid(), 0) == 0; }
    TestChild child;
};

TEST(InstanceLock, TheFirstCopyTakesTheLockAndNamesItself) {
    InstanceLock first(LockPath());
    ASSERT_EQ(first.Acquire(), InstanceLock::Result::kAcquired);
    EXPECT_EQ(ReadFile(LockPath()), std::to_string(::getpid()) + "\n");
    // A second lock of the same process conflicts too, but never names this process.
    InstanceLock second(LockPath());
    EXPECT_EQ(second.Acquire(), InstanceLock::Result::kHeldByOther);
    EXPECT_EQ(second.VerifiedHolder(), 0);
    first.Release();
    EXPECT_EQ(second.Acquire(), InstanceLock::Result::kAcquired);
}

TEST(InstanceLock, AnotherProcessHoldingTheLockIsFoundAndCanBeEnded) {
    TestChild holder({PX_LOCK_HOLDER, LockPath()});
    ASSERT_EQ(holder.ReadLineStartingWith("ready"), "ready " + std::to_string(holder.Pid()));

    InstanceLock lock(LockPath());
    EXPECT_EQ(lock.Acquire(), InstanceLock::Result::kHeldByOther);
    EXPECT_EQ(lock.VerifiedHolder(), holder.Pid());
    ProcessHandle handle = lock.OpenVerifiedHolder();
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.Pid(), holder.Pid());
    EXPECT_TRUE(handle.IsAlive());
    EXPECT_FALSE(handle.WaitForExit(std::chrono::milliseconds(0)));
    ASSERT_TRUE(handle.Signal(SIGKILL));
    EXPECT_TRUE(handle.WaitForExit(std::chrono::seconds(10)));
    const int status = holder.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // However the holder ended, its lock went with it.
    EXPECT_EQ(lock.Acquire(), InstanceLock::Result::kAcquired);
}

TEST(InstanceLock, AStaleFileNamingAnotherProcessIsNotTrusted) {
    Bystander bystander;
    ASSERT_TRUE(bystander.child.Started());
    WriteFile(LockPath(), std::to_string(bystander.child.Pid()) + "\n");
    InstanceLock lock(LockPath());
    EXPECT_EQ(lock.VerifiedHolder(), 0);
    EXPECT_EQ(lock.Acquire(), InstanceLock::Result::kAcquired);
    EXPECT_TRUE(bystander.Alive());
}

TEST(InstanceLock, AHeldLockWhoseFileNamesAnotherProcessNamesNobody) {
    TestChild holder({PX_LOCK_HOLDER, LockPath()});
    ASSERT_FALSE(holder.ReadLineStartingWith("ready").empty());
    Bystander bystander;
    struct Case {
        std::string content;
    } cases[] = {
        {std::to_string(bystander.child.Pid()) + "\n"}, // a process that does not hold the file
        {std::to_string(::getpid()) + "\n"},            // this process
        {"1\n"},                                        // a process of another user
        {"12ab\n"},
        {""},
        {"99999999999999999999\n"},
    };
    InstanceLock lock(LockPath());
    for (const Case& c : cases) {
        WriteFile(LockPath(), c.content);
        EXPECT_EQ(lock.Acquire(), InstanceLock::Result::kHeldByOther) << c.content;
        EXPECT_EQ(lock.VerifiedHolder(), 0) << c.content;
        EXPECT_FALSE(lock.OpenVerifiedHolder().IsValid()) << c.content;
    }
    EXPECT_TRUE(bystander.Alive());
}

TEST(InstanceLock, RefusesALockFileThatIsNotAPlainFileOfThisUser) {
    const std::string target = std::string(std::getenv("HOME")) + "/elsewhere";
    WriteFile(target, "");
    ::unlink(LockPath().c_str());
    ASSERT_EQ(::symlink(target.c_str(), LockPath().c_str()), 0);
    InstanceLock lock(LockPath());
    std::string error;
    EXPECT_EQ(lock.Acquire(&error), InstanceLock::Result::kError);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(lock.VerifiedHolder(), 0);
}

TEST(InstanceLock, DefaultPathLiesInAFolderOnlyThisUserMayEnter) {
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::DefaultPath(), runtime + "/Helmar.lock");

    // A runtime folder open to others is passed over for one of our own.
    const std::string open = std::string(std::getenv("HOME")) + "/open-runtime";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    const std::string fallback = InstanceLock::DefaultPath();
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(fallback, "/tmp/Helmar-" + std::to_string(::geteuid()) + "/Helmar.lock");
    const std::string folder = "/tmp/Helmar-" + std::to_string(::geteuid());
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
} // namespace platform
