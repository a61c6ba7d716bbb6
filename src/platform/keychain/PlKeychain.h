#pragma once
// Secrets the program must keep between runs (logins of other machines),
// held by the desktop's keyring rather than in any settings file: a secret
// is stored and found by a service name and an account. Where the desktop
// runs no keyring, storing fails with a reason and nothing is kept. The
// secret texts are never logged. Main thread; each call waits for the
// keyring's answer.

#include <optional>
#include <string>

namespace platform {

class PlKeychain {
public:
    virtual ~PlKeychain() = default;
    // The program's keychain: the desktop keyring, or the one a test set.
    static PlKeychain& shared();
    // Tests: a keychain of their own; null restores the desktop keyring.
    static void setSharedForTesting(PlKeychain* keychain);

    virtual bool store(const std::string& service, const std::string& account, const std::string& secret,
                       std::string* error) = 0;
    virtual std::optional<std::string> find(const std::string& service, const std::string& account,
                                            std::string* error) = 0;
    virtual bool remove(const std::string& service, const std::string& account, std::string* error) = 0;
};

// The desktop keyring over the Secret Service.
class PlSecretServiceKeychain final : public PlKeychain {
public:
    bool store(const std::string& service, const std::string& account, const std::string& secret,
               std::string* error) override;
    std::optional<std::string> find(const std::string& service, const std::string& account,
                                    std::string* error) override;
    bool remove(const std::string& service, const std::string& account, std::string* error) override;
};

} // namespace platform
