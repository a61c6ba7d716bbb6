#include "ProfileTestSupport.h"

#include "profiles/VProfileConversionSpec.h"
#include "profiles/VProfileIDSynonyms.h"

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>

using namespace profiletest;

namespace {

// A parameter of a test profile: its name and the IDs of its value ranges.
struct P {
    const char* name;
    std::vector<std::string> ids;
};

// A profile with an XML model whose parameters carry the given range IDs
// (global IDs: unique within the profile).
TRef<VProfile*> Modelled(const std::vector<P>& params, const std::string& id = "M/F/O") {
    std::string xml = "<profile manufacturer=\"M\" name=\"F\"><mappings>";
    int channel = 1;
    for (const P& p : params) {
        xml += "<param param_name=\"" + std::string(p.name) + "\" dmx_channel=\"" +
               std::to_string(channel++) + "\">";
        for (const auto& r : p.ids) xml += "<linear_range id=\"" + r + "\"/>";
        xml += "</param>";
    }
    xml += "</mappings></profile>";
    TRef<VProfile*> profile = ProfileFromXML(xml, id);
    profile->mPlaceholder = false;
    return profile;
}

const VProfileConversionSpec::Synonyms kNoSynonyms;

struct Match {
    uint16_t dest, source;
};

std::vector<Match> Matches(const VProfileConversionSpec& spec) {
    std::vector<Match> out;
    for (const auto& [d, c] : spec.converters()) out.push_back({d, c->getSourceParam()});
    return out;
}

bool operator==(const Match& a, const Match& b) {
    return a.dest == b.dest && a.source == b.source;
}

void PrintTo(const Match& m, std::ostream* os) {
    *os << "{dest " << m.dest << " <- " << m.source << "}";
}

} // namespace

