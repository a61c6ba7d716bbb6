// What a serial fixture keeps of its device's reports: the short status
// (changes counted), the sent and received text (bounded), and the detailed
// status with its explanation when the device cannot be reached.

#include "control/serial/SerialDeviceUI.h"

#include <gtest/gtest.h>

using platform::PlData;
using platform::PlDictionary;
using platform::PlString;

namespace {

PlDictionary Report(const char* address, const char* key, const platform::PlObject& value) {
    return PlDictionary::mutableDictionaryWith(
        {{"NotificationType", platform::PlNumber::numberWithInt(17)}, {"IP_Addr", PlString(address)},
         {"IP_Port", PlString("4352")}, {key, value}});
}

PlData Bytes(const std::string& s) {
    return PlData::dataWithBytes(s.data(), s.size());
}

TEST(SerialDeviceUI, StatusChangesCountAndTheTextStaysBounded) {
    auto ui = platform::PlMake<SerialDeviceUI>();
    EXPECT_TRUE(ui->updateSerialDeviceFeedback(Report("127.0.0.1", "shortStatus", PlString("connected"))));
    EXPECT_FALSE(ui->updateSerialDeviceFeedback(Report("127.0.0.1", "shortStatus", PlString("connected"))));
    EXPECT_FALSE(ui->updateSerialDeviceFeedback(Report("127.0.0.1", "feedback", Bytes("PWR ON"))));
    EXPECT_FALSE(ui->updateSerialDeviceFeedback(Report("127.0.0.1", "feedback", Bytes("OK\n"))));
    EXPECT_EQ(std::string(ui->uiFeedback().begin(), ui->uiFeedback().end()), "PWR ON\nOK\n");
    EXPECT_EQ(ui->hostPort(), "4352");

    ui->updateSerialDeviceFeedback(Report("127.0.0.1", "feedback", Bytes(std::string(10001, 'a'))));
    EXPECT_EQ(ui->uiFeedback().size(), SerialDeviceUI::kKeptFeedbackBytes);
    EXPECT_EQ(ui->uiFeedback().back(), '\n');

    // Eight-bit answers read as Mac OS Roman text.
    auto other = platform::PlMake<SerialDeviceUI>();
    other->updateSerialDeviceFeedback(Report("127.0.0.1", "feedback", Bytes("caf\x8E")));
    EXPECT_EQ(other->feedbackText(), "\n\n\n\ncaf\xC3\xA9\n");
}

TEST(SerialDeviceUI, TheDetailedStatusSaysWhyADeviceCannotBeReached) {
    struct Case {
        const char* address;
        const char* status;
        std::string detailed;
        bool good;
    };
    const Case cases[] = {
        {"127.0.0.1", "connected", "connected to 127.0.0.1 port 4352", true},
        {"127.0.0.1", "success,\ndisconnected", "success, disconnected from 127.0.0.1 port 4352", true},
        {"127.0.0.1", "cannot\nconnect\n(local)",
         "cannot connect (local) to 127.0.0.1 port 4352\n... 127.0.0.1 appears to be THIS computer's IP address ...", false},
        {"10.99.0.1", "cannot\nroute",
         "cannot route to 10.99.0.1 port 4352.\nThis computer has no network interface on a matching subnet.\nThere may "
         "not be a valid route to this IP address.",
         false},
    };
    for (const Case& c : cases) {
        auto ui = platform::PlMake<SerialDeviceUI>();
        ui->updateSerialDeviceFeedback(Report(c.address, "shortStatus", PlString(c.status)));
        EXPECT_EQ(ui->detailedStatus(), c.detailed) << c.status;
        EXPECT_EQ(ui->statusIsGood(), c.good) << c.status;
    }
}

} // namespace
