/*
 * Builds bundles in memory, lets the generator make one XHTML page from each, and looks for
 * expected pieces in the page's text. Profile wraps XML in a root element, Page puts files into a
 * dictionary keyed by path and returns the page, and Has and Count search it. Further tests cover
 * numbers out of range, dates, and files that stop parsing. The last one hands whole pages to
 * xmllint, which catches structure the text searches would miss.
 */
#include "PxToolCheck.h"
#include "ProfileTestSupport.h"

#include "profiles/VProfileBundler.h"
#include "profiles/VProfileQLGenerator.h"

#include "platform/foundation/PlDictionary.h"
#include "platform/xml/XMLTree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace profiletest;
using platform::PlData;
using platform::PlDictionary;

namespace {

PlData Data(const std::string& s) {
    return PlData::dataWithBytes(s.data(), s.size());
}

// Both arguments go in as they are, so callers have to escape them: a name with angle brackets is
// passed with &lt; and &gt;.
std::string Profile(const std::string& rootAttributes, const std::string& inside = "") {
    return "<?xml version=\"1.0\"?><profile " + rootAttributes + ">" + inside + "</profile>";
}

std::string Page(const std::vector<std::pair<std::string, std::string>>& files,
                 const std::string& name = "Bundle", const std::string& comment = "A comment",
                 const std::string& user = "operator") {
    PlDictionary dictionary = PlDictionary::mutableDictionary();
    // The path is the key, so a second file with the same path would replace the first.
    for (const auto& [path, text] : files) dictionary.setObject(Data(text), path);
    // This value is an array among file data, so the generator has to tell the entry apart from a
    // file by its key.
    dictionary.setObject(platform::PlArray::array(), VProfileBundler::SubdirectoriesKey());
    return Text(VProfileQLGenerator::buildHeaderFromFiles(dictionary, name, comment, user));
}

bool Has(const std::string& page, const std::string& part) {
    return page.find(part) != std::string::npos;
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& page, const std::string& part) {
    std::size_t n = 0;
    for (auto at = page.find(part); at != std::string::npos; at = page.find(part, at + 1)) ++n;
    return n;
}

// The pages the tests look at: three profiles, one damaged file, and none.
std::vector<std::pair<std::string, std::string>> ThreeProfiles() {
    // The first profile fills nearly every field, the second states 12 channels although a
    // parameter sits at 40, and the third has only its names. The text file shares a directory
    // with a profile and must not be counted as a fourth.
    return {
        {"a/spot.VCtrl",
         Profile(
             "manufacturer=\"Acme\" name=\"Spot\" option=\"Basic\" format=\"0.7\" tags=\"moving head spot\" "
             "coherence=\"good\"",
             "<chronicle mod_date=\"2013-05-06T10:20:30+02:00\" status=\"released\"/>"
             "<patch><notation><warning>\n   Mind the &amp; lamp  \n</warning><comment>Tested</comment>"
             "</notation></patch><mappings><param dmx_channel=\"3\"/><param dmx_channel=\"5\" bits=\"16\"/>"
             "</mappings>")},
        {"b/wash.VCtrl",
         Profile("manufacturer=\"Acme\" name=\"Wash &lt;XL&gt;\"",
                 "<mappings number_of_dmx_channels=\"12\"><param dmx_channel=\"40\"/></mappings>")},
        {"c/strobe.VCtrl", Profile("manufacturer=\"Bright\" name=\"Strobe\"")},
        {"c/readme.txt", "not a profile"},
    };
}

} // namespace

