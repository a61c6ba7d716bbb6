// The three profile fixtures of tests/data/profiles: their parameter tables,
// labels, scripts and groups, and the class-189 blob built from each.

#include "ProfileTestSupport.h"

#include "profiles/VProfileConfigXMLPeek.h"
#include "profiles/VProfileParam.h"
#include "profiles/VProfileRepresentations.h"
#include "profiles/VProfileValueMacro.h"
#include "profiles/VProfileValueRange.h"
#include "profiles/VWheelConfig.h"

#include "foundation/VCDesc.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlString.h"

#include <zlib.h>

#include <cstring>

using namespace profiletest;
using platform::PlArray;
using platform::PlDictionary;

namespace {

// One expected parameter record, field by field.
struct Row {
    uint8_t id;
    int8_t dmx;
    uint16_t min, max, home, defOne, defTwo;
    uint8_t sensitivity, flags, extraCode, extraValue;
    int8_t fine;
    uint8_t more;
};

void ExpectRecords(const VProfile& p, const std::vector<Row>& rows) {
    ASSERT_EQ(p.mParams.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParamInfo& r = p.mParams[i];
        const Row& e = rows[i];
        SCOPED_TRACE("parameter " + std::to_string(e.id));
        EXPECT_EQ(r.mParamID, e.id);
        EXPECT_EQ(r.mDmxChannelOffset, e.dmx);
        EXPECT_EQ(r.mEncoderMinVal, e.min);
        EXPECT_EQ(r.mEncoderMaxVal, e.max);
        EXPECT_EQ(r.mHomeVal, e.home);
        EXPECT_EQ(r.mDefaultOne, e.defOne);
        EXPECT_EQ(r.mDefaultTwo, e.defTwo);
        EXPECT_EQ(r.mEncoderSensitivity, e.sensitivity);
        EXPECT_EQ(r.mParamFlags, e.flags);
        EXPECT_EQ(r.mExtraCode, e.extraCode);
        EXPECT_EQ(r.mExtraValue, e.extraValue);
        EXPECT_EQ(r.mExtraDMXAddressOffset, e.fine);
        EXPECT_EQ(r.mMoreDataFlags, e.more);
    }
}

struct Labels {
    uint8_t id;
    const char* encoder;
    const char* top;
    const char* bottom;
};

void ExpectLabels(const VProfile& p, const std::vector<Labels>& rows) {
    for (int i = 0; i < kNumProfileParams; ++i) {
        const TypeLabelNames& l = p.mProfileLabels[i];
        const Labels* e = nullptr;
        for (const auto& r : rows)
            if (r.id == i + 1) e = &r;
        SCOPED_TRACE("labels of parameter " + std::to_string(i + 1));
        EXPECT_STREQ(l.encoderName, e ? e->encoder : "--");
        EXPECT_STREQ(l.defaultOne, e ? e->top : "");
        EXPECT_STREQ(l.defaultTwo, e ? e->bottom : "");
        EXPECT_STREQ(l.dynamicName, "--");
    }
}

VFuncFilter Params(std::initializer_list<int> ids) {
    VFuncFilter f;
    for (int id : ids) f.SetParam(id);
    return f;
}

double UTC(int y, int mo, int d, int h, int mi, int s) {
    // Seconds since 2001-01-01 of a UTC time, by counting days.
    auto days = [](int y, int m, int d) {
        y -= m <= 2;
        int era = y / 400, yoe = y - era * 400;
        int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    };
    return (days(y, mo, d) - days(2001, 1, 1)) * 86400.0 + h * 3600 + mi * 60 + s;
}

// The profile of a fixture built through its blob, the way the library
// builds one, and directly from the file; both must agree.
struct Loaded {
    TRef<VProfile*> viaBlob;
    TRef<VProfile*> direct;
};

Loaded Load(const std::string& name, const std::string& id,
            const std::map<std::string, std::string>& paths = {}) {
    Loaded l;
    l.viaBlob = ProfileFromXMLFile(DataPath(name), id, paths);
    l.direct = TRef<VProfile*>(new VProfile());
    l.direct->mDeviceInfo->setFixtureID(id);
    l.direct->ImportXMLFile(DataPath(name));
    return l;
}

void ExpectSameRecord(const VProfile& a, const VProfile& b) {
    ASSERT_EQ(a.mParams.size(), b.mParams.size());
    EXPECT_EQ(0, std::memcmp(a.mParams.data(), b.mParams.data(), a.mParams.size() * sizeof(ParamInfo)));
    EXPECT_EQ(0, std::memcmp(a.mProfileLabels, b.mProfileLabels, sizeof a.mProfileLabels));
    EXPECT_EQ(0, std::memcmp(&a.mStatusEntryInfo, &b.mStatusEntryInfo, sizeof a.mStatusEntryInfo));
    EXPECT_EQ(a.mLumPInfo.mConfigFlags, b.mLumPInfo.mConfigFlags);
    EXPECT_EQ(a.mLumPInfo.mNumDMXAddresses, b.mLumPInfo.mNumDMXAddresses);
    EXPECT_EQ(a.mStartSteps, b.mStartSteps);
    EXPECT_EQ(a.mResetSteps, b.mResetSteps);
    EXPECT_TRUE(a.mModDate.isEqual(b.mModDate));
}

} // namespace

