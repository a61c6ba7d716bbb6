#include "ProfileTestSupport.h"

#include "profiles/VProfileConfigXMLPeek.h"

using namespace profiletest;

namespace {

platform::PlRef<VProfileConfigXMLPeek> Peek(const std::string& xml) {
    return VProfileConfigXMLPeek::initWithData(xml.data(), xml.size());
}

} // namespace

TEST(VProfileConfigXMLPeek, TellsAConfigurationByRootFormatAndDate) {
    const std::string date = "mod_date=\"2015-11-21T09:00:00+00:00\"";
    struct Case {
        std::string xml;
        bool configuration;
    } cases[] = {
        {"<configuration format=\"0.7\" " + date + "/>", true},
        {"<configuration format=\"0.70\" " + date + "/>", true},
        {"<configuration format=\"0.8\" " + date + "/>", false},
        {"<configuration " + date + "/>", false},
        {"<configuration format=\"0.7\"><chronicle " + date + "/></configuration>", true},
        {"<configuration format=\"0.7\" mod_date=\"yesterday\"/>", false},
        {"<profile format=\"0.7\" " + date + "><chronicle " + date + "/></profile>", false},
        {"<configuration format=\"0.7\" " + date + "><value/>",
         true}, // broken after the root: what was seen counts
        {"not xml at all", false},
    };
    for (const auto& c : cases) {
        auto peek = Peek(c.xml);
        EXPECT_EQ(peek->isConfiguration(), c.configuration) << c.xml;
    }
    auto broken = Peek("<configuration format=\"0.7\" " + date + "><value/>");
    EXPECT_FALSE(broken->parse());
}

TEST(VProfileConfigXMLPeek, CollectsImagePathsOnce) {
    auto peek = Peek(
        "<configuration><changes><slotted_range><value gobo_image=\"a.svg\"/><value gobo_image=\"b.jpg\"/>"
        "<value gobo_image=\"a.svg\"/><value other=\"c.png\"/></slotted_range></changes>"
        "<value gobo_image=\"top.jpg\"/></configuration>");
    EXPECT_TRUE(peek->parse());
    EXPECT_TRUE(peek->parse()); // parsed once, answered again
    EXPECT_EQ(peek->paths(),
              (std::map<std::string, std::string>{
                  {"a.svg", "gobo_image"}, {"b.jpg", "gobo_image"}, {"top.jpg", "gobo_image"}}));
    EXPECT_TRUE(peek->isConfigRoot());
    EXPECT_TRUE(peek->elementStack().empty());
}

TEST(VProfileConfigXMLPeek, ReadsAFileOnce) {
    const std::string path = Home() + "/config.xml";
    std::ofstream(path) << "<configuration format=\"0.7\" mod_date=\"2015-11-21T09:00:00+00:00\"/>";
    auto peek = VProfileConfigXMLPeek::initWithPath(path);
    EXPECT_TRUE(peek->isConfiguration());
    std::filesystem::remove(path);
    EXPECT_TRUE(peek->isConfiguration()); // not read again
    EXPECT_FLOAT_EQ(peek->format(), 0.7f);
    EXPECT_FALSE(VProfileConfigXMLPeek::initWithPath(path)->isConfiguration());
}
