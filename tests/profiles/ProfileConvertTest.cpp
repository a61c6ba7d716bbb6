#include "PxToolCheck.h"
#include "ProfileHubTestSupport.h"

#include "profiles/ProfileConvert.h"
#include "profiles/VProfileXMLPeek.h"

#include "foundation/VCDesc.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

using namespace librarytest;
namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own.
std::string Home() {
    return TestFolder("home");
}

const BlobHeader* Header(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const BlobHeader*>(bytes.data());
}

// The profile XML a record carries.
std::string StoredXML(const std::vector<uint8_t>& record) {
    for (VCDesc d = VCDesc::CreateVCDesc(record.data() + 24, static_cast<uint32_t>(record.size() - 24));
         !d.IsTerminator(); d = d.NextDesc())
        if (d.GetKey() == 4) {
            platform::PlData xml = d.ToData();
            return std::string(reinterpret_cast<const char*>(xml.bytes()), xml.length());
        }
    return std::string();
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ProfileConvert, TurnsAProfileXMLFileIntoTheRecordTheLibraryReads) {
    ProfileConversion c = ConvertProfileXMLFile(XMLSource("acme_beam.VCtrl"), Home());
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.fixtureID, "Acme/Beam/16 bit");
    EXPECT_EQ(c.outputPath, Home() + "/Acme-Beam-16 bit.VPBin");
    const std::vector<uint8_t> record = ReadBytes(c.outputPath);
    ASSERT_GT(record.size(), 24u);
    EXPECT_EQ(Header(record)->classID, 189);
    EXPECT_EQ(Header(record)->subClassID, 0);
    EXPECT_EQ(Header(record)->version, 1);
    EXPECT_EQ(Header(record)->length, record.size());
    // Stamped with the profile's date (2017-05-06 05:08:09 UTC), not the hour of the conversion.
    EXPECT_EQ(Header(record)->stampSeconds, 515740089u);
    EXPECT_EQ(Header(record)->checkSum, VBlob::ComputeCheckSum(Header(record)));
    const std::vector<uint8_t> source = ReadBytes(XMLSource("acme_beam.VCtrl"));
    EXPECT_EQ(StoredXML(record), std::string(source.begin(), source.end()));

    // The same file gives the same record.
    ProfileConversion again = ConvertProfileXMLFile(XMLSource("acme_beam.VCtrl"), Home() + "/again.VPBin");
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(ReadBytes(again.outputPath), record);
}

TEST(ProfileConvert, TheInstalledFixtureRecordsAreTheirXMLSources) {
    struct Case {
        std::string record, xml;
    } cases[] = {
        {"Acme-Spot-Standard.VPBin", "acme_spot.VCtrl"},
        {"Duplicate Spot.VPBin", "acme_spot_newer.VCtrl"},
        {"Acme-Wash--.VPBin", "acme_wash.VCtrl"},
        {"sub/Acme-Beam-16 bit.VPBin", "acme_beam.VCtrl"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> record = ReadBytes(InstalledFolder() + "/" + c.record);
        ASSERT_GT(record.size(), 24u) << c.record;
        auto peek = VProfileXMLPeek::initWithPath(XMLSource(c.xml));
        ASSERT_TRUE(peek->isProfile()) << c.xml;
        EXPECT_EQ(VProfile::GetFixtureIDFromBlobPtr(Header(record)), peek->fixtureID()) << c.record;
        EXPECT_TRUE(VProfile::GetModDateFromBlobPtr(Header(record)).isEqual(peek->modDate())) << c.record;
        const std::vector<uint8_t> source = ReadBytes(XMLSource(c.xml));
        EXPECT_EQ(StoredXML(record), std::string(source.begin(), source.end())) << c.record;
    }
}

TEST(ProfileConvert, RefusesWhatIsNoProfile) {
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {InstalledFolder() + "/Acme-Spot.VQpat", "not a profile"},
        {InstalledFolder() + "/Broken.VQpat", "not readable as XML"},
        {Home() + "/missing.VCtrl", "not readable as XML"},
    };
    for (const auto& c : cases) {
        ProfileConversion r = ConvertProfileXMLFile(c.path, Home());
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(Home()))
        if (e.path().extension() == ".VPBin") written.push_back(e.path().string());
    EXPECT_TRUE(written.empty());
}

