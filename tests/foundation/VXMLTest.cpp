#include "foundation/VXML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace platform;
namespace fs = std::filesystem;

namespace {
std::string Str(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

VXML Parse(const std::string& text) {
    return VXML(text.data(), text.size());
}

std::shared_ptr<const XMLDocument> Tree(const std::string& text) {
    return XMLDocument::parse(text.data(), text.size());
}
} // namespace

TEST(VXML, TreesOfCountedNodesWithMacRomanNames) {
    VXML xml =
        Parse("<?xml version=\"1.0\"?>\n<Devices version=\"2\">\n  <Device Name=\"Caf\xC3\xA9\" id=\"7\">"
              "<Part/>text</Device>\n  <Device NAME=\"a\" name=\"b\"/>\n</Devices>");
    ASSERT_TRUE(xml.IsValid());
    TRef<VXMLNode*> root = xml.GetRoot();
    EXPECT_EQ(Str(root->GetName()), "Devices");
    EXPECT_EQ(Str(root->GetAttribute(VStr255("VERSION"))), "2"); // keys ignore case
    ASSERT_EQ(root->CountChildren(), 2u);
    EXPECT_EQ(Str(root->GetChildName(0)), "Device");
    TRef<VXMLNode*> device = root->GetChild(0);
    EXPECT_EQ(Str(device->GetAttribute(VStr255("name"))), "Caf\x8E");
    EXPECT_EQ(Str(device->GetChildName(0)), "Part");
    EXPECT_EQ(Str(device->GetChildName(1)), "text");
    // Keys that differ only in case collapse into one entry; a self-closing
    // element keeps its attributes.
    TRef<VXMLNode*> second = root->GetChild(1);
    EXPECT_EQ(second->CountAttributes(), 1u);
    EXPECT_FALSE(root->GetChild(2));
    EXPECT_EQ(root->GetChildName(2).Length(), 0);
    // A missing key answers empty and is added.
    EXPECT_EQ(device->GetAttribute(VStr255("missing")).Length(), 0);
    EXPECT_EQ(device->CountAttributes(), 3u);
    // Holders keep a node alive after the reader is gone.
    TRef<VXMLNode*> kept;
    {
        VXML temporary = Parse("<a><b/></a>");
        kept = temporary.GetRoot()->GetChild(0);
    }
    EXPECT_EQ(Str(kept->GetName()), "b");
    EXPECT_EQ(kept->GetRefCount(), 1);
}

TEST(VXML, WhichNodeBecomesTheRoot) {
    struct Case {
        std::string text;
        bool valid;
        std::string root;
    } cases[] = {
        {"<?xml version=\"1.0\"?>", false, ""},
        {"<?xml version=\"1.0\"?><root/><!-- after -->", true, " after "},
        {"<!-- before --><root/>", true, "root"},
        {"<root><unclosed></root>", false, ""},
        {"", false, ""},
        {"<r>\xFF</r>", false, ""},
    };
    for (const auto& c : cases) {
        VXML xml = Parse(c.text);
        EXPECT_EQ(xml.IsValid(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(Str(xml.GetRoot()->GetName()), c.root) << c.text;
        }
    }
}

TEST(VXML, FilesAreReadWhole) {
    fs::path path = fs::path(std::getenv("HOME")) / "Compound Devices.xml";
    std::ofstream(path) << "<CompoundDevices><Device type=\"3\"/></CompoundDevices>";
    VXML xml{VFSSpec(path.string())};
    ASSERT_TRUE(xml.IsValid());
    EXPECT_EQ(Str(xml.GetRoot()->GetChild(0)->GetAttribute(VStr255("type"))), "3");
    VXML missing{VFSSpec((path.string() + ".none"))};
    EXPECT_FALSE(missing.IsValid());
    VXML empty{VFSSpec()};
    EXPECT_FALSE(empty.IsValid());
}

TEST(VXML, PascalStringsOfTreeNodes) {
    auto doc = Tree("<Stra\xC3\x9F"
                    "e>snow \xE2\x98\x83</Stra\xC3\x9F"
                    "e>");
    ASSERT_TRUE(doc);
    auto root = doc->rootElement();
    EXPECT_EQ(Str(VStr255(root.get())), "Stra\xA7"
                                        "e");
    EXPECT_EQ(VStr255(root->children()[0].get()).Length(), 0); // no Mac Roman form
    EXPECT_EQ(VStr255(static_cast<const XMLNode*>(nullptr)).Length(), 0);
}

TEST(VXMLUtilCategory, AttributeAndChildValuesWithDefaults) {
    auto doc = Tree("<param name=\"Dimmer\" size=\"12abc\" width=\"1.5\" uni=\"\xC3\xA9t\xC3\xA9\">"
                    "<offset>7</offset><gain> 2.25 </gain><range/></param>");
    ASSERT_TRUE(doc);
    const XMLNode& e = *doc->rootElement();
    using U = VXMLUtilCategory;
    EXPECT_EQ(U::childString(e, PlString("name")).str(), "Dimmer");
    EXPECT_EQ(U::childString(e, PlString("none")).str(), "");
    struct Int {
        const char* name;
        int value;
    } ints[] = {{"size", 12}, {"offset", 7}, {"missing", -1}, {"name", 0}};
    for (const auto& i : ints) EXPECT_EQ(U::childIntValue(e, PlString(i.name), -1), i.value) << i.name;
    EXPECT_FLOAT_EQ(U::childFloatValue(e, PlString("width"), 0), 1.5f);
    EXPECT_FLOAT_EQ(U::childFloatValue(e, PlString("gain"), 0), 2.25f);
    EXPECT_FLOAT_EQ(U::childFloatValue(e, PlString("missing"), 9.5f), 9.5f);
    char c[5];
    U::childStringToCString(e, PlString("name"), c, sizeof c);
    EXPECT_STREQ(c, "Dimm");
    U::childStringToCString(e, PlString("uni"), c, sizeof c);
    EXPECT_STREQ(c, ""); // no ASCII form
    unsigned char p[300];
    U::childStringToPString(e, PlString("name"), p, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "Dim");
    auto longDoc = Tree("<x v=\"" + std::string(280, 'v') + "\"/>");
    U::childStringToPString(*longDoc->rootElement(), PlString("v"), p, sizeof p);
    EXPECT_EQ(p[0], 254);
    EXPECT_TRUE(U::elementExists(e, PlString("range")));
    EXPECT_FALSE(U::elementExists(e, PlString("size")));
    EXPECT_TRUE(U::attributeExists(e, PlString("size")));
    EXPECT_FALSE(U::attributeExists(e, PlString("range")));
    EXPECT_EQ(U::elementForName(e, PlString("offset"))->stringValue(), "7");
    EXPECT_EQ(U::elementForName(e, PlString("nothing")), nullptr);
}
