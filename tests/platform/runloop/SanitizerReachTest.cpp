// ThreadSanitizer still sees our own races when Qt's event loop calls our
// code: the suppressions the tests and the windowed runs share hide only
// what happens inside the libraries they name. A suppression that matched any
// frame of a stack would hide this race, since its stack runs through
// QCoreApplication::exec.

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define PX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PX_THREAD_SANITIZER 1
#endif
#endif

namespace {

// Written by two threads without order: the race. Volatile, or the compiler
// drops stores to a variable nothing reads.
[[maybe_unused]] volatile int gShared = 0;
[[maybe_unused]] std::atomic<bool> gWritten{false};

[[maybe_unused]] void RaceFromAQtCallback() {
    std::thread writer([] {
        gShared = 1;
        gWritten.store(true, std::memory_order_relaxed);
    });
    QTimer::singleShot(0, [&writer] {
        // A relaxed flag orders nothing, for the sanitizer as for the processor.
        while (!gWritten.load(std::memory_order_relaxed)) {
        }
        gShared = 2;
        writer.join();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
}

TEST(ThreadSanitizerReach, OurRaceInACallbackOfQtsEventLoopIsReported) {
#ifndef PX_THREAD_SANITIZER
    GTEST_SKIP() << "only a ThreadSanitizer build reports races";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RaceFromAQtCallback(), "ThreadSanitizer: data race");
#endif
}

} // namespace
