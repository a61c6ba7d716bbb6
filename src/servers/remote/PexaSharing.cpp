#include "servers/remote/PexaSharing.h"

#include "foundation/VNSStringUtilCategory.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/keychain/PlKeychain.h"
#include "platform/process/Subprocess.h"

#include <QString>
#include <QUrl>

namespace {

PexaSharing::Opener& TestOpener() {
    static PexaSharing::Opener opener;
    return opener;
}

} // namespace

std::string PexaSharingLink(const std::string& scheme, const PexaSharingLogin& login, uint32_t address,
                            bool trailingSlash) {
    QUrl url;
    url.setScheme(QString::fromStdString(scheme));
    url.setUserName(QString::fromStdString(login.user), QUrl::DecodedMode);
    url.setPassword(QString::fromStdString(login.password), QUrl::DecodedMode);
    url.setHost(QString::fromStdString(VNSStringUtilCategory::stringFromIPAddress(address).str()));
    if (trailingSlash) url.setPath(QStringLiteral("/"));
    // Fully encoded: reserved characters of the name and the password ("@",
    // ":", "/", "%", "#", "?") cannot change where the link leads.
    QString text = url.toString(QUrl::FullyEncoded);
    return text.toStdString();
}

std::optional<PexaSharingLogin> PexaSharing::login(std::string* why) {
    const platform::PlString user = platform::PlUserDefaults::standardUserDefaults()->stringForKey(kUserNameKey);
    if (user.isNil() || user.length() == 0) {
        if (why) *why = "No sharing user name is set";
        return std::nullopt;
    }
    std::string error;
    const std::optional<std::string> password =
        platform::PlKeychain::shared().find(kKeychainService, user.str(), &error);
    if (!password && !error.empty()) {
        if (why) *why = "The keyring cannot give the sharing password: " + error;
        return std::nullopt;
    }
    return PexaSharingLogin{user.str(), password.value_or(std::string())};
}

bool PexaSharing::setLogin(const PexaSharingLogin& login, std::string* why) {
    const auto defaults = platform::PlUserDefaults::standardUserDefaults();
    const platform::PlString old = defaults->stringForKey(kUserNameKey);
    std::string error;
    if (!old.isNil() && old.length() && old.str() != login.user)
        platform::PlKeychain::shared().remove(kKeychainService, old.str(), &error);
    defaults->setObject(platform::PlString(login.user), kUserNameKey);
    if (login.user.empty()) return true;
    if (!platform::PlKeychain::shared().store(kKeychainService, login.user, login.password, &error)) {
        if (why) *why = "The keyring did not keep the sharing password: " + error;
        return false;
    }
    return true;
}

bool PexaSharing::open(const std::string& link, std::string* why) {
    if (TestOpener()) return TestOpener()(link, why);
    const std::string opener = platform::FindSystemTool("xdg-open");
    if (opener.empty()) {
        if (why) *why = "xdg-open is not installed";
        return false;
    }
    std::string error;
    if (!platform::StartDetached({opener, link}, &error)) {
        if (why) *why = "The desktop's opener did not start: " + error;
        return false;
    }
    return true;
}

void PexaSharing::setOpenerForTesting(Opener opener) {
    TestOpener() = std::move(opener);
}
