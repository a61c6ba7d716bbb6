#include "foundation/VAlert.h"

#include "FakeQueueGlue.h"
#include "foundation/OvLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class RecordingDisplay : public VAlertDisplay {
public:
    RecordingDisplay() { VAlert::InstallDisplay(this); }
    ~RecordingDisplay() override { VAlert::InstallDisplay(nullptr); }
    void ShowAlert(const NSAlertSpec& alert) override { alerts.push_back(alert); }
    void ShowAsyncAlert(const VAlertAsyncRecord& alert) override { async.push_back(alert); }
    std::vector<NSAlertSpec> alerts;
    std::vector<VAlertAsyncRecord> async;
};

NSAlertSpec FromBytes(const std::string& bytes) {
    NSAlertSpec a;
    EXPECT_EQ(bytes.size(), sizeof a);
    std::memcpy(static_cast<void*>(&a), bytes.data(), sizeof a);
    return a;
}

std::string Logged(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(VAlert, TheRecordHasItsDefaultsAtTheirOffsets) {
    NSAlertSpec a(1, "Disk almost full");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&a);
    EXPECT_EQ(b[0], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 8), "Disk almost full");
    EXPECT_EQ(b[828], 1);
    EXPECT_EQ(b[829], 0);
    EXPECT_EQ(b[830], 3);
    EXPECT_EQ(b[840], 3);
    EXPECT_EQ(b[841], 16);
    uint32_t words[5];
    std::memcpy(words, b + 860, sizeof words);
    EXPECT_EQ(words[0], 1000u);
    EXPECT_EQ(words[3], 1003u);
    EXPECT_EQ(words[4], 0x12345678u);
    int32_t override;
    std::memcpy(&override, b + 884, 4);
    EXPECT_EQ(override, 2);
    // Untouched bytes are zero: the button fields and the gaps.
    for (int i : {506, 507, 508, 588, 668, 831, 832, 836, 842, 859}) EXPECT_EQ(b[i], 0) << i;

    NSAlertSpec none(0, nullptr);
    EXPECT_STREQ(none.message, "Null Alert");
    NSAlertSpec next(0, "x");
    EXPECT_EQ(next.serialNumber, none.serialNumber + 1);
    std::string longText(600, 'L');
    NSAlertSpec cut(0, longText.c_str());
    EXPECT_EQ(strnlen(cut.message, sizeof cut.message), 498u);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&cut)[506], 0);
}

TEST(VAlert, AlertsForLocalQueuesArePosted) {
    FakeQueueGlue glue;
    RecordingDisplay display;
    NSAlertSpec a(0, "to the main thread");
    VAlert::VAlertCustom(a);
    ASSERT_EQ(glue.posts.size(), 2u);
    EXPECT_EQ(glue.posts[0].queue, 3);
    EXPECT_EQ(glue.posts[1].queue, 16);
    for (const auto& p : glue.posts) {
        EXPECT_TRUE(p.isData);
        EXPECT_EQ(p.tag, 98);
        EXPECT_EQ(p.value, 2u);
        EXPECT_TRUE(p.forward);
        EXPECT_STREQ(FromBytes(p.bytes).message, "to the main thread");
    }
    EXPECT_TRUE(display.alerts.empty());
}

TEST(VAlert, AlertsForTheConsoleSystemReachTheDisplay) {
    FakeQueueGlue glue;
    RecordingDisplay display;
    VAlert::VAlertWarning(nullptr, kVAlertOverridePleaseWait, false);
    VAlert::VAlertWithReply("Replace it?", 0, 0x00120034);
    ASSERT_EQ(display.alerts.size(), 2u);
    const NSAlertSpec& w = display.alerts[0];
    EXPECT_STREQ(w.message, "Null Alert");
    EXPECT_STREQ(w.defaultButton, "Please Wait...");
    EXPECT_EQ(w.flag, 0);
    EXPECT_EQ(w.byte830, 0);
    EXPECT_EQ(w.overrideCode, 8);
    const NSAlertSpec& r = display.alerts[1];
    EXPECT_EQ(r.kind, 2u);
    EXPECT_STREQ(r.defaultButton, "Yes");
    EXPECT_STREQ(r.cancelButton, "No");
    EXPECT_EQ(r.byte830, 16);
    EXPECT_EQ(r.replyTag, 0x0034);
    EXPECT_EQ(r.replyValue, 0x00120034u);
    EXPECT_EQ(r.firstQueue, 0);
    EXPECT_EQ(r.secondQueue, 16);
    // The records still leave for the console system as they always did.
    ASSERT_EQ(glue.posts.size(), 2u);
    EXPECT_EQ(glue.posts[0].queue, 16);
}

