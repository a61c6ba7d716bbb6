#pragma once

// Network services announced and found on the local link (DNS service
// discovery over multicast DNS), as the program's OSC input advertises its
// port and the OSC preferences list the OSC services around.
//
// Here the system's mDNS responder is the Avahi daemon, reached through its
// client library on one background thread of the process. Without a running
// daemon nothing is published or found: publishing logs the reason once and
// the objects stay idle, so the program works the same apart from the
// advertising.
//
// Types are written as DNS-SD writes them ("_osc._udp", a trailing dot is
// allowed); an empty domain is the default one ("local").

#include "platform/runloop/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Whether a responder answers; false with the reason (no daemon, no system
// bus) when it does not.
bool NetServiceResponderAvailable(std::string* why = nullptr);

// One published service; withdrawn when stopped or destroyed. Any thread.
class PlNetService {
public:
    PlNetService(std::string domain, std::string type, std::string name, int port);
    ~PlNetService();
    PlNetService(const PlNetService&) = delete;
    PlNetService& operator=(const PlNetService&) = delete;

    // Registers the service with the responder; the name may be changed by
    // the responder when another host holds it. False (logged) when there
    // is no responder.
    bool publish();
    void stop();
    bool isPublished() const;

    const std::string& domain() const { return domain_; }
    const std::string& type() const { return type_; }
    // The name asked for, or the one the responder settled on.
    std::string name() const;
    int port() const { return port_; }

    struct State;

private:
    std::string domain_, type_;
    int port_;
    std::shared_ptr<State> state_;
};

// A service another host (or this one) announces.
struct PlNetServiceRecord {
    std::string name;
    std::string type;   // with its trailing dot ("_osc._udp.")
    std::string domain; // with its trailing dot ("local.")
    // Known once resolved.
    bool resolved = false;
    std::string hostName;
    std::string address; // dotted IPv4 text
    int port = 0;
};

// Looks for the services of one type. The callbacks run on the run loop of
// the thread that started the search, never after stop() or the browser's end.
class PlNetServiceBrowser {
public:
    struct Delegate {
        virtual ~Delegate() = default;
        virtual void netServiceFound(const PlNetServiceRecord& service) = 0;
        virtual void netServiceRemoved(const PlNetServiceRecord& service) = 0;
        // The service's address and port became known (a service that does
        // not answer is given up when the responder gives up on it).
        virtual void netServiceResolved(const PlNetServiceRecord& service) = 0;
    };

    explicit PlNetServiceBrowser(Delegate* delegate);
    ~PlNetServiceBrowser();
    PlNetServiceBrowser(const PlNetServiceBrowser&) = delete;
    PlNetServiceBrowser& operator=(const PlNetServiceBrowser&) = delete;

    // False (logged) when there is no responder.
    bool searchForServicesOfType(const std::string& type, const std::string& domain);
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform
