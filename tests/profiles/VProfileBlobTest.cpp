#include "ProfileTestSupport.h"

#include "profiles/VProfileResources.h"
#include "profiles/VWheelConfig.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "runtime/SbPGlue.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlPropertyList.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace profiletest;
namespace fs = std::filesystem;

namespace {

// A profile blob whose descriptors the function writes.
TRef<VBlob*> MakeBlob(const std::function<void(VCDescStream&)>& write) {
    VOBufferStream out(256);
    out.WriteBlobHeader(189, 0, 1, 0);
    VCDescStream d(&out, false);
    write(d);
    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    out.WriteAtPosition(out.GetPosition(), 20u);
    auto* h = reinterpret_cast<BlobHeader*>(out.DetachBuffer());
    VBlob::SetTimeStamp(h);
    return BlobOf(h);
}

void WriteID(VCDescStream& d, const std::string& m, const std::string& f, const std::string& o) {
    d.OpenList(1);
    d.WriteCFString(27, platform::PlString(m));
    d.WriteCFString(28, platform::PlString(f));
    d.WriteCFString(29, platform::PlString(o));
    d.CloseList();
}

void WriteXML(VCDescStream& d, const std::string& xml) {
    d.WriteCompressedData(4, xml.data(), static_cast<uint32_t>(xml.size()));
}

// Parameters 2 and 3 and eight more: ten records.
std::string TenParameters() {
    const char* names[] = {"Intensity", "Pan",   "Tilt", "Color_1",    "Color_2",
                           "Beam",      "Frost", "Zoom", "Gobo_Wheel", "Prism"};
    std::string xml = "<profile><mappings>";
    int ch = 1;
    for (const char* n : names)
        xml += std::string("<param param_name=\"") + n + "\" dmx_channel=\"" + std::to_string(ch++) + "\"/>";
    return xml + "</mappings></profile>";
}

} // namespace

class ProfileBlob : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestFolders();
        // The profile groups are read once per run: every test sees the same file.
        platform::PlDictionary groups = platform::PlDictionary::dictionaryWith(
            {{"Acme", platform::PlArray::arrayWithObjects({platform::PlString("Beam 1")})},
             {"Bright", platform::PlArray::arrayWithObjects(
                            {platform::PlString("Old Spot"), platform::PlString("X")})}});
        ASSERT_TRUE(platform::PlPropertyList::writeToFile(groups, *ProfileGroupPlistPath(),
                                                          platform::PlPropertyListFormat::XML));
    }
};

TEST_F(ProfileBlob, AnIdentityFromALegacyName) {
    std::string name = "Lost Spot";
    auto blob = MakeBlob([&](VCDescStream& d) { d.WriteCFString(1, platform::PlString(name)); });
    TRef<VProfile*> p(new VProfile(blob));
    EXPECT_EQ(p->GetID(), "-/Lost Spot/Legacy");
    EXPECT_STREQ(p->GetHIName().cstr(), "--Lost Spot-Legacy");
    EXPECT_EQ(p->GetLegacyName(), "Lost Spot");
    EXPECT_EQ(VProfile::GetFixtureIDFromBlobPtr(blob->GetHeader()), "");
    EXPECT_TRUE(p->IsPlaceholder()); // no XML
    EXPECT_TRUE(p->mModDate.isNil());
    // Without a date in the blob its reader answers now.
    platform::PlDate now = VProfile::GetModDateFromBlobPtr(blob->GetHeader());
    EXPECT_LT(std::fabs(now.timeIntervalSinceNow()), 5.0);
}

TEST_F(ProfileBlob, LegacyNamesFindTheirManufacturerInTheProfileGroups) {
    EXPECT_EQ(VProfile::GetDeviceManufacturer("Old Spot"), "Bright");
    EXPECT_EQ(VProfile::GetDeviceManufacturer("Nobody"), "");
    std::string name = "Beam 1";
    TRef<VProfile*> p(
        new VProfile(MakeBlob([&](VCDescStream& d) { d.WriteCFString(1, platform::PlString(name)); })));
    EXPECT_EQ(p->GetID(), "Acme/Beam 1/Legacy");
    EXPECT_EQ(p->GetIDManufacturer(), "Acme");
    EXPECT_EQ(p->GetIDOption(), "Legacy");
}