TEST(VProfileConversionSpec, ScoresCountEveryIDAndSynonymFound) {
    const VProfileConversionSpec::Synonyms s = {{"a", {"x", "y"}}};
    const struct {
        std::vector<std::string> source, dest;
        bool synonyms;
        float score;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, false, 1.0f},
        {{"a", "b"}, {"a", "c"}, false, 0.5f},
        {{"a", "b"}, {"a"}, false, 1.0f},
        {{"a"}, {"a", "b"}, false, 0.5f},
        {{"x", "y"}, {"a"}, true, 2.0f},
        {{"a"}, {"x", "y"}, true, 0.0f},
        {{"q"}, {}, false, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(VProfileConversionSpec::findIDScoreWithSourceIDs(
                            c.source, c.dest, c.synonyms ? s : VProfileConversionSpec::Synonyms()),
                        c.score);
}

TEST(VProfileConversionSpec, BestPairsMatchFirstAndWeakerOnesAtLowerThresholds) {
    const VProfileConversionSpec::Synonyms none;
    const struct {
        const char* name;
        std::vector<P> source, dest;
        VProfileConversionSpec::Synonyms synonyms;
        std::vector<Match> matches;
    } cases[] = {
        {"equal ID sets match at once", {{"Zoom", {"a", "b"}}}, {{"Edge", {"a", "b"}}}, none, {{10, 12}}},
        {"half the IDs match at 0.5", {{"Zoom", {"a", "b"}}}, {{"Edge", {"a", "c"}}}, none, {{10, 12}}},
        {"one way full, other way half", {{"Zoom", {"a", "b"}}}, {{"Edge", {"a"}}}, none, {{10, 12}}},
        {"the better partner wins over the lower-numbered one",
         {{"Frost", {"a"}}, {"Zoom", {"b", "c"}}},
         {{"Edge", {"a", "b", "c"}}},
         none,
         {{10, 12}}},
        {"a matched source is taken once",
         {{"Zoom", {"a", "b"}}},
         {{"Edge", {"a"}}, {"Frost", {"b"}}},
         none,
         {{10, 12}}},
        {"synonyms only in the file's direction match in the two-way pass",
         {{"Zoom", {"x", "y"}}},
         {{"Edge", {"a"}}},
         {{"a", {"x", "y"}}},
         {{10, 12}}},
        {"nothing shared matches nothing", {{"Zoom", {"a"}}}, {{"Edge", {"b"}}}, none, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<VProfile*> source = Modelled(c.source, "M/S/O");
        TRef<VProfile*> dest = Modelled(c.dest, "M/D/O");
        auto spec = VProfileConversionSpec::initWithProfiles(*source, *dest, &c.synonyms);
        EXPECT_EQ(Matches(*spec), c.matches);
    }
}

TEST(VProfileConversionSpec, SynonymPassesRunInOrder) {
    // Each pass alone: the plain one finds nothing, the file's table scores 2
    // one way and 0 the other, and only the two-way table matches the pair.
    TRef<VProfile*> source = Modelled({{"Zoom", {"x", "y"}}}, "M/S/O");
    TRef<VProfile*> dest = Modelled({{"Edge", {"a"}}}, "M/D/O");
    const VProfileConversionSpec::Synonyms file = {{"a", {"x", "y"}}};
    auto spec = VProfileConversionSpec::initWithProfiles(*source, *dest, &kNoSynonyms);
    EXPECT_TRUE(spec->converters().empty());
    EXPECT_FLOAT_EQ(spec->findMatchesWithScore(1.0f, file), 0.0f);
    EXPECT_TRUE(spec->converters().empty());
    EXPECT_FLOAT_EQ(spec->findMatchesWithScore(1.0f, {{"a", {"x", "y"}}, {"x", {"a"}}, {"y", {"a"}}}), 0.0f);
    ASSERT_TRUE(spec->getParamConverterForParam(10));
    EXPECT_EQ(spec->getParamConverterForParam(10)->getSourceParam(), 12);
}

TEST(VProfileConversionSpec, RescalingBetweenRanges) {
    const struct {
        const char* name;
        uint16_t destParam;
        uint16_t destMin, destMax, sourceMin, sourceMax;
        float factor;
        uint16_t sourceValue, destValue;
        // Single precision may land one step short of an exact product.
        int tolerance = 0;
    } cases[] = {
        {"16-bit source into 8 bits", 12, 0, 255, 0, 65535, 257.0f, 65535, 255},
        {"8 bits into 16", 12, 0, 65535, 0, 255, 1.0f / 257.0f, 255, 65535, 1},
        {"offset ranges", 12, 10, 110, 100, 300, 2.0f, 200, 60},
        {"intensity is never rescaled", 1, 0, 255, 0, 65535, 1.0f, 40000, 40000},
        {"a destination of no width passes values unscaled", 12, 5, 5, 0, 255, 1.0f, 9, 14},
        {"a source of no width passes values unscaled", 12, 0, 255, 7, 7, 1.0f, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = c.destParam == 1 ? "Intensity" : "Zoom";
        TRef<VProfile*> source = Modelled({{name, {"r"}}}, "M/S/O");
        TRef<VProfile*> dest = Modelled({{name, {"r"}}}, "M/D/O");
        ParamInfo* s = source->GetInfoByParamID(c.destParam);
        ParamInfo* d = dest->GetInfoByParamID(c.destParam);
        ASSERT_TRUE(s && d);
        s->mEncoderMinVal = c.sourceMin;
        s->mEncoderMaxVal = c.sourceMax;
        d->mEncoderMinVal = c.destMin;
        d->mEncoderMaxVal = c.destMax;
        auto spec = VProfileConversionSpec::initWithProfiles(*source, *dest, &kNoSynonyms);
        auto converter = spec->getParamConverterForParam(c.destParam);
        ASSERT_TRUE(converter);
        EXPECT_EQ(converter->getSourcePart(), 296);
        EXPECT_FLOAT_EQ(converter->getScaleFactor(), c.factor);
        EXPECT_TRUE(std::isfinite(converter->getScaleFactor()));
        EXPECT_NEAR(converter->Convert(c.sourceValue), c.destValue, c.tolerance);
        if (c.destParam == 1) {
            EXPECT_EQ(converter->getSourceMin(), 0);
            EXPECT_EQ(converter->getDestMin(), 0);
        }
    }
}

namespace {

// A profile without an XML model, of records with DMX offsets.
TRef<VProfile*> Legacy(std::initializer_list<std::tuple<uint8_t, int8_t, int8_t>> records) {
    TRef<VProfile*> p(new VProfile());
    p->mDeviceInfo->setFixtureID("Old/Lamp/Legacy");
    for (const auto& [id, dmx, dynamicDmx] : records) {
        ParamInfo r{};
        r.mParamID = id;
        r.mDmxChannelOffset = dmx;
        r.mDynamicDmxChannelOffset = dynamicDmx;
        r.mEncoderMaxVal = 255;
        p->mParams.push_back(r);
        p->mLumPInfo.mParamBits.SetParam(id);
    }
    p->UpdateDerivedInfo();
    return p;
}

} // namespace

TEST(VProfileConversionSpec, SourcesWithoutModelMatchByDMXChannel) {
    TRef<VProfile*> source = Legacy({{1, 3, 0}, {2, 3, 4}, {7, 9, 0}});
    TRef<VProfile*> dest = Modelled({{"Intensity", {"i"}}, {"Pan", {"p"}}});
    // Offsets of the destination records: intensity 7 (matched to intensity
    // whatever its channel), 5 on 3, 6 on the source's second-function channel.
    dest->mParams.clear();
    for (auto [id, dmx] : {std::pair<uint8_t, int8_t>{1, 7}, {5, 3}, {6, 4}, {8, 0}}) {
        ParamInfo r{};
        r.mParamID = id;
        r.mDmxChannelOffset = dmx;
        dest->mParams.push_back(r);
    }
    auto spec = VProfileConversionSpec::initWithSourceProfile(source, dest);
    const struct { uint16_t dest, source, part; } expected[] = {{1, 1, 296}, {5, 2, 296}, {6, 2, 231}};
    for (const auto& e : expected) {
        auto c = spec->getParamConverterForParam(e.dest);
        ASSERT_TRUE(c) << e.dest;
        EXPECT_EQ(c->getSourceParam(), e.source) << e.dest;
        EXPECT_EQ(c->getSourcePart(), e.part) << e.dest;
        EXPECT_FLOAT_EQ(c->getScaleFactor(), 1.0f);
    }
    // Offset 0 never matches a source's second function of 0.
    EXPECT_FALSE(spec->getParamConverterForParam(8));

    // A destination without a model takes nothing.
    EXPECT_TRUE(VProfileConversionSpec::initWithSourceProfile(dest, source)->converters().empty());
}

TEST(VProfileConversionSpec, DescriptionNamesBothProfilesAndEachConverter) {
    TRef<VProfile*> source = Modelled({{"Zoom", {"a"}}}, "M/S/O");
    TRef<VProfile*> dest = Modelled({{"Zoom", {"a"}}}, "M/D/O");
    auto spec = VProfileConversionSpec::initWithSourceProfile(source, dest);
    const std::string text = spec->description();
    EXPECT_EQ(text.rfind("Profile Conversion Sepc.  Source Profile: M/S/O\n     Dest Profile: M/D/O\n", 0),
              0u);
    EXPECT_NE(text.find("   destParam: 12  sourceParam: 12  sourcePart: 296 sourceMin: 0 destMin: 0"),
              std::string::npos)
        << text;
}

TEST(VProfileIDSynonyms, TableFromTheFile) {
    const std::string xml = "<table>\n"
                            "  <synonyms value_id=\"x\">a b</synonyms>\n"
                            "  <synonyms value_id=\"short\">ab</synonyms>\n"
                            "  <synonyms>c d e</synonyms>\n"
                            "  <other value_id=\"y\">f g</other>\n"
                            "  <synonyms value_id=\"z\">one two three</synonyms>\n"
                            "  <synonyms value_id=\"x\">p q</synonyms>\n"
                            "</table>\n";
    const auto table = VProfileIDSynonyms::initWithData(xml.data(), xml.size());
    // The indents between the elements leave each entry as read; a later
    // element of the same ID replaces the earlier list.
    EXPECT_EQ(table, (VProfileIDSynonyms::Table{{"x", {"p", "q"}}, {"z", {"one", "two", "three"}}}));
    EXPECT_TRUE(VProfileIDSynonyms::initWithPath("/nonexistent/id_synonyms.xml").empty());
}
