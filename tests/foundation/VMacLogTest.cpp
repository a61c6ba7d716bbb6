#include "foundation/VMacLog.h"

#include "FakeQueueGlue.h"
#include "foundation/SbLog.h"
#include "foundation/VDMXBits.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgLog.h"
#include "foundation/VXML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class VMacLogTest : public ::testing::Test {
protected:
    void SetUp() override { VLog::ResetFlood(); }
    std::vector<std::string> ModelLines() const {
        std::vector<std::string> out;
        for (const auto& m : glue.messages) out.push_back(m.data);
        return out;
    }
    FakeQueueGlue glue;
};

} // namespace

TEST_F(VMacLogTest, EveryLoggedLineGoesToTheModelLog) {
    VLog::Log(0x84, "note for the ring");
    ASSERT_EQ(glue.messages.size(), 1u);
    const auto& m = glue.messages[0];
    EXPECT_EQ(m.queue, 1);
    EXPECT_EQ(m.id, 17);
    EXPECT_EQ(m.subID, 0x84); // the unchanged level byte
    EXPECT_EQ(m.source, 10007);
    EXPECT_EQ(m.dest, 10007);
    EXPECT_EQ(m.data, "note for the ring");
    VLog::Log(4, std::string(300, 'x').c_str());
    EXPECT_EQ(glue.messages.back().data.size(), 256u);

    glue.queues.erase(1); // no model queue: the communication queue
    VLog::Log(4, "to the comm queue");
    EXPECT_EQ(glue.messages.back().queue, 6);
    glue.queueRecord = false; // early start-up: the other places only
    VLog::Log(4, "nowhere");
    EXPECT_EQ(glue.messages.size(), 3u);
    VLog::Log(4, "");
    EXPECT_EQ(glue.messages.size(), 3u);
}

TEST_F(VMacLogTest, MessagesAreDescribedWithTheirFirstBytes) {
    TRef<VMsg*> msg(new VMsgMax(0x12, 0x03, 0x1F40));
    msg->SetMsgSource(0x2711);
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    msg->Write(data, 6);
    VMacLog::LogMsg("Out", msg);
    TRef<VMsg*> bare(new VMsgSimple(0xEE, 0, 0x0001));
    bare->SetMsgSource(0x0002);
    VMacLog::LogMsg(nullptr, bare);
    TRef<VMsg*> odd(new VMsgMax(0x01, 0x02, 0x0304));
    odd->SetMsgSource(0x0506);
    odd->Write(data, 5);
    VMacLog::LogMsg("Odd", odd);
    // Host-order words of the header itself, as many bytes as the data length.
    EXPECT_EQ(ModelLines(), (std::vector<std::string>{"Out message: 12 03 2711 1F40  0312 2711   1F40",
                                                      " message: EE 00 0002 0001",
                                                      "Odd message: 01 02 0506 0304  0201 0506   04"}));
    for (const auto& m : glue.messages) EXPECT_EQ(m.subID, 0);
}

TEST_F(VMacLogTest, XMLTreesAsIndentedOutlines) {
    const char text[] = "<root><child><grand/></child><second/></root>";
    VXML xml(text, sizeof text - 1);
    VMacLog::LogXMLNode(xml.GetRoot(), 0);
    VMacLog::LogXMLNode(TRef<VXMLNode*>(), 0);
    EXPECT_EQ(ModelLines(), (std::vector<std::string>{"root", "  child", "    grand", "  second"}));
}

TEST_F(VMacLogTest, NumberSetsAndSlots) {
    VMacLog::LogTypeSet("Types: ", {0, 1, 2, 3, 7}, 4);
    VDMXBits slots;
    for (int s : {0, 1, 511}) slots.Set(s, true);
    VMacLog::LogDMXBits("Slots: ", slots, 4);
    EXPECT_EQ(ModelLines(), (std::vector<std::string>{"Types: 1-3, 7", "Slots: 1-2, 512"}));
}

TEST_F(VMacLogTest, BlobsAreDumpedOrNamed) {
    VMacLog::LogBlob("Saved", nullptr, 4, 2);
    uint8_t header[24] = {};
    header[2] = 198; // class
    header[16] = 5;  // index
    VMacLog::LogBlob("Saved", header, 4, 2);
    VMacLog::InstallBlobDumper([](const void*, int lines) {
        std::vector<std::string> out{"Blob for: Cue Data "};
        for (int i = 0; i < lines; ++i) out.push_back("00 01 02 03");
        return out;
    });
    VMacLog::LogBlob("Saved", header, 4, 2);
    VMacLog::InstallBlobDumper(nullptr);
    EXPECT_EQ(ModelLines(),
              (std::vector<std::string>{"Saved  \xE2\x80\xA2\xE2\x80\xA2 Empty Blob \xE2\x80\xA2\xE2\x80\xA2",
                                        "Saved blob class 198 subclass 0 index 5", "Blob for: Cue Data ",
                                        "00 01 02 03", "00 01 02 03"}));
    glue.queueRecord = false;
    VMacLog::LogBlob("Saved", nullptr, 4, 2);
    EXPECT_EQ(glue.messages.size(), 5u);
}

TEST_F(VMacLogTest, ALoggedLineEndsUpInTheRingFile) {
    fs::path data = fs::path(std::getenv("HOME")) / "K415 Data";
    fs::remove_all(data);
    fs::create_directories(data / "Show Files");
    gShowFileRootURL.Set(data / "Show Files");
    SbLogFile::ForgetCache();
    {
        SbLog log;
        VLog::Log(2, "Warning: the end-to-end line");
        ASSERT_EQ(glue.messages.size(), 1u);
        TRef<VMsg*> msg(new VMsgLog(glue.messages[0].subID, glue.messages[0].data.c_str()));
        log.HandleMsg(msg);
        std::string text;
        SbLog::ProduceCrashLog(text);
        EXPECT_NE(text.find("E "), std::string::npos);
        EXPECT_NE(text.find(": Warning: the end-to-end line\n"), std::string::npos) << text;
    }
    gShowFileRootURL = VFSSpec();
}
