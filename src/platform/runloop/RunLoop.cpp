#include "platform/runloop/RunLoop.h"

#include "platform/runloop/RunLoopCore.h"
#include "platform/runloop/Thread.h"

#include <algorithm>

namespace platform {

RunLoop RunLoop::Main() {
    return RunLoop(detail::MainCore());
}

RunLoop RunLoop::Current() {
    if (Thread::IsMain()) return Main();
    thread_local RunLoop loop(detail::NewPollCore(nullptr));
    return loop;
}

RunLoop RunLoop::NewThreadLoop(Clock* clock) {
    return RunLoop(detail::NewPollCore(clock));
}

bool RunLoop::IsMain() const {
    return core_->IsMain();
}

std::shared_ptr<RunLoopSource> RunLoop::AddSource(std::function<void()> perform, unsigned modes) {
    return core_->AddSource(std::move(perform), modes);
}

std::shared_ptr<RunLoopTimer> RunLoop::AddTimer(AbsoluteTime firstFire, std::chrono::nanoseconds interval,
                                                std::function<void(RunLoopTimer&)> fire, unsigned modes) {
    return core_->AddTimer(firstFire, interval, std::move(fire), modes);
}

std::shared_ptr<RunLoopTimer> RunLoop::AddTimerAfter(std::chrono::nanoseconds delay,
                                                     std::chrono::nanoseconds interval,
                                                     std::function<void(RunLoopTimer&)> fire,
                                                     unsigned modes) {
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, delay.count()));
    return core_->AddTimer(AddSaturating(core_->GetClock().UpTimeNanos(), ns), interval, std::move(fire),
                           modes);
}

std::shared_ptr<SocketSource> RunLoop::AddSocket(int fd, unsigned events,
                                                 std::function<void(int, unsigned)> ready, unsigned modes) {
    return core_->AddSocket(fd, events, std::move(ready), modes);
}

void RunLoop::Perform(std::function<void()> fn) {
    core_->Perform(std::move(fn));
}

void RunLoop::WakeUp() {
    core_->Wake();
}

void RunLoop::Stop() {
    core_->Stop();
}

RunLoopRunResult RunLoop::RunInMode(RunLoopMode mode, std::chrono::nanoseconds limit,
                                    bool returnAfterSourceHandled) {
    return core_->RunInMode(mode, limit, returnAfterSourceHandled);
}

void RunLoop::Run() {
    for (;;) {
        const RunLoopRunResult r = RunInMode(kRunLoopDefaultMode, kForever, false);
        if (r == RunLoopRunResult::kStopped || r == RunLoopRunResult::kFinished) return;
    }
}

RunLoopMode RunLoop::CurrentMode() const {
    return core_->CurrentMode();
}

} // namespace platform