class ProfileFixtures : public ::testing::Test {
protected:
    void SetUp() override { UseTestFolders(); }
};

TEST_F(ProfileFixtures, MediaLayerParameters) {
    Loaded l = Load("media_layer.VCtrl", "Test Works/Media Layer/Basic");
    const VProfile& p = *l.viaBlob;
    EXPECT_FALSE(p.IsPlaceholder());
    // Intensity keeps its 8-bit range although it is 16 bits wide; In_Frame's
    // range limits are coarse bytes of its 16-bit value.
    ExpectRecords(p, {
                         {1, 0, 0, 255, 0, 0, 0, 1, 0x00, 0, 0, 1, 0x20},
                         {25, 2, 0, 255, 1, 0, 0, 1, 0x04, 0, 0, -1, 0x00},
                         {26, 3, 0, 255, 0, 0, 0, 1, 0x00, 0, 0, -1, 0x00},
                         {49, 6, 0, 255, 0, 15, 64, 4, 0x02, 0, 0, -1, 0x00},
                         {50, 7, 0, 255, 128, 127, 0, 1, 0x00, 0, 0, -1, 0x00},
                         {51, 4, 0, 65280, 0, 0, 0, 60, 0x88, 0, 0, -1, 0x40},
                     });
    ExpectLabels(p, {{1, "Dimmer", "", ""},
                     {25, "Folder", "", ""},
                     {26, "File", "", ""},
                     {49, "Mode", "Loop", "Play On"},
                     {50, "Speed", "Normal", "--"},
                     {51, "In", "", ""}});
    const LumPInfo& lum = p.mLumPInfo;
    EXPECT_EQ(lum.mNumDMXAddresses, 8);
    EXPECT_EQ(lum.mConfigFlags, 0x200556u | 0x100080u);
    EXPECT_EQ(lum.mFocusType, kFocusTypeNone);
    EXPECT_EQ(lum.mParamCount, 6);
    EXPECT_EQ(lum.mParamBits, Params({1, 25, 26, 49, 50, 51}));
    EXPECT_EQ(lum.mTwoByteValueBits, Params({51}));
    EXPECT_EQ(p.mCuePresetTwoByteValueBits, Params({51}));
    EXPECT_TRUE(p.mTwoBytePaletteBits.IsEmpty());
    EXPECT_EQ(lum.mStatusParamFlagSize, 1);
    EXPECT_EQ(lum.mPresetParamFlagSize, 2);
    EXPECT_EQ(lum.mCueParamFlagSize, 1);
    EXPECT_STREQ(p.mShortName.cstr(), "MLayer");
    EXPECT_EQ(p.mTags, (std::vector<std::string>{"media", "layer"}));
    EXPECT_EQ(p.mIconPath, "icons/layer.svg");
    EXPECT_EQ(p.GetDeviceInfo()->profileStatus().value_or(""), "released");
    // The root's date wins over the chronicle's.
    EXPECT_DOUBLE_EQ(p.mModDate.timeIntervalSinceReferenceDate(), UTC(2014, 3, 5, 9, 20, 30));
    EXPECT_STREQ(p.GetHIName().cstr(), "Test Works-Media Layer-Basic");
    ExpectSameRecord(p, *l.direct);
}

TEST_F(ProfileFixtures, MediaLayerValuesMacrosAndGroups) {
    Loaded l = Load("media_layer.VCtrl", "Test Works/Media Layer/Basic");
    const VProfileDeviceInfo& info = *l.viaBlob->GetDeviceInfo();
    auto mode = info.valueRangeForID("playmode_choice");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->type(), VProfileValueRange::kTypeSlotted);
    struct V {
        const char* id;
        const char* label;
        uint16_t low, high, select, position;
    } values[] = {{"playmode_loop", "Loop", 0, 31, 15, 1},
                  {"playmode_once", "Play Once", 32, 96, 64, 2},
                  {"playmode_pause", "Pause", 97, 160, 128, 3},
                  {"playmode_backwards_bounce", "bounce", 161, 255, 192, 4}};
    ASSERT_EQ(mode->values().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const VProfileValue& v = *mode->values()[i];
        SCOPED_TRACE(values[i].id);
        EXPECT_EQ(v.globalID(), values[i].id);
        EXPECT_EQ(v.label(), values[i].label);
        EXPECT_EQ(v.lowLimit(), values[i].low);
        EXPECT_EQ(v.highLimit(), values[i].high);
        EXPECT_EQ(v.select(), values[i].select);
        EXPECT_EQ(v.position(), values[i].position);
        EXPECT_EQ(v.paramID(), 49);
    }
    EXPECT_EQ(mode->values()[3]->activeSetMod(1).value_or(""), "Reverse");
    ASSERT_EQ(mode->valueMacros().size(), 1u);
    const VProfileValueMacro& cue = *mode->valueMacros()[0];
    EXPECT_EQ(cue.position(), 7); // two places after the last value
    ASSERT_EQ(cue.steps().size(), 2u);
    // The steps learnt their channels once every parameter was known.
    EXPECT_EQ(dynamic_cast<const VProfileMacroStep&>(*cue.steps()[0]).dmxChannel(), 7);
    EXPECT_EQ(dynamic_cast<const VProfileMacroStep&>(*cue.steps()[1]).dmxChannel(), 5);

    auto speed = info.valueRangeForID("speed_range");
    ASSERT_TRUE(speed);
    ASSERT_EQ(speed->shortcuts().size(), 3u);
    EXPECT_EQ(speed->shortcuts()[0]->select(), 0);
    EXPECT_EQ(speed->shortcuts()[0]->label(), "stop");
    EXPECT_EQ(speed->shortcuts()[1]->select(), 127);
    EXPECT_EQ(speed->shortcuts()[2]->select(), 255);

    ASSERT_TRUE(info.userProfileMacros());
    const auto& macros = *info.userProfileMacros();
    ASSERT_EQ(macros.size(), 2u);
    EXPECT_EQ(macros[0]->longLabel(), "Reset Layer");
    EXPECT_EQ(macros[0]->position(), 1);
    EXPECT_EQ(macros[1]->position(), 2);
    ASSERT_EQ(macros[0]->steps().size(), 4u); // the comment and the unknown element are no steps
    EXPECT_EQ(dynamic_cast<const VProfileMacroDelay&>(*macros[0]->steps()[1]).fixtureDelay(), 0x8002);
    EXPECT_EQ(dynamic_cast<const VProfileMacroAction&>(*macros[0]->steps()[2]).action(), "clear_cache");
    EXPECT_EQ(dynamic_cast<const VProfileMacroStep&>(*macros[0]->steps()[3]).dmxChannel(), 1);

    const VProfileRepresentations& reps = *info.representations();
    ASSERT_EQ(reps.superPalettes().size(), 1u);
    EXPECT_EQ(reps.superPalettes()[0]->style(), "media");
    EXPECT_EQ(reps.superPalettes()[0]->objects(), (std::vector<std::string>{"Folder", "File"}));
    PlDictionary media = reps.mediaWindowInfo();
    ASSERT_FALSE(media.isNil());
    EXPECT_EQ(media.stringForKey("playmode").str(), "Play_Mode");
    PlDictionary tabs = media.dictionaryForKey("tab");
    EXPECT_EQ(tabs.count(), 1u);
    EXPECT_EQ(tabs.dictionaryForKey("1").stringForKey("library_param").str(), "Misc_1");
    EXPECT_TRUE(tabs.dictionaryForKey("1").boolForKey("show_icon"));
    EXPECT_EQ(reps.helmarGroups().description().str(),
              PlArray::arrayWithObjects(
                  {platform::PlString("Layer"), platform::PlString(".Tab"),
                   PlDictionary::dictionaryWith({{"Name", platform::PlString("Dimmer")}}),
                   PlDictionary::dictionaryWith({{"Name", platform::PlString("Play Mode")}}),
                   PlArray::arrayWithObjects(
                       {platform::PlString("Media"),
                        PlDictionary::dictionaryWith({{"Name", platform::PlString("Folder")}})})})
                  .description()
                  .str());
    EXPECT_FALSE(info.dependenciesCorrupt());
}

TEST_F(ProfileFixtures, MovingHeadParametersScriptsAnd3D) {
    const std::map<std::string, std::string> paths = {{"icons/head.svg", "icon"},
                                                      {"config/wheels.xml", "default_configuration"},
                                                      {"models/head.obj", "model_3d_head"},
                                                      {"../outside.obj", "model_3d_yoke"}};
    Loaded l = Load("moving_head/moving_head.VCtrl", "Test Works/Spot 300/16 bit", paths);
    const VProfile& p = *l.viaBlob;
    ExpectRecords(p, {
                         {1, 4, 0, 255, 0, 0, 0, 1, 0x00, 0, 0, -1, 0x00},
                         {2, 0, 0, 65280, 32768, 0, 0, 60, 0x08, 0, 0, 1, 0x00},
                         {3, 2, 0, 65535, 32768, 0, 0, 60, 0x08, 0, 0, -1, 0x00},
                         {5, 6, 0, 255, 0, 0, 0, 1, 0x40, 0, 0, -1, 0x00},
                         {13, 5, 0, 255, 255, 255, 0, 1, 0x01, 0, 0, -1, 0x00},
                         {14, 7, 0, 255, 0, 0, 0, 1, 0x20, 0, 0, -1, 0x00},
                         {25, 8, 0, 255, 0, 0, 0, 1, 0x00, 1, 9, -1, 0x00},
                     });
    ExpectLabels(p, {{1, "Dim", "", ""},
                     {2, "Pan", "", ""},
                     {3, "Tilt", "", ""},
                     {5, "Color", "", ""},
                     {13, "Shut", "Open", "Closed"},
                     {14, "Gobo", "", ""},
                     {25, "Control", "", ""}});
    const LumPInfo& lum = p.mLumPInfo;
    EXPECT_EQ(lum.mFocusType, kFocusTypeMovingHead);
    EXPECT_EQ(lum.mConfigFlags, 0x200556u | 0x40000u | 0x200u | 0xE0000u);
    EXPECT_EQ(lum.mNumDMXAddresses, 10);
    // Pan and tilt bring the 3D focus along: counted, two bytes in streams.
    EXPECT_EQ(lum.mParamCount, 8);
    EXPECT_EQ(lum.mParamBits, Params({1, 2, 3, 4, 5, 13, 14, 25}));
    EXPECT_EQ(lum.mTwoByteValueBits, Params({2, 3}));
    EXPECT_EQ(p.mCuePresetTwoByteValueBits, Params({2, 3, 4}));
    EXPECT_EQ(p.mTwoBytePaletteBits, Params({5}));
    EXPECT_EQ(lum.mPresetParamFlagSize, 2);
    EXPECT_EQ(p.mStartSteps, (std::vector<uint16_t>{0x08E6, 0x8005, 0x0800}));
    EXPECT_EQ(p.mDouseSteps, (std::vector<uint16_t>{0x08FA, 0x8003, 0x0800}));
    EXPECT_EQ(p.mResetSteps, (std::vector<uint16_t>{0x08C8, 0x8008})); // the unknown parameter gives no word
    // The shutter values come from the shutter's named values, not info_3d.
    EXPECT_EQ(lum.mOpenShutterValue, 255);
    EXPECT_EQ(lum.mClosedShutterValue, 0);
    const Lu3DProfileHeader& h = p.mLu3DInfo.mProfileHeader;
    EXPECT_FLOAT_EQ(h.maxZoomRatio, 4);
    EXPECT_FLOAT_EQ(h.minBeamAngle, 12.5f);
    EXPECT_FLOAT_EQ(h.maxBeamAngle, 38);
    EXPECT_FLOAT_EQ(h.maxBeamLength, 900);
    EXPECT_FLOAT_EQ(h.beamOffset.y, -0.25f);
    EXPECT_FLOAT_EQ(h.beamOffset.z, 0.5f);
    EXPECT_EQ(lum.mPanTravel, 540);
    EXPECT_EQ(lum.mTiltOrthoValue, 200);
    EXPECT_EQ(p.mModelHeadPath, "models/head.obj");
    // The strobe needs the shutter open; the colour spin excludes the wheel.
    EXPECT_EQ(p.mDependencies[12], Params({13}));
    EXPECT_EQ(p.mDependencies[4], Params({5}));
    EXPECT_EQ(p.mStatusEntryInfo.paramRecords[12], Params({13}));
    EXPECT_EQ(p.mStatusEntryInfo.slotCount, 25);
    EXPECT_DOUBLE_EQ(p.mModDate.timeIntervalSinceReferenceDate(), UTC(2015, 11, 20, 16, 0, 0));
    ExpectSameRecord(p, *l.direct);

    const VProfileDeviceInfo& info = *p.GetDeviceInfo();
    auto colors = info.valueRangeForID("wheel1_colors");
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->values()[1]->lowLimit(), 11);
    EXPECT_FALSE(colors->values()[1]->color().isClear());
    EXPECT_EQ(info.valueRangeForID("color_spin")->exclusionaryValueIDs(),
              (std::vector<std::string>{"wheel1_colors"}));
    EXPECT_EQ(info.wheelRanges().size(), 1u);
    EXPECT_TRUE(info.canSplitColor());
}