TEST_F(ProfileBlob, DamagedBlobsAreRefused) {
    struct Case {
        const char* name;
        TRef<VBlob*> blob;
    } cases[] = {
        {"no blob", nullptr},
        {"no payload", TRef<VBlob*>(new VBlob(189, 0, 0, 1, 0))},
        {"a descriptor running past the end",
         [] {
             auto b =
                 MakeBlob([](VCDescStream& d) { d.WriteCFData(14, platform::PlData::dataWithLength(100)); });
             // The data is written compressed: cut into the descriptor itself.
             b->GetHeader()->length -= 10;
             return b;
         }()},
        {"garbage", TRef<VBlob*>(new VBlob("\xFF\xFF\xFF\xFF\xFF\xFF", 6, 189, 0, 0, 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool thrown = false;
        try {
            VProfile p(c.blob);
        } catch (uint16_t code) {
            thrown = true;
            EXPECT_EQ(code, 1650);
        }
        EXPECT_TRUE(thrown);
    }
}

// The stream check's results up to 0xFFFF are remarks, not errors: a real
// profile with spare bytes behind its end, or with nothing in it, loads.
TEST_F(ProfileBlob, RemarksOfTheStreamCheckDoNotRefuseABlob) {
    BlobHeader* h = VProfile::BuildBlobFromXMLFile(DataPath("scroller.VCtrl"), "Test Works/Scroller/Standard",
                                                   platform::PlDate::date(), {}, {});
    ASSERT_TRUE(h);
    const uint32_t length = h->length;
    h = static_cast<BlobHeader*>(std::realloc(h, length + 16));
    ASSERT_TRUE(h);
    std::memset(reinterpret_cast<uint8_t*>(h) + length, 0, 16);
    h->length = length + 16;
    VBlob::SetTimeStamp(h);
    TRef<VBlob*> spare = BlobOf(h);
    ASSERT_NE(VCDesc::SanityCheck(spare->GetDataPtr(), spare->GetDataLength(), 0xFFFF, false), 0u);
    TRef<VProfile*> p(new VProfile(spare));
    EXPECT_FALSE(p->IsPlaceholder());
    EXPECT_FALSE(p->mParams.empty());
    EXPECT_EQ(p->GetID(), "Test Works/Scroller/Standard");

    TRef<VProfile*> empty(new VProfile(MakeBlob([](VCDescStream&) {})));
    EXPECT_TRUE(empty->IsPlaceholder());
    EXPECT_TRUE(empty->mParams.empty());
}

TEST_F(ProfileBlob, CountsAndStreamSizesWithTheImpliedFocus) {
    auto blob = MakeBlob([](VCDescStream& d) {
        WriteID(d, "M", "Ten", "-");
        WriteXML(d, TenParameters());
    });
    TRef<VProfile*> p(new VProfile(blob));
    EXPECT_FALSE(p->IsPlaceholder());
    EXPECT_EQ(p->mParams.size(), 10u);
    EXPECT_EQ(p->mLumPInfo.mParamCount, 11);
    EXPECT_TRUE(p->mLumPInfo.mParamBits.HasParam(4));
    EXPECT_TRUE(p->mCuePresetTwoByteValueBits.HasParam(4));
    EXPECT_EQ(p->mLumPInfo.mStatusParamFlagSize, 2);
    EXPECT_EQ(p->mLumPInfo.mPresetParamFlagSize, 2);
    StatusEntryProfileInfo info;
    p->GetStatusEntryInfo(info);
    const uint32_t bitmapBytes = info.bitmapBytes, presetHeaderLength = info.presetHeaderLength;
    EXPECT_EQ(bitmapBytes, 2u);
    EXPECT_EQ(presetHeaderLength, 2u);
    EXPECT_TRUE(info.usedParams == p->mLumPInfo.mParamBits);
    EXPECT_EQ(p->GetFileDeviceType(), 0);
    ParamInfo r;
    EXPECT_TRUE(p->GetParamInfo(14, r));
    EXPECT_EQ(r.mDmxChannelOffset, 8);
    EXPECT_FALSE(p->GetParamInfo(4, r)); // counted, but without a record
    EXPECT_TRUE(p->ParamExists(14, false));
    EXPECT_FALSE(p->ParamExists(14, true));
    EXPECT_STREQ(p->GetParamName(14).cstr(), "Gobo_Wheel");
    TypeLabelNames labels[kNumProfileParams];
    EXPECT_TRUE(p->GetProfileLabels(labels));
    EXPECT_STREQ(labels[13].encoderName, "Gobo_Wh");
}

TEST_F(ProfileBlob, TwoRecordsOfOneIDFindTheFirst) {
    TRef<VProfile*> p(new VProfile());
    ParamInfo a{}, b{};
    a.mParamID = b.mParamID = 12;
    a.mDmxChannelOffset = 1;
    b.mDmxChannelOffset = 2;
    b.mMoreDataFlags = 0x80;
    p->mParams = {a, b};
    ParamInfo r;
    ASSERT_TRUE(p->GetParamInfo(12, r));
    EXPECT_EQ(r.mDmxChannelOffset, 1);
    EXPECT_EQ(p->GetInfoByParamID(12)->mDmxChannelOffset, 1);
    EXPECT_FALSE(p->ParamExists(12, true)); // only the first is asked
}

TEST_F(ProfileBlob, ADocumentWithoutADateLeavesNone) {
    auto blob = MakeBlob([](VCDescStream& d) {
        WriteID(d, "M", "F", "O");
        d.WriteUInt32(2, 3600000000u);
        WriteXML(d, "<profile/>");
    });
    TRef<VProfile*> p(new VProfile(blob));
    EXPECT_TRUE(p->GetModDate().isNil());
    EXPECT_FALSE(p->IsPlaceholder());
    EXPECT_DOUBLE_EQ(VProfile::GetModDateFromBlobPtr(blob->GetHeader()).timeIntervalSinceReferenceDate(),
                     3600000000.0 - 3061152000.0);
    // XML that nothing can read still ends the placeholder.
    TRef<VProfile*> unreadable(new VProfile(MakeBlob([](VCDescStream& d) { WriteXML(d, "<<<"); })));
    EXPECT_FALSE(unreadable->IsPlaceholder());
    EXPECT_TRUE(unreadable->mParams.empty());
}

TEST_F(ProfileBlob, DatesBefore2001SurviveTheRoundTrip) {
    // 1999-06-01: the seconds since 1904 are below the offset to 2001.
    platform::PlDate old = profilexml::DateWithXMLDateString("1999-06-01T12:00:00+00:00");
    BlobHeader* h = VProfile::BuildBlobFromXMLFile(DataPath("scroller.VCtrl"), "a/b/c", old, {}, {});
    ASSERT_TRUE(h);
    TRef<VBlob*> blob = BlobOf(h);
    EXPECT_TRUE(VProfile::GetModDateFromBlobPtr(h).isEqual(old));
    TRef<VProfile*> p(new VProfile());
    p->mModDate = old;
    EXPECT_EQ(p->GetModDateUInt32(), 3011083200u);
}

TEST_F(ProfileBlob, DeprecationIsWrittenOnceAndKeepsTheConfiguration) {
    const std::map<std::string, std::string> paths = {{"config/wheels.xml", "default_configuration"}};
    TRef<VProfile*> p =
        ProfileFromXMLFile(DataPath("moving_head/moving_head.VCtrl"), "Test Works/Spot 300/16 bit", paths);
    ASSERT_FALSE(p->IsDeprecated());
    // The changed blob goes to the open show through the model queue.
    SbPGlue::CreateQueueRecord();
    SbTaskQueue* model = SbTaskQueue::Create();
    SbPGlue::SetQueue(kModelQueueID, model);
    auto drain = [&] {
        std::vector<std::string> records;
        SbQueueEntry e;
        while (model->Wait(e, 0)) {
            const auto* h = reinterpret_cast<const BlobHeader*>(e.w2);
            records.emplace_back(reinterpret_cast<const char*>(h), h->length);
            SbFreeQueueEntry(e);
        }
        return records;
    };
    const BlobHeader* before = p->GetBlob()->GetHeader();
    platform::PlData ring = p->GetDeviceInfo()->wheelConfig()->dataForPath("gobos/ring.jpg");
    ASSERT_NE(ring.length(), 0u);
    p->MarkProfileAsDeprecated();
    // The profile holds the new blob (the old one is gone) and stays as it was.
    EXPECT_NE(p->GetBlob()->GetHeader(), before);
    auto saved = drain();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], std::string(reinterpret_cast<const char*>(p->GetBlob()->GetHeader()),
                                    p->GetBlob()->GetHeader()->length));
    EXPECT_FALSE(p->IsDeprecated());
    EXPECT_TRUE(p->GetDeviceInfo()->wheelConfig()->dataForPath("gobos/ring.jpg").isEqual(ring));
    EXPECT_FALSE(p->GetDeviceInfo()->imageForPath("models/none.obj"));
    const BlobHeader* h = p->GetBlob()->GetHeader();
    EXPECT_EQ(h->classID, 189);
    EXPECT_EQ(VBlob::Sanity(h, 189, 0, 0, 0), 0u);
    // The new blob reads back deprecated, with everything else as before.
    TRef<VProfile*> again(new VProfile(p->GetBlob()));
    EXPECT_TRUE(again->IsDeprecated());
    EXPECT_EQ(again->GetID(), p->GetID());
    EXPECT_EQ(again->mParams.size(), p->mParams.size());
    EXPECT_EQ(again->GetDeviceInfo()->wheelConfig()->valueRanges().size(), 1u);
    const BlobHeader* deprecatedBlob = again->GetBlob()->GetHeader();
    again->MarkProfileAsDeprecated();
    EXPECT_EQ(again->GetBlob()->GetHeader(), deprecatedBlob); // nothing written twice
    EXPECT_TRUE(drain().empty());
    SbPGlue::SetQueue(kModelQueueID, nullptr);
    SbTaskQueue::Delete(model);
}

TEST_F(ProfileBlob, LegacySectionsGoToTheirReader) {
    static std::vector<std::pair<uint16_t, std::string>> seen;
    seen.clear();
    VProfile::InstallLegacySectionReader([](VProfile&, uint16_t key, const platform::PlData& section) {
        seen.emplace_back(key, Text(section));
    });
    auto blob = MakeBlob([](VCDescStream& d) {
        d.WriteCompressedData(5, "binary", 6);
        d.WriteCompressedData(26, "labels", 6);
        d.WriteCompressedData(40, "other", 5);
    });
    TRef<VProfile*> p(new VProfile(blob));
    VProfile::InstallLegacySectionReader(nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, std::string>>{{5, "binary"}, {26, "labels"}}));
    // Without an installed reader the built-in one reads them, and refuses
    // a luminaire section of an unknown version.
    EXPECT_THROW(TRef<VProfile*>(new VProfile(blob)), int32_t);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ProfileBlob, ResourcePathsStayInsideTheirFolders) {
    // A profile folder with files inside, beside and linked out of it, and a
    // library folder with a file of its own.
    const fs::path root = Home() + "/profiles";
    fs::create_directories(root / "inside");
    std::ofstream(root / "p.VCtrl") << "<profile/>";
    std::ofstream(root / "inside" / "part.obj") << "inside";
    std::ofstream(Home() + "/secret.obj") << "secret";
    fs::create_symlink(Home() + "/secret.obj", root / "link.obj");
    auto library = ProfileLibraryFolder();
    ASSERT_TRUE(library);
    std::ofstream(fs::path(*library) / "shared.obj") << "shared";
    fs::create_directories(root / "big.obj"); // a folder is no file

    const std::map<std::string, std::string> paths = {
        {"inside/part.obj", "model_3d_head"}, {"../secret.obj", "model_3d_yoke"},
        {"link.obj", "model_3d_hook"},        {"/shared.obj", "model_3d_whole"},
        {"/../secret.obj", "model_3d_a"},     {"inside/../../secret.obj", "model_3d_b"},
        {"missing.obj", "model_3d_c"},        {"big.obj", "model_3d_d"},
    };
    TRef<VProfile*> p = ProfileFromXMLFile((root / "p.VCtrl").string(), "a/b/c", paths);
    const VProfileDeviceInfo& info = *p->GetDeviceInfo();
    EXPECT_EQ(info.paths(), (std::map<std::string, std::string>{{"/shared.obj", "model_3d_whole"},
                                                                {"inside/part.obj", "model_3d_head"}}));
    EXPECT_EQ(Text(info.dataForPath("/shared.obj")), "shared");
    EXPECT_EQ(Text(GetModelPartFromPath((root / "inside" / "part.obj").string())), "inside");
    EXPECT_TRUE(GetModelPartFromPath((root / "missing.obj").string()).isNil());
    EXPECT_TRUE(GetModelPartFromData(platform::PlData::data()).isNil());
    for (const char* path : {"../secret.obj", "link.obj", "/../secret.obj"})
        EXPECT_EQ(info.dataForPath(path).length(), 0u) << path;
}

