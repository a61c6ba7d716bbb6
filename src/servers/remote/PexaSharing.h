#pragma once
// Opening a server's file sharing and screen sharing from the Remote window:
// the links carry the operator's sharing login for that machine. The user
// name is a setting; the password lives in the desktop keyring only (never
// in a settings file, never in the log). Each part of a link is escaped by
// the URL builder, and the link is handed to the desktop's opener as one
// argument of an exec, with no shell in between.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct PexaSharingLogin {
    std::string user;
    std::string password;
};

// "afp://user:password@a.b.c.d/" (file sharing, trailing slash) or
// "vnc://user:password@a.b.c.d" (screen sharing); each part escaped.
std::string PexaSharingLink(const std::string& scheme, const PexaSharingLogin& login, uint32_t address,
                            bool trailingSlash);

class PexaSharing {
public:
    // The keyring's service name of the sharing password.
    static constexpr const char* kKeychainService = "Pexa server sharing";
    // The setting that holds the user name.
    static constexpr const char* kUserNameKey = "PexaSharingUserName";

    // The login as set; none (and why) when no user name is set or the
    // keyring cannot answer. A user without a password is a login too.
    static std::optional<PexaSharingLogin> login(std::string* why);
    // The user name into the settings, the password into the keyring; false
    // and why when the keyring refuses (nothing is then kept of the password).
    static bool setLogin(const PexaSharingLogin& login, std::string* why);

    // Hands the link to the desktop's opener ("xdg-open"); false and why
    // when it cannot be started. The link is not written anywhere.
    static bool open(const std::string& link, std::string* why);
    using Opener = std::function<bool(const std::string& link, std::string* why)>;
    // Tests: where links go instead; empty restores the desktop's opener.
    static void setOpenerForTesting(Opener opener);
};
