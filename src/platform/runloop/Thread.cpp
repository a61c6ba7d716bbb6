#include "platform/runloop/Thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

static_assert(sizeof(pthread_t) == sizeof(unsigned long), "pthread_t is kept as an unsigned long");

namespace {

// Static initialisation runs on the initial thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();

struct StartBlock {
    ThreadOptions options;
    std::function<void()> body;
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    std::thread::id id;
    ThreadSettingsApplied applied;
};

void* Trampoline(void* arg) {
    std::unique_ptr<std::shared_ptr<StartBlock>> holder(static_cast<std::shared_ptr<StartBlock>*>(arg));
    std::shared_ptr<StartBlock> block = *holder;
    holder.reset();
    std::function<void()> body = std::move(block->body);
    {
        std::lock_guard lk(block->mu);
        block->applied = Thread::ApplyToCurrent(block->options);
        block->id = std::this_thread::get_id();
        block->ready = true;
    }
    block->cv.notify_all();
    block.reset();
    body();
    return nullptr;
}

bool Launch(ThreadOptions options, std::function<void()> body, bool detached, pthread_t* out,
            std::thread::id* id, ThreadSettingsApplied* applied) {
    auto block = std::make_shared<StartBlock>();
    block->options = std::move(options);
    block->body = std::move(body);

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (block->options.stackSize > 0) {
        const std::size_t size =
            std::max(block->options.stackSize, static_cast<std::size_t>(PTHREAD_STACK_MIN));
        pthread_attr_setstacksize(&attr, size);
    }
    if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* arg = new std::shared_ptr<StartBlock>(block);
    pthread_t handle{};
    const int rc = pthread_create(&handle, &attr, &Trampoline, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        return false;
    }
    std::unique_lock lk(block->mu);
    block->cv.wait(lk, [&] { return block->ready; });
    if (out) *out = handle;
    if (id) *id = block->id;
    if (applied) *applied = block->applied;
    return true;
}

} // namespace

Thread::~Thread() {
    if (started_) Join();
}

Thread::Thread(Thread&& other) noexcept
    : started_(other.started_), handle_(other.handle_), id_(other.id_), applied_(other.applied_) {
    other.started_ = false;
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (started_) Join();
        started_ = other.started_;
        handle_ = other.handle_;
        id_ = other.id_;
        applied_ = other.applied_;
        other.started_ = false;
    }
    return *this;
}

Thread Thread::Start(ThreadOptions options, std::function<void()> body) {
    Thread t;
    pthread_t handle{};
    if (Launch(std::move(options), std::move(body), false, &handle, &t.id_, &t.applied_)) {
        t.handle_ = static_cast<unsigned long>(handle);
        t.started_ = true;
    }
    return t;
}

bool Thread::DetachNew(ThreadOptions options, std::function<void()> body) {
    return Launch(std::move(options), std::move(body), true, nullptr, nullptr, nullptr);
}

void Thread::Join() {
    if (!started_) return;
    started_ = false;
    // Joining oneself would deadlock; such a thread just lets go of itself.
    if (pthread_equal(static_cast<pthread_t>(handle_), pthread_self())) {
        pthread_detach(static_cast<pthread_t>(handle_));
        return;
    }
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
}

void Thread::Detach() {
    if (!started_) return;
    started_ = false;
    pthread_detach(static_cast<pthread_t>(handle_));
}

bool Thread::IsMain() {
    // The initial thread's id is the process id; asked once per thread.
    thread_local const bool isMain = gettid() == getpid();
    return isMain;
}

std::thread::id Thread::MainId() {
    return gMainThreadId;
}

std::string Thread::CurrentName() {
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

bool Thread::SetCurrentName(std::string_view name) {
    // The kernel's limit is 16 bytes with the terminator; longer names are cut.
    std::string cut(name.substr(0, 15));
    return pthread_setname_np(pthread_self(), cut.c_str()) == 0;
}

bool Thread::SetCurrentTimerSlack(std::uint64_t nanos) {
    // A slack of 0 would mean "back to the default"; the smallest real one is 1 ns.
    if (nanos == 0) nanos = 1;
    return prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(nanos), 0, 0, 0) == 0;
}

std::uint64_t Thread::CurrentTimerSlack() {
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    return slack < 0 ? 0 : static_cast<std::uint64_t>(slack);
}

bool Thread::AdjustCurrentNice(int increment) {
    if (increment == 0) return true;
    // On Linux the nice value belongs to the thread, addressed by its id.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (current == -1 && errno != 0) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), current + increment) == 0;
}

ThreadSettingsApplied Thread::ApplyToCurrent(const ThreadOptions& options) {
    ThreadSettingsApplied applied;
    applied.name = options.name.empty() || SetCurrentName(options.name);
    applied.timerSlack = options.timerSlackNanos == 0 || SetCurrentTimerSlack(options.timerSlackNanos);
    applied.nice = AdjustCurrentNice(options.niceIncrement);
    return applied;
}

} // namespace platform
