#include "ProfileTestSupport.h"

#include "profiles/VProfileXMLPeek.h"

using namespace profiletest;

namespace {

platform::PlRef<VProfileXMLPeek> Peek(const std::string& xml) {
    return VProfileXMLPeek::initWithData(xml.data(), xml.size());
}

const std::string kDate = "mod_date=\"2015-11-21T09:00:00+00:00\"";

} // namespace

TEST(VProfileXMLPeek, TellsAProfileByIdentityDateAndFormat) {
    struct Case {
        std::string xml;
        bool profile;
        std::string id;
    } cases[] = {
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.65\" " + kDate + "/>", true, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" option=\"C\" format=\"0.6\" " + kDate + "/>", true, "A/B/C"},
        {"<profile manufacturer=\"A\" name=\"B\" option=\"\" format=\"0.7\" " + kDate + "/>", true, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.71\" " + kDate + "/>", false, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.5\" " + kDate + "/>", false, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.59\" " + kDate + "/>", false, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" " + kDate + "/>", false, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" format=\"new\" " + kDate + "/>", false, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.65\"/>", false, "A/B/-"},
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.65\" mod_date=\"last week\"/>", false, "A/B/-"},
        {"<profile manufacturer=\"\" name=\"B\" format=\"0.65\" " + kDate + "/>", false, ""},
        {"<profile name=\"B\" format=\"0.65\" " + kDate + "/>", false, ""},
        {"<device manufacturer=\"A\" name=\"B\" format=\"0.65\" " + kDate + "/>", false, ""},
        // Only the root counts as the profile.
        {"<root><profile manufacturer=\"A\" name=\"B\" format=\"0.65\" " + kDate + "/></root>", false, ""},
        // The date may come from a chronicle, at any depth.
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.65\"><x><chronicle " + kDate + "/></x></profile>",
         true, "A/B/-"},
        // What was read before the document broke counts.
        {"<profile manufacturer=\"A\" name=\"B\" format=\"0.65\" " + kDate + "><mappings>", true, "A/B/-"},
        {"not xml", false, ""},
    };
    for (const auto& c : cases) {
        auto peek = Peek(c.xml);
        EXPECT_EQ(peek->isProfile(), c.profile) << c.xml;
        EXPECT_EQ(peek->fixtureID(), c.id) << c.xml;
    }
    EXPECT_FALSE(Peek(cases[15].xml)->parse());
}

TEST(VProfileXMLPeek, AChronicleGivesTheDateAndTheLegacyNames) {
    auto peek =
        Peek("<profile manufacturer=\"A\" name=\"B\" format=\"0.65\" mod_date=\"2001-01-01T00:00:10+00:00\">"
             "<chronicle mod_date=\"2001-01-01T00:00:20+00:00\" legacy_name=\"Old One, Old Two ,,\n Three\"/>"
             "<chronicle mod_date=\"2001-01-01T00:00:30+00:00\"/></profile>");
    EXPECT_TRUE(peek->parse());
    EXPECT_DOUBLE_EQ(peek->modDate().timeIntervalSinceReferenceDate(), 30.0) << "the last date read wins";
    EXPECT_EQ(peek->legacyNames(), (std::vector<std::string>{"Old One", "Old Two", "", "Three"}));
    EXPECT_FLOAT_EQ(peek->xmlFormat(), 0.65f);
    EXPECT_TRUE(peek->elementStack().empty());
}

TEST(VProfileXMLPeek, CollectsTheSideFilesByPath) {
    auto peek = Peek("<profile><patch icon=\"icons/i.svg\" default_configuration=\"cfg/wheels.xml\"/>"
                     "<a><info_3d model_3d_head=\"m/head.obj\" model_3d_yoke=\"m/head.obj\" "
                     "model_3d_whole=\"m/all.obj\" other=\"m/x.obj\"/></a></profile>");
    EXPECT_TRUE(peek->parse());
    EXPECT_EQ(peek->paths(), (std::map<std::string, std::string>{{"icons/i.svg", "icon"},
                                                                 {"cfg/wheels.xml", "default_configuration"},
                                                                 {"m/head.obj", "model_3d_yoke"},
                                                                 {"m/all.obj", "model_3d_whole"}}));
}

TEST(VProfileXMLPeek, ReadsAFileAndNeverItsExternalEntities) {
    const std::string secret = Home() + "/secret.txt";
    std::ofstream(secret) << "hidden";
    const std::string path = Home() + "/p.VCtrl";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE profile [<!ENTITY s SYSTEM \"file://" << secret
                        << "\">]>\n<profile manufacturer=\"A\" name=\"B\" option=\"&s;\" format=\"0.7\" "
                        << kDate << "/>";
    auto peek = VProfileXMLPeek::initWithPath(path);
    peek->isProfile();
    EXPECT_EQ(peek->fixtureID().find("hidden"), std::string::npos) << peek->fixtureID();

    EXPECT_FALSE(VProfileXMLPeek::initWithPath(Home() + "/missing.VCtrl")->isProfile());
}
