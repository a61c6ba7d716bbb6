#include "platform/runloop/MainThread.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

void PerformOnMainThread(std::function<void()> fn) {
    RunLoop::Main().Perform(std::move(fn));
}

void PerformOnMainThreadAndWait(std::function<void()> fn) {
    if (Thread::IsMain()) {
        fn();
        return;
    }
    struct Done {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    RunLoop::Main().Perform([fn = std::move(fn), done] {
        struct Signal {
            Done& d;
            ~Signal() {
                {
                    std::lock_guard lk(d.mu);
                    d.done = true;
                }
                d.cv.notify_all();
            }
        } signal{*done};
        fn();
    });
    std::unique_lock lk(done->mu);
    done->cv.wait(lk, [&] { return done->done; });
}

bool IsMainThread() {
    return Thread::IsMain();
}

} // namespace platform