TEST_F(ProfileBlob, AnUnreadableFileStillGivesABlob) {
    BlobHeader* h =
        VProfile::BuildBlobFromXMLFile(Home() + "/nothing.VCtrl", "a/b", platform::PlDate(), {}, {});
    ASSERT_TRUE(h);
    TRef<VBlob*> blob = BlobOf(h);
    std::vector<uint16_t> keys;
    const uint8_t* payload = static_cast<const uint8_t*>(blob->GetDataPtr());
    for (VCDesc d = VCDesc::CreateVCDesc(payload, blob->GetDataLength()); !d.IsTerminator();
         d = d.NextDesc()) {
        keys.push_back(d.GetKey());
        if (d.GetKey() == 1) {
            EXPECT_TRUE(d.FirstItem().IsTerminator()); // fewer than three components
        }
        if (d.GetKey() == 2) {
            EXPECT_EQ(d.ToUInt32(), 0u);
        }
    }
    EXPECT_EQ(keys, (std::vector<uint16_t>{1, 2, 30, 12}));
    TRef<VProfile*> p(new VProfile(blob));
    EXPECT_TRUE(p->IsPlaceholder());
    EXPECT_EQ(p->GetID(), "");
    EXPECT_EQ(p->GetIDFixture(), "");
    EXPECT_EQ(p->GetHIName().Length(), 0);
}