TEST(VProfileQLGenerator, PageSummarisesTheBundleAndEachProfile) {
    const std::string page = Page(ThreeProfiles(), "R&D <Rig>", "Tour \"2026\"");
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // nothing comes before the XML declaration.
    EXPECT_EQ(page.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_TRUE(Has(page, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\""));
    EXPECT_TRUE(Has(page, "<h1 id=\"profilename\">R&amp;D &lt;Rig&gt;</h1>"));
    EXPECT_TRUE(Has(page, "<p class=\"comment\">Tour &quot;2026&quot;</p>"));
    // Two of three profiles name Acme.
    EXPECT_TRUE(Has(page, "<h2 id=\"manufacturer\">Acme</h2>"));
    // Four files went in and three blocks come out: readme.txt gets none.
    EXPECT_EQ(Count(page, "<div class=\"meta\">"), 3u);
    EXPECT_TRUE(Has(page, "<span class=\"name\">Spot</span> - <span class=\"option\">Basic</span>"));
    EXPECT_TRUE(Has(page, "<span class=\"status\">released [0.7]</span>"));
    // The tags attribute is split at its spaces and joined again with commas.
    EXPECT_TRUE(Has(page, "<span class=\"tags\">tags: moving, head, spot</span>"));
    EXPECT_TRUE(Has(page, "style=\"color:#f99218\">good</span>"));
    // The line breaks and spaces around the text are trimmed. The entity is decoded on reading and
    // escaped once on writing; a second escaping would show &amp;amp;.
    EXPECT_TRUE(Has(page, "<p class=\"warning\">Mind the &amp; lamp</p>"));
    EXPECT_TRUE(Has(page, "<p class=\"notes\">Tested</p>"));
    EXPECT_TRUE(Has(page, "<span class=\"name\">Wash &lt;XL&gt;</span>"));
    EXPECT_TRUE(Has(page, "<li>version:  1.000000</li>"));
    EXPECT_TRUE(Has(page, "<li>creator:  operator</li>"));
    // A profile without notation keeps its placeholders; nothing fills the
    // file's own lines.
    EXPECT_TRUE(Has(page, "<p class=\"notes\">{NOTE}</p>"));
    EXPECT_TRUE(Has(page, "{FINDER_FILE_NAME}"));
    // The page is one document.
    auto doc = platform::XMLDocument::parse(page.data(), page.size());
    ASSERT_TRUE(doc && doc->rootElement());
}

// Without a stated count the highest channel decides, and a 16-bit parameter takes one more:
// channel 5 with 16 bits ends at 6, which beats channel 3.
TEST(VProfileQLGenerator, ChannelCounts) {
    const struct {
        const char* name;
        std::string mappings;
        const char* channels;
    } cases[] = {
        {"the highest channel, plus one for 16 bits",
         "<mappings><param dmx_channel=\"3\"/><param dmx_channel=\"5\" bits=\"16\"/></mappings>",
         "channels: 6"},
        {"a stated count wins over the parameters",
         "<mappings number_of_dmx_channels=\"12\"><param dmx_channel=\"40\"/></mappings>", "channels: 12"},
        {"a stated count of 0 counts the parameters",
         "<mappings number_of_dmx_channels=\"0\"><param dmx_channel=\"4\"/></mappings>", "channels: 4"},
    };
    for (const auto& c : cases) {
        const std::string page = Page({{"p.VCtrl", Profile("name=\"P\"", c.mappings)}});
        EXPECT_TRUE(Has(page, c.channels)) << c.name;
    }
}

// A count or channel no 32-bit number holds would wrap into another (or, one
// channel below the largest, overflow with its fine channel); the page shows
// it as absent, and the log says so once.
TEST(VProfileQLGenerator, ANumberNo32BitNumberHoldsIsAsIfAbsentAndSaidSo) {
    const struct {
        std::string mappings;
        const char* channels;
        const char* warning; // attribute and number, or nothing
    } cases[] = {
        {"<mappings number_of_dmx_channels=\"2147483647\"/>", "channels: 2147483647", nullptr},
        {"<mappings number_of_dmx_channels=\"4294967298\"/>", "channels: 0",
         "number_of_dmx_channels 4294967298"},
        {"<mappings><param dmx_channel=\"2147483646\" bits=\"16\"/></mappings>", "channels: 2147483647",
         nullptr},
        {"<mappings><param dmx_channel=\"2147483647\" bits=\"16\"/></mappings>", "channels: 0",
         "dmx_channel 2147483647"},
        {"<mappings><param dmx_channel=\"2147483647\"/></mappings>", "channels: 2147483647", nullptr},
        {"<mappings><param dmx_channel=\"4294967299\"/><param dmx_channel=\"2\"/></mappings>", "channels: 2",
         "dmx_channel 4294967299"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mappings);
        // Created before the page so that it catches what the generator logs, and anew for each
        // row so that lines do not add up.
        RangeWarnings warnings;
        const std::string page = Page({{"p.VCtrl", Profile("name=\"P\"", c.mappings)}});
        // The "<" closes the number; without it "channels: 2" would also be found in "channels:
        // 2147483647".
        EXPECT_TRUE(Has(page, std::string(c.channels) + "<")) << page;
        // A null warning stands for an empty log, so numbers that fit must not be reported.
        EXPECT_EQ(warnings.lines, RangeWarningsSaid(c.warning, "profile bundle preview"));
    }
}

TEST(VProfileQLGenerator, ModificationDateReadsAsLocalTime) {
    // The zone has to be set and loaded before the page is made, as the date is shown in local
    // time. In UTC, 10:20:30 at +02:00 becomes 08:20:30. The setting lasts for the rest of the
    // process.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string page =
        Page({{"p.VCtrl", Profile("name=\"P\"", "<chronicle mod_date=\"2013-05-06T10:20:30+02:00\"/>")}});
    EXPECT_TRUE(Has(page, "<span class=\"mod\">May 06, 2013 08:20:30</span>")) << page;
    // Text that is no date gives no value, where a made-up date would mislead.
    EXPECT_EQ(VProfileQLGenerator::formatXMLDate("yesterday"), std::nullopt);
}

// A bundle without profiles still gets its headings, with the manufacturer left empty.
TEST(VProfileQLGenerator, BundlesWithoutProfilesAndDamagedFiles) {
    const std::string empty = Page({{"readme.txt", "x"}});
    EXPECT_EQ(Count(empty, "class=\"meta\""), 0u);
    EXPECT_TRUE(Has(empty, "<h3>Profiles</h3>"));
    EXPECT_TRUE(Has(empty, "<h3>Info</h3>"));
    EXPECT_TRUE(Has(empty, "<h2 id=\"manufacturer\"></h2>"));

    // A file that stops parsing keeps what it had filled.
    const std::string damaged =
        Page({{"p.VCtrl", "<profile name=\"Half\" manufacturer=\"M\"><mappings></profile>"}});
    EXPECT_TRUE(Has(damaged, "<span class=\"name\">Half</span>"));
    EXPECT_TRUE(Has(damaged, "{MOD_DATE}"));
    // Both pages have to remain readable XML, even though one input was not.
    for (const std::string& page : {empty, damaged}) {
        auto doc = platform::XMLDocument::parse(page.data(), page.size());
        EXPECT_TRUE(doc && doc->rootElement()) << page;
    }
}

// Being readable as XML is not enough here: the elements and their nesting have to fit the XHTML
// 1.0 Strict document type.
TEST(VProfileQLGenerator, PagesAreValidStrictXHTML) {
    // Checked first, so that a missing tool is reported as such and not as an invalid page.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        PX_MISSING_INSTALL("xmllint is not installed");
    // The document type must be found through the local catalog, because xmllint is run below with
    // --nonet and may not fetch it.
    if (std::system("xmlcatalog /etc/xml/catalog '-//W3C//DTD XHTML 1.0 Strict//EN' >/dev/null 2>&1") != 0)
        PX_MISSING_INSTALL("no catalog holds the XHTML 1.0 Strict document type (package w3c-sgml-lib)");
    const std::filesystem::path home = std::getenv("HOME");
    const std::vector<std::pair<const char*, std::string>> pages = {
        {"three", Page(ThreeProfiles(), "R&D <Rig>")},
        {"none", Page({})},
        {"damaged", Page({{"p.VCtrl", "<profile name=\"Half\"><mappings>"}})},
    };
    for (const auto& [name, page] : pages) {
        const std::filesystem::path file = home / (std::string("preview-") + name + ".xhtml");
        // The unnamed stream is closed at the end of this statement, so the page is fully on disk
        // before xmllint opens it.
        std::ofstream(file) << page;
        // popen reads standard output only, so the error output, where xmllint writes its
        // complaints, is sent there too. The quotes keep a path with spaces in one piece.
        const std::string command = "xmllint --noout --valid --nonet '" + file.string() + "' 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        // Called after reading to the end, so xmllint is not cut off while still writing, and its
        // exit status comes back here.
        const int status = pclose(pipe);
        EXPECT_EQ(status, 0) << name << "\n" << output << page;
        // Checked apart from the status, because a warning can be printed while the exit status is
        // still 0.
        EXPECT_EQ(output, "") << name;
    }
}
