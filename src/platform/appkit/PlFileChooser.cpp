#include "platform/appkit/PlFileChooser.h"

#include "platform/appkit/PlApplication.h"
#include "platform/foundation/PlLog.h"

#include <QFileDialog>

#include <atomic>

namespace platform {

namespace {
PlDecliningFileChooser& StandIn() {
    static PlDecliningFileChooser chooser;
    return chooser;
}
std::atomic<PlFileChooser*> sShared{nullptr};
} // namespace

PlFileChooser& PlFileChooser::shared() {
    PlFileChooser* c = sShared.load();
    return c ? *c : StandIn();
}

void PlFileChooser::setShared(PlFileChooser* chooser) {
    sShared.store(chooser);
}

std::string PlFileChooser::withExtension(const std::string& path, const std::string& extension) {
    if (extension.empty()) return path;
    const std::string tail = "." + extension;
    if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) return path;
    return path + tail;
}

std::optional<std::string> PlDecliningFileChooser::choose(const PlFileChooserRequest& request) {
    PlLog(PlLogLevel::Warning, std::string(request.save ? "save" : "open") + " panel \"" + request.title +
                                   "\" declined: no window system");
    return std::nullopt;
}

std::optional<std::string> PlScriptedFileChooser::choose(const PlFileChooserRequest& request) {
    std::lock_guard guard(lock_);
    shown_.push_back(request);
    if (answers_.empty()) return std::nullopt;
    std::optional<std::string> a = answers_.front();
    answers_.pop_front();
    if (a && request.save) a = withExtension(*a, request.extension);
    return a;
}

void PlScriptedFileChooser::answer(std::optional<std::string> path) {
    std::lock_guard guard(lock_);
    answers_.push_back(std::move(path));
}

std::vector<PlFileChooserRequest> PlScriptedFileChooser::shown() const {
    std::lock_guard guard(lock_);
    return shown_;
}

std::optional<std::string> PlQtFileChooser::choose(const PlFileChooserRequest& request) {
    if (!PlApplication::hasWindowSystem()) return StandIn().choose(request);
    if (request.folder) {
        const QString folder = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(request.title),
                                                                 QString::fromStdString(request.directory));
        if (folder.isEmpty()) return std::nullopt;
        return folder.toStdString();
    }
    const QString filter =
        request.extension.empty() ? QString() : QStringLiteral("*.%1").arg(QString::fromStdString(request.extension));
    QString start = QString::fromStdString(request.directory);
    if (request.save && !request.suggestedName.empty())
        start = start.isEmpty() ? QString::fromStdString(request.suggestedName)
                                : start + QLatin1Char('/') + QString::fromStdString(request.suggestedName);
    const QString chosen =
        request.save ? QFileDialog::getSaveFileName(nullptr, QString::fromStdString(request.title), start, filter)
                     : QFileDialog::getOpenFileName(nullptr, QString::fromStdString(request.title), start, filter);
    if (chosen.isEmpty()) return std::nullopt;
    std::string path = chosen.toStdString();
    if (request.save) path = withExtension(path, request.extension);
    return path;
}

} // namespace platform
