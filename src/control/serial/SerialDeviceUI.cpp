#include "control/serial/SerialDeviceUI.h"

#include "platform/net/NetSystem.h"
#include "runtime/PexaEths.h"

namespace {

bool StartsWithAny(const std::string& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (s.rfind(w, 0) == 0) return true;
    return false;
}

} // namespace

bool SerialDeviceUI::updateSerialDeviceFeedback(const platform::PlObject& report) {
    const platform::PlDictionary d = report.asDictionary();
    if (d.isNil()) return false;
    hostIPAddr_ = d.stringForKey("IP_Addr").str();
    hostPort_ = d.objectForKey("IP_Port").stringValue().str();
    const platform::PlString status = d.stringForKey("shortStatus");
    if (!status.isNil() && status.str() != shortStatusString_) {
        shortStatusString_ = status.str();
        return true;
    }
    const platform::PlData bytes = d.dataForKey("feedback");
    if (!bytes.isNil() && bytes.length() > 0) {
        uiFeedback_.insert(uiFeedback_.end(), bytes.bytes(), bytes.bytes() + bytes.length());
        if (uiFeedback_.back() != '\n') uiFeedback_.push_back('\n');
        if (uiFeedback_.size() > kMaxFeedbackBytes)
            uiFeedback_.erase(uiFeedback_.begin(), uiFeedback_.end() - static_cast<std::ptrdiff_t>(kKeptFeedbackBytes));
    }
    return false;
}

std::string SerialDeviceUI::detailedStatus() const {
    std::string s = shortStatusString_;
    for (char& c : s)
        if (c == '\n') c = ' ';
    const bool ended = s.size() >= 12 && s.compare(s.size() - 12, 12, "disconnected") == 0;
    s += (ended ? " from " : " to ") + hostIPAddr_ + " port " + hostPort_;
    if (StartsWithAny(s, {"connected", "success", "sending"})) return s;
    std::uint32_t ip = 0;
    platform::IPv4FromText(hostIPAddr_, ip);
    const ThreadSafeRoutableResult route = ThreadSafeRoutable(ip);
    // Said of this computer and its network interfaces, where the device's
    // address leads (not of another desktop's settings window).
    if (route.flags & (kRoutableOwnAddress | kRoutableInactiveOwn))
        s += "\n... " + hostIPAddr_ + " appears to be THIS computer's IP address ...";
    else if (!(route.flags & kRoutableReachable))
        s += (route.flags & kRoutableOnlyUnusable)
                 ? ".\nThis computer has a network interface on a matching subnet,\nbut it appears to be unplugged/inactive..."
                 : ".\nThis computer has no network interface on a matching subnet.\nThere may not be a valid route to "
                   "this IP address.";
    return s;
}

std::string SerialDeviceUI::feedbackText() const {
    // Devices answer in 8-bit text; every byte has a character in Mac OS Roman.
    const platform::PlString text =
        platform::PlString::stringWithBytes(uiFeedback_.data(), uiFeedback_.size(), platform::PlStringEncoding::MacRoman);
    return "\n\n\n\n" + (text.isNil() ? std::string() : text.str());
}

bool SerialDeviceUI::statusIsGood() const {
    return StartsWithAny(detailedStatus(), {"connected", "success", "sending"});
}
