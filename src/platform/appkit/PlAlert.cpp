#include "platform/appkit/PlAlert.h"

#include "platform/appkit/AlertService.h"
#include "platform/appkit/PlApplication.h"
#include "platform/foundation/PlLog.h"

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>

namespace platform {

namespace {
PlLoggingAlertService& LoggingStandIn() {
    static PlLoggingAlertService service;
    return service;
}
std::atomic<PlAlertService*> sShared{nullptr};

std::string Describe(const PlAlertRequest& r) {
    std::string text = "alert \"" + r.title + "\": " + r.text + " [";
    for (std::size_t i = 0; i < r.buttons.size(); ++i) {
        if (i) text += " | ";
        text += r.buttons[i];
    }
    return text + "]";
}
} // namespace

PlAlertService& PlAlertService::shared() {
    PlAlertService* s = sShared.load();
    return s ? *s : LoggingStandIn();
}

void PlAlertService::setShared(PlAlertService* service) {
    sShared.store(service);
}

int PlAlertService::indexOf(const PlAlertRequest& request, const std::string& title) {
    for (std::size_t i = 0; i < request.buttons.size(); ++i)
        if (request.buttons[i] == title) return static_cast<int>(i);
    return -1;
}

class PlAlertServiceBridge final : public AlertService {
public:
    AlertAnswer runModal(const AlertRequest& request) override {
        PlAlertRequest r;
        r.title = request.message;
        r.text = request.informativeText;
        r.buttons = request.buttons;
        r.suppressionBox = request.showsSuppressionButton;
        r.style = request.style == AlertStyle::Critical   ? PlAlertStyle::Critical
                  : request.style == AlertStyle::Warning ? PlAlertStyle::Warning
                                                         : PlAlertStyle::Informational;
        const PlAlertAnswer a = PlAlertService::shared().runModal(r);
        AlertAnswer answer;
        answer.button = request.buttons.empty() ? AlertAnswer::kNoButton : a.button;
        answer.suppressionChecked = a.suppress;
        return answer;
    }
};

void InstallAlertServiceBridge() {
    static PlAlertServiceBridge bridge;
    InstallAlertService(&bridge);
}

PlAlertAnswer PlLoggingAlertService::runModal(const PlAlertRequest& request) {
    // Nobody can read or answer it: the log keeps it as an error, and the
    // terminal hears which answer the program took in the operator's place.
    std::string line = Describe(request);
    if (!request.buttons.empty()) line += " -> " + request.buttons.front();
    PlLog(PlLogLevel::Error, line);
    const std::string answer = "alert \"" + request.title + "\" answered \"" +
                               (request.buttons.empty() ? std::string("OK") : request.buttons.front()) +
                               "\" (no window to ask)\n";
    std::fwrite(answer.data(), 1, answer.size(), stderr);
    return {};
}

PlAlertAnswer PlScriptedAlertService::runModal(const PlAlertRequest& request) {
    if (onShow) onShow(request);
    std::lock_guard guard(lock_);
    shown_.push_back(request);
    if (answers_.empty()) {
        unexpected_.push_back(request.title);
        return {};
    }
    auto [title, suppress] = answers_.front();
    answers_.pop_front();
    int index = indexOf(request, title);
    if (index < 0) {
        unexpected_.push_back(request.title + " (no button " + title + ")");
        return {};
    }
    return {index, suppress};
}

void PlScriptedAlertService::answer(std::string buttonTitle, bool suppress) {
    std::lock_guard guard(lock_);
    answers_.emplace_back(std::move(buttonTitle), suppress);
}

std::vector<PlAlertRequest> PlScriptedAlertService::shown() const {
    std::lock_guard guard(lock_);
    return shown_;
}

std::vector<std::string> PlScriptedAlertService::unexpected() const {
    std::lock_guard guard(lock_);
    return unexpected_;
}

std::size_t PlScriptedAlertService::pendingAnswers() const {
    std::lock_guard guard(lock_);
    return answers_.size();
}

void PlScriptedAlertService::clear() {
    std::lock_guard guard(lock_);
    answers_.clear();
    shown_.clear();
    unexpected_.clear();
}

PlAlertAnswer PlQtAlertService::runModal(const PlAlertRequest& request) {
    if (!PlApplication::hasWindowSystem()) return LoggingStandIn().runModal(request);
    QMessageBox box;
    // The title bar names the alert too, so that a window list (or a script
    // driving the program) tells one alert from another.
    box.setWindowTitle(QString::fromStdString(request.title));
    box.setText(QString::fromStdString(request.title));
    box.setInformativeText(QString::fromStdString(request.text));
    box.setIcon(request.style == PlAlertStyle::Critical   ? QMessageBox::Critical
                : request.style == PlAlertStyle::Warning  ? QMessageBox::Warning
                : request.style == PlAlertStyle::Question ? QMessageBox::Question
                                                          : QMessageBox::Information);
    std::vector<QPushButton*> buttons;
    // A button's title shows as written: a lone "&" would mark the next
    // letter as the button's key and vanish ("Save & Quit" read "Save _Quit").
    for (const std::string& title : request.buttons)
        buttons.push_back(
            box.addButton(QString::fromStdString(title).replace('&', QStringLiteral("&&")), QMessageBox::ActionRole));
    if (buttons.empty()) buttons.push_back(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.setDefaultButton(buttons.front());
    if (request.escapeButton >= 0 && request.escapeButton < static_cast<int>(buttons.size()))
        box.setEscapeButton(buttons[request.escapeButton]);
    QCheckBox* suppress = nullptr;
    if (request.suppressionBox) {
        suppress = new QCheckBox(request.checkBoxTitle.empty() ? QStringLiteral("Do not show this message again")
                                                               : QString::fromStdString(request.checkBoxTitle));
        suppress->setChecked(!request.checkBoxTitle.empty() && request.checkBoxState);
        box.setCheckBox(suppress);
    }
    PlLog(PlLogLevel::Debug, Describe(request));
    box.exec();
    PlAlertAnswer answer;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) answer.button = static_cast<int>(i);
    if (!box.clickedButton() && request.escapeButton >= 0) answer.button = request.escapeButton;
    answer.suppress = suppress && suppress->isChecked();
    // The log holds the operator's answer beside the question.
    const std::string chosen = answer.button >= 0 && answer.button < static_cast<int>(request.buttons.size())
                                   ? request.buttons[answer.button]
                                   : std::string(request.buttons.empty() ? "OK" : "none");
    PlLog(PlLogLevel::Debug, "alert \"" + request.title + "\" answered \"" + chosen + "\"");
    return answer;
}

} // namespace platform