TEST_F(ProfileFixtures, MovingHeadBlobCarriesItsConfigurationAndResources) {
    const std::map<std::string, std::string> paths = {{"icons/head.svg", "icon"},
                                                      {"config/wheels.xml", "default_configuration"},
                                                      {"models/head.obj", "model_3d_head"},
                                                      {"../outside.obj", "model_3d_yoke"}};
    TRef<VProfile*> p =
        ProfileFromXMLFile(DataPath("moving_head/moving_head.VCtrl"), "Test Works/Spot 300/16 bit", paths);
    const VProfileDeviceInfo& info = *p->GetDeviceInfo();
    // Only the model is stored with the profile: the icon is not, and the
    // path that leads out of the profile's folder is refused.
    EXPECT_EQ(info.paths(), (std::map<std::string, std::string>{{"models/head.obj", "model_3d_head"}}));
    EXPECT_EQ(Text(info.dataForPath("models/head.obj")), ReadText(DataPath("moving_head/models/head.obj")));
    EXPECT_EQ(info.dataForPath("../outside.obj").length(), 0u);

    const VWheelConfig& config = *info.wheelConfig();
    ASSERT_EQ(config.valueRanges().size(), 1u);
    EXPECT_EQ(config.valueRanges()[0]->paramID(), 14);
    EXPECT_EQ(config.valueRangeForID("gobo_wheel")->globalID(), "gobo_wheel_config");
    EXPECT_TRUE(config.valueRangeForID("none")->globalID().empty());
    EXPECT_EQ(Text(config.dataForPath("gobos/ring.jpg")), ReadText(DataPath("moving_head/gobos/ring.jpg")));
    EXPECT_EQ(Text(config.dataForPath("gobos/dots.svg")), ReadText(DataPath("moving_head/gobos/dots.svg")));
    EXPECT_EQ(config.dataForPath("../../../secret.jpg").length(), 0u);
    auto image = info.imageForPath("gobos/ring.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8);
    EXPECT_FALSE(info.imageForPath("models/head.obj"));
}

TEST_F(ProfileFixtures, ScrollerParameters) {
    Loaded l = Load("scroller.VCtrl", "Test Works/Scroller/-");
    const VProfile& p = *l.viaBlob;
    ExpectRecords(p, {
                         {5, 0, 0, 255, 0, 0, 0, 1, 0x00, 0, 0, -1, 0x00},
                         {28, 1, 10, 200, 0, 0, 0, 1, 0x00, 0, 0, -1, 0x00},
                     });
    // Without any label the name gives the short label.
    ExpectLabels(p, {{5, "Scroll", "", ""}, {28, "Speed_1", "", ""}});
    const LumPInfo& lum = p.mLumPInfo;
    EXPECT_EQ(lum.mConfigFlags, 0x200556u | 0xD00080u);
    EXPECT_EQ(lum.mNumDMXAddresses, 2); // none declared: the computed footprint
    EXPECT_EQ(lum.mParamCount, 2);
    EXPECT_EQ(p.mTwoBytePaletteBits, Params({5}));
    EXPECT_DOUBLE_EQ(p.mModDate.timeIntervalSinceReferenceDate(), UTC(2011, 7, 1, 4, 59, 59));
    EXPECT_TRUE(p.mShortName.Length() == 6);
    auto frames = p.GetDeviceInfo()->valueRangeForID("scroll_frames");
    ASSERT_TRUE(frames);
    const uint16_t limits[3][2] = {{0, 50}, {51, 177}, {178, 255}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames->values()[i]->lowLimit(), limits[i][0]);
        EXPECT_EQ(frames->values()[i]->highLimit(), limits[i][1]);
    }
    // "1 1 1" means no colour, but the colour was given.
    EXPECT_TRUE(frames->values()[2]->color().isClear());
    EXPECT_TRUE(frames->values()[2]->explicitFlags() & VProfileValue::kExplicitColor);
    ExpectSameRecord(p, *l.direct);
}

