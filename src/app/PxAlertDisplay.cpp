#include "app/PxAlertDisplay.h"

#include "foundation/VData.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/runloop/MainThread.h"
#include "platform/text/MacRoman.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Console texts are UTF-8 or Mac Roman; the operator always gets UTF-8.
std::string Text(std::string_view bytes) {
    return platform::IsValidUTF8(bytes) ? std::string(bytes) : platform::MacRomanToUTF8(bytes);
}

std::string Field(const char* field, std::size_t size) {
    return Text(std::string_view(field, strnlen(field, size)));
}

std::string Pascal(const unsigned char* field) {
    return Text(std::string_view(reinterpret_cast<const char*>(field + 1), std::min<unsigned>(field[0], 254)));
}

void OnMainThread(std::function<void()> show) {
    if (platform::IsMainThread())
        show();
    else
        platform::PerformOnMainThread(std::move(show));
}

platform::PlAlertRequest RequestFor(const NSAlertSpec& alert) {
    platform::PlAlertRequest r;
    switch (alert.kind) {
    case 0:
        r.title = "Warning";
        r.style = platform::PlAlertStyle::Warning;
        break;
    case 1:
        r.title = "Information";
        r.style = platform::PlAlertStyle::Informational;
        break;
    case 2:
        r.title = "Question";
        r.style = platform::PlAlertStyle::Warning;
        break;
    default:
        r.title = "Helmar";
        r.style = platform::PlAlertStyle::Informational;
        break;
    }
    r.text = Field(alert.message, sizeof alert.message);
    const std::string first = Field(alert.defaultButton, sizeof alert.defaultButton);
    r.buttons.push_back(first.empty() ? "OK" : first);
    for (const std::string& b : {Field(alert.cancelButton, sizeof alert.cancelButton),
                                 Field(alert.thirdButton, sizeof alert.thirdButton)})
        if (!b.empty()) r.buttons.push_back(b);
    if (r.buttons.size() > 1) r.escapeButton = 1;
    return r;
}

platform::PlAlertRequest RequestFor(const VAlertAsyncRecord& alert) {
    platform::PlAlertRequest r;
    r.title = Pascal(alert.title);
    r.text = Pascal(alert.text);
    if (r.title.empty()) r.title = "Helmar";
    r.buttons = {"OK"};
    r.style = alert.kind == 0 ? platform::PlAlertStyle::Critical : platform::PlAlertStyle::Warning;
    return r;
}

} // namespace

void PxAlertDisplay::ShowAlert(const NSAlertSpec& alert) {
    platform::PlAlertRequest request = RequestFor(alert);
    OnMainThread([request] { platform::PlAlertService::shared().runModal(request); });
}

void PxAlertDisplay::ShowAsyncAlert(const VAlertAsyncRecord& alert) {
    platform::PlAlertRequest request = RequestFor(alert);
    OnMainThread([request] { platform::PlAlertService::shared().runModal(request); });
}

int PxAlertDisplay::RunCriticalAlert(const VCriticalAlert& alert) {
    platform::PlAlertRequest request;
    request.title = Text(alert.title);
    request.text = Text(alert.text);
    for (const std::string& b : alert.buttons) request.buttons.push_back(Text(b));
    request.style = platform::PlAlertStyle::Critical;
    int answer = -1;
    auto ask = [&] {
        if (request.buttons.empty()) request.buttons = {"OK"};
        answer = platform::PlAlertService::shared().runModal(request).button;
    };
    if (platform::IsMainThread())
        ask();
    else
        platform::PerformOnMainThreadAndWait(ask);
    return answer;
}

int PxAlertDisplay::runCriticalAlertWithButtons(const platform::PlString& title, const platform::PlString& text,
                                                const std::vector<std::string>& buttons) {
    VCriticalAlert alert;
    alert.title = title.str();
    alert.text = text.str();
    alert.buttons = buttons;
    const int answer = RunCriticalAlert(alert);
    return answer >= 0 && static_cast<std::size_t>(answer) < buttons.size() ? answer : 0;
}

void PxAlertDisplay::handleData(std::uint32_t tag, std::uint64_t value, TRef<VData*> data) {
    const std::size_t length = data ? data->GetLength() : 0;
    const std::uint8_t* bytes = data ? data->GetBytes() : nullptr;
    if (tag == VAlert::kAlertDataTag && value == 2 && bytes && length == sizeof(NSAlertSpec)) {
        NSAlertSpec alert;
        std::memcpy(static_cast<void*>(&alert), bytes, sizeof alert);
        ShowAlert(alert);
        return;
    }
    if (tag == VAlert::kAlertDataTag && value == 1 && bytes && length == sizeof(VAlertAsyncRecord)) {
        VAlertAsyncRecord alert;
        std::memcpy(static_cast<void*>(&alert), bytes, sizeof alert);
        ShowAsyncAlert(alert);
        return;
    }
    dropped_.fetch_add(1);
    platform::PlLog(platform::PlLogLevel::Error, "alert record dropped: tag " + std::to_string(tag) + ", kind " +
                                                     std::to_string(value) + ", " + std::to_string(length) +
                                                     " bytes");
}

void PxAlertDisplay::runCriticalAlert(const platform::PlString& title, const platform::PlString& text,
                                      const platform::PlString& button) {
    VCriticalAlert alert;
    alert.title = title.str();
    alert.text = text.str();
    alert.buttons = {button.isNil() || button.length() == 0 ? std::string("OK") : button.str()};
    RunCriticalAlert(alert);
}
