#include "platform/netservice/PlNetService.h"

#include "platform/foundation/PlLog.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::string WithDot(const char* s) {
    std::string t = s ? s : "";
    if (!t.empty() && t.back() != '.') t += '.';
    return t;
}

std::string WithoutDot(std::string s) {
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The process's one connection to the responder, with the thread that serves
// it. Avahi calls made off that thread hold its lock; callbacks run on it with
// the lock already held.
class AvahiLink {
public:
    static AvahiLink& Instance() {
        static AvahiLink* link = new AvahiLink; // kept for the run: its thread may still call back at exit
        return *link;
    }

    // The client, made on first need; null with the reason when there is no
    // responder (tried again at the next need).
    AvahiClient* Client(std::string* why) {
        std::lock_guard guard(mu_);
        if (client_) return client_;
        if (!poll_.load()) poll_.store(avahi_threaded_poll_new());
        if (!poll_.load()) {
            failure_ = "no event thread for the responder";
            if (why) *why = failure_;
            return nullptr;
        }
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_.load()), AVAHI_CLIENT_IGNORE_USER_CONFIG,
                                   &AvahiLink::ClientChanged, this, &error);
        if (!client_) {
            failure_ = std::string("no mDNS responder (") + avahi_strerror(error) + ")";
            if (why) *why = failure_;
            if (!loggedFailure_.exchange(true))
                PlLog(PlLogLevel::Info, "network services are not published or browsed: " + failure_);
            return nullptr;
        }
        if (!started_.load()) started_.store(avahi_threaded_poll_start(poll_.load()) == 0);
        return client_;
    }

    void Lock() {
        if (AvahiThreadedPoll* p = poll_.load(); p && started_.load() && !OnPollThread()) avahi_threaded_poll_lock(p);
    }
    void Unlock() {
        if (AvahiThreadedPoll* p = poll_.load(); p && started_.load() && !OnPollThread()) avahi_threaded_poll_unlock(p);
    }

    static thread_local bool tOnPollThread;
    static bool OnPollThread() { return tOnPollThread; }

private:
    static void ClientChanged(AvahiClient* c, AvahiClientState state, void*) {
        tOnPollThread = true;
        if (state == AVAHI_CLIENT_FAILURE)
            PlLog(PlLogLevel::Warning,
                  std::string("mDNS responder connection lost: ") + avahi_strerror(avahi_client_errno(c)));
    }

    std::mutex mu_;
    std::atomic<AvahiThreadedPoll*> poll_{nullptr};
    AvahiClient* client_ = nullptr;
    std::atomic<bool> started_{false};
    std::string failure_;
    std::atomic<bool> loggedFailure_{false};
};

thread_local bool AvahiLink::tOnPollThread = false;

class LinkLock {
public:
    LinkLock() { AvahiLink::Instance().Lock(); }
    ~LinkLock() { AvahiLink::Instance().Unlock(); }
};

} // namespace

bool NetServiceResponderAvailable(std::string* why) {
    return AvahiLink::Instance().Client(why) != nullptr;
}

// ---- Publishing -------------------------------------------------------------

struct PlNetService::State {
    std::mutex mu;
    std::string name;
    AvahiEntryGroup* group = nullptr;
    bool established = false;
};

namespace {

struct PublishArgs {
    PlNetService::State* state;
    std::string domain, type;
    int port;
};

// Called with the link's lock held.
bool AddAndCommit(AvahiEntryGroup* group, const std::string& name, const std::string& domain,
                  const std::string& type, int port) {
    const int r = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                                name.c_str(), type.c_str(), domain.empty() ? nullptr : domain.c_str(),
                                                nullptr, static_cast<std::uint16_t>(port), nullptr);
    if (r < 0) {
        PlLog(PlLogLevel::Warning, "cannot publish service " + name + ": " + avahi_strerror(r));
        return false;
    }
    return avahi_entry_group_commit(group) >= 0;
}

std::map<AvahiEntryGroup*, PublishArgs>& PublishedGroups() {
    static auto* groups = new std::map<AvahiEntryGroup*, PublishArgs>;
    return *groups;
}

void GroupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void*) {
    AvahiLink::tOnPollThread = true;
    auto it = PublishedGroups().find(group);
    if (it == PublishedGroups().end()) return;
    PublishArgs& a = it->second;
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
        std::lock_guard guard(a.state->mu);
        a.state->established = true;
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        std::string name;
        {
            std::lock_guard guard(a.state->mu);
            char* alt = avahi_alternative_service_name(a.state->name.c_str());
            a.state->name = alt ? alt : a.state->name + " 2";
            avahi_free(alt);
            name = a.state->name;
        }
        PlLog(PlLogLevel::Info, "service name taken, publishing as " + name);
        avahi_entry_group_reset(group);
        AddAndCommit(group, name, a.domain, a.type, a.port);
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
        PlLog(PlLogLevel::Warning, "service publishing failed");
    }
}

} // namespace

PlNetService::PlNetService(std::string domain, std::string type, std::string name, int port)
    : domain_(WithoutDot(std::move(domain))), type_(WithoutDot(std::move(type))), port_(port),
      state_(std::make_shared<State>()) {
    state_->name = std::move(name);
}

PlNetService::~PlNetService() {
    stop();
}

