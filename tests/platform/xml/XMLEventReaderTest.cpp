#include "platform/xml/XMLEventReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using platform::XMLEventHandler;
using platform::XMLEventReader;

namespace {

// Writes every event as one line: "<name k=v ...", ">name", "'text".
class Recorder : public XMLEventHandler {
public:
    void startElement(const std::string& name, const std::vector<Attribute>& attributes) override {
        std::string line = "<" + name;
        for (const auto& a : attributes) line += " " + a.first + "=" + a.second;
        lines.push_back(line);
    }
    void endElement(const std::string& name) override { lines.push_back(">" + name); }
    void characters(std::string_view text) override {
        if (!lines.empty() && lines.back()[0] == '\'')
            lines.back() += text;
        else
            lines.push_back("'" + std::string(text));
    }
    std::vector<std::string> lines;
};

bool Events(const std::string& text, Recorder& r, std::string* error = nullptr,
            const XMLEventReader::Limits& limits = {}) {
    return XMLEventReader::parse(text.data(), text.size(), r, error, limits);
}

} // namespace

TEST(XMLEventReader, ReportsStartsEndsAndTextInDocumentOrder) {
    Recorder r;
    ASSERT_TRUE(Events(
        "<?xml version=\"1.0\"?><c format=\"0.7\" x:y=\"a&amp;b\"><v id=\"1\"/>t<![CDATA[<d>]]></c>", r));
    const std::vector<std::string> expected = {"<c format=0.7 x:y=a&b", "<v id=1", ">v", "'t<d>", ">c"};
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(*platform::FindAttribute({{"a", "1"}, {"b", "2"}}, "b"), "2");
    EXPECT_EQ(platform::FindAttribute({{"a", "1"}}, "A"), nullptr);
}

TEST(XMLEventReader, StopsAtAnErrorAfterTheEventsBeforeIt) {
    Recorder r;
    std::string error;
    EXPECT_FALSE(Events("<c><v/></d>", r, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "<c");
    EXPECT_EQ(r.lines[2], ">v");
    const char* bad[] = {"", "<a>", "<?xml version=\"1.0\"?>", "<a b=1/>"};
    for (const char* text : bad) {
        Recorder other;
        EXPECT_FALSE(Events(text, other)) << text;
    }
}

TEST(XMLEventReader, ExpandsNoDeclaredEntity) {
    char path[] = "/tmp/xmlevents-secret-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "SECRET", 6), 6);
    close(fd);
    const std::string cases[] = {
        std::string("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://") + path + "\">]><r>&x;</r>",
        std::string("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://") + path + "\">]><r a=\"&x;\"/>",
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>",
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>",
    };
    for (const auto& text : cases) {
        Recorder r;
        Events(text, r);
        for (const auto& line : r.lines) {
            EXPECT_EQ(line.find("SECRET"), std::string::npos) << text;
            EXPECT_EQ(line.find("aaaaaaaaaaa"), std::string::npos) << text;
        }
    }
    std::remove(path);
}

TEST(XMLEventReader, LimitsBoundSizeAndDepth) {
    Recorder r;
    std::string error;
    EXPECT_FALSE(Events("<a>" + std::string(200, 'x') + "</a>", r, &error, {.maxBytes = 100}));
    EXPECT_EQ(error, "document too large");
    Recorder deep;
    EXPECT_FALSE(Events("<a><b><c><d/></c></b></a>", deep, &error, {.maxDepth = 3}));
    EXPECT_EQ(error, "document nested too deeply");
    EXPECT_EQ(deep.lines.size(), 3u);
}

TEST(XMLEventReader, ReadsLargeDocumentsInPieces) {
    std::string text = "<list>";
    for (int i = 0; i < 20000; ++i) text += "<item n=\"" + std::to_string(i) + "\"/>";
    text += "</list>";
    Recorder r;
    ASSERT_TRUE(Events(text, r));
    EXPECT_EQ(r.lines.size(), 40002u);
    EXPECT_EQ(r.lines[39999], "<item n=19999");
}

TEST(XMLEventReader, ParsesAFileAndReportsAMissingOne) {
    std::string path = std::string(std::getenv("HOME")) + "/events.xml";
    std::ofstream(path) << "<configuration format=\"0.7\"/>";
    Recorder r;
    ASSERT_TRUE(XMLEventReader::parseFile(path, r));
    EXPECT_EQ(r.lines.front(), "<configuration format=0.7");
    std::string error;
    Recorder none;
    EXPECT_FALSE(XMLEventReader::parseFile(path + ".missing", none, &error));
    EXPECT_FALSE(error.empty());
}