// Walks the descriptors of each fixture's blob: header, identity, date, the
// XML, the legacy names and the resource list, and the two zero bytes.
TEST_F(ProfileFixtures, BlobsReadBackIdentical) {
    struct Case {
        const char* file;
        const char* id;
        const char* parts[3];
        const char* modDate;
    } cases[] = {
        {"media_layer.VCtrl",
         "Test Works/Media Layer/Basic",
         {"Test Works", "Media Layer", "Basic"},
         "2014-03-05T10:20:30+01:00"},
        {"moving_head/moving_head.VCtrl",
         "Test Works/Spot 300/16 bit",
         {"Test Works", "Spot 300", "16 bit"},
         "2015-11-20T08:00:00.250-08:00"},
        {"scroller.VCtrl",
         "Test Works/Scroller/-",
         {"Test Works", "Scroller", "-"},
         "2011-06-30T23:59:59-05:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        platform::PlDate date = profilexml::DateWithXMLDateString(c.modDate);
        ASSERT_FALSE(date.isNil());
        BlobHeader* h = VProfile::BuildBlobFromXMLFile(DataPath(c.file), c.id, date, {"Old One", "Old Two"},
                                                       {{"icons/x.svg", "icon"}});
        ASSERT_TRUE(h);
        TRef<VBlob*> blob = BlobOf(h);
        EXPECT_EQ(h->classID, 189);
        EXPECT_EQ(h->subClassID, 0);
        EXPECT_EQ(h->version, 1);
        EXPECT_EQ(h->index, 0u);
        EXPECT_EQ(VBlob::Sanity(h, 189, 0, 0, 0), 0u); // the checksum of a stamped record
        const uint8_t* payload = static_cast<const uint8_t*>(blob->GetDataPtr());
        const uint32_t length = blob->GetDataLength();
        ASSERT_EQ(VCDesc::SanityCheck(payload, length, 0xFFFF, false), 0u);
        EXPECT_EQ(payload[length - 2], 0);
        EXPECT_EQ(payload[length - 1], 0);
        std::vector<uint16_t> keys;
        for (VCDesc d = VCDesc::CreateVCDesc(payload, length); !d.IsTerminator(); d = d.NextDesc()) {
            keys.push_back(d.GetKey());
            switch (d.GetKey()) {
            case 1:
                ASSERT_TRUE(d.IsList());
                EXPECT_EQ(d.KeyItem(27).ToCFString().str(), c.parts[0]);
                EXPECT_EQ(d.KeyItem(28).ToCFString().str(), c.parts[1]);
                EXPECT_EQ(d.KeyItem(29).ToCFString().str(), c.parts[2]);
                break;
            case 2:
                EXPECT_EQ(d.ToUInt32(),
                          static_cast<uint32_t>(date.timeIntervalSinceReferenceDate() + 3061152000.0));
                break;
            case 4: {
                EXPECT_EQ(d.GetType(), kDescCompressedData);
                EXPECT_EQ(Text(d.ToData()), ReadText(DataPath(c.file)));
                break;
            }
            case 30: {
                PlArray names = platform::KeyedUnarchiver::unarchivedObject(d.ToData(), {}).asArray();
                ASSERT_EQ(names.count(), 2u);
                EXPECT_EQ(names[1].asString().str(), "Old Two");
                break;
            }
            case 12:
                EXPECT_TRUE(d.IsList());
                EXPECT_TRUE(d.FirstItem().IsTerminator()); // the icon is never stored
                break;
            }
        }
        EXPECT_EQ(keys, (std::vector<uint16_t>{1, 2, 4, 30, 12}));
        EXPECT_EQ(VProfile::GetFixtureIDFromBlobPtr(h), c.id);
        EXPECT_TRUE(VProfile::GetModDateFromBlobPtr(h).isEqual(date));
        EXPECT_EQ(VProfile::GetFixtureLegacyInfoFromBlobPtr(h).count(), 2u);
        TRef<VProfile*> p(new VProfile(blob));
        EXPECT_EQ(p->GetID(), c.id);
        EXPECT_TRUE(p->GetModDate().isEqual(profilexml::DateWithXMLDateString(c.modDate)));
    }
}