TEST(VAlert, WithoutADisplayTheAlertIsLoggedAsAnError) {
    FakeQueueGlue glue;
    std::string out = Logged([] {
        VAlert::VAlertInfo(const_cast<char*>("Profile missing"), 2, true);
        VAlert::CancelAlert("Cancelled");
    });
    EXPECT_NE(out.find("-e Alert: Profile missing\n"), std::string::npos) << out;
    EXPECT_NE(out.find("-e Alert: Cancelled\n"), std::string::npos) << out;
}

TEST(VAlert, FrontPanelAlertsAreOnlyLogged) {
    FakeQueueGlue glue;
    RecordingDisplay display;
    NSAlertSpec a(0, "modal");
    a.fromFrontPanel = 1;
    std::string out = Logged([&] { VAlert::VAlertCustom(a); });
    EXPECT_NE(out.find("-e Cannot run modal alert from Front Panel: modal"), std::string::npos) << out;
    EXPECT_TRUE(glue.posts.empty());
    EXPECT_TRUE(display.alerts.empty());
}

TEST(VAlert, AsyncAlertsGoToTheMainThreadAndAreLogged) {
    FakeQueueGlue glue;
    std::string title(255, 'T');
    std::string text(254, 'x');
    text += 'Z';
    std::string out = Logged(
        [&] { VAlert::VAlertAsync(-3, VStr255(title.c_str()), VStr255(text.c_str()), true, 7, 0x1234, 1, 2, 3); });
    EXPECT_NE(out.find("-d Alert: " + title + ".  " + text), std::string::npos) << out;
    ASSERT_EQ(glue.posts.size(), 1u);
    EXPECT_EQ(glue.posts[0].queue, 3);
    EXPECT_EQ(glue.posts[0].value, 1u);
    ASSERT_EQ(glue.posts[0].bytes.size(), sizeof(VAlertAsyncRecord));
    VAlertAsyncRecord r;
    std::memcpy(&r, glue.posts[0].bytes.data(), sizeof r);
    EXPECT_EQ(r.kind, -3);
    // Title and text keep all 255 characters, the last one included.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.title + 1), r.title[0]), title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.text + 1), r.text[0]), text);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.byteArgument, 7);
    EXPECT_EQ(r.shortArgument, 0x1234);
    EXPECT_EQ(r.arguments[2], 3u);

    glue.queues.erase(3);
    RecordingDisplay display;
    VAlert::VAlertAsync(0, VStr255("t"), VStr255("x"), false, 0, 0, 0, 0, 0);
    EXPECT_EQ(display.async.size(), 1u);
}

TEST(VAlert, ConversionToTheStandardAlertParameters) {
    struct Case {
        unsigned long kind;
        const char *def, *cancel, *third;
        short type;
    } cases[] = {
        {0, "", "", "", NSAlertSpec::kAlertCautionAlert},
        {1, "Go", "", "Later", NSAlertSpec::kAlertNoteAlert},
        {2, "", "Stop", "", NSAlertSpec::kAlertStopAlert},
        {7, "A", "B", "C", NSAlertSpec::kAlertPlainAlert},
    };
    for (const auto& c : cases) {
        NSAlertSpec a(c.kind, "text");
        std::strcpy(a.defaultButton, c.def);
        std::strcpy(a.cancelButton, c.cancel);
        std::strcpy(a.thirdButton, c.third);
        short type = -1;
        VStr255 message, def, cancel, other;
        NSAlertSpec::AlertStdAlertParamRec p;
        a.ConvertToCarbon(type, message, def, cancel, other, p);
        EXPECT_EQ(type, c.type);
        EXPECT_STREQ(message.cstr(), "text");
        if (*c.def)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.defaultText + 1), p.defaultText[0]), c.def);
        else
            EXPECT_EQ(p.defaultText, NSAlertSpec::kAlertDefaultOKText);
        EXPECT_EQ(p.cancelButton, *c.cancel ? 2 : 0);
        EXPECT_EQ(p.cancelText == nullptr, !*c.cancel);
        EXPECT_EQ(p.otherText == nullptr, !*c.third);
        EXPECT_EQ(p.defaultButton, 1);
        EXPECT_FALSE(p.movable);
        EXPECT_EQ(p.position, 0);
    }
}
