#include "platform/xml/XMLTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using platform::XMLDocument;
using platform::XMLNode;

namespace {

std::shared_ptr<const XMLDocument> Parse(const std::string& text, std::string* error = nullptr) {
    return XMLDocument::parse(text.data(), text.size(), XMLDocument::Options{}, error);
}

} // namespace

TEST(XMLTree, BuildsElementsAttributesAndTextInOrder) {
    auto doc = Parse(
        "<?xml version=\"1.0\"?>\n<!-- head -->\n<root a=\"1\" b=\"two &amp; three\">\n"
        "  <item id=\"x\">text</item>\n  <item id=\"y\"/>\n  <![CDATA[<raw>]]>\n</root>\n<!-- tail -->");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->topLevel().size(), 3u);
    EXPECT_EQ(doc->topLevel()[0]->kind(), XMLNode::Kind::Comment);
    EXPECT_EQ(doc->topLevel()[0]->name(), " head ");
    EXPECT_EQ(doc->topLevel()[2]->name(), " tail ");
    auto root = doc->rootElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "root");
    ASSERT_EQ(root->attributes().size(), 2u);
    EXPECT_EQ(root->attributes()[1].first, "b");
    EXPECT_EQ(*root->attribute("b"), "two & three");
    EXPECT_EQ(root->attribute("B"), nullptr);
    // White-space-only text between the elements is not kept.
    ASSERT_EQ(root->children().size(), 3u);
    EXPECT_EQ(root->elementsForName("item").size(), 2u);
    EXPECT_EQ(root->firstElementForName("item")->stringValue(), "text");
    EXPECT_EQ(root->children()[2]->kind(), XMLNode::Kind::CData);
    EXPECT_EQ(root->stringValue(), "text<raw>");
}

TEST(XMLTree, RejectsMalformedInputWithAReason) {
    const char* cases[] = {"", "<a>", "<a></b>", "<?xml version=\"1.0\"?>", "<a x=1/>", "\xff\xfe<a/>"};
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(XMLTree, NeverLoadsExternalEntitiesOrTheNetwork) {
    char path[] = "/tmp/xmltree-secret-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "SECRET", 6), 6);
    close(fd);
    std::string text = std::string("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://") + path +
                       "\"><!ENTITY n SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;&n;</r>";
    auto doc = Parse(text);
    // An external entity inside an attribute is not well-formed at all.
    std::string inAttribute = text;
    inAttribute.replace(inAttribute.find("<r>"), 3, "<r a=\"&x;\">");
    auto refused = Parse(inAttribute);
    std::remove(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->stringValue().find("SECRET"), std::string::npos);
    EXPECT_EQ(doc->rootElement()->children().size(), 2u);
    EXPECT_EQ(doc->rootElement()->children()[0]->kind(), XMLNode::Kind::EntityReference);
    EXPECT_FALSE(refused);
}

TEST(XMLTree, EntityExpansionStaysBounded) {
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    char prev = 'a';
    for (char e = 'b'; e <= 'j'; ++e, ++prev) {
        text += std::string("<!ENTITY ") + e + " \"";
        for (int i = 0; i < 10; ++i) text += std::string("&") + prev + ";";
        text += "\">";
    }
    text += "]><r v=\"&j;\" w=\"&a;\">&j;</r>";
    auto doc = Parse(text);
    if (!doc) return; // refusing the document is as good as not expanding it
    auto root = doc->rootElement();
    EXPECT_EQ(*root->attribute("v"), "&j;");
    EXPECT_EQ(*root->attribute("w"), "aaaaaaaaaa");
    EXPECT_LT(root->stringValue().size(), 100u);
}

TEST(XMLTree, LimitsRefuseOversizedInput) {
    struct Case {
        std::string text;
        XMLDocument::Limits limits;
    } cases[] = {
        {"<a>" + std::string(200, 'x') + "</a>", {.maxBytes = 100}},
        {"<a><b/><b/><b/><b/></a>", {.maxNodes = 3}},
        {"<a><b><c><d/></c></b></a>", {.maxDepth = 2}},
    };
    for (const auto& c : cases) {
        XMLDocument::Options options;
        options.limits = c.limits;
        std::string error;
        EXPECT_FALSE(XMLDocument::parse(c.text.data(), c.text.size(), options, &error)) << c.text;
        EXPECT_FALSE(error.empty());
    }
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    EXPECT_FALSE(Parse(deep));
}

TEST(XMLTree, ParsesAFileAndReportsAMissingOne) {
    std::string path = std::string(std::getenv("HOME")) + "/doc.xml";
    std::ofstream(path) << "<list><x n=\"1\"/></list>";
    auto doc = XMLDocument::parseFile(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->children().size(), 1u);
    std::string error;
    EXPECT_FALSE(XMLDocument::parseFile(path + ".missing", XMLDocument::Options{}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(XMLTree, RecoverModeRepairsWhatThePlainParseRefuses) {
    const std::string text = "<root a=\"1\"><item>one</item><open><item>two</item></root>";
    EXPECT_FALSE(Parse(text));
    XMLDocument::Options options;
    options.recover = true;
    auto doc = XMLDocument::parse(text.data(), text.size(), options);
    ASSERT_TRUE(doc);
    auto root = doc->rootElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "root");
    EXPECT_EQ(*root->attribute("a"), "1");
    EXPECT_EQ(root->firstElementForName("item")->stringValue(), "one");
    // Recovering keeps the safety settings: no external entity is read.
    const std::string external = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;<b></r>";
    auto repaired = XMLDocument::parse(external.data(), external.size(), options);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->rootElement()->stringValue().find("root:"), std::string::npos);
}

TEST(XMLTree, KeepsBlankTextWhenAsked) {
    const std::string text = "<r> <a/> </r>";
    XMLDocument::Options options;
    options.skipBlankText = false;
    auto doc = XMLDocument::parse(text.data(), text.size(), options);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->children().size(), 3u);
    EXPECT_EQ(doc->rootElement()->elementsForName("a").size(), 1u);
}