TEST(ProfileConvert, TheToolConvertsFilesAndSaysWhatFailed) {
    const char* build = std::getenv("PX_BUILD_DIR");
    const std::string tool = std::string(build ? build : "") + "/tools/profile-convert/profile_convert";
    if (!build || !fs::exists(tool)) PX_MISSING_INSTALL("the profile_convert tool is not built");
    const std::string out = Home() + "/records";
    fs::create_directories(out);
    const std::string quiet = " >/dev/null 2>&1";
    EXPECT_EQ(RunCommand("'" + tool + "' -o '" + out + "' '" + XMLSource("acme_spot.VCtrl") + "' '" +
                         XMLSource("acme_wash.VCtrl") + "'" + quiet),
              0);
    ProfileConversion here = ConvertProfileXMLFile(XMLSource("acme_wash.VCtrl"), Home() + "/here.VPBin");
    ASSERT_TRUE(here.ok) << here.error;
    EXPECT_EQ(ReadBytes(out + "/Acme-Wash--.VPBin"), ReadBytes(here.outputPath));
    EXPECT_TRUE(fs::exists(out + "/Acme-Spot-Standard.VPBin"));
    EXPECT_EQ(
        RunCommand("'" + tool + "' -o '" + out + "' '" + InstalledFolder() + "/Acme-Spot.VQpat'" + quiet), 1);
    EXPECT_EQ(RunCommand("'" + tool + "'" + quiet), 2);
    EXPECT_EQ(RunCommand("'" + tool + "' -o '" + out + "/one.VPBin' '" + XMLSource("acme_spot.VCtrl") +
                         "' '" + XMLSource("acme_wash.VCtrl") + "'" + quiet),
              2);
}

// A damaged profile through the real tool: a channel no parameter record can
// hold (300 would be channel 44) is said once and the parameter has none;
// the rest of the profile is as written.
TEST(ProfileConvert, TheToolSaysWhichNumberItCouldNotTakeAndLeavesItOut) {
    const char* build = std::getenv("PX_BUILD_DIR");
    const std::string tool = std::string(build ? build : "") + "/tools/profile-convert/profile_convert";
    if (!build || !fs::exists(tool)) PX_MISSING_INSTALL("the profile_convert tool is not built");
    const std::vector<uint8_t> source = ReadBytes(XMLSource("acme_wash.VCtrl"));
    std::string xml(source.begin(), source.end());
    const std::string zoom = "param_name=\"Zoom\" label=\"Zoom\" dmx_channel=\"2\"";
    ASSERT_NE(xml.find(zoom), std::string::npos);
    xml.replace(xml.find(zoom), zoom.size(), "param_name=\"Zoom\" label=\"Zoom\" dmx_channel=\"300\"");
    const std::string damaged = Home() + "/damaged.VCtrl", record = Home() + "/damaged.VPBin",
                      said = Home() + "/said.txt";
    WriteBytes(damaged, std::vector<uint8_t>(xml.begin(), xml.end()));
    ASSERT_EQ(RunCommand("'" + tool + "' -o '" + record + "' '" + damaged + "' >'" + said + "' 2>&1"), 0);

    const std::vector<uint8_t> log = ReadBytes(said);
    std::istringstream lines(std::string(log.begin(), log.end()));
    int warnings = 0;
    for (std::string line; std::getline(lines, line);)
        warnings +=
            line == "Warning: profile parameter 'Zoom' dmx_channel 300 is out of range; the default is used";
    EXPECT_EQ(warnings, 1) << std::string(log.begin(), log.end());

    std::vector<uint8_t> bytes = ReadBytes(record);
    ASSERT_GT(bytes.size(), 24u);
    auto* copy = static_cast<BlobHeader*>(std::malloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    TRef<VProfile*> profile(new VProfile(TRef<VBlob*>(new VBlob(copy, 0, false))));
    ParamInfo intensity{}, zoomInfo{};
    ASSERT_TRUE(profile->GetParamInfo(1, intensity));
    ASSERT_TRUE(profile->GetParamInfo(12, zoomInfo));
    EXPECT_EQ(intensity.mDmxChannelOffset, 0);
    EXPECT_EQ(zoomInfo.mDmxChannelOffset, -1);
    EXPECT_EQ(profile->mLumPInfo.mNumDMXAddresses, 2);
}
