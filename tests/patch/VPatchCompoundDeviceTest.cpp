#include "patch/VPatchCompoundDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class CompoundFile {
public:
    explicit CompoundFile(std::string const& text) {
        char name[] = "/tmp/compound-devices-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        std::ofstream(path) << text;
        VPatchCompoundDevice::Forget();
        VPatchCompoundDevice::SetFilePath(path);
    }
    ~CompoundFile() {
        std::remove(path.c_str());
        VPatchCompoundDevice::Forget();
        VPatchCompoundDevice::SetFilePath("");
    }
    std::string path;
};

constexpr char kTwoDevices[] = R"(<?xml version="1.0"?>
<CompoundDevices>
  <Device Name="Twin">
    <Profile><Name>Maker/Wash/Cell</Name><ChannelOffset>0</ChannelOffset><OffsetX>-12</OffsetX><OffsetY>4</OffsetY></Profile>
    <Note>ignored</Note>
    <profile><name>Maker/Wash/Ring</name><channeloffset>1</channeloffset><ChannelOffset>3</ChannelOffset></profile>
    <Profile><ChannelOffset>9</ChannelOffset></Profile>
  </Device>
  <Other Name="Solo">
    <Profile><Name>Maker/Spot/Head</Name></Profile>
  </Other>
  <Device Name="twin">
    <Profile><Name>Maker/Strobe/Bar</Name><OffsetX>7x</OffsetX></Profile>
  </Device>
  <Device><Profile><Name>Nameless/Part/One</Name></Profile></Device>
</CompoundDevices>
)";

} // namespace

TEST(VPatchCompoundDevice, ReadsDevicesAndTheirParts) {
    CompoundFile file(kTwoDevices);
    ASSERT_TRUE(VPatchCompoundDevice::Init());
    std::vector<VStr255> names = VPatchCompoundDevice::GetCompoundNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], VStr255("Twin"));
    EXPECT_EQ(names[1], VStr255("Solo"));

    EXPECT_TRUE(VPatchCompoundDevice::IsDeviceCompound(VStr255("TWIN")));
    EXPECT_TRUE(VPatchCompoundDevice::IsDeviceCompound(VStr255("solo")));
    EXPECT_FALSE(VPatchCompoundDevice::IsDeviceCompound(VStr255("Trio")));

    struct Want {
        char const* name;
        int channel, x, y;
    } const want[] = {
        {"Maker/Wash/Cell", 0, -12, 4},
        {"Maker/Wash/Ring", 3, 0, 0}, // the later of two elements wins
        {"Maker/Strobe/Bar", 0, 7, 0}, // both devices of the name, in file order
    };
    std::vector<VPatchCompoundDevice::Info> parts = VPatchCompoundDevice::GetDeviceInfo(VStr255("twin"));
    ASSERT_EQ(parts.size(), 3u);
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].profileName, VStr255(want[i].name)) << i;
        EXPECT_EQ(parts[i].channelOffset, want[i].channel) << i;
        EXPECT_EQ(parts[i].offsetX, want[i].x) << i;
        EXPECT_EQ(parts[i].offsetY, want[i].y) << i;
    }
    EXPECT_TRUE(VPatchCompoundDevice::GetDeviceInfo(VStr255("Trio")).empty());

    // The document is kept: removing the file changes nothing.
    std::remove(file.path.c_str());
    EXPECT_EQ(VPatchCompoundDevice::GetDeviceInfo(VStr255("Solo")).size(), 1u);
}

TEST(VPatchCompoundDevice, MissingOrBrokenFilesAnswerAsEmpty) {
    for (std::string text : {std::string(), std::string("<Devices><Device Name=\"A\">"), std::string("not xml")}) {
        CompoundFile file(text);
        EXPECT_FALSE(VPatchCompoundDevice::Init()) << text;
        EXPECT_TRUE(VPatchCompoundDevice::GetCompoundNames().empty()) << text;
        EXPECT_FALSE(VPatchCompoundDevice::IsDeviceCompound(VStr255("A"))) << text;
        EXPECT_TRUE(VPatchCompoundDevice::GetDeviceInfo(VStr255("A")).empty()) << text;
    }
    CompoundFile later("");
    std::remove(later.path.c_str());
    EXPECT_FALSE(VPatchCompoundDevice::Init());
    // A file that appears later is read at the next query.
    std::ofstream(later.path) << "<D><Device Name=\"A\"><Profile><Name>P</Name></Profile></Device></D>";
    EXPECT_TRUE(VPatchCompoundDevice::IsDeviceCompound(VStr255("a")));
}