bool PlNetService::publish() {
    if (isPublished()) return true;
    AvahiClient* client = AvahiLink::Instance().Client(nullptr);
    if (!client) return false;
    LinkLock lock;
    AvahiEntryGroup* group = avahi_entry_group_new(client, &GroupChanged, nullptr);
    if (!group) {
        PlLog(PlLogLevel::Warning, std::string("cannot publish service: ") +
                                       avahi_strerror(avahi_client_errno(client)));
        return false;
    }
    PublishedGroups()[group] = PublishArgs{state_.get(), domain_, type_, port_};
    if (!AddAndCommit(group, name(), domain_, type_, port_)) {
        PublishedGroups().erase(group);
        avahi_entry_group_free(group);
        return false;
    }
    std::lock_guard guard(state_->mu);
    state_->group = group;
    return true;
}

void PlNetService::stop() {
    AvahiEntryGroup* group = nullptr;
    {
        std::lock_guard guard(state_->mu);
        group = std::exchange(state_->group, nullptr);
        state_->established = false;
    }
    if (!group) return;
    LinkLock lock;
    PublishedGroups().erase(group);
    avahi_entry_group_free(group);
}

bool PlNetService::isPublished() const {
    std::lock_guard guard(state_->mu);
    return state_->group != nullptr;
}

std::string PlNetService::name() const {
    std::lock_guard guard(state_->mu);
    return state_->name;
}

// ---- Browsing ---------------------------------------------------------------

struct PlNetServiceBrowser::State {
    Delegate* delegate = nullptr;
    RunLoop loop = RunLoop::Current();
    // Only touched on the owner's thread.
    bool alive = true;
    AvahiServiceBrowser* browser = nullptr;
    std::vector<AvahiServiceResolver*> resolvers;
};

namespace {

std::map<void*, std::weak_ptr<PlNetServiceBrowser::State>>& Browsers() {
    static auto* browsers = new std::map<void*, std::weak_ptr<PlNetServiceBrowser::State>>;
    return *browsers;
}

void Deliver(const std::shared_ptr<PlNetServiceBrowser::State>& state, int what, PlNetServiceRecord record) {
    std::weak_ptr<PlNetServiceBrowser::State> weak = state;
    state->loop.Perform([weak, what, record] {
        auto s = weak.lock();
        if (!s || !s->alive || !s->delegate) return;
        if (what == 0)
            s->delegate->netServiceFound(record);
        else if (what == 1)
            s->delegate->netServiceRemoved(record);
        else
            s->delegate->netServiceResolved(record);
    });
}

void Resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
              const char* type, const char* domain, const char* host, const AvahiAddress* address,
              std::uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* key) {
    AvahiLink::tOnPollThread = true;
    auto it = Browsers().find(key);
    std::shared_ptr<PlNetServiceBrowser::State> state = it == Browsers().end() ? nullptr : it->second.lock();
    if (state) std::erase(state->resolvers, r);
    if (state && event == AVAHI_RESOLVER_FOUND) {
        PlNetServiceRecord record;
        record.name = name ? name : "";
        record.type = WithDot(type);
        record.domain = WithDot(domain);
        record.resolved = true;
        record.hostName = host ? host : "";
        record.port = port;
        if (address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            record.address = text;
        }
        Deliver(state, 2, record);
    }
    avahi_service_resolver_free(r);
}

void Browsed(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
             const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* key) {
    AvahiLink::tOnPollThread = true;
    auto it = Browsers().find(key);
    std::shared_ptr<PlNetServiceBrowser::State> state = it == Browsers().end() ? nullptr : it->second.lock();
    if (!state) return;
    PlNetServiceRecord record;
    record.name = name ? name : "";
    record.type = WithDot(type);
    record.domain = WithDot(domain);
    if (event == AVAHI_BROWSER_NEW) {
        Deliver(state, 0, record);
        // The resolver's own time-out ends a lookup that gets no answer.
        if (AvahiServiceResolver* r =
                avahi_service_resolver_new(avahi_service_browser_get_client(b), interface, protocol, name, type,
                                           domain, AVAHI_PROTO_INET, AvahiLookupFlags(0), &Resolved, key))
            state->resolvers.push_back(r);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        Deliver(state, 1, record);
    }
}

} // namespace

PlNetServiceBrowser::PlNetServiceBrowser(Delegate* delegate) : state_(std::make_shared<State>()) {
    state_->delegate = delegate;
}

PlNetServiceBrowser::~PlNetServiceBrowser() {
    stop();
}

bool PlNetServiceBrowser::searchForServicesOfType(const std::string& type, const std::string& domain) {
    stop();
    AvahiClient* client = AvahiLink::Instance().Client(nullptr);
    if (!client) return false;
    state_->alive = true;
    state_->loop = RunLoop::Current();
    LinkLock lock;
    Browsers()[state_.get()] = state_;
    const std::string t = WithoutDot(type), d = WithoutDot(domain);
    state_->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, t.c_str(),
                                                d.empty() ? nullptr : d.c_str(), AvahiLookupFlags(0), &Browsed,
                                                state_.get());
    if (!state_->browser) {
        Browsers().erase(state_.get());
        PlLog(PlLogLevel::Warning, std::string("cannot browse for ") + t + ": " +
                                       avahi_strerror(avahi_client_errno(client)));
        return false;
    }
    return true;
}

void PlNetServiceBrowser::stop() {
    state_->alive = false;
    if (!state_->browser && state_->resolvers.empty()) return;
    LinkLock lock;
    for (AvahiServiceResolver* r : state_->resolvers) avahi_service_resolver_free(r);
    state_->resolvers.clear();
    if (state_->browser) avahi_service_browser_free(state_->browser);
    state_->browser = nullptr;
    Browsers().erase(state_.get());
}

} // namespace platform
