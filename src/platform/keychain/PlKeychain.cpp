#include "platform/keychain/PlKeychain.h"

#include <libsecret/secret.h>

namespace platform {

namespace {

const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.helmar.Login",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// The reason of a failed call, and the error freed.
bool Failed(GError* e, std::string* error) {
    if (!e) return false;
    if (error) *error = e->message ? e->message : "the keyring refused";
    g_error_free(e);
    return true;
}

PlKeychain*& Shared() {
    static PlKeychain* keychain = nullptr;
    return keychain;
}

} // namespace

PlKeychain& PlKeychain::shared() {
    static PlSecretServiceKeychain desktop;
    return Shared() ? *Shared() : desktop;
}

void PlKeychain::setSharedForTesting(PlKeychain* keychain) {
    Shared() = keychain;
}

bool PlSecretServiceKeychain::store(const std::string& service, const std::string& account, const std::string& secret,
                                    std::string* error) {
    GError* e = nullptr;
    const std::string label = service + " (" + account + ")";
    const gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                   nullptr, &e, "service", service.c_str(), "account", account.c_str(),
                                                   nullptr);
    if (Failed(e, error)) return false;
    if (!ok && error) *error = "the keyring refused";
    return ok;
}

std::optional<std::string> PlSecretServiceKeychain::find(const std::string& service, const std::string& account,
                                                         std::string* error) {
    GError* e = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &e, "service", service.c_str(), "account",
                                               account.c_str(), nullptr);
    if (Failed(e, error)) return std::nullopt;
    if (!found) return std::nullopt;
    std::string secret(found);
    secret_password_free(found);
    return secret;
}

bool PlSecretServiceKeychain::remove(const std::string& service, const std::string& account, std::string* error) {
    GError* e = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &e, "service", service.c_str(), "account", account.c_str(), nullptr);
    return !Failed(e, error);
}

} // namespace platform
