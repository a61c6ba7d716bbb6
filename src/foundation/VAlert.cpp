#include "foundation/VAlert.h"

#include "foundation/VLog.h"
#include "foundation/VQueueGlue.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
std::atomic<uint32_t> sAlertSerial{0};
std::atomic<VAlertDisplay*> sDisplay{nullptr};

void CopyText(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text) std::memcpy(field, text, strnlen(text, size));
}

// A Pascal string of up to 255 characters: its length byte and the text
// fill the 256 bytes of room exactly.
void CopyPascal(unsigned char* field, const VString& s) {
    std::memset(field, 0, 256);
    unsigned char n = s.Length();
    field[0] = n;
    std::memcpy(field + 1, s.PStr() + 1, n);
}

bool Posts(uint8_t queueID) {
    VQueueGlue* glue = GetQueueGlue();
    return queueID != 0 && glue && glue->HasQueueRecord() && glue->QueueExists(queueID);
}
} // namespace

const unsigned char* const NSAlertSpec::kAlertDefaultOKText = reinterpret_cast<const unsigned char*>(-1);

NSAlertSpec::NSAlertSpec(unsigned long kindArgument, const char* text) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    kind = kindArgument;
    CopyText(message, sizeof message, text ? text : "Null Alert");
    flag = 1;
    fromFrontPanel = 0;
    byte830 = 3;
    firstQueue = 3;
    secondQueue = 16;
    for (int i = 0; i < 4; ++i) values[i] = 1000 + i;
    marker = 0x12345678;
    serialNumber = sAlertSerial.fetch_add(1);
    overrideCode = 2;
}

void NSAlertSpec::ConvertToCarbon(short& alertType, VStr255& messageText, VStr255& defaultText,
                                  VStr255& cancelText, VStr255& otherText,
                                  AlertStdAlertParamRec& params) const {
    switch (kind) {
    case 0:
        alertType = kAlertCautionAlert;
        break;
    case 1:
        alertType = kAlertNoteAlert;
        break;
    case 2:
        alertType = kAlertStopAlert;
        break;
    default:
        alertType = kAlertPlainAlert;
        break;
    }
    auto field = [](const char* f, size_t size) {
        return VStr255(f, static_cast<unsigned char>(std::min<size_t>(strnlen(f, size), 255)));
    };
    messageText = field(message, sizeof message);
    defaultText = field(defaultButton, sizeof defaultButton);
    cancelText = field(cancelButton, sizeof cancelButton);
    otherText = field(thirdButton, sizeof thirdButton);
    params = AlertStdAlertParamRec{};
    params.movable = false;
    params.helpButton = false;
    params.filterProc = nullptr;
    params.defaultText = defaultText.Length() ? defaultText.PStr() : kAlertDefaultOKText;
    params.cancelText = cancelText.Length() ? cancelText.PStr() : nullptr;
    params.cancelButton = cancelText.Length() ? 2 : 0;
    params.otherText = otherText.Length() ? otherText.PStr() : nullptr;
    params.defaultButton = 1;
    params.position = 0;
}

VAlertDisplay* VAlert::InstallDisplay(VAlertDisplay* display) {
    return sDisplay.exchange(display);
}

VAlertDisplay* VAlert::InstalledDisplay() {
    return sDisplay.load();
}

int VAlert::RunCriticalAlert(const VCriticalAlert& alert) {
    if (VAlertDisplay* display = sDisplay.load()) return display->RunCriticalAlert(alert);
    std::string buttons;
    for (const std::string& b : alert.buttons) buttons += (buttons.empty() ? "" : " | ") + b;
    VLog::LogFmt(2, "Alert: %s: %s [%s]", alert.title.c_str(), alert.text.c_str(), buttons.c_str());
    return -1;
}

void VAlert::VAlertCustom(const NSAlertSpec& alert) {
    char text[sizeof alert.message + 1] = {};
    std::memcpy(text, alert.message, sizeof alert.message);
    if (alert.fromFrontPanel) {
        VLog::LogFmt(2, "Cannot run modal alert from Front Panel: %s", text);
        return;
    }
    bool delivered = false;
    VQueueGlue* glue = GetQueueGlue();
    for (uint8_t queue : {alert.firstQueue, alert.secondQueue}) {
        if (queue == 0 || !glue || !glue->HasQueueRecord()) continue;
        delivered |= Posts(queue);
        glue->SendData(queue, kAlertDataTag, 2, &alert, sizeof alert, true);
    }
    if (delivered) return;
    if (VAlertDisplay* display = sDisplay.load())
        display->ShowAlert(alert);
    else
        VLog::LogFmt(2, "Alert: %s", text);
}

namespace {
// A one-button alert for the console system's queue.
void PostNotice(unsigned long kind, const char* text, VAlertOverride override, bool flag) {
    NSAlertSpec alert(kind, text);
    CopyText(alert.defaultButton, sizeof alert.defaultButton,
             override == kVAlertOverridePleaseWait ? "Please Wait..." : "OK");
    alert.flag = flag ? 1 : 0;
    alert.byte830 = 0;
    alert.overrideCode = override;
    alert.firstQueue = 16;
    alert.secondQueue = 0;
    VAlert::VAlertCustom(alert);
}
} // namespace

void VAlert::VAlertWarning(const char* text, VAlertOverride override, bool flag) {
    PostNotice(0, text, override, flag);
}

void VAlert::VAlertInfo(const char* text, VAlertOverride override, bool flag) {
    PostNotice(1, text, override, flag);
}

void VAlert::CancelAlert(const char* text) {
    PostNotice(0, text, 0, true);
}

void VAlert::VAlertWithReply(const char* text, unsigned short, unsigned int reply) {
    NSAlertSpec alert(2, text);
    CopyText(alert.defaultButton, sizeof alert.defaultButton, "Yes");
    CopyText(alert.cancelButton, sizeof alert.cancelButton, "No");
    alert.byte830 = 16;
    alert.replyTag = static_cast<uint16_t>(reply & 0xFFFF);
    alert.replyValue = reply;
    alert.firstQueue = 0;
    alert.secondQueue = 16;
    VAlertCustom(alert);
}

void VAlert::VAlertAsync(short kind, const VStr255& title, const VStr255& text, bool flag, unsigned char byte,
                         unsigned short shortArgument, unsigned int a1, unsigned int a2, unsigned int a3) {
    VAlertAsyncRecord record;
    std::memset(&record, 0, sizeof record);
    record.kind = kind;
    CopyPascal(record.title, title);
    CopyPascal(record.text, text);
    record.flag = flag ? 1 : 0;
    record.byteArgument = byte;
    record.shortArgument = shortArgument;
    record.arguments[0] = a1;
    record.arguments[1] = a2;
    record.arguments[2] = a3;
    VLog::LogFmt(128, "Alert: %s.  %s", title.cstr(), text.cstr());
    if (Posts(kGlueMainThreadQueue)) {
        GetQueueGlue()->SendData(kGlueMainThreadQueue, kAlertDataTag, 1, &record, sizeof record, true);
        return;
    }
    if (VAlertDisplay* display = sDisplay.load())
        display->ShowAsyncAlert(record);
    else
        VLog::LogFmt(2, "Alert: %s.  %s", title.cstr(), text.cstr());
}
